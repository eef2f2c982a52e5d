#pragma once
#include <cstddef>
#include <cstdint>

class ImageReference;

// Decodes one mip level of a compressed texture into 8-bit RGBA (bytes R, G, B, A): the PVRTC formats
// (30, 31 at 2 bits per pixel, 32, 33 at 4) and ETC2 (45, 46, 47). Row r of the level starts r *
// destinationRowLength pixels into the destination; exactly width x height pixels are written. False,
// writing nothing, for any other format, a size that is not positive, a destination smaller than the
// level, or a source shorter than the level's blocks (sourceSize bytes are readable).
bool DecompressTextureLevel(uint32_t format, int width, int height, const uint8_t* source, size_t sourceSize,
                            int destinationRowLength, int destinationRows, uint8_t* destination);

// The same from a level of CalculateImageSize bytes at the source's data into an RGBA32 destination
// whose row bytes are a whole number of pixels.
bool DecompressTextureLevel(const ImageReference& source, ImageReference& destination);

// Decodes the 4x4 blocks of one level of a compressed format into 8-bit RGBA of a destination of
// paddedWidth x paddedHeight pixels (the level's sides raised to whole blocks), for devices that must
// upload the level decoded: DXT (10 to 12), PVRTC (30 to 33; the RGB forms opaque), ETC1 (34) and ETC2
// (45 to 47). False, writing nothing, for the formats without a decoder here (ATC, EAC, ASTC), a padded
// size smaller than the level, or a source shorter than the level's blocks (sourceSize bytes readable).
bool DecompressETC(uint32_t format, int width, int height, const uint8_t* source, size_t sourceSize, int paddedWidth,
                   int paddedHeight, uint8_t* destination);
