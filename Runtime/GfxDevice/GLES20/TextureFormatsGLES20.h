#pragma once
#include <cstddef>
#include <cstdint>

// How an engine texture format goes to OpenGL ES 2.0: its GL format (also the internal format), the sRGB
// variant, the GL type, and the format to convert to when the GPU cannot take it (0 means 4, RGBA32).
// A GL format of 0 means the format has none.
struct TextureFormatGLES20
{
    uint32_t glFormat;
    uint32_t glSRGBFormat;
    uint32_t glType;
    uint32_t fallback;
};
const TextureFormatGLES20* GetTextureFormatGLES20(uint32_t format);
bool IsCompressedTextureFormatGLES20(uint32_t format);
// Bytes of one level of a compressed format (other formats: their image size).
size_t GetCompressedLevelSizeGLES20(uint32_t format, int width, int height);
