#pragma once
#include <cstdint>

// Software decoding of one 4x4 DXT block (formats 10 DXT1, 11 DXT3, 12 DXT5) into 16 RGBA32 pixels in
// row-major order (pixel (x, y) at 4 * (4y + x)), for CPU reads of the pixels of such textures. A DXT1
// block is 8 bytes, the others 16 (the alpha block first). Other formats leave the output unchanged.
void DecodeDXTBlockToRGBA32(uint32_t format, const uint8_t* block, uint8_t rgbaOut[64]);
