/*
 * Compresses an RGBA image into PVRTC blocks in two passes over one block grid. The first pass
 * bounds the pixels around each block with a low and a high colour and packs the pair into a word.
 * The second pass picks, for each pixel, the mix of the interpolated colours closest to the
 * source, so it needs the words of neighbouring blocks and cannot be merged with the first. Size
 * and block positions both come from the same grid and twiddle functions, which keeps writes
 * inside the buffer the caller sized.
 */
#include "Platform/Procedural/PVRTCEncoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace procedural
{
namespace
{
struct EncodeGrid
{
    int across;
    int down;
    int interleavedBits;
};

EncodeGrid MakeEncodeGrid(int width, int height)
{
    EncodeGrid grid;
    // At least two blocks a side, so even a 1x1 level becomes a 2x2 grid of 32 bytes.
    grid.across = std::max(width / 4, 2);
    grid.down = std::max(height / 4, 2);
    const int smaller = std::min(grid.across, grid.down);
    grid.interleavedBits = 0;
    while ((1 << grid.interleavedBits) < smaller)
        ++grid.interleavedBits;
    return grid;
}

// Row bits at even positions, column bits at odd ones, the larger side's remaining bits above.
uint64_t EncodeTwiddle(const EncodeGrid& grid, uint32_t column, uint32_t row)
{
    uint64_t index = 0;
    for (int i = 0; i < grid.interleavedBits; ++i)
    {
        index |= uint64_t((row >> i) & 1) << (2 * i);
        index |= uint64_t((column >> i) & 1) << (2 * i + 1);
    }
    // For a 4 x 2 grid one bit is interleaved: column 3, row 1 gives 2 + 1 from the low bits, and
    // the column's remaining bit adds 4, so the last block has index 7.
    const uint32_t rest = grid.across > grid.down ? column : row;
    index |= uint64_t(rest >> grid.interleavedBits) << (2 * grid.interleavedBits);
    return index;
}

struct EncodeColour
{
    int r, g, b, a; // 5-bit colour, 4-bit alpha, as the decoder expands them
};

int Reduce(int value, int levels)
{
    // Adding 127 rounds to the nearest level: 128 on 31 levels is 4095 / 255 = 16, where
    // truncation would give 15.
    return (value * levels + 127) / 255;
}

// Packs a colour into its 16-bit half; low = colour A (3 or 4 bits of blue), else colour B.
uint32_t PackHalf(const uint8_t colour[4], bool opaque, bool low)
{
    if (opaque)
    {
        const uint32_t r = uint32_t(Reduce(colour[0], 31)), g = uint32_t(Reduce(colour[1], 31));
        // Colour A's blue sits one bit up, leaving bit 0 of the half clear for the standard
        // modulation mode.
        if (low)
            return 0x8000u | r << 10 | g << 5 | uint32_t(Reduce(colour[2], 15)) << 1;
        return 0x8000u | r << 10 | g << 5 | uint32_t(Reduce(colour[2], 31));
    }
    // Three bits of alpha end at bit 14, so bit 15 stays clear, which is how UnpackHalf tells this
    // form from the opaque one.
    const uint32_t a = uint32_t(Reduce(colour[3], 7)), r = uint32_t(Reduce(colour[0], 15)),
                   g = uint32_t(Reduce(colour[1], 15));
    if (low)
        return a << 12 | r << 8 | g << 4 | uint32_t(Reduce(colour[2], 7)) << 1;
    return a << 12 | r << 8 | g << 4 | uint32_t(Reduce(colour[2], 15));
}

EncodeColour UnpackHalf(uint32_t w, bool low)
{
    if (w & 0x8000)
    {
        // Missing low bits are filled with the top ones, so that full scale stays full scale:
        // 4-bit blue 9 becomes 19 of 31.
        const int b = low ? int((w & 0x1E) | ((w >> 4) & 1)) : int(w & 0x1F);
        return {int((w >> 10) & 0x1F), int((w >> 5) & 0x1F), b, 15};
    }
    // Three-bit blue repeats its top two bits: 5 (101) becomes 22 (10110).
    const int b = low ? int(((w << 1) & 0x1C) | ((w >> 2) & 3)) : int(((w << 1) & 0x1E) | ((w >> 3) & 1));
    return {int(((w >> 7) & 0x1E) | ((w >> 11) & 1)), int(((w >> 3) & 0x1E) | ((w >> 7) & 1)), b, int((w >> 11) & 0xE)};
}

int FloorDivide(int value, int divisor)
{
    // Rounds down for negative values too: -2 / 4 must give -1, because truncation to 0 would
    // leave a negative offset inside the quad.
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

int WrapIndex(int value, int count)
{
    return ((value % count) + count) % count;
}
} // namespace

size_t GetPVRTC4Size(int width, int height)
{
    const EncodeGrid grid = MakeEncodeGrid(width, height);
    // The index grows with either coordinate, so the last block has the highest one.
    return size_t(EncodeTwiddle(grid, uint32_t(grid.across - 1), uint32_t(grid.down - 1)) + 1) * 8;
}

void EncodePVRTC4(const uint8_t* rgba, int width, int height, uint8_t* destination)
{
    const EncodeGrid grid = MakeEncodeGrid(width, height);
    // Clamping repeats the edge pixels where a small level does not fill its grid.
    auto pixel = [&](int x, int y) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
    };

    // Colours: the low and high corners of the box around the pixels each block's colours reach (its
    // own and a ring of two, wrapping as the decoder does), so that the colours interpolated at a pixel
    // bracket it.
    const int gridWidth = grid.across * 4, gridHeight = grid.down * 4;
    std::vector<uint32_t> colourWords(size_t(grid.across) * size_t(grid.down));
    for (int row = 0; row < grid.down; ++row)
        for (int column = 0; column < grid.across; ++column)
        {
            uint8_t low[4] = {255, 255, 255, 255}, high[4] = {0, 0, 0, 0};
            for (int y = -2; y < 6; ++y)
                for (int x = -2; x < 6; ++x)
                {
                    const uint8_t* p = pixel(WrapIndex(column * 4 + x, gridWidth), WrapIndex(row * 4 + y, gridHeight));
                    for (int c = 0; c < 4; ++c)
                    {
                        low[c] = std::min(low[c], p[c]);
                        high[c] = std::max(high[c], p[c]);
                    }
                }
            // Judged over the ring as well as the block, so one translucent neighbour is enough
            // for the translucent form. Both halves use the same choice.
            const bool opaque = low[3] == 255;
            colourWords[size_t(row) * size_t(grid.across) + size_t(column)] =
                PackHalf(low, opaque, true) | PackHalf(high, opaque, false) << 16;
        }

    std::memset(destination, 0, GetPVRTC4Size(width, height));
    for (int row = 0; row < grid.down; ++row)
        for (int column = 0; column < grid.across; ++column)
        {
            uint32_t modulation = 0;
            for (int py = 0; py < 4; ++py)
                for (int px = 0; px < 4; ++px)
                {
                    const int x = column * 4 + px, y = row * 4 + py;
                    // The colours the decoder interpolates at this pixel from the four blocks around it.
                    const int gx = x - 2, gy = y - 2;
                    // Block colours sit at pixel 2 of each block, hence the shift by two. Pixel 1
                    // of the first column gives gx = -1, quad -1 and u = 3, and the quad wraps to
                    // the last column.
                    const int quadX = FloorDivide(gx, 4), quadY = FloorDivide(gy, 4);
                    const int u = gx - quadX * 4, v = gy - quadY * 4;
                    // Order is top left, top right, bottom left, bottom right, matching the bits
                    // of i below. The weights sum to 16.
                    const int weights[4] = {(4 - u) * (4 - v), u * (4 - v), (4 - u) * v, u * v};
                    int a[4] = {}, b[4] = {};
                    for (int i = 0; i < 4; ++i)
                    {
                        const uint32_t word =
                            colourWords[size_t(WrapIndex(quadY + (i >> 1), grid.down)) * size_t(grid.across) +
                                        size_t(WrapIndex(quadX + (i & 1), grid.across))];
                        const EncodeColour ca = UnpackHalf(word & 0xFFFF, true), cb = UnpackHalf(word >> 16, false);
                        a[0] += ca.r * weights[i], a[1] += ca.g * weights[i], a[2] += ca.b * weights[i], a[3] += ca.a * weights[i];
                        b[0] += cb.r * weights[i], b[1] += cb.g * weights[i], b[2] += cb.b * weights[i], b[3] += cb.a * weights[i];
                    }
                    int colourA[4], colourB[4];
                    for (int c = 0; c < 3; ++c)
                    {
                        // The sum is 16 times a 5-bit value; this brings it to 8 bits: 31 gives
                        // 496, then 248, and 248 + 7 = 255.
                        const int va = a[c] >> 1, vb = b[c] >> 1;
                        colourA[c] = va + (va >> 5);
                        colourB[c] = vb + (vb >> 5);
                    }
                    colourA[3] = a[3] + (a[3] >> 4);
                    colourB[3] = b[3] + (b[3] >> 4);

                    const uint8_t* target = pixel(x, y);
                    // Eighths of the way from colour A to colour B for the four modulation codes.
                    static const int kWeights[4] = {0, 3, 5, 8};
                    int best = 0;
                    long bestError = -1;
                    for (int m = 0; m < 4; ++m)
                    {
                        long error = 0;
                        for (int c = 0; c < 4; ++c)
                        {
                            const int decoded = (colourA[c] * 8 + (colourB[c] - colourA[c]) * kWeights[m]) >> 3;
                            const long d = long(decoded) - long(target[c]);
                            error += d * d;
                        }
                        // The strict comparison keeps the lowest code on a tie, so equal colours
                        // give code 0.
                        if (bestError < 0 || error < bestError)
                        {
                            bestError = error;
                            best = m;
                        }
                    }
                    // Two bits a pixel, row by row from the lowest: px 1, py 2 lands at bit 18.
                    modulation |= uint32_t(best) << (2 * (py * 4 + px));
                }
            const uint32_t colour = colourWords[size_t(row) * size_t(grid.across) + size_t(column)];
            uint8_t* out = destination + EncodeTwiddle(grid, uint32_t(column), uint32_t(row)) * 8;
            for (int i = 0; i < 4; ++i)
            {
                out[i] = uint8_t(modulation >> (8 * i));
                out[4 + i] = uint8_t(colour >> (8 * i));
            }
        }
}
} // namespace procedural
