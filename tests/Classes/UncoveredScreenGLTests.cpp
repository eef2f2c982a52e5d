// What no camera's viewport covers is black in each frame the player draws, on every device (Mesa,
// headless): frames whose camera filled the screen with red leave the back buffers red, then the camera
// covers the left half only and clears it green; the right half reads black, frame after frame.

#include "Classes/Vorna/DisplayManager.h"
#include "Classes/Vorna/MetalHelper.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Metal/GpuThread.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Screen/ScreenState.h"
#include "tests/Classes/GLFrameTestSupport.h"
#include "tests/Runtime/GfxDevice/Metal/ClearPassesMetal.h"
#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
using Rgba = std::array<int, 4>;
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};
constexpr Rgba kBlack = {0, 0, 0, 255};

// The render step of the player's frame, through the shell's services.
void DrawFrame(ShellPlayerServices& services)
{
    services.BeginFrameIfNeeded();
    services.RenderCameras();
    services.EndFrame();
}

// An orthographic camera clearing the screen red.
Camera& RedCamera(Camera& camera)
{
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    return camera;
}

// The camera now covers the left half and clears it green.
void CoverTheLeftHalfGreen(Camera& camera)
{
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
}

// The pixels at the left and right ends of each half, in the bottom and top rows, of a screen of the size:
// green left of the middle, black right of it.
template<class ReadPixel>
void ExpectLeftGreenRightBlack(int width, int height, ReadPixel pixel)
{
    for (int y : {0, height - 1})
    {
        SCOPED_TRACE(testing::Message() << "row " << y);
        EXPECT_EQ(pixel(0, y), kGreen);
        EXPECT_EQ(pixel(width / 2 - 1, y), kGreen);
        EXPECT_EQ(pixel(width / 2, y), kBlack);
        EXPECT_EQ(pixel(width - 1, y), kBlack);
    }
}

// The player's services on an engine without a context of its own, over the test's OpenGL ES device.
class UncoveredScreenGLTest : public GLFrameTest
{
protected:
    host::VirtualClock clock;
    PlayerShellEngine engine{clock, [](int) { return std::unique_ptr<host::GLContext>(); }, {}, [] {}};
    ShellPlayerServices services{engine};
};

TEST_P(UncoveredScreenGLTest, WhatNoCameraCoversIsBlack)
{
    Camera& camera = RedCamera(MakeCamera());
    DrawFrame(services);
    ASSERT_EQ(Pixel(kSize - 1, kSize - 1), kRed);
    CoverTheLeftHalfGreen(camera);
    for (int frame = 1; frame <= 2; ++frame)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        DrawFrame(services);
        ExpectLeftGreenRightBlack(kSize, kSize, [this](int x, int y) { return Pixel(x, y); });
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, UncoveredScreenGLTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3),
                         [](const testing::TestParamInfo<host::GLESVersion>& info) {
                             return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
                         });

// The same frames on Metal, through the player's engine: each frame draws into a drawable of the main
// display, and the few drawables come round again with what an earlier frame left in them.
PlayerShellEngine* gMetalEngine = nullptr;
ShellPlayerServices* gMetalServices = nullptr;
void MetalFrame()
{
    DrawFrame(*gMetalServices);
    gMetalEngine->PresentDeviceFrame();
}

class UncoveredScreenMetalTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        if (!mtl::Device::GpuAvailable())
            GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
        GetScreenState() = ScreenState();
        InstallGfxDeviceMetal();
        host::SetDeviceProfile(*host::FindDeviceProfile("iphone6s"));
        ASSERT_TRUE(engine.CreateRenderingInterface(4));
        ASSERT_TRUE(engine.InitializeGfxDevice(4));
        engine.RecreateSurfaceIfNeeded();
        width = GetGfxDevice().GetBackBufferWidth();
        height = GetGfxDevice().GetBackBufferHeight();
        GetRenderManager().SetWindowRect(Rectf(0, 0, float(width), float(height)));
        gMetalEngine = &engine;
        gMetalServices = &services;
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        if (IsGfxDevicePresent() && GetGfxDevice().GetRenderer() == kGfxRendererMetal)
            engine.PlayerShutdown();
        gGfxDeviceMetalFactory.Install(nullptr);
        host::SetDeviceProfile(savedProfile);
        gGraphicsCaps = savedCaps;
        GetScreenState() = savedScreen;
    }

    // One frame of the player's loop, presented and run through by the GPU's thread.
    void Frame()
    {
        ScopedInstall<PlayerLoopFunction> loop(gPlayerLoop, &MetalFrame);
        engine.PlayerLoop();
        mtl::Device::WaitForIdle();
    }
    Rgba Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // The main display's size in pixels.
    int width = 0;
    int height = 0;
    const host::DeviceProfile savedProfile = host::CurrentDeviceProfile();
    const GraphicsCaps savedCaps = gGraphicsCaps;
    ScreenState savedScreen = GetScreenState();
    host::VirtualClock clock;
    PlayerShellEngine engine{clock, [](int) { return std::unique_ptr<host::GLContext>(); }, {"player"},
                             [this] { engine.PresentDisplays(nullptr); }};
    ShellPlayerServices services{engine};
};

TEST_F(UncoveredScreenMetalTest, WhatNoCameraCoversIsBlack)
{
    // The cameras' clears inside a begun pass are drawn through the clear shader's passes.
    ClearPassesMetal clearPasses(GetGfxDevice());
    Camera& camera = RedCamera(MakeCamera());
    // Every drawable of the layer has been drawn red.
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    ASSERT_EQ(Pixel(width - 1, height - 1), kRed);
    CoverTheLeftHalfGreen(camera);
    for (int frame = 1; frame <= 4; ++frame)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        Frame();
        ExpectLeftGreenRightBlack(width, height, [this](int x, int y) { return Pixel(x, y); });
    }
}
} // namespace
