#pragma once

// Sprites and sprite renderers as scripts see them: references to the engine's sprites (a rectangle of a
// texture with a pivot, a nine-slice border and a pixels-per-unit scale) and sprite renderers, plus the
// texture-coordinate data the UI needs. Every member is a managed call; nothing is checked here.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"

namespace VornaEngine
{
enum class SpriteMeshType : int32_t
{
    FullRect = 0,
    Tight = 1,
};

class Sprite : public Object
{
    DORVAN_CLASS(Sprite)
public:
    // A sprite of 100 pixels per unit with a tight mesh and no border; null for a null texture. A
    // rectangle past the texture's right or top edge raises an ArgumentException.
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot);

    Rect get_rect();
    float get_pixelsPerUnit();
    Texture2D* get_texture();
    // The rectangle the sprite occupies in its texture, and its offset inside the sprite rectangle.
    Rect get_textureRect();
    Vector2 get_textureRectOffset();
    // (left, bottom, right, top) in pixels.
    Vector4 get_border();
};

class SpriteRenderer : public Renderer
{
    DORVAN_CLASS(SpriteRenderer)
public:
    void set_sprite(Sprite* sprite) { SetSprite_INTERNAL(sprite); }
    void SetSprite_INTERNAL(Sprite* sprite);
    Color get_color();
    void set_color(Color color);
};

namespace Sprites
{
// Texture-coordinate and size data of sprites for sliced and tiled images.
class DataUtility : public dorvan::Object
{
    DORVAN_CLASS(DataUtility)
public:
    // UV rectangles as (min u, min v, max u, max v).
    static Vector4 GetInnerUV(Sprite* sprite);
    static Vector4 GetOuterUV(Sprite* sprite);
    // (left, bottom, right, top) between the sprite rectangle and its texture rectangle.
    static Vector4 GetPadding(Sprite* sprite);
    // The border's width and height together.
    static Vector2 GetMinSize(Sprite* sprite);
};
}  // namespace Sprites

// Lists the classes above for the engine's assembly.
void RegisterSpriteClasses();
}  // namespace VornaEngine
