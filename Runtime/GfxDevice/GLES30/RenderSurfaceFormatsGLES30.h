#pragma once
#include <cstdint>

// The GL storage of the OpenGL ES 3.0 render surfaces.

// The sized internal format of a render-texture format code; 0 for the depth codes (1 and 3), RGBA8 for
// codes past the table.
uint32_t RenderTextureFormatToGLES30(int format);
// The format and type that glTexImage2D takes with a sized internal format; both 0 for a format outside
// the table.
void GetFormatAndTypeGLES30(uint32_t internalFormat, uint32_t& format, uint32_t& type);
// The depth storage of a shadow-map depth surface (depth format 1 16-bit, 2 24-bit); 0 otherwise.
uint32_t DepthFormatToGLES30(int depthFormat);
// The depth storage of every other depth surface: 0 stencil only, 1 and 2 packed depth and stencil;
// 0 otherwise.
uint32_t DepthStencilFormatToGLES30(int depthFormat);
// The sized colour format of the bound framebuffer from its bit counts; 0 when none fits.
uint32_t DetectBackBufferFormatGLES30();
