#include "Runtime/Graphics/Compression/ETC2Decoder.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
// Builds blocks field by field, with bit 63 the first byte's most significant bit.
struct BlockBuilder
{
    uint64_t bits = 0;

    BlockBuilder& Field(int high, int low, uint64_t value)
    {
        const uint64_t mask = ((uint64_t(1) << (high - low + 1)) - 1) << low;
        bits = (bits & ~mask) | ((value << low) & mask);
        return *this;
    }
    // Pixel index msb * 2 + lsb of pixel (x, y); index bits run column-major.
    BlockBuilder& Index(int x, int y, int index)
    {
        const int bit = x * 4 + y;
        return Field(16 + bit, 16 + bit, index >> 1).Field(bit, bit, index & 1);
    }
    // Pixels (0, 0) to (3, 0) take indices 0 to 3, the paint colours of the T and H modes.
    BlockBuilder& IndicesAlongTopRow() { return Index(0, 0, 0).Index(1, 0, 1).Index(2, 0, 2).Index(3, 0, 3); }
    // Sets the free bits of a 5-bit base (bits high..high-4) and its 3-bit difference so that their
    // sum leaves 0..31, selecting the T, H or planar mode; the two low base bits and the two low
    // difference bits, which the mode's fields occupy, are kept.
    BlockBuilder& ForceOverflow(int baseHigh)
    {
        const int baseLow2 = int((bits >> (baseHigh - 4)) & 3);
        const int diffLow2 = int((bits >> (baseHigh - 7)) & 3);
        if (baseLow2 + diffLow2 >= 4)
            return Field(baseHigh, baseHigh - 2, 7).Field(baseHigh - 5, baseHigh - 5, 0);
        return Field(baseHigh, baseHigh - 2, 0).Field(baseHigh - 5, baseHigh - 5, 1);
    }
};

struct Decoded
{
    std::array<uint8_t, 48> rgb;
    std::array<uint8_t, 16> alpha;
    std::array<int, 4> At(int x, int y) const
    {
        const int i = y * 4 + x;
        return {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], alpha[i]};
    }
};

Decoded Decode(uint64_t block, bool punchThrough)
{
    Decoded d;
    d.alpha.fill(77);
    DecodeETC2BlockRGB(block, d.rgb.data(), punchThrough ? d.alpha.data() : nullptr, punchThrough);
    return d;
}

using Pixel = std::array<int, 4>;

void ExpectTopRow(const Decoded& d, const std::array<Pixel, 4>& expected)
{
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(d.At(x, 0), expected[x]) << "pixel " << x;
}

std::vector<uint8_t> BigEndian(uint64_t block)
{
    std::vector<uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(block >> (56 - 8 * i));
    return bytes;
}
} // namespace

TEST(ETC2DecoderTest, AllZeroBlockIsIndividualModeAtPlusTwo)
{
    const Decoded d = Decode(0, false);
    for (uint8_t v : d.rgb)
        ASSERT_EQ(v, 2);
}

TEST(ETC2DecoderTest, IndividualModeWithFlippedSubBlocks)
{
    BlockBuilder b;
    b.Field(63, 60, 0xF).Field(55, 52, 0x1).Field(47, 44, 0x8); // base 1: 255, 17, 136
    b.Field(59, 56, 0x0).Field(51, 48, 0x2).Field(43, 40, 0x3); // base 2: 0, 34, 51
    b.Field(39, 37, 2).Field(36, 34, 6).Field(33, 33, 0).Field(32, 32, 1);
    b.Index(1, 1, 2).Index(2, 3, 1).Index(0, 2, 3);
    const Decoded d = Decode(b.bits, false);
    EXPECT_EQ(d.At(0, 0), (Pixel{255, 26, 145, 77}));  // top sub-block, +9
    EXPECT_EQ(d.At(1, 1), (Pixel{246, 8, 127, 77}));   // -9
    EXPECT_EQ(d.At(2, 3), (Pixel{106, 140, 157, 77})); // bottom sub-block, +106
    EXPECT_EQ(d.At(0, 2), (Pixel{0, 0, 0, 77}));       // -106, clamped
    EXPECT_EQ(d.At(3, 2), (Pixel{33, 67, 84, 77}));    // +33
}

TEST(ETC2DecoderTest, DifferentialModeWithSideBySideSubBlocks)
{
    BlockBuilder b;
    b.Field(63, 59, 20).Field(58, 56, 3);   // R 165, then 23: 189
    b.Field(55, 51, 10).Field(50, 48, 4);   // G 82, then 10 - 4: 49
    b.Field(47, 43, 0).Field(42, 40, 0);    // B 0 and 0
    b.Field(39, 37, 0).Field(36, 34, 7).Field(33, 33, 1).Field(32, 32, 0);
    b.Index(0, 0, 1).Index(3, 0, 3).Index(2, 1, 1);
    const Decoded d = Decode(b.bits, false);
    EXPECT_EQ(d.At(0, 0), (Pixel{173, 90, 8, 77}));
    EXPECT_EQ(d.At(1, 3), (Pixel{167, 84, 2, 77})); // index 0: +2
    EXPECT_EQ(d.At(3, 0), (Pixel{6, 0, 0, 77}));
    EXPECT_EQ(d.At(2, 1), (Pixel{255, 232, 183, 77}));
}

TEST(ETC2DecoderTest, TModePaintsFourColours)
{
    BlockBuilder b;
    b.Field(60, 59, 0xA >> 2).Field(57, 56, 0xA & 3).Field(55, 52, 0x5).Field(51, 48, 0x0); // C1 170, 85, 0
    b.Field(47, 44, 0x8).Field(43, 40, 0x8).Field(39, 36, 0x8);                           // C2 136 grey
    b.Field(35, 34, 3).Field(33, 33, 1).Field(32, 32, 1);                                 // distance 64
    b.IndicesAlongTopRow().ForceOverflow(63);
    const Decoded d = Decode(b.bits, false);
    ExpectTopRow(d, {Pixel{170, 85, 0, 77}, Pixel{200, 200, 200, 77}, Pixel{136, 136, 136, 77}, Pixel{72, 72, 72, 77}});
    EXPECT_EQ(d.At(3, 3), (Pixel{170, 85, 0, 77}));
}

TEST(ETC2DecoderTest, HModeTakesTheDistanceBitFromTheColourOrder)
{
    BlockBuilder b;
    b.Field(62, 59, 0xF).Field(58, 56, 0).Field(52, 52, 0).Field(51, 51, 0).Field(49, 47, 0); // C1 255, 0, 0
    b.Field(46, 43, 0x0).Field(42, 39, 0xF).Field(38, 35, 0x0);                              // C2 0, 255, 0
    b.Field(34, 34, 0).Field(33, 33, 1).Field(32, 32, 1); // distance index 0b01 + (C1 >= C2) = 3: 16
    b.IndicesAlongTopRow().ForceOverflow(55);
    ExpectTopRow(Decode(b.bits, false),
                 {Pixel{255, 16, 16, 77}, Pixel{239, 0, 0, 77}, Pixel{16, 255, 16, 77}, Pixel{0, 239, 0, 77}});

    // Swapping the colours clears the implied bit: distance index 2 (11).
    BlockBuilder swapped;
    swapped.Field(62, 59, 0x0).Field(58, 56, 0).Field(52, 52, 0).Field(51, 51, 0).Field(49, 47, 0);
    swapped.Field(46, 43, 0xF).Field(42, 39, 0x0).Field(38, 35, 0x0);
    swapped.Field(34, 34, 0).Field(33, 33, 1).Field(32, 32, 1).ForceOverflow(55);
    EXPECT_EQ(Decode(swapped.bits, false).At(0, 0), (Pixel{11, 11, 11, 77}));
}

TEST(ETC2DecoderTest, PlanarModeInterpolatesAcrossTheBlock)
{
    BlockBuilder b;
    b.Field(62, 57, 0x3F).Field(56, 56, 0).Field(54, 49, 0);        // RO 255, GO 0
    b.Field(48, 48, 1).Field(44, 43, 0).Field(41, 39, 0);           // BO 0x20: 130
    b.Field(38, 34, 0).Field(33, 33, 1).Field(32, 32, 0);           // RH 0
    b.Field(31, 25, 0x7F).Field(24, 19, 0x20);                      // GH 255, BH 130
    b.Field(18, 13, 0).Field(12, 6, 0).Field(5, 0, 0x3F);           // RV 0, GV 0, BV 255
    b.ForceOverflow(47);
    const Decoded d = Decode(b.bits, false);
    EXPECT_EQ(d.At(0, 0), (Pixel{255, 0, 130, 77}));
    EXPECT_EQ(d.At(1, 0), (Pixel{191, 64, 130, 77}));
    EXPECT_EQ(d.At(3, 0), (Pixel{64, 191, 130, 77}));
    EXPECT_EQ(d.At(0, 1), (Pixel{191, 0, 161, 77}));
    EXPECT_EQ(d.At(0, 3), (Pixel{64, 0, 224, 77}));
    EXPECT_EQ(d.At(3, 3), (Pixel{0, 191, 224, 77}));
    // With an alpha output, planar blocks are opaque even without the opaque bit.
    EXPECT_EQ(Decode(b.bits, true).At(2, 2)[3], 255);
}

TEST(ETC2DecoderTest, PunchThroughMakesIndexTwoTransparent)
{
    BlockBuilder b;
    b.Field(63, 59, 16).Field(55, 51, 16).Field(47, 43, 16); // 132 grey, no differences
    b.Field(39, 37, 1).Field(36, 34, 1).Field(33, 33, 0);    // opaque bit clear
    b.IndicesAlongTopRow();
    // Index 0 (lsb 0) carries no modifier, index 2 is transparent black.
    ExpectTopRow(Decode(b.bits, true),
                 {Pixel{132, 132, 132, 255}, Pixel{149, 149, 149, 255}, Pixel{0, 0, 0, 0}, Pixel{115, 115, 115, 255}});

    // With the opaque bit set it is an ordinary differential block.
    b.Field(33, 33, 1);
    const Decoded opaque = Decode(b.bits, true);
    EXPECT_EQ(opaque.At(0, 0), (Pixel{137, 137, 137, 255}));
    EXPECT_EQ(opaque.At(2, 0), (Pixel{127, 127, 127, 255}));

    // T mode without the opaque bit.
    BlockBuilder t;
    t.Field(60, 59, 2).Field(57, 56, 2).Field(47, 44, 0x8).Field(43, 40, 0x8).Field(39, 36, 0x8);
    t.Field(33, 33, 0).Index(0, 0, 2).Index(1, 0, 1).ForceOverflow(63);
    const Decoded tDecoded = Decode(t.bits, true);
    EXPECT_EQ(tDecoded.At(0, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(tDecoded.At(1, 0), (Pixel{139, 139, 139, 255}));
}

TEST(ETC2DecoderTest, EACAlphaBlocks)
{
    uint8_t alpha[16];
    DecodeEACBlockAlpha(BlockBuilder().Field(63, 56, 128).Field(55, 52, 0).Field(51, 48, 5).Field(47, 0, ~0ull).bits,
                        alpha);
    for (uint8_t a : alpha)
        EXPECT_EQ(a, 128);

    // Indices run column-major: the k-th index belongs to pixel (k / 4, k % 4).
    BlockBuilder b;
    b.Field(63, 56, 100).Field(55, 52, 3).Field(51, 48, 13);
    b.Field(47, 45, 3).Field(44, 42, 7).Field(35, 33, 0).Field(2, 0, 6);
    DecodeEACBlockAlpha(b.bits, alpha);
    EXPECT_EQ(alpha[0], 70);       // (0, 0): -10 x 3
    EXPECT_EQ(alpha[4], 127);      // (0, 1): +9 x 3
    EXPECT_EQ(alpha[1], 97);       // (1, 0): -1 x 3
    EXPECT_EQ(alpha[15], 106);     // (3, 3): +2 x 3
    EXPECT_EQ(alpha[2], 97);       // untouched indices are 0

    DecodeEACBlockAlpha(BlockBuilder().Field(63, 56, 250).Field(55, 52, 15).Field(47, 45, 7).Field(44, 42, 3).bits,
                        alpha);
    EXPECT_EQ(alpha[0], 255);
    EXPECT_EQ(alpha[4], 25); // 250 - 15 x 15
    DecodeEACBlockAlpha(BlockBuilder().Field(63, 56, 5).Field(55, 52, 15).Field(47, 45, 3).bits, alpha);
    EXPECT_EQ(alpha[0], 0);
}

TEST(ETC2DecoderTest, ImagesCutBlocksAtTheDestinationEdge)
{
    // 6 x 6 in format 45 reads 2 x 2 blocks; the second block is a grey differential block.
    const uint64_t grey = BlockBuilder().Field(63, 59, 16).Field(55, 51, 16).Field(47, 43, 16).Field(33, 33, 1).bits;
    std::vector<uint8_t> source;
    for (uint64_t block : {uint64_t(0), grey, uint64_t(0), uint64_t(0)})
    {
        const std::vector<uint8_t> bytes = BigEndian(block);
        source.insert(source.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(source.size(), CalculateImageSize(6, 6, kTexFormatETC2_RGB));
    std::vector<uint8_t> destination(6 * 6 * 4 + 16, 0xEE);
    DecompressETC2RGBToRGBA32(destination.data(), source.data(), 6, 6, 6, 6);
    auto at = [&](int x, int y) {
        const uint8_t* p = &destination[(y * 6 + x) * 4];
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0), (Pixel{2, 2, 2, 255}));
    EXPECT_EQ(at(4, 0), (Pixel{134, 134, 134, 255}));
    EXPECT_EQ(at(5, 3), (Pixel{134, 134, 134, 255}));
    EXPECT_EQ(at(5, 5), (Pixel{2, 2, 2, 255}));
    for (size_t i = 6 * 6 * 4; i < destination.size(); ++i)
        EXPECT_EQ(destination[i], 0xEE);
}

TEST(ETC2DecoderTest, RGBA8ImagesTakeAlphaFromTheEACBlock)
{
    std::vector<uint8_t> source = BigEndian(BlockBuilder().Field(63, 56, 128).bits);
    const std::vector<uint8_t> colour = BigEndian(0);
    source.insert(source.end(), colour.begin(), colour.end());
    ASSERT_EQ(source.size(), CalculateImageSize(3, 2, kTexFormatETC2_RGBA8));
    std::vector<uint8_t> destination(3 * 2 * 4, 0xEE);
    DecompressETC2RGBA8ToRGBA32(destination.data(), source.data(), 3, 2, 3, 2);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(destination[i * 4], 2);
        EXPECT_EQ(destination[i * 4 + 3], 128);
    }

    std::vector<uint8_t> punch = BigEndian(BlockBuilder().Field(33, 33, 0).Index(0, 0, 2).bits);
    std::vector<uint8_t> rgba1(4 * 4 * 4, 0xEE);
    DecompressETC2RGBA1ToRGBA32(rgba1.data(), punch.data(), 4, 4, 4, 4);
    EXPECT_EQ(rgba1[3], 0);
    EXPECT_EQ(rgba1[7], 255);

    // Nothing happens for an empty height.
    DecompressETC2RGBA1ToRGBA32(rgba1.data(), punch.data(), 4, 0, 4, 4);
}
