// Screenshots of frames drawn on the OpenGL ES devices (Mesa, headless), read back from the PNG files the
// writer thread leaves: the plain capture, the supersized one that renders the cameras with sub-pixel
// offsets and interleaves the renders, the state it restores, and the failures it reports.

#include "Classes/Vorna/ScreenshotCapture.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "tests/Classes/HeadlessGLTest.h"
#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <png.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// A PNG file's pixels as RGB, rows from the bottom up (the engine's order); empty when it cannot be read.
struct ShotPixels
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool IsRed(int x, int y) const
    {
        const uint8_t* p = &rgb[(static_cast<size_t>(height - 1 - y) * width + x) * 3];
        return p[0] > 200 && p[1] < 50 && p[2] < 50;
    }
};

ShotPixels ReadShot(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ShotPixels shot;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return shot;
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "screenshots are stored without alpha";
    image.format = PNG_FORMAT_RGB;
    shot.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr))
        return ShotPixels();
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    return shot;
}

class ScreenshotCaptureGLTest : public HeadlessGLTest<FrameTest>
{
protected:
    static constexpr int kSize = 8;

    void RegisterMoreClasses() override { Texture2D::AddToClassRegistry(); }

    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenGL(kSize));
    }
    void TearDown() override
    {
        WaitForScreenshotWriter();
        FrameTest::TearDown();
        CloseGL();
    }

    // An orthographic camera seeing one world unit per pixel (x and y from -4 to 4), and a red unit quad
    // on blue whose right edge is at x 0.25 and top edge at y -1.25: a quarter pixel right of a pixel
    // boundary and three quarters above one. In pixels from the bottom left: x 3.25 to 4.25, y 1.75 to 2.75.
    Camera& DrawEdgeScene()
    {
        Camera& camera = MakeCamera();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(kSize / 2.0f);
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
        MakeQuadWith(NewMaterial(NewShader(R"(Shader "Test/Unlit" { SubShader {
            Pass { Cull Off Color (1, 0, 0, 1) } } })")),
                     Vector3f(-0.25f, -1.75f, 1.0f));
        GetRenderManager().RenderCameras();
        return camera;
    }

    std::string Capture(int factor)
    {
        const std::string path = m_Folder.Path() + "/shot" + std::to_string(m_Shots++) + ".png";
        RequestScreenshot(path, factor);
        EXPECT_TRUE(HasPendingScreenshot());
        CaptureScreenshot();
        EXPECT_FALSE(HasPendingScreenshot());
        WaitForScreenshotWriter();
        return path;
    }

    TemporaryFolder m_Folder;
    int m_Shots = 0;
};

std::string ShotDeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

// Factors below 2 read the window once: the red pixel is the one whose centre lies inside the quad.
TEST_P(ScreenshotCaptureGLTest, PlainCaptureReadsTheWindowOnce)
{
    DrawEdgeScene();
    for (int factor : {1, 0, -3})
    {
        SCOPED_TRACE(factor);
        const ShotPixels shot = ReadShot(Capture(factor));
        ASSERT_EQ(shot.width, kSize);
        ASSERT_EQ(shot.height, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                EXPECT_EQ(shot.IsRed(x, y), x == 3 && y == 2) << x << ", " << y;
    }
}

// Factor 2: result pixel (2c + i, 2r + m) comes from the render moved by (i / 2, m / 2) pixels, so it
// samples the scene at (c + i / 2, r + m / 2): red exactly for x 7 and 8 (3.5 and 4.0 lie inside 3.25 to
// 4.25) and y 4 and 5 (2.0 and 2.5 lie inside 1.75 to 2.75).
TEST_P(ScreenshotCaptureGLTest, SupersizedCaptureInterleavesSubPixelRenders)
{
    DrawEdgeScene();
    const ShotPixels shot = ReadShot(Capture(2));
    ASSERT_EQ(shot.width, 2 * kSize);
    ASSERT_EQ(shot.height, 2 * kSize);
    for (int y = 0; y < 2 * kSize; ++y)
        for (int x = 0; x < 2 * kSize; ++x)
            EXPECT_EQ(shot.IsRed(x, y), (x == 7 || x == 8) && (y == 4 || y == 5)) << x << ", " << y;
}

TEST_P(ScreenshotCaptureGLTest, SupersizedCaptureRestoresCamerasTexturesAndAnisotropy)
{
    Camera& camera = DrawEdgeScene();
    const Rectf viewport(0.0f, 0.0f, 1.0f, 1.0f);
    camera.SetNormalizedViewportRect(viewport);
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 1, 1));
    texture->GetSettings().m_MipBias = 0.5f;
    Texture2D* flat = Produce<Texture2D>();
    ASSERT_TRUE(flat->InitTexture(16, 16, kTexFormatRGBA32, 0, 1));
    flat->GetSettings().m_MipBias = -0.25f;
    int minimum = 0, maximum = 0;
    Texture::GetAnisoLimits(minimum, maximum);
    Texture::SetAnisoLimits(2, 8);

    Capture(4);

    EXPECT_EQ(texture->GetMipBias(), 0.5f);
    EXPECT_EQ(flat->GetMipBias(), -0.25f);
    int afterMinimum = 0, afterMaximum = 0;
    Texture::GetAnisoLimits(afterMinimum, afterMaximum);
    EXPECT_EQ(afterMinimum, 2);
    EXPECT_EQ(afterMaximum, 8);
    const Rectf restored = camera.GetNormalizedViewportRect();
    EXPECT_EQ(restored.x, viewport.x);
    EXPECT_EQ(restored.y, viewport.y);
    EXPECT_EQ(restored.width, viewport.width);
    EXPECT_EQ(restored.height, viewport.height);
    const Matrix4x4f after = camera.GetProjectionMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(after.m_Data[i], projection.m_Data[i]) << "element " << i;
    // The projection is the automatic one again: it follows the camera's settings.
    camera.SetOrthographicSize(2.0f);
    EXPECT_NE(camera.GetProjectionMatrix().m_Data[0], projection.m_Data[0]);
    Texture::SetAnisoLimits(minimum, maximum);
}

// A capture without a device fails with the message and still clears the request; a file that cannot be
// written is reported by the writer.
TEST_P(ScreenshotCaptureGLTest, FailuresAreReportedAndClearTheRequest)
{
    DrawEdgeScene();
    {
        ConsoleCapture console;
        RequestScreenshot(m_Folder.Path() + "/missing/folder/shot.png", 1);
        CaptureScreenshot();
        WaitForScreenshotWriter();
        EXPECT_NE(console.Text().find("Failed to store screen shot"), std::string::npos) << console.Text();
    }
    m_InstallDevice.reset();
    {
        ConsoleCapture console;
        RequestScreenshot(m_Folder.Path() + "/none.png", 2);
        CaptureScreenshot();
        EXPECT_FALSE(HasPendingScreenshot());
        EXPECT_NE(console.Text().find("Failed to capture screen shot"), std::string::npos) << console.Text();
    }
    m_InstallDevice.emplace(m_Device.get());
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreenshotCaptureGLTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), ShotDeviceName);
}  // namespace
