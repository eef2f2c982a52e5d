/*
 * Checks reading, writing and filtering of pixels in raw image buffers, and the decoding of DXT
 * blocks, against small hand-built buffers with known answers. Single reads return a packed 32-bit
 * colour, filtered and rectangle reads give float colours, and writes take float colours. The
 * boolean passed to the reads decides what happens to coordinates outside the image: true clamps,
 * false wraps. Refusals are observed through a ConsoleCapture, which has to exist before the call
 * whose report it checks.
 */
#include "Runtime/Graphics/Compression/DXTDecoder.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const char kUnsupportedRead[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8 or DXT";
const char kUnsupportedWrite[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";

// Red sits in the lowest byte and alpha in the highest, the layout GetImagePixel32 returns:
// Pack(1, 2, 3, 4) is 0x04030201. Arguments must not exceed 255, since nothing masks them and a
// larger one would spill into the next channel.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// A DXT1 block of one opaque colour (565 value) everywhere.
void PutSolidDXT1Block(uint8_t* block, uint16_t color565)
{
    // Both endpoints get the same value, low byte first, and the zero index bytes make all 16
    // pixels choose endpoint 0. Equal endpoints select the three-colour mode, but index 0 means
    // the first endpoint there too.
    block[0] = block[2] = uint8_t(color565);
    block[1] = block[3] = uint8_t(color565 >> 8);
    block[4] = block[5] = block[6] = block[7] = 0;
}
} // namespace

TEST(ImagePixelsTest, ReadsEveryUncompressedFormatClass)
{
    struct Case
    {
        uint32_t format;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    // The 16-bit formats are stored low byte first, so {0x21, 0xF3} is 0xF321: red F, green 3,
    // blue 2, alpha 1. The expected result widens red and blue by a shift (F to 0xF0, 2 to 0x20)
    // but green and alpha by a factor of 17 (3 to 51, 1 to 17).
    const Case cases[] = {
        {kTexFormatAlpha8, {0x40}, Pack(255, 255, 255, 0x40)},
        {kTexFormatARGB4444, {0xFF, 0xFF}, Pack(255, 240, 255, 240)},
        {kTexFormatRGB24, {1, 2, 3}, Pack(1, 2, 3, 255)},
        {kTexFormatRGBA32, {1, 2, 3, 4}, Pack(1, 2, 3, 4)},
        {kTexFormatARGB32, {4, 1, 2, 3}, Pack(1, 2, 3, 4)},
        {kTexFormatRGB565, {0xFF, 0xFF}, Pack(255, 255, 255, 255)},
        {kTexFormatRGB565, {0x1F, 0x00}, Pack(0, 0, 255, 255)},
        {kTexFormatRGBA4444, {0x21, 0xF3}, Pack(0xF0, 3 * 17, 0x20, 17)},
        {kTexFormatBGRA32, {3, 2, 1, 4}, Pack(1, 2, 3, 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetImagePixel32(c.bytes.data(), 1, 1, c.format, true, 0, 0), c.expected) << "format " << c.format;
}

TEST(ImagePixelsTest, UnsupportedFormatsReportAndGiveNeutralValues)
{
    ConsoleCapture console;
    // The source is all zeros, so the white results below cannot have come from its bytes.
    const uint8_t bytes[64] = {};
    EXPECT_EQ(GetImagePixel32(bytes, 4, 4, kTexFormatPVRTC_RGB4, true, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetImagePixel32(bytes, 4, 4, kTexFormatARGBFloat, true, 0, 0), 0xFFFFFFFFu);
    // The filtered read takes none of the 16-bit packed formats that the single-pixel read takes.
    for (uint32_t format : {kTexFormatETC_RGB4, kTexFormatRGB565, kTexFormatARGB4444, kTexFormatRGBA4444})
    {
        // Opaque white is (1, 1, 1, 1), hence the sum of 4.
        const ColorRGBAf c = GetImagePixelBilinear(bytes, 4, 4, format, true, 0.5f, 0.5f);
        EXPECT_EQ(c.r + c.g + c.b + c.a, 4.0f) << "format " << format;
    }
    // Two single reads and four filtered reads, one report for each.
    EXPECT_EQ(console.CountReports(kUnsupportedRead), 6);
}

TEST(ImagePixelsTest, CoordinatesWrapOrClamp)
{
    const uint8_t row[4] = {10, 20, 30, 40};
    // Alpha is the top byte, so the shift by 24 isolates it. Column -1 wraps to column 3 (40) and
    // clamps to column 0 (10).
    EXPECT_EQ(GetImagePixel32(row, 4, 1, kTexFormatAlpha8, false, -1, 0) >> 24, 40u);
    EXPECT_EQ(GetImagePixel32(row, 4, 1, kTexFormatAlpha8, true, -1, 0) >> 24, 10u);
    // 9 mod 4 is column 1, and row 5 of a one-row image wraps to row 0.
    EXPECT_EQ(GetImagePixel32(row, 4, 1, kTexFormatAlpha8, false, 9, 5) >> 24, 20u);
    // Wrapping needs a non-negative remainder: -9 + 12 = 3, where the C++ % operator alone would
    // give -1.
    EXPECT_EQ(GetImagePixel32(row, 4, 1, kTexFormatAlpha8, false, -9, 0) >> 24, 40u);
    EXPECT_EQ(GetImagePixel32(row, 4, 1, kTexFormatAlpha8, true, 9, 0) >> 24, 40u);
}

TEST(ImagePixelsTest, WritesConvertAndSaturate)
{
    uint8_t rgba[4] = {};
    // Values are limited to 0..1 before scaling, and 0.5 * 255 = 127.5 rounds up to 128.
    SetImagePixel(ImageReference(kTexFormatRGBA32, 1, 1, 4, rgba), 0, 0, true, ColorRGBAf(1.5f, -0.2f, 0.5f, 1.0f));
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{255, 0, 128, 255}));

    uint8_t argb[4] = {};
    SetImagePixel(ImageReference(kTexFormatARGB32, 1, 1, 4, argb), 0, 0, true, ColorRGBAf(1, 0, 0, 0.5f));
    EXPECT_EQ(std::vector<uint8_t>(argb, argb + 4), (std::vector<uint8_t>{128, 255, 0, 0}));

    uint8_t rgb565[2] = {};
    // Red 2 saturates to 31, giving 31 << 11 = 0xF800; blue 1 gives 0x1F; together 0xF81F.
    SetImagePixel(ImageReference(kTexFormatRGB565, 1, 1, 2, rgb565), 0, 0, true, ColorRGBAf(2, 0, 1, 1));
    EXPECT_EQ(rgb565[0] | (rgb565[1] << 8), 0xF81F);

    ConsoleCapture console;
    // BGRA32 is readable but not writable, so the 7 must survive the refused write.
    uint8_t bgra[4] = {7, 7, 7, 7};
    SetImagePixel(ImageReference(kTexFormatBGRA32, 1, 1, 4, bgra), 0, 0, true, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(bgra[0], 7);
    EXPECT_TRUE(console.HasReport(kUnsupportedWrite));
}

TEST(ImagePixelsTest, BlockReadsAndWritesCheckTheirArguments)
{
    struct Case
    {
        int x, y, width, height, colourCount;
        const char* readMessage;  // null: the read succeeds
        const char* writeMessage; // null: the write succeeds
    };
    // The colour count matters to the write alone: 2 x 2 needs 4 colours, so 3 refuses the write
    // while the read of the same rectangle succeeds. A read report carries the failing numbers, a
    // write report only the general text.
    const Case cases[] = {
        {0, 0, 2, 2, 4, nullptr, nullptr},
        {0, 0, 0, 2, 4, "Width and height must be positive", "Width and height must be positive"},
        {0, 0, 2, 2, 3, nullptr, "Array size must be at least width*height"},
        {-1, 0, 1, 1, 1, "Texture rectangle is out of bounds (-1 < 0)", "Texture rectangle is out of bounds"},
        {-1, 300, 1, 2, 2, "Texture rectangle is out of bounds (300 + 2 > 256)", "Texture rectangle is out of bounds"},
        {250, 0, 7, 1, 7, "Texture rectangle is out of bounds (250 + 7 > 256)", "Texture rectangle is out of bounds"},
    };
    std::vector<uint8_t> pixels(256 * 256 * 4, 9);
    // The same array receives the read and then feeds the write, so it must hold at least as many
    // colours as the largest rectangle that succeeds.
    std::vector<ColorRGBAf> colours(16, ColorRGBAf(1, 1, 1, 1));
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        EXPECT_EQ(GetImagePixels(pixels.data(), 256, 256, kTexFormatRGBA32, c.x, c.y, c.width, c.height,
                                 colours.data()),
                  c.readMessage == nullptr);
        if (c.readMessage != nullptr)
        {
            EXPECT_TRUE(console.HasReport(c.readMessage)) << console.Text();
        }
        // Both directions can report the same text, so the read's report must go before the write
        // is checked.
        console.Clear();
        // Taken anew for each case, because a successful write belongs to the state the next case
        // starts from.
        const std::vector<uint8_t> before = pixels;
        EXPECT_EQ(SetImagePixels(pixels.data(), 256, 256, kTexFormatRGBA32, c.x, c.y, c.width, c.height,
                                 c.colourCount, colours.data()),
                  c.writeMessage == nullptr);
        if (c.writeMessage != nullptr)
        {
            EXPECT_TRUE(console.HasReport(c.writeMessage)) << console.Text();
            EXPECT_EQ(pixels, before);
        }
    }
}

TEST(ImagePixelsTest, BlockWriteThenReadRoundTripsRowByRow)
{
    std::vector<uint8_t> pixels(4 * 3 * 3, 0);
    // Channels of exactly 0 or 1 survive 8-bit storage unchanged, which permits exact comparison.
    // Colours run row by row: written[2] lands at (1, 2). RGB24 stores no alpha, so alpha is not
    // compared.
    const ColorRGBAf written[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    ASSERT_TRUE(SetImagePixels(pixels.data(), 4, 3, kTexFormatRGB24, 1, 1, 2, 2, 4, written));
    ColorRGBAf read[4];
    ASSERT_TRUE(GetImagePixels(pixels.data(), 4, 3, kTexFormatRGB24, 1, 1, 2, 2, read));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(read[i].r, written[i].r);
        EXPECT_EQ(read[i].g, written[i].g);
        EXPECT_EQ(read[i].b, written[i].b);
    }
    EXPECT_EQ(pixels[0], 0);

    ConsoleCapture console;
    uint8_t dxt[8] = {};
    EXPECT_FALSE(SetImagePixels(dxt, 4, 4, kTexFormatDXT1, 0, 0, 1, 1, 1, written));
    EXPECT_TRUE(console.HasReport(kUnsupportedWrite));
    EXPECT_FALSE(SetImagePixels(pixels.data(), 4, 3, kTexFormatBGRA32, 0, 0, 1, 1, 1, written));
    EXPECT_EQ(console.CountReports(kUnsupportedWrite), 2);
}

TEST(ImagePixelsTest, BilinearBlendsTheFourNeighbours)
{
    const uint8_t alpha[4] = {0, 255, 0, 255}; // 2 x 2: left column 0, right column 255
    // The position is 0.25 * 2 = 0.5, halfway between columns 0 and 1: (0 + 1) / 2 = 0.5. There is
    // no half-texel offset.
    const ColorRGBAf middle = GetImagePixelBilinear(alpha, 2, 2, kTexFormatAlpha8, true, 0.25f, 0.25f);
    EXPECT_FLOAT_EQ(middle.a, 0.5f);
    EXPECT_FLOAT_EQ(middle.r, 1.0f);
    // Past the right column the next texel is the left one again when wrapping, the right one when clamping.
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(alpha, 2, 2, kTexFormatAlpha8, false, 0.75f, 0.0f).a, 0.5f);
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(alpha, 2, 2, kTexFormatAlpha8, true, 0.75f, 0.0f).a, 1.0f);
    // 1.0 * 2 = 2 wraps to column 0 with no fraction left.
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(alpha, 2, 2, kTexFormatAlpha8, false, 1.0f, 0.0f).a, 0.0f);
}

TEST(ImagePixelsTest, DXTDecodesBlocksOfThreeAndFourColours)
{
    // The endpoints are 0xF800 and 0x001F, low byte first. As the first is larger, indices 2 and 3
    // are blends at one and two thirds: red 170 and 85. Indices are read from the lowest bits
    // upwards.
    uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0, 0, 0}; // red over blue, indices 0 1 2 3
    uint8_t rgba[64];
    DecodeDXTBlockToRGBA32(kTexFormatDXT1, block, rgba);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 16),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255}));
    std::swap(block[0], block[2]);
    std::swap(block[1], block[3]); // first colour below the second: three colours and transparent black
    DecodeDXTBlockToRGBA32(kTexFormatDXT1, block, rgba);
    EXPECT_EQ(std::vector<uint8_t>(rgba + 8, rgba + 16), (std::vector<uint8_t>{127, 0, 127, 255, 0, 0, 0, 0}));

    // The first 8 bytes hold two alpha endpoints and 3-bit indices; the colour block follows at
    // byte 8.
    uint8_t dxt5[16] = {200, 100, 0b001, 0, 0, 0, 0, 0}; // pixel 0 alpha index 1, the rest index 0
    PutSolidDXT1Block(dxt5 + 8, 0xFFFF);
    DecodeDXTBlockToRGBA32(kTexFormatDXT5, dxt5, rgba);
    EXPECT_EQ(rgba[3], 100);
    EXPECT_EQ(rgba[7], 200);
    // Each alpha nibble is scaled by 17, low nibble first: F gives 255, 5 gives 85.
    uint8_t dxt3[16] = {0x5F};
    PutSolidDXT1Block(dxt3 + 8, 0);
    DecodeDXTBlockToRGBA32(kTexFormatDXT3, dxt3, rgba);
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(rgba[7], 5 * 17);
}

// A 6 x 6 DXT1 image has ceil(6/4) = 2 blocks to a row; each block here is one colour.
TEST(ImagePixelsTest, DXTPixelsUseWholeBlocksPerRowForSidesNotMultipleOfFour)
{
    ASSERT_EQ(CalculateImageSize(6, 6, kTexFormatDXT1), 32u);
    uint8_t image[32];
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF}; // red, green, blue, white
    for (int i = 0; i < 4; ++i)
        PutSolidDXT1Block(image + 8 * i, colours[i]);
    // Column 5 lies in block column 5 / 4 = 1, so this is block 1; (1, 5) is block 2 and (5, 5) is
    // block 3.
    EXPECT_EQ(GetImagePixel32(image, 6, 6, kTexFormatDXT1, true, 5, 1), Pack(0, 255, 0, 255));
    EXPECT_EQ(GetImagePixel32(image, 6, 6, kTexFormatDXT1, true, 1, 5), Pack(0, 0, 255, 255));
    EXPECT_EQ(GetImagePixel32(image, 6, 6, kTexFormatDXT1, true, 5, 5), Pack(255, 255, 255, 255));
    ColorRGBAf read[4];
    ASSERT_TRUE(GetImagePixels(image, 6, 6, kTexFormatDXT1, 3, 3, 2, 2, read));
    EXPECT_EQ(read[0].r, 1.0f);  // (3, 3) red block
    EXPECT_EQ(read[1].g, 1.0f);  // (4, 3) green block
    EXPECT_EQ(read[2].b, 1.0f);  // (3, 4) blue block
    EXPECT_EQ(read[3].a + read[3].r + read[3].g + read[3].b, 4.0f);
    // 3.5 lies between pixels 3 and 4 both ways, so all four blocks weigh a quarter: red is (1 + 0
    // + 0 + 1) / 4.
    const ColorRGBAf blended = GetImagePixelBilinear(image, 6, 6, kTexFormatDXT1, true, 3.5f / 6, 3.5f / 6);
    EXPECT_FLOAT_EQ(blended.r, 0.5f);
}
