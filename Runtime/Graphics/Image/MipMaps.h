#pragma once
#include <cstdint>

class ImageReference;

// Fills levels 1 and up of a mip chain whose levels lie one after the other in data (level 0 given),
// each level halving every side down to 1. Volumes (depth >= 2) reduce each pair of slices and
// average the two results channel by channel.
void CreateMipMaps(uint8_t* data, int width, int height, int depth, uint32_t format);

// Copies ceil(height / 4) block rows of ceil(width / 4) blocks into rows of
// ceil(destinationWidth / 4) blocks; with zeroFill the rest of each destination block row and the
// block rows up to ceil(destinationHeight / 4) become zero.
void PadBlockCompressedImage(uint32_t format, const uint8_t* source, int width, int height, uint8_t* destination,
                             int destinationWidth, int destinationHeight, bool zeroFill);
// Turns each 8-byte DXT1 block into a 16-byte DXT5 block with a fully opaque alpha block.
void ExpandDXT1ToDXT5Blocks(const uint8_t* source, int width, int height, uint8_t* destination,
                            int destinationWidth);
// Replicates the last filled column to the right edge of the filled rows, then the last filled row
// down to the bottom.
void PadImageByReplicatingEdges(const ImageReference& image, int filledWidth, int filledHeight);
