#pragma once
#include <cstddef>
#include <cstdint>

// Software decoding of PVRTC images (2 and 4 bits per pixel) into 8-bit RGBA, for devices that cannot
// sample the format and for CPU reads of its pixels.
//
// The image is a grid of blocks of 8x4 (2 bits per pixel) or 4x4 pixels (4 bits per pixel), at least 2
// blocks each way, stored in twiddled order; each block is a 32-bit modulation word followed by a 32-bit
// colour word (little-endian). Every pixel blends two colours, each interpolated bilinearly from the four
// blocks around it (wrapping at the edges of the grid), by its modulation weight.

// Block grid of a width x height image: blocks across and down.
void GetPVRTCBlockGrid(int width, int height, bool twoBitsPerPixel, int& blocksAcross, int& blocksDown);
// Bytes of source that an image of that size reads: one past the highest twiddled block address.
size_t GetPVRTCSourceSize(int width, int height, bool twoBitsPerPixel);

// Decodes width x height pixels into destination rows of destinationRowLength pixels (4 bytes R, G, B,
// A each), leaving the rest of each row untouched. False, writing nothing, when a size is not positive,
// the row length is below the width, or the source holds fewer than GetPVRTCSourceSize bytes.
bool DecompressPVRTC(const uint8_t* source, size_t sourceSize, int width, int height, bool twoBitsPerPixel,
                     uint8_t* destination, int destinationRowLength);
