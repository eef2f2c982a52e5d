/*
 * Tests the conversions between float, half and integer pixels, with and without scaling, and the
 * scalar half conversions beneath them. Each blit test fills a PixelBuffer, passes views of it and
 * of a destination to BlitImageWithConversion with a mode, and reads single channels back.
 * kBlitClip converts pixel by pixel where the images overlap, while the scaling modes filter
 * between pixels. Channel order matters throughout: ARGBFloat starts with alpha, RGBAHalf with
 * red. Scaling that involves half pixels is refused with a message.
 */
#include "ImageTestHelpers.h"

#include "Runtime/Graphics/Image/FloatBlitter.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace
{
// The refusal tests pass these texts to ExpectRefusal, so they have to follow the wording of the
// blitter.
const char kOnlyRGBAFloat[] = "Bilinear floating-point blitter is only supported for RGBA float formats";
const char kDifferentFormats[] = "Bilinear floating-point blitter is not supported for different pixel formats";

// ARGBFloat pixels are A, R, G, B.
void SetArgbFloat(PixelBuffer& image, int x, int y, float a, float r, float g, float b)
{
    // The order of this array is the memory order of the format, so element 0 is alpha and element
    // 3 is blue when read back with FloatAt.
    const float v[4] = {a, r, g, b};
    std::memcpy(image.Pixel(x, y), v, sizeof(v));
}

// `element` counts channels, not bytes. The copy avoids reading a float through a byte pointer.
float FloatAt(PixelBuffer& image, int x, int y, int element)
{
    float v;
    std::memcpy(&v, image.Pixel(x, y) + element * 4, 4);
    return v;
}

// Returns the raw bits, so tests can compare exact encodings such as 0x3C00 for 1.0. In an
// RGBAHalf pixel element 0 is red and element 3 is alpha.
uint16_t HalfAt(PixelBuffer& image, int x, int y, int element)
{
    uint16_t v;
    std::memcpy(&v, image.Pixel(x, y) + element * 2, 2);
    return v;
}
} // namespace

TEST(HalfConversionTest, FloatToHalfRoundsAndSaturates)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // Halves near the top are 32 apart, so 65520 is midway between 65504 and the next step and
    // rounds up to infinity, while 65519 still gives 0x7BFF. At the bottom, 2^-24 is the smallest
    // half; 2^-25 is a tie and goes up to it, and 2^-26 becomes 0. Negative values that end at
    // zero lose their sign, -0.0 included.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.0f, 0x0000},
        {-0.0f, 0x0000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {1e10f, 0x7C00},
        {-1e10f, 0xFC00},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0001},
        {std::ldexp(1.0f, -26), 0x0000},
        {-std::ldexp(1.0f, -30), 0x0000},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01}, // a tie goes away from zero
        {std::ldexp(1.0f, 15), 0x7800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    // A NaN keeps its top mantissa bits; one whose top ten are zero becomes an infinity.
    EXPECT_EQ(FloatBitsToHalf(0x7FC00000), 0x7E00);
    // The top ten mantissa bits of 0x7FC00000 are 0x200, which gives 0x7E00; here the one set bit
    // is the lowest and is shifted out, leaving the pattern of infinity.
    EXPECT_EQ(FloatBitsToHalf(0x7F800001), 0x7C00);
}

TEST(HalfConversionTest, HalfToFloatCoversEveryClass)
{
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    // 0x03FF is the largest subnormal half: no exponent bits, so its value is the mantissa times
    // 2^-24.
    EXPECT_EQ(HalfToFloat(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(HalfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    // Every finite half survives the round trip.
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        // Infinities and NaNs share the full exponent and are not finite. 0x8000 is left out
        // because it becomes -0.0, which FloatToHalf turns into 0x0000.
        if ((h & 0x7C00) == 0x7C00 || h == 0x8000)
            continue;
        ASSERT_EQ(FloatToHalf(HalfToFloat(uint16_t(h))), h) << std::hex << h;
    }
}

TEST(FloatBlitterTest, FloatToIntegerClampsAndRounds)
{
    PixelBuffer source(kTexFormatARGBFloat, 2, 1), destination(kTexFormatRGBA32, 2, 1);
    SetArgbFloat(source, 0, 0, 0.5f, 1.5f, -0.25f, 0.5f);
    SetArgbFloat(source, 1, 0, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 0.2f);
    BlitImageWithConversion(destination.View(), source.View(), kBlitClip);
    // 1.5 is clamped to 255 and -0.25 to 0; 0.5 * 255 = 127.5 rounds to 128. In the second pixel
    // 0.2 gives 51, and the NaN alpha becomes 0. The bytes are in RGBA order although the source
    // starts with alpha.
    const uint8_t expected[8] = {255, 0, 128, 128, 255, 0, 51, 0};
    EXPECT_EQ(0, std::memcmp(destination.bytes.data(), expected, 8));
}

TEST(FloatBlitterTest, IntegerToFloatAndHalf)
{
    PixelBuffer source(kTexFormatRGB24, 2, 1);
    source.bytes = {255, 128, 0, 1, 2, 3};
    PixelBuffer floats(kTexFormatARGBFloat, 2, 1);
    BlitImageWithConversion(floats.View(), source.View(), kBlitClip);
    EXPECT_EQ(FloatAt(floats, 0, 0, 0), 1.0f); // no source alpha: opaque
    EXPECT_EQ(FloatAt(floats, 0, 0, 1), 1.0f);
    // 128 / 255 = 0.50196, so a byte is divided by 255 and not by 256.
    EXPECT_NEAR(FloatAt(floats, 0, 0, 2), 0.50196f, 1e-5);
    EXPECT_EQ(FloatAt(floats, 0, 0, 3), 0.0f);
    EXPECT_NEAR(FloatAt(floats, 1, 0, 3), 3.0f / 255.0f, 1e-7);

    // RGBA32 is not a byte-channel layout: it converts through the 32-bit intermediate.
    PixelBuffer rgba(kTexFormatRGBA32, 1, 1), halves(kTexFormatRGBAHalf, 1, 1);
    rgba.bytes = {255, 0, 255, 0};
    // With channels of 0 and 255 the expected halves are exactly 0.0 and 1.0, so no rounding on
    // the way can blur the check.
    BlitImageWithConversion(halves.View(), rgba.View(), kBlitClip);
    EXPECT_EQ(HalfAt(halves, 0, 0, 0), 0x3C00);
    EXPECT_EQ(HalfAt(halves, 0, 0, 1), 0x0000);
    EXPECT_EQ(HalfAt(halves, 0, 0, 2), 0x3C00);
    EXPECT_EQ(HalfAt(halves, 0, 0, 3), 0x0000);

    // Alpha8 to float: colour channels 0, alpha from the byte.
    PixelBuffer alpha(kTexFormatAlpha8, 1, 1), fromAlpha(kTexFormatARGBFloat, 1, 1);
    alpha.bytes = {51};
    BlitImageWithConversion(fromAlpha.View(), alpha.View(), kBlitClip);
    EXPECT_NEAR(FloatAt(fromAlpha, 0, 0, 0), 0.2f, 1e-6);
    EXPECT_EQ(FloatAt(fromAlpha, 0, 0, 1), 0.0f);
}

TEST(FloatBlitterTest, FloatHalfConversionsReorderChannels)
{
    PixelBuffer floats(kTexFormatARGBFloat, 1, 1), halves(kTexFormatRGBAHalf, 1, 1), back(kTexFormatARGBFloat, 1, 1);
    // All four values are exact in half precision, so the way back can be compared byte for byte.
    // The 2.0 also shows that nothing is clamped to 1 between float formats.
    SetArgbFloat(floats, 0, 0, 0.25f, 1.0f, 0.5f, 2.0f);
    BlitImageWithConversion(halves.View(), floats.View(), kBlitClip);
    EXPECT_EQ(HalfAt(halves, 0, 0, 0), 0x3C00); // R
    EXPECT_EQ(HalfAt(halves, 0, 0, 1), 0x3800); // G
    EXPECT_EQ(HalfAt(halves, 0, 0, 2), 0x4000); // B
    EXPECT_EQ(HalfAt(halves, 0, 0, 3), 0x3400); // A
    BlitImageWithConversion(back.View(), halves.View(), kBlitClip);
    EXPECT_EQ(back.bytes, floats.bytes);
}

TEST(FloatBlitterTest, ClipConvertsOnlyTheOverlap)
{
    PixelBuffer source(kTexFormatARGBFloat, 4, 4), destination(kTexFormatRGBA32, 8, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetArgbFloat(source, x, y, 1.0f, 1.0f, 0.0f, 0.0f);
    // The images have different sizes, but clipping does not scale: the 4x4 source lands in the
    // first four rows and columns, and the rest keeps the 0xA5 fill.
    BlitImageWithConversion(destination.View(), source.View(), kBlitClip);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(destination.Get<uint32_t>(x, y), x < 4 && y < 4 ? 0xFF0000FFu : 0xA5A5A5A5u) << x << ", " << y;

    // The same for a half source and a destination converted through the intermediate.
    PixelBuffer halves(kTexFormatRGBAHalf, 2, 2), small(kTexFormatRGB565, 3, 3);
    // Zeroed so that a converted pixel is 0 and cannot be mistaken for an untouched 0xA5A5.
    std::fill(halves.bytes.begin(), halves.bytes.end(), 0);
    BlitImageWithConversion(small.View(), halves.View(), kBlitClip);
    EXPECT_EQ(small.Get<uint16_t>(1, 1), 0u);
    EXPECT_EQ(small.Get<uint16_t>(2, 0), 0xA5A5u);
    EXPECT_EQ(small.Get<uint16_t>(0, 2), 0xA5A5u);
}

TEST(FloatBlitterTest, PointScaleOfFloatsIsFiltered)
{
    PixelBuffer source(kTexFormatARGBFloat, 2, 2), destination(kTexFormatARGBFloat, 4, 4);
    // Red is x, green is y and blue is their product, so the output channels show the filter
    // weights directly: red the horizontal one, green the vertical one, blue both multiplied.
    // Alpha is 1 throughout and must stay 1.
    SetArgbFloat(source, 0, 0, 1, 0, 0, 0);
    SetArgbFloat(source, 1, 0, 1, 1, 0, 0);
    SetArgbFloat(source, 0, 1, 1, 0, 1, 0);
    SetArgbFloat(source, 1, 1, 1, 1, 1, 1);
    BlitImageWithConversion(destination.View(), source.View(), kBlitPointScale);
    EXPECT_EQ(0, std::memcmp(destination.Pixel(0, 0), source.Pixel(0, 0), 16));
    // The step is 0x5555: the last pixel lies at 0xFFFF / 65536 in both directions.
    const float last = float(0xFFFF) / 65536.0f;
    EXPECT_FLOAT_EQ(FloatAt(destination, 3, 3, 0), 1.0f);
    EXPECT_FLOAT_EQ(FloatAt(destination, 3, 3, 1), last);
    EXPECT_FLOAT_EQ(FloatAt(destination, 3, 3, 2), last);
    EXPECT_FLOAT_EQ(FloatAt(destination, 3, 3, 3), last * last);
    // States outright that the last sample falls short of the source corner, which a tolerant
    // comparison alone might let pass.
    EXPECT_LT(FloatAt(destination, 3, 3, 3), 1.0f);
    EXPECT_FLOAT_EQ(FloatAt(destination, 1, 0, 1), float(0x5555) / 65536.0f);

    // Halving samples between pixels.
    PixelBuffer half(kTexFormatARGBFloat, 1, 1);
    BlitImageWithConversion(half.View(), source.View(), kBlitBilinearScale);
    // One output pixel samples the middle of the four: red is the mean of 0 and 1, and blue is 1
    // in one pixel out of four.
    EXPECT_FLOAT_EQ(FloatAt(half, 0, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(FloatAt(half, 0, 0, 3), 0.25f);
}

TEST(FloatBlitterTest, ScalingWithIntegerSidesGoesThroughFloats)
{
    PixelBuffer bytes(kTexFormatRGBA32, 2, 1), floats(kTexFormatARGBFloat, 3, 1);
    // A black and a white pixel, both opaque. Three outputs over two inputs give a step of one
    // half, so the middle one is exactly 0.5.
    bytes.bytes = {0, 0, 0, 255, 255, 255, 255, 255};
    BlitImageWithConversion(floats.View(), bytes.View(), kBlitBilinearScale);
    EXPECT_FLOAT_EQ(FloatAt(floats, 1, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(FloatAt(floats, 2, 0, 1), 1.0f);

    PixelBuffer back(kTexFormatRGBA32, 5, 1);
    // Five outputs over three inputs again step by one half: pixel 2 falls on the middle input,
    // 0.5, which rounds from 127.5 to 128, and pixel 4 on the last one.
    BlitImageWithConversion(back.View(), floats.View(), kBlitBilinearScale);
    EXPECT_EQ(back.Pixel(0, 0)[0], 0);
    EXPECT_EQ(back.Pixel(2, 0)[0], 128);
    EXPECT_EQ(back.Pixel(4, 0)[0], 255);
}

TEST(FloatBlitterTest, RefusalsLeaveTheDestinationUnchanged)
{
    struct Case
    {
        uint32_t destination, source;
        const char* message;
    };
    // Two halves, or a half with an integer format, get the message about float formats; a half
    // with ARGBFloat gets the one about different formats. It is the scaling that is refused,
    // since the tests above convert ARGBFloat to RGBAHalf and back with kBlitClip.
    const Case cases[] = {
        {kTexFormatRGBAHalf, kTexFormatRGBAHalf, kOnlyRGBAFloat},
        {kTexFormatRGBAHalf, kTexFormatARGBFloat, kDifferentFormats},
        {kTexFormatARGBFloat, kTexFormatRGBAHalf, kDifferentFormats},
        {kTexFormatRGBAHalf, kTexFormatRGBA32, kOnlyRGBAFloat},
        {kTexFormatRGBA32, kTexFormatRGBAHalf, kOnlyRGBAFloat},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.source << " to " << c.destination);
        // The sizes differ, so the call cannot be met by a plain copy of the pixels.
        PixelBuffer source(c.source, 2, 2), destination(c.destination, 3, 3);
        std::fill(source.bytes.begin(), source.bytes.end(), 0);
        ExpectRefusal(c.message, destination,
                      [&] { BlitImageWithConversion(destination.View(), source.View(), kBlitBilinearScale); });
    }
}
