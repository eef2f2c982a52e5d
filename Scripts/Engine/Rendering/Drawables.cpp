/*
 * Gives scripts their textures, renderers, meshes, fonts and gradients as thin wrappers over named
 * engine calls, then describes those types to the runtime. Convenience overloads fill in defaults
 * and end in the overload that makes the native call; whole-mip pixel transfers first work out the
 * size of the level from the texture's own size. Pixels, vertices and glyphs are not stored in
 * this code. The state it does keep is the static font-rebuild delegate and, per font, a callback,
 * and the engine's rebuild notice runs both in turn.
 */
#include "Scripts/Engine/Rendering/Drawables.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <algorithm>
#include <iterator>

namespace VornaEngine
{
using dorvan::InternalCall;

namespace
{
// The side of a mip level as the whole-mip transfers ask for it: the shift uses the level's low five
// bits, as a managed shift count does, so a negative level never shifts by a negative amount.
int32_t MipSide(int32_t side, int32_t miplevel)
{
    // The floor of 1 covers the short side of a texture that is not square, and levels past the
    // last. For side 256, level 3 gives 32 and level 10 gives 0, raised to 1. Level 32 masks to a
    // shift of 0 and so gives the full 256.
    return std::max(side >> (miplevel & 31), 1);
}
}  // namespace

int32_t Texture::get_width()
{
    return Internal_GetWidth(this);
}

int32_t Texture::get_height()
{
    return Internal_GetHeight(this);
}

// The texture is an explicit parameter here and appears in the native signature. Calls bound to
// instance methods, such as Apply, also pass the object first, but their signature string lists
// only the managed parameters.
int32_t Texture::Internal_GetWidth(Texture* texture)
{
    static InternalCall<int32_t(Texture*)> s_Call("VornaEngine.Texture::Internal_GetWidth(VornaEngine.Texture)");
    return s_Call(texture);
}

int32_t Texture::Internal_GetHeight(Texture* texture)
{
    static InternalCall<int32_t(Texture*)> s_Call("VornaEngine.Texture::Internal_GetHeight(VornaEngine.Texture)");
    return s_Call(texture);
}

void Texture2D::Ctor(int32_t width, int32_t height)
{
    // The defaults are ARGB32 with a mip chain, not linear, and 0 for the native texture, meaning
    // that no existing one is handed over.
    Internal_Create(this, width, height, TextureFormat::ARGB32, true, false, 0);
}

void Texture2D::CtorWithFormat(int32_t width, int32_t height, TextureFormat format, bool mipmap)
{
    Internal_Create(this, width, height, format, mipmap, false, 0);
}

void Texture2D::Internal_Create(Texture2D* texture, int32_t width, int32_t height, TextureFormat format, bool mipmap,
                                bool linear, intptr_t nativeTexture)
{
    static InternalCall<void(Texture2D*, int32_t, int32_t, int32_t, bool, bool, intptr_t)> s_Call(
        "VornaEngine.Texture2D::Internal_Create(VornaEngine.Texture2D,System.Int32,System.Int32,"
        "VornaEngine.TextureFormat,System.Boolean,System.Boolean,System.IntPtr)");
    // The enum crosses as a plain 32-bit integer although the signature string names the managed
    // enum type, so the numeric values of TextureFormat are part of the contract with the engine.
    s_Call(texture, width, height, int32_t(format), mipmap, linear, nativeTexture);
}

Texture2D* Texture2D::get_whiteTexture()
{
    static InternalCall<Texture2D*()> s_Call("VornaEngine.Texture2D::get_whiteTexture()");
    return s_Call();
}

void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
{
    static InternalCall<void(Texture2D*, int32_t, int32_t, Color*)> s_Call(
        "VornaEngine.Texture2D::INTERNAL_CALL_SetPixel(VornaEngine.Texture2D,System.Int32,System.Int32,"
        "VornaEngine.Color&)");
    // The colour travels by reference, as the Color& in the signature demands. The pointer refers
    // to this method's own parameter, so it is valid only while the call runs.
    s_Call(this, x, y, &color);
}

Color Texture2D::GetPixelBilinear(float u, float v)
{
    static InternalCall<Color(Texture2D*, float, float)> s_Call(
        "VornaEngine.Texture2D::GetPixelBilinear(System.Single,System.Single)");
    // Unlike SetPixel, the colour comes back by value here, which is why the call type returns
    // Color and takes no output pointer.
    return s_Call(this, u, v);
}

void Texture2D::SetPixels(dorvan::Array<Color>* colors)
{
    SetPixels(colors, 0);
}

// Covers the whole level from its corner at 0, 0. On a 64 by 16 texture, level 5 gives 64 >> 5 = 2
// and 16 >> 5 = 0, raised to 1, so the block is 2 by 1. The length of the array is not compared
// with that size here.
void Texture2D::SetPixels(dorvan::Array<Color>* colors, int32_t miplevel)
{
    const int32_t width = MipSide(get_width(), miplevel);
    const int32_t height = MipSide(get_height(), miplevel);
    SetPixels(0, 0, width, height, colors, miplevel);
}

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, dorvan::Array<Color>* colors,
                          int32_t miplevel)
{
    static InternalCall<void(Texture2D*, int32_t, int32_t, int32_t, int32_t, dorvan::Array<Color>*, int32_t)> s_Call(
        "VornaEngine.Texture2D::SetPixels(System.Int32,System.Int32,System.Int32,System.Int32,VornaEngine.Color[],"
        "System.Int32)");
    // Nothing is clamped or checked on this side; the block, the array and the level reach the
    // engine exactly as given. The call type must match the signature string parameter for
    // parameter, with the object added in front.
    s_Call(this, x, y, blockWidth, blockHeight, colors, miplevel);
}

dorvan::Array<Color>* Texture2D::GetPixels()
{
    return GetPixels(0);
}

// Uses the same size rule as SetPixels for a level, so an array read from a level describes the
// same block that SetPixels would write back to it.
dorvan::Array<Color>* Texture2D::GetPixels(int32_t miplevel)
{
    const int32_t width = MipSide(get_width(), miplevel);
    const int32_t height = MipSide(get_height(), miplevel);
    return GetPixels(0, 0, width, height, miplevel);
}

dorvan::Array<Color>* Texture2D::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                           int32_t miplevel)
{
    static InternalCall<dorvan::Array<Color>*(Texture2D*, int32_t, int32_t, int32_t, int32_t, int32_t)> s_Call(
        "VornaEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)");
    return s_Call(this, x, y, blockWidth, blockHeight, miplevel);
}

void Texture2D::Apply()
{
    // Defaults to updating the mipmaps and keeping the texture readable, so a script can go on
    // changing pixels after the call.
    Apply(true, false);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    static InternalCall<void(Texture2D*, bool, bool)> s_Call(
        "VornaEngine.Texture2D::Apply(System.Boolean,System.Boolean)");
    s_Call(this, updateMipmaps, makeNoLongerReadable);
}

bool Texture2D::Resize(int32_t width, int32_t height)
{
    // Bound to Internal_ResizeWH, which takes just the two sides; no format or mipmap choice is
    // passed along. The engine's success flag is returned and must be checked by the caller, since
    // nothing is raised here on false.
    static InternalCall<bool(Texture2D*, int32_t, int32_t)> s_Call(
        "VornaEngine.Texture2D::Internal_ResizeWH(System.Int32,System.Int32)");
    return s_Call(this, width, height);
}

bool Texture2D::LoadImage(dorvan::Array<uint8_t>* data)
{
    static InternalCall<bool(Texture2D*, dorvan::Array<uint8_t>*)> s_Call(
        "VornaEngine.Texture2D::LoadImage(System.Byte[])");
    return s_Call(this, data);
}

void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY)
{
    static InternalCall<void(Texture2D*, Rect*, int32_t, int32_t, bool)> s_Call(
        "VornaEngine.Texture2D::INTERNAL_CALL_ReadPixels(VornaEngine.Texture2D,VornaEngine.Rect&,System.Int32,"
        "System.Int32,System.Boolean)");
    // The rectangle goes by reference to the local copy. The last argument is fixed at true, so
    // callers of this method cannot choose it.
    s_Call(this, &source, destX, destY, true);
}

dorvan::Array<uint8_t>* Texture2D::EncodeToPNG()
{
    static InternalCall<dorvan::Array<uint8_t>*(Texture2D*)> s_Call("VornaEngine.Texture2D::EncodeToPNG()");
    return s_Call(this);
}

dorvan::Array<uint8_t>* Texture2D::EncodeToJPG()
{
    // 75 is the quality used when a script gives none; the other overload passes its value on
    // without limiting it to a range.
    return EncodeToJPG(75);
}

dorvan::Array<uint8_t>* Texture2D::EncodeToJPG(int32_t quality)
{
    static InternalCall<dorvan::Array<uint8_t>*(Texture2D*, int32_t)> s_Call(
        "VornaEngine.Texture2D::EncodeToJPG(System.Int32)");
    return s_Call(this, quality);
}

Material* Renderer::get_material()
{
    static InternalCall<Material*(Renderer*)> s_Call("VornaEngine.Renderer::get_material()");
    return s_Call(this);
}

Material* Renderer::get_sharedMaterial()
{
    static InternalCall<Material*(Renderer*)> s_Call("VornaEngine.Renderer::get_sharedMaterial()");
    return s_Call(this);
}

void Renderer::set_sharedMaterials(dorvan::Array<Material*>* materials)
{
    static InternalCall<void(Renderer*, dorvan::Array<Material*>*)> s_Call(
        "VornaEngine.Renderer::set_sharedMaterials(VornaEngine.Material[])");
    s_Call(this, materials);
}

int32_t Renderer::get_sortingLayerID()
{
    static InternalCall<int32_t(Renderer*)> s_Call("VornaEngine.Renderer::get_sortingLayerID()");
    return s_Call(this);
}

int32_t Renderer::get_sortingOrder()
{
    static InternalCall<int32_t(Renderer*)> s_Call("VornaEngine.Renderer::get_sortingOrder()");
    return s_Call(this);
}

void Renderer::set_sortingOrder(int32_t order)
{
    static InternalCall<void(Renderer*, int32_t)> s_Call("VornaEngine.Renderer::set_sortingOrder(System.Int32)");
    s_Call(this, order);
}

void Mesh::Ctor()
{
    // The constructor only asks the engine to create the mesh behind this object; the geometry
    // arrives later through the setters.
    static InternalCall<void(Mesh*)> s_Call("VornaEngine.Mesh::Internal_Create(VornaEngine.Mesh)");
    s_Call(this);
}

void Mesh::Clear()
{
    // Keeps the vertex layout by default; pass false to the other overload to drop it as well.
    Clear(true);
}

void Mesh::Clear(bool keepVertexLayout)
{
    static InternalCall<void(Mesh*, bool)> s_Call("VornaEngine.Mesh::Clear(System.Boolean)");
    s_Call(this, keepVertexLayout);
}

void Mesh::set_vertices(dorvan::Array<Vector3>* values)
{
    static InternalCall<void(Mesh*, dorvan::Array<Vector3>*)> s_Call(
        "VornaEngine.Mesh::set_vertices(VornaEngine.Vector3[])");
    // Each vertex attribute has its own call and takes the whole array. Whether its length agrees
    // with the other attributes is not checked in any of these setters.
    s_Call(this, values);
}

void Mesh::set_normals(dorvan::Array<Vector3>* values)
{
    static InternalCall<void(Mesh*, dorvan::Array<Vector3>*)> s_Call(
        "VornaEngine.Mesh::set_normals(VornaEngine.Vector3[])");
    s_Call(this, values);
}

void Mesh::set_tangents(dorvan::Array<Vector4>* values)
{
    static InternalCall<void(Mesh*, dorvan::Array<Vector4>*)> s_Call(
        "VornaEngine.Mesh::set_tangents(VornaEngine.Vector4[])");
    s_Call(this, values);
}

void Mesh::set_uv(dorvan::Array<Vector2>* values)
{
    static InternalCall<void(Mesh*, dorvan::Array<Vector2>*)> s_Call("VornaEngine.Mesh::set_uv(VornaEngine.Vector2[])");
    s_Call(this, values);
}

void Mesh::set_colors32(dorvan::Array<Color32>* values)
{
    static InternalCall<void(Mesh*, dorvan::Array<Color32>*)> s_Call(
        "VornaEngine.Mesh::set_colors32(VornaEngine.Color32[])");
    s_Call(this, values);
}

void Mesh::set_triangles(dorvan::Array<int32_t>* values)
{
    static InternalCall<void(Mesh*, dorvan::Array<int32_t>*)> s_Call("VornaEngine.Mesh::set_triangles(System.Int32[])");
    s_Call(this, values);
}

void Mesh::RecalculateBounds()
{
    static InternalCall<void(Mesh*)> s_Call("VornaEngine.Mesh::RecalculateBounds()");
    s_Call(this);
}

int32_t Mesh::get_vertexCount()
{
    static InternalCall<int32_t(Mesh*)> s_Call("VornaEngine.Mesh::get_vertexCount()");
    return s_Call(this);
}

void Mesh::MarkDynamic()
{
    static InternalCall<void(Mesh*)> s_Call("VornaEngine.Mesh::MarkDynamic()");
    s_Call(this);
}

Mesh* MeshFilter::get_mesh()
{
    static InternalCall<Mesh*(MeshFilter*)> s_Call("VornaEngine.MeshFilter::get_mesh()");
    return s_Call(this);
}

void MeshFilter::set_mesh(Mesh* mesh)
{
    static InternalCall<void(MeshFilter*, Mesh*)> s_Call("VornaEngine.MeshFilter::set_mesh(VornaEngine.Mesh)");
    s_Call(this, mesh);
}

Font::TextureRebuiltHandler* Font::s_TextureRebuilt = nullptr;

void Font::add_textureRebuilt(TextureRebuiltHandler* handler)
{
    // Font has one static delegate for all fonts, so a handler hears of each rebuild and must look
    // at its Font argument to tell which font it was. The new value is stored only after both the
    // combine and the cast succeed.
    s_TextureRebuilt = dorvan::Cast<TextureRebuiltHandler>(dorvan::CombineDelegates(s_TextureRebuilt, handler));
}

void Font::remove_textureRebuilt(TextureRebuiltHandler* handler)
{
    s_TextureRebuilt = dorvan::Cast<TextureRebuiltHandler>(dorvan::RemoveDelegates(s_TextureRebuilt, handler));
}

// Static handlers run first and receive the font; the font's own callback follows and takes no
// arguments. An exception from a static handler therefore stops the callback from running.
void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    if (TextureRebuiltHandler* handler = s_TextureRebuilt)
        handler->Invoke(font);
    // The callback is read after the static handlers have returned, so a handler that sets or
    // clears it on this font affects this same notification.
    if (TextureRebuildCallback* callback = dorvan::NullCheck(font)->m_FontTextureRebuildCallback)
        callback->Invoke();
}

Material* Font::get_material()
{
    static InternalCall<Material*(Font*)> s_Call("VornaEngine.Font::get_material()");
    return s_Call(this);
}

bool Font::HasCharacter(char16_t c)
{
    static InternalCall<bool(Font*, char16_t)> s_Call("VornaEngine.Font::HasCharacter(System.Char)");
    // Takes a single UTF-16 unit, so a character outside the basic plane, which needs two units,
    // cannot be asked for in one call.
    return s_Call(this, c);
}

dorvan::Array<dorvan::String*>* Font::get_fontNames()
{
    static InternalCall<dorvan::Array<dorvan::String*>*(Font*)> s_Call("VornaEngine.Font::get_fontNames()");
    return s_Call(this);
}

void Font::RequestCharactersInTexture(dorvan::String* characters, int32_t size, FontStyle style)
{
    static InternalCall<void(Font*, dorvan::String*, int32_t, int32_t)> s_Call(
        "VornaEngine.Font::RequestCharactersInTexture(System.String,System.Int32,VornaEngine.FontStyle)");
    // The style is passed as its number, as with texture formats; size and style here are the same
    // pair that the glyph lookups below take.
    s_Call(this, characters, size, int32_t(style));
}

bool Font::GetCharacterInfo(char16_t c, CharacterInfo* info, int32_t size, FontStyle style)
{
    static InternalCall<bool(Font*, char16_t, CharacterInfo*, int32_t, int32_t)> s_Call(
        "VornaEngine.Font::GetCharacterInfo(System.Char,VornaEngine.CharacterInfo&,System.Int32,"
        "VornaEngine.FontStyle)");
    // The engine fills the caller's structure directly, and the flag tells whether it found the
    // glyph. The structure is not cleared here first, so do not rely on its contents after false.
    return s_Call(this, c, info, size, int32_t(style));
}

// Takes a whole code point, so it can name characters that do not fit in one char16_t. U+1F600,
// for example, is one int32_t here but a surrogate pair in UTF-16.
bool Font::GetCodePointInfo(int32_t codePoint, CharacterInfo* info, int32_t size, FontStyle style)
{
    static InternalCall<bool(Font*, int32_t, CharacterInfo*, int32_t, int32_t)> s_Call(
        "VornaEngine.Font::GetCodePointInfo(System.Int32,VornaEngine.CharacterInfo&,System.Int32,"
        "VornaEngine.FontStyle)");
    return s_Call(this, codePoint, info, size, int32_t(style));
}

bool Font::get_dynamic()
{
    static InternalCall<bool(Font*)> s_Call("VornaEngine.Font::get_dynamic()");
    return s_Call(this);
}

int32_t Font::get_fontSize()
{
    static InternalCall<int32_t(Font*)> s_Call("VornaEngine.Font::get_fontSize()");
    return s_Call(this);
}

GUIElement* GUILayer::HitTest(Vector3 screenPosition)
{
    static InternalCall<GUIElement*(GUILayer*, Vector3*)> s_Call(
        "VornaEngine.GUILayer::INTERNAL_CALL_HitTest(VornaEngine.GUILayer,VornaEngine.Vector3&)");
    return s_Call(this, &screenPosition);
}

DORVAN_DEFINE_CLASS(Texture, "VornaEngine", "Texture", kEngineAssemblyName, Object)
{
    // Marked virtual for the runtime, so a managed call can be dispatched to a subclass's size;
    // Texture2D registers no override of its own.
    c.Method<&Texture::get_width>("get_width", dorvan::kMethodVirtual);
    c.Method<&Texture::get_height>("get_height", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(Texture2D, "VornaEngine", "Texture2D", kEngineAssemblyName, Texture)
{
    c.Method<&Texture2D::Ctor>(".ctor");
    c.Method<&Texture2D::CtorWithFormat>(".ctor");
    c.Method<&Texture2D::get_whiteTexture>("get_whiteTexture");
    c.Method<&Texture2D::SetPixel>("SetPixel");
    c.Method<&Texture2D::GetPixelBilinear>("GetPixelBilinear");
    // SetPixels is overloaded, so its bare address is ambiguous; the cast picks one overload by
    // its exact parameter list. Both entries share the managed name, and the signature tells them
    // apart.
    c.Method<static_cast<void (Texture2D::*)(dorvan::Array<Color>*)>(&Texture2D::SetPixels)>("SetPixels");
    c.Method<static_cast<void (Texture2D::*)(dorvan::Array<Color>*, int32_t)>(&Texture2D::SetPixels)>("SetPixels");
    c.Method<static_cast<dorvan::Array<Color>* (Texture2D::*)()>(&Texture2D::GetPixels)>("GetPixels");
    c.Method<static_cast<dorvan::Array<Color>* (Texture2D::*)(int32_t)>(&Texture2D::GetPixels)>("GetPixels");
    c.Method<static_cast<void (Texture2D::*)()>(&Texture2D::Apply)>("Apply");
    c.Method<&Texture2D::Resize>("Resize");
    c.Method<&Texture2D::ReadPixels>("ReadPixels");
    c.Method<static_cast<dorvan::Array<uint8_t>* (Texture2D::*)()>(&Texture2D::EncodeToJPG)>("EncodeToJPG");
}

// An empty body still gives the type its managed name, assembly and base class, though it
// registers no members.
DORVAN_DEFINE_CLASS(Renderer, "VornaEngine", "Renderer", kEngineAssemblyName, Component) {}

DORVAN_DEFINE_CLASS(MeshRenderer, "VornaEngine", "MeshRenderer", kEngineAssemblyName, Renderer) {}

DORVAN_DEFINE_CLASS(Mesh, "VornaEngine", "Mesh", kEngineAssemblyName, Object)
{
    c.Method<&Mesh::Ctor>(".ctor");
    c.Method<static_cast<void (Mesh::*)()>(&Mesh::Clear)>("Clear");
}

DORVAN_DEFINE_CLASS(MeshFilter, "VornaEngine", "MeshFilter", kEngineAssemblyName, Component) {}

DORVAN_DEFINE_CLASS(Font, "VornaEngine", "Font", kEngineAssemblyName, Object)
{
    c.StaticField("textureRebuilt", &Font::s_TextureRebuilt, dorvan::kFieldPrivate);
    // The per-font callback is registered as a field, beside the static delegate that all fonts
    // share.
    c.Field("m_FontTextureRebuildCallback", &Font::m_FontTextureRebuildCallback, dorvan::kFieldPrivate);
    c.Method<&Font::add_textureRebuilt>("add_textureRebuilt");
    c.Method<&Font::remove_textureRebuilt>("remove_textureRebuilt");
    c.Method<&Font::get_textureRebuildCallback>("get_textureRebuildCallback");
    c.Method<&Font::set_textureRebuildCallback>("set_textureRebuildCallback");
    c.Method<&Font::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal");
}

DORVAN_DEFINE_CLASS(GUIElement, "VornaEngine", "GUIElement", kEngineAssemblyName, Behaviour) {}

DORVAN_DEFINE_CLASS(GUILayer, "VornaEngine", "GUILayer", kEngineAssemblyName, Behaviour)
{
    c.Method<&GUILayer::HitTest>("HitTest");
}

void RegisterDrawableClasses()
{
    // Passes the address of each StaticClass function rather than calling it. The enums go through
    // ClassTraits because an enumeration cannot have a static member function of its own.
    dorvan::RegisterClasses({&Texture::StaticClass, &Texture2D::StaticClass, &Renderer::StaticClass, &MeshRenderer::StaticClass, &Mesh::StaticClass,
                             &MeshFilter::StaticClass, &Font::StaticClass, &GUIElement::StaticClass, &GUILayer::StaticClass,
                             &dorvan::ClassTraits<TextureFormat>::StaticClass,
                             &dorvan::ClassTraits<FontStyle>::StaticClass, &dorvan::ClassTraits<TextAnchor>::StaticClass});
}

// The engine sets up its side of the gradient here, and Finalize makes the matching Cleanup call.
// Registering them below as constructor and finalizer is what ties that pair to the object's
// lifetime.
void Gradient::Ctor()
{
    static dorvan::InternalCall<void(Gradient*)> s_Init("VornaEngine.Gradient::Init()");
    s_Init(this);
}

void Gradient::Finalize()
{
    static dorvan::InternalCall<void(Gradient*)> s_Cleanup("VornaEngine.Gradient::Cleanup()");
    s_Cleanup(this);
}

DORVAN_DEFINE_CLASS(Gradient, "VornaEngine", "Gradient", kEngineAssemblyName, dorvan::Object)
{
    // The base is dorvan::Object rather than the engine's Object, so the gradient carries its own
    // m_Ptr field, declared here under the name the managed side uses.
    c.Field("m_Ptr", &Gradient::m_Ptr, dorvan::kFieldPrivate);
    c.Constructor<&Gradient::Ctor>();
    c.Finalizer<&Gradient::Finalize>();
}

DORVAN_DEFINE_VALUE_TYPE(CharacterInfo, "VornaEngine", "CharacterInfo", kEngineAssemblyName)
{
    // The entries pair each managed field name with its C++ member. GetCharacterInfo hands the
    // engine a pointer to this structure, so a changed layout affects native writes as well as
    // managed access.
    c.Field("index", &CharacterInfo::index);
    c.Field("uv", &CharacterInfo::uv);
    c.Field("vert", &CharacterInfo::vert);
    c.Field("width", &CharacterInfo::width);
    c.Field("size", &CharacterInfo::size);
    c.Field("style", &CharacterInfo::style);
    c.Field("flipped", &CharacterInfo::flipped);
}

DORVAN_DEFINE_VALUE_TYPE(GradientColorKey, "VornaEngine", "GradientColorKey", kEngineAssemblyName)
{
    c.Field("color", &GradientColorKey::color);
    c.Field("time", &GradientColorKey::time);
}

DORVAN_DEFINE_VALUE_TYPE(GradientAlphaKey, "VornaEngine", "GradientAlphaKey", kEngineAssemblyName)
{
    c.Field("alpha", &GradientAlphaKey::alpha);
    c.Field("time", &GradientAlphaKey::time);
}
}  // namespace VornaEngine

DORVAN_DEFINE_ENUM(VornaEngine::TextureFormat, "VornaEngine", "TextureFormat", VornaEngine::kEngineAssemblyName)
{
    c.Constant("Alpha8", 1, dorvan::kFieldPublic);
    c.Constant("ARGB4444", 2, dorvan::kFieldPublic);
    c.Constant("RGB24", 3, dorvan::kFieldPublic);
    c.Constant("RGBA32", 4, dorvan::kFieldPublic);
    c.Constant("ARGB32", 5, dorvan::kFieldPublic);
    // Values are written out one by one because they are not contiguous: 5 is followed by 7.
    // Numbering them by position would give RGB565 the value 6 and send the wrong format to the
    // engine.
    c.Constant("RGB565", 7, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(VornaEngine::FontStyle, "VornaEngine", "FontStyle", VornaEngine::kEngineAssemblyName)
{
    c.Constant("Normal", 0, dorvan::kFieldPublic);
    c.Constant("Bold", 1, dorvan::kFieldPublic);
    c.Constant("Italic", 2, dorvan::kFieldPublic);
    // 3 is Bold (1) combined with Italic (2), so the two styles behave as separate bits.
    c.Constant("BoldAndItalic", 3, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(VornaEngine::TextAnchor, "VornaEngine", "TextAnchor", VornaEngine::kEngineAssemblyName)
{
    // The values count up from 0 in this order.
    static const char* const kNames[] = {"UpperLeft",  "UpperCenter",  "UpperRight", "MiddleLeft", "MiddleCenter",
                                         "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
    // The names run row by row, three to a row, so a value is row * 3 + column: MiddleCenter is 1
    // * 3 + 1 = 4 and LowerRight is 2 * 3 + 2 = 8. Inserting or moving a name renumbers all those
    // after it.
    for (int32_t value = 0; value < int32_t(std::size(kNames)); ++value)
        c.Constant(kNames[value], value, dorvan::kFieldPublic);
}
