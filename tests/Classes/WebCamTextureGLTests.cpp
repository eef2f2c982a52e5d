// A webcam texture fed by the host's camera stand-in through the shell's capture hookup, drawn on a quad
// by the OpenGL ES devices (Mesa, headless) and read back: the quad shows the camera's test pattern.

#include "Classes/Vorna/CVTextureCache.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Classes/Vorna/WebCamCaptureHost.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Media/Capture.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Video/WebCamTexture.h"
#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"
#include "tests/support/GLTestSupport.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace
{
// Runs each test twice, the parameter choosing whether the texture cache is available.
// Expectations are the same in both runs, so the picture must not depend on the way a frame
// reaches GL.
class WebCamTextureGLTest : public FrameTest, public testing::WithParamInterface<bool>
{
protected:
    static constexpr int kSize = 8;

    void RegisterMoreClasses() override { WebCamTexture::AddToClassRegistry(); }

    void SetUp() override
    {
        FrameTest::SetUp();
        host::GLContextParams params;
        params.width = kSize;
        params.height = kSize;
        platform::Status error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        ASSERT_TRUE(m_Context) << error.Text();
        // The device is created after the GL context it works on and released before it in
        // TearDown.
        m_Device.reset(CreateGfxDeviceGLES20());
        ASSERT_TRUE(m_Device);
        m_InstallDevice.emplace(m_Device.get());
        GetRenderManager().SetWindowRect(Rectf(0, 0, float(kSize), float(kSize)));

        host::SetMainRunLoop(&m_Loop);
        m_SavedReady = gPlatformEnvironmentReady;
        m_SavedEnvironment = GetCVTextureCacheEnvironment();
        CVTextureCacheEnvironment environment;
        environment.renderingAPI = kRenderingAPIGLES2;
        environment.mainDisplayContext = m_Context.get();
        SetCVTextureCacheEnvironment(environment);
        // With the texture cache, and without it (frames uploaded by the video sampling itself).
        gPlatformEnvironmentReady = GetParam();
        // Authorization and the device list are in place before the hookup is installed, so a
        // texture that starts playing finds a camera it may open.
        media::SetCameraAuthorization(media::CameraAuthorization::kAuthorized);
        media::CaptureDeviceInfo back;
        back.name = "Back Camera";
        media::SetCaptureDevices({back});
        InstallWebCamCapture();
    }
    void TearDown() override
    {
        // Capture is unhooked first, while the run loop and the cache environment it was set up
        // with are still installed. The device's installation, the device and the context then go
        // in the reverse of the order in which they were made.
        UninstallWebCamCapture();
        media::SetCaptureDevices({});
        host::SetMainRunLoop(nullptr);
        gPlatformEnvironmentReady = m_SavedReady;
        SetCVTextureCacheEnvironment(m_SavedEnvironment);
        FrameTest::TearDown();
        m_InstallDevice.reset();
        m_Device.reset();
        m_Context.reset();
        gGraphicsCaps = m_SavedCaps;
    }

    host::VirtualClock m_Clock;
    host::RunLoop m_Loop{m_Clock};
    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<GfxDevice> m_Device;
    std::optional<ScopedGfxDevice> m_InstallDevice;
    // Copied when the fixture is constructed, before SetUp creates a device, and written back at
    // the very end of TearDown.
    GraphicsCaps m_SavedCaps = gGraphicsCaps;

private:
    bool m_SavedReady = false;
    CVTextureCacheEnvironment m_SavedEnvironment;
};

TEST_P(WebCamTextureGLTest, QuadShowsTheCameraPicture)
{
    auto* texture = Produce<WebCamTexture>();
    texture->SetRequestedWidth(352);
    texture->SetRequestedHeight(288);
    texture->SetRequestedFPS(30.0f);
    texture->Play();
    ASSERT_TRUE(texture->IsCapturing());
    // One frame period at 30 frames per second. The extra nanosecond keeps rounding from leaving
    // the clock just short of the moment the frame is due.
    m_Clock.Advance(1.0 / 30.0 + 1e-9);
    m_Loop.RunOneTurn();
    ASSERT_TRUE(texture->GetCaptureRecord()->newFrame);
    // Takes over the frame that the loop turn left in the capture record, so it has to follow that
    // turn; without a new frame the texture would not count as updated.
    BaseVideoTexture::UpdateVideoTextures();
    ASSERT_TRUE(texture->IsUpdatedThisFrame());
    ASSERT_EQ(texture->GetVideoWidth(), 352);
    ASSERT_EQ(texture->GetVideoHeight(), 288);
    // The texture ID refers to the capture's own GL texture, in both runs.
    EXPECT_EQ(m_Device->GetNativeTexturePointer(texture->GetTextureID()), texture->GetCaptureRecord()->nativeTexture);

    // A quad filling the view, its texture coordinates running from (0, 0) bottom left to (1, 1) top right.
    Material* material = NewMaterial(NewShader(R"(Shader "Test/WebCam" {
        Properties { _MainTex ("Picture", 2D) = "white" {} }
        SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } })"));
    material->SetTexture(FastPropertyName("_MainTex"), texture);
    MeshRenderer& quad = MakeQuadWith(material, Vector3f(0.0f, 0.0f, 1.0f));
    // One (u, v) pair for each vertex, counter-clockwise from the bottom left; this relies on the
    // quad listing its corners in that order.
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    Quad()->SetUV(0, uvs, 4);
    (void)quad;
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);
    // Half the view's height, so the camera sees a square one unit high and, on the square target,
    // one unit wide.
    camera.SetOrthographicSize(0.5f);
    camera.SetClearFlags(Camera::kClearSolidColor);
    // Magenta has full red, while the camera picture has almost none, so a pixel the quad fails to
    // cover breaks the red check below.
    camera.SetBackgroundColor(ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f));
    GetRenderManager().RenderCameras();

    std::vector<uint8_t> rgba(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The frame is BGRA: blue grows with the camera's x, green with its y (row 0 at the top), red holds
    // the frame number. A texture that runs top-down (flipped) has the camera's top row at v = 0.
    const bool flipped = texture->IsVideoVerticallyMirrored();
    // glReadPixels returns the bottom row first, so py and v both grow upwards.
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px)
        {
            const float u = (px + 0.5f) / kSize;
            const float v = (py + 0.5f) / kSize;
            // Subtracting 0.5 turns a position in the picture into a texel index. For the bottom
            // pixel v is 0.0625: flipped, that is row 17.5 with green near 16; otherwise it is row
            // 269.5 with green near 239. A picture drawn upside down therefore fails clearly.
            const float row = (flipped ? v : 1.0f - v) * 288.0f - 0.5f;
            const float column = u * 352.0f - 0.5f;
            const uint8_t* pixel = &rgba[(py * kSize + px) * 4];
            SCOPED_TRACE(testing::Message() << "pixel " << px << "," << py);
            // Pixels are read back as RGBA, so blue is at index 2. Neighbouring pixels lie 44
            // columns apart, about 32 levels of blue, well beyond the tolerance of 4.
            EXPECT_NEAR(pixel[2], column * 255.0f / 351.0f, 4.0);
            EXPECT_NEAR(pixel[1], row * 255.0f / 287.0f, 4.0);
            EXPECT_LE(pixel[0], 4);
        }

    texture->Stop();
    // The ID no longer borrows the capture's GL texture.
    EXPECT_EQ(m_Device->GetNativeTexturePointer(texture->GetTextureID()), 0);
    DestroySingleObject(texture);
}

INSTANTIATE_TEST_SUITE_P(TextureCache, WebCamTextureGLTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Gives the two runs readable names in place of an index.
                             return info.param ? "WithCache" : "WithoutCache";
                         });
} // namespace
