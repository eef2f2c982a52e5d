/*
 * Checks the conversions and scaling that BlitImageWithConversion performs, on images small enough
 * to work out by hand. Colour conversions are tried one pixel at a time, and scaling uses single
 * rows whose values reveal which source positions were sampled. Further tests look at the choice
 * of kernel in Blitter::Setup, the lookup of known formats and the size limit for scaled blits.
 */
#include "ImageTestHelpers.h"

#include "Runtime/Graphics/Image/Blitter.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <gtest/gtest.h>

namespace
{
// Blits a single source pixel into a single destination pixel and returns it as a word.
uint32_t ConvertOne(uint32_t destinationFormat, uint32_t sourceFormat, uint32_t sourcePixel)
{
    PixelBuffer source(sourceFormat, 1, 1), destination(destinationFormat, 1, 1);
    // Copies only as many bytes as the source format has, taken from the low end of the word. The
    // result word starts at zero for the same reason, so a one-byte result compares as 0x7B.
    std::memcpy(source.bytes.data(), &sourcePixel, GetBytesPerPixel(sourceFormat));
    BlitImageWithConversion(destination.View(), source.View(), kBlitClip);
    uint32_t v = 0;
    std::memcpy(&v, destination.bytes.data(), GetBytesPerPixel(destinationFormat));
    return v;
}

// Gives an Alpha8 buffer the luminance description. The storage is the same, but a blit now writes
// the weighted sum of the colours and not alpha.
BlitImage Luminance8View(PixelBuffer& buffer)
{
    BlitImage view = buffer.View();
    view.format = MakeLuminance8PixelFormat();
    return view;
}
} // namespace

TEST(BlitterTest, GenericConversionsMoveChannelsTopAligned)
{
    struct Case
    {
        uint32_t destination, source, in, out;
    };
    // Channels are lined up at their highest bits. The last case has R F, G 8, B 4: red becomes
    // 11110 in five bits, green 100000 in six and blue 01000 in five, together 0xF408. A source
    // without alpha yields full alpha, and a source with alpha alone yields black.
    const Case cases[] = {
        // ARGB4444 into RGBA32 through the generic kernel: alpha is zero-filled, not replicated.
        {kTexFormatRGBA32, kTexFormatARGB4444, 0xF123, 0xF0302010},
        {kTexFormatRGBA32, kTexFormatAlpha8, 0x7B, 0x7B000000},
        {kTexFormatRGB565, kTexFormatAlpha8, 0x7B, 0x0000},
        {kTexFormatAlpha8, kTexFormatRGB24, 0x123456, 0xFF},
        {kTexFormatAlpha8, kTexFormatRGBA32, 0x9A123456, 0x9A},
        {kTexFormatRGB24, kTexFormatRGBA32, 0x9A123456, 0x123456},
        {kTexFormatARGB32, kTexFormatRGB24, 0x123456, 0x123456FF},
        {kTexFormatRGBA4444, kTexFormatRGBA32, 0x80FF8040, 0x48F8},
        {kTexFormatRGB565, kTexFormatRGBA4444, 0xF84F, 0xF408},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertOne(c.destination, c.source, c.in), c.out)
            << "from " << c.source << " to " << c.destination;
}

TEST(BlitterTest, LuminanceDestinationUsesTheLuminanceTable)
{
    const uint32_t colours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}; // RGBA32 red, green, blue, white
    // In decimal 76, 149, 29 and 254, which are the luminance table's entries for 255 and their
    // sum.
    const uint8_t expected[] = {0x4C, 0x95, 0x1D, 0xFE};
    for (BlitMode mode : {kBlitClip, kBlitPointScale})
        for (int i = 0; i < 4; ++i)
        {
            // All four pixels have the same colour, so the result does not depend on which of them
            // the scaled blit samples.
            PixelBuffer source(kTexFormatRGBA32, 2, 2);
            for (int p = 0; p < 4; ++p)
                source.Set<uint32_t>(p % 2, p / 2, colours[i]);
            // Scaled: 2 x 2 into 3 x 1.
            PixelBuffer destination(kTexFormatAlpha8, mode == kBlitClip ? 2 : 3, mode == kBlitClip ? 2 : 1);
            BlitImageWithConversion(Luminance8View(destination), source.View(), mode);
            for (uint8_t b : destination.bytes)
                EXPECT_EQ(b, expected[i]) << "colour " << i << " mode " << mode;
        }
}

TEST(BlitterTest, PointScaleSamplesSpanCentres)
{
    struct Case
    {
        int destinationWidth;
        std::vector<uint8_t> expected;
    };
    // For width 8 the step is 0.5 and the first centre 0.25, so each source pixel appears twice.
    // For width 3 the middle centre would be exactly 2, but the step 4 / 3 is cut off in 16.16 and
    // the position falls just below it, which gives 1. For width 1 the centre is 2.
    const Case cases[] = {
        {8, {0, 0, 1, 1, 2, 2, 3, 3}},
        {3, {0, 1, 3}},
        {1, {2}},
    };
    for (const Case& c : cases)
    {
        PixelBuffer source(kTexFormatAlpha8, 4, 1), destination(kTexFormatAlpha8, c.destinationWidth, 1);
        source.bytes = {0, 1, 2, 3};
        BlitImageWithConversion(destination.View(), source.View(), kBlitPointScale);
        EXPECT_EQ(destination.bytes, c.expected);
        // The same positions with a conversion on the way.
        PixelBuffer converted(kTexFormatRGBA32, c.destinationWidth, 1);
        BlitImageWithConversion(converted.View(), source.View(), kBlitPointScale);
        for (int x = 0; x < c.destinationWidth; ++x)
            EXPECT_EQ(converted.Get<uint32_t>(x, 0), uint32_t(c.expected[x]) << 24);
    }
}

TEST(BlitterTest, BilinearBetweenDifferentFormatsSamplesNearest)
{
    PixelBuffer source(kTexFormatAlpha8, 4, 1);
    // Point sampling picks 0, 100 and 250 here. Blending neighbours would give other values, so
    // equal images show that nothing was blended.
    source.bytes = {0, 100, 200, 250};
    PixelBuffer bilinear(kTexFormatRGBA32, 3, 1), point(kTexFormatRGBA32, 3, 1);
    BlitImageWithConversion(bilinear.View(), source.View(), kBlitBilinearScale);
    BlitImageWithConversion(point.View(), source.View(), kBlitPointScale);
    EXPECT_EQ(bilinear.bytes, point.bytes);
}

TEST(BlitterTest, GenericBilinearSamplesAndEdges)
{
    // Alpha8 has no dedicated bilinear kernel.
    PixelBuffer source(kTexFormatAlpha8, 4, 1);
    source.bytes = {0, 0x40, 0x80, 0xC0};
    PixelBuffer half(kTexFormatAlpha8, 2, 1);
    BlitImageWithConversion(half.View(), source.View(), kBlitBilinearScale);
    // Each result lies midway between two neighbours: 0 and 0x40 give 0x20, 0x80 and 0xC0 give
    // 0xA0.
    EXPECT_EQ(half.bytes, (std::vector<uint8_t>{0x20, 0xA0})); // positions 0.5 and 2.5

    PixelBuffer wide(kTexFormatAlpha8, 8, 1);
    BlitImageWithConversion(wide.View(), source.View(), kBlitBilinearScale);
    EXPECT_EQ(wide.bytes.front(), 0);
    // When enlarging, the first pixels coincide and the step is (4 - 1) / (8 - 1), about 0.43.
    // That fraction of 0x40 is 27.4, cut to 27 = 0x1B.
    EXPECT_EQ(wide.bytes[1], 0x1B);
    EXPECT_LT(wide.bytes.back(), 0xC0); // the truncated step stops just short of the last pixel
    EXPECT_GE(wide.bytes.back(), 0xBF);
}

TEST(BlitterTest, OneRowSourceScaledToManyRowsRepeatsTheRow)
{
    // The three formats have pixels of 1, 4 and 2 bytes. The width stays at 3, so only the
    // vertical direction is scaled and each destination row must equal the source row exactly.
    for (uint32_t format : {kTexFormatAlpha8, kTexFormatBGRA32, kTexFormatRGBA4444})
    {
        SCOPED_TRACE(format);
        PixelBuffer source(format, 3, 1);
        for (size_t i = 0; i < source.bytes.size(); ++i)
            source.bytes[i] = uint8_t(i * 37 + 5);
        // The source buffer ends exactly after its row: reading a row below it would be caught by
        // the sanitizer build.
        PixelBuffer destination(format, 3, 5);
        BlitImageWithConversion(destination.View(), source.View(), kBlitBilinearScale);
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(0, std::memcmp(destination.Pixel(0, y), source.bytes.data(), source.bytes.size())) << y;
    }
}

TEST(BlitterTest, SetupRefusesWideFormatsAndUnknownKinds)
{
    Blitter blitter;
    Blitter::Setup(blitter, GetFormatMaskDescription(kTexFormatRGBAHalf), GetFormatMaskDescription(kTexFormatRGBA32),
                   kBlitKindConvert);
    // A null kernel is how Setup reports a pair it cannot handle, so it has to be checked before
    // the blitter is used.
    EXPECT_EQ(blitter.kernel, nullptr);
    Blitter::Setup(blitter, GetFormatMaskDescription(kTexFormatRGBA32), GetFormatMaskDescription(kTexFormatRGBA32),
                   kBlitKindFilter);
    EXPECT_EQ(blitter.kernel, nullptr);
    Blitter::Setup(blitter, GetFormatMaskDescription(kTexFormatRGBA32), GetFormatMaskDescription(kTexFormatRGB24),
                   kBlitKindConvert);
    EXPECT_NE(blitter.kernel, nullptr);
    // RGB24 has no alpha, so the fill sets all the alpha bits of the RGBA32 destination.
    EXPECT_EQ(blitter.alphaFill, 0xFF000000u);
}

TEST(BlitterTest, KnownFormatListMatchesTextureFormats)
{
    EXPECT_EQ(FindKnownFormat(GetFormatMaskDescription(kTexFormatRGB565)), kKnownRGB565);
    // Matching goes by masks and not by name: BGR24 has red in the top byte of its 24-bit word, as
    // RGB888 does. BGRA32 pairs with ARGB8888 in the same way. Formats outside the list give -1.
    EXPECT_EQ(FindKnownFormat(GetFormatMaskDescription(kTexFormatBGR24)), kKnownRGB888);
    EXPECT_EQ(FindKnownFormat(GetFormatMaskDescription(kTexFormatARGB4444)), kKnownARGB4444);
    EXPECT_EQ(FindKnownFormat(GetFormatMaskDescription(kTexFormatBGRA32)), kKnownARGB8888);
    EXPECT_EQ(FindKnownFormat(MakeLuminance8PixelFormat()), kKnownLuminance8);
    EXPECT_EQ(FindKnownFormat(GetFormatMaskDescription(kTexFormatRGBA32)), -1);
    EXPECT_EQ(FindKnownFormat(GetFormatMaskDescription(kTexFormatAlpha8)), -1);
}

TEST(BlitterTest, ScalingBeyondTheFixedPointRangeDoesNothing)
{
    // 16.16 positions hold sides up to 32767 pixels; a longer side is not scaled.
    PixelBuffer source(kTexFormatAlpha8, kMaxScaledBlitSide + 1, 1), destination(kTexFormatAlpha8, 2, 1);
    std::fill(source.bytes.begin(), source.bytes.end(), 7);
    for (BlitMode mode : {kBlitPointScale, kBlitBilinearScale})
    {
        BlitImageWithConversion(destination.View(), source.View(), mode);
        EXPECT_EQ(destination.bytes, (std::vector<uint8_t>{PixelBuffer::kGuard, PixelBuffer::kGuard}));
    }
    // Clip blits of any size still copy.
    BlitImageWithConversion(destination.View(), source.View(), kBlitClip);
    EXPECT_EQ(destination.bytes, (std::vector<uint8_t>{7, 7}));
}
