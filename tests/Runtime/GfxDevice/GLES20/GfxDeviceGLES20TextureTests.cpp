// Texture upload of the OpenGL ES 2.0 device: each format is uploaded as a small solid image, drawn with
// a replace combiner and read back. Formats the GPU lacks go through conversion or decompression.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/GfxDevice/GLES20/TextureFormatsGLES20.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cstring>

namespace
{

class GLES20TextureTest : public GLES20DeviceTest
{
protected:
    // Uploads a 4x4 image whose pixels all are `pixel` (bytes of the format), draws it over the target and
    // answers the pixel in the middle.
    std::array<int, 4> DrawSolid(uint32_t format, const std::vector<uint8_t>& pixel, uint32_t colorCombiner,
                                 uint32_t alphaCombiner)
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < 16; ++i)
            data.insert(data.end(), pixel.begin(), pixel.end());
        return DrawImage(format, data, 4, colorCombiner, alphaCombiner);
    }
    std::array<int, 4> DrawImage(uint32_t format, const std::vector<uint8_t>& data, int size, uint32_t colorCombiner,
                                 uint32_t alphaCombiner)
    {
        const TextureID texture = GfxDevice::CreateTextureID();
        Device().UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), size, size, format, 1, 1, 0, 0, 0);
        Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
        UseTextureStage(texture, colorCombiner, alphaCombiner);
        ClearTo(0, 0, 0, 0);
        DrawFullQuad(kWhite);
        const std::array<int, 4> result = Pixel(16, 16);
        Device().DeleteTexture(texture);
        EXPECT_EQ(GLTextureName(texture), 0u);
        return result;
    }
};

TEST_F(GLES20TextureTest, UncompressedFormatsUploadWithTheirColours)
{
    const struct
    {
        uint32_t format;
        std::vector<uint8_t> pixel;
        std::array<int, 4> expected;
    } cases[] = {
        {4, {255, 128, 0, 255}, {255, 128, 0, 255}},      // RGBA32
        {3, {0, 128, 255}, {0, 128, 255, 255}},           // RGB24
        {5, {255, 10, 20, 30}, {10, 20, 30, 255}},        // ARGB32: converted to RGBA32
        {14, {30, 20, 10, 255}, {10, 20, 30, 255}},       // BGRA32 with GL_BGRA_EXT
        {7, {0x00, 0xF8}, {255, 0, 0, 255}},              // RGB565 red
        {13, {0x0F, 0xF0}, {255, 0, 0, 255}},             // RGBA4444 red, alpha 15
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        ExpectNear(DrawSolid(c.format, c.pixel, kReplaceTexture, kReplaceTexture), c.expected, 3);
    }
}

TEST_F(GLES20TextureTest, AlphaTextureGivesItsAlpha)
{
    const std::array<int, 4> pixel = DrawSolid(1, {200}, kReplaceTextureAlpha, kReplaceTextureAlpha);
    ExpectNear(pixel, {200, 200, 200, 200}, 2);
}

// One 4x4 DXT1 block of a single RGB565 colour, and a DXT5 block with alpha.
std::vector<uint8_t> DXT1Block(uint16_t color)
{
    return {uint8_t(color & 0xFF), uint8_t(color >> 8), uint8_t(color & 0xFF), uint8_t(color >> 8), 0, 0, 0, 0};
}
std::vector<uint8_t> DXT5Block(uint8_t alpha, uint16_t color)
{
    std::vector<uint8_t> block = {alpha, alpha, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> colorBlock = DXT1Block(color);
    block.insert(block.end(), colorBlock.begin(), colorBlock.end());
    return block;
}

TEST_F(GLES20TextureTest, CompressedFormatsUploadNativelyOrDecompressed)
{
    ASSERT_TRUE(gGraphicsCaps.supportsTextureFormat[10]) << "Mesa announces S3TC";
    ExpectNear(DrawImage(10, DXT1Block(0x001F), 4, kReplaceTexture, kReplaceTexture), {0, 0, 255, 255}, 3);

    // Without the extension the block is decoded on the CPU, as RGBA, with no byte swap.
    gGraphicsCaps.supportsTextureFormat[12] = false;
    ConsoleCapture console;
    const std::array<int, 4> pixel = DrawImage(12, DXT5Block(128, 0xF800), 4, kReplaceTexture, kReplaceTexture);
    gGraphicsCaps.supportsTextureFormat[12] = true;
    ExpectNear(pixel, {255, 0, 0, 128}, 3);
    EXPECT_EQ(console.LinesContaining("WARNING: DXT texture format is not supported, decompressing texture\n"), 1);
    EXPECT_TRUE(console.Reports().empty());
}

// An 8x8 PVRTC image at 4 bits per pixel: 2x2 blocks, every one with the same colour word and all
// modulation weights 0, so that every pixel is colour A.
std::vector<uint8_t> PVRTC4Image(uint32_t colorWord)
{
    std::vector<uint8_t> image;
    for (int block = 0; block < 4; ++block)
        for (uint32_t word : {0u, colorWord})
            for (int byte = 0; byte < 4; ++byte)
                image.push_back(uint8_t(word >> (8 * byte)));
    return image;
}

TEST_F(GLES20TextureTest, PVRTCWithoutTheExtensionIsDecodedOnTheCPU)
{
    ASSERT_FALSE(gGraphicsCaps.supportsTextureFormat[32]) << "Mesa has no PVRTC";
    // Opaque red (5-5-4 bits) in both colours.
    constexpr uint32_t kOpaqueRed = 0xFC00FC00u;
    // Translucent red: alpha 3 of 7, red 15 of 15 (3-4-4-3 bits).
    constexpr uint32_t kTranslucentRed = 0x3F003F00u;
    ConsoleCapture console;
    ExpectNear(DrawImage(33, PVRTC4Image(kOpaqueRed), 8, kReplaceTexture, kReplaceTexture), {255, 0, 0, 255}, 3);
    const std::array<int, 4> translucent =
        DrawImage(33, PVRTC4Image(kTranslucentRed), 8, kReplaceTexture, kReplaceTexture);
    EXPECT_GT(translucent[0], 240);
    EXPECT_GT(translucent[3], 60);
    EXPECT_LT(translucent[3], 160);
    // The RGB form is opaque whatever the blocks say.
    ExpectNear(DrawImage(32, PVRTC4Image(kTranslucentRed), 8, kReplaceTexture, kReplaceTexture),
               {translucent[0], 0, 0, 255}, 1);
    EXPECT_EQ(console.LinesContaining("WARNING: PVRTC texture format is not supported, decompressing texture\n"), 3);
}

// A compressed format the device has no GL form for is decoded on the CPU without a warning.
TEST_F(GLES20TextureTest, ETC2IsDecodedOnTheCPUWithoutAWarning)
{
    ASSERT_FALSE(gGraphicsCaps.supportsTextureFormat[45]);
    // One ETC block in individual mode, every pixel green (base colour 15 of 15, no modifier).
    const std::vector<uint8_t> green = {0x00, 0xFF, 0x00, 0, 0, 0, 0, 0};
    ConsoleCapture console;
    ExpectNear(DrawImage(45, green, 4, kReplaceTexture, kReplaceTexture), {2, 255, 2, 255}, 3);
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
    EXPECT_TRUE(console.Reports().empty());
}

TEST_F(GLES20TextureTest, LevelSizesOfCompressedFormats)
{
    EXPECT_EQ(GetCompressedLevelSizeGLES20(33, 2, 2), 32u); // PVRTC 4 bits at 2x2
    EXPECT_EQ(GetCompressedLevelSizeGLES20(31, 2, 2), 32u); // PVRTC 2 bits at 2x2
    EXPECT_EQ(GetCompressedLevelSizeGLES20(10, 5, 5), 32u);
    EXPECT_EQ(GetCompressedLevelSizeGLES20(12, 4, 4), 16u);
    EXPECT_EQ(GetTextureFormatGLES20(14)->glFormat, 0x80E1u); // GL_BGRA_EXT
    EXPECT_EQ(GetTextureFormatGLES20(5)->glFormat, 0u);
    EXPECT_EQ(GetTextureFormatGLES20(5)->fallback, 4u);
}

TEST_F(GLES20TextureTest, BadUploadsAreReportedAndUploadNothing)
{
    ConsoleCapture console;
    const TextureID texture = GfxDevice::CreateTextureID();
    const std::vector<uint8_t> tooShort(10);
    Device().UploadTexture2D(texture, kTexDim2D, tooShort.data(), int(tooShort.size()), 4, 4, 4, 1, 1, 0, 0, 0);
    EXPECT_EQ(GLTextureName(texture), 0u);
    Device().UploadTexture2D(texture, kTexDim3D, tooShort.data(), int(tooShort.size()), 1, 1, 4, 1, 1, 0, 0, 0);
    EXPECT_TRUE(console.HasReport("Incorrect texture dimension! (dimension = 3)"));
    Device().UploadTexture3D(texture, nullptr, 0, 1, 1, 1, 4, 1, 0);
    EXPECT_TRUE(console.HasReport("3D textures are not supported by OpenGLES!"));
    EXPECT_EQ(GLTextureName(texture), 0u);
}

// The device's largest anisotropy is the driver's limit, which the per-texture value cannot be asked for.
TEST_F(GLES20TextureTest, MaximumAnisotropyIsTheDriversLimit)
{
    if (!gGraphicsCapsGLES.hasAnisoFilter)
        GTEST_SKIP() << "no anisotropic filtering on this driver";
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &limit);
    ASSERT_GT(limit, 1);
    EXPECT_EQ(gGraphicsCaps.maxAnisoLevel, limit);
}

TEST_F(GLES20TextureTest, SubImageUpdateReplacesARegion)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    std::vector<uint8_t> black(4 * 4 * 4, 0);
    Device().UploadTexture2D(texture, kTexDim2D, black.data(), int(black.size()), 4, 4, 4, 1, 1, 0, 0, 0);
    std::vector<uint8_t> green;
    for (int i = 0; i < 16; ++i)
        green.insert(green.end(), {0, 255, 0, 255});
    Device().UploadTextureSubData2D(texture, green.data(), int(green.size()), 0, 0, 0, 4, 4, 4, 0);
    Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
    UseTextureStage(texture, kReplaceTexture, kReplaceTexture);
    ClearTo(0, 0, 0, 0);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(16, 16), {0, 255, 0, 255});
}

TEST_F(GLES20TextureTest, CombinerModulatesTextureWithVertexColour)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    std::vector<uint8_t> data;
    for (int i = 0; i < 16; ++i)
        data.insert(data.end(), {255, 255, 128, 255});
    Device().UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 4, 4, 4, 1, 1, 0, 0, 0);
    Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
    const uint32_t modulate = CombinerWord(1, 1, 0, 0, 0); // texture * previous
    UseTextureStage(texture, modulate, modulate);
    ClearTo(0, 0, 0, 0);
    const float halfGreen[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    DrawFullQuad(halfGreen);
    ExpectNear(Pixel(16, 16), {128, 255, 128, 255}, 3);

    // Colour from the stage's constant, alpha from the texture.
    const float constant[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    UseTextureStage(texture, CombinerWord(0, 2, 0, 0, 0), kReplaceTexture, constant);
    ClearTo(0, 0, 0, 0);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(16, 16), {0, 0, 255, 255}, 3);
}

TEST_F(GLES20TextureTest, ReadbackConvertsIntoTheImageFormat)
{
    ClearTo(1.0f, 0.5f, 0.0f, 1.0f);
    std::vector<uint8_t> rgba(8 * 4 * 4, 7);
    ImageReference wide(4, 8, 4, 8 * 4, rgba.data());
    ASSERT_TRUE(Device().ReadbackImage(wide, 0, 0, 2, 2, 3, 1));
    EXPECT_EQ(rgba[(1 * 8 + 3) * 4 + 0], 255);
    EXPECT_EQ(rgba[(1 * 8 + 3) * 4 + 1], 128);
    EXPECT_EQ(rgba[(1 * 8 + 3) * 4 + 3], 255);
    EXPECT_EQ(rgba[0], 7); // outside the region: untouched

    std::vector<uint8_t> rgb(2 * 2 * 3, 0);
    ImageReference small(3, 2, 2, 6, rgb.data());
    ASSERT_TRUE(Device().ReadbackImage(small, 0, 0, 2, 2, 0, 0));
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 128);

    std::vector<uint8_t> floats(2 * 2 * 16, 0);
    ImageReference unreadable(6, 2, 2, 32, floats.data());
    EXPECT_FALSE(Device().ReadbackImage(unreadable, 0, 0, 2, 2, 0, 0));
}
} // namespace
