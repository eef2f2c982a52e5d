#pragma once

// The engine's drawable resources as scripts see them: textures, meshes, mesh filters, renderers and
// fonts, and the GUI layer. The managed objects only hold the engine reference; every member forwards to a managed call
// except the overloads that fill in defaults, the whole-mip pixel transfers and the font's rebuild
// notifications. Nothing is validated here: the engine reports invalid sizes, formats and unreadable data.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
// What a font fills for one character; its native form keeps flipped as one byte.
struct CharacterInfo
{
    DORVAN_CLASS(CharacterInfo)
public:
    int32_t index;
    Rect uv;
    Rect vert;
    float width;
    int32_t size;
    int32_t style;
    bool flipped;
};

struct GradientColorKey
{
    DORVAN_CLASS(GradientColorKey)
public:
    Color color;
    float time;
};

struct GradientAlphaKey
{
    DORVAN_CLASS(GradientAlphaKey)
public:
    float alpha;
    float time;
};

// Owns a native gradient from construction until finalisation; no managed call reads its keys.
class Gradient : public dorvan::Object
{
    DORVAN_CLASS(Gradient)
public:
    void* m_Ptr;
    void Ctor();
    void Finalize();
};

// The engine's texture format codes that scripts name.
enum class TextureFormat : int32_t
{
    Alpha8 = 1,
    ARGB4444 = 2,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
    RGB565 = 7,
};

enum class FontStyle : int32_t
{
    Normal = 0,
    Bold = 1,
    Italic = 2,
    BoldAndItalic = 3,
};

// Where a text sits in its rectangle.
enum class TextAnchor : int32_t
{
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

class Texture : public Object
{
    DORVAN_CLASS(Texture)
public:
    // The data size; a render texture answers with its own size as stored.
    virtual int32_t get_width();
    virtual int32_t get_height();

    static int32_t Internal_GetWidth(Texture* texture);
    static int32_t Internal_GetHeight(Texture* texture);
};

class Texture2D : public Texture
{
    DORVAN_CLASS(Texture2D)
public:
    // ARGB32 with mip maps, not linear. A size the engine refuses raises a VornaException and leaves
    // this object without an engine texture.
    void Ctor(int32_t width, int32_t height);
    void CtorWithFormat(int32_t width, int32_t height, TextureFormat format, bool mipmap);
    static void Internal_Create(Texture2D* texture, int32_t width, int32_t height, TextureFormat format, bool mipmap,
                                bool linear, intptr_t nativeTexture);

    static Texture2D* get_whiteTexture();
    void SetPixel(int32_t x, int32_t y, Color color);
    Color GetPixelBilinear(float u, float v);
    // Whole-mip forms: the region is the level's size (the side shifted by the level's low five bits,
    // at least 1).
    void SetPixels(dorvan::Array<Color>* colors);
    void SetPixels(dorvan::Array<Color>* colors, int32_t miplevel);
    void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, dorvan::Array<Color>* colors,
                   int32_t miplevel);
    dorvan::Array<Color>* GetPixels();
    dorvan::Array<Color>* GetPixels(int32_t miplevel);
    dorvan::Array<Color>* GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel);
    // Rebuilds the mip maps and keeps the pixel copy readable.
    void Apply();
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    bool Resize(int32_t width, int32_t height);
    bool LoadImage(dorvan::Array<uint8_t>* data);
    // Reads the screen into the texture and rebuilds its mip maps.
    void ReadPixels(Rect source, int32_t destX, int32_t destY);
    dorvan::Array<uint8_t>* EncodeToPNG();
    // Quality 75.
    dorvan::Array<uint8_t>* EncodeToJPG();
    dorvan::Array<uint8_t>* EncodeToJPG(int32_t quality);
};

// The base of the components that draw.
class Renderer : public Component
{
    DORVAN_CLASS(Renderer)
public:
    Material* get_material();
    Material* get_sharedMaterial();
    void set_sharedMaterials(dorvan::Array<Material*>* materials);
    int32_t get_sortingLayerID();
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t order);
};

// The component that draws its game object's mesh-filter mesh.
class MeshRenderer : public Renderer
{
    DORVAN_CLASS(MeshRenderer)
};

class Mesh : public Object
{
    DORVAN_CLASS(Mesh)
public:
    // A new, empty engine mesh bound to this object.
    void Ctor();

    // Keeps the vertex layout.
    void Clear();
    void Clear(bool keepVertexLayout);
    void set_vertices(dorvan::Array<Vector3>* values);
    void set_normals(dorvan::Array<Vector3>* values);
    void set_tangents(dorvan::Array<Vector4>* values);
    void set_uv(dorvan::Array<Vector2>* values);
    void set_colors32(dorvan::Array<Color32>* values);
    void set_triangles(dorvan::Array<int32_t>* values);
    void RecalculateBounds();
    int32_t get_vertexCount();
    void MarkDynamic();
};

class MeshFilter : public Component
{
    DORVAN_CLASS(MeshFilter)
public:
    Mesh* get_mesh();
    void set_mesh(Mesh* mesh);
};

class Font : public Object
{
    DORVAN_CLASS(Font)
public:
    using TextureRebuiltHandler = dorvan::DelegateOf<void(Font*)>;
    using TextureRebuildCallback = dorvan::DelegateOf<void()>;

    static void add_textureRebuilt(TextureRebuiltHandler* handler);
    static void remove_textureRebuilt(TextureRebuiltHandler* handler);
    TextureRebuildCallback* get_textureRebuildCallback() { return m_FontTextureRebuildCallback; }
    void set_textureRebuildCallback(TextureRebuildCallback* callback) { m_FontTextureRebuildCallback = callback; }
    // The engine's entry after it rebuilt a font's texture: the static handlers first, then the font's own
    // callback. A null font raises a NullReferenceException after the static handlers ran.
    static void InvokeTextureRebuilt_Internal(Font* font);

    Material* get_material();
    bool HasCharacter(char16_t c);
    dorvan::Array<dorvan::String*>* get_fontNames();
    void RequestCharactersInTexture(dorvan::String* characters, int32_t size, FontStyle style);
    bool GetCharacterInfo(char16_t c, CharacterInfo* info, int32_t size, FontStyle style);
    // The same by code point, for a character beyond the 16-bit units (a surrogate pair in a requested text).
    bool GetCodePointInfo(int32_t codePoint, CharacterInfo* info, int32_t size, FontStyle style);
    bool get_dynamic();
    int32_t get_fontSize();

    static TextureRebuiltHandler* s_TextureRebuilt;
    TextureRebuildCallback* m_FontTextureRebuildCallback = nullptr;
};

// The base of the flat screen elements of the GUI layer (texts and textures).
class GUIElement : public Behaviour
{
    DORVAN_CLASS(GUIElement)
};

// The camera component that draws the GUI elements over the camera's image.
class GUILayer : public Behaviour
{
    DORVAN_CLASS(GUILayer)
public:
    // The element under the screen position (pixels; z is not used), or null.
    GUIElement* HitTest(Vector3 screenPosition);
};

// Lists the classes above for the engine's assembly.
void RegisterDrawableClasses();
}  // namespace VornaEngine

DORVAN_DECLARE_ENUM(VornaEngine::TextureFormat)
DORVAN_DECLARE_ENUM(VornaEngine::FontStyle)
DORVAN_DECLARE_ENUM(VornaEngine::TextAnchor)
