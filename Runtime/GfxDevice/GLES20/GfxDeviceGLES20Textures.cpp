// Texture upload of the OpenGL ES 2.0 device: the engine's texture formats mapped to GL, with formats
// the GPU lacks converted or decompressed on the CPU.
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES20/TextureFormatsGLES20.h"
#include "Runtime/Graphics/Compression/TextureDecompression.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
#ifndef GL_COMPRESSED_SRGB_S3TC_DXT1_NV
// Defined only when the GL headers lack them; the test on the first name stands for all three.
#define GL_COMPRESSED_SRGB_S3TC_DXT1_NV 0x8C4C
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_NV 0x8C4E
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_NV 0x8C4F
#endif
constexpr GLenum kATCRGB = 0x8C92;
constexpr GLenum kATCRGBA = 0x87EE;
// The EAC and ETC2 tokens belong to OpenGL ES 3.0 and are not declared by gl2.h, so their values
// are spelled out here.
constexpr GLenum kCompressedR11EAC = 0x9270;
constexpr GLenum kCompressedSignedR11EAC = 0x9271;
constexpr GLenum kCompressedRG11EAC = 0x9272;
constexpr GLenum kCompressedSignedRG11EAC = 0x9273;
constexpr GLenum kCompressedRGB8ETC2 = 0x9274;
constexpr GLenum kCompressedSRGB8ETC2 = 0x9275;
constexpr GLenum kCompressedRGB8PunchthroughAlpha1ETC2 = 0x9276;
constexpr GLenum kCompressedSRGB8PunchthroughAlpha1ETC2 = 0x9277;
constexpr GLenum kCompressedRGBA8ETC2EAC = 0x9278;
constexpr GLenum kCompressedSRGB8Alpha8ETC2EAC = 0x9279;

// The image converted from its format into uploadFormat, in buffer.
const uint8_t* ConvertImage(const uint8_t* source, uint32_t format, uint32_t uploadFormat, int width, int height,
                            std::vector<uint8_t>& buffer)
{
    // The buffer belongs to the caller and is reused from level to level, so the returned pointer
    // holds only until the next resize or until the vector is destroyed.
    buffer.resize(CalculateImageSize(width, height, uploadFormat) + 16);
    // The row pitch is the size of an image one row high, so rows are tightly packed. That matches
    // the GL_UNPACK_ALIGNMENT of 1 which the upload methods set.
    const ImageReference destination(uploadFormat, width, height, int32_t(CalculateImageSize(width, 1, uploadFormat)),
                                     buffer.data());
    // The cast only satisfies the ImageReference constructor; the source is the side that is read
    // by the blit.
    const ImageReference sourceImage(format, width, height, int32_t(CalculateImageSize(width, 1, format)),
                                     const_cast<uint8_t*>(source));
    destination.BlitImage(sourceImage, kBlitClip);
    return buffer.data();
}

void ReportFormatNotSupported(uint32_t format)
{
    char message[64];
    snprintf(message, sizeof(message), "Format not supported: %u!", format);
    ReportError(message, 0);
}

} // namespace

// Maps an engine format number to its GL description by position, so the order of the rows is part
// of the contract: inserting a row renumbers all that follow. The tables are function statics, so
// the returned pointer stays valid and is never null; unknown numbers get kNone.
const TextureFormatGLES20* GetTextureFormatGLES20(uint32_t format)
{
    // Columns are the GL format, its sRGB counterpart, the pixel type and the fallback engine
    // format. A GL format of 0 means that GL cannot take the format directly, and a fallback of 0
    // is read as 4 by ChooseUploadFormat. Compressed rows have no pixel type.
    static const TextureFormatGLES20 kNone = {0, 0, 0, 4};
    static const TextureFormatGLES20 kTable[] = {
        {0, 0, 0, 4},
        {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0},
        {GL_RGB, GL_SRGB_EXT, GL_UNSIGNED_BYTE, 0},
        {GL_RGBA, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE, 0},
        {0, 0, 0, 4},
        {GL_RGBA, GL_SRGB_ALPHA_EXT, GL_HALF_FLOAT_OES, 4},
        {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0},
        {0, 0, 0, 3},
        {0, 0, 0, 1},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_NV, 0, 0},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_NV, 0, 0},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_NV, 0, 0},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0},
        {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0},
    };
    if (format < sizeof(kTable) / sizeof(kTable[0]))
        return &kTable[format];
    // The sRGB column is 0 for all of these, so UploadLevels reports an error instead of uploading
    // them when an sRGB color space is asked for.
    static const TextureFormatGLES20 kPVRTC[] = {
        {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, 0},
        {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 0},
        {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, 0},
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 0},
        {GL_ETC1_RGB8_OES, 0, 0, 0},
        {kATCRGB, 0, 0, 0},
        {kATCRGBA, 0, 0, 0},
    };
    // Row 0 of this table is format 30, hence the subtraction; 34 lands on row 4, the ETC1 entry.
    if (format >= 30 && format <= 36)
        return &kPVRTC[format - 30];
    // The core compressed formats of OpenGL ES 3; no CPU decoder here, so without native support the
    // upload is refused.
    static const TextureFormatGLES20 kEACETC2[] = {
        {kCompressedR11EAC, 0, 0, 0},
        {kCompressedSignedR11EAC, 0, 0, 0},
        {kCompressedRG11EAC, 0, 0, 0},
        {kCompressedSignedRG11EAC, 0, 0, 0},
        {kCompressedRGB8ETC2, kCompressedSRGB8ETC2, 0, 0},
        {kCompressedRGB8PunchthroughAlpha1ETC2, kCompressedSRGB8PunchthroughAlpha1ETC2, 0, 0},
        {kCompressedRGBA8ETC2EAC, kCompressedSRGB8Alpha8ETC2EAC, 0, 0},
    };
    // Same scheme with base 41: format 45 lands on row 4, the ETC2 RGB entry.
    if (format >= 41 && format <= 47)
        return &kEACETC2[format - 41];
    return &kNone;
}

// The last range is wider than the 41 to 47 that have table rows. The remaining numbers count as
// compressed but resolve to kNone, so they are never uploaded natively.
bool IsCompressedTextureFormatGLES20(uint32_t format)
{
    return (format >= 10 && format <= 12) || (format >= 30 && format <= 36) || (format >= 38 && format <= 59);
}

// Byte size of one level as stored in the source data. UploadLevels advances its read pointer by
// this value and UploadTexture2D sums it to validate the buffer, so both must keep using the same
// function.
size_t GetCompressedLevelSizeGLES20(uint32_t format, int width, int height)
{
    // Partial blocks count as whole ones: 5x5 pixels take 2 x 2 = 4 blocks, and a 1x1 level still
    // takes one.
    const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    switch (format)
    {
        case 10:
        case 34:
        case 35:
        case 41:
        case 42:
        case 45:
        case 46: return blocks * 8;
        case 11:
        case 12:
        case 36:
        case 43:
        case 44:
        case 47: return blocks * 16;
        case 30:
        // PVRTC has a minimum size, 32 bytes at both bit rates. At 2 bits per pixel, a 4x4 level
        // gives max(4, 8) * max(8, 32) = 256 bits, or 32 bytes, while 64x64 gives 8192 bits, or
        // 1024 bytes.
        case 31: return (size_t(std::max(height, 8)) * size_t(std::max(2 * width, 32)) + 7) / 8;
        case 32:
        case 33: return (size_t(std::max(height, 8)) * size_t(std::max(4 * width, 32)) + 7) / 8;
        default: return CalculateImageSize(width, height, format);
    }
}

// Decides how a source format reaches the GPU. There are three outcomes: unchanged when the device
// supports it, converted to uploadFormat when it is an unsupported plain format, or expanded to
// format 4 with decompress set when it is an unsupported compressed one.
void GfxDeviceGLES20::ChooseUploadFormat(uint32_t format, uint32_t& uploadFormat, bool& uploadCompressed,
                                         bool& decompress) const
{
    uploadFormat = format;
    uploadCompressed = IsCompressedTextureFormatGLES20(format);
    decompress = false;
    const TextureFormatGLES20* entry = GetTextureFormatGLES20(format);
    // The range test must come before the lookup, since format indexes the capability array
    // directly.
    if (entry->glFormat > 0 && format < uint32_t(kTextureFormatCodeCount) && gGraphicsCaps.supportsTextureFormat[format])
        return;
    // Format 8 falls back to 3 and format 9 to 1, while an unsupported format 2 has no fallback of
    // its own and becomes 4. Every compressed format ends up as 4 here, which matches the four
    // bytes per pixel written by the decompression path.
    uploadFormat = entry->fallback != 0 ? entry->fallback : 4;
    if (uploadCompressed)
    {
        uploadCompressed = false;
        decompress = true;
        if (format >= 30 && format <= 33)
            PrintConsole("WARNING: PVRTC texture format is not supported, decompressing texture\n");
        else if (format >= 10 && format <= 12)
            PrintConsole("WARNING: DXT texture format is not supported, decompressing texture\n");
        else if (format == 34)
            PrintConsole("WARNING: ETC texture format is not supported, decompressing texture\n");
        else if (format == 35 || format == 36)
            PrintConsole("WARNING: ATC texture format is not supported, decompressing texture\n");
    }
}

// Walks the mip chain of one 2D texture or one cube face and uploads each level that is kept. The
// caller must already have bound the texture and set the unpack alignment. totalBytes and
// uploadedLevels are added to, not reset, so a cube map can sum its six faces. With null data, the
// pointer passed to GL stays null and no conversion runs.
void GfxDeviceGLES20::UploadLevels(uint32_t target, TextureID texture, const uint8_t* data, int width, int height,
                                   uint32_t format, int mipCount, int skipLevels, bool square, int colorSpace,
                                   size_t& totalBytes, int& uploadedLevels)
{
    uint32_t uploadFormat = format;
    bool uploadCompressed = false, decompress = false;
    ChooseUploadFormat(format, uploadFormat, uploadCompressed, decompress);
    // Looked up for the upload format, not the source format, because the pixels may have been
    // converted by the time GL sees them.
    const TextureFormatGLES20* entry = GetTextureFormatGLES20(uploadFormat);
    const bool srgb = colorSpace == 1 || colorSpace == 2;
    // Capped so that the smallest level always survives the requested skip: with 5 levels and
    // skipLevels 8, skip is 4 and level 4 is still uploaded.
    const int skip = std::min(mipCount - 1, skipLevels);
    std::vector<uint8_t> buffer;
    const uint8_t* source = data;
    int w = width, h = height, skipped = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        const size_t levelSize = IsCompressedTextureFormatGLES20(format) ? GetCompressedLevelSizeGLES20(format, w, h)
                                                                        : CalculateImageSize(w, h, format);
        // Oversized levels are dropped rather than scaled. With a limit of 2048, a 4096x4096
        // texture loses level 0 and its 2048x2048 level becomes the base. Cube faces pass square
        // as true and are exempt.
        const bool tooLarge = !square && (w > gGraphicsCaps.maxTextureSize || h > gGraphicsCaps.maxTextureSize);
        if (level < skip || tooLarge)
            ++skipped;
        else if (source != nullptr || data == nullptr)
        {
            const uint8_t* pixels = source;
            if (decompress && source != nullptr)
            {
                // Blocks are 4x4 pixels, so small levels need room for at least one whole block
                // even when only a corner of it is shown.
                const int bufferWidth = std::max(w, 4), bufferHeight = std::max(h, 4);
                buffer.resize(size_t(bufferWidth) * size_t(bufferHeight) * 4);
                if (!DecompressETC(format, w, h, source, levelSize, bufferWidth, bufferHeight, buffer.data()))
                {
                    // No CPU decoder for this format here: the level is left as opaque white.
                    std::fill(buffer.begin(), buffer.end(), uint8_t(255));
                }
                // Keep rows of w pixels for the upload.
                if (bufferWidth != w)
                    for (int row = 1; row < h; ++row)
                        std::copy(buffer.begin() + ptrdiff_t(row) * bufferWidth * 4,
                                  buffer.begin() + ptrdiff_t(row) * bufferWidth * 4 + w * 4,
                                  buffer.begin() + ptrdiff_t(row) * w * 4);
                // At this point the rows are packed. For w = 2 the decoder's rows are 16 bytes
                // apart, so row 1 was moved from byte 16 to byte 8. Copying forward in place works
                // because each destination starts before its source.
                pixels = buffer.data();
            }
            else if (uploadFormat != format && source != nullptr)
                pixels = ConvertImage(source, format, uploadFormat, w, h, buffer);
            // Dropped levels all come before the kept ones, since sizes only shrink, so
            // subtracting their count makes the first kept level GL level 0 and leaves no gaps.
            const GLint glLevel = level - skipped;
            const GLenum glFormat = srgb ? entry->glSRGBFormat : entry->glFormat;
            // Reached when the chosen column is 0, for example an sRGB request for a natively
            // supported PVRTC texture. The remaining levels of this image are abandoned as well.
            if (GLint(glFormat) < 1)
            {
                ReportFormatNotSupported(uploadFormat);
                totalBytes += levelSize;
                return;
            }
            if (uploadCompressed)
                glCompressedTexImage2D(target, glLevel, glFormat, w, h, 0, GLsizei(levelSize), pixels);
            else
                glTexImage2D(target, glLevel, GLint(uploadFormat == 14 ? GL_RGBA : glFormat), w, h, 0, glFormat,
                             entry->glType, pixels);
            ++uploadedLevels;
        }
        if (source != nullptr)
            source += levelSize;
        // Counts source bytes, for dropped levels too, so the total describes the incoming data
        // rather than the storage GL allocates.
        totalBytes += levelSize;
        // Each side halves on its own and stops at 1, so an 8x2 image goes 8x2, 4x1, 2x1, 1x1.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

void GfxDeviceGLES20::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                      int width, int height, uint32_t format, int mipCount, uint32_t, int skipMipLevels,
                                      int, int colorSpace)
{
    FinishBeforeTextureUpdateGLES(texture);
    if (dimension != kTexDim2D)
    {
        char message[64];
        snprintf(message, sizeof(message), "Incorrect texture dimension! (dimension = %d)", int(dimension));
        ReportError(message, 0);
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    // The data must hold every level it claims to; a short buffer uploads nothing.
    size_t needed = 0;
    // For format 10 at 8x8 with 4 levels this gives 32 + 8 + 8 + 8 = 56 bytes. The steps must
    // mirror those in UploadLevels, which reads without further bounds checks.
    for (int level = 0, w = width, h = height; level < mipCount; ++level, w = std::max(1, w / 2), h = std::max(1, h / 2))
        needed += IsCompressedTextureFormatGLES20(format) ? GetCompressedLevelSizeGLES20(format, w, h)
                                                          : CalculateImageSize(w, h, format);
    // A negative dataSize is clamped to 0 first; cast directly to size_t it would become huge and
    // pass the test. Null data skips the check because nothing will be read.
    if (data != nullptr && size_t(std::max(dataSize, 0)) < needed)
    {
        ReportError("Texture upload: the data is smaller than its levels", __LINE__);
        return;
    }
    // The texture id serves as the key of the allocation record. The old record is removed before
    // the upload and a new one is added after it, so uploading again to the same id replaces the
    // size.
    UnregisterAllocationSite(reinterpret_cast<const void*>(uintptr_t(texture)), "", __LINE__);
    m_ContextState.TextureNames().GetOrCreate(texture);
    SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, 0.0f);
    // Rows are packed without padding. Under GL's default alignment of 4, a one-byte format 5
    // pixels wide would be read with a stride of 8 instead of 5.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    size_t total = 0;
    int uploaded = 0;
    if (mipCount >= 1)
        UploadLevels(GL_TEXTURE_2D, texture, data, width, height, format, mipCount, skipMipLevels, false, colorSpace,
                     total, uploaded);
    // Tells GL where the chain ends, so a texture without levels down to 1x1 can still be mipmap
    // complete. Three uploaded levels give a maximum of 2.
    if (gGraphicsCapsGLES.hasMipMaxLevel && uploaded > 0)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, uploaded - 1);
    RegisterAllocationSite(reinterpret_cast<const void*>(uintptr_t(texture)), total, this, "", __LINE__);
}

void GfxDeviceGLES20::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                        int size, uint32_t format, int mipCount, uint32_t, int colorSpace)
{
    FinishBeforeTextureUpdateGLES(texture);
    // The product is formed in 64 bits because six large faces can exceed an int: 500,000,000 * 6
    // is above 2^31.
    if (size <= 0 || faceDataSize < 0 || (data != nullptr && int64_t(faceDataSize) * 6 > int64_t(dataSize)))
    {
        ReportError("Cubemap upload: the data is smaller than its six faces", __LINE__);
        return;
    }
    UnregisterAllocationSite(reinterpret_cast<const void*>(uintptr_t(texture)), "", __LINE__);
    m_ContextState.TextureNames().GetOrCreate(texture);
    SetTexture(kShaderFragment, 0, 0, texture, kTexDimCube, 0.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    size_t total = 0;
    for (int face = 0; face < 6; ++face)
    {
        int uploaded = 0;
        // Faces lie one after another, faceDataSize bytes apart, each with its own full mip chain.
        // They follow GL's consecutive face targets: +X, -X, +Y, -Y, +Z, -Z.
        const uint8_t* faceData = data != nullptr ? data + size_t(faceDataSize) * size_t(face) : nullptr;
        UploadLevels(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), texture, faceData, size, size, format, mipCount, 0,
                     true, colorSpace, total, uploaded);
    }
    RegisterAllocationSite(reinterpret_cast<const void*>(uintptr_t(texture)), total, this, "", __LINE__);
}

void GfxDeviceGLES20::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, uint32_t format, int colorSpace)
{
    FinishBeforeTextureUpdateGLES(texture);
    // Storage must exist already: a texture without a GL name is ignored, not created as in the
    // full uploads.
    if (m_ContextState.TextureNames().Get(texture) == 0 || data == nullptr || width <= 0 || height <= 0)
        return;
    if (IsCompressedTextureFormatGLES20(format))
        return; // no sub-image updates of compressed formats on this device
    if (size_t(std::max(dataSize, 0)) < CalculateImageSize(width, height, format))
    {
        ReportError("Texture sub-image upload: the data is smaller than the region", __LINE__);
        return;
    }
    uint32_t uploadFormat = format;
    bool uploadCompressed = false, decompress = false;
    // Uses the same choice as the full upload, so the region arrives in the format the storage was
    // created with, provided the caller passes the same format and color space. decompress stays
    // false here because compressed formats have already returned.
    ChooseUploadFormat(format, uploadFormat, uploadCompressed, decompress);
    SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, 0.0f);
    // glTexSubImage2D writes to the texture bound on the active unit, so unit 0, where the texture
    // was just set, has to be the active one.
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> buffer;
    const uint8_t* pixels = data;
    if (uploadFormat != format)
        pixels = ConvertImage(data, format, uploadFormat, width, height, buffer);
    const TextureFormatGLES20* entry = GetTextureFormatGLES20(uploadFormat);
    const GLenum glFormat = (colorSpace == 1 || colorSpace == 2) ? entry->glSRGBFormat : entry->glFormat;
    glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, glFormat, entry->glType, pixels);
}
