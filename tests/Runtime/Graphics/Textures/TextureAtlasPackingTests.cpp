/*
 * Small textures are built, packed into one atlas by Texture2D::PackTextures, and the normalised
 * rectangles, atlas size, format and copied bytes are checked. NewTexture fills an input with one
 * repeated byte, so a single byte read from the atlas tells which input landed there. The tests
 * pass a size limit and a padding, then two flags that are set only where upload and dropping the
 * pixels are wanted. Rectangles are fractions of the atlas, so they are multiplied by its size to
 * get back to pixels.
 */
#include "TextureTestSupport.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class TextureAtlasPackingTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // Set after the base SetUp, which has already saved the capabilities, so TearDown puts the
        // previous value back.
        gGraphicsCaps.maxTextureSize = 4096;
    }

    // A texture filled with one byte value.
    Texture2D* NewTexture(int width, int height, uint32_t format, uint8_t fill, bool mips = false)
    {
        Texture2D* texture = Produce<Texture2D>();
        // The report about unreadable pixels quotes this name, and a test below compares that
        // text.
        texture->SetName("input");
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and does not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? 1 : 0, 1));
        std::memset(texture->GetImageData(), fill, size_t(texture->GetImageSize()));
        return texture;
    }
};

// A failure is reported at a line in this helper, so the label in what tells the caller's
// rectangles apart.
void ExpectRect(const Rectf& rect, float x, float y, float width, float height, const char* what)
{
    EXPECT_FLOAT_EQ(rect.x, x) << what;
    EXPECT_FLOAT_EQ(rect.y, y) << what;
    EXPECT_FLOAT_EQ(rect.width, width) << what;
    EXPECT_FLOAT_EQ(rect.height, height) << what;
}
} // namespace

// Four squares of 256 x 256 hold 262144 pixels, exactly 512 x 512, so the atlas has no room left
// over. Which input gets which quarter is left open.
TEST_F(TextureAtlasPackingTest, FourEqualSquaresFillTheQuarters)
{
    Texture2D* inputs[4];
    for (int i = 0; i < 4; ++i)
        inputs[i] = NewTexture(256, 256, kTexFormatARGB32, uint8_t(0x10 * (i + 1)));
    Texture2D* atlas = Produce<Texture2D>();
    Rectf rects[4];
    ASSERT_TRUE(Texture2D::PackTextures(*atlas, 2048, 4, inputs, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 512);
    EXPECT_EQ(atlas->GetDataHeight(), 512);
    EXPECT_EQ(atlas->GetTextureFormat(), uint32_t(kTexFormatARGB32));
    bool seen[2][2] = {};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(rects[i].width, 0.5f);
        EXPECT_FLOAT_EQ(rects[i].height, 0.5f);
        // A corner at 0 or 0.5 becomes index 0 or 1, so each rectangle names one cell of the 2 x 2
        // grid.
        const int qx = int(rects[i].x * 2), qy = int(rects[i].y * 2);
        // Four inputs with no cell taken twice must cover all four quarters.
        EXPECT_FALSE(seen[qx][qy]);
        seen[qx][qy] = true;
        // The input's pixels sit in its rectangle.
        const int x = qx * 256 + 10, y = qy * 256 + 10;
        // Four bytes per pixel and 512 pixels per row: for qx = 1, qy = 0 the sample is pixel
        // (266, 10), at byte (10 * 512 + 266) * 4 = 21544.
        EXPECT_EQ(atlas->GetImageData()[(y * 512 + x) * 4], 0x10 * (i + 1)) << i;
    }
}

TEST_F(TextureAtlasPackingTest, RepeatsShareAPlaceAndMissingInputsGetEmptyRects)
{
    Texture2D* a = NewTexture(64, 64, kTexFormatRGBA32, 1);
    Texture2D* b = NewTexture(32, 32, kTexFormatRGBA32, 2);
    // Input a stands at 0, 3 and 5, but its area counts once in the size worked out below.
    Texture2D* inputs[6] = {a, nullptr, b, a, nullptr, a};
    Texture2D* atlas = Produce<Texture2D>();
    Rectf rects[6];
    // Nonzero values beforehand, so the zero rectangles expected for null inputs must have been
    // written by the call.
    for (Rectf& r : rects)
        r = Rectf(9, 9, 9, 9);
    ASSERT_TRUE(Texture2D::PackTextures(*atlas, 2048, 6, inputs, rects, 0, false, false));
    ExpectRect(rects[1], 0, 0, 0, 0, "missing");
    ExpectRect(rects[4], 0, 0, 0, 0, "missing");
    for (int i : {3, 5})
        ExpectRect(rects[i], rects[0].x, rects[0].y, rects[0].width, rects[0].height, "repeat");
    // S = 64 * 64 + 32 * 32 = 5120: sqrt 71 -> width 128, 5120 / 128 = 40 -> height 64.
    EXPECT_EQ(atlas->GetDataWidth(), 128);
    EXPECT_EQ(atlas->GetDataHeight(), 64);
    ExpectRect(rects[0], 0, 0, 0.5f, 1.0f, "largest first");
    // It starts at pixel 64 of 128, right after the larger input, and covers 32 / 128 of the width
    // and 32 / 64 of the height.
    ExpectRect(rects[2], 0.5f, 0, 0.25f, 0.5f, "then the smaller one");
}

TEST_F(TextureAtlasPackingTest, PaddingSeparatesTheInputs)
{
    Texture2D* inputs[2] = {NewTexture(30, 30, kTexFormatRGBA32, 5), NewTexture(30, 30, kTexFormatRGBA32, 6)};
    Texture2D* atlas = Produce<Texture2D>();
    Rectf rects[2];
    ASSERT_TRUE(Texture2D::PackTextures(*atlas, 2048, 2, inputs, rects, 2, false, false));
    // One of the two differences is the gap, whichever input comes first on this axis; the maximum
    // picks it. Both are negative when the inputs overlap on the axis.
    const float gapX = std::max(rects[1].x - (rects[0].x + rects[0].width), rects[0].x - (rects[1].x + rects[1].width));
    const float gapY = std::max(rects[1].y - (rects[0].y + rects[0].height), rects[0].y - (rects[1].y + rects[1].height));
    // One separated axis is enough, since the inputs may lie side by side or one above the other.
    // With starts at 0 and 32 in a width of 64, the gap is 2 / 64, or 2 pixels.
    EXPECT_TRUE(gapX * atlas->GetDataWidth() >= 2.0f || gapY * atlas->GetDataHeight() >= 2.0f);
}

TEST_F(TextureAtlasPackingTest, InputsLargerThanTheAtlasAreShrunk)
{
    // Two 64 x 64 inputs into at most 64 x 64 cannot fit until they are reduced to 3/4 per attempt.
    Texture2D* inputs[2] = {NewTexture(64, 64, kTexFormatDXT1, 0), NewTexture(64, 64, kTexFormatDXT1, 0)};
    Texture2D* atlas = Produce<Texture2D>();
    Rectf rects[2];
    ASSERT_TRUE(Texture2D::PackTextures(*atlas, 64, 2, inputs, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 64);
    EXPECT_EQ(atlas->GetDataHeight(), 64);
    // 64 -> 48 -> 36 -> 27 -> 20: two 36-wide fit in neither direction, two 27-wide do.
    EXPECT_FLOAT_EQ(rects[0].width, 27.0f / 64.0f);
    // A side of 27 is not a multiple of the 4-pixel DXT block, and the atlas comes out
    // uncompressed although both inputs are DXT1.
    EXPECT_EQ(atlas->GetTextureFormat(), uint32_t(kTexFormatARGB32)) << "the block path is abandoned";
}

TEST_F(TextureAtlasPackingTest, DxtInputsKeepTheirBlocks)
{
    Texture2D* dxt1 = NewTexture(8, 8, kTexFormatDXT1, 0x11);
    Texture2D* dxt5 = NewTexture(8, 8, kTexFormatDXT5, 0x22);
    {
        Texture2D* inputs[2] = {dxt1, NewTexture(8, 8, kTexFormatDXT1, 0x33)};
        Texture2D* atlas = Produce<Texture2D>();
        Rectf rects[2];
        ASSERT_TRUE(Texture2D::PackTextures(*atlas, 2048, 2, inputs, rects, 0, false, false));
        EXPECT_EQ(atlas->GetTextureFormat(), uint32_t(kTexFormatDXT1));
        EXPECT_EQ(atlas->GetDataWidth(), 16);
        EXPECT_EQ(atlas->GetDataHeight(), 8);
        // Block (0, 0) of the first input and block (2, 0) of the second.
        EXPECT_EQ(atlas->GetImageData()[0], 0x11);
        // A DXT1 block takes 8 bytes and covers 4 x 4 pixels, so the second 8-pixel input starts
        // two blocks into the top row, at byte 16.
        EXPECT_EQ(atlas->GetImageData()[2 * 8], 0x33);
    }
    Texture2D* inputs[2] = {dxt1, dxt5};
    Texture2D* atlas = Produce<Texture2D>();
    Rectf rects[2];
    ASSERT_TRUE(Texture2D::PackTextures(*atlas, 2048, 2, inputs, rects, 0, false, false));
    EXPECT_EQ(atlas->GetTextureFormat(), uint32_t(kTexFormatDXT5));
    // The DXT1 input's blocks gain an opaque alpha block.
    const int dxt1Block = rects[0].x == 0.0f ? 0 : 2;
    // A DXT5 block takes 16 bytes, 8 of alpha and then 8 of colour, so the first byte belongs to
    // alpha and the DXT1 data follows at offset 8.
    EXPECT_EQ(atlas->GetImageData()[dxt1Block * 16], 0xFF);
    EXPECT_EQ(atlas->GetImageData()[dxt1Block * 16 + 8], 0x11);
}

TEST_F(TextureAtlasPackingTest, InputWithoutPixelsInBlockModeIsReportedAndLeftEmpty)
{
    Texture2D* dropped = NewTexture(8, 8, kTexFormatDXT1, 0x44);
    dropped->Apply(false, true);
    // The rest of the test depends on Apply having dropped the pixels, hence an ASSERT.
    ASSERT_EQ(dropped->GetImageData(), nullptr);
    Texture2D* inputs[2] = {NewTexture(8, 8, kTexFormatDXT1, 0x55), dropped};
    Texture2D* atlas = Produce<Texture2D>();
    Rectf rects[2];
    ConsoleCapture console;
    // One unreadable input does not fail the packing: the call still returns true and the problem
    // shows only in the console.
    EXPECT_TRUE(Texture2D::PackTextures(*atlas, 2048, 2, inputs, rects, 0, false, false));
    EXPECT_TRUE(console.HasReport("Could not read texture data for texture 'input'. Make sure that the texture was "
                                  "built with read/write access\n"));
}

TEST_F(TextureAtlasPackingTest, ApplyUploadsAndNothingToPackStillApplies)
{
    Texture2D* inputs[2] = {NewTexture(16, 16, kTexFormatRGB24, 7, true), nullptr};
    Texture2D* atlas = Produce<Texture2D>();
    Rectf rects[2];
    // Forgets earlier device calls, so an upload found below comes from the packing itself.
    device.ClearCalls();
    ASSERT_TRUE(Texture2D::PackTextures(*atlas, 2048, 2, inputs, rects, 0, true, true));
    EXPECT_TRUE(atlas->HasMipMap());
    EXPECT_FALSE(atlas->IsReadable());
    EXPECT_FALSE(CallsNamed("UploadTexture2D").empty());

    Texture2D* none[1] = {nullptr};
    Rectf rect;
    // Packs into the atlas that has just become non-readable; with only a null input the call
    // still succeeds and clears the rectangle.
    EXPECT_TRUE(Texture2D::PackTextures(*atlas, 2048, 1, none, &rect, 0, false, false));
    ExpectRect(rect, 0, 0, 0, 0, "missing");
}
