/*
 * Decodes ETC2 colour blocks and EAC alpha blocks, singly or as whole images. A block travels as
 * one 64-bit big-endian integer, so the bit numbers below count from 63 in the first byte down to
 * 0 in the last. The colour decoder picks one of five modes from the flag at bit 33 and from
 * whether the base-plus-difference sums overflow, and each mode writes its pixels through one
 * clamping store. The image loop decodes each block into small local arrays and then copies out
 * the part that lies inside the destination. Blocks are independent of each other, and nothing is
 * kept between calls.
 */
#include "Runtime/Graphics/Compression/ETC2Decoder.h"

#include <algorithm>

namespace
{
// Intensity modifiers by table codeword, ordered +small, +large, -small, -large (index msb * 2 + lsb).
const int kModifiers[8][4] = {
    {2, 8, -2, -8},       {5, 17, -5, -17},     {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60},   {24, 80, -24, -80},   {33, 106, -33, -106}, {47, 183, -47, -183},
};
// Paint-colour distances of the T and H modes.
const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// A block's 4-bit table number picks the row and each pixel's 3-bit index the column. Columns 0-3
// lower the base alpha; columns 4-7 raise it, or leave it alone where the entry is 0.
const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

// Both ends are inclusive: Bits(block, 35, 34) shifts by 34 and masks with 3. The result is 32
// bits wide, so a field may not be longer than that.
inline uint32_t Bits(uint64_t block, int high, int low)
{
    return uint32_t((block >> low) & ((uint64_t(1) << (high - low + 1)) - 1));
}

inline uint8_t Clamp255(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// These four widen a field to 8 bits by repeating its top bits at the bottom, so that zero stays 0
// and the largest value becomes 255. For 4 bits that equals a multiplication by 17; for 7 bits, 64
// becomes 128 | 1 = 129.
inline int Expand4(uint32_t v) { return int(v * 17); }
inline int Expand5(uint32_t v) { return int((v << 3) | (v >> 2)); }
inline int Expand6(uint32_t v) { return int((v << 2) | (v >> 4)); }
inline int Expand7(uint32_t v) { return int((v << 1) | (v >> 6)); }

// Sign-extends a 3-bit difference.
inline int Signed3(uint32_t v) { return int(v << 29) >> 29; }

// Pixel index of pixel (x, y): its msb in bits 31-16, its lsb in bits 15-0, column-major.
inline int PixelIndex(uint64_t block, int x, int y)
{
    // Pixels are numbered down the columns: (1, 2) is bit 6, with its high index bit at 22 and its
    // low one at 6.
    const int bit = x * 4 + y;
    return int(((block >> (16 + bit)) & 1) << 1 | ((block >> bit) & 1));
}

struct RGB
{
    int r, g, b;
};

// Clamping happens here, so the modes may pass channels below 0 or above 255, such as a base of
// 255 plus a modifier of 183. A null alphaOut drops the alpha value. The coordinates are turned
// into row-major order, unlike the column-major order of the indices.
void StorePixel(uint8_t* rgbOut, uint8_t* alphaOut, int x, int y, RGB c, uint8_t alpha)
{
    uint8_t* p = rgbOut + (y * 4 + x) * 3;
    p[0] = Clamp255(c.r);
    p[1] = Clamp255(c.g);
    p[2] = Clamp255(c.b);
    if (alphaOut)
        alphaOut[y * 4 + x] = alpha;
}

// Individual and differential modes: two sub-blocks, each a base colour shifted by an intensity.
void DecodeSubBlocks(uint64_t block, RGB base1, RGB base2, bool transparentPossible, uint8_t* rgbOut,
                     uint8_t* alphaOut)
{
    // With the flip bit set the halves are the top and bottom two rows; otherwise they are the
    // left and right two columns.
    const bool flip = Bits(block, 32, 32) != 0;
    const int codewords[2] = {int(Bits(block, 39, 37)), int(Bits(block, 36, 34))};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int sub = flip ? (y >= 2) : (x >= 2);
            const RGB base = sub ? base2 : base1;
            const int index = PixelIndex(block, x, y);
            // Index 2 (high bit 1, low bit 0) means transparent black in punch-through blocks
            // without the opaque bit, so it must be caught before a modifier is applied.
            if (transparentPossible && index == 2)
            {
                StorePixel(rgbOut, alphaOut, x, y, {0, 0, 0}, 0);
                continue;
            }
            // Without the opaque bit, indices with lsb 0 carry no modifier.
            const int modifier = transparentPossible && (index & 1) == 0 ? 0 : kModifiers[codewords[sub]][index];
            StorePixel(rgbOut, alphaOut, x, y, {base.r + modifier, base.g + modifier, base.b + modifier}, 255);
        }
}

// Shared last step of the T and H modes: each pixel's index selects one of four ready-made
// colours. When transparency is possible, index 2 never reaches its paint entry and becomes black
// with alpha 0.
void DecodePaintColours(uint64_t block, const RGB paint[4], bool transparentPossible, uint8_t* rgbOut,
                        uint8_t* alphaOut)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int index = PixelIndex(block, x, y);
            if (transparentPossible && index == 2)
                StorePixel(rgbOut, alphaOut, x, y, {0, 0, 0}, 0);
            else
                StorePixel(rgbOut, alphaOut, x, y, paint[index], 255);
        }
}

void DecodeTMode(uint64_t block, bool transparentPossible, uint8_t* rgbOut, uint8_t* alphaOut)
{
    // The first red is split around bit 58. That bit and bits 63-61 carry no colour here, because
    // they serve to push the red sum out of range, which is what selects this mode.
    const RGB c1 = {Expand4(Bits(block, 60, 59) << 2 | Bits(block, 57, 56)), Expand4(Bits(block, 55, 52)),
                    Expand4(Bits(block, 51, 48))};
    const RGB c2 = {Expand4(Bits(block, 47, 44)), Expand4(Bits(block, 43, 40)), Expand4(Bits(block, 39, 36))};
    // Bit 33 is skipped because it is the mode or opaque flag. Bits 35-34 = 10 and bit 32 = 1 give
    // entry 5, a distance of 32.
    const int d = kDistances[Bits(block, 35, 34) << 1 | Bits(block, 32, 32)];
    // The order is fixed by the pixel indices: 0 is the first colour unchanged, 2 the second, and
    // 1 and 3 the second made lighter and darker by d.
    const RGB paint[4] = {c1, {c2.r + d, c2.g + d, c2.b + d}, c2, {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaintColours(block, paint, transparentPossible, rgbOut, alphaOut);
}

void DecodeHMode(uint64_t block, bool transparentPossible, uint8_t* rgbOut, uint8_t* alphaOut)
{
    const uint32_t r1 = Bits(block, 62, 59);
    // Green and blue are gathered from both sides of bits 55-53 and bit 50, which hold no colour
    // and leave room to force the green sum out of range. Bit 63 is likewise unused, so red can be
    // kept in range.
    const uint32_t g1 = Bits(block, 58, 56) << 1 | Bits(block, 52, 52);
    const uint32_t b1 = Bits(block, 51, 51) << 3 | Bits(block, 49, 47);
    const uint32_t r2 = Bits(block, 46, 43), g2 = Bits(block, 42, 39), b2 = Bits(block, 38, 35);
    // The lowest distance bit is implied by the order of the two colours.
    const uint32_t order = (r1 << 8 | g1 << 4 | b1) >= (r2 << 8 | g2 << 4 | b2) ? 1 : 0;
    // Only two bits of the distance are stored. With bit 34 set, bit 32 clear and equal colours,
    // order is 1 and entry 4 + 1 = 5 gives 32.
    const int d = kDistances[Bits(block, 34, 34) << 2 | Bits(block, 32, 32) << 1 | order];
    const RGB c1 = {Expand4(r1), Expand4(g1), Expand4(b1)};
    const RGB c2 = {Expand4(r2), Expand4(g2), Expand4(b2)};
    const RGB paint[4] = {{c1.r + d, c1.g + d, c1.b + d},
                          {c1.r - d, c1.g - d, c1.b - d},
                          {c2.r + d, c2.g + d, c2.b + d},
                          {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaintColours(block, paint, transparentPossible, rgbOut, alphaOut);
}

// Paints a gradient from three colours: O at pixel (0, 0), H at x = 4 and V at y = 4, the last two
// lying just outside the block. The fields take up the bits that hold pixel indices in other
// modes, so there is no per-pixel choice and alpha is always 255.
void DecodePlanarMode(uint64_t block, uint8_t* rgbOut, uint8_t* alphaOut)
{
    // Each colour has 6, 7 and 6 bits. The gaps at bits 63, 55, 47-45, 42 and 33 belong to the
    // mode selection, not to the colours.
    const RGB o = {Expand6(Bits(block, 62, 57)), Expand7(Bits(block, 56, 56) << 6 | Bits(block, 54, 49)),
                   Expand6(Bits(block, 48, 48) << 5 | Bits(block, 44, 43) << 3 | Bits(block, 41, 39))};
    const RGB h = {Expand6(Bits(block, 38, 34) << 1 | Bits(block, 32, 32)), Expand7(Bits(block, 31, 25)),
                   Expand6(Bits(block, 24, 19))};
    const RGB v = {Expand6(Bits(block, 18, 13)), Expand7(Bits(block, 12, 6)), Expand6(Bits(block, 5, 0))};
    // Channel = (x (H - O) + y (V - O) + 4 O + 2) >> 2, stepped across the block.
    const RGB dx = {h.r - o.r, h.g - o.g, h.b - o.b};
    const RGB dy = {v.r - o.r, v.g - o.g, v.b - o.b};
    // Sums are kept at four times their size, with 2 added for rounding, so that stepping loses
    // nothing. With O = 0 and H = 255, x = 3 gives (2 + 765) >> 2 = 191. Far corners can leave
    // 0-255 and rely on the clamp in StorePixel.
    RGB rowStart = {4 * o.r + 2, 4 * o.g + 2, 4 * o.b + 2};
    for (int y = 0; y < 4; ++y)
    {
        RGB c = rowStart;
        for (int x = 0; x < 4; ++x)
        {
            StorePixel(rgbOut, alphaOut, x, y, {c.r >> 2, c.g >> 2, c.b >> 2}, 255);
            c = {c.r + dx.r, c.g + dx.g, c.b + dx.b};
        }
        rowStart = {rowStart.r + dy.r, rowStart.g + dy.g, rowStart.b + dy.b};
    }
}

// The first byte has to end up in bits 63-56, as all field positions in the block decoders assume.
uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

enum class ETC2Kind
{
    kRGB,
    kRGBA1,
    kRGBA8
};

// Walks the blocks in row order, with source advancing by one block each time, even when the block
// is cut away. Nothing is written for an empty size or a null pointer.
void DecompressImage(ETC2Kind kind, uint8_t* destination, const uint8_t* source, int width, int height,
                     int destinationWidth, int destinationHeight)
{
    if (width <= 0 || height <= 0 || destination == nullptr || source == nullptr)
        return;
    const int blocksAcross = (width + 3) / 4, blocksDown = (height + 3) / 4;
    const int blockBytes = kind == ETC2Kind::kRGBA8 ? 16 : 8;
    uint8_t rgb[48];
    uint8_t alpha[16];
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx, source += blockBytes)
        {
            switch (kind)
            {
            case ETC2Kind::kRGB:
                // The colour decoder gets no alpha target here, so the array is filled by hand;
                // otherwise the copy below would read unset values.
                DecodeETC2BlockRGB(ReadBigEndian64(source), rgb, nullptr, false);
                std::fill(alpha, alpha + 16, uint8_t(255));
                break;
            case ETC2Kind::kRGBA1:
                DecodeETC2BlockRGB(ReadBigEndian64(source), rgb, alpha, true);
                break;
            case ETC2Kind::kRGBA8:
                DecodeEACBlockAlpha(ReadBigEndian64(source), alpha);
                DecodeETC2BlockRGB(ReadBigEndian64(source + 8), rgb, nullptr, false);
                break;
            }
            // A block partly outside the destination gives fewer than 4 columns or rows. One
            // entirely outside gives zero or less, and the copy loops do not run. For a
            // destination width of 6, the second block yields 2 columns.
            const int columns = std::min(4, destinationWidth - 4 * bx);
            const int rows = std::min(4, destinationHeight - 4 * by);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                {
                    uint8_t* out = destination + ((size_t(4 * by + y) * destinationWidth) + 4 * bx + x) * 4;
                    const int i = y * 4 + x;
                    out[0] = rgb[i * 3];
                    out[1] = rgb[i * 3 + 1];
                    out[2] = rgb[i * 3 + 2];
                    out[3] = alpha[i];
                }
        }
}
} // namespace

// Chooses the mode. Without punch-through, a clear bit 33 means two independent 4-bit base
// colours. Otherwise the block is read as 5-bit bases with signed 3-bit differences, and a sum
// outside 0-31 signals one of the three extra modes.
void DecodeETC2BlockRGB(uint64_t block, uint8_t rgbOut[48], uint8_t* alphaOut, bool punchThrough)
{
    const bool differential = Bits(block, 33, 33) != 0;
    if (!punchThrough && !differential)
    {
        const RGB base1 = {Expand4(Bits(block, 63, 60)), Expand4(Bits(block, 55, 52)), Expand4(Bits(block, 47, 44))};
        const RGB base2 = {Expand4(Bits(block, 59, 56)), Expand4(Bits(block, 51, 48)), Expand4(Bits(block, 43, 40))};
        DecodeSubBlocks(block, base1, base2, false, rgbOut, alphaOut);
        return;
    }
    // In punch-through blocks bit 33 is the opaque bit instead.
    const bool transparentPossible = punchThrough && !differential;
    const int r = int(Bits(block, 63, 59)), g = int(Bits(block, 55, 51)), b = int(Bits(block, 47, 43));
    const int r2 = r + Signed3(Bits(block, 58, 56));
    const int g2 = g + Signed3(Bits(block, 50, 48));
    const int b2 = b + Signed3(Bits(block, 42, 40));
    // The order of these tests is part of the format: the first channel to overflow decides, and
    // later ones are ignored. Red 30 with difference 3 gives 33 and selects the T mode, whatever
    // green and blue hold.
    if (r2 < 0 || r2 > 31)
        DecodeTMode(block, transparentPossible, rgbOut, alphaOut);
    else if (g2 < 0 || g2 > 31)
        DecodeHMode(block, transparentPossible, rgbOut, alphaOut);
    else if (b2 < 0 || b2 > 31)
        DecodePlanarMode(block, rgbOut, alphaOut);
    else
        DecodeSubBlocks(block, {Expand5(r), Expand5(g), Expand5(b)}, {Expand5(r2), Expand5(g2), Expand5(b2)},
                        transparentPossible, rgbOut, alphaOut);
}

void DecodeEACBlockAlpha(uint64_t block, uint8_t alphaOut[16])
{
    const int base = int(Bits(block, 63, 56));
    const int multiplier = int(Bits(block, 55, 52));
    const int* modifiers = kEACModifiers[Bits(block, 51, 48)];
    for (int k = 0; k < 16; ++k)
    {
        // The first pixel's index sits in bits 47-45 and the last one's in bits 2-0, running down
        // the columns: k = 5 is pixel (1, 1).
        const int index = int(Bits(block, 47 - 3 * k, 45 - 3 * k));
        const int x = k / 4, y = k % 4;
        // With base 100, multiplier 3 and modifier -9 the alpha is 73. A multiplier of 0 gives the
        // whole block the base value.
        alphaOut[y * 4 + x] = Clamp255(base + modifiers[index] * multiplier);
    }
}

void DecompressETC2RGBToRGBA32(uint8_t* destination, const uint8_t* source, int width, int height,
                               int destinationWidth, int destinationHeight)
{
    DecompressImage(ETC2Kind::kRGB, destination, source, width, height, destinationWidth, destinationHeight);
}

void DecompressETC2RGBA1ToRGBA32(uint8_t* destination, const uint8_t* source, int width, int height,
                                 int destinationWidth, int destinationHeight)
{
    DecompressImage(ETC2Kind::kRGBA1, destination, source, width, height, destinationWidth, destinationHeight);
}

void DecompressETC2RGBA8ToRGBA32(uint8_t* destination, const uint8_t* source, int width, int height,
                                 int destinationWidth, int destinationHeight)
{
    DecompressImage(ETC2Kind::kRGBA8, destination, source, width, height, destinationWidth, destinationHeight);
}
