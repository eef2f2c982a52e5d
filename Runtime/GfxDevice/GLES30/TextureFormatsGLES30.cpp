/*
 * Uploads pixel data in the engine's texture format codes to GL as 2D, cube and 3D textures, or as
 * a region of a 2D level. A static table gives each code its GL formats or the code to convert it
 * to, and from that and the device's capabilities one of four paths is chosen: plain, compressed,
 * converted or decompressed. The texture is then bound on unit 0, and the levels, packed back to
 * back from largest to smallest, are sent one by one. Whole-texture uploads finish by limiting the
 * mip range and recording the byte count. A current context is needed throughout.
 */
#include "Runtime/GfxDevice/GLES30/TextureFormatsGLES30.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/Compression/TextureDecompression.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
// Answers for codes past the table and for rows that nothing fills, such as 14 to 29.
constexpr TextureFormatGLES30 kNoFormatGLES30 = {kTextureFormatNoneGLES30, 0, 0, 0, 0, 0};

// An srgb of 0 means that the format has no sRGB form.
constexpr TextureFormatGLES30 Plain(uint32_t internalFormat, uint32_t srgb, uint32_t format, uint32_t type)
{
    return {kTextureFormatPlainGLES30, internalFormat, srgb, format, type, 0};
}
// Only the target code is set; the GL formats come from the target's own row, so a caller has to
// look that row up as well.
constexpr TextureFormatGLES30 Converted(uint32_t target)
{
    return {kTextureFormatConvertedGLES30, 0, 0, 0, 0, target};
}
// Format and type stay 0 because the compressed upload calls take the internal format alone.
constexpr TextureFormatGLES30 Compressed(uint32_t internalFormat, uint32_t srgb = 0)
{
    return {kTextureFormatCompressedGLES30, internalFormat, srgb, 0, 0, 0};
}

struct FormatTableGLES30
{
    TextureFormatGLES30 rows[kTextureFormatRowCountGLES30];

    FormatTableGLES30()
    {
        // Must run before the assignments below, which overwrite only the codes in use.
        std::fill(std::begin(rows), std::end(rows), kNoFormatGLES30);
        // An unsized internal format such as GL_ALPHA must equal the format argument in ES, hence
        // the same enum twice. Rows 9 and 37 follow the same rule.
        rows[1] = Plain(GL_ALPHA, 0, GL_ALPHA, GL_UNSIGNED_BYTE);
        rows[2] = Plain(GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        rows[3] = Plain(GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE);
        rows[4] = Plain(GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE);
        // Code 5 is rewritten as code 4, four bytes a pixel, before it is uploaded; code 8 becomes
        // code 3 in the same way.
        rows[5] = Converted(4);
        rows[6] = Plain(GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT);
        rows[7] = Plain(GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        rows[8] = Converted(3);
        rows[9] = Plain(GL_LUMINANCE_ALPHA, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
        rows[10] = Compressed(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT);
        rows[11] = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT);
        rows[12] = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT);
        rows[13] = Plain(GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        rows[30] = Compressed(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG);
        rows[31] = Compressed(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG);
        rows[32] = Compressed(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG);
        rows[33] = Compressed(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG);
        // ETC1 blocks are ETC2 RGB blocks that use only the first two modes.
        rows[34] = Compressed(GL_COMPRESSED_RGB8_ETC2);
        rows[35] = Compressed(GL_ATC_RGB_AMD);
        rows[36] = Compressed(GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD);
        rows[37] = Plain(GL_BGRA_EXT, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
        rows[41] = Compressed(GL_COMPRESSED_R11_EAC);
        rows[42] = Compressed(GL_COMPRESSED_SIGNED_R11_EAC);
        rows[43] = Compressed(GL_COMPRESSED_RG11_EAC);
        rows[44] = Compressed(GL_COMPRESSED_SIGNED_RG11_EAC);
        rows[45] = Compressed(GL_COMPRESSED_RGB8_ETC2);
        rows[46] = Compressed(GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2);
        rows[47] = Compressed(GL_COMPRESSED_RGBA8_ETC2_EAC);
        // The RGB and RGBA forms of each ASTC block size (48-53, 54-59) upload alike.
        const uint32_t astc[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR,   GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
                                  GL_COMPRESSED_RGBA_ASTC_6x6_KHR,   GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
                                  GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
        // For i = 2, rows 50 and 56 both get the 6x6 format.
        for (int i = 0; i < 6; ++i)
            rows[48 + i] = rows[54 + i] = Compressed(astc[i]);
    }
};

// How the data reaches GL. The first two send the caller's bytes untouched; the other two build a
// new image on the CPU first, so they cost a buffer and a pass over the pixels.
enum class UploadPathGLES30
{
    kPlain,
    kCompressed,
    kConverted,
    kDecompressed,
};

bool GPUSupportsFormat(uint32_t format)
{
    // The range test comes first because the code indexes the capability array; a code past the
    // end counts as unsupported.
    return format < uint32_t(kTextureFormatCodeCount) && gGraphicsCaps.supportsTextureFormat[format];
}

// The two fallbacks are announced on the console, at every upload.
void ReportConversionGLES30(uint32_t format, uint32_t target)
{
    PrintConsole("WARNING: no native support for texture format %d, converting to %d!\n", int(format), int(target));
}

// The path of a 2D or cube upload, announced when the format cannot go as it is.
UploadPathGLES30 ChooseUploadPathGLES30(uint32_t format)
{
    // Support is asked for compressed codes only. Code 34 without support is decompressed, code 5
    // is converted to 4, and code 4 goes up as it is.
    const bool compressed = IsCompressedTextureFormatGLES30(format);
    if (compressed && !GPUSupportsFormat(format))
    {
        PrintConsole("WARNING: %s compressed texture format not supported, decompressing!\n",
                     GetCompressedFamilyName(format));
        return UploadPathGLES30::kDecompressed;
    }
    const TextureFormatGLES30& row = GetTextureFormatGLES30(format);
    if (row.kind == kTextureFormatConvertedGLES30)
    {
        ReportConversionGLES30(format, row.convertedTo);
        return UploadPathGLES30::kConverted;
    }
    return compressed ? UploadPathGLES30::kCompressed : UploadPathGLES30::kPlain;
}

int LevelSide(int side, int level)
{
    // The shift rounds down and the floor is 1: a side of 5 gives 5, 2, 1 and then stays at 1.
    // This lets the shorter side of an oblong image stop while the longer one goes on shrinking.
    return std::max(1, side >> level);
}

int RoundUpToBlock(int side)
{
    // Rounds up to a multiple of 4, the side of an ETC block: 1 becomes 4, 8 stays 8 and 10
    // becomes 12.
    return (side + 3) & ~3;
}

size_t LevelBytes(int width, int height, uint32_t format)
{
    return CalculateImageSize(width, height, format);
}

// Bytes of levels [first, first + count) of an image of the given base size.
size_t ChainBytes(int width, int height, uint32_t format, int first, int count)
{
    // At four bytes a pixel, levels 0 to 2 of a 4 x 4 image take 64 + 16 + 4 = 84 bytes. A count
    // of 0 gives 0, which the 2D upload relies on when no level is skipped.
    size_t bytes = 0;
    for (int level = first; level < first + count; ++level)
        bytes += LevelBytes(LevelSide(width, level), LevelSide(height, level), format);
    return bytes;
}

// Converts width x height pixels of the source format into the target format's rows at destination.
void ConvertPixelsGLES30(const uint8_t* source, uint32_t sourceFormat, int width, int height, uint8_t* destination,
                         uint32_t targetFormat)
{
    // The row pitch is the size of an image one pixel high, so rows follow each other without
    // padding on both sides. That matches the unpack alignment of 1 set for the uploads.
    const ImageReference from(sourceFormat, width, height, int32_t(CalculateImageSize(width, 1, sourceFormat)),
                              const_cast<uint8_t*>(source));
    const ImageReference to(targetFormat, width, height, int32_t(CalculateImageSize(width, 1, targetFormat)),
                            destination);
    to.BlitImage(from, kBlitClip);
}

// The level routines of the 2D and cube uploads: levels 0 to count - 1 of one image to a GL target,
// level i of size max(1, side >> i). Each answers the bytes it uploaded.
size_t UploadLevelsGLES30(GLenum target, const uint8_t* data, int width, int height, uint32_t format, int count,
                          int colorSpace)
{
    const TextureFormatGLES30& row = GetTextureFormatGLES30(format);
    const GLint internalFormat = GLint(GetInternalFormatGLES30(format, colorSpace));
    size_t total = 0;
    for (int level = 0; level < count; ++level)
    {
        const int w = LevelSide(width, level), h = LevelSide(height, level);
        // With null data GL reserves the level and leaves its contents undefined. The pointer must
        // stay null for the later levels, which is why it is advanced only when set.
        glTexImage2D(target, level, internalFormat, w, h, 0, row.format, row.type, data);
        const size_t bytes = LevelBytes(w, h, format);
        if (data != nullptr)
            data += bytes;
        total += bytes;
    }
    return total;
}

size_t UploadLevelsCompressedGLES30(GLenum target, const uint8_t* data, int width, int height, uint32_t format,
                                    int count, int colorSpace)
{
    const GLenum internalFormat = GetInternalFormatGLES30(format, colorSpace);
    size_t total = 0;
    for (int level = 0; level < count; ++level)
    {
        const int w = LevelSide(width, level), h = LevelSide(height, level);
        const size_t bytes = LevelBytes(w, h, format);
        // GL checks the byte count against the block layout of the true level size, so width and
        // height are passed unrounded even when they are smaller than a block.
        glCompressedTexImage2D(target, level, internalFormat, w, h, 0, GLsizei(bytes), data);
        if (data != nullptr)
            data += bytes;
        total += bytes;
    }
    return total;
}

size_t UploadLevelsConvertedGLES30(GLenum target, const uint8_t* data, int width, int height, uint32_t sourceFormat,
                                   uint32_t targetFormat, int count, int colorSpace)
{
    // The formats come from the target's row; the source's row holds nothing but the conversion.
    const TextureFormatGLES30& row = GetTextureFormatGLES30(targetFormat);
    const GLint internalFormat = GLint(GetInternalFormatGLES30(targetFormat, colorSpace));
    // One zeroed buffer of the base level, reused by the smaller levels.
    std::vector<uint8_t> buffer(LevelBytes(width, height, targetFormat), 0);
    size_t total = 0;
    for (int level = 0; level < count; ++level)
    {
        const int w = LevelSide(width, level), h = LevelSide(height, level);
        if (data != nullptr)
        {
            ConvertPixelsGLES30(data, sourceFormat, w, h, buffer.data(), targetFormat);
            // The source pointer moves by the source format's size, while the total counts the
            // target's bytes, which are what GL receives.
            data += LevelBytes(w, h, sourceFormat);
        }
        // Without source data the zeroed buffer is sent, so the level is filled with zeros and not
        // left undefined.
        glTexImage2D(target, level, internalFormat, w, h, 0, row.format, row.type, buffer.data());
        total += LevelBytes(w, h, targetFormat);
    }
    return total;
}

size_t UploadLevelsDecompressedGLES30(GLenum target, const uint8_t* data, size_t dataSize, int width, int height,
                                      uint32_t format, int count, int colorSpace)
{
    // Decoded pixels are four bytes of RGBA whatever the source code was, so the internal format
    // depends on the colour space alone.
    const GLint internalFormat = (colorSpace == 1 || colorSpace == 2) ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    // Sized for whole blocks: a 6 x 6 image needs 8 x 8 x 4 = 256 bytes. Smaller levels never need
    // more, so the buffer serves them all.
    std::vector<uint8_t> buffer(size_t(RoundUpToBlock(width)) * size_t(RoundUpToBlock(height)) * 4, 0);
    // Marks the end of the data, so that the decoder is told how many bytes are really left at
    // each level.
    const uint8_t* end = data != nullptr ? data + dataSize : nullptr;
    size_t total = 0;
    for (int level = 0; level < count; ++level)
    {
        const int w = LevelSide(width, level), h = LevelSide(height, level);
        const int paddedWidth = RoundUpToBlock(w), paddedHeight = RoundUpToBlock(h);
        const size_t bytes = LevelBytes(w, h, format);
        if (data != nullptr)
        {
            // A 1 x 1 level still decodes a whole 4 x 4 block.
            if (!DecompressETC(format, w, h, data, size_t(end - data), paddedWidth, paddedHeight, buffer.data()))
            {
                // The level goes up anyway, as zeros rather than a larger level's leftovers.
                std::fill(buffer.begin(), buffer.end(), uint8_t(0));
                char message[64];
                std::snprintf(message, sizeof(message), "Decompressing level %d failed!", level);
                LogDiagnostic(message, 0, "", __LINE__, kLogModeError, 0, 0);
            }
            // Capped at what is left, so the pointer stops at the end of short data and never
            // passes it.
            data += std::min(bytes, size_t(end - data));
        }
        // The level's rows are paddedWidth pixels long in the buffer.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, paddedWidth);
        glTexImage2D(target, level, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
        // The row length is context state; left set, it would skew the next upload from tightly
        // packed rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // Counts the padded size of the decoded level, not the compressed bytes read.
        total += size_t(paddedWidth) * size_t(paddedHeight) * 4;
    }
    return total;
}

size_t RunLevelRoutine(UploadPathGLES30 path, GLenum target, const uint8_t* data, size_t dataSize, int width,
                       int height, uint32_t format, int count, int colorSpace)
{
    // The data size matters to the decompressing routine alone; the others trust that the caller
    // has checked that the data covers its levels.
    switch (path)
    {
        case UploadPathGLES30::kCompressed:
            return UploadLevelsCompressedGLES30(target, data, width, height, format, count, colorSpace);
        case UploadPathGLES30::kConverted:
            return UploadLevelsConvertedGLES30(target, data, width, height, format,
                                               GetTextureFormatGLES30(format).convertedTo, count, colorSpace);
        case UploadPathGLES30::kDecompressed:
            return UploadLevelsDecompressedGLES30(target, data, dataSize, width, height, format, count, colorSpace);
        default: return UploadLevelsGLES30(target, data, width, height, format, count, colorSpace);
    }
}

// Makes the texture's GL name when it has none and binds it on unit 0 for the uploads.
void BindForUploadGLES30(GfxDeviceGLES30& device, TextureID texture, TextureDimension dimension)
{
    // The name has to exist before SetTexture binds it.
    device.GetContextState().TextureNames().GetOrCreate(texture);
    // An infinite bias leaves the texture's mip bias as it is.
    device.SetTexture(kShaderFragment, 0, 0, texture, dimension, std::numeric_limits<float>::infinity());
    // Rows in the data have no padding. An RGB8 row of 3 pixels is 9 bytes, and GL's default
    // alignment of 4 would step 12 and shear the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void RecordUploadedBytesGLES30(GfxDeviceGLES30& device, TextureID texture, size_t bytes)
{
    // The texture ID serves as the address under which the memory is booked. The old entry is
    // removed first, so uploading again replaces the figure.
    const void* address = reinterpret_cast<const void*>(uintptr_t(texture));
    UnregisterAllocationSite(address, "", __LINE__);
    RegisterAllocationSite(address, bytes, &device, "", __LINE__);
}

bool DataHoldsGLES30(const uint8_t* data, size_t dataSize, uint64_t needed)
{
    // Null data passes, since it asks for storage without contents. Surplus bytes are accepted
    // too.
    if (data == nullptr || dataSize >= needed)
        return true;
    ReportError("Texture upload: the data is smaller than its levels", __LINE__);
    return false;
}
} // namespace

const TextureFormatGLES30& GetTextureFormatGLES30(uint32_t format)
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const FormatTableGLES30 table;
    return format < uint32_t(kTextureFormatRowCountGLES30) ? table.rows[format] : kNoFormatGLES30;
}

bool IsCompressedTextureFormatGLES30(uint32_t format)
{
    // These ranges cover exactly the rows filled by Compressed. A new compressed row must be added
    // here too, or its data would take the plain path with a format and type of 0.
    return (format >= 10 && format <= 12) || (format >= 30 && format <= 36) || (format >= 41 && format <= 59);
}

const char* GetCompressedFamilyName(uint32_t format)
{
    // Only the wording of the decompression warning depends on this name.
    if (format >= 30 && format <= 33)
        return "PVRTC";
    if (format >= 10 && format <= 12)
        return "DXT";
    if (format == 34)
        return "ETC1";
    if (format == 35 || format == 36)
        return "ATC";
    if (format >= 45 && format <= 47)
        return "ETC2";
    if (format >= 41 && format <= 44)
        return "EAC";
    return "UNKNOWN";
}

uint32_t GetInternalFormatGLES30(uint32_t format, int colorSpace)
{
    const TextureFormatGLES30& row = GetTextureFormatGLES30(format);
    // Codes 3, 4 and 10 to 12 are the ones whose rows have an sRGB form. Code 4 in colour space 1
    // gives GL_SRGB8_ALPHA8, while code 7 gives GL_RGB565 in any space.
    const bool srgbFormat = format == 3 || format == 4 || (format >= 10 && format <= 12);
    if (srgbFormat && (colorSpace == 1 || colorSpace == 2) && row.srgbInternalFormat != 0)
        return row.srgbInternalFormat;
    // A converted code has 0 here, so its callers pass the target code instead.
    return row.internalFormat;
}

void UploadTexture2DGLES30(GfxDeviceGLES30& device, TextureID texture, TextureDimension, const uint8_t* data,
                           size_t dataSize, int width, int height, uint32_t format, int mipCount, int skipLevels,
                           int colorSpace)
{
    if (width <= 0 || height <= 0 || mipCount < 1)
        return;
    // The data must cover the whole chain, skipped levels included, because the skipped ones still
    // lie in front. Checking before the bind leaves GL untouched on a refusal.
    if (!DataHoldsGLES30(data, dataSize, ChainBytes(width, height, format, 0, mipCount)))
        return;
    const UploadPathGLES30 path = ChooseUploadPathGLES30(format);
    BindForUploadGLES30(device, texture, kTexDim2D);
    // At least one level is kept: with 3 levels, a request to skip 5 skips 2.
    const int skipped = std::clamp(skipLevels, 0, mipCount - 1);
    const size_t skippedBytes = ChainBytes(width, height, format, 0, skipped);
    const uint8_t* first = data != nullptr ? data + skippedBytes : nullptr;
    const size_t left = data != nullptr ? dataSize - skippedBytes : 0;
    const int count = mipCount - skipped;
    // The first kept level becomes GL level 0. A 16 x 16 image of 5 levels with 2 skipped goes up
    // as 4 x 4, 2 x 2 and 1 x 1.
    const size_t bytes = RunLevelRoutine(path, GL_TEXTURE_2D, first, left, LevelSide(width, skipped),
                                         LevelSide(height, skipped), format, count, colorSpace);
    // GL otherwise expects levels down to 1 x 1, and a shorter chain would be incomplete under a
    // mipmapped filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, count - 1);
    RecordUploadedBytesGLES30(device, texture, bytes);
}

void UploadTextureCubeGLES30(GfxDeviceGLES30& device, TextureID texture, const uint8_t* data, size_t dataSize,
                             size_t bytesPerFace, int size, uint32_t format, int mipCount, int colorSpace)
{
    if (size <= 0 || mipCount < 1)
        return;
    const size_t faceBytes = ChainBytes(size, size, format, 0, mipCount);
    // Each face needs room for its full chain and six faces must fit in the data. Dividing the
    // size by 6 avoids a product that could overflow.
    if (data != nullptr && (bytesPerFace < faceBytes || bytesPerFace > dataSize / 6))
    {
        ReportError("Cubemap upload: the data is smaller than its six faces", __LINE__);
        return;
    }
    // Chosen once for the six faces, so a fallback is announced once per cube map.
    const UploadPathGLES30 path = ChooseUploadPathGLES30(format);
    BindForUploadGLES30(device, texture, kTexDimCube);
    size_t bytes = 0;
    for (int face = 0; face < 6; ++face)
    {
        // Faces start bytesPerFace apart, which may be more than their levels take up; the gap is
        // skipped.
        const uint8_t* faceData = data != nullptr ? data + size_t(face) * bytesPerFace : nullptr;
        bytes += RunLevelRoutine(path, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), faceData, bytesPerFace, size,
                                 size, format, mipCount, colorSpace);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    RecordUploadedBytesGLES30(device, texture, bytes);
}

void UploadTextureSubData2DGLES30(GfxDeviceGLES30& device, TextureID texture, const uint8_t* data, size_t dataSize,
                                  int mipLevel, int x, int y, int width, int height, uint32_t format, int colorSpace)
{
    // Nothing is allocated here, so null data has no meaning and is ignored. The level is GL's own
    // number: after an upload that skipped 2 levels, level 0 is the image's third.
    if (data == nullptr || width <= 0 || height <= 0 || mipLevel < 0)
        return;
    const size_t bytes = LevelBytes(width, height, format);
    if (dataSize < bytes)
    {
        ReportError("Texture sub-image upload: the data is smaller than the region", __LINE__);
        return;
    }
    const UploadPathGLES30 path = ChooseUploadPathGLES30(format);
    BindForUploadGLES30(device, texture, kTexDim2D);
    const TextureFormatGLES30& row = GetTextureFormatGLES30(format);
    switch (path)
    {
        // The region goes to GL unrounded, so for formats in 4 x 4 blocks the offsets must be
        // multiples of 4, and the size too unless it reaches the level's edge.
        case UploadPathGLES30::kCompressed:
            // GL takes compressed blocks only in the texture's own internal format, its sRGB form included.
            glCompressedTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height,
                                      GetInternalFormatGLES30(format, colorSpace), GLsizei(bytes), data);
            break;
        case UploadPathGLES30::kDecompressed:
        {
            // The decoder writes whole blocks, so the buffer is padded and the row length tells GL
            // how to step over the padding.
            const int paddedWidth = RoundUpToBlock(width), paddedHeight = RoundUpToBlock(height);
            std::vector<uint8_t> buffer(size_t(paddedWidth) * size_t(paddedHeight) * 4, 0);
            if (!DecompressETC(format, width, height, data, dataSize, paddedWidth, paddedHeight, buffer.data()))
                LogDiagnostic("Decompressing texture data failed!", 0, "", __LINE__, kLogModeError, 0, 0);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, paddedWidth);
            glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            break;
        }
        case UploadPathGLES30::kConverted:
        {
            // The texture was stored in the target format by the full upload, so the region has to
            // be converted the same way to match it.
            const uint32_t target = row.convertedTo;
            const TextureFormatGLES30& targetRow = GetTextureFormatGLES30(target);
            std::vector<uint8_t> buffer(LevelBytes(width, height, target), 0);
            ConvertPixelsGLES30(data, format, width, height, buffer.data(), target);
            glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, targetRow.format, targetRow.type,
                            buffer.data());
            break;
        }
        default: glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, row.format, row.type, data);
    }
}

void UploadTexture3DGLES30(GfxDeviceGLES30& device, TextureID texture, const uint8_t* data, size_t dataSize,
                           int width, int height, int depth, uint32_t format, int mipCount)
{
    if (width <= 0 || height <= 0 || depth <= 0 || mipCount < 1)
        return;
    const TextureFormatGLES30& row = GetTextureFormatGLES30(format);
    const bool converted = row.kind == kTextureFormatConvertedGLES30;
    // 3D uploads don't go through the path choice, so the conversion is announced here.
    if (converted)
        ReportConversionGLES30(format, row.convertedTo);
    BindForUploadGLES30(device, texture, kTexDim3D);
    // There is no decompressing fallback for volumes. The texture has already been given its name
    // and bound by now, but it gets no storage.
    if (IsCompressedTextureFormatGLES30(format))
    {
        LogDiagnostic("Compressed 3D textures are not supported!", 0, "", __LINE__, kLogModeError, 0, 0);
        return;
    }
    // Summed in 64 bits, so that slice size times depth can't wrap where size_t has 32. Depth
    // shrinks with the level as well: 8 x 8 x 4 is followed by 4 x 4 x 2 and 2 x 2 x 1.
    uint64_t needed = 0;
    for (int level = 0; level < mipCount; ++level)
        needed += uint64_t(LevelBytes(LevelSide(width, level), LevelSide(height, level), format)) *
                  uint64_t(LevelSide(depth, level));
    if (!DataHoldsGLES30(data, dataSize, needed))
        return;
    size_t total = 0;
    if (converted)
    {
        const uint32_t target = row.convertedTo;
        const TextureFormatGLES30& targetRow = GetTextureFormatGLES30(target);
        // One buffer for the base level's height x depth rows, reused by the smaller levels.
        std::vector<uint8_t> buffer(LevelBytes(width, height, target) * size_t(depth), 0);
        for (int level = 0; level < mipCount; ++level)
        {
            const int w = LevelSide(width, level), h = LevelSide(height, level), d = LevelSide(depth, level);
            const size_t sourceSlice = LevelBytes(w, h, format), targetSlice = LevelBytes(w, h, target);
            if (data != nullptr)
            {
                // The conversion handles one 2D image at a time, so the slices are converted
                // singly and laid back to back, as glTexImage3D reads them.
                for (int slice = 0; slice < d; ++slice)
                    ConvertPixelsGLES30(data + size_t(slice) * sourceSlice, format, w, h,
                                        buffer.data() + size_t(slice) * targetSlice, target);
                data += sourceSlice * size_t(d);
            }
            // The row's linear format is used directly, as 3D uploads take no colour space. Null
            // data sends the zeroed buffer.
            glTexImage3D(GL_TEXTURE_3D, level, GLint(targetRow.internalFormat), w, h, d, 0, targetRow.format,
                         targetRow.type, buffer.data());
            total += targetSlice * size_t(d);
        }
    }
    else
    {
        for (int level = 0; level < mipCount; ++level)
        {
            const int w = LevelSide(width, level), h = LevelSide(height, level), d = LevelSide(depth, level);
            // Here null data reserves storage with undefined contents, unlike the converted
            // branch.
            glTexImage3D(GL_TEXTURE_3D, level, GLint(row.internalFormat), w, h, d, 0, row.format, row.type, data);
            const size_t bytes = LevelBytes(w, h, format) * size_t(d);
            if (data != nullptr)
                data += bytes;
            total += bytes;
        }
    }
    // Limits sampling to the levels just sent, as in the 2D and cube uploads.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    RecordUploadedBytesGLES30(device, texture, total);
}
