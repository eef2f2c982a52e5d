#include "Classes/Vorna/PlayerShellEngine.h"

#include "tests/Classes/CountingRenderDelegate.h"
#include "Classes/Vorna/DisplayManager.h"
#include "Classes/Vorna/MetalHelper.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/Screens.h"
#include "Platform/Metal/GpuThread.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Screen/ScreenState.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define VORNA_TEST_SANITIZED_HEAP 1
#endif
#endif

namespace
{
PlayerShellEngine* gMetalLoopEngine = nullptr;
float gMetalLoopColour[4] = {0.0f, 1.0f, 0.0f, 1.0f};

// The engine's frame as the player's loop runs it: the device's frame, a clear, the present.
void MetalLoopFrame()
{
    gMetalLoopEngine->BeginDeviceFrame();
    GetGfxDevice().Clear(kGfxClearAll, gMetalLoopColour, 1.0f, 0);
    gMetalLoopEngine->EndDeviceFrame();
    gMetalLoopEngine->PresentDeviceFrame();
}

// A frame whose present is skipped (as the first frame of showing the game, or a device-lost frame).
void MetalLoopFrameWithoutPresent()
{
    gMetalLoopEngine->BeginDeviceFrame();
    GetGfxDevice().Clear(kGfxClearAll, gMetalLoopColour, 1.0f, 0);
    gMetalLoopEngine->EndDeviceFrame();
}

// The frame of MetalLoopFrame, noting whether the main display held a drawable before and after the
// device's frame began.
bool gDrawableBeforeFrameBegin = true;
bool gDrawableAfterFrameBegin = false;
void MetalLoopFrameNotingTheDrawable()
{
    const VornaDisplaySurfaceMTL* surface = gDisplayManager.Get()->GetMainDisplay().GetSurfaceMTL();
    gDrawableBeforeFrameBegin = surface->drawable != nullptr;
    gMetalLoopEngine->BeginDeviceFrame();
    gDrawableAfterFrameBegin = surface->drawable != nullptr;
    GetGfxDevice().Clear(kGfxClearAll, gMetalLoopColour, 1.0f, 0);
    gMetalLoopEngine->EndDeviceFrame();
    gMetalLoopEngine->PresentDeviceFrame();
}

// The same frame with a fixed-function triangle drawn after the clear.
void MetalLoopFrameWithATriangle()
{
    gMetalLoopEngine->BeginDeviceFrame();
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearAll, gMetalLoopColour, 1.0f, 0);
    device.ImmediateBegin(kPrimitiveTriangles);
    device.ImmediateVertex(-1.0f, -1.0f, 0.0f);
    device.ImmediateVertex(1.0f, -1.0f, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.0f);
    device.ImmediateEnd();
    gMetalLoopEngine->EndDeviceFrame();
    gMetalLoopEngine->PresentDeviceFrame();
}

// Keeps the GPU's thread behind the main thread, as a loaded machine does: it works through a chain of
// slow tasks, each handing over the next, until the object goes. Work handed over meanwhile waits for the
// current link, so only what the main thread waits for has run.
class LaggingMetalGpuThread
{
public:
    LaggingMetalGpuThread() { Link(m_Busy); }
    ~LaggingMetalGpuThread()
    {
        m_Busy->store(false);
        // A link that saw the flag set before the store hands one more over: two waits see it through.
        mtl::Device::WaitForIdle();
        mtl::Device::WaitForIdle();
    }

private:
    static void Link(const std::shared_ptr<std::atomic<bool>>& busy)
    {
        mtl::gpu::Post([busy] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (busy->load())
                Link(busy);
        });
    }
    std::shared_ptr<std::atomic<bool>> m_Busy = std::make_shared<std::atomic<bool>>(true);
};

// The process's resident memory in bytes, with what the heap keeps free (the sanitizer's quarantine of
// freed blocks too) given back first, so that only memory in use counts.
size_t ResidentBytesInUse()
{
#ifdef VORNA_TEST_SANITIZED_HEAP
    __sanitizer_purge_allocator();
#else
    malloc_trim(0);
#endif
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// The player's engine with the Metal back end installed, on the profile chosen by each test; the GL
// context factory counts what it was asked for, and the device's present ends in the displays' present.
class PlayerShellEngineMetalTest : public testing::Test
{
protected:
    host::VirtualClock clock;
    std::vector<int> contextsAsked;
    CountingRenderDelegate delegate;
    int presents = 0;
    PlayerShellEngine engine{clock,
                             [this](int api) {
                                 contextsAsked.push_back(api);
                                 return std::unique_ptr<host::GLContext>();
                             },
                             {"player"},
                             [this] {
                                 ++presents;
                                 engine.PresentDisplays(&delegate);
                             }};
    const host::DeviceProfile savedProfile = host::CurrentDeviceProfile();
    const GraphicsCaps savedCaps = gGraphicsCaps;
    ScreenState savedScreen = GetScreenState();
    ConsoleCapture console;

    void SetUp() override
    {
        if (!mtl::Device::GpuAvailable())
            GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
        // The screen as a new process has it: a test before may have left it turned.
        GetScreenState() = ScreenState();
        InstallGfxDeviceMetal();
    }
    // The engine releases its displays and device as it goes.
    void TearDown() override
    {
        gGfxDeviceMetalFactory.Install(nullptr);
        host::SetDeviceProfile(savedProfile);
        gGraphicsCaps = savedCaps;
        GetScreenState() = savedScreen;
    }
    // The engine on Metal with its main display's surface made, driven by the loops below; the surface.
    const VornaDisplaySurfaceMTL* StartOnMetal()
    {
        UseProfile("iphone6s");
        if (!engine.CreateRenderingInterface(4) || !engine.InitializeGfxDevice(4))
            return nullptr;
        engine.RecreateSurfaceIfNeeded();
        gMetalLoopEngine = &engine;
        return gDisplayManager.Get()->GetMainDisplay().GetSurfaceMTL();
    }
    static void UseProfile(const char* name)
    {
        const host::DeviceProfile* profile = host::FindDeviceProfile(name);
        ASSERT_NE(profile, nullptr);
        host::SetDeviceProfile(*profile);
    }
};

TEST_F(PlayerShellEngineMetalTest, OnlyAProfileWithAMetalGPUHasTheMetalInterface)
{
    UseProfile("iphone6");
    EXPECT_FALSE(engine.CreateRenderingInterface(4));
    EXPECT_EQ(engine.GetMetalDevice(), nullptr);
    gGfxDeviceMetalFactory.Install(nullptr);
    UseProfile("iphone6s");
    EXPECT_FALSE(engine.CreateRenderingInterface(4)) << "no Metal back end is installed";
    InstallGfxDeviceMetal();
    ASSERT_TRUE(engine.CreateRenderingInterface(4));
    EXPECT_NE(engine.GetMetalDevice(), nullptr);
    EXPECT_EQ(engine.GetGLContext(), nullptr);
    EXPECT_TRUE(contextsAsked.empty()) << "Metal needs no GL context of the shell's";
    EXPECT_FALSE(engine.InitializeGfxDevice(3)) << "the interface made is Metal";
}

TEST_F(PlayerShellEngineMetalTest, FramesDrawIntoTheMainDisplaysDrawableAndCompleteThroughTheShell)
{
    UseProfile("iphone6s");
    ASSERT_TRUE(engine.CreateRenderingInterface(4));
    ASSERT_TRUE(engine.InitializeGfxDevice(4));
    ASSERT_TRUE(IsGfxDevicePresent());
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererMetal);
    EXPECT_EQ(gGraphicsCaps.versionString, "Metal");
    EXPECT_TRUE(console.Contains("Initializing Metal device caps\n"));
    ASSERT_NE(gDisplayManager.Get(), nullptr);
    engine.RecreateSurfaceIfNeeded();
    const VornaDisplaySurfaceMTL* surface = gDisplayManager.Get()->GetMainDisplay().GetSurfaceMTL();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->engineColorBuffer, nullptr);
    EXPECT_EQ(surface->layer->device, engine.GetMetalDevice());
    const host::Screen screen = host::Screens().GetMainScreen();
    EXPECT_EQ(surface->systemWidth, uint32_t(screen.width));

    gMetalLoopEngine = &engine;
    ScopedInstall<PlayerLoopFunction> loop(gPlayerLoop, &MetalLoopFrame);
    auto& device = static_cast<GfxDeviceMetal&>(GetGfxDevice());
    for (int frame = 1; frame <= 2; ++frame)
    {
        gMetalLoopColour[0] = frame == 1 ? 1.0f : 0.0f;
        engine.PlayerLoop();
        EXPECT_EQ(presents, frame);
        EXPECT_EQ(delegate.framesResolved, frame);
        EXPECT_TRUE(device.IsDrivenByShell());
        EXPECT_EQ(device.GetFrameNumber(), gMetalFrameCounter.load()) << "the shell numbers the frames";
        EXPECT_EQ(surface->drawable, nullptr) << "the drawable goes once presented";
        mtl::Device::WaitForIdle();
        EXPECT_EQ(device.GetRenderPasses().GetCompletedFrame(), int32_t(gMetalFrameCounter.load()))
            << "the commit's completion reaches the device through the shell";
        // The frame is in the texture the engine's colour record last wrapped: the drawable's.
        EXPECT_EQ(GetGfxDevice().GetBackBufferWidth(), int(surface->targetWidth));
        uint8_t pixel[4] = {};
        ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(1, 1, 1, 1, pixel));
        EXPECT_EQ(pixel[0], frame == 1 ? 255 : 0);
        EXPECT_EQ(pixel[1], 255);
        EXPECT_EQ(pixel[2], 0);
    }

    engine.PlayerShutdown();
    EXPECT_FALSE(IsGfxDevicePresent());
    EXPECT_EQ(gDisplayManager.Get(), nullptr);
    EXPECT_EQ(engine.GetMetalDevice(), nullptr);
    EXPECT_EQ(gPresentFrameToDisplayMetal.Get(), nullptr);
}

// The main surface made at a render size other than the screen's hands the engine's pair to the device
// before any frame. The device keeps its own back-buffer records, which a camera made at start holds: they
// take on the pair's textures and the render size, then each frame's.
TEST_F(PlayerShellEngineMetalTest, RecreationHandsTheEnginesPairToTheRecordsCamerasHold)
{
    UseProfile("iphone6s");
    ASSERT_TRUE(engine.CreateRenderingInterface(4));
    ASSERT_TRUE(engine.InitializeGfxDevice(4));
    const RenderSurfaceHandle held = GetGfxDevice().GetBackBufferColorSurface();
    const RenderSurfaceHandle heldDepth = GetGfxDevice().GetBackBufferDepthSurface();
    const host::Screen screen = host::Screens().GetMainScreen();
    GetScreenState().RequestResolution(screen.height / 2, screen.width / 2);
    engine.RecreateSurface();
    const VornaDisplaySurfaceMTL* surface = gDisplayManager.Get()->GetMainDisplay().GetSurfaceMTL();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->targetColorTexture, nullptr) << "the render size differs from the screen's";
    const int width = static_cast<int>(surface->targetWidth);
    const int height = static_cast<int>(surface->targetHeight);
    EXPECT_NE(width, static_cast<int>(surface->systemWidth));

    EXPECT_EQ(GetGfxDevice().GetBackBufferColorSurface(), held);
    EXPECT_EQ(GetGfxDevice().GetBackBufferDepthSurface(), heldDepth);
    const auto& color = *reinterpret_cast<const RenderSurfaceMetal*>(held);
    const auto& engineColor = *reinterpret_cast<const RenderSurfaceMetal*>(surface->engineColorBuffer);
    EXPECT_EQ(color.texture, engineColor.texture);
    EXPECT_EQ(color.width, width);
    EXPECT_EQ(color.height, height);
    EXPECT_EQ(reinterpret_cast<const RenderSurfaceMetal*>(heldDepth)->texture,
              reinterpret_cast<const RenderSurfaceMetal*>(surface->engineDepthBuffer)->texture);
    EXPECT_EQ(GetGfxDevice().GetBackBufferWidth(), width);
    EXPECT_EQ(GetGfxDevice().GetBackBufferHeight(), height);
    EXPECT_EQ(GetScreenState().GetWidth(), width);
    EXPECT_EQ(GetScreenState().GetHeight(), height);

    // The frames hand their pairs to the same records.
    gMetalLoopEngine = &engine;
    ScopedInstall<PlayerLoopFunction> loop(gPlayerLoop, &MetalLoopFrame);
    engine.PlayerLoop();
    EXPECT_EQ(presents, 1);
    EXPECT_EQ(GetGfxDevice().GetBackBufferColorSurface(), held);
    engine.PlayerShutdown();
}

// The displays take their drawables when the device's frame begins, after the shell made the main
// display's pair the back buffer; the frame's end lets them go.
TEST_F(PlayerShellEngineMetalTest, TheDisplaysTakeTheirDrawablesWhenTheDevicesFrameBegins)
{
    const VornaDisplaySurfaceMTL* surface = StartOnMetal();
    ASSERT_NE(surface, nullptr);
    ScopedInstall<PlayerLoopFunction> loop(gPlayerLoop, &MetalLoopFrameNotingTheDrawable);
    for (int frame = 1; frame <= 2; ++frame)
    {
        engine.PlayerLoop();
        EXPECT_FALSE(gDrawableBeforeFrameBegin) << frame;
        EXPECT_TRUE(gDrawableAfterFrameBegin) << frame;
        EXPECT_EQ(surface->drawable, nullptr) << frame;
        EXPECT_EQ(presents, frame);
    }
    engine.PlayerShutdown();
    EXPECT_EQ(gStartFrameRenderingMetal.Get(), nullptr);
}

// A frame that presents nothing still ends its Metal frame: the drawables are let go and its own work is
// committed and reported complete, not carried into the next frame.
TEST_F(PlayerShellEngineMetalTest, AFrameWithoutAPresentIsCommittedAtItsEnd)
{
    const VornaDisplaySurfaceMTL* surface = StartOnMetal();
    ASSERT_NE(surface, nullptr);
    auto& device = static_cast<GfxDeviceMetal&>(GetGfxDevice());
    {
        ScopedInstall<PlayerLoopFunction> loop(gPlayerLoop, &MetalLoopFrameWithoutPresent);
        engine.PlayerLoop();
    }
    EXPECT_EQ(presents, 0);
    EXPECT_EQ(surface->drawable, nullptr);
    const uint32_t skipped = gMetalFrameCounter.load();
    mtl::Device::WaitForIdle();
    EXPECT_EQ(device.GetRenderPasses().GetCompletedFrame(), int32_t(skipped));

    ScopedInstall<PlayerLoopFunction> loop(gPlayerLoop, &MetalLoopFrame);
    engine.PlayerLoop();
    EXPECT_EQ(presents, 1);
    mtl::Device::WaitForIdle();
    EXPECT_EQ(device.GetRenderPasses().GetCompletedFrame(), int32_t(gMetalFrameCounter.load()));
    engine.PlayerShutdown();
}

// Frames drawn faster than the GPU's thread runs them (a clock that never waits) are held back by the
// layer's few drawables: memory stays flat. Without that bound every frame queued its command buffer and a
// drawable of screen size for the GPU's thread, and memory grew with each frame drawn.
TEST_F(PlayerShellEngineMetalTest, TenThousandFramesRunInTheMemoryOfAThousand)
{
    // A 128 x 128 screen: a drawable and its depth and stencil come to 384 KiB a frame.
    static host::DeviceProfile profile = *host::FindDeviceProfile("iphone6s");
    profile.screenWidth = 128;
    profile.screenHeight = 128;
    profile.scale = 1.0f;
    host::SetDeviceProfile(profile);
    ASSERT_TRUE(engine.CreateRenderingInterface(4));
    ASSERT_TRUE(engine.InitializeGfxDevice(4));
    engine.RecreateSurfaceIfNeeded();
    gMetalLoopEngine = &engine;
    ScopedInstall<PlayerLoopFunction> loop(gPlayerLoop, &MetalLoopFrameWithATriangle);
    constexpr size_t kMargin = 24u << 20;
    size_t afterAThousand = 0;
    for (int frame = 1; frame <= 10000; ++frame)
    {
        engine.PlayerLoop();
        if (frame % 500 != 0)
            continue;
        // Sampled with whatever the GPU's thread still has queued: that queue is what must stay short.
        const size_t resident = ResidentBytesInUse();
        if (frame == 1000)
            afterAThousand = resident;
        if (frame > 1000)
            ASSERT_LE(resident, afterAThousand + kMargin)
                << "after frame " << frame << ": " << (resident >> 20) << " MiB, " << (afterAThousand >> 20)
                << " MiB after frame 1000";
    }
    engine.PlayerShutdown();
}

// The engine's shutdown tears down the allocators that the GPU's thread allocates and frees through (the
// stand-in, and the GL driver's compiler with it). So when the shell's shutdown reaches it, every GL
// deletion that releasing the displays and the device handed to a lagging GPU thread must have run.
TEST_F(PlayerShellEngineMetalTest, ShutdownLeavesTheGpuThreadNoReleaseToRun)
{
    UseProfile("iphone6s");
    ASSERT_TRUE(engine.CreateRenderingInterface(4));
    ASSERT_TRUE(engine.InitializeGfxDevice(4));
    engine.RecreateSurfaceIfNeeded();
    gMetalLoopEngine = &engine;
    // A drawn triangle leaves the device its own functions and pipeline, which it releases last.
    ScopedInstall<PlayerLoopFunction> loop(gPlayerLoop, &MetalLoopFrameWithATriangle);
    engine.PlayerLoop();
    mtl::Device::WaitForIdle();
    ASSERT_EQ(mtl::gpu::PendingReleaseCount(), 0u);

    {
        const LaggingMetalGpuThread lagging;
        engine.PlayerShutdown();
        EXPECT_EQ(mtl::gpu::PendingReleaseCount(), 0u)
            << "GL deletions were still queued for the GPU's thread when the engine's shutdown began";
    }
    EXPECT_FALSE(IsGfxDevicePresent());
    EXPECT_EQ(mtl::gpu::PendingReleaseCount(), 0u);
}
} // namespace
