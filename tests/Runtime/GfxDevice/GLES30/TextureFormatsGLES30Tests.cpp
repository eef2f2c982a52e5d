// Texture formats and uploads of the OpenGL ES 3.0 device on Mesa: the format table, the four upload
// paths (as stored, compressed, converted, decoded on the CPU) with their console warnings, sRGB
// internal formats, skipped levels, sub-rectangles, cube faces, volumes and the bytes recorded for each
// texture. Pixels are read back by drawing the texture, or from a framebuffer that holds a face or slice.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/GfxDevice/GLES30/TextureFormatsGLES30.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
class GLES30TextureFormatTest : public GLES20DeviceTest
{
protected:
    host::GLESVersion DeviceVersion() const override { return host::GLESVersion::kGLES3; }

    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        m_SavedFormats.assign(std::begin(gGraphicsCaps.supportsTextureFormat), std::end(gGraphicsCaps.supportsTextureFormat));
    }
    void TearDown() override
    {
        std::copy(m_SavedFormats.begin(), m_SavedFormats.end(), gGraphicsCaps.supportsTextureFormat);
        GLES20DeviceTest::TearDown();
    }

    // Uploads the image (one level) and answers the pixel in the middle of a quad that shows it.
    std::array<int, 4> DrawUploaded(uint32_t format, const std::vector<uint8_t>& data, int size, int colorSpace = 0)
    {
        const TextureID texture = GfxDevice::CreateTextureID();
        Device().UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), size, size, format, 1, 0, 0, 0,
                                 colorSpace);
        const std::array<int, 4> pixel = DrawTexture(texture);
        Device().DeleteTexture(texture);
        return pixel;
    }
    std::array<int, 4> DrawTexture(TextureID texture, int x = 16, int y = 16)
    {
        Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
        UseTextureStage(texture, kReplaceTexture, kReplaceTexture);
        ClearTo(0, 0, 0, 0);
        DrawFullQuad(kWhite);
        return Pixel(x, y);
    }

    // Reads one texel of a level of a 2D, cube face or volume slice through a framebuffer.
    std::array<int, 4> ReadTexel(TextureID texture, GLenum target, int level, int layer, int x, int y)
    {
        GLuint framebuffer = 0;
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        if (target == GL_TEXTURE_3D)
            glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLTextureName(texture), level, layer);
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, GLTextureName(texture), level);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        glDeleteFramebuffers(1, &framebuffer);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    static std::vector<uint8_t> Solid(int pixels, std::vector<uint8_t> pixel)
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < pixels; ++i)
            data.insert(data.end(), pixel.begin(), pixel.end());
        return data;
    }

    std::vector<bool> m_SavedFormats;
};

// One 4x4 block of a single colour: DXT1 (RGB565), DXT5 (alpha first), and ETC in individual mode with
// all pixel indices 0 (each 4-bit channel times 17, plus 2 from modifier table 0).
std::vector<uint8_t> DXT1Solid(uint16_t color)
{
    return {uint8_t(color & 0xFF), uint8_t(color >> 8), uint8_t(color & 0xFF), uint8_t(color >> 8), 0, 0, 0, 0};
}
std::vector<uint8_t> DXT5Solid(uint8_t alpha, uint16_t color)
{
    std::vector<uint8_t> block = {alpha, alpha, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> colorBlock = DXT1Solid(color);
    block.insert(block.end(), colorBlock.begin(), colorBlock.end());
    return block;
}
std::vector<uint8_t> ETCSolid(uint8_t r4, uint8_t g4, uint8_t b4)
{
    return {uint8_t(r4 << 4 | r4), uint8_t(g4 << 4 | g4), uint8_t(b4 << 4 | b4), 0, 0, 0, 0, 0};
}

int SRGBToLinear(int value)
{
    const double c = value / 255.0;
    const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    return int(std::lround(linear * 255.0));
}

TEST_F(GLES30TextureFormatTest, TheTableHasARowPerFormatNumber)
{
    struct Row
    {
        uint32_t format;
        TextureFormatKindGLES30 kind;
        uint32_t internalFormat, srgb, glFormat, type, convertedTo;
    };
    const Row rows[] = {
        {0, kTextureFormatNoneGLES30, 0, 0, 0, 0, 0},
        {1, kTextureFormatPlainGLES30, GL_ALPHA, 0, GL_ALPHA, GL_UNSIGNED_BYTE, 0},
        {3, kTextureFormatPlainGLES30, GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 0},
        {4, kTextureFormatPlainGLES30, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0},
        {5, kTextureFormatConvertedGLES30, 0, 0, 0, 0, 4},
        {6, kTextureFormatPlainGLES30, GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT, 0},
        {8, kTextureFormatConvertedGLES30, 0, 0, 0, 0, 3},
        {12, kTextureFormatCompressedGLES30, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, 0},
        {14, kTextureFormatNoneGLES30, 0, 0, 0, 0, 0},
        {34, kTextureFormatCompressedGLES30, GL_COMPRESSED_RGB8_ETC2, 0, 0, 0, 0},
        {37, kTextureFormatPlainGLES30, GL_BGRA_EXT, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0},
        {38, kTextureFormatNoneGLES30, 0, 0, 0, 0, 0},
        {44, kTextureFormatCompressedGLES30, GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, 0, 0},
        {47, kTextureFormatCompressedGLES30, GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, 0, 0},
        {49, kTextureFormatCompressedGLES30, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, 0, 0},
        {55, kTextureFormatCompressedGLES30, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, 0, 0},
        {59, kTextureFormatCompressedGLES30, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, 0, 0},
        {60, kTextureFormatNoneGLES30, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows)
    {
        const TextureFormatGLES30& entry = GetTextureFormatGLES30(row.format);
        EXPECT_EQ(entry.kind, row.kind) << row.format;
        EXPECT_EQ(entry.internalFormat, row.internalFormat) << row.format;
        EXPECT_EQ(entry.srgbInternalFormat, row.srgb) << row.format;
        EXPECT_EQ(entry.format, row.glFormat) << row.format;
        EXPECT_EQ(entry.type, row.type) << row.format;
        EXPECT_EQ(entry.convertedTo, row.convertedTo) << row.format;
        EXPECT_EQ(IsCompressedTextureFormatGLES30(row.format), row.kind == kTextureFormatCompressedGLES30)
            << row.format;
    }
    // The sRGB form only for RGB24, RGBA32 and DXT, and only in colour spaces 1 and 2.
    EXPECT_EQ(GetInternalFormatGLES30(4, 1), uint32_t(GL_SRGB8_ALPHA8));
    EXPECT_EQ(GetInternalFormatGLES30(10, 2), uint32_t(GL_COMPRESSED_SRGB_S3TC_DXT1_EXT));
    EXPECT_EQ(GetInternalFormatGLES30(4, 0), uint32_t(GL_RGBA8));
    EXPECT_EQ(GetInternalFormatGLES30(4, 3), uint32_t(GL_RGBA8));
    EXPECT_EQ(GetInternalFormatGLES30(7, 1), uint32_t(GL_RGB565));

    const std::pair<uint32_t, const char*> families[] = {{30, "PVRTC"}, {33, "PVRTC"}, {10, "DXT"},  {12, "DXT"},
                                                          {34, "ETC1"},  {35, "ATC"},   {36, "ATC"},  {41, "EAC"},
                                                          {44, "EAC"},   {45, "ETC2"},  {47, "ETC2"}, {48, "UNKNOWN"},
                                                          {59, "UNKNOWN"}, {4, "UNKNOWN"}};
    for (const auto& [format, name] : families)
        EXPECT_STREQ(GetCompressedFamilyName(format), name) << format;
}

TEST_F(GLES30TextureFormatTest, UncompressedAndConvertedFormatsDrawTheirColours)
{
    struct Case
    {
        uint32_t format;
        std::vector<uint8_t> pixel;
        std::array<int, 4> expected;
        const char* warning;
    };
    const Case cases[] = {
        {3, {200, 100, 50}, {200, 100, 50, 255}, nullptr},
        {4, {10, 20, 30, 40}, {10, 20, 30, 40}, nullptr},
        {7, {0x1F, 0xF8}, {255, 0, 255, 255}, nullptr},  // R 31, G 0, B 31
        {13, {0x4F, 0xF8}, {255, 136, 68, 255}, nullptr},  // R 15, G 8, B 4, A 15
        {5, {40, 10, 20, 30}, {10, 20, 30, 40}, "WARNING: no native support for texture format 5, converting to 4!\n"},
        {8, {50, 100, 200}, {200, 100, 50, 255}, "WARNING: no native support for texture format 8, converting to 3!\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        ConsoleCapture console;
        ExpectNear(DrawUploaded(c.format, Solid(16, c.pixel), 4), c.expected, 3);
        EXPECT_EQ(console.Contains("WARNING"), c.warning != nullptr) << console.Text();
        if (c.warning != nullptr)
            EXPECT_EQ(console.LinesContaining(c.warning), 1) << console.Text();
        EXPECT_TRUE(console.Reports().empty());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Mesa samples ETC1, ETC2, EAC and DXT itself; with the capability flag off the same blocks are decoded
// on the CPU, announced once per upload, and look the same.
TEST_F(GLES30TextureFormatTest, CompressedFormatsUploadNativelyOrDecodedWithAWarning)
{
    struct Case
    {
        uint32_t format;
        std::vector<uint8_t> block;
        std::array<int, 4> expected;
        const char* family;
    };
    const Case cases[] = {
        {10, DXT1Solid(0x001F), {0, 0, 255, 255}, "DXT"},
        {12, DXT5Solid(128, 0xF800), {255, 0, 0, 128}, "DXT"},
        {34, ETCSolid(15, 0, 0), {255, 2, 2, 255}, "ETC1"},
        {45, ETCSolid(0, 15, 0), {2, 255, 2, 255}, "ETC2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(gGraphicsCaps.supportsTextureFormat[c.format]);
        {
            ConsoleCapture console;
            ExpectNear(DrawUploaded(c.format, c.block, 4), c.expected, 3);
            EXPECT_FALSE(console.Contains("WARNING")) << console.Text();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        gGraphicsCaps.supportsTextureFormat[c.format] = false;
        ConsoleCapture console;
        ExpectNear(DrawUploaded(c.format, c.block, 4), c.expected, 3);
        const std::string warning =
            std::string("WARNING: ") + c.family + " compressed texture format not supported, decompressing!\n";
        EXPECT_EQ(console.Lines(), std::vector<std::string>{warning}) << console.Text();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        gGraphicsCaps.supportsTextureFormat[c.format] = true;
    }

    // The EAC formats go to GL as they are: one block of a single red value.
    const std::vector<uint8_t> eac = {255, 0, 0, 0, 0, 0, 0, 0};
    ConsoleCapture console;
    const std::array<int, 4> red = DrawUploaded(41, eac, 4);
    EXPECT_GT(red[0], 200);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(console.Contains("WARNING")) << console.Text();
}

// Formats without a CPU decoder (ASTC is announced as "UNKNOWN") still upload, as zeros, with the
// level's failure reported.
TEST_F(GLES30TextureFormatTest, AnUnsupportedFormatWithoutADecoderUploadsZerosAndReportsTheLevel)
{
    gGraphicsCaps.supportsTextureFormat[48] = false;
    ConsoleCapture console;
    const std::vector<uint8_t> block(16, 0xFF);
    const std::array<int, 4> pixel = DrawUploaded(48, block, 4);
    EXPECT_TRUE(console.Contains("WARNING: UNKNOWN compressed texture format not supported, decompressing!"))
        << console.Text();
    EXPECT_TRUE(console.HasReport("Decompressing level 0 failed!")) << console.Text();
    ExpectNear(pixel, {0, 0, 0, 0}, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A texel stored as 123 in an sRGB texture samples as its linear value; the same byte in colour space 0
// samples as it is. RGBA32 and DXT take the sRGB forms natively; a DXT texture decoded on the CPU
// becomes SRGB8_ALPHA8.
TEST_F(GLES30TextureFormatTest, SRGBColourSpacesPickTheSRGBInternalFormats)
{
    const int stored = 123;
    const int linear = SRGBToLinear(stored);
    // RGB565 15/31 and 31/63 of 255: the grey a DXT block stores.
    const uint16_t grey565 = uint16_t(15 << 11 | 31 << 5 | 15);
    const int dxtStored = int(std::lround(15 * 255.0 / 31));
    for (int colorSpace : {1, 2})
    {
        SCOPED_TRACE(colorSpace);
        ExpectNear(DrawUploaded(4, Solid(16, {uint8_t(stored), uint8_t(stored), uint8_t(stored), 255}), 4, colorSpace),
                   {linear, linear, linear, 255}, 3);
        const std::array<int, 4> dxt = DrawUploaded(10, DXT1Solid(grey565), 4, colorSpace);
        EXPECT_NEAR(dxt[0], SRGBToLinear(dxtStored), 4);
        gGraphicsCaps.supportsTextureFormat[10] = false;
        ConsoleCapture console;
        const std::array<int, 4> decoded = DrawUploaded(10, DXT1Solid(grey565), 4, colorSpace);
        gGraphicsCaps.supportsTextureFormat[10] = true;
        EXPECT_NEAR(decoded[0], SRGBToLinear(dxtStored), 4);
    }
    ExpectNear(DrawUploaded(4, Solid(16, {uint8_t(stored), uint8_t(stored), uint8_t(stored), 255}), 4, 0),
               {stored, stored, stored, 255}, 2);
    // Formats without an sRGB form ignore the colour space.
    ExpectNear(DrawUploaded(7, Solid(16, {0x1F, 0xF8}), 4, 1), {255, 0, 255, 255}, 3);
}

// Ten levels of 512 x 512 with two skipped: eight levels from 128 x 128, the maximum level 7, and the
// bytes of those eight recorded for the texture.
TEST_F(GLES30TextureFormatTest, SkippedLevelsStartTheUploadSmaller)
{
    const int size = 512, levels = 10;
    std::vector<uint8_t> data(CalculateMipChainSize(size, size, 4, levels), 0);
    // Level 2 starts after levels 0 and 1; paint it green to see it is level 0 now.
    const size_t level2 = CalculateImageSize(512, 512, 4) + CalculateImageSize(256, 256, 4);
    for (size_t i = level2; i < level2 + CalculateImageSize(128, 128, 4); i += 4)
        data[i + 1] = data[i + 3] = 255;
    const TextureID texture = GfxDevice::CreateTextureID();
    const size_t before = GetRegisteredAllocationSiteBytes();
    Device().UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), size, size, 4, levels, 0, 2, 0, 0);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, CalculateMipChainSize(128, 128, 4, 8));
    GLint maxLevel = -1;
    glBindTexture(GL_TEXTURE_2D, GLTextureName(texture));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 7);
    ExpectNear(ReadTexel(texture, GL_TEXTURE_2D, 0, 0, 127, 127), {0, 255, 0, 255}, 0);
    ExpectNear(ReadTexel(texture, GL_TEXTURE_2D, 7, 0, 0, 0), {0, 0, 0, 0}, 0);
    Device().InvalidateState();

    // A re-upload replaces the record; deleting the texture drops it.
    Device().UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), size, size, 4, levels, 0, 0, 0, 0);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, data.size());
    Device().DeleteTexture(texture);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before);
}

// Decoded levels count their RGBA bytes at whole blocks: a 1 x 1 level takes a 4 x 4 area.
TEST_F(GLES30TextureFormatTest, DecodedLevelsCountWholeBlocksOfRGBA)
{
    gGraphicsCaps.supportsTextureFormat[10] = false;
    std::vector<uint8_t> data;
    for (int level = 0; level < 4; ++level)  // 8x8 (4 blocks), 4x4, 2x2, 1x1
    {
        const int blocks = level == 0 ? 4 : 1;
        for (int i = 0; i < blocks; ++i)
        {
            const std::vector<uint8_t> block = DXT1Solid(level == 3 ? 0x07E0 : 0x001F);
            data.insert(data.end(), block.begin(), block.end());
        }
    }
    const TextureID texture = GfxDevice::CreateTextureID();
    ConsoleCapture console;
    const size_t before = GetRegisteredAllocationSiteBytes();
    Device().UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 8, 8, 10, 4, 0, 0, 0, 0);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, size_t(8 * 8 + 4 * 4 + 4 * 4 + 4 * 4) * 4);
    EXPECT_EQ(console.LinesContaining("WARNING: DXT compressed texture format not supported, decompressing!"), 1);
    ExpectNear(ReadTexel(texture, GL_TEXTURE_2D, 0, 0, 7, 7), {0, 0, 255, 255}, 3);
    ExpectNear(ReadTexel(texture, GL_TEXTURE_2D, 3, 0, 0, 0), {0, 255, 0, 255}, 3);
    Device().DeleteTexture(texture);
}

TEST_F(GLES30TextureFormatTest, SubRectanglesTakeEachPath)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    const std::vector<uint8_t> white = Solid(64, {255, 255, 255, 255});
    Device().UploadTexture2D(texture, kTexDim2D, white.data(), int(white.size()), 8, 8, 4, 1, 0, 0, 0, 0);

    // Converted: ARGB32 pixels into the RGBA32 texture's top-right quarter.
    ConsoleCapture console;
    const std::vector<uint8_t> argb = Solid(16, {255, 0, 255, 0});
    Device().UploadTextureSubData2D(texture, argb.data(), int(argb.size()), 0, 4, 4, 4, 4, 5, 0);
    EXPECT_TRUE(console.Contains("WARNING: no native support for texture format 5, converting to 4!")) << console.Text();
    ExpectNear(ReadTexel(texture, GL_TEXTURE_2D, 0, 0, 6, 6), {0, 255, 0, 255}, 0);
    ExpectNear(ReadTexel(texture, GL_TEXTURE_2D, 0, 0, 1, 1), {255, 255, 255, 255}, 0);
    // As stored.
    const std::vector<uint8_t> red = Solid(4, {255, 0, 0, 255});
    Device().UploadTextureSubData2D(texture, red.data(), int(red.size()), 0, 0, 0, 2, 2, 4, 0);
    ExpectNear(ReadTexel(texture, GL_TEXTURE_2D, 0, 0, 1, 1), {255, 0, 0, 255}, 0);
    // A region larger than its data is refused.
    Device().UploadTextureSubData2D(texture, red.data(), int(red.size()), 0, 0, 0, 4, 4, 4, 0);
    EXPECT_TRUE(console.HasReport("Texture sub-image upload: the data is smaller than the region"));
    ExpectNear(ReadTexel(texture, GL_TEXTURE_2D, 0, 0, 3, 3), {255, 255, 255, 255}, 0);
    Device().DeleteTexture(texture);

    // Compressed, natively and decoded into an RGBA texture made by the decoded path.
    for (bool supported : {true, false})
    {
        SCOPED_TRACE(supported);
        gGraphicsCaps.supportsTextureFormat[10] = supported;
        std::vector<uint8_t> blue;
        for (int i = 0; i < 4; ++i)
        {
            const std::vector<uint8_t> block = DXT1Solid(0x001F);
            blue.insert(blue.end(), block.begin(), block.end());
        }
        const TextureID compressed = GfxDevice::CreateTextureID();
        Device().UploadTexture2D(compressed, kTexDim2D, blue.data(), int(blue.size()), 8, 8, 10, 1, 0, 0, 0, 0);
        const std::vector<uint8_t> greenBlock = DXT1Solid(0x07E0);
        Device().UploadTextureSubData2D(compressed, greenBlock.data(), int(greenBlock.size()), 0, 4, 0, 4, 4, 10, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The quad shows texel (x, y) of the 8x8 texture at window pixel (4x, 4y).
        ExpectNear(DrawTexture(compressed, 24, 4), {0, 255, 0, 255}, 3);
        ExpectNear(DrawTexture(compressed, 4, 4), {0, 0, 255, 255}, 3);
        Device().DeleteTexture(compressed);
    }

    // Blocks of an sRGB compressed texture go to GL in its sRGB internal format.
    gGraphicsCaps.supportsTextureFormat[10] = true;
    const TextureID srgb = GfxDevice::CreateTextureID();
    const std::vector<uint8_t> whiteBlock = DXT1Solid(0xFFFF), blackBlock = DXT1Solid(0x0000);
    Device().UploadTexture2D(srgb, kTexDim2D, whiteBlock.data(), int(whiteBlock.size()), 4, 4, 10, 1, 0, 0, 0, 1);
    Device().UploadTextureSubData2D(srgb, blackBlock.data(), int(blackBlock.size()), 0, 0, 0, 4, 4, 10, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ExpectNear(DrawTexture(srgb), {0, 0, 0, 255}, 3);
    Device().DeleteTexture(srgb);
}

TEST_F(GLES30TextureFormatTest, CubeFacesUploadInOrderAndRecordAllSixFaces)
{
    const int size = 4;
    const std::array<std::array<uint8_t, 4>, 6> colours = {{{255, 0, 0, 255},
                                                           {0, 255, 0, 255},
                                                           {0, 0, 255, 255},
                                                           {255, 255, 0, 255},
                                                           {0, 255, 255, 255},
                                                           {255, 0, 255, 255}}};
    // Each face in ARGB32, converted on the way.
    std::vector<uint8_t> data;
    for (const auto& c : colours)
    {
        const std::vector<uint8_t> face = Solid(size * size, {c[3], c[0], c[1], c[2]});
        data.insert(data.end(), face.begin(), face.end());
    }
    const TextureID texture = GfxDevice::CreateTextureID();
    const size_t before = GetRegisteredAllocationSiteBytes();
    ConsoleCapture console;
    Device().UploadTextureCube(texture, data.data(), int(data.size()), size * size * 4, size, 5, 1, 0, 0);
    EXPECT_EQ(console.LinesContaining("converting to 4!"), 1);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, size_t(6 * size * size * 4));
    for (int face = 0; face < 6; ++face)
        ExpectNear(ReadTexel(texture, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, 0, 1, 2),
                   {colours[size_t(face)][0], colours[size_t(face)][1], colours[size_t(face)][2], 255}, 0);
    // Faces that do not fit the data are refused.
    Device().UploadTextureCube(texture, data.data(), int(data.size()) - 1, size * size * 4, size, 5, 1, 0, 0);
    EXPECT_TRUE(console.HasReport("Cubemap upload: the data is smaller than its six faces"));
    Device().DeleteTexture(texture);
}

TEST_F(GLES30TextureFormatTest, VolumesUploadEverySliceAndRefuseCompressedData)
{
    // Two levels of 4 x 2 x 2 BGR24, converted slice by slice into RGB24.
    std::vector<uint8_t> data = Solid(8, {255, 0, 0});           // slice 0: blue
    const std::vector<uint8_t> second = Solid(8, {0, 0, 255});   // slice 1: red
    data.insert(data.end(), second.begin(), second.end());
    const std::vector<uint8_t> level1 = Solid(2, {0, 255, 0});   // 2 x 1 x 1: green
    data.insert(data.end(), level1.begin(), level1.end());
    const TextureID texture = GfxDevice::CreateTextureID();
    const size_t before = GetRegisteredAllocationSiteBytes();
    ConsoleCapture console;
    Device().UploadTexture3D(texture, data.data(), int(data.size()), 4, 2, 2, 8, 2, 0);
    EXPECT_TRUE(console.Contains("WARNING: no native support for texture format 8, converting to 3!"));
    EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, data.size());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ExpectNear(ReadTexel(texture, GL_TEXTURE_3D, 0, 0, 3, 1), {0, 0, 255, 255}, 0);
    ExpectNear(ReadTexel(texture, GL_TEXTURE_3D, 0, 1, 0, 0), {255, 0, 0, 255}, 0);
    ExpectNear(ReadTexel(texture, GL_TEXTURE_3D, 1, 0, 1, 0), {0, 255, 0, 255}, 0);
    Device().DeleteTexture(texture);

    const TextureID compressed = GfxDevice::CreateTextureID();
    const std::vector<uint8_t> blocks(64, 0);
    for (int upload = 0; upload < 2; ++upload)
        Device().UploadTexture3D(compressed, blocks.data(), int(blocks.size()), 4, 4, 4, 45, 1, 0);
    EXPECT_EQ(console.CountReports("Compressed 3D textures are not supported!"), 2);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before);
    Device().DeleteTexture(compressed);
}

TEST_F(GLES30TextureFormatTest, DataShorterThanItsLevelsUploadsNothing)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    const std::vector<uint8_t> data(4 * 4 * 4 + 2 * 2 * 4, 0);  // a 1 x 1 level short
    ConsoleCapture console;
    const size_t before = GetRegisteredAllocationSiteBytes();
    Device().UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 4, 4, 4, 3, 0, 0, 0, 0);
    Device().UploadTexture3D(texture, data.data(), int(data.size()), 4, 4, 2, 4, 1, 0);
    EXPECT_EQ(console.CountReports("Texture upload: the data is smaller than its levels"), 2);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before);
    Device().DeleteTexture(texture);
}
} // namespace
