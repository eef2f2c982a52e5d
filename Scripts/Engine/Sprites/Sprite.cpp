/*
 * Carries sprite, sprite renderer and sprite data requests from scripts to the engine. Each
 * wrapper holds a function-local static InternalCall, set up on its first run and named by the
 * managed signature, and forwards its arguments to it. Where the signature marks a struct with &,
 * the struct travels by address: results land in a local that the wrapper returns, inputs are read
 * from the by-value parameter. No sprite state is kept on this side, so each getter asks the
 * engine again. The tables at the end give the methods their script names.
 */
#include "Scripts/Engine/Sprites/Sprite.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

// The engine reads and writes these structs as plain floats.
static_assert(sizeof(Rect) == 16 && sizeof(Vector2) == 8 && sizeof(Vector4) == 16 && sizeof(Color) == 16);

// The engine call takes more than scripts pass, so the remaining arguments are fixed here. At 100
// pixels per unit, a rectangle 200 pixels wide makes a sprite 2 units wide.
Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot)
{
    // The template arguments follow the text one by one: a & type becomes a pointer, System.UInt32
    // a uint32_t, the enum an int32_t. The compiler does not compare the two, so they must be
    // changed together.
    static InternalCall<Sprite*(Texture2D*, Rect*, Vector2*, float, uint32_t, int32_t, Vector4*)> s_Call(
        "VornaEngine.Sprite::INTERNAL_CALL_Create(VornaEngine.Texture2D,VornaEngine.Rect&,VornaEngine.Vector2&,"
        "System.Single,System.UInt32,VornaEngine.SpriteMeshType,VornaEngine.Vector4&)");
    // A named local, because the call needs an address to read the border from.
    Vector4 border(0.0f, 0.0f, 0.0f, 0.0f);
    return s_Call(texture, &rect, &pivot, 100.0f, 0u, int32_t(SpriteMeshType::Tight), &border);
}

Rect Sprite::get_rect()
{
    static InternalCall<void(Sprite*, Rect*)> s_Call("VornaEngine.Sprite::INTERNAL_get_rect(VornaEngine.Rect&)");
    Rect rect;
    s_Call(this, &rect);
    return rect;
}

float Sprite::get_pixelsPerUnit()
{
    static InternalCall<float(Sprite*)> s_Call("VornaEngine.Sprite::get_pixelsPerUnit()");
    return s_Call(this);
}

Texture2D* Sprite::get_texture()
{
    static InternalCall<Texture2D*(Sprite*)> s_Call("VornaEngine.Sprite::get_texture()");
    return s_Call(this);
}

Rect Sprite::get_textureRect()
{
    static InternalCall<void(Sprite*, Rect*)> s_Call("VornaEngine.Sprite::INTERNAL_get_textureRect(VornaEngine.Rect&)");
    Rect rect;
    s_Call(this, &rect);
    return rect;
}

Vector2 Sprite::get_textureRectOffset()
{
    // This text names the Sprite as a parameter, while the one in get_rect leaves the object out.
    // The C++ side passes the sprite first in both cases.
    static InternalCall<void(Sprite*, Vector2*)> s_Call(
        "VornaEngine.Sprite::Internal_GetTextureRectOffset(VornaEngine.Sprite,VornaEngine.Vector2&)");
    Vector2 offset(0.0f, 0.0f);
    s_Call(this, &offset);
    return offset;
}

Vector4 Sprite::get_border()
{
    static InternalCall<void(Sprite*, Vector4*)> s_Call("VornaEngine.Sprite::INTERNAL_get_border(VornaEngine.Vector4&)");
    Vector4 border(0.0f, 0.0f, 0.0f, 0.0f);
    s_Call(this, &border);
    return border;
}

// Scripts reach this through set_sprite, the one name registered for it below. A null sprite is
// passed on as it is.
void SpriteRenderer::SetSprite_INTERNAL(Sprite* sprite)
{
    static InternalCall<void(SpriteRenderer*, Sprite*)> s_Call(
        "VornaEngine.SpriteRenderer::SetSprite_INTERNAL(VornaEngine.Sprite)");
    s_Call(this, sprite);
}

Color SpriteRenderer::get_color()
{
    static InternalCall<void(SpriteRenderer*, Color*)> s_Call(
        "VornaEngine.SpriteRenderer::INTERNAL_get_color(VornaEngine.Color&)");
    Color color(0.0f, 0.0f, 0.0f, 0.0f);
    s_Call(this, &color);
    return color;
}

void SpriteRenderer::set_color(Color color)
{
    static InternalCall<void(SpriteRenderer*, Color*)> s_Call(
        "VornaEngine.SpriteRenderer::INTERNAL_set_color(VornaEngine.Color&)");
    // Points at this function's own copy of the colour, which lives until the call returns.
    s_Call(this, &color);
}

namespace Sprites
{
// The engine returns the vector itself here, so there is no out parameter as in get_border; the
// return type in the template has to stay Vector4.
Vector4 DataUtility::GetInnerUV(Sprite* sprite)
{
    static InternalCall<Vector4(Sprite*)> s_Call("VornaEngine.Sprites.DataUtility::GetInnerUV(VornaEngine.Sprite)");
    return s_Call(sprite);
}

Vector4 DataUtility::GetOuterUV(Sprite* sprite)
{
    static InternalCall<Vector4(Sprite*)> s_Call("VornaEngine.Sprites.DataUtility::GetOuterUV(VornaEngine.Sprite)");
    return s_Call(sprite);
}

Vector4 DataUtility::GetPadding(Sprite* sprite)
{
    static InternalCall<Vector4(Sprite*)> s_Call("VornaEngine.Sprites.DataUtility::GetPadding(VornaEngine.Sprite)");
    return s_Call(sprite);
}

Vector2 DataUtility::GetMinSize(Sprite* sprite)
{
    static InternalCall<void(Sprite*, Vector2*)> s_Call(
        "VornaEngine.Sprites.DataUtility::Internal_GetMinSize(VornaEngine.Sprite,VornaEngine.Vector2&)");
    Vector2 size(0.0f, 0.0f);
    s_Call(sprite, &size);
    return size;
}

// The quoted names are what scripts look up, so renaming a C++ method must leave its string
// unchanged.
DORVAN_DEFINE_CLASS(DataUtility, "VornaEngine.Sprites", "DataUtility", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&DataUtility::GetInnerUV>("GetInnerUV");
    c.Method<&DataUtility::GetOuterUV>("GetOuterUV");
    c.Method<&DataUtility::GetPadding>("GetPadding");
    c.Method<&DataUtility::GetMinSize>("GetMinSize");
}
}  // namespace Sprites

DORVAN_DEFINE_CLASS(Sprite, "VornaEngine", "Sprite", kEngineAssemblyName, Object)
{
    c.Method<&Sprite::Create>("Create");
    c.Method<&Sprite::get_rect>("get_rect");
    c.Method<&Sprite::get_pixelsPerUnit>("get_pixelsPerUnit");
    c.Method<&Sprite::get_texture>("get_texture");
    c.Method<&Sprite::get_textureRect>("get_textureRect");
    c.Method<&Sprite::get_textureRectOffset>("get_textureRectOffset");
    c.Method<&Sprite::get_border>("get_border");
}
DORVAN_DEFINE_CLASS(SpriteRenderer, "VornaEngine", "SpriteRenderer", kEngineAssemblyName, Renderer)
{
    c.Method<&SpriteRenderer::set_sprite>("set_sprite");
    c.Method<&SpriteRenderer::get_color>("get_color");
    c.Method<&SpriteRenderer::set_color>("set_color");
}

void RegisterSpriteClasses()
{
    // Lists the drawable classes ahead of the three defined here, so they are already listed when
    // the sprite classes follow.
    RegisterDrawableClasses();
    dorvan::RegisterClasses({&Sprite::StaticClass, &SpriteRenderer::StaticClass, &Sprites::DataUtility::StaticClass});
}
}  // namespace VornaEngine
