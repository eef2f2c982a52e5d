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
