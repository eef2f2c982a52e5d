#pragma once
#include <cstddef>
#include <cstdint>

// 1 + the index of the highest set bit of the largest side: 1 for 1 x 1, 11 for 1024 x 512.
int CalculateMipMapCount(int width, int height, int depth);
// Bytes of one image of the texture format. Block-compressed formats count whole blocks, so that
// sides which are not multiples of the block size still cover every block a decoder reads; PVRTC
// counts its minimum sizes.
size_t CalculateImageSize(int width, int height, uint32_t format);
// As CalculateImageSize, with 24-bit formats counted as 32-bit: they are uploaded as 32-bit.
size_t CalculateImageSizeForUpload(int width, int height, uint32_t format);
// Sum of the level sizes of levels 0 to levelCount - 1, each level halving both sides (never below
// 1); 0 when a side is 0 or levelCount is not positive.
size_t CalculateMipChainSize(int width, int height, uint32_t format, int levelCount);
// CalculateMipChainSize with CalculateMipMapCount(width, height, 1) levels.
size_t CalculateFullMipChainSize(int width, int height, uint32_t format);
// Bytes of one 4x4 block of a block-compressed format: 8 or 16; 0 for other formats.
int GetBlockBytesOfFormat(uint32_t format);
// The pixel footprint of one compression block: 16 for formats 30-31, 8 for 32-33, 4 for the 4x4 block
// formats, else 1.
int GetBlockSizeOfFormat(uint32_t format);
