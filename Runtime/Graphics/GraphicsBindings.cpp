/*
 * Implements the engine side of script calls on sprites, textures and render textures, and
 * registers those calls with the scripting layer. A call resolves its wrapper to the engine
 * object, checks what the script passed, forwards to that object and hands the result back as a
 * value, a wrapper, a managed array or a struct written through a pointer. Work on existing
 * pixels, image loading aside, passes through ReadableTexture, and the texture rectangle calls
 * pass through RectanglePackedData, so a refusal is raised before the data is used. The functions
 * keep no state between calls. Scripts' access depends on InstallGraphicsModule, which hands the
 * constant call table's registration to the module system.
 */
#include "Runtime/Graphics/GraphicsBindings.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ObjectFromCode.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The texture behind self, refused with a VornaException when scripts may not reach its pixels.
Texture2D& ReadableTexture(ScriptingObjectPtr self)
{
    Texture2D& texture = ScriptingObjectToObjectOrThrow<Texture2D>(self);
    // The raise has to leave this function, since callers use the returned reference without a
    // further test.
    if (!texture.IsReadable())
        RaiseVornaException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. "
                            "Mark the texture as readable when its data is built.",
                            texture.GetName());
    return texture;
}

// Copies the bytes into a new managed byte array. An empty vector yields an array of length zero,
// and null comes back when the class or the array can't be obtained.
ScriptingArrayPtr NewByteArray(const std::vector<uint8_t>& bytes)
{
    ScriptingClassPtr byteClass = ScriptingClassFromName("mscorlib", "System", "Byte");
    if (byteClass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(byteClass, 1, bytes.size());
    // The empty case is skipped because a zero-length array has no element 0 whose address could
    // be taken.
    if (array != nullptr && !bytes.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

// The sprite's render data, refused with a VornaException when the sprite is not rectangle-packed.
const SpriteRenderData& RectanglePackedData(ScriptingObjectPtr self, const char* what)
{
    // The callers copy one field out of the returned reference within the same statement, so they
    // don't hold on to render data owned elsewhere.
    const SpriteRenderData& data = ScriptingObjectToObjectOrThrow<Sprite>(self).GetRenderData();
    if (data.GetPackingMode() == SpriteRenderData::kPackingModeTight)
        RaiseVornaException("Sprite is not rectangle-packed. %s is invalid.", what);
    return data;
}
} // namespace

// A missing texture gives a null sprite, while a rectangle reaching past the texture's right or
// top edge raises an argument exception. No sprite object is made until both checks are done.
ScriptingObjectPtr Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectPtr textureWrapper, const Rectf* rect,
                                                      const Vector2f* pivot, float pixelsPerUnit, uint32_t extrude,
                                                      int32_t meshType, const Vector4f* border)
{
    // A wrapper that was never bound to an engine object counts as no texture.
    if (textureWrapper == nullptr || ScriptingWrapperGetInstanceID(textureWrapper) == 0)
        return nullptr;
    Texture2D& texture = ScriptingObjectToObjectOrThrow<Texture2D>(textureWrapper);
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // Reaching the edge exactly is allowed: on a texture 64 wide, x 4 with width 60 ends at 64 and
    // passes, while x 10 with width 60 ends at 70 and is refused.
    if (rect->x + rect->width > float(width) || rect->y + rect->height > float(height))
        RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect->x, rect->y,
                               rect->width, rect->height, width, height);
    // Null is passed because no managed object exists yet; the wrapper is made from the finished
    // sprite below. Texture2D creation differs, as it passes in the script's own object.
    Sprite* sprite = CreateObjectFromCode<Sprite>(nullptr, [&](Sprite& made) {
        // The script's mesh type is an unchecked integer, so any value other than the tight one
        // becomes a full rectangle instead of reaching the sprite as an unknown enum value.
        made.Initialize(&texture, *rect, *pivot, extrude,
                        meshType == kSpriteMeshTypeTight ? kSpriteMeshTypeTight : kSpriteMeshTypeFullRect, *border,
                        pixelsPerUnit);
    });
    return GetOrCreateScriptingWrapper(sprite);
}

void Sprite_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* rect)
{
    *rect = ScriptingObjectToObjectOrThrow<Sprite>(self).GetRect();
}

float Sprite_Get_Custom_PropPixelsPerUnit(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Sprite>(self).GetPixelsToUnits();
}

// Reads the render data directly and not through RectanglePackedData, so tightly packed sprites
// can report their texture too. A sprite without one gives null.
ScriptingObjectPtr Sprite_Get_Custom_PropTexture(ScriptingObjectPtr self)
{
    Texture2D* texture = ScriptingObjectToObjectOrThrow<Sprite>(self).GetRenderData().texture;
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

void Sprite_CUSTOM_INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* rect)
{
    *rect = RectanglePackedData(self, "TextureRect").textureRect;
}

void Sprite_CUSTOM_Internal_GetTextureRectOffset(ScriptingObjectPtr sprite, Vector2f* offset)
{
    *offset = RectanglePackedData(sprite, "TextureRectOffset").textureRectOffset;
}

void Sprite_CUSTOM_INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* border)
{
    *border = ScriptingObjectToObjectOrThrow<Sprite>(self).GetBorder();
}

Vector4f DataUtility_CUSTOM_GetInnerUV(ScriptingObjectPtr sprite)
{
    return ScriptingObjectToObjectOrThrow<Sprite>(sprite).GetInnerUV();
}

Vector4f DataUtility_CUSTOM_GetOuterUV(ScriptingObjectPtr sprite)
{
    return ScriptingObjectToObjectOrThrow<Sprite>(sprite).GetOuterUV();
}

Vector4f DataUtility_CUSTOM_GetPadding(ScriptingObjectPtr sprite)
{
    return ScriptingObjectToObjectOrThrow<Sprite>(sprite).GetPadding();
}

// The size is the sum of opposite borders: a border of (4, 6, 8, 2) gives 4 + 8 = 12 by 6 + 2 = 8.
void DataUtility_CUSTOM_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f* size)
{
    const Vector4f& border = ScriptingObjectToObjectOrThrow<Sprite>(sprite).GetBorder();
    *size = Vector2f(border.x + border.z, border.y + border.w);
}

void Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, const ColorRGBAf* colour)
{
    ReadableTexture(self).SetPixel(0, x, y, *colour);
}

ColorRGBAf Texture2D_CUSTOM_GetPixelBilinear(ScriptingObjectPtr self, float u, float v)
{
    return ReadableTexture(self).GetPixelBilinear(0, u, v);
}

void Texture2D_CUSTOM_SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                ScriptingArrayPtr colours, int32_t mipLevel)
{
    // Readability is tested before the array, so a call that is wrong on both counts reports the
    // unreadable texture.
    Texture2D& texture = ReadableTexture(self);
    ScriptingNullCheck(colours);
    const size_t count = ScriptingArrayLength(colours);
    // An empty array is passed on as a null pointer with count 0, because it has no first element
    // to address.
    const ColorRGBAf* data =
        count != 0 ? static_cast<const ColorRGBAf*>(ScriptingArrayElementAddress(colours, 0, sizeof(ColorRGBAf))) : nullptr;
    // The length is clamped before it is narrowed to int; a length of 3,000,000,000 is passed as
    // 2,147,483,647 and can't turn into a negative count.
    texture.SetPixels(x, y, blockWidth, blockHeight, int(std::min<size_t>(count, INT32_MAX)), data, mipLevel, 0);
}

ScriptingArrayPtr Texture2D_CUSTOM_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth,
                                             int32_t blockHeight, int32_t mipLevel)
{
    Texture2D& texture = ReadableTexture(self);
    // The array is sized by the script before the texture sees the block: a negative side or a block of
    // more pixels than the whole texture holds (which no mip level can hold either) is refused here
    // rather than allocated. Blocks that merely pass a level's edge are reported by GetPixels.
    if (blockWidth < 0 || blockHeight < 0)
        RaiseArgumentException("Width and height must be positive");
    // The products here and in the test below are taken in 64 bits: a block of 70000 by 70000 is
    // 4,900,000,000 pixels, which would overflow a 32-bit int and could slip past the comparison.
    // A negative texture side counts as 0.
    const int64_t texturePixels = int64_t(std::max(texture.GetDataWidth(), 0)) * std::max(texture.GetDataHeight(), 0);
    // Only the pixel count is compared. On a 64 by 64 texture a 128 by 32 block also has 4096
    // pixels, so it passes here and is left to GetPixels to judge.
    if (int64_t(blockWidth) * blockHeight > texturePixels)
        RaiseArgumentException("Texture rectangle is out of bounds (%d, %d, %d, %d) of a %dx%d texture.", x, y,
                               blockWidth, blockHeight, texture.GetDataWidth(), texture.GetDataHeight());
    ScriptingClassPtr colourClass = ScriptingClassFromName("VornaEngine.dll", "VornaEngine", "Color");
    if (colourClass == nullptr)
        return nullptr;
    // The casts can't wrap, since both sides are known to be non-negative by now and their product
    // is at most the texture's pixel count.
    const size_t count = size_t(blockWidth) * size_t(blockHeight);
    ScriptingArrayPtr array = ScriptingArrayNew(colourClass, sizeof(ColorRGBAf), count);
    // A block with a zero side returns an empty array without calling GetPixels, so its position
    // and mip level are not examined.
    if (array != nullptr && count != 0)
        texture.GetPixels(x, y, blockWidth, blockHeight, mipLevel,
                          static_cast<ColorRGBAf*>(ScriptingArrayElementAddress(array, 0, sizeof(ColorRGBAf))), 0);
    return array;
}

void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int32_t destinationX,
                                               int32_t destinationY, bool recalculateMipMaps)
{
    // The target texture's readability is tested first, then the permission to read the screen;
    // both come before any pixels are read.
    Texture2D& texture = ReadableTexture(self);
    if (!IsScreenReadable())
        RaiseSecurityException("Reading from the screen is not allowed when you have used a downloaded texture "
                               "without proper crossdomain.xml authorization");
    // The device is asked only when one is present, as the short circuit keeps GetGfxDevice from
    // being called without it.
    const bool flip = IsGfxDevicePresent() && GetGfxDevice().GetInvertProjectionMatrix();
    // The casts drop the fraction of the source rectangle towards zero, so x 10.7 reads from
    // column 10 and a width of 5.9 reads 5 columns.
    texture.ReadPixels(0, int(source->x), int(source->y), int(source->width), int(source->height), destinationX,
                       destinationY, flip, recalculateMipMaps);
}

ScriptingArrayPtr Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectPtr self)
{
    std::vector<uint8_t> bytes;
    // A failed encoding returns null, which a script can tell apart from an empty array.
    if (!ReadableTexture(self).EncodeToPNG(bytes))
        return nullptr;
    return NewByteArray(bytes);
}

ScriptingArrayPtr Texture2D_CUSTOM_EncodeToJPG(ScriptingObjectPtr self, int32_t quality)
{
    std::vector<uint8_t> bytes;
    if (!ReadableTexture(self).EncodeToJPG(bytes, quality))
        return nullptr;
    return NewByteArray(bytes);
}

// Uses the plain conversion and not ReadableTexture, so this call doesn't refuse a texture whose
// pixels are closed to scripts.
bool Texture2D_CUSTOM_LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr bytes)
{
    Texture2D& texture = ScriptingObjectToObjectOrThrow<Texture2D>(self);
    ScriptingNullCheck(bytes);
    const size_t size = ScriptingArrayLength(bytes);
    const void* data = size != 0 ? ScriptingArrayElementAddress(bytes, 0, 1) : nullptr;
    // A DXT texture asks for its picture compressed; the loader decides what the device can take.
    const int format = int(texture.GetTextureFormat());
    // This is a range test on the enum's numeric values, so it relies on the DXT formats staying
    // contiguous; a format numbered between the two ends would also count as compressed.
    const bool compress = format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
    return texture.LoadImageFromMemory(data, size, compress, false);
}

int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture)
{
    return ScriptingObjectToObjectOrThrow<Texture>(texture).GetDataWidth();
}

int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture)
{
    return ScriptingObjectToObjectOrThrow<Texture>(texture).GetDataHeight();
}

int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture)
{
    return ScriptingObjectToObjectOrThrow<RenderTexture>(texture).GetDataWidth();
}

int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture)
{
    return ScriptingObjectToObjectOrThrow<RenderTexture>(texture).GetDataHeight();
}

// Binds a new engine texture to the managed object the script has already constructed, so nothing
// is returned. Failure is reported by an exception.
void Texture2D_CUSTOM_Internal_Create(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format,
                                      bool mipmap, bool linear, intptr_t nativeTexture)
{
    CreateObjectFromCode<Texture2D>(static_cast<DorvanObject*>(self), [&](Texture2D& texture) {
        if (!texture.InitTexture(width, height, uint32_t(format), mipmap ? 1u : 0u, 1, nativeTexture))
        {
            // The managed object stays unbound: its later calls raise the null-object error.
            DestroySingleObject(&texture);
            // The raise must leave the callback, because the statement after this branch uses the
            // texture that has just been destroyed.
            RaiseVornaException("Failed to create texture because of invalid parameters.");
        }
        // Set only after InitTexture has succeeded; the stored value is the inverse of the flag, 0
        // for linear and 1 otherwise.
        texture.SetStoredColorSpace(linear ? 0 : 1);
    });
}

ScriptingObjectPtr Texture2D_Get_Custom_PropWhiteTexture()
{
    Texture2D* texture = GetWhiteTexture();
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

// An unreadable texture is refused before either flag is acted on.
void Texture2D_CUSTOM_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ReadableTexture(self).Apply(updateMipmaps, makeNoLongerReadable);
}

bool Texture2D_CUSTOM_Internal_ResizeWH(ScriptingObjectPtr self, int32_t width, int32_t height)
{
    // The current format and mip map setting are passed back in, so only the sides change.
    Texture2D& texture = ReadableTexture(self);
    // The texture refuses (and reports) sides outside its range, keeping its pixels and size.
    return texture.Resize(width, height, texture.GetTextureFormat(), texture.HasMipMap());
}

namespace
{
// The entries come from the included list, so a function added above is reachable from this table
// only once it is listed there.
const InternalCallBinding kGraphicsCalls[] = {
#include "Runtime/Graphics/GraphicsBindings.calls.inc"
};
}  // namespace

// Being constinit, the table is set up at compile time and can be used by code that runs during
// static initialisation, whatever the order of the source files.
constinit const InternalCallBindings kGraphicsInternalCalls = kGraphicsCalls;

namespace
{
void RegisterGraphicsManagedCalls()
{
    AddModuleInternalCalls(kGraphicsInternalCalls);
}
}  // namespace

// Hands over two callbacks, class registration first and script calls second, and registers
// neither itself; RegisterModule receives their addresses.
void InstallGraphicsModule()
{
    RegisterModule({&RegisterTextureClasses, &RegisterGraphicsManagedCalls});
}
