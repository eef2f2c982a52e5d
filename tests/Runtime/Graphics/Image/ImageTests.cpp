/*
 * Covers the storage side of images: byte sizes per format, mip chains, clipped views, owned pixel
 * memory, and padding of blocks and edges. The size functions define the layout that the mip tests
 * then index by hand, with each level directly after the one before. ImageReference is used as a
 * view over caller memory, while Image owns its pixels and becomes empty when a shape or format
 * cannot be held. Guard bytes around or after the data show writes that go too far.
 */
#include "ImageTestHelpers.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/MipMaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <gtest/gtest.h>

TEST(ImageSizeTest, MipMapCount)
{
    // The largest side decides, depth included, and halving rounds down: 5, 2, 1 gives 3 levels,
    // and a depth of 9 gives 9, 4, 2, 1. A size of zero still counts as one level.
    EXPECT_EQ(CalculateMipMapCount(1, 1, 1), 1);
    EXPECT_EQ(CalculateMipMapCount(1024, 512, 1), 11);
    EXPECT_EQ(CalculateMipMapCount(5, 3, 1), 3);
    EXPECT_EQ(CalculateMipMapCount(1, 1, 9), 4);
    EXPECT_EQ(CalculateMipMapCount(0, 0, 0), 1);
}

TEST(ImageSizeTest, ImageSizesByFormat)
{
    struct Case
    {
        int width, height;
        uint32_t format;
        size_t bytes;
    };
    // Block formats round each side up: 5 x 5 DXT1 is 2 x 2 blocks of 8 bytes. PVRTC has a minimum
    // extent, so 8 x 8 at 2 bits per pixel takes 32 bytes instead of 16, and 4 x 4 at 4 bits takes
    // 32 instead of 8.
    const Case cases[] = {
        {5, 5, kTexFormatDXT1, 32},
        {5, 5, kTexFormatDXT5, 64},
        {1, 1, kTexFormatATC_RGBA8, 16},
        {8, 8, kTexFormatPVRTC_RGB2, 32},
        {4, 4, kTexFormatPVRTC_RGB4, 32},
        {32, 16, kTexFormatPVRTC_RGBA4, 256},
        {5, 5, kTexFormatASTC_RGB_4x4, 64},
        {5, 5, 49, 16},
        {13, 1, kTexFormatASTC_RGBA_12x12, 32},
        {4, 4, 38, 0},
        {3, 2, kTexFormatRGBA32, 24},
        {3, 2, kTexFormatARGBFloat, 96},
        {3, 3, kTexFormatRGB24, 27},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes)
            << c.width << " x " << c.height << " format " << c.format;
    // The upload size is larger than the tight size of the same image: 36 bytes against 27.
    EXPECT_EQ(CalculateImageSizeForUpload(3, 3, kTexFormatRGB24), 36u);
    EXPECT_EQ(CalculateImageSizeForUpload(3, 3, kTexFormatBGR24), 36u);
}

// The 4x4 block formats count every block a decoder reads, also for sides that are not multiples of 4
// (ETC1 5 x 5 is 4 blocks, 32 bytes, not 13).
TEST(ImageSizeTest, BlockFormatsCoverWholeBlocks)
{
    const struct
    {
        uint32_t format;
        size_t blockBytes;
    } formats[] = {{kTexFormatETC_RGB4, 8},  {kTexFormatEAC_R, 8},        {kTexFormatEAC_R_SIGNED, 8},
                   {kTexFormatEAC_RG, 16},   {kTexFormatEAC_RG_SIGNED, 16}, {kTexFormatETC2_RGB, 8},
                   {kTexFormatETC2_RGBA1, 8}, {kTexFormatETC2_RGBA8, 16},  {kTexFormatDXT3, 16}};
    // Sides 1 to 9 cross the steps from one to two blocks (4 to 5) and from two to three (8 to 9)
    // in both directions.
    for (const auto& f : formats)
        for (int width = 1; width <= 9; ++width)
            for (int height = 1; height <= 9; ++height)
                EXPECT_EQ(CalculateImageSize(width, height, f.format),
                          size_t((width + 3) / 4) * size_t((height + 3) / 4) * f.blockBytes)
                    << f.format << ": " << width << " x " << height;
}

TEST(ImageSizeTest, MipChains)
{
    // 64 + 16 + 4 bytes for 4 x 4, 2 x 2 and 1 x 1.
    EXPECT_EQ(CalculateMipChainSize(4, 4, kTexFormatRGBA32, 3), 84u);
    // The second level of 5 x 3 is 2 x 1, as each side halves separately and stops at 1.
    EXPECT_EQ(CalculateMipChainSize(5, 3, kTexFormatRGBA32, 3), 60u + 8u + 4u);
    EXPECT_EQ(CalculateFullMipChainSize(5, 3, kTexFormatRGBA32), 72u);
    // 6 x 6 takes four 8-byte blocks; 3 x 3 and 1 x 1 still take a whole block each.
    EXPECT_EQ(CalculateFullMipChainSize(6, 6, kTexFormatETC_RGB4), 32u + 8u + 8u);
    // A zero side or a level count below one gives 0 bytes.
    EXPECT_EQ(CalculateMipChainSize(0, 4, kTexFormatRGBA32, 3), 0u);
    EXPECT_EQ(CalculateMipChainSize(4, 4, kTexFormatRGBA32, 0), 0u);
    EXPECT_EQ(CalculateMipChainSize(4, 4, kTexFormatRGBA32, -2), 0u);
}

TEST(ImageReferenceTest, ClipRectKeepsTheIntersection)
{
    uint32_t pixels[16] = {};
    const ImageReference image(kTexFormatRGBA32, 4, 4, 16, pixels);

    // The rectangle spans -2 to 7 on both axes, so it covers the whole image and the view starts
    // at the same address.
    const ImageReference whole = image.ClipRect(-2, -2, 10, 10);
    EXPECT_EQ(whole.GetImageData(), image.GetImageData());
    EXPECT_EQ(whole.GetWidth(), 4);
    EXPECT_EQ(whole.GetHeight(), 4);

    const ImageReference part = image.ClipRect(1, 2, 10, 1);
    // Row 2, column 1 is element 2 * 4 + 1 = 9. The width shrinks from 10 to the 3 columns left,
    // while the row stride stays that of the parent, because the view shares its memory.
    EXPECT_EQ(part.GetImageData(), reinterpret_cast<uint8_t*>(pixels + 9));
    EXPECT_EQ(part.GetWidth(), 3);
    EXPECT_EQ(part.GetHeight(), 1);
    EXPECT_EQ(part.GetRowBytes(), 16);

    const ImageReference outside = image.ClipRect(5, 0, 2, 2);
    EXPECT_TRUE(outside.IsEmpty());
    EXPECT_EQ(outside.GetWidth(), 0);
    EXPECT_TRUE(image.ClipRect(1, 1, -3, 2).IsEmpty());

    // The rectangle is inside the image, yet a block format has no address for a single pixel, so
    // the view is empty and keeps just the format.
    const ImageReference empty = ImageReference(kTexFormatDXT1, 4, 4, 8, pixels).ClipRect(0, 0, 2, 2);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetFormat(), uint32_t(kTexFormatDXT1));
}

TEST(ImageReferenceTest, BlitImageRegionConvertsIntoPlace)
{
    uint8_t alpha[4] = {1, 2, 3, 4};
    uint32_t target[9] = {};
    BlitImageRegion(ImageReference(kTexFormatRGBA32, 3, 3, 12, target), 1, 1, ImageReference(kTexFormatAlpha8, 2, 2, 2, alpha));
    // Source pixel (0, 0) lands at (1, 1), element 4, and (1, 1) at (2, 2), element 8. Alpha goes
    // to the top byte and the colour channels become 0, unlike GetImagePixel32, which reads Alpha8
    // as white.
    EXPECT_EQ(target[4], 0x01000000u);
    EXPECT_EQ(target[8], 0x04000000u);
    EXPECT_EQ(target[0], 0u);
}

TEST(ImageTest, OwnsAlignedPixelsOnlyForAddressableFormats)
{
    const Image image(5, 3, kTexFormatRGB24);
    ASSERT_FALSE(image.IsEmpty());
    // Rows are packed, 5 * 3 bytes; only the start of the memory is aligned.
    EXPECT_EQ(image.GetRowBytes(), 15);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetImageData()) % 16, 0u);

    EXPECT_TRUE(Image(8, 8, kTexFormatDXT1).IsEmpty());
    EXPECT_TRUE(Image(0, 8, kTexFormatRGBA32).IsEmpty());
}

TEST(ImageTest, ReformatKeepsMemoryThatIsLargeEnough)
{
    Image image(64, 64, kTexFormatRGBA32);
    uint8_t* const original = image.GetImageData();
    // 32 x 32 needs 4096 of the 16384 bytes already held, so the pointer stays valid.
    image.Reformat(32, 32, kTexFormatRGBA32);
    EXPECT_EQ(image.GetImageData(), original);
    EXPECT_EQ(image.GetWidth(), 32);
    EXPECT_EQ(image.GetRowBytes(), 128);

    // With true as the last argument, memory is kept only when the byte size matches exactly;
    // being large enough does not do.
    Image exact(64, 64, kTexFormatRGBA32);
    exact.Reformat(64, 64, kTexFormatARGB32, true); // same size: kept
    EXPECT_FALSE(exact.IsEmpty());
    uint8_t* const same = exact.GetImageData();
    exact.Reformat(64, 64, kTexFormatARGB32, true);
    EXPECT_EQ(exact.GetImageData(), same);
    exact.Reformat(32, 32, kTexFormatRGBA32, true); // smaller, but not exactly as large: reallocated
    EXPECT_FALSE(exact.IsEmpty());
    EXPECT_NE(exact.GetImageData(), same);
    EXPECT_EQ(exact.GetWidth(), 32);

    // 128 x 128 needs 65536 bytes, more than is held, so new memory is required.
    image.Reformat(128, 128, kTexFormatRGBA32);
    ASSERT_FALSE(image.IsEmpty());
    std::memset(image.GetImageData(), 0, 128 * 128 * 4); // the whole new shape is writable

    image.Reformat(16, 16, kTexFormatETC2_RGB);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.GetFormat(), uint32_t(kTexFormatETC2_RGB));
}

TEST(ImageTest, ReformatImageConvertsAndScalesItself)
{
    Image image(2, 1, kTexFormatAlpha8);
    image.GetImageData()[0] = 0;
    image.GetImageData()[1] = 200;
    // Source and destination are the same object, so the old pixels have to stay readable until
    // the scaled copy is made. The outer pixels map onto each other, which puts the middle one
    // halfway: (0 + 200) / 2 = 100.
    image.ReformatImage(image, 3, 1, kTexFormatAlpha8, kBlitBilinearScale);
    ASSERT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetImageData()[1], 100);
    EXPECT_EQ(image.GetImageData()[2], 200);

    image.ReformatIfChanged(3, 1, kTexFormatRGBA32);
    EXPECT_EQ(image.GetFormat(), uint32_t(kTexFormatRGBA32));
    uint32_t pixel;
    // Offset 8 is the third 4-byte pixel; its alpha 200 is 0xC8 in the top byte.
    std::memcpy(&pixel, image.GetImageData() + 8, 4);
    EXPECT_EQ(pixel, 0xC8000000u);

    uint8_t* const before = image.GetImageData();
    image.ReformatIfChanged(3, 1, kTexFormatRGBA32);
    EXPECT_EQ(image.GetImageData(), before);
}

TEST(MipMapTest, OddSizedChainsHalveDownToOnePixel)
{
    // 7 x 5 RGBA32: levels 7 x 5, 3 x 2, 1 x 1; a guard follows the chain.
    const size_t chain = CalculateFullMipChainSize(7, 5, kTexFormatRGBA32);
    ASSERT_EQ(chain, size_t(7 * 5 + 3 * 2 + 1) * 4);
    std::vector<uint8_t> data(chain + 16, PixelBuffer::kGuard);
    for (int i = 0; i < 7 * 5; ++i)
    {
        // Four different bytes make a swapped channel visible, and averaging equal pixels must
        // return the same value.
        const uint32_t v = 0x80402010;
        std::memcpy(&data[i * 4], &v, 4);
    }
    CreateMipMaps(data.data(), 7, 5, 1, kTexFormatRGBA32);
    for (size_t offset = 7 * 5 * 4; offset < chain; offset += 4)
    {
        uint32_t v;
        std::memcpy(&v, &data[offset], 4);
        EXPECT_EQ(v, 0x80402010u) << offset;
    }
    for (size_t i = chain; i < data.size(); ++i)
        EXPECT_EQ(data[i], PixelBuffer::kGuard);
}

TEST(MipMapTest, LevelsAreBilinearReductionsOfThePreviousLevel)
{
    std::vector<uint8_t> data(CalculateFullMipChainSize(5, 3, kTexFormatAlpha8), 0);
    for (int i = 0; i < 15; ++i)
        data[i] = uint8_t(i * 16);
    CreateMipMaps(data.data(), 5, 3, 1, kTexFormatAlpha8);

    // Level 1 is compared with what the bilinear blit gives for the same reduction, so the two
    // have to change together. It occupies bytes 15 and 16, right after the 5 x 3 base.
    uint8_t expected[2] = {};
    ImageReference(kTexFormatAlpha8, 2, 1, 2, expected)
        .BlitImage(ImageReference(kTexFormatAlpha8, 5, 3, 5, data.data()), kBlitBilinearScale);
    EXPECT_EQ(data[15], expected[0]);
    EXPECT_EQ(data[16], expected[1]);
    // Different neighbours are needed for the average at byte 17 to prove anything.
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_EQ(data[17], (expected[0] + expected[1]) / 2);
}

TEST(MipMapTest, VolumeLevelsAverageSlicePairs)
{
    // 2 x 2 x 3: level 1 is 1 x 1 x 1 from slices 0 and 1; slice 2 has no partner.
    const size_t slice = 2 * 2 * 4;
    std::vector<uint8_t> data(slice * 3 + 4, 0);
    std::fill(data.begin() + slice, data.begin() + 2 * slice, 200);
    // If slice 2 were included, the result would move away from (0 + 200) / 2 = 100.
    std::fill(data.begin() + 2 * slice, data.begin() + 3 * slice, 50);
    CreateMipMaps(data.data(), 2, 2, 3, kTexFormatRGBA32);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(data[3 * slice + i], 100);

    // Packed channels average within their masks: green 63 and 1 give 32, where averaging the two
    // bytes separately would lose the carry between them.
    std::vector<uint16_t> packed(2 * 2 * 2 + 1, 0);
    std::fill(packed.begin(), packed.begin() + 4, uint16_t(0x07E0));
    // Green 1 plus red 31. Averaged with green 63, green is 32 (0x0400) and red 31 / 2 = 15
    // (0x7800).
    std::fill(packed.begin() + 4, packed.begin() + 8, uint16_t(0x0020 | 0xF800));
    CreateMipMaps(reinterpret_cast<uint8_t*>(packed.data()), 2, 2, 2, kTexFormatRGB565);
    EXPECT_EQ(packed[8], 0x7800 | 0x0400);

    // Float elements average as values.
    std::vector<float> floats(2 * 4 + 4, 0.0f);
    std::fill(floats.begin() + 4, floats.begin() + 8, 0.5f);
    CreateMipMaps(reinterpret_cast<uint8_t*>(floats.data()), 1, 1, 2, kTexFormatARGBFloat);
    EXPECT_EQ(floats[8], 0.25f);
    EXPECT_EQ(floats[11], 0.25f);
}

TEST(BlockPaddingTest, PadsBlockRowsWithZeros)
{
    // DXT1 8 x 4 (2 blocks) into 12 x 8 (3 x 2 blocks).
    std::vector<uint8_t> source(16);
    // Starting at 1 keeps zero out of the source, so copied bytes differ from padding.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i + 1);
    std::vector<uint8_t> destination(48, 0xEE);
    PadBlockCompressedImage(kTexFormatDXT1, source.data(), 8, 4, destination.data(), 12, 8, true);
    EXPECT_EQ(0, std::memcmp(destination.data(), source.data(), 16));
    for (size_t i = 16; i < 48; ++i)
        EXPECT_EQ(destination[i], 0) << i;

    std::vector<uint8_t> untouched(48, 0xEE);
    PadBlockCompressedImage(kTexFormatDXT1, source.data(), 8, 4, untouched.data(), 12, 8, false);
    EXPECT_EQ(untouched[16], 0xEE);
    EXPECT_EQ(untouched[47], 0xEE);

    // 16-byte blocks, 5 x 5 source (2 x 2 blocks) into 8 x 8.
    std::vector<uint8_t> wide(64, 7), out(64, 0xEE);
    PadBlockCompressedImage(kTexFormatETC2_RGBA8, wide.data(), 5, 5, out.data(), 8, 8, true);
    EXPECT_EQ(out, wide);
}

TEST(BlockPaddingTest, ExpandsDXT1ToDXT5)
{
    std::vector<uint8_t> source(16);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i);
    std::vector<uint8_t> destination(48, 0xEE);
    ExpandDXT1ToDXT5Blocks(source.data(), 8, 4, destination.data(), 12);
    for (int block = 0; block < 2; ++block)
    {
        // Eight 0xFF bytes decode as opaque: equal alpha endpoints make index 7 mean 255, and all
        // index bits are set.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(destination[block * 16 + i], 0xFF);
        EXPECT_EQ(0, std::memcmp(&destination[block * 16 + 8], &source[block * 8], 8));
    }
    // The destination is three blocks wide and the source two, so the third block is not touched.
    EXPECT_EQ(destination[32], 0xEE);
}

TEST(EdgePaddingTest, ReplicatesTheLastColumnAndRow)
{
    PixelBuffer image(kTexFormatAlpha8, 4, 3, 1);
    // Rows are 4 pixels plus one padding byte, the 9s, which must survive. The valid area is 2 x
    // 2; row 2 repeats row 1 after its columns were extended, giving 3, 4, 4, 4.
    image.bytes = {1, 2, 0, 0, 9, 3, 4, 0, 0, 9, 0, 0, 0, 0, 9};
    PadImageByReplicatingEdges(ImageReference(kTexFormatAlpha8, 4, 3, 5, image.bytes.data()), 2, 2);
    EXPECT_EQ(image.bytes, (std::vector<uint8_t>{1, 2, 2, 2, 9, 3, 4, 4, 4, 9, 3, 4, 4, 4, 9}));
}

// The second image is 2^28 * 16 = 2^32 bytes in a single row, one more than 32 bits can express,
// so its row size must be checked apart from the total.
TEST(ImageTest, SizesBeyondMemoryGiveAnEmptyImage)
{
    EXPECT_TRUE(Image(1 << 20, 1 << 20, kTexFormatARGBFloat).IsEmpty()); // 16 TiB

    // Rows whose byte count does not fit the row-bytes field are refused before allocating.
    EXPECT_TRUE(Image(1 << 28, 1, kTexFormatARGBFloat).IsEmpty());
}
