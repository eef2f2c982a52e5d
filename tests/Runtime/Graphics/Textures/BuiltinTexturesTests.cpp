/*
 * Checks the textures the engine makes for itself: their pixels, sampling settings and the one
 * handed out for each texture dimension. The fixture turns volume textures on, creates the whole
 * set before each test and forgets it before the base class tears down. The last test runs on the
 * plain base fixture, because it has to create the set with volume textures off.
 */
#include "TextureTestSupport.h"

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture3D.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class BuiltinTexturesTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // This has to come before the creation: without volume textures the set has no grey volume
        // and no dither mask.
        gGraphicsCaps.has3DTexture = true;
        CreateBuiltinTextures();
    }
    void TearDown() override
    {
        // Creation keeps a set that already exists, so without this the next test would go on with
        // this test's textures.
        ForgetBuiltinTextures();
        TextureTest::TearDown();
    }
};

const uint8_t* Pixel(Texture2D* texture, int x, int y)
{
    // The row size of a one-pixel-wide image is the size of a pixel, which holds only for
    // uncompressed formats. Rows are taken to be packed without padding: in a 4x4 texture of
    // four-byte pixels, (3, 3) lies at (3 * 4 + 3) * 4 = byte 60.
    const int bytes = int(CalculateImageRowBytes(1, texture->GetTextureFormat()));
    return texture->GetImageData() + (y * texture->GetDataWidth() + x) * bytes;
}
} // namespace

TEST_F(BuiltinTexturesTest, SolidTexturesAndTheirShapes)
{
    const BuiltinTextures t = GetBuiltinTextures();
    struct Case
    {
        Texture2D* texture;
        int width, height;
        uint8_t rgba[4];
    };
    const Case cases[] = {
        {t.bump, 4, 4, {127, 127, 255, 127}}, {t.white, 4, 4, {255, 255, 255, 255}},
        {t.black, 4, 4, {0, 0, 0, 0}},        {t.red, 4, 4, {255, 0, 0, 0}},
        {t.gray, 4, 4, {127, 127, 127, 127}}, {t.grey2D, 16, 16, {128, 128, 128, 128}},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.texture, nullptr);
        EXPECT_EQ(c.texture->GetDataWidth(), c.width);
        EXPECT_EQ(c.texture->GetHideFlags(), 13);
        EXPECT_EQ(c.texture->GetSettings().m_Aniso, 0);
        EXPECT_TRUE(c.texture->IsUploaded());
        // The far corner is read, so a fill that stops early is caught. The comparison takes four
        // bytes, which assumes four-byte pixels.
        const uint8_t* last = Pixel(c.texture, c.width - 1, c.height - 1);
        EXPECT_EQ(std::vector<uint8_t>(last, last + 4), std::vector<uint8_t>(c.rgba, c.rgba + 4))
            << c.texture->GetName();
    }
    EXPECT_TRUE(t.red->HasMipMap());
    EXPECT_EQ(GetWhiteTexture(), t.white);
    EXPECT_EQ(GetBuiltinTexture4x4BData(), t.black->GetImageData());
}

TEST_F(BuiltinTexturesTest, RampsAndFalloff)
{
    Texture2D* ramp = GetBuiltinTextures().ramp;
    // The ramp's value is its column number, the same in all four channels and in both rows.
    for (int y : {0, 1})
        EXPECT_EQ(std::vector<uint8_t>(Pixel(ramp, 200, y), Pixel(ramp, 200, y) + 4),
                  (std::vector<uint8_t>{200, 200, 200, 200}));
    EXPECT_EQ(ramp->GetSettings().m_WrapMode, 1);
    Texture2D* falloff = GetBuiltinTexture64();
    EXPECT_EQ(*Pixel(falloff, 32, 32), 255);
    EXPECT_EQ(*Pixel(falloff, 0, 0), 0);
    EXPECT_EQ(falloff->GetSettings().m_WrapMode, 1);
    Texture2D* attenuation = GetLightAttenuationTexture();
    EXPECT_EQ(attenuation->GetDataWidth(), 1024);
    ASSERT_EQ(attenuation->GetTextureFormat(), gGraphicsCaps.supportsTextureFormat[kTexFormatAlphaLum16]
                                                   ? uint32_t(kTexFormatAlphaLum16)
                                                   : uint32_t(kTexFormatAlpha8));
    // A texel stands for x / 1024, its left edge and not its centre. Column 512 is 0.5, where the
    // attenuation is 1 / 13.5: stored as 19 in eight bits or 4854 in sixteen, low byte first.
    for (int x : {0, 512, 1023})
    {
        const float value = ComputeLightAttenuation(float(x) / 1024.0f);
        if (attenuation->GetTextureFormat() == kTexFormatAlpha8)
            EXPECT_EQ(*Pixel(attenuation, x, 0), uint8_t(value * 255.0f + 0.5f));
        else
            EXPECT_EQ(Pixel(attenuation, x, 0)[0] | (Pixel(attenuation, x, 0)[1] << 8),
                      uint16_t(value * 65535.0f + 0.5f));
    }
    // Both results fit 1 / (1 + 25x): 1 + 25 * 0.5 = 13.5 and 1 + 25 * 0.82 = 21.5. At 0.82 only
    // half of that is left, so a further fade has set in by then.
    EXPECT_FLOAT_EQ(ComputeLightAttenuation(0.5f), 1.0f / 13.5f);
    EXPECT_FLOAT_EQ(ComputeLightAttenuation(0.82f), 0.5f / 21.5f);
}

TEST_F(BuiltinTexturesTest, RandomRotationPixelsAreRotations)
{
    Texture2D* rotation = GetBuiltinTextures().randomRotation;
    ASSERT_EQ(rotation->GetDataWidth(), 16);
    for (int i = 0; i < 16 * 16; ++i)
    {
        const uint8_t* p = rotation->GetImageData() + 4 * i;
        EXPECT_EQ(p[0], p[3]);
        // A 2D rotation matrix has equal entries on one diagonal and opposite ones on the other.
        // With zero stored near 127.5, opposite values add up to 255, give or take one for
        // rounding.
        EXPECT_LE(std::abs(int(p[1]) + int(p[2]) - 255), 1);
    }
}

TEST_F(BuiltinTexturesTest, DitherMaskSlices)
{
    Texture3D* dither = GetBuiltinTextures().ditherMask;
    ASSERT_NE(dither, nullptr);
    EXPECT_EQ(dither->GetDepth(), 16);
    EXPECT_EQ(dither->GetSettings().m_FilterMode, 0);
    const uint8_t* data = dither->GetImageData();
    for (int j = 0; j < 16; ++j)
    {
        // A slice takes 16 bytes, so slice 3 starts at byte 48. The first slice is empty, the last
        // is full, and slice 3 has three texels set.
        EXPECT_EQ(data[j], 0);
        EXPECT_EQ(data[15 * 16 + j], 255);
        EXPECT_EQ(data[3 * 16 + j], (j == 0 || j == 8 || j == 10) ? 255 : 0) << j;
    }
}

TEST_F(BuiltinTexturesTest, DefaultTexturePerDimension)
{
    const BuiltinTextures t = GetBuiltinTextures();
    EXPECT_EQ(GetBuiltinTextureByIndex(0), 0u);
    EXPECT_EQ(GetBuiltinTextureByIndex(1), 0u);
    EXPECT_EQ(GetBuiltinTextureByIndex(2), t.grey2D->GetTextureID());
    EXPECT_EQ(GetBuiltinTextureByIndex(3), t.grey3D->GetTextureID());
    EXPECT_EQ(GetBuiltinTextureByIndex(4), t.greyCube->GetTextureID());
    // Index 5 shares the 2D default, while indices outside 2 to 5 give texture ID 0.
    EXPECT_EQ(GetBuiltinTextureByIndex(5), t.grey2D->GetTextureID());
    EXPECT_EQ(GetBuiltinTextureByIndex(6), 0u);
    EXPECT_EQ(t.greyCube->GetImageCount(), 6);
    const BuiltinTextures before = t;
    CreateBuiltinTextures();
    EXPECT_EQ(GetBuiltinTextures().white, before.white) << "made once per process";
}

// The derived fixture would already have created the set with volume textures on.
TEST_F(TextureTest, WithoutVolumeTexturesThereIsNoGrey3DOrDitherMask)
{
    gGraphicsCaps.has3DTexture = false;
    CreateBuiltinTextures();
    EXPECT_EQ(GetBuiltinTextures().grey3D, nullptr);
    EXPECT_EQ(GetBuiltinTextures().ditherMask, nullptr);
    EXPECT_EQ(GetBuiltinTextureByIndex(3), 0u);
    // This fixture does not do it, and a set left behind would be kept by the next creation.
    ForgetBuiltinTextures();
}
