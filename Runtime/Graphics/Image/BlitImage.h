#pragma once
#include "Runtime/Graphics/Image/PixelFormat.h"

#include <cstdint>

enum BlitMode
{
    kBlitClip = 0,          // copy or convert the overlapping top-left region, no scaling
    kBlitPointScale = 1,    // scale by nearest sample
    kBlitBilinearScale = 2, // scale with bilinear filtering (equal integer formats, ARGBFloat)
};

// The blitter's view of a block of pixels; it never owns them.
struct BlitImage
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    PixelFormat format;
    uint8_t* data = nullptr;

    void Init(int32_t w, int32_t h, int32_t rb, const PixelFormat& f, uint8_t* d)
    {
        width = w;
        height = h;
        rowBytes = rb;
        format = f;
        data = d;
    }
    void Reset() { *this = BlitImage(); }
    bool IsEmpty() const { return width <= 0 || height <= 0 || data == nullptr; }
};

// A BlitImage that owns uninitialised pixels: width x height plus one spare pixel, tightly packed.
// data stays null when the memory cannot be had, which every blit treats as an empty image.
class TempBlitImage : public BlitImage
{
public:
    TempBlitImage(int32_t w, int32_t h, const PixelFormat& f);
    ~TempBlitImage();
    TempBlitImage(const TempBlitImage&) = delete;
    TempBlitImage& operator=(const TempBlitImage&) = delete;
};

struct PixelRect
{
    int32_t x = 0, y = 0, width = 0, height = 0;

    // Fills out with the overlap of a and b; false when they do not overlap.
    static bool Intersect(const PixelRect& a, const PixelRect& b, PixelRect& out);
};

// Copies, converts and scales source into destination. Integer formats go to the integer blitter,
// float and half formats to BlitFloatImage. Empty images make it a no-op.
void BlitImageWithConversion(const BlitImage& destination, const BlitImage& source, BlitMode mode);
// Draws the whole source with its top-left corner at (x, y) of destination, clipped, converted,
// never scaled.
void BlitImageRect(const BlitImage& destination, int32_t x, int32_t y, const BlitImage& source);
// Reverses the row order in place.
void FlipImageY(const BlitImage& image);

enum ClearImageFlags
{
    kClearColor = 1,
    kClearAlpha = 2,
};
// Replaces the channels selected by flags in every pixel. colour is A << 24 | R << 16 | G << 8 | B.
void ClearImage(const BlitImage& image, uint32_t colour, int flags);

// Per-channel luminance weights: the luminance of 8-bit R, G, B is
// entry[R].r + entry[G].g + entry[B].b (white gives 254).
struct LuminanceEntry
{
    uint8_t b, g, r, unused;
};
const LuminanceEntry* GetLuminanceTable();
