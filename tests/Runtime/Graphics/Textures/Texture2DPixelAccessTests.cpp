/*
 * Checks the calls that let a script read and write a 2D texture's pixels: single pixels, blocks,
 * whole levels, read-back from the screen and image encoding. They work on the texture's copy in
 * main memory, so tests also cover a texture that has dropped it or never had one. Bad arguments
 * are answered with a console message and leave the pixels alone. Read-back tests replace the
 * graphics device with one that records the clipped rectangle and fills it with known bytes.
 */
#include "TextureTestSupport.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
class Texture2DPixelAccessTest : public TextureTest
{
protected:
    Texture2D* NewTexture(int width, int height, uint32_t format, bool mips = false)
    {
        Texture2D* texture = Produce<Texture2D>();
        // The name appears in the messages the tests compare, so it has to stay as it is.
        texture->SetName("tex");
        // This is EXPECT and not ASSERT because ASSERT returns without a value, which a function
        // returning a pointer does not allow.
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? 1 : 0, 1));
        return texture;
    }
};

// A device whose read-back writes a known byte into the rectangle it is asked for.
struct ReadbackDevice : RecordingGfxDevice
{
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override
    {
        // The base class records the arguments, and the tests compare them as text.
        RecordingGfxDevice::ReadbackImage(image, left, bottom, width, height, destX, destY);
        // Clipping keeps the fill inside the image. The clipped reference points into the same
        // pixels, so writing through it changes the image itself.
        const ImageReference target = image.ClipRect(destX, destY, width, height);
        const int bpp = target.GetFormat() == kTexFormatRGB24 ? 3 : 4;
        // Each row gets its own byte, 0x40, 0x41 and so on, which makes a vertical flip visible.
        // Rows are stepped by the image's row size, while only the rectangle's width is filled.
        for (int y = 0; y < target.GetHeight(); ++y)
            std::memset(target.GetImageData() + y * target.GetRowBytes(), 0x40 + y, size_t(target.GetWidth()) * bpp);
        return true;
    }
};

const char* const kNotReadable = "Texture 'tex' is not readable, the texture memory can not be accessed from scripts. "
                                 "Mark the texture as readable when its data is built.";
} // namespace

TEST_F(Texture2DPixelAccessTest, PixelsWrittenAreReadBack)
{
    // The formats differ in channel order and in having alpha, yet the colours read back must be
    // the same.
    for (uint32_t format : {kTexFormatARGB32, kTexFormatRGBA32, kTexFormatRGB24})
    {
        Texture2D* texture = NewTexture(4, 4, format, true);
        const ColorRGBAf red(1, 0, 0, 1);
        // The image index comes first, so this writes column 1, row 2.
        texture->SetPixel(0, 1, 2, red);
        std::vector<ColorRGBAf> block(4);
        // The block starts at that pixel, which makes it entry 0, and it reaches exactly to the
        // texture's top right corner.
        ASSERT_TRUE(texture->GetPixels(1, 2, 2, 2, 0, block.data(), 0));
        EXPECT_EQ(block[0].r, 1.0f) << format;
        EXPECT_EQ(block[0].g, 0.0f) << format;

        // A block on mip level 1 (2 x 2).
        const std::vector<ColorRGBAf> blue(4, ColorRGBAf(0, 0, 1, 1));
        // The 4 is the number of colours in the array, followed by mip level 1 and image 0.
        texture->SetPixels(0, 0, 2, 2, 4, blue.data(), 1, 0);
        std::vector<ColorRGBAf> level(4);
        ASSERT_TRUE(texture->GetPixels(0, 0, 2, 2, 1, level.data(), 0));
        EXPECT_EQ(level[3].b, 1.0f) << format;

        std::vector<ColorRGBA32> colours(16);
        // Level 0 must still hold the red pixel after level 1 was written. Row 2, column 1 is
        // entry 2 * 4 + 1 = 9, and its alpha is 255 even for RGB24, which stores none.
        ASSERT_TRUE(texture->GetPixels32(0, colours.data()));
        EXPECT_EQ(colours[2 * 4 + 1].r, 255) << format;
        EXPECT_EQ(colours[2 * 4 + 1].g, 0) << format;
        EXPECT_EQ(colours[2 * 4 + 1].a, 255) << format;
    }
}

TEST_F(Texture2DPixelAccessTest, ChecksStopTheOperationWithTheirMessage)
{
    // There are no mip levels, so that level 1 is out of range below.
    Texture2D* texture = NewTexture(4, 4, kTexFormatRGBA32, false);
    const ColorRGBAf colour(0.5f, 0.5f, 0.5f, 1);
    std::vector<ColorRGBAf> block(16);
    struct Case
    {
        const char* name;
        // The calls capture the texture and the buffers, which a plain function pointer could not
        // do.
        std::function<void()> call;
        const char* message;
    };
    // A texture with one image has 0 as its only valid index, hence the range 0 - 0. The short
    // array has 3 colours for 16 pixels, and the read that is out of bounds starts at column 4 of
    // a texture 4 wide.
    const Case cases[] = {
        {"SetPixel on image 1", [&] { texture->SetPixel(1, 0, 0, colour); },
         "SetPixel called on an undefined image (valid values are 0 - 0"},
        {"SetPixels on image -1", [&] { texture->SetPixels(0, 0, 1, 1, 1, &colour, 0, -1); },
         "SetPixels called on an undefined image (valid values are 0 - 0"},
        {"GetPixels on image 2", [&] { EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, block.data(), 2)); },
         "GetPixels called on an undefined image (valid values are 0 - 0"},
        {"GetPixelBilinear on image 1", [&] { texture->GetPixelBilinear(1, 0, 0); },
         "GetPixelBilinear called on an undefined image (valid values are 0 - 0"},
        {"GetPixels on mip 1 without mips", [&] { EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 1, block.data(), 0)); },
         "Invalid mip level"},
        {"SetPixels with a short array", [&] { texture->SetPixels(0, 0, 4, 4, 3, block.data(), 0, 0); },
         "Array size must be at least width*height"},
        {"ReadPixels out of bounds", [&] { texture->ReadPixels(0, 0, 0, 4, 4, 4, 0, false, false); },
         "Trying to read pixels out of bounds"},
        {"ReadPixels negative size", [&] { texture->ReadPixels(0, 0, 0, -1, 4, 0, 0, false, false); },
         "Negative read pixels rectangle width|height"},
        {"ReadPixels on RGBA32", [&] { texture->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false); },
         "Unsupported image format - the texture needs to be ARGB32 or RGB24"},
        {"ReadPixels on image 3", [&] { texture->ReadPixels(3, 0, 0, 4, 4, 0, 0, false, false); },
         "ReadPixels called on undefined image 3 (valid values are 0 - 0"},
    };
    for (const Case& c : cases)
    {
        // The copy is taken anew for each case, so a stray write is blamed on the call that made
        // it.
        std::vector<uint8_t> before(texture->GetImageData(), texture->GetImageData() + texture->GetImageSize());
        ConsoleCapture console;
        c.call();
        EXPECT_TRUE(console.HasReport(c.message)) << c.name;
        EXPECT_EQ(std::memcmp(before.data(), texture->GetImageData(), before.size()), 0) << c.name;
    }
}

TEST_F(Texture2DPixelAccessTest, WithoutACpuCopy)
{
    Texture2D* texture = NewTexture(4, 4, kTexFormatRGBA32);
    // The second argument drops the copy in main memory once the texture is uploaded.
    texture->Apply(false, true);
    ASSERT_EQ(texture->GetImageData(), nullptr);
    std::vector<ColorRGBAf> block(4);
    {
        ConsoleCapture console;
        // An empty block succeeds before the check for readable data, without any message.
        EXPECT_TRUE(texture->GetPixels(0, 0, 0, 4, 0, block.data(), 0)) << "a 0-wide block needs no pixels";
        EXPECT_TRUE(console.Reports().empty());
    }
    ConsoleCapture console;
    // The failed lookup still has to return a colour, and it returns opaque white.
    const ColorRGBAf colour = texture->GetPixelBilinear(0, 0.5f, 0.5f);
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.a, 1.0f);
    EXPECT_TRUE(console.HasReport(kNotReadable));
    std::vector<ColorRGBA32> colours(16);
    EXPECT_FALSE(texture->GetPixels32(0, colours.data()));

    // This texture was never initialised, which is a different case from one that gave up its
    // copy, and it has a message of its own.
    Texture2D* readable = Produce<Texture2D>();
    readable->SetName("tex");
    ConsoleCapture second;
    readable->SetPixel(0, 0, 0, colour);
    EXPECT_TRUE(second.HasReport("Texture 'tex' has no data"));
}

TEST_F(Texture2DPixelAccessTest, CompressedTexturesDecodeForPixels32AndRefuseEncoding)
{
    Texture2D* texture = NewTexture(8, 8, kTexFormatDXT1);
    // Every block: colour 0 = white, colour 1 = black, all indices 0 -> white.
    for (int i = 0; i < texture->GetImageSize(); i += 8)
    {
        // A DXT1 block is 8 bytes for 4x4 pixels: two 16-bit colours, then the indices. The 8x8
        // texture has four such blocks, 32 bytes.
        const uint8_t block[8] = {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};
        std::memcpy(texture->GetImageData() + i, block, 8);
    }
    std::vector<ColorRGBA32> colours(64);
    ASSERT_TRUE(texture->GetPixels32(0, colours.data()));
    // The last pixel lies in the last block, so decoding has to get through the whole level.
    EXPECT_EQ(colours[63].r, 255);
    EXPECT_EQ(colours[63].a, 255);

    std::vector<uint8_t> bytes;
    ConsoleCapture console;
    EXPECT_FALSE(texture->EncodeToPNG(bytes));
    EXPECT_TRUE(console.HasReport("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8"));
    EXPECT_TRUE(bytes.empty());
    // Writing a single pixel is refused with the same message as encoding, so the count rises from
    // 1 to 2.
    texture->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(console.CountReports("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8"), 2);
}

// PVRTC levels go through the software decoder: an 8x8 level decodes straight into the destination; a
// 4x4 level lies below the 8x8 footprint and is decoded into scratch first, then cut to the raised size.
TEST_F(Texture2DPixelAccessTest, PVRTCLevelsDecodeForPixels32)
{
    // Colour word: A = opaque red (low half, mode bit 0), B = opaque green (high half).
    const uint32_t colour = (0x8000u | 31u << 10) | (0x8000u | 31u << 5) << 16;
    struct Case
    {
        int side;
        uint32_t modulation; // 0 picks A for every pixel, all ones picks B
        ColorRGBA32 expected;
    };
    const Case cases[] = {
        {8, 0x00000000u, ColorRGBA32(255, 0, 0, 255)},
        {8, 0xFFFFFFFFu, ColorRGBA32(0, 255, 0, 255)},
        {4, 0xFFFFFFFFu, ColorRGBA32(0, 255, 0, 255)},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = NewTexture(c.side, c.side, kTexFormatPVRTC_RGB4);
        // A block is 8 bytes, the modulation word and then the colour word, each low byte first.
        // The colour word here is 0x83E0FC00, stored as 00 FC E0 83. All blocks are equal, so
        // blending between neighbouring blocks cannot change the colours.
        for (int i = 0; i + 8 <= texture->GetImageSize(); i += 8)
            for (int b = 0; b < 4; ++b)
            {
                texture->GetImageData()[i + b] = uint8_t(c.modulation >> (8 * b));
                texture->GetImageData()[i + 4 + b] = uint8_t(colour >> (8 * b));
            }
        // The starting value matches no expected colour, so an entry left unwritten is noticed.
        // All 64 entries are checked even for side 4: the output has the raised 8x8 size, and a
        // buffer for 16 pixels would be too small.
        std::vector<ColorRGBA32> colours(64, ColorRGBA32(1, 2, 3, 4));
        ASSERT_TRUE(texture->GetPixels32(0, colours.data())) << "side " << c.side;
        for (int p = 0; p < 64; ++p)
        {
            const ColorRGBA32 got = colours[p];
            ASSERT_TRUE(got.r == c.expected.r && got.g == c.expected.g && got.b == c.expected.b &&
                        got.a == c.expected.a)
                << "side " << c.side << " pixel " << p << ": " << int(got.r) << "," << int(got.g) << ","
                << int(got.b) << "," << int(got.a);
        }
    }
}

TEST_F(Texture2DPixelAccessTest, ReadPixelsClipsToTheSourceAndTheTexture)
{
    // The device is declared before the guard that installs it, so it is still alive when the
    // guard is destroyed.
    ReadbackDevice readback;
    ScopedGfxDevice install(&readback);
    struct Case
    {
        int x, width, destinationX;
        const char* expected;
    };
    // A left edge of -10 cuts 10 columns, leaving 90, and the destination is not shifted. At
    // destination column 250 of a 256-wide texture there is room for 6. The last case fits and
    // passes unchanged.
    const Case cases[] = {
        {-10, 100, 0, "0, 0, 90, 4, 0, 0"},
        {0, 100, 250, "0, 0, 6, 4, 250, 0"},
        {5, 10, 3, "5, 0, 10, 4, 3, 0"},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = NewTexture(256, 8, kTexFormatRGB24);
        // Calls made while creating the texture are dropped before the read.
        readback.ClearCalls();
        texture->ReadPixels(0, c.x, 0, c.width, 4, c.destinationX, 0, false, false);
        std::vector<std::string> calls;
        for (const RecordingGfxDevice::Call& call : readback.GetCalls())
            if (call.name == "ReadbackImage")
                calls.push_back(call.arguments);
        ASSERT_EQ(calls.size(), 1u) << c.x;
        EXPECT_EQ(calls[0], c.expected);
    }

    // Flip turns the written rows upside down.
    Texture2D* texture = NewTexture(4, 4, kTexFormatARGB32);
    texture->ReadPixels(0, 0, 0, 4, 2, 0, 0, true, false);
    // A row is 16 bytes, so byte 16 begins the second row. Two rows were read, 0x40 then 0x41, and
    // the flip swaps just these two.
    EXPECT_EQ(texture->GetImageData()[0], 0x41);
    EXPECT_EQ(texture->GetImageData()[16], 0x40);
}

// Reading the back buffer outside a frame warns and still reads; the back buffer is read relative to the
// window's origin, a render texture is not.
TEST_F(Texture2DPixelAccessTest, ReadPixelsOfTheBackBufferWarnsOutsideAFrameAndOffsetsByTheWindow)
{
    // The frame state is kept in a plain flag, so the test decides when the device counts as
    // inside a frame.
    struct FrameDevice : ReadbackDevice
    {
        bool inside = false;
        void BeginFrame() override { inside = true; }
        void EndFrame() override { inside = false; }
        bool IsInsideFrame() const override { return inside; }
    };
    FrameDevice frames;
    ScopedGfxDevice install(&frames);
    ScopedInstall<WindowRectangleSource> window(gWindowRectangle, [] { return Rectf(20.0f, 30.0f, 64.0f, 48.0f); });
    const char* const kOutsideFrame =
        "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.";
    Texture2D* texture = NewTexture(8, 8, kTexFormatARGB32);
    // The list is emptied after each look, so a check sees only the reads since the previous one.
    auto readback = [&] {
        std::vector<std::string> calls;
        for (const RecordingGfxDevice::Call& call : frames.GetCalls())
            if (call.name == "ReadbackImage")
                calls.push_back(call.arguments);
        frames.ClearCalls();
        return calls;
    };

    {
        ConsoleCapture console;
        // The window's origin is added to the rectangle: 1 + 20 = 21 and 2 + 30 = 32.
        texture->ReadPixels(0, 1, 2, 4, 4, 0, 0, false, false);
        EXPECT_TRUE(console.HasReport(kOutsideFrame));
        EXPECT_EQ(readback(), std::vector<std::string>{"21, 32, 4, 4, 0, 0"}) << "read all the same";
    }
    {
        frames.BeginFrame();
        ConsoleCapture console;
        texture->ReadPixels(0, 1, 2, 4, 4, 0, 0, false, false);
        EXPECT_FALSE(console.HasReport(kOutsideFrame));
        EXPECT_EQ(readback(), std::vector<std::string>{"21, 32, 4, 4, 0, 0"});
        frames.EndFrame();
    }
    {
        // A window origin left of the screen clips like a negative rectangle origin.
        ScopedInstall<WindowRectangleSource> left(gWindowRectangle, [] { return Rectf(-3.0f, 0.0f, 64.0f, 48.0f); });
        // The left edge becomes 1 - 3 = -2, so two columns fall away and the read is 2 wide from
        // column 0.
        texture->ReadPixels(0, 1, 0, 4, 4, 0, 0, false, false);
        EXPECT_EQ(readback(), std::vector<std::string>{"0, 0, 2, 4, 0, 0"});
    }

    // This fixture does not prepare the device for render textures, so the capabilities are set
    // before one is created.
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.maxRenderBufferSize = 4096;
    gGraphicsCaps.npotRenderTextureSupport = 2;
    for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
        supported = true;
    RenderTexture* target = Produce<RenderTexture>();
    target->SetWidth(16);
    target->SetHeight(16);
    target->PostLoad(4);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    // Making the target active records calls too; they are dropped so that the read stands alone.
    frames.ClearCalls();
    ConsoleCapture console;
    texture->ReadPixels(0, 1, 2, 4, 4, 0, 0, false, false);
    // The back buffer is restored before the checks, so the target is not left active if one of
    // them fails.
    RenderTexture::SetActive(nullptr);
    EXPECT_FALSE(console.HasReport(kOutsideFrame)) << "a render texture is read outside frames too";
    EXPECT_EQ(readback(), std::vector<std::string>{"1, 2, 4, 4, 0, 0"});
}

TEST_F(Texture2DPixelAccessTest, EncodedBytesDecodeToTheSamePixels)
{
    // With a width of 5, a row is 15 bytes, no multiple of four, which would expose wrong
    // assumptions about row padding.
    Texture2D* texture = NewTexture(5, 3, kTexFormatRGB24);
    for (int i = 0; i < texture->GetImageSize(); ++i)
        texture->GetImageData()[i] = uint8_t(i * 7);
    std::vector<uint8_t> png;
    ASSERT_TRUE(texture->EncodeToPNG(png));
    // The size of 1x1 is deliberately wrong: loading has to replace it with the 5x3 of the image.
    Texture2D* decoded = NewTexture(1, 1, kTexFormatRGB24);
    ASSERT_TRUE(decoded->LoadImageFromMemory(png.data(), png.size(), false, false));
    std::vector<ColorRGBA32> a(15), b(15);
    ASSERT_TRUE(texture->GetPixels32(0, a.data()));
    ASSERT_TRUE(decoded->GetPixels32(0, b.data()));
    // PNG loses nothing, so the pixels must agree exactly. JPEG is lossy, so for it only success
    // and some output are checked.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0);
    std::vector<uint8_t> jpeg;
    EXPECT_TRUE(texture->EncodeToJPG(jpeg, 50));
    EXPECT_FALSE(jpeg.empty());
}
