#pragma once
#include "Runtime/Core/Math/Color.h"

#include <cstdint>

class ImageReference;

// Pixel reads and writes on the raw memory of one mip level (data, width, height, texture format), for
// the script-facing pixel operations of 2D textures. Colours are floats; packed colours are RGBA32
// words with red in the lowest byte. Every failure is reported through the error report.
//
// Single-pixel and bilinear reads take coordinates outside the image either clamped to the edge
// (clamp true) or wrapped around (clamp false).

// Writes formats Alpha8, RGB24, RGBA32, ARGB32 and RGB565; any other format is reported and untouched.
void SetImagePixel(const ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& colour);
// Reads every uncompressed 8-bit-per-channel and 16-bit format and DXT; 0xFFFFFFFF for other formats.
uint32_t GetImagePixel32(const uint8_t* data, int width, int height, uint32_t format, bool clamp, int x, int y);
// Bilinear read at texture coordinates u, v (0..1 across the image).
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, uint32_t format, bool clamp, float u,
                                 float v);
// Reads the rectangle row by row into blockWidth x blockHeight colours; false after a report.
bool GetImagePixels(const uint8_t* data, int width, int height, uint32_t format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* colours);
// Writes the rectangle from at least blockWidth x blockHeight colours; false after a report, with
// nothing written.
bool SetImagePixels(uint8_t* data, int width, int height, uint32_t format, int x, int y, int blockWidth,
                    int blockHeight, int colourCount, const ColorRGBAf* colours);
