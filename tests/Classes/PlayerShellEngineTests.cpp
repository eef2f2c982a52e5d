/*
 * Drives the player's engine on a tiny off-screen OpenGL ES 2 context and checks device start, the
 * display surface, frames and shutdown, then separately the sample count taken from the quality
 * settings. An engine test makes the interface first, then the device, then optionally the
 * surface, and only then runs frames. The fixture's callbacks count contexts and presents, while
 * script deliveries go to a namespace-level list because plain functions write there too. Much of
 * what the engine touches is process-wide, so the fixture copies that state when built and puts it
 * back in TearDown.
 */
#include "Classes/Vorna/PlayerShellEngine.h"

#include "tests/Classes/CountingRenderDelegate.h"
#include "tests/Classes/DropScriptDeliveries.h"
#include "Classes/Vorna/DisplayManager.h"
#include "Classes/Vorna/FrameStats.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"
#include "Runtime/Screen/PendingPlatformEvents.h"
#include "Runtime/Screen/ScreenState.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The player's graphics back ends: the OpenGL ES 2 device only.
class InstalledBackEnds : public testing::Environment
{
public:
    // GoogleTest runs this once before the first test, so the tests find the back end's factory
    // already filled and do not install it themselves.
    void SetUp() override { InstallGfxDeviceGLES20(); }
    void TearDown() override { gGfxDeviceGLES20Factory.Install(nullptr); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. Initialising a
// namespace-level variable registers it before the tests are run, which is when registration has
// to happen.
testing::Environment* const gInstalledBackEnds = testing::AddGlobalTestEnvironment(new InstalledBackEnds);

// Even, so that halving gives a whole size (4 / 2 = 2), and large enough to hold the pixel at (1,
// 1) that Pixel() reads.
constexpr int kSize = 4;

// Object messages and static calls share this one list, so a comparison with it also checks the
// order between the two kinds. SetUp empties it for each engine test.
std::vector<std::string> gDelivered;

class RecordingReceiver : public NativeMessageReceiver
{
public:
    // Writes a message as object.method(text), for example NativeToolkit.OnPicked(a.jpg), and
    // reports it delivered.
    Result Receive(const NativeMessage& message) override
    {
        gDelivered.push_back(message.objectName + "." + message.methodName + "(" + message.value.text + ")");
        return Result::kDelivered;
    }
};

// A plain function with no object to hold results, hence the namespace-level list. Its entries end
// in empty brackets, as in Display.FireDisplaysUpdated().
void RecordStaticCall(const char* className, const char* methodName)
{
    gDelivered.push_back(std::string(className) + "." + methodName + "()");
}

int gInstalledLoopRuns = 0;
void InstalledLoop()
{
    ++gInstalledLoopRuns;
}

// The player's engine on an off-screen context of kSize x kSize pixels, counting the presents that its
// frames end in.
class PlayerShellEngineTest : public testing::Test
{
protected:
    // Declared before the engine, as are the two counters below: members are destroyed in reverse
    // order, so the clock and what the callbacks write to outlive the engine.
    host::VirtualClock clock;
    std::vector<int> contextsAsked;
    int presents = 0;
    PlayerShellEngine engine{clock,
                             [this](int api) {
                                 // Noted before the context is made, so a request counts even if
                                 // creation then fails. An empty list therefore means that the
                                 // engine never asked.
                                 contextsAsked.push_back(api);
                                 host::GLContextParams params;
                                 // Only 2 selects OpenGL ES 2; any other number that reached this
                                 // callback would get an ES 3 context.
                                 params.version = api == 2 ? host::GLESVersion::kGLES2 : host::GLESVersion::kGLES3;
                                 params.width = kSize;
                                 params.height = kSize;
                                 return host::CreateHeadlessGLContext(params, nullptr);
                             },
                             {"player"},
                             [this] { ++presents; }};

    // These copies are taken while the fixture is constructed, before SetUp empties the manager
    // table, so they hold what the earlier tests left.
    ScreenState savedScreen = GetScreenState();
    ManagerContext savedManagers = GetManagerContext();
    // The devices the tests start fill both capability records.
    GraphicsCaps savedCaps = gGraphicsCaps;
    GraphicsCapsGLES savedCapsGLES = gGraphicsCapsGLES;
    ConsoleCapture console;

    // The engine starts on the manager table of a process that never started one (no slot bound to a
    // class), whatever the tests before left in it; the table is put back after.
    void SetUp() override
    {
        gDelivered.clear();
        DropScriptDeliveries();
        ManagerContext& managers = GetManagerContext();
        for (int slot = 0; slot < kManagerCount; ++slot)
        {
            managers.managers[slot] = nullptr;
            managers.classIDs[slot] = -1;
        }
    }
    // GoogleTest calls this before destroying the fixture, so the engine member still exists while
    // the globals are put back.
    void TearDown() override
    {
        GetScreenState() = savedScreen;
        GetManagerContext() = savedManagers;
        gGraphicsCaps = savedCaps;
        gGraphicsCapsGLES = savedCapsGLES;
    }

    // Fills the context's own framebuffer with red, which a presented frame of the shell replaces.
    void PaintRed()
    {
        // Needs the engine's context to exist and be current, so call it only after the device has
        // started. The framebuffer is asked of the context rather than assumed to be 0, and it
        // stays bound afterwards.
        glBindFramebuffer(GL_FRAMEBUFFER, engine.GetGLContext()->GetDefaultFramebuffer());
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Reads the single pixel at (1, 1) as RGBA bytes. If a failed read leaves the buffer
    // untouched, the result is four zeros, which cannot pass for the opaque black {0, 0, 0, 255}
    // of a drawn frame.
    std::vector<uint8_t> Pixel()
    {
        std::vector<uint8_t> rgba(4);
        EXPECT_TRUE(engine.GetGLContext()->ReadPixels(1, 1, 1, 1, rgba.data()));
        return rgba;
    }
};

TEST_F(PlayerShellEngineTest, RenderingInterfacesAreOpenGLESWithADeviceBackEndNeverMetal)
{
    EXPECT_FALSE(engine.CreateRenderingInterface(4));
    EXPECT_FALSE(engine.CreateRenderingInterface(0));
    EXPECT_FALSE(engine.CreateRenderingInterface(3)) << "no OpenGL ES 3 device is installed";
    // The three refusals above came before the context factory was asked, so a refused interface
    // leaves no context behind.
    EXPECT_TRUE(contextsAsked.empty());
    EXPECT_FALSE(engine.InitializeGfxDevice(2));
    EXPECT_FALSE(IsGfxDevicePresent());

    ASSERT_TRUE(engine.CreateRenderingInterface(2));
    EXPECT_EQ(engine.GetGLContext()->GetVersion(), host::GLESVersion::kGLES2);
    // The device must be started with the number its interface was made with. A mismatch is
    // refused without spoiling the interface, as the next call shows.
    EXPECT_FALSE(engine.InitializeGfxDevice(4));
    EXPECT_TRUE(engine.InitializeGfxDevice(2));
    EXPECT_TRUE(engine.GetGLContext()->IsCurrent());
    ASSERT_TRUE(IsGfxDevicePresent());
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererOpenGLES20);
    EXPECT_EQ(gGraphicsCaps.versionString, reinterpret_cast<const char*>(glGetString(GL_VERSION)))
        << "the capabilities are the live context's";
    EXPECT_TRUE(engine.PlayerInitEngineGraphics());

    engine.PlayerShutdown();
    EXPECT_EQ(engine.GetGLContext(), nullptr);
    EXPECT_FALSE(IsGfxDevicePresent());
    EXPECT_EQ(gPresentFrameToDisplayGLES.Get(), nullptr);
    // One entry for the whole test: neither the refused interfaces nor the device's start asked
    // for another context.
    EXPECT_EQ(contextsAsked, (std::vector<int>{2}));
}

// The display manager is made at launch, before the graphics device: a screen connected in between is
// tracked, and the device's start keeps that manager.
TEST_F(PlayerShellEngineTest, TheDisplayManagerTracksScreensFromLaunch)
{
    // Called too early this does nothing, and the same call works once the interface exists.
    engine.InitializeDisplayManager(2);
    EXPECT_EQ(gDisplayManager.Get(), nullptr) << "no interface yet";
    ASSERT_TRUE(engine.CreateRenderingInterface(2));
    engine.InitializeDisplayManager(2);
    DisplayManager* launched = gDisplayManager.Get();
    ASSERT_NE(launched, nullptr);
    EXPECT_FALSE(IsGfxDevicePresent());
    // No call tells the manager about this screen; its count rises to 2 on its own, the main
    // display and this one.
    const uint32_t externalID = host::Screens().Connect(8, 4, 1.0f);
    EXPECT_EQ(launched->GetDisplayCount(), 2u);

    ASSERT_TRUE(engine.InitializeGfxDevice(2));
    EXPECT_EQ(gDisplayManager.Get(), launched);
    EXPECT_NE(launched->GetDisplay(externalID), nullptr);
    // The screen was connected through host::Screens() and not through the engine, so the test
    // takes it away itself.
    EXPECT_TRUE(host::Screens().Disconnect(externalID));
    engine.PlayerShutdown();
    EXPECT_EQ(gDisplayManager.Get(), nullptr);
}

TEST_F(PlayerShellEngineTest, WithoutAContextNoDeviceIsMade)
{
    // Interface 2 has a back end installed, so the missing context is what makes this engine
    // refuse.
    PlayerShellEngine noContext{clock, [](int) { return std::unique_ptr<host::GLContext>(); }, {"player"}, [] {}};
    EXPECT_FALSE(noContext.CreateRenderingInterface(2));
    EXPECT_FALSE(noContext.InitializeGfxDevice(2));
    EXPECT_FALSE(IsGfxDevicePresent());
}

TEST_F(PlayerShellEngineTest, ShellFrameDeliversToScriptsClearsAndEndsInThePresent)
{
    ASSERT_TRUE(engine.CreateRenderingInterface(2));
    ASSERT_TRUE(engine.InitializeGfxDevice(2));
    // Both are raised before any frame and with no receiver installed, so they have to wait
    // through the first frame to be seen in the second.
    SendNativeMessage("NativeToolkit", "OnPicked", "a.jpg");
    RaiseDisplaysUpdatedEvent();

    // Without receivers nothing is delivered and nothing is lost.
    PaintRed();
    // The clock moves only when told to. The frame starts at 2.0 and the statistics are read at
    // 2.5, which gives the 0.5 seconds expected below.
    clock.AdvanceTo(2.0);
    engine.PlayerLoop();
    clock.AdvanceTo(2.5);
    EXPECT_TRUE(gDelivered.empty());
    EXPECT_EQ(presents, 1);
    EXPECT_EQ(Pixel(), (std::vector<uint8_t>{0, 0, 0, 255}));
    VornaFrameStats stats;
    engine.GetFrameStats(stats);
    EXPECT_EQ(stats.loop.frameNumber, 1u);
    EXPECT_DOUBLE_EQ(stats.loop.frameStartTime, 2.0);
    EXPECT_DOUBLE_EQ(stats.loop.frameSeconds, 0.5);

    // Declared before the installs, so it is destroyed after them and the slot does not point at a
    // dead receiver.
    RecordingReceiver receiver;
    ScopedInstall<NativeMessageReceiver> installReceiver(gNativeMessageReceiver, &receiver);
    ScopedInstall<ManagedStaticCallFunction> installCall(gManagedStaticCall, &RecordStaticCall);
    engine.PlayerLoop();
    EXPECT_EQ(gDelivered, (std::vector<std::string>{"NativeToolkit.OnPicked(a.jpg)", "Display.FireDisplaysUpdated()"}));
    EXPECT_EQ(presents, 2);
}

TEST_F(PlayerShellEngineTest, FramesRenderIntoTheMainDisplaySurfaceWhichThePresentShows)
{
    ASSERT_TRUE(engine.CreateRenderingInterface(2));
    ASSERT_TRUE(engine.InitializeGfxDevice(2));
    EXPECT_TRUE(console.Contains("Requesting Resolution: 4x4\n")) << "the device tables' size for the screen";
    ASSERT_NE(gDisplayManager.Get(), nullptr);
    EXPECT_EQ(gDisplayManager.Get()->GetMainDisplay().GetLayer(), engine.GetGLContext());
    engine.RecreateSurfaceIfNeeded();
    const VornaDisplaySurfaceBase* surface = engine.GetMainDisplaySurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->systemWidth, static_cast<uint32_t>(kSize));
    EXPECT_EQ(surface->targetWidth, static_cast<uint32_t>(kSize));
    EXPECT_NE(surface->engineColorBuffer, nullptr);
    EXPECT_EQ(surface->screenshotEnabled, 1);

    // The displayed buffer has the off-screen layer's own storage: the frame replaces the red where the
    // layer shows it, and the present shows it without a copy.
    const auto& gles = static_cast<const VornaDisplaySurfaceGLES&>(*surface);
    // The downcast above relies on the interface being OpenGL ES, whose surfaces are of the GLES
    // type.
    EXPECT_TRUE(gles.systemColorIsLayer);
    PaintRed();
    engine.PlayerLoop();
    EXPECT_EQ(presents, 1);
    EXPECT_EQ(Pixel(), (std::vector<uint8_t>{0, 0, 0, 255})) << "the frame is drawn into the layer's image";
    CountingRenderDelegate delegate;
    // The fixture's present callback only counts, so the loop above did not present the displays;
    // this call does it explicitly.
    engine.PresentDisplays(&delegate);
    EXPECT_EQ(Pixel(), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(delegate.framesResolved, 1);

    engine.PlayerShutdown();
    EXPECT_EQ(gDisplayManager.Get(), nullptr);
    EXPECT_EQ(engine.GetMainDisplaySurface(), nullptr);
}

// The render delegate hears of the main surface's recreation, before with the parameters and after,
// only when the surface is made anew: a frame whose settings and sizes are unchanged remakes nothing.
TEST_F(PlayerShellEngineTest, TheRenderDelegateHearsOnlyOfRecreationsThatHappen)
{
    ASSERT_TRUE(engine.CreateRenderingInterface(2));
    ASSERT_TRUE(engine.InitializeGfxDevice(2));
    CountingRenderDelegate delegate;
    engine.RecreateSurfaceIfNeeded(&delegate);
    EXPECT_EQ(delegate.beforeRecreate, 1);
    EXPECT_EQ(delegate.afterRecreate, 1);
    const VornaDisplaySurfaceBase* surface = engine.GetMainDisplaySurface();
    ASSERT_NE(surface, nullptr);
    // Kept to compare after the second call: an equal handle shows that the colour buffer was not
    // remade.
    const RenderSurfaceHandle color = surface->engineColorBuffer;

    engine.RecreateSurfaceIfNeeded(&delegate);
    EXPECT_EQ(delegate.beforeRecreate, 1);
    EXPECT_EQ(delegate.afterRecreate, 1);
    EXPECT_EQ(surface->engineColorBuffer, color);

    // Asks for 2 x 2 on the 4 x 4 screen. The surface is read again through the pointer fetched
    // earlier, so recreation has to update that same record in place.
    GetScreenState().RequestResolution(kSize / 2, kSize / 2);
    engine.RecreateSurfaceIfNeeded(&delegate);
    EXPECT_EQ(delegate.beforeRecreate, 2);
    EXPECT_EQ(delegate.afterRecreate, 2);
    EXPECT_EQ(delegate.lastRenderWidth, kSize / 2);
    EXPECT_EQ(surface->targetWidth, static_cast<uint32_t>(kSize / 2));

    // The view's own request remakes the surface whatever it holds.
    engine.RecreateSurface(&delegate);
    EXPECT_EQ(delegate.beforeRecreate, 3);
    EXPECT_EQ(delegate.afterRecreate, 3);
    engine.PlayerShutdown();
}

// The main surface made at a render size other than the screen's hands the engine's pair to the device
// as its back buffer at once: what loads before the first frame sees the render size, not the display's.
TEST_F(PlayerShellEngineTest, RecreationMakesTheEnginesPairTheBackBufferAtTheRenderSize)
{
    ASSERT_TRUE(engine.CreateRenderingInterface(2));
    ASSERT_TRUE(engine.InitializeGfxDevice(2));
    // Only one dimension differs from the screen's, which is already enough to need an offscreen
    // target.
    GetScreenState().RequestResolution(kSize, kSize / 2);
    engine.RecreateSurface();
    const auto& surface = static_cast<const VornaDisplaySurfaceGLES&>(*engine.GetMainDisplaySurface());
    // Read back from the surface instead of repeating the request, so the checks below compare the
    // device and the screen state with what was really made.
    const int width = static_cast<int>(surface.targetWidth);
    const int height = static_cast<int>(surface.targetHeight);
    ASSERT_NE(surface.targetFramebuffer, 0u) << "the render size differs from the screen's: an offscreen target";
    // Packs both dimensions into one number so that a difference in either counts: 4 x 4 gives
    // 4004, while 4 x 2 gives 4002. This holds for heights below 1000.
    ASSERT_NE(width * 1000 + height, static_cast<int>(surface.systemWidth * 1000 + surface.systemHeight));
    EXPECT_EQ(engine.GetBackBufferFramebuffer(), surface.targetFramebuffer) << "the engine's pair, not the display's";
    EXPECT_EQ(GetGfxDevice().GetBackBufferWidth(), width);
    EXPECT_EQ(GetGfxDevice().GetBackBufferHeight(), height);
    EXPECT_EQ(GetScreenState().GetWidth(), width);
    EXPECT_EQ(GetScreenState().GetHeight(), height);
    engine.PlayerShutdown();
}

TEST_F(PlayerShellEngineTest, InstalledPlayerLoopRunsInsteadOfTheShellFrame)
{
    ASSERT_TRUE(engine.CreateRenderingInterface(2));
    ASSERT_TRUE(engine.InitializeGfxDevice(2));
    // The red is the evidence: the shell's own frame would have turned it black, so finding it
    // afterwards shows that frame did not run.
    PaintRed();
    gInstalledLoopRuns = 0;
    {
        ScopedInstall<PlayerLoopFunction> install(gPlayerLoop, &InstalledLoop);
        engine.PlayerLoop();
    }
    EXPECT_EQ(gInstalledLoopRuns, 1);
    EXPECT_EQ(presents, 0);
    EXPECT_EQ(Pixel(), (std::vector<uint8_t>{255, 0, 0, 255}));
}
}

namespace
{
TEST(QualityAntiAliasing, IsTheLevelsSamplesClampedToFour)
{
    EXPECT_EQ(GetQualityAntiAliasing(nullptr), 0);
    QualitySettings settings(kMemBaseObject);
    EXPECT_EQ(GetQualityAntiAliasing(&settings), 0) << "no levels";
    // With two levels and the second one current, the result has to come from the current level
    // and not simply from the first.
    settings.m_QualitySettings.resize(2);
    const struct
    {
        // A count above 4 comes back as 4 and a negative one as 0, so 8 gives 4 and -1 gives 0.
        int samples;
        int expected;
    } cases[] = {{0, 0}, {2, 2}, {4, 4}, {8, 4}, {-1, 0}};
    for (const auto& c : cases)
    {
        settings.m_QualitySettings[1].antiAliasing = c.samples;
        settings.m_CurrentQuality = 1;
        EXPECT_EQ(GetQualityAntiAliasing(&settings), c.expected) << c.samples;
    }
    // The list has levels 0 and 1, so 2 is the first index past its end; it has to give 0 without
    // reading the list.
    settings.m_CurrentQuality = 2;
    EXPECT_EQ(GetQualityAntiAliasing(&settings), 0) << "a level out of the list";
}
}
