/*
 * Copies, converts, scales, flips and clears images held in memory. BlitImageWithConversion is the
 * centre: it picks a plain row copy, the float path or an integer Blitter from the two formats,
 * the sizes and the mode. BlitImageRect clips a placed source and passes equally sized views to
 * it. ClearImage and GetLuminanceTable share the luminance weights, and TempBlitImage owns scratch
 * pixels for as long as it lives.
 */
#include "Runtime/Graphics/Image/BlitImage.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Image/Blitter.h"
#include "Runtime/Graphics/Image/FloatBlitter.h"
#include "Runtime/Graphics/Image/ImageMemory.h"
#include "Runtime/Graphics/Image/PixelAccess.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Built on the first call; initialisation of a local static is thread-safe. Entry 255 holds the
// products 29, 149 and 76.
const LuminanceEntry* GetLuminanceTable()
{
    struct Table
    {
        LuminanceEntry entries[256];
        Table()
        {
            // Single-precision products, truncated: the weights sum to 254 for white.
            for (int i = 0; i < 256; ++i)
            {
                const float f = float(i);
                entries[i] = {uint8_t(f * 0.114f), uint8_t(f * 0.587f), uint8_t(f * 0.299f), 0};
            }
        }
    };
    static const Table table;
    return table.entries;
}

TempBlitImage::TempBlitImage(int32_t w, int32_t h, const PixelFormat& f)
{
    const uint32_t bytes = f.GetBytesPerPixel();
    void* memory = nullptr;
    // Empty or invalid sizes, and rows longer than INT32_MAX bytes, leave the memory null, so
    // users must check for that. One spare pixel is added after the last row: 4 x 4 at 4 bytes
    // takes (16 + 1) * 4 = 68 bytes.
    if (w > 0 && h > 0 && bytes > 0 && int64_t(w) * bytes <= INT32_MAX)
        memory = AllocateImageMemory((size_t(w) * size_t(h) + 1) * bytes, 16, kImageMemLabelNewDelete);
    Init(w, h, int32_t(w * bytes), f, static_cast<uint8_t*>(memory));
}

TempBlitImage::~TempBlitImage()
{
    FreeImageMemory(data, kImageMemLabelNewDelete);
}

// Works with inclusive last columns and rows. For a = {0, 0, 10, 10} and b = {8, 8, 4, 4} the
// right edge is min(9, 11) = 9, giving {8, 8, 2, 2}. When there is no overlap, out is left
// untouched.
bool PixelRect::Intersect(const PixelRect& a, const PixelRect& b, PixelRect& out)
{
    if (!(b.x < a.x + a.width && b.y < a.y + a.height && b.x + b.width - 1 >= a.x && b.y + b.height - 1 >= a.y))
        return false;
    const int32_t x = std::max(a.x, b.x);
    const int32_t y = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width - 1, b.x + b.width - 1);
    const int32_t bottom = std::min(a.y + a.height - 1, b.y + b.height - 1);
    // Catches empty rectangles that pass the first test: b = {5, 5, 0, 4} inside a 10 x 10 a gives
    // right = 4 and x = 5.
    if (right < x || bottom < y)
        return false;
    out = {x, y, right - x + 1, bottom - y + 1};
    return true;
}

void BlitImageWithConversion(const BlitImage& destination, const BlitImage& source, BlitMode mode)
{
    GetLuminanceTable();
    if (destination.IsEmpty() || source.IsEmpty())
        return;
    const bool same = destination.format == source.format;
    const bool resized = destination.width != source.width || destination.height != source.height;
    // Scaling bits are set only when the sizes differ, so equal sizes in a scale mode still reach
    // the plain copy if the formats match.
    uint32_t kind = same ? 0u : uint32_t(kBlitKindConvert);
    if (resized && mode == kBlitBilinearScale)
        kind |= kBlitKindScale | kBlitKindFilter;
    else if (resized && mode == kBlitPointScale)
        kind |= kBlitKindScale;

    if (kind == 0)
    {
        // Copies the part common to both images, from the first row and column. The offsets are
        // computed in 64 bits so that large images do not overflow.
        const int32_t rows = std::min(source.height, destination.height);
        const size_t rowSize = size_t(std::min(source.width, destination.width)) * source.format.GetBytesPerPixel();
        for (int32_t y = 0; y < rows; ++y)
            std::memmove(destination.data + int64_t(y) * destination.rowBytes,
                         source.data + int64_t(y) * source.rowBytes, rowSize);
        return;
    }
    // One non-integer side is enough to take this path. It receives the mode rather than kind, so
    // the removal of filtering below does not apply to it.
    if (!destination.format.IsInteger() || !source.format.IsInteger())
    {
        BlitFloatImage(destination, source, mode);
        return;
    }
    // A bilinear request between different formats therefore becomes convert plus point scaling.
    if (!same)
        kind &= ~uint32_t(kBlitKindFilter); // different formats are never filtered
    Blitter blitter;
    Blitter::Setup(blitter, destination.format, source.format, kind);
    RunBlitter(blitter, destination, source);
}

void BlitImageRect(const BlitImage& destination, int32_t x, int32_t y, const BlitImage& source)
{
    PixelRect overlap;
    if (destination.IsEmpty() || source.IsEmpty() ||
        !PixelRect::Intersect({0, 0, destination.width, destination.height}, {x, y, source.width, source.height},
                              overlap))
        return;
    // The views point into the images' own memory and keep the full rowBytes, so stepping a row
    // stays aligned with the parent. A 4 x 4 source placed at (-1, 6) in an 8 x 8 destination
    // overlaps in {0, 6, 3, 2}, and the source view starts at column 1, row 0.
    BlitImage destinationView, sourceView;
    destinationView.Init(overlap.width, overlap.height, destination.rowBytes, destination.format,
                         destination.data + int64_t(overlap.y) * destination.rowBytes +
                             int64_t(overlap.x) * destination.format.GetBytesPerPixel());
    sourceView.Init(overlap.width, overlap.height, source.rowBytes, source.format,
                    source.data + int64_t(overlap.y - y) * source.rowBytes +
                        int64_t(overlap.x - x) * source.format.GetBytesPerPixel());
    BlitImageWithConversion(destinationView, sourceView, kBlitClip);
}

void FlipImageY(const BlitImage& image)
{
    if (image.IsEmpty() || image.height == 1)
        return;
    const PixelFormat& f = image.format;
    const size_t rowSize = size_t(image.width) * f.GetBytesPerPixel();
    // Integer formats of more than 4 bytes and layouts that are neither integer, half nor float are
    // not flipped.
    if (f.IsInteger() ? f.GetBytesPerPixel() > 4 : !(f.IsHalf() || f.IsFloat()))
        return;
    uint8_t* first = image.data;
    uint8_t* last = image.data + int64_t(image.height - 1) * image.rowBytes;
    // Swaps rows from both ends inwards; with 5 rows, 0 and 4 then 1 and 3 change places and row 2
    // stays. Padding beyond rowSize is not moved.
    for (; first < last; first += image.rowBytes, last -= image.rowBytes)
        std::swap_ranges(first, first + rowSize, last);
}

namespace
{
// Places an 8-bit value top-aligned into the channel word.
uint32_t PlaceTopAligned(uint32_t value8, uint32_t word, int topBit)
{
    // An absent channel contributes no bits, and its topBit is not used for a shift.
    if (word == 0)
        return 0;
    // Lines bit 7 of the value up with the channel's top bit, so a narrow channel keeps the high
    // bits. With word 0x1F and topBit 4 the shift is -3, and 200 becomes 25.
    const int shift = topBit - 7;
    return (shift >= 0 ? value8 << shift : value8 >> -shift) & word;
}

// Bits outside replace keep their old value, which is how colour and alpha can be cleared
// separately.
template <int Bytes>
void ClearPixels(const BlitImage& image, uint32_t replace, uint32_t value)
{
    for (int32_t y = 0; y < image.height; ++y)
    {
        uint8_t* p = image.data + int64_t(y) * image.rowBytes;
        for (int32_t x = 0; x < image.width; ++x, p += Bytes)
            WritePixel<Bytes>(p, (ReadPixel<Bytes>(p) & ~replace) | (value & replace));
    }
}
} // namespace

// Builds one pixel word from the 0xAARRGGBB colour and a mask of the channels chosen by flags,
// then merges it into each pixel. Pixels wider than 4 bytes are left alone without a report.
void ClearImage(const BlitImage& image, uint32_t colour, int flags)
{
    const PixelFormat& f = image.format;
    if (!f.IsInteger())
    {
        ReportError("Clearing float images not supported in player", __LINE__);
        return;
    }
    const uint32_t bytes = f.GetBytesPerPixel();
    if (image.IsEmpty() || bytes == 0 || bytes > 4)
        return;
    const uint32_t a = colour >> 24, r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    const uint32_t colourWords = f.IsLuminanceAlpha() ? f.bMask : (f.rMask | f.gMask | f.bMask);
    const uint32_t replace = ((flags & kClearColor) ? colourWords : 0) | ((flags & kClearAlpha) ? f.aMask : 0);
    uint32_t value = PlaceTopAligned(a, f.aMask, f.topBits[PixelFormat::kA]);
    if (f.IsLuminanceAlpha())
    {
        const LuminanceEntry* table = GetLuminanceTable();
        // The sum fits in 8 bits, since white gives 76 + 149 + 29 = 254. Pure red gives 76.
        value |= PlaceTopAligned(table[r].r + table[g].g + table[b].b, f.bMask, f.topBits[PixelFormat::kB]);
    }
    else
    {
        value |= PlaceTopAligned(r, f.rMask, f.topBits[PixelFormat::kR]) |
                 PlaceTopAligned(g, f.gMask, f.topBits[PixelFormat::kG]) |
                 PlaceTopAligned(b, f.bMask, f.topBits[PixelFormat::kB]);
    }
    // The pixel size becomes a template argument, so the loops run with a fixed stride; the check
    // above has limited it to 1 to 4.
    switch (bytes)
    {
    case 1: ClearPixels<1>(image, replace, value); break;
    case 2: ClearPixels<2>(image, replace, value); break;
    case 3: ClearPixels<3>(image, replace, value); break;
    case 4: ClearPixels<4>(image, replace, value); break;
    }
}
