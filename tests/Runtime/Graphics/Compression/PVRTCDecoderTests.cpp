#include "Runtime/Graphics/Compression/PVRTCDecoder.h"
#include "Runtime/Graphics/Compression/TextureDecompression.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using Pixel = std::array<int, 4>;

void PutBlock(std::vector<uint8_t>& source, size_t index, uint32_t modulation, uint32_t colour)
{
    for (int i = 0; i < 4; ++i)
    {
        source[index * 8 + i] = uint8_t(modulation >> (8 * i));
        source[index * 8 + 4 + i] = uint8_t(colour >> (8 * i));
    }
}

// Every block the same.
std::vector<uint8_t> Uniform(int width, int height, bool twoBits, uint32_t modulation, uint32_t colour)
{
    std::vector<uint8_t> source(GetPVRTCSourceSize(width, height, twoBits));
    for (size_t i = 0; i < source.size() / 8; ++i)
        PutBlock(source, i, modulation, colour);
    return source;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& source, int width, int height, bool twoBits)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xEE);
    EXPECT_TRUE(DecompressPVRTC(source.data(), source.size(), width, height, twoBits, pixels.data(), width));
    return pixels;
}

Pixel At(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Colour words: A in the low half (bit 0 is the mode bit), B in the high half; bit 15 of each half
// marks it opaque (5-5-5, A's blue 4 bits) or translucent (alpha 3 bits, then 4-4-4, A's blue 3 bits).
constexpr uint32_t OpaqueA(uint32_t r, uint32_t g, uint32_t b4) { return 0x8000 | r << 10 | g << 5 | b4 << 1; }
constexpr uint32_t OpaqueB(uint32_t r, uint32_t g, uint32_t b) { return (0x8000 | r << 10 | g << 5 | b) << 16; }
constexpr uint32_t TranslucentA(uint32_t a, uint32_t r, uint32_t g, uint32_t b3)
{
    return a << 12 | r << 8 | g << 4 | b3 << 1;
}
constexpr uint32_t TranslucentB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 12 | r << 8 | g << 4 | b) << 16; }
} // namespace

// Uniform 4-bit images of one colour pair: the colours widen to 8 bits, and each modulation value picks
// its blend of A and B.
TEST(PVRTCDecoderTest, ColoursAndModulationOfUniformBlocks)
{
    struct Case
    {
        const char* name;
        uint32_t colour;
        uint32_t modulation; // the value repeated for all 16 pixels
        Pixel expected;
    };
    const uint32_t redGreen = OpaqueA(31, 0, 0) | OpaqueB(0, 31, 0);
    const Case cases[] = {
        {"value 0 is colour A", redGreen, 0, {255, 0, 0, 255}},
        {"value 3 is colour B", redGreen, 3, {0, 255, 0, 255}},
        {"value 1 weighs B 3/8", redGreen, 1, {159, 95, 0, 255}},
        {"value 2 weighs B 5/8", redGreen, 2, {95, 159, 0, 255}},
        {"punch-through value 1 weighs B 4/8", redGreen | 1, 1, {127, 127, 0, 255}},
        {"punch-through value 2 is transparent", redGreen | 1, 2, {127, 127, 0, 0}},
        {"A's 4-bit blue widens by its top bit", OpaqueA(0, 0, 15) | OpaqueB(0, 0, 0), 0, {0, 0, 255, 255}},
        {"A's 4-bit blue 8 becomes 17 of 31", OpaqueA(0, 0, 8) | OpaqueB(0, 0, 0), 0, {0, 0, 140, 255}},
        {"translucent A: 3-bit alpha, 4-bit colour, 3-bit blue", TranslucentA(7, 15, 8, 7) | OpaqueB(0, 0, 0), 0,
         {255, 140, 255, 238}},
        {"translucent B: 3-bit alpha, 4-4-4 colour", OpaqueA(0, 0, 0) | TranslucentB(4, 1, 0, 15), 3, {16, 0, 255, 136}},
    };
    for (const Case& c : cases)
    {
        uint32_t modulation = 0;
        for (int i = 0; i < 16; ++i)
            modulation |= c.modulation << (2 * i);
        const std::vector<uint8_t> pixels = Decode(Uniform(8, 8, false, modulation, c.colour), 8, 8, false);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(At(pixels, 8, x, y), c.expected) << c.name << " at " << x << "," << y;
    }
}

// The colours are interpolated between block centres, wrapping at the grid's edges, and blocks are
// found in twiddled order: in a 2x2 grid, block (column 1, row 0) is the third.
TEST(PVRTCDecoderTest, ColoursInterpolateBetweenTwiddledBlocks)
{
    std::vector<uint8_t> source(32);
    for (size_t i = 0; i < 4; ++i)
        PutBlock(source, i, 0, OpaqueA(0, 0, 0) | OpaqueB(0, 0, 0));
    PutBlock(source, 2, 0, OpaqueA(31, 0, 0) | OpaqueB(0, 0, 0));
    const std::vector<uint8_t> pixels = Decode(source, 8, 8, false);
    EXPECT_EQ(At(pixels, 8, 6, 2), (Pixel{255, 0, 0, 255})) << "the centre of block (1, 0)";
    EXPECT_EQ(At(pixels, 8, 2, 2), (Pixel{0, 0, 0, 255})) << "the centre of block (0, 0)";
    EXPECT_EQ(At(pixels, 8, 4, 2), (Pixel{127, 0, 0, 255})) << "half way between them";
    EXPECT_EQ(At(pixels, 8, 0, 2), (Pixel{127, 0, 0, 255})) << "half way to the wrapped neighbour on the left";
    EXPECT_EQ(At(pixels, 8, 6, 4), (Pixel{127, 0, 0, 255})) << "half way down to block (1, 1)";
    // A quarter of the way: weights 3x3 of 16 on block (1, 0): 31 * 9 = 279, halved 139, plus 139 / 32.
    EXPECT_EQ(At(pixels, 8, 5, 3)[0], 143);
}

// 2 bits per pixel: 8x4 blocks, one bit per pixel without the mode bit; with it, the even pixels carry
// 2-bit values and the odd ones average their neighbours as the block's flags choose.
TEST(PVRTCDecoderTest, TwoBitModulation)
{
    const uint32_t blackWhite = OpaqueA(0, 0, 0) | OpaqueB(31, 31, 31);
    // Direct: bit (y * 8 + x).
    {
        const uint32_t modulation = 1u << (1 * 8 + 3);
        const std::vector<uint8_t> pixels = Decode(Uniform(16, 8, true, modulation, blackWhite), 16, 8, true);
        EXPECT_EQ(At(pixels, 16, 3, 1), (Pixel{255, 255, 255, 255}));
        EXPECT_EQ(At(pixels, 16, 11, 5), (Pixel{255, 255, 255, 255}));
        EXPECT_EQ(At(pixels, 16, 4, 1), (Pixel{0, 0, 0, 255}));
    }
    // Stored values are numbered along the rows over the even pixels: value k at bits 2k is pixel
    // (2k % 8 + row parity, 2k / 8).
    auto stored = [](std::initializer_list<std::pair<int, uint32_t>> values, uint32_t rest) {
        uint32_t modulation = 0;
        for (int k = 0; k < 16; ++k)
            modulation |= rest << (2 * k);
        for (const auto& [k, value] : values)
            modulation = (modulation & ~(3u << (2 * k))) | value << (2 * k);
        return modulation;
    };
    struct Case
    {
        const char* name;
        uint32_t modulation;
        int x, y;
        int grey;
    };
    const Case cases[] = {
        // Value 0 = 3 with its flag bit set; value 10 = 0b10: flag clear, horizontal; pixel (2, 0) is 0.
        {"horizontal: between weights 8 and 0", stored({{0, 3}, {1, 0}, {10, 2}}, 3), 1, 0, 127},
        {"horizontal: between weights 8 and 8", stored({{0, 3}, {1, 0}, {10, 2}}, 3), 5, 0, 255},
        {"a flag bit is replaced by its value's high bit", stored({{0, 3}, {1, 0}, {10, 2}}, 3), 4, 2, 255},
        // Value 10 = 3: vertical; pixel (1, 1) (value 4) is 0, pixel (1, 7) above (wrapped) is 8.
        {"vertical: between weights 8 and 0", stored({{0, 3}, {4, 0}, {10, 3}}, 3), 1, 0, 127},
        {"vertical ignores horizontal neighbours", stored({{0, 3}, {1, 0}, {10, 3}}, 3), 1, 0, 255},
        // Value 0 = 2 (flag clear): all four neighbours; pixel (2, 0) is 0: (0 + 8 + 8 + 8 + 2) / 4 = 6.
        {"both: four neighbours", stored({{0, 2}, {1, 0}}, 3), 1, 0, 191},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> pixels = Decode(Uniform(16, 8, true, c.modulation, blackWhite | 1), 16, 8, true);
        const Pixel pixel = At(pixels, 16, c.x, c.y);
        EXPECT_EQ(pixel[0], c.grey) << c.name;
        EXPECT_EQ(pixel[3], 255) << c.name;
    }
}

TEST(PVRTCDecoderTest, GridSizesAndSourceChecks)
{
    int across = 0, down = 0;
    GetPVRTCBlockGrid(8, 8, true, across, down);
    EXPECT_EQ(across, 2) << "8 / 8 = 1, raised to 2";
    EXPECT_EQ(down, 2);
    GetPVRTCBlockGrid(64, 16, false, across, down);
    EXPECT_EQ(across, 16);
    EXPECT_EQ(down, 4);
    EXPECT_EQ(GetPVRTCSourceSize(4, 4, false), 32u) << "a 4x4 level reads the four blocks of a 2x2 grid";
    EXPECT_EQ(GetPVRTCSourceSize(64, 16, false), 64u * 8u);
    for (int side : {8, 16, 32, 64, 128})
    {
        EXPECT_EQ(GetPVRTCSourceSize(side, side, false), CalculateImageSize(side, side, kTexFormatPVRTC_RGBA4)) << side;
        EXPECT_EQ(GetPVRTCSourceSize(side * 2, side, true), CalculateImageSize(side * 2, side, kTexFormatPVRTC_RGBA2))
            << side;
    }
    // A 3x3 grid twiddles block (2, 2) to index 12: more than the 9 blocks an image size would give.
    EXPECT_EQ(GetPVRTCSourceSize(12, 12, false), 13u * 8u);

    std::vector<uint8_t> source(31);
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xEE);
    EXPECT_FALSE(DecompressPVRTC(source.data(), source.size(), 4, 4, false, pixels.data(), 4));
    EXPECT_EQ(pixels[0], 0xEE) << "a refused level writes nothing";
    source.resize(32);
    EXPECT_FALSE(DecompressPVRTC(source.data(), source.size(), 4, 4, false, pixels.data(), 3));
    EXPECT_FALSE(DecompressPVRTC(source.data(), source.size(), 0, 4, false, pixels.data(), 4));
    EXPECT_TRUE(DecompressPVRTC(source.data(), source.size(), 4, 4, false, pixels.data(), 4));
}

TEST(TextureDecompressionTest, DispatchesByFormatAndWritesOnlyTheLevel)
{
    const std::vector<uint8_t> pvrtc = Uniform(8, 8, false, 0, OpaqueA(31, 0, 0) | OpaqueB(0, 0, 0));
    // A destination row of 10 pixels: the 2 beyond the width stay untouched, as do the rows below.
    std::vector<uint8_t> pixels(10 * 9 * 4, 0xEE);
    EXPECT_TRUE(DecompressTextureLevel(kTexFormatPVRTC_RGB4, 8, 8, pvrtc.data(), pvrtc.size(), 10, 9, pixels.data()));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 10; ++x)
        {
            const uint8_t red = pixels[(size_t(y) * 10 + x) * 4];
            EXPECT_EQ(red, x < 8 && y < 8 ? 255 : 0xEE) << x << "," << y;
        }

    // ETC2: an all-zero block is black plus 2 in each channel; a 6x6 level reads 4 blocks.
    std::vector<uint8_t> etc(4 * 8, 0);
    std::fill(pixels.begin(), pixels.end(), 0xEE);
    EXPECT_TRUE(DecompressTextureLevel(kTexFormatETC2_RGB, 6, 6, etc.data(), etc.size(), 10, 9, pixels.data()));
    EXPECT_EQ(pixels[0], 2);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[(5 * 10 + 5) * 4], 2);
    EXPECT_EQ(pixels[(5 * 10 + 6) * 4], 0xEE) << "the block's columns past the width are not written";
    EXPECT_FALSE(DecompressTextureLevel(kTexFormatETC2_RGB, 6, 6, etc.data(), etc.size() - 1, 10, 9, pixels.data()));
    // A level of whole blocks is decoded in place, and still only the level's pixels are written.
    std::fill(pixels.begin(), pixels.end(), 0xEE);
    EXPECT_TRUE(DecompressTextureLevel(kTexFormatETC2_RGB, 8, 8, etc.data(), etc.size(), 10, 9, pixels.data()));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(pixels[(size_t(y) * 10 + x) * 4], x < 8 && y < 8 ? 2 : 0xEE) << x << "," << y;
    EXPECT_FALSE(DecompressTextureLevel(kTexFormatETC2_RGBA8, 6, 6, etc.data(), etc.size(), 10, 9, pixels.data()));

    EXPECT_FALSE(DecompressTextureLevel(kTexFormatDXT1, 8, 8, pvrtc.data(), pvrtc.size(), 8, 8, pixels.data()));
    EXPECT_FALSE(DecompressTextureLevel(kTexFormatRGBA32, 8, 8, pvrtc.data(), pvrtc.size(), 8, 8, pixels.data()));
    EXPECT_FALSE(DecompressTextureLevel(kTexFormatPVRTC_RGB4, 8, 8, pvrtc.data(), pvrtc.size(), 8, 7, pixels.data()));
}
