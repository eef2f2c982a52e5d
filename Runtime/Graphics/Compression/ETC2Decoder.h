#pragma once
#include <cstdint>

// Software decoding of ETC2 colour blocks and EAC alpha blocks into 8-bit RGBA, for devices that
// cannot sample the formats and for CPU reads of their pixels.

// Decodes one 8-byte colour block (read big-endian) into 16 RGB triples in row-major pixel order
// (pixel (x, y) at 4y + x). With punchThrough, bit 33 is the opaque bit and alphaOut, when given,
// receives 16 alpha values (0 or 255).
void DecodeETC2BlockRGB(uint64_t block, uint8_t rgbOut[48], uint8_t* alphaOut, bool punchThrough);
// Decodes one 8-byte EAC alpha block (read big-endian) into 16 alpha values in row-major order.
void DecodeEACBlockAlpha(uint64_t block, uint8_t alphaOut[16]);

// Decode a width x height image of 4x4 blocks (row-major block order) into RGBA32 rows of
// destinationWidth pixels; blocks reaching past destinationWidth x destinationHeight are cut.
// The source must hold ceil(width / 4) x ceil(height / 4) blocks of 8 bytes (RGB, RGBA1) or
// 16 bytes (RGBA8: the EAC alpha block first).
void DecompressETC2RGBToRGBA32(uint8_t* destination, const uint8_t* source, int width, int height,
                               int destinationWidth, int destinationHeight);
void DecompressETC2RGBA1ToRGBA32(uint8_t* destination, const uint8_t* source, int width, int height,
                                 int destinationWidth, int destinationHeight);
void DecompressETC2RGBA8ToRGBA32(uint8_t* destination, const uint8_t* source, int width, int height,
                                 int destinationWidth, int destinationHeight);
