#pragma once
#include <cstdint>

// The GL storage of the OpenGL ES 3.0 render surfaces.

// The sized internal format of a render-texture format code; 0 for the depth codes (1 and 3), RGBA8 for
// codes past the table.
uint32_t RenderTextureFormatToGLES30(int format);
// The format and type that glTexImage2D takes with a sized internal format; both 0 for a format outside
// the table.
void GetFormatAndTypeGLES30(uint32_t internalFormat, uint32_t& format, uint32_t& type);
