/*
 * Checks how the controller turns application life-cycle callbacks into engine calls, by comparing
 * the recorded calls, in order, with expected lists. The tests call the callbacks, then advance a
 * headless host's run loop by refreshes so that the delayed start and the frames can run; taking
 * the recorded calls empties the list for the next step. Two tests use an SDL run loop instead and
 * stop it from inside a frame. OS version flags, screen state, touches, notification stores and
 * observers are shared by the whole process, so a test that changes them has to put them back.
 */
#include "Classes/Vorna/AppController.h"

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Vorna/CVTextureCache.h"
#include "Classes/Vorna/DisplaySurface.h"
#include "Classes/Vorna/MoviePlayerContext.h"
#include "Classes/Vorna/FrameStats.h"
#include "Platform/Host/DisplayLink.h"
#include "Platform/Host/HostServices.h"
#include "Classes/Vorna/LifeCycleListener.h"
#include "Classes/Vorna/NotificationStore.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/ShellInput.h"
#include "Classes/Vorna/SplashScreen.h"
#include "Classes/Vorna/TouchInput.h"
#include "Classes/Vorna/ViewControllers.h"
#include "Classes/Vorna/VornaView.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Screen/ScreenManagerIPhone.h"
#include "Runtime/Screen/ScreenState.h"
#include "Platform/Host/Touches.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/SdlHost.h"
#include "Platform/Media/MovieFile.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingShellEngine.h"
#include "tests/support/TemporaryFolder.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

// Length of one display refresh in seconds. At a frame interval of 2, running for 2 * kRefresh
// gives one frame and 5 * kRefresh gives two, with one refresh left over.
constexpr double kRefresh = 1.0 / host::DisplayLink::kRefreshRate;

// A controller on the headless host against the recording engine, on a device before iOS 8 (so the
// rendering choice tries OpenGL ES 2 only). The engine's frame ends in the device's present.
class AppControllerTest : public testing::Test
{
protected:
    // The order of these members matters: the controller's initialiser uses the host and the
    // engine, so both must be declared before it, and they are destroyed after it.
    host::HeadlessHost host;
    RecordingShellEngine engine;
    std::vector<int> exitCodes;
    ConsoleCapture console;
    // Copied while the fixture is constructed, before SetUp clears the global flags.
    OSVersionFlags savedFlags = gOSVersionFlags;
    // The exit handler records the code instead of ending the process, so a test can check both
    // that an exit was asked for and how often.
    AppController controller{engine, host.GetRunLoop(), [this](int code) { exitCodes.push_back(code); }};

    void SetUp() override
    {
        gOSVersionFlags = OSVersionFlags{};
        // A test that replaces this hook must call PresentFrameToDisplay itself, or its frames no
        // longer end in a present.
        engine.onPlayerLoop = [this] { controller.PresentFrameToDisplay(); };
    }
    void TearDown() override
    {
        // Runs while the fixture's members still exist, so the controller lives through the
        // restore and is destroyed afterwards.
        gOSVersionFlags = savedFlags;
        // The controller's view keeps the process's screen state current, turned as a test left it: later
        // tests start from the state of a new process.
        GetScreenState() = ScreenState();
    }

    // Launches, activates and lets the start run; answers the calls of the start turn.
    Calls LaunchAndStart()
    {
        // Activation only schedules the start. The first Take drops the calls made by the launch,
        // so what is returned comes from the turn that RunUntilIdle runs.
        controller.DidFinishLaunching("/bundle");
        controller.DidBecomeActive();
        engine.Take();
        host.RunUntilIdle();
        return engine.Take();
    }
};

// The calls of one ordinary frame from the display link: ask whether the surface needs remaking,
// run the player, show the result.
const Calls kFrame = {"RecreateSurfaceIfNeeded", "PlayerLoop", "PresentDisplays"};

// Joins the given number of copies of a call list end to end; a count of 0 gives an empty list.
Calls Repeat(const Calls& calls, int times)
{
    Calls repeated;
    for (int i = 0; i < times; ++i)
        repeated.insert(repeated.end(), calls.begin(), calls.end());
    return repeated;
}

// The start orientation (auto-rotation without player settings) goes through the engine's screen
// manager, which keeps both its own request and the screen state's.
TEST_F(AppControllerTest, TheStartOrientationIsRequestedThroughTheScreenManager)
{
    // The unary plus turns the captureless lambda into a plain function pointer. The previous
    // factory comes back when this scope ends.
    ScopedInstall<ScreenManagerFactory> factory(gScreenManagerFactory,
                                                +[]() -> ScreenManager* { return new ScreenManagerIPhone(); });
    // The manager must exist before the launch, because the launch is what requests the start
    // orientation.
    CreateScreenManager();
    controller.DidFinishLaunching("/bundle");
    ASSERT_NE(GetScreenManager(), nullptr);
    EXPECT_EQ(GetScreenManager()->GetRequestedOrientation(), ScreenState::kAutoRotation);
    EXPECT_EQ(GetScreenState().GetRequestedOrientation(), ScreenState::kAutoRotation);
    ReleaseScreenManager();
}

// The start orientation comes from the bundle's player settings; a stored code outside 0-4 names none.
class AppControllerSettingsTest : public PlayerManagerTest
{
protected:
    // Resets the screen state that the cases changed before the base class takes down the managers
    // it set up.
    void TearDown() override
    {
        GetScreenState() = ScreenState();
        PlayerManagerTest::TearDown();
    }
};

// Stored codes and requested codes number the orientations differently: a stored 0 requests 1 and
// a stored 2 requests 4, while 3 stays 3. A stored 4 means auto-rotation and is accepted silently;
// 5 and -1 also end in auto-rotation but are reported on the console.
TEST_F(AppControllerSettingsTest, TheStoredStartOrientationIsRequestedAndAnUnknownCodeStartsAutoRotating)
{
    PlayerSettings& settings = InstallManager<PlayerSettings>(kPlayerSettings);
    const struct
    {
        int stored;
        int requested;
        bool reported;
    } cases[] = {{0, 1, false}, {2, 4, false}, {3, 3, false}, {4, ScreenState::kAutoRotation, false},
                 {5, ScreenState::kAutoRotation, true}, {-1, ScreenState::kAutoRotation, true}};
    for (const auto& c : cases)
    {
        // Three cases in a row expect auto-rotation, so without this reset the request of one case
        // could satisfy the check of the next.
        GetScreenState() = ScreenState();
        settings.defaultScreenOrientation = c.stored;
        host::HeadlessHost host;
        RecordingShellEngine engine;
        // A new capture for each case keeps the report about one stored code out of the check for
        // another.
        ConsoleCapture console;
        AppController controller{engine, host.GetRunLoop(), [](int) {}};
        controller.DidFinishLaunching("/bundle");
        EXPECT_EQ(GetScreenState().GetRequestedOrientation(), c.requested) << c.stored;
        // Compared with a flag, so the check works both ways: a missing report fails for 5 and -1,
        // and an unwanted one fails for 0 to 4.
        EXPECT_EQ(console.Contains("default screen orientation " + std::to_string(c.stored) + " is none of 0-4"),
                  c.reported)
            << c.stored;
    }
}

TEST_F(AppControllerTest, LifeCycleFromLaunchToTerminate)
{
    // The interface is chosen once, at launch; asked for before, or chosen again, it is an assertion failure.
    const auto raised = [](auto call) -> std::string {
        // Gives the text of the assertion failure, or an empty string when the call returns
        // normally, so a call that fails to raise shows up as a text mismatch. Exceptions of other
        // types pass through.
        try
        {
            call();
        }
        catch (const host::AssertionFailure& failure)
        {
            return failure.what();
        }
        return "";
    };
    EXPECT_EQ(raised([&] { controller.GetRenderingAPI(); }),
              "[VornaAppController renderingAPI] called before [VornaAppController selectRenderingApi]");
    // The refused question has not chosen anything as a side effect.
    EXPECT_EQ(VornaSelectedRenderingAPI(), kRenderingAPINone);
    EXPECT_TRUE(controller.DidFinishLaunching("/bundle"));
    // Scripting comes up first, then the engine without graphics, and the rendering interface is
    // created last. With all version flags cleared, interface 2 is the only one tried.
    EXPECT_EQ(engine.Take(), (Calls{"ScriptingInitializeRuntime(/bundle/Data/Managed)",
                                    "PlayerInitEngineNoGraphics(/bundle/Data, /bundle)", "CreateRenderingInterface(2)"}));
    EXPECT_EQ(controller.GetRenderingAPI(), kRenderingAPIGLES2);
    EXPECT_EQ(raised([&] { controller.SelectRenderingApi(); }), "[VornaAppController selectRenderingApi] called twice");
    // The refused second selection leaves the first choice in place.
    EXPECT_EQ(controller.GetRenderingAPI(), kRenderingAPIGLES2);

    // The start waits for the next turn, and two activations before it start the engine once.
    controller.DidBecomeActive();
    controller.DidBecomeActive();
    EXPECT_TRUE(engine.Take().empty());
    host.RunUntilIdle();
    // The game's view takes the window with its surface made anew; the first frame renders twice: once
    // to fill the surfaces without reaching the display, then presented.
    EXPECT_EQ(engine.Take(), (Calls{"InitializeGfxDevice(2)", "RecreateSurfaceIfNeeded", "PlayerInitEngineGraphics",
                                    "UpdateDisplayListInVorna", "PlayerLoadFirstLevel", "StartFrameStatsTiming", "RecreateSurfaceIfNeeded",
                                    "PlayerLoop", "RecreateSurfaceIfNeeded", "PlayerLoop", "PresentDisplays",
                                    "PlayerSendApplicationStateMessage(true)"}));
    ASSERT_TRUE(controller.IsEngineReady());
    // Two refreshes per frame, the interval the link gets at creation when the engine names no
    // frame rate of its own.
    EXPECT_EQ(controller.GetDisplayLink()->GetFrameInterval(), 2);

    // Five refreshes at an interval of 2 hold two whole frames; the fifth refresh is not enough
    // for a third.
    host.RunFor(5 * kRefresh);
    EXPECT_EQ(engine.Take(), Repeat(kFrame, 2));

    // Focus is lost before the pause, which writes the preferences; one more frame runs and is shown.
    controller.WillResignActive();
    EXPECT_EQ(engine.Take(), (Calls{"PlayerSendApplicationStateMessage(false)", "SetPlayerPause(2)",
                                    "SyncPlayerPrefs", "PlayerLoop", "PresentDisplays"}));
    host.RunFor(6 * kRefresh);
    EXPECT_TRUE(engine.Take().empty());
    // The link itself keeps running while the player is paused, so the missing frames come from
    // the player's pause state and not from a stopped link.
    EXPECT_FALSE(controller.GetDisplayLink()->IsPaused());

    // Neither entering the background nor a memory warning calls the engine here; both leave just
    // their console line, checked at the end.
    controller.DidEnterBackground();
    controller.DidReceiveMemoryWarning();
    EXPECT_TRUE(engine.Take().empty());
    // Returning to the foreground checks the surface but leaves the player paused. The unpause
    // waits for the activation that follows.
    controller.WillEnterForeground();
    EXPECT_EQ(engine.Take(), (Calls{"RecreateSurfaceIfNeeded"}));
    // The reverse of the resign: the pause is lifted and the preferences are written first, and
    // the player hears of the focus last.
    controller.DidBecomeActive();
    EXPECT_EQ(engine.Take(), (Calls{"SetPlayerPause(0)", "SyncPlayerPrefs", "PlayerSendApplicationStateMessage(true)"}));
    host.RunFor(2 * kRefresh);
    EXPECT_EQ(engine.Take(), kFrame);
    // A surface the settings made anew is first filled by a frame that does not reach the display.
    engine.surfaceRecreated = true;
    host.RunFor(2 * kRefresh);
    EXPECT_EQ(engine.Take(), (Calls{"RecreateSurfaceIfNeeded", "PlayerLoop", "PlayerLoop", "PresentDisplays"}));
    engine.surfaceRecreated = false;

    controller.WillTerminate();
    // Termination cleans up and shuts down the player without calling the exit handler, unlike a
    // quit that scripts ask for.
    EXPECT_EQ(engine.Take(), (Calls{"PlayerCleanup(true)", "PlayerShutdown"}));
    EXPECT_TRUE(exitCodes.empty());
    // The whole captured output is compared, so an extra line fails as well. Both early
    // activations are logged although they started the engine once.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "-> applicationDidFinishLaunching()\n",
                                   "-> applicationDidBecomeActive()\n",
                                   "-> applicationDidBecomeActive()\n",
                                   "-> applicationWillResignActive()\n",
                                   "-> applicationDidEnterBackground()\n",
                                   "WARNING -> applicationDidReceiveMemoryWarning()\n",
                                   "-> applicationWillEnterForeground()\n",
                                   "-> applicationDidBecomeActive()\n",
                                   "-> applicationWillTerminate()\n",
                               }));
}

TEST_F(AppControllerTest, StartGivesTheTextureCacheTheMainContextAndMoviesTheGameView)
{
    // The main display's context is only compared, never used.
    alignas(16) unsigned char contextStandIn[16] = {};
    VornaDisplaySurfaceGLES surface;
    surface.api = kRenderingAPIGLES2;
    surface.context = reinterpret_cast<host::GLContext*>(contextStandIn);
    // Must be set before the start, because the start is when the controller passes the main
    // display's context to the texture cache.
    engine.mainDisplaySurface = &surface;
    // Emptied first, so the values checked below can only have been filled in by the start.
    SetCVTextureCacheEnvironment({});
    LaunchAndStart();
    EXPECT_EQ(GetCVTextureCacheEnvironment().renderingAPI, kRenderingAPIGLES2);
    EXPECT_EQ(GetCVTextureCacheEnvironment().mainDisplayContext, surface.context);
    // Stays null because the chosen interface is OpenGL ES 2.
    EXPECT_EQ(GetCVTextureCacheEnvironment().metalDevice, nullptr);

    TemporaryFolder folder;
    const std::string path = folder.PathTo("intro.avi");
    ASSERT_TRUE(media::WriteMovie(path, {media::CreatePixelBuffer(16, 16), media::CreatePixelBuffer(16, 16)}, 2).IsOk());
    const float colour[4] = {0, 0, 0, 1};
    auto movie = std::make_unique<MoviePlayerContext>("file://" + path, colour, 1, 2, false);
    // Gives the movie a few turns of the run loop to begin before its state is read.
    host.RunFor(2 * kRefresh);
    ASSERT_TRUE(MoviePlayerContext::isPlaying());
    ASSERT_NE(movie->GetMovieHolderView(), nullptr);
    // The movie hangs its view under the game's view without being given it by the test, which
    // shows that the start made that view known to the player.
    EXPECT_EQ(movie->GetMovieHolderView()->superview, controller.GetVornaView());
    // A playing movie holds the engine paused with state 2, the same value that a resign uses.
    EXPECT_EQ(engine.pauseState, 2);
    engine.Take();

    // A resign ends the movie (resuming the engine) before its own pause.
    controller.WillResignActive();
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    const Calls calls = engine.Take();
    // Guards the indexing below. The call between the resume and the new pause is left unchecked.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SetPlayerPause(0)");
    EXPECT_EQ(calls[2], "SetPlayerPause(2)");
    EXPECT_EQ(engine.pauseState, 2);
    // The movie is destroyed while the environment is still filled. The environment is then
    // cleared because it outlives this test and would keep a pointer to the local context array.
    movie.reset();
    SetCVTextureCacheEnvironment({});
}

// Each case breaks one step of the startup, listed in the order the steps run. The broken step
// must be the last engine call, so nothing later in the sequence may run after a failure.
TEST_F(AppControllerTest, StartupFailurePrintsItsLineAndExitsWithOne)
{
    struct Case
    {
        std::function<void(RecordingShellEngine&)> breakEngine;
        std::string lastCall;
        std::string message;
    };
    // Two cases share a message but fail differently. With no creatable interface the launch
    // chooses 0 and the failure appears when the device is initialised with that 0; in the other
    // case interface 2 is chosen and its device cannot be made.
    const Case cases[] = {
        {[](RecordingShellEngine& e) { e.scriptingStarts = false; }, "ScriptingInitializeRuntime(/bundle/Data/Managed)",
         "   DORVAN intialization failed"},
        {[](RecordingShellEngine& e) { e.engineStarts = false; }, "PlayerInitEngineNoGraphics(/bundle/Data, /bundle)",
         "   engine intialization failed"},
        {[](RecordingShellEngine& e) { e.creatableRenderingAPI = 0; }, "InitializeGfxDevice(0)",
         "   gfx device intialization failed"},
        {[](RecordingShellEngine& e) { e.gfxDeviceCreated = false; }, "InitializeGfxDevice(2)",
         "   gfx device intialization failed"},
        {[](RecordingShellEngine& e) { e.graphicsStart = false; }, "PlayerInitEngineGraphics",
         "   gfx intialization failed"},
    };
    for (const Case& c : cases)
    {
        // A controller selects its interface once and refuses a second time, so every case gets
        // its own host, engine and controller.
        host::HeadlessHost caseHost;
        RecordingShellEngine broken;
        c.breakEngine(broken);
        std::vector<int> codes;
        AppController starting(broken, caseHost.GetRunLoop(), [&](int code) { codes.push_back(code); });
        // The fixture's capture is shared by the cases. Without clearing it, the second graphics
        // device case could pass on the line printed by the first.
        console.Clear();

        starting.DidFinishLaunching("/bundle");
        starting.DidBecomeActive();
        // Long enough for the delayed start and several frames, which shows that a failed
        // controller makes no further engine calls.
        caseHost.RunFor(10 * kRefresh);

        ASSERT_FALSE(broken.calls.empty());
        EXPECT_EQ(broken.calls.back(), c.lastCall);
        // Exactly one exit, even though the application is still activated after a launch that
        // failed.
        EXPECT_EQ(codes, std::vector<int>{1}) << c.message;
        // A plain console line, not an error report.
        EXPECT_TRUE(console.Contains(c.message + "\n")) << console.Text();
        EXPECT_FALSE(console.HasReport(c.message)) << console.Text();
        EXPECT_FALSE(starting.IsEngineReady());
    }
}

TEST_F(AppControllerTest, QuitRequestedByScriptsEndsTheProcessWithZeroAfterItsFrame)
{
    LaunchAndStart();
    // The quit is requested in the middle of the frame and before its present, so the expected
    // calls show that the frame is still finished and displayed before the cleanup.
    engine.onPlayerLoop = [this] {
        engine.quitRequested = true;
        controller.PresentFrameToDisplay();
    };
    // Time for two frames, of which one runs: the quit stops the second.
    host.RunFor(5 * kRefresh);
    EXPECT_EQ(engine.Take(), (Calls{"RecreateSurfaceIfNeeded", "PlayerLoop", "PresentDisplays", "PlayerCleanup(true)",
                                    "PlayerShutdown"}));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(AppControllerTest, EachFrameSeesTheTouchesThatArrivedBeforeIt)
{
    LaunchAndStart();
    // The input adapter needs the game's view, which exists once the application has launched.
    ShellInput input(*controller.GetVornaView());
    host.SetInput(controller.GetWindow(), input);
    TouchInput& touches = GetTouchInput();
    std::vector<unsigned> seen;
    engine.onPlayerLoop = [&] {
        // Samples the count inside the frame, where scripts would read it.
        seen.push_back(touches.GetTouchCount());
        controller.PresentFrameToDisplay();
    };
    host.TouchDown(1, 10.0f, 10.0f);
    // Three refreshes hold one frame at an interval of 2, enough to pick up the touch.
    host.RunFor(3 * kRefresh);
    engine.pauseState = 1;  // a paused player publishes nothing
    host.TouchUp(1);
    host.RunFor(3 * kRefresh);
    // The finger is already up, but the counts still show the last published state, because the
    // release arrived while the player was paused.
    EXPECT_EQ(1u, touches.GetTouchCount());
    EXPECT_EQ(1u, touches.GetActiveTouchCount());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(1u, seen.front());
    // The touch input is shared by the process and still holds the unpublished release, which a
    // later test would otherwise inherit.
    touches.ResetInputState();
}

TEST_F(AppControllerTest, TheSplashScreenCoversTheWindowUntilTheGameShows)
{
    std::vector<std::string> news;
    host::NotificationCenter& center = host::DefaultNotificationCenter();
    // The callback writes to a local list through a reference, so the observer has to be removed
    // before the test ends.
    const auto appear = center.AddObserver(kVornaMainViewDidAppear, [&](const host::Notification& n) { news.push_back(n.name); });
    controller.DidFinishLaunching("/bundle");
    const host::Window& window = controller.GetWindow();
    ASSERT_NE(nullptr, controller.GetVornaView());
    EXPECT_TRUE(window.keyAndVisible);
    ASSERT_NE(nullptr, GetSplashScreen());
    EXPECT_EQ(GetSplashScreenController(), window.rootViewController);
    EXPECT_EQ(&window, GetSplashScreen()->superview);
    // Until the start has run, the game's view exists but is in no window; the splash screen
    // stands there instead.
    EXPECT_EQ(nullptr, controller.GetVornaView()->superview);
    // Without player settings the engine asks for auto-rotation.
    EXPECT_EQ(RootControllerKind::kAutorotating, controller.GetViewHierarchy()->GetRootController());
    EXPECT_TRUE(KeyboardDelegate::Exists());

    controller.DidBecomeActive();
    host.RunUntilIdle();
    EXPECT_EQ(nullptr, GetSplashScreen());
    EXPECT_EQ(-1, GetLoadingIndicatorStyle());
    ASSERT_FALSE(window.subviews.empty());
    // The last subview is the topmost one, so nothing covers the game.
    EXPECT_EQ(controller.GetVornaView(), window.subviews.back());
    EXPECT_EQ(controller.GetViewHierarchy()->GetRootViewController(), window.rootViewController);
    // Plug-ins hear of it (again at the first repaint, which installs the auto-rotating controller that
    // scripts asked for).
    EXPECT_FALSE(news.empty());
    center.RemoveObserver(appear);
}

TEST_F(AppControllerTest, AnOrientationThatScriptsRequestTurnsTheViewAndItsSurface)
{
    LaunchAndStart();
    const VornaView& view = *controller.GetVornaView();
    // The view must start out in portrait, or the comparison after the turn would prove nothing.
    ASSERT_LT(view.width, view.height);
    // The request is only stored here. The next repaint acts on it, which is why two refreshes
    // follow.
    GetScreenState().RequestOrientation(3);
    host.RunFor(2 * kRefresh);
    EXPECT_EQ(RootControllerKind::kLandscapeLeftOnly, controller.GetViewHierarchy()->GetRootController());
    EXPECT_EQ(3, view.ContentOrientation());
    EXPECT_GT(view.width, view.height);
    EXPECT_EQ(3, GetScreenState().GetScreenOrientation());
    // The rotation remakes the surface and fills it unseen, shows one frame at the new orientation, and
    // the repaint goes on with its own frame.
    EXPECT_EQ(engine.Take(), (Calls{"RecreateSurfaceIfNeeded", "PlayerLoop", "PlayerLoop", "PresentDisplays",
                                    "RecreateSurfaceIfNeeded", "PlayerLoop", "PresentDisplays"}));
    // With the turn complete, the next repaint is an ordinary frame: the surface is not made
    // again.
    host.RunFor(2 * kRefresh);
    EXPECT_EQ(engine.Take(), kFrame);

    // The system keyboard comes up along the turned screen's bottom edge.
    KeyboardShow(0, true, false, false, false, "", "");
    host.RunUntilIdle();
    const Rectf area = KeyboardDelegate::Instance().QueryArea();
    EXPECT_EQ(view.width, area.width);
    // The top edge plus the height reaches the bottom of the view as it is after the turn, so the
    // keyboard uses the swapped dimensions.
    EXPECT_EQ(view.height, area.y + area.height);
    EXPECT_TRUE(KeyboardIsActive());
    KeyboardHide();
    GetScreenState().RequestOrientation(ScreenState::kAutoRotation);
}

// A view laid out at a new size marks its surface: the next repaint remakes it (filled by one unseen frame)
// before its own frame, without asking whether the settings changed.
TEST_F(AppControllerTest, ARepaintRemakesTheSurfaceTheViewMarked)
{
    LaunchAndStart();
    // Lets one repaint pass and drops its calls, so that the list taken later starts with the
    // repaint of the marked surface.
    host.RunFor(2 * kRefresh);
    engine.Take();
    VornaView& view = *controller.GetVornaView();
    view.width += 10.0f;
    // Changing the width marks nothing by itself; the layout notices the new size and sets the
    // mark.
    view.LayoutSubviews();
    ASSERT_TRUE(view.NeedsRecreate());
    host.RunFor(2 * kRefresh);
    EXPECT_FALSE(view.NeedsRecreate());
    const Calls calls = engine.Take();
    ASSERT_GE(calls.size(), 4u);
    // The first PlayerLoop fills the new surface unseen, the second belongs to the repaint's own
    // frame and is presented.
    EXPECT_EQ((Calls(calls.begin(), calls.begin() + 4)),
              (Calls{"RecreateSurfaceIfNeeded", "PlayerLoop", "PlayerLoop", "PresentDisplays"}));
    // Puts back the size the view had at the start.
    view.width -= 10.0f;
    view.LayoutSubviews();
}

// An activation that follows a resign unpauses, whatever paused the player; also a resign that came
// before the engine was ready. The first activation after start has no resign before it and does not.
TEST_F(AppControllerTest, ActivationAfterAResignUnpauses)
{
    controller.DidFinishLaunching("/bundle");
    controller.DidBecomeActive();
    // The start is still waiting in the run loop at this point, so this resign reaches a
    // controller whose engine is not ready, and it has to be remembered.
    controller.WillResignActive();
    host.RunUntilIdle();
    ASSERT_TRUE(controller.IsEngineReady());
    // Pauses the player behind the controller's back, so the unpause below can only be due to the
    // remembered resign.
    engine.pauseState = 2;
    engine.Take();

    controller.DidBecomeActive();

    const Calls calls = engine.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "SetPlayerPause(0)");
    EXPECT_FALSE(controller.IsPaused());

    // The same pause again, but the earlier activation has used up the resign. This activation
    // reports the focus and leaves the player paused.
    engine.pauseState = 2;
    engine.Take();
    controller.DidBecomeActive();
    EXPECT_EQ(engine.Take(), (Calls{"PlayerSendApplicationStateMessage(true)"}));
    EXPECT_TRUE(controller.IsPaused());
}

TEST_F(AppControllerTest, FrameIntervalFollowsTheTargetFrameRate)
{
    // Set before the start, since the display link takes its first interval from this rate when it
    // is created.
    engine.targetFrameRate = 25;
    LaunchAndStart();
    EXPECT_EQ(controller.GetDisplayLink()->GetFrameInterval(), 2);
    // A later change takes a rate of 0 or less as every refresh, where the link's creation takes 30 a second.
    const std::pair<int, int> intervals[] = {{45, 1}, {-1, 1}, {200, 1}, {0, 1}, {20, 3}, {25, 2}};
    for (const auto& [rate, interval] : intervals)
    {
        controller.CallbackFramerateChange(rate);
        EXPECT_EQ(controller.GetDisplayLink()->GetFrameInterval(), interval) << rate;
    }
}

TEST_F(AppControllerTest, NotificationsAndURLsArePostedForPlugInsAndRecordedForScripts)
{
    // Both stores are shared by the process, and the counts checked below start from zero.
    ClearLocalNotifications();
    ClearRemoteNotifications();
    std::vector<std::pair<std::string, nlohmann::json>> posts;
    std::vector<host::NotificationCenter::ObserverID> observers;
    for (const char* name : {kVornaDidReceiveLocalNotification, kVornaDidReceiveRemoteNotification,
                             kVornaDidRegisterForRemoteNotificationsWithDeviceToken,
                             kVornaDidFailToRegisterForRemoteNotificationsWithError, kVornaOnOpenURL})
    {
        observers.push_back(host::DefaultNotificationCenter().AddObserver(name, [&](const host::Notification& n) {
            // A post without user info is kept as a JSON null, so it can still be compared with
            // the expected list.
            posts.emplace_back(n.name, n.userInfo != nullptr ? *n.userInfo : nlohmann::json());
        }));
    }

    // Launch options are recorded before the engine starts, even when it then fails to.
    LaunchOptions launch;
    // These two are recorded for scripts but not posted: the observers are already listening, yet
    // the expected posts begin with the notifications received later.
    launch.localNotification.emplace().alertBody = "harvest ready";
    launch.remoteNotification = nlohmann::json{{"aps", {{"alert", "gift"}}}};
    engine.scriptingStarts = false;
    controller.DidFinishLaunching("/bundle", launch);
    EXPECT_EQ(GetLocalNotificationCount(), 1u);
    EXPECT_EQ(GetRemoteNotificationCount(), 1u);

    host::LocalNotification local;
    local.alertBody = "crops";
    // The post carries just this user info. The alert text goes to the store, where scripts read
    // it.
    local.userInfo = {{"field", 3}};
    controller.DidReceiveLocalNotification(local);
    controller.DidReceiveRemoteNotification({{"aps", {{"alert", "news"}}}, {"id", 7}});
    // The length is given explicitly because the token is raw bytes, not text. The post lists the
    // bytes as unsigned numbers, so 0xff appears as 255, while the store keeps the bytes
    // unchanged.
    controller.DidRegisterForRemoteNotifications(std::string("\x01\xff", 2));
    // An empty error text is posted as it is, but scripts read "unknown error" in its place.
    controller.DidFailToRegisterForRemoteNotifications("");
    // Without a source application and an annotation, the post leaves those keys out instead of
    // sending them as null.
    EXPECT_TRUE(controller.OpenURL("farm://gift/1", std::nullopt, std::nullopt));
    EXPECT_TRUE(controller.OpenURL("farm://gift/2", std::string("com.example.mail"), nlohmann::json{{"k", 1}}));

    for (host::NotificationCenter::ObserverID id : observers)
        host::DefaultNotificationCenter().RemoveObserver(id);
    const std::vector<std::pair<std::string, nlohmann::json>> expected = {
        {kVornaDidReceiveLocalNotification, {{"field", 3}}},
        {kVornaDidReceiveRemoteNotification, {{"aps", {{"alert", "news"}}}, {"id", 7}}},
        {kVornaDidRegisterForRemoteNotificationsWithDeviceToken, {{"deviceToken", {1, 255}}}},
        {kVornaDidFailToRegisterForRemoteNotificationsWithError, {{"error", ""}}},
        {kVornaOnOpenURL, {{"url", "farm://gift/1"}}},
        {kVornaOnOpenURL, {{"url", "farm://gift/2"}, {"sourceApplication", "com.example.mail"}, {"annotation", {{"k", 1}}}}},
    };
    EXPECT_EQ(posts, expected);
    // Index 0 holds the notification from the launch options and index 1 the one received
    // afterwards.
    ASSERT_EQ(GetLocalNotificationCount(), 2u);
    EXPECT_EQ(GetLocalNotification(1)->alertBody, "crops");
    ASSERT_EQ(GetRemoteNotificationCount(), 2u);
    // The alert text is taken from the "alert" entry inside "aps".
    EXPECT_EQ(GetRemoteNotification(1)->alertBody, "news");
    EXPECT_EQ(GetRemoteNotificationDeviceToken(), std::string("\x01\xff", 2));
    EXPECT_EQ(GetRemoteNotificationError(), "unknown error");
    ClearLocalNotifications();
    ClearRemoteNotifications();
}

// Plug-ins follow the life cycle after the controller; a listener hears only what it listens for.
TEST_F(AppControllerTest, LifeCycleListenersHearOnlyTheCallbacksTheySet)
{
    Calls heard;
    LifeCycleListener activationOnly;
    // Notes the pause state at the moment of the call. Reading 0 after the return from the
    // background shows that the controller has already unpaused when listeners hear of it.
    activationOnly.didBecomeActive = [&] { heard.push_back("only: active, pause " + std::to_string(engine.pauseState)); };
    LifeCycleListener every;
    every.didFinishLaunching = [&] { heard.push_back("launched"); };
    every.didBecomeActive = [&] { heard.push_back("active"); };
    every.willResignActive = [&] { heard.push_back("resign"); };
    every.didEnterBackground = [&] { heard.push_back("background"); };
    every.willEnterForeground = [&] { heard.push_back("foreground"); };
    every.willTerminate = [&] { heard.push_back("terminate"); };
    // One callback set gives one observer; callbacks left empty are not registered. This listener
    // registers first and is therefore heard first when both listen for the same event.
    std::vector<host::NotificationCenter::ObserverID> observers = RegisterLifeCycleListener(activationOnly);
    EXPECT_EQ(observers.size(), 1u);
    for (host::NotificationCenter::ObserverID id : RegisterLifeCycleListener(every))
        observers.push_back(id);

    host::ApplicationLifeCycle lifeCycle(controller);
    controller.DidFinishLaunching("/bundle");
    lifeCycle.FinishedLaunching();
    lifeCycle.Activate();
    host.RunUntilIdle();
    // A single step for the host, but listeners hear the resign before the background. Activating
    // again likewise brings the foreground before the activation.
    lifeCycle.EnterBackground();
    lifeCycle.Activate();
    lifeCycle.Terminate();
    // The callbacks refer to local variables, so the observers must be gone before this function
    // returns.
    for (host::NotificationCenter::ObserverID id : observers)
        host::DefaultNotificationCenter().RemoveObserver(id);

    EXPECT_EQ(heard, (Calls{"launched", "only: active, pause 0", "active", "resign", "background", "foreground",
                            "only: active, pause 0", "active", "terminate"}));
}

TEST(SelectRenderingAPI, TriesTheInterfacesTheSystemOffersAndTheSettingsAllowInOrder)
{
    // The flags are cumulative: a system sets the flag of its own version and those of the earlier
    // ones.
    OSVersionFlags ios7;
    ios7.ios60OrLater = ios7.ios70OrLater = true;
    OSVersionFlags ios9 = ios7;
    ios9.ios80OrLater = ios9.ios81OrLater = ios9.ios82OrLater = ios9.ios90OrLater = true;
    struct Case
    {
        OSVersionFlags os;
        int targetIOSGraphics;
        int creatable;   // the one interface that can be made, 0 for none
        std::vector<int> tried;
        int chosen;
    };
    // A setting of -1 tries what the system offers from the highest down and stops at the first
    // that works: 4, then 3 when 4 fails. A setting of 3 falls back to 2 but does not go up to 4,
    // so the last case ends with 0 although 4 could be made. The older system tries 2 alone.
    const Case cases[] = {
        {ios7, -1, 4, {2}, 0},
        {ios7, -1, 2, {2}, 2},
        {ios9, 2, 2, {2}, 2},
        {ios9, -1, 3, {4, 3}, 3},
        {ios9, -1, 4, {4}, 4},
        {ios9, 3, 4, {3, 2}, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<int> tried;
        // Stands in for creating an interface: it notes the attempt and succeeds for the one value
        // the case allows.
        const int chosen = SelectRenderingAPI(c.os, c.targetIOSGraphics, [&](int api) {
            tried.push_back(api);
            return api == c.creatable;
        });
        EXPECT_EQ(tried, c.tried) << c.targetIOSGraphics << " " << c.creatable;
        EXPECT_EQ(chosen, c.chosen);
    }
}
} // namespace

namespace
{
// The SDL2 host with SDL's window-less video driver: a window, real time, and frames from the display
// link until the application is closed.
TEST(SdlHostApplication, OpensAWindowDrivesFramesAndTerminatesOnQuit)
{
    // The driver has to be chosen before SDL starts its video part, which reads this variable.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::Status error;
    std::unique_ptr<host::SdlHost> sdl = host::SdlHost::Create(host::SdlHost::WindowOptions(), &error);
    if (sdl == nullptr)
        GTEST_SKIP() << error.Text();
    ASSERT_NE(sdl->GetWindow(), nullptr);

    // Declared after the host, so the engine and the controller are destroyed while the host's run
    // loop still exists.
    RecordingShellEngine engine;
    std::vector<int> exitCodes;
    AppController controller(engine, sdl->GetRunLoop(), [&](int code) { exitCodes.push_back(code); });
    int frames = 0;
    engine.onPlayerLoop = [&] {
        controller.PresentFrameToDisplay();
        // Compared for equality, so the quit is sent once even if more frames run before the loop
        // handles it.
        if (++frames == 3)
            host::SdlHost::Quit();
    };
    ConsoleCapture console;
    host::ApplicationLifeCycle lifeCycle(controller);

    controller.DidFinishLaunching("/bundle");
    // Returns when the application has been closed, which the third frame asks for.
    sdl->Run(lifeCycle);

    EXPECT_GE(frames, 3);
    // The very first render only fills the surfaces, so three runs of the player guarantee two
    // that reach the displays.
    EXPECT_GE(std::count(engine.calls.begin(), engine.calls.end(), "PresentDisplays"), 2);
    ASSERT_GE(engine.calls.size(), 2u);
    // Closing the window goes through the normal termination, so the cleanup comes last and the
    // exit handler is not called.
    EXPECT_EQ(Calls(engine.calls.end() - 2, engine.calls.end()), (Calls{"PlayerCleanup(true)", "PlayerShutdown"}));
    EXPECT_TRUE(exitCodes.empty());
}

// A player in a real window: the window turns with the interface that scripts ask for (sized for the
// turned screen's pixels as far as the desktop has room), and a click in it reaches the frames as a touch
// on the main view where the window shows that point of the screen.
TEST(SdlHostApplication, TheWindowTurnsWithTheInterfaceAndItsClicksReachTheFrames)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::Status error;
    std::unique_ptr<host::SdlHost> sdl = host::SdlHost::Create(host::SdlHost::WindowOptions(), &error);
    if (sdl == nullptr)
        GTEST_SKIP() << error.Text();
    RecordingShellEngine engine;
    AppController controller(engine, sdl->GetRunLoop(), [](int) {});
    ConsoleCapture console;
    host::ApplicationLifeCycle lifeCycle(controller);
    controller.DidFinishLaunching("/bundle");
    ShellInput input(*controller.GetVornaView());
    sdl->SetInput(controller.GetWindow(), input);
    // Must follow the launch, which makes its own orientation request and would replace this one.
    GetScreenState().RequestOrientation(4);
    // Drops touches that an earlier test may have left, since the first touch seen is checked
    // below.
    GetTouchInput().ResetInputState();

    std::vector<EngineTouch> seen;
    int frames = 0;
    engine.onPlayerLoop = [&] {
        controller.PresentFrameToDisplay();
        EngineTouch touch;
        // Frames without a touch add nothing, so the list starts with the click.
        if (GetTouchInput().GetTouchByIndex(0, touch))
            seen.push_back(touch);
        ++frames;
        // The click waits until the second run of the player, and the quit waits until the sixth,
        // which leaves frames in between to receive it.
        if (frames == 2)
        {
            SDL_Event click{};
            click.type = SDL_MOUSEBUTTONDOWN;
            click.button.button = SDL_BUTTON_LEFT;
            click.button.clicks = 1;
            click.button.x = 30;
            click.button.y = 20;
            // SDL copies the event into its queue, so the local variable may go out of scope.
            SDL_PushEvent(&click);
        }
        if (frames == 6)
            host::SdlHost::Quit();
    };
    sdl->Run(lifeCycle);

    const host::Window& window = controller.GetWindow();
    EXPECT_GT(window.width, window.height);
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl->GetWindow(), &width, &height);
    const float scale = window.contentScaleFactor;
    // The window may not be able to take the full pixel size of the screen, so the expected size
    // is worked out from the room the desktop has.
    const host::WindowSize area = host::SdlHost::DesktopArea(sdl->GetWindow());
    const host::WindowSize expected = host::ChooseWindowSize(int(std::lround(window.width * scale)),
                                                             int(std::lround(window.height * scale)), area.width, area.height);
    EXPECT_EQ(expected.width, width);
    EXPECT_EQ(expected.height, height);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(host::Touch::kBegan, seen.front().phase);
    // Uses the window's real size, since a shrunken or bordered screen moves the point that a
    // click at (30, 20) falls on.
    const host::WindowPlacement placement = host::PlaceScreen(window.width, window.height, float(width), float(height));
    // The tolerance allows for rounding in the conversion between window and screen coordinates.
    EXPECT_NEAR(placement.ScreenX(30, window.width), seen.front().rawPositionX, 1e-3);
    EXPECT_NEAR(placement.ScreenY(20, window.height), seen.front().rawPositionY, 1e-3);
    // Touches and the requested orientation outlive this test, so both are put back.
    GetTouchInput().ResetInputState();
    GetScreenState().RequestOrientation(ScreenState::kAutoRotation);
}
} // namespace

namespace
{
// Notes every main display surface it is told about in a list it does not own; the list must stay
// alive as long as surfaces can be announced.
class InitedDelegate : public RenderPluginDelegate
{
public:
    explicit InitedDelegate(std::vector<VornaDisplaySurfaceBase*>& inited) : m_Inited(inited) {}
    void MainDisplayInited(VornaDisplaySurfaceBase* surface) override
    {
        // The base class keeps the surface, which is what GetMainDisplaySurface returns later.
        // Without this call that getter would not know it.
        RenderPluginDelegate::MainDisplayInited(surface);
        m_Inited.push_back(surface);
    }

private:
    std::vector<VornaDisplaySurfaceBase*>& m_Inited;
};

// A controller as a plug-in would extend it: it attaches a render delegate once graphics exist and
// follows every present with its statistics.
class ExtendedController : public AppController
{
public:
    using AppController::AppController;
    std::vector<VornaDisplaySurfaceBase*> inited;
    std::vector<uint64_t> presentedFrames;

protected:
    // Called by the controller during the start. The delegate is handed over to the controller,
    // while its list stays here for the test to read.
    void ShouldAttachRenderDelegate() override { AttachRenderDelegate(std::make_unique<InitedDelegate>(inited)); }
    void CallbackPresent(const VornaFrameStats& stats) override
    {
        presentedFrames.push_back(stats.loop.frameNumber);
        // Passes the statistics on, so the controller's own handling of a present still takes
        // place.
        AppController::CallbackPresent(stats);
    }
};

TEST(AppControllerExtension, RenderDelegateHearsOfTheMainDisplayAndSubclassesSeeEveryPresent)
{
    host::HeadlessHost host;
    RecordingShellEngine engine;
    VornaDisplaySurfaceBase mainSurface;
    engine.mainDisplaySurface = &mainSurface;
    ExtendedController controller(engine, host.GetRunLoop(), [](int) {});
    engine.onPlayerLoop = [&] { controller.PresentFrameToDisplay(); };
    // There is no fixture here to save and restore the flags, so the test does both itself.
    const OSVersionFlags savedFlags = gOSVersionFlags;
    gOSVersionFlags = OSVersionFlags{};
    ConsoleCapture console;

    controller.DidFinishLaunching("/bundle");
    // The launch has not attached a delegate yet; that waits for the start, when graphics exist.
    EXPECT_EQ(controller.GetRenderDelegate(), nullptr);
    controller.DidBecomeActive();
    host.RunFor(3 * kRefresh);

    ASSERT_NE(controller.GetRenderDelegate(), nullptr);
    // The whole list is compared, so the surface must be announced exactly once.
    EXPECT_EQ(controller.inited, std::vector<VornaDisplaySurfaceBase*>{&mainSurface});
    EXPECT_EQ(controller.GetRenderDelegate()->GetMainDisplaySurface(), &mainSurface);
    // The first frame renders twice and only its second present reaches the displays; subclasses see
    // both. Then one frame of the display link.
    EXPECT_EQ(controller.presentedFrames, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "PresentDisplays"), 2);
    gOSVersionFlags = savedFlags;
}
} // namespace
