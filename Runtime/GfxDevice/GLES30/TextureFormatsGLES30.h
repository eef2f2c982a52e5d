#pragma once
// The engine's texture formats on OpenGL ES 3.0: one row per format number (0 to 59) with how the format
// reaches GL, and the four upload routines of the ES 3.0 device built on it. Compressed formats the GPU
// cannot sample are decoded on the CPU, and the two formats GL has no layout for are converted; both
// are announced as warnings at every upload.

#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GfxDeviceGLES30;

enum TextureFormatKindGLES30 : uint8_t
{
    kTextureFormatNoneGLES30 = 0,       // no GL format: reaches GL with internal format 0, which GL rejects
    kTextureFormatPlainGLES30 = 1,      // uploaded as it is stored
    kTextureFormatConvertedGLES30 = 2,  // converted on the CPU into convertedTo first
    kTextureFormatCompressedGLES30 = 3,
};

struct TextureFormatGLES30
{
    TextureFormatKindGLES30 kind;
    uint32_t internalFormat;
    uint32_t srgbInternalFormat;  // 0: the format has no sRGB form
    uint32_t format;
    uint32_t type;
    uint32_t convertedTo;  // converted rows: the engine format the pixels become
};

constexpr int kTextureFormatRowCountGLES30 = 60;

// The row of a format number; numbers outside the table give the row of kind 0.
const TextureFormatGLES30& GetTextureFormatGLES30(uint32_t format);
// Formats 10 to 12, 30 to 36 and 41 to 59.
bool IsCompressedTextureFormatGLES30(uint32_t format);
// The family a compressed format is announced by: "PVRTC", "DXT", "ETC1", "ATC", "ETC2", "EAC", else
// "UNKNOWN".
const char* GetCompressedFamilyName(uint32_t format);
// The internal format GL receives for the format's row: the sRGB form for formats 3, 4, 10, 11 and 12
// when the colour space is 1 or 2, the plain one otherwise.
uint32_t GetInternalFormatGLES30(uint32_t format, int colorSpace);

// The upload routines. Each binds the texture on unit 0 through the device (making its GL name when it
// has none) with an unpack alignment of 1; the whole-texture ones record the bytes they uploaded in the
// allocation registry under the texture ID. dataSize bounds what is read from data: data that cannot
// hold the levels it claims is reported and nothing is uploaded. Null data makes storage without pixels.
void UploadTexture2DGLES30(GfxDeviceGLES30& device, TextureID texture, TextureDimension dimension,
                           const uint8_t* data, size_t dataSize, int width, int height, uint32_t format,
                           int mipCount, int skipLevels, int colorSpace);
// colorSpace: the texture's, which names the internal format compressed blocks are given in.
void UploadTextureSubData2DGLES30(GfxDeviceGLES30& device, TextureID texture, const uint8_t* data, size_t dataSize,
                                  int mipLevel, int x, int y, int width, int height, uint32_t format, int colorSpace);
// The six faces follow each other in data, each with all its levels (bytesPerFace apart).
void UploadTextureCubeGLES30(GfxDeviceGLES30& device, TextureID texture, const uint8_t* data, size_t dataSize,
                             size_t bytesPerFace, int size, uint32_t format, int mipCount, int colorSpace);
void UploadTexture3DGLES30(GfxDeviceGLES30& device, TextureID texture, const uint8_t* data, size_t dataSize,
                           int width, int height, int depth, uint32_t format, int mipCount);
