/*
 * Checks the pixel format descriptions and the image operations that rest on them: plain and
 * converting blits, placed rectangles, flips and clears. A typical test fills a PixelBuffer, hands
 * its View() to the operation and compares the bytes afterwards. Row padding and pixels outside
 * the target area keep a guard value, so a stray write shows up. The pixel words and masks are
 * written for little-endian memory, where the lowest byte of a word comes first.
 */
#include "ImageTestHelpers.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <gtest/gtest.h>

TEST(PixelFormatTest, FormatTableDescribesEveryKnownFormat)
{
    // A top is the index of a channel's highest bit, or 255 if the channel is absent. RGB565 has
    // the red mask 0xF800, so its top is 15, green ends at bit 10 and blue at bit 4, and alpha has
    // 255. For the float and half formats masks and tops count whole channel words instead: red in
    // ARGBFloat is word 1, so its mask is 2 and its top is 1.
    struct Row
    {
        uint32_t format, bytes, r, g, b, a;
        uint8_t tops[4]; // B, G, R, A
    };
    const Row rows[] = {
        {kTexFormatARGB4444, 2, 0x0F00, 0x00F0, 0x000F, 0xF000, {3, 7, 11, 15}},
        {kTexFormatRGB24, 3, 0x0000FF, 0x00FF00, 0xFF0000, 0, {23, 15, 7, 255}},
        {kTexFormatRGBA32, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, {23, 15, 7, 31}},
        {kTexFormatARGB32, 4, 0xFF00, 0xFF0000, 0xFF000000, 0xFF, {31, 23, 15, 7}},
        {kTexFormatARGBFloat, 16, 2, 4, 8, 1, {3, 2, 1, 0}},
        {kTexFormatRGB565, 2, 0xF800, 0x07E0, 0x001F, 0, {4, 10, 15, 255}},
        {kTexFormatBGR24, 3, 0xFF0000, 0x00FF00, 0x0000FF, 0, {7, 15, 23, 255}},
        {kTexFormatRGBA4444, 2, 0xF000, 0x0F00, 0x00F0, 0x000F, {7, 11, 15, 3}},
        {kTexFormatBGRA32, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {7, 15, 23, 31}},
        {kTexFormatRGBAHalf, 8, 1, 2, 4, 8, {2, 1, 0, 3}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        const PixelFormat f = GetFormatMaskDescription(row.format);
        EXPECT_EQ(GetBytesPerPixel(row.format), row.bytes);
        EXPECT_EQ(f.GetBytesPerPixel(), row.bytes);
        EXPECT_EQ(f.rMask, row.r);
        EXPECT_EQ(f.gMask, row.g);
        EXPECT_EQ(f.bMask, row.b);
        EXPECT_EQ(f.aMask, row.a);
        EXPECT_TRUE(f.HasChannelWords());
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(f.topBits[c], row.tops[c]) << "channel " << c;
    }
    EXPECT_TRUE(GetFormatMaskDescription(kTexFormatARGBFloat).IsFloat());
    EXPECT_TRUE(GetFormatMaskDescription(kTexFormatRGBAHalf).IsHalf());
    // The width is the number of bits in the mask: 0xFF000000 has eight.
    EXPECT_EQ(GetFormatMaskDescription(kTexFormatBGRA32).widths[PixelFormat::kA], 8);
}

TEST(PixelFormatTest, Alpha8IsLuminanceAlphaWithOnlyBAndAAnalysed)
{
    const PixelFormat f = GetFormatMaskDescription(kTexFormatAlpha8);
    EXPECT_EQ(f.flags, 0x88000008u);
    EXPECT_EQ(f.aMask, 0xFFu);
    EXPECT_EQ(f.bMask, 0u);
    EXPECT_EQ(f.widths[PixelFormat::kB], 0);
    // An empty mask that was analysed gives width 0 and top 255.
    EXPECT_EQ(f.topBits[PixelFormat::kB], 255);
    EXPECT_EQ(f.widths[PixelFormat::kA], 8);
    EXPECT_EQ(f.topBits[PixelFormat::kA], 7);
    // Zero here, not 255: R and G were not analysed, so a top of 0 must not be read as a channel
    // that ends at bit 0.
    EXPECT_EQ(f.topBits[PixelFormat::kR], 0);
    EXPECT_EQ(f.topBits[PixelFormat::kG], 0);
}

TEST(PixelFormatTest, UnknownFormatsHaveNoDescription)
{
    // Format 9 has a pixel size of 2 bytes but no description. A non-zero size therefore does not
    // mean that a format can be viewed or blitted.
    for (uint32_t format : {0u, 9u, 10u, 11u, 12u, 15u, 16u, 18u, 34u})
    {
        EXPECT_EQ(GetFormatMaskDescription(format), PixelFormat()) << format;
        EXPECT_EQ(GetBytesPerPixel(format), format == 9 ? 2u : 0u) << format;
    }
}

// Only the masks count here, while topBits and widths, which are derived from them, may differ.
// Comparing with == therefore cannot show that the analysis is right, which is why other tests
// check those fields themselves.
TEST(PixelFormatTest, EqualityIgnoresAnalysis)
{
    PixelFormat a = GetFormatMaskDescription(kTexFormatRGBA32);
    PixelFormat b = a;
    b.topBits[0] = 0;
    b.widths[1] = 3;
    EXPECT_TRUE(a == b);
    b.aMask = 0;
    EXPECT_FALSE(a == b);
}

// The table holds whole-number shares for each channel, so white adds up to 76 + 149 + 29 = 254
// and not 255. Results elsewhere in these tests depend on that 254.
TEST(LuminanceTableTest, WhiteGives254)
{
    const LuminanceEntry* t = GetLuminanceTable();
    EXPECT_EQ(t[255].r, 76);
    EXPECT_EQ(t[255].g, 149);
    EXPECT_EQ(t[255].b, 29);
    EXPECT_EQ(t[255].r + t[255].g + t[255].b, 254);
    EXPECT_EQ(t[0].r + t[0].g + t[0].b, 0);
}

TEST(ImageReferenceTest, ViewsOfUnaddressableFormatsOrEmptySizesAreEmpty)
{
    uint8_t pixels[64] = {};
    // The list includes format 9, which is refused although it has a pixel size.
    for (uint32_t format : {9u, 10u, 11u, 12u, 15u, 16u})
        EXPECT_TRUE(ImageReference(format, 2, 2, 8, pixels).IsEmpty()) << format;
    EXPECT_TRUE(ImageReference(kTexFormatRGBA32, 0, 2, 0, pixels).IsEmpty());
    EXPECT_TRUE(ImageReference(kTexFormatRGBA32, 2, -1, 8, pixels).IsEmpty());
    EXPECT_TRUE(ImageReference(kTexFormatRGBA32, 2, 2, 8, nullptr).IsEmpty());
    EXPECT_FALSE(ImageReference(kTexFormatRGBAHalf, 2, 2, 16, pixels).IsEmpty());

    // Blitting into or out of an empty view changes nothing.
    uint8_t target[16];
    // The source pixels are zero, so any byte that was copied would replace the 0x11. The empty
    // view is first the source and then the destination.
    std::memset(target, 0x11, sizeof(target));
    const ImageReference destination(kTexFormatRGBA32, 2, 2, 8, target);
    destination.BlitImage(ImageReference(kTexFormatDXT1, 2, 2, 8, pixels), kBlitClip);
    ImageReference(kTexFormatDXT1, 2, 2, 8, target).BlitImage(ImageReference(kTexFormatRGBA32, 2, 2, 8, pixels),
                                                               kBlitClip);
    for (uint8_t b : target)
        EXPECT_EQ(b, 0x11);
}

TEST(BlitImageTest, SameFormatCopiesRowsInEveryModeAndKeepsPadding)
{
    // Source and destination have the same size, so the scaling modes must give the plain copy
    // too.
    for (BlitMode mode : {kBlitClip, kBlitPointScale, kBlitBilinearScale})
    {
        // The paddings differ, making rows of 10 and 11 bytes, so the copy has to go row by row.
        // Only the first 3 * 3 = 9 bytes of a row are pixels, and bytes 9 and 10 of the
        // destination must stay untouched.
        PixelBuffer source(kTexFormatRGB24, 3, 2, 1), destination(kTexFormatRGB24, 3, 2, 2);
        for (size_t i = 0; i < source.bytes.size(); ++i)
            source.bytes[i] = uint8_t(i * 7);
        BlitImageWithConversion(destination.View(), source.View(), mode);
        for (int y = 0; y < 2; ++y)
        {
            EXPECT_EQ(0, std::memcmp(destination.Pixel(0, y), source.Pixel(0, y), 9));
            EXPECT_EQ(destination.Pixel(0, y)[9], PixelBuffer::kGuard);
            EXPECT_EQ(destination.Pixel(0, y)[10], PixelBuffer::kGuard);
        }
    }
}

TEST(BlitImageTest, ClipCopiesOnlyTheOverlap)
{
    PixelBuffer source(kTexFormatRGBA32, 4, 2), destination(kTexFormatRGBA32, 2, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            source.Set<uint32_t>(x, y, 0x01010101u * uint32_t(y * 4 + x + 1));
    BlitImageWithConversion(destination.View(), source.View(), kBlitClip);
    EXPECT_EQ(destination.Get<uint32_t>(0, 0), 0x01010101u);
    EXPECT_EQ(destination.Get<uint32_t>(1, 0), 0x02020202u);

    // A larger destination keeps its pixels outside the overlap.
    PixelBuffer large(kTexFormatRGBA32, 5, 3);
    BlitImageWithConversion(large.View(), source.View(), kBlitClip);
    EXPECT_EQ(large.Get<uint32_t>(3, 1), 0x08080808u);
    EXPECT_EQ(large.Get<uint32_t>(4, 0), 0xA5A5A5A5u);
    EXPECT_EQ(large.Get<uint32_t>(0, 2), 0xA5A5A5A5u);
}

TEST(BlitImageTest, RectPlacesTheSourceClipped)
{
    PixelBuffer source(kTexFormatAlpha8, 3, 3), destination(kTexFormatAlpha8, 4, 4);
    // The source reads 1 2 3, 4 5 6, 7 8 9 from top to bottom. The destination is zeroed so that
    // whole images can be compared.
    for (int i = 0; i < 9; ++i)
        source.bytes[i] = uint8_t(i + 1);
    std::fill(destination.bytes.begin(), destination.bytes.end(), 0);

    // At (-1, -1) the source's second row and column land in the top-left corner.
    BlitImageRect(destination.View(), -1, -1, source.View());
    const uint8_t expected[16] = {5, 6, 0, 0, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(destination.bytes.data(), expected, 16));

    // At (3, 2) only the source's top-left 1 x 2 fits; wholly outside, nothing happens.
    BlitImageRect(destination.View(), 3, 2, source.View());
    EXPECT_EQ(*destination.Pixel(3, 2), 1);
    EXPECT_EQ(*destination.Pixel(3, 3), 4);
    const std::vector<uint8_t> before = destination.bytes;
    // Both rectangles only touch the destination: one starts at column 4, just past the right
    // edge, and the other covers columns -3 to -1.
    BlitImageRect(destination.View(), 4, 0, source.View());
    BlitImageRect(destination.View(), -3, 0, source.View());
    EXPECT_EQ(destination.bytes, before);
}

TEST(BlitImageTest, RectConvertsFormats)
{
    PixelBuffer source(kTexFormatRGBA32, 1, 1), destination(kTexFormatBGRA32, 2, 2);
    source.Set<uint32_t>(0, 0, 0x44332211); // R 11, G 22, B 33, A 44
    BlitImageRect(destination.View(), 1, 1, source.View());
    // Red moves from the lowest byte to bits 16 to 23 and blue takes its place, while green and
    // alpha stay where they are.
    EXPECT_EQ(destination.Get<uint32_t>(1, 1), 0x44112233u);
    EXPECT_EQ(destination.Get<uint32_t>(0, 0), 0xA5A5A5A5u);
}

TEST(PixelRectTest, Intersect)
{
    PixelRect out;
    // Horizontally the overlap runs from max(0, -1) = 0 to min(4, 2) = 2, vertically from 2 to
    // min(4, 7) = 4, so it is 2 x 2. Rectangles that only share an edge, or that have no area,
    // give false.
    EXPECT_TRUE(PixelRect::Intersect({0, 0, 4, 4}, {-1, 2, 3, 5}, out));
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 2);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 2);
    EXPECT_FALSE(PixelRect::Intersect({0, 0, 4, 4}, {4, 0, 1, 1}, out));
    EXPECT_FALSE(PixelRect::Intersect({0, 0, 4, 4}, {0, -2, 1, 2}, out));
    EXPECT_FALSE(PixelRect::Intersect({0, 0, 4, 4}, {1, 1, 0, 0}, out));
}

TEST(FlipImageYTest, ReversesRowsAndKeepsTheMiddle)
{
    for (uint32_t format : {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGBFloat, kTexFormatRGBAHalf})
    {
        SCOPED_TRACE(format);
        PixelBuffer image(format, 3, 3, 2);
        // The largest image here has three rows of 3 * 16 + 2 = 50 bytes, so no byte value repeats
        // and a misplaced row cannot go unnoticed.
        for (size_t i = 0; i < image.bytes.size(); ++i)
            image.bytes[i] = uint8_t(i);
        const std::vector<uint8_t> before = image.bytes;
        FlipImageY(image.View());
        const size_t rowSize = 3 * GetBytesPerPixel(format);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(0, std::memcmp(image.Pixel(0, y), before.data() + (2 - y) * image.rowBytes, rowSize));
        // Padding stays where it was.
        EXPECT_EQ(image.bytes[rowSize], before[rowSize]);
    }
    // A single row has no partner to swap with and must come out unchanged.
    PixelBuffer single(kTexFormatRGBA32, 2, 1);
    single.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    FlipImageY(single.View());
    EXPECT_EQ(single.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ClearImageTest, ReplacesSelectedChannelsTopAligned)
{
    const uint32_t colour = 0x80FF8040; // A 80, R FF, G 80, B 40
    struct Case
    {
        uint32_t format;
        uint32_t before;
        // Bit 1 replaces the colour channels and bit 2 replaces alpha. With 0, or with a channel
        // that the format lacks, the pixel keeps its value.
        int flags;
        uint32_t after;
    };
    // Channels keep their highest bits. For RGB565, red FF becomes 1F, green 80 becomes 20 and
    // blue 40 becomes 08, giving 0xF800 + 0x0400 + 0x0008 = 0xFC08.
    const Case cases[] = {
        {kTexFormatRGB565, 0x0000, 1, 0xFC08},
        {kTexFormatRGB565, 0x1234, 2, 0x1234},
        {kTexFormatRGBA32, 0x11223344, 1, 0x114080FF},
        {kTexFormatRGBA32, 0x11223344, 2, 0x80223344},
        {kTexFormatRGBA32, 0x11223344, 3, 0x804080FF},
        {kTexFormatRGBA32, 0x11223344, 0, 0x11223344},
        {kTexFormatAlpha8, 0x12, 2, 0x80},
        {kTexFormatAlpha8, 0x12, 1, 0x12},
        {kTexFormatARGB4444, 0x0000, 3, 0x8F84},
        {kTexFormatRGB24, 0xABCDEF, 1, 0x4080FF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " flags " << c.flags);
        PixelBuffer image(c.format, 3, 2, 1);
        const uint32_t bytes = GetBytesPerPixel(c.format);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                std::memcpy(image.Pixel(x, y), &c.before, bytes);
        ClearImage(image.View(), colour, c.flags);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                // Starts at zero because formats of fewer than four bytes fill only the low part.
                uint32_t v = 0;
                std::memcpy(&v, image.Pixel(x, y), bytes);
                EXPECT_EQ(v, c.after);
            }
        // The byte just after the third pixel is padding, which a clear must leave alone.
        EXPECT_EQ(image.Pixel(0, 0)[3 * bytes], PixelBuffer::kGuard);
    }
}

TEST(ClearImageTest, LuminanceLayoutTakesTheColoursLuminance)
{
    PixelBuffer image(kTexFormatAlpha8, 1, 1);
    BlitImage view = image.View();
    // Only the view's format changes, while the storage stays one byte per pixel. With the Alpha8
    // description a colour-only clear would leave the byte as it was.
    view.format = MakeLuminance8PixelFormat();
    ClearImage(view, 0x00FFFFFF, kClearColor);
    EXPECT_EQ(image.bytes[0], 254);
}

TEST(ClearImageTest, FloatImagesAreRefused)
{
    for (uint32_t format : {kTexFormatARGBFloat, kTexFormatRGBAHalf})
    {
        PixelBuffer image(format, 2, 2);
        ExpectRefusal("Clearing float images not supported in player", image,
                      [&] { ClearImage(image.View(), 0xFFFFFFFF, 3); });
    }
}

TEST(ClearImageTest, ImageReferenceTakesColourAsRGBA)
{
    uint32_t pixel = 0;
    // The bytes are in R, G, B, A order, the same as RGBA32 in memory. The free ClearImage
    // function takes a word with alpha on top and red below it, so the two forms cannot be
    // exchanged.
    const uint8_t rgba[4] = {0x10, 0x20, 0x30, 0x40};
    ImageReference(kTexFormatRGBA32, 1, 1, 4, &pixel).ClearImage(rgba, 3);
    EXPECT_EQ(pixel, 0x40302010u);
}
