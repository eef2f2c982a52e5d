/*
 * Checks how a device turn reaches the interface: through the view hierarchy alone, through a
 * launched application controller, and through the splash screen's controller. A turn takes effect
 * where both the root controller and the allowed orientations permit it, and the tests read the
 * result from the main view's content orientation, the window's shape and the posted
 * notifications. Device orientation, the animation switch, the screen state and the rendering
 * interface are process-wide, so the fixtures and tests put them back for whatever runs next.
 * Fixtures set up the screen manager before building controllers and release it after them.
 */
#include "Classes/Vorna/AppController.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Classes/Vorna/SplashScreen.h"
#include "Classes/Vorna/ViewControllers.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/DisplayLink.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/Views.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Screen/ScreenManagerIPhone.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Screen/ScreenState.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingShellEngine.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

// Interface masks: portrait 2, upside down 4, landscape right (interface 3) 8, landscape left 16.
constexpr int kAllInterfaceOrientations = 30;
// Engine allowed-orientation bits: 1 portrait, 2 upside down, 4 landscape left, 8 landscape right.
constexpr uint32_t kAllEngineOrientations = 15;

// The device turned back upright without turning any window.
void ResetDevice()
{
    // This throwaway window has no controller to turn, so the call changes nothing but the
    // device's recorded orientation.
    host::Window none;
    host::SetDeviceOrientation(1, none, 0);
    host::SetViewAnimationsEnabled(true);
}

// A portrait window of 320 x 480 points around the main view on a system 9 device, and a screen manager
// whose allowed orientations the auto-rotating controller answers from.
class RotationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateScreenManager();
        // Clears the four allowed bits, so each test starts with nothing permitted and enables
        // what it needs. The first row of the step table depends on this.
        GetScreenManager()->EnableOrientation(kAllEngineOrientations, false);
        ResetDevice();
    }
    void TearDown() override
    {
        // The hierarchy goes first because its auto-rotating controller answers from the screen
        // manager released below.
        hierarchy.reset();
        GetScreenState().RequestOrientation(0);
        ReleaseScreenManager();
        ResetDevice();
    }
    void MakeViews(int requested)
    {
        window.width = 320.0f;
        window.height = 480.0f;
        // The same request goes to the screen state and to the controller's creation. A request of
        // 5 yields the auto-rotating controller and 1 the portrait-only one, as the tests assert.
        GetScreenState().RequestOrientation(requested);
        hierarchy = std::make_unique<ViewHierarchy>(device, window, mainView);
        hierarchy->AssignRoot(&mainView, hierarchy->CreateRootController(requested));
        hierarchy->ShowRootInWindow();
    }

    host::DeviceProfile device{"test", "iPhone OS", "9.0", "test", host::DeviceIdiom::kPhone, 320, 480, 1.0f, "en_US"};
    host::Window window;
    VornaView mainView{320.0f, 480.0f, 1.0f};
    std::unique_ptr<ViewHierarchy> hierarchy;
};

TEST_F(RotationTest, TheDeviceTurnsTheInterfaceOnlyWhereTheControllerAndTheEngineAllowIt)
{
    struct Step
    {
        const char* what;
        uint32_t enable;       // engine bits switched on before the turn (0: none)
        int requested;         // the screen state's request before the turn
        int device;            // the device's new orientation (interface numbering)
        bool rotated;
        int content;           // the main view's content orientation (engine code) after it
    };
    // Rows build on each other: enabled bits stay enabled and the content orientation carries
    // over. The fourth row enables nothing and still turns to 4, because the second row already
    // switched on 4 | 8. Engine code n belongs to bit 1 << (n - 1), so bit 4 permits code 3 and
    // bit 8 permits code 4.
    const Step steps[] = {
        {"nothing allowed yet: the turn is refused", 0, 5, 3, false, 1},
        {"landscape allowed: the re-evaluation follows the device", 4 | 8, 5, 3, true, 3},
        {"the same orientation again: nothing", 0, 5, 3, false, 3},
        {"landscape left too", 0, 5, 4, true, 4},
        {"upside down is not allowed", 0, 5, 2, false, 4},
        {"portrait allowed", 1, 5, 1, true, 1},
    };
    MakeViews(5);
    ASSERT_EQ(RootControllerKind::kAutorotating, hierarchy->GetRootController());
    int willRotate = 0;
    host::NotificationCenter& center = host::DefaultNotificationCenter();
    const auto will = center.AddObserver(VornaView::kViewWillRotate, [&](const host::Notification&) { ++willRotate; });
    for (const Step& step : steps)
    {
        if (step.enable != 0)
            GetScreenManager()->EnableOrientation(step.enable, true);
        // The count is read after the bits are enabled, so the comparisons below cover just this
        // row's device change and attempt.
        const int before = willRotate;
        host::Window other;
        host::SetDeviceOrientation(step.device, other, kAllInterfaceOrientations);  // another window: no turn here
        EXPECT_EQ(before, willRotate) << step.what;
        // The device was moved through another window, so this explicit attempt is what turns the
        // interface, and its result says whether it did.
        EXPECT_EQ(step.rotated, hierarchy->AttemptRotationToDeviceOrientation()) << step.what;
        EXPECT_EQ(step.content, mainView.ContentOrientation()) << step.what;
        // An accepted turn posts the notification exactly once; a refused or repeated one posts
        // nothing.
        EXPECT_EQ(step.rotated ? before + 1 : before, willRotate) << step.what;
        const bool landscape = step.content == 3 || step.content == 4;
        // The window starts as 320 x 480, so for codes 3 and 4 it must end up wider than tall, and
        // upright again for code 1.
        EXPECT_EQ(landscape, window.width > window.height) << step.what;
        EXPECT_EQ(window.width, mainView.width) << step.what;
    }
    // The observer's lambda refers to a local counter, so it has to be removed before the test
    // returns.
    center.RemoveObserver(will);
}

TEST_F(RotationTest, AFixedControllerNeverFollowsTheDevice)
{
    // With every engine orientation allowed, a refusal can come from the fixed controller alone.
    GetScreenManager()->EnableOrientation(kAllEngineOrientations, true);
    MakeViews(1);
    ASSERT_EQ(RootControllerKind::kPortraitOnly, hierarchy->GetRootController());
    // Here the hierarchy's own window is passed, so the platform's path is tried as well as the
    // explicit attempt below; both must leave the interface at 1.
    host::SetDeviceOrientation(3, window, kAllInterfaceOrientations);
    EXPECT_FALSE(hierarchy->AttemptRotationToDeviceOrientation());
    EXPECT_EQ(1, mainView.ContentOrientation());
    EXPECT_EQ(1, window.rootViewController->interfaceOrientation);
}

TEST_F(RotationTest, ViewAnimationsRunDuringAPlatformTurnOnlyWithTheOSAutorotationSetting)
{
    GetScreenManager()->EnableOrientation(kAllEngineOrientations, true);
    MakeViews(5);
    for (const bool useOSAutorotation : {true, false})
    {
        // The provider lambda captures nothing, so the setting reaches it through a static
        // variable, assigned anew on each pass.
        static bool s_Setting;
        s_Setting = useOSAutorotation;
        ScopedInstall<PlatformPlayerSettingsProvider> settings(gPlatformPlayerSettingsProvider, [] {
            PlatformPlayerSettings result;
            result.useOSAutorotation = s_Setting;
            return result;
        });
        std::vector<bool> during;
        host::NotificationCenter& center = host::DefaultNotificationCenter();
        const auto will = center.AddObserver(VornaView::kViewWillRotate, [&](const host::Notification&) {
            during.push_back(host::AreViewAnimationsEnabled());
        });
        // Animations start switched off, so a true value seen during the turn must have been set
        // by the turn itself.
        host::SetViewAnimationsEnabled(false);
        // Each pass needs a real turn, or no notification would be posted. The first goes from 1
        // to 3, the second from 3 to 4.
        host::SetDeviceOrientation(mainView.ContentOrientation() == 3 ? 4 : 3, window, kAllInterfaceOrientations);
        center.RemoveObserver(will);
        // Comparing with a one-element list checks both the switch's value and that the observer
        // ran exactly once.
        EXPECT_EQ(during, std::vector<bool>{useOSAutorotation});
        EXPECT_TRUE(host::AreViewAnimationsEnabled()) << "on again after the turn";
    }
}

TEST(ApplicationOrientations, AnswersAllFourForAnyWindow)
{
    RecordingShellEngine engine;
    host::HeadlessHost host;
    AppController controller(engine, host.GetRunLoop(), [](int) {});
    host::Window other;
    // The expected mask 30 is 2 + 4 + 8 + 16, one bit for each interface orientation.
    EXPECT_EQ(kAllInterfaceOrientations, controller.SupportedInterfaceOrientationsForWindow(controller.GetWindow()));
    EXPECT_EQ(kAllInterfaceOrientations, controller.SupportedInterfaceOrientationsForWindow(other));
    // Constructing the controller is enough to make it the one found globally; no launch is
    // needed.
    EXPECT_EQ(&controller, GetAppController());
}

TEST(RenderingViewLayer, FollowsTheRenderingInterface)
{
    struct Case
    {
        int api;
        const char* layer;
    };
    // The values 1 and 7 stand beside the named interfaces to show that other numbers get no layer
    // class, just like kRenderingAPINone.
    const Case cases[] = {{kRenderingAPIGLES2, "CAEAGLLayer"}, {kRenderingAPIGLES3, "CAEAGLLayer"},
                          {kRenderingAPIMetal, "CAMetalLayer"}, {kRenderingAPINone, nullptr},
                          {1, nullptr},                         {7, nullptr}};
    for (const Case& c : cases)
    {
        // The choice is held by the class, not by a view, so it is made before the view is
        // created.
        VornaRenderingView::InitializeForAPI(c.api);
        const VornaView view(10.0f, 10.0f, 1.0f);
        if (c.layer == nullptr)
        {
            EXPECT_EQ(nullptr, VornaRenderingView::LayerClass()) << c.api;
            EXPECT_EQ(nullptr, view.GetLayerClass()) << c.api;
        }
        else
        {
            EXPECT_STREQ(c.layer, VornaRenderingView::LayerClass()) << c.api;
            EXPECT_STREQ(c.layer, view.GetLayerClass()) << c.api;
        }
    }
    // Puts the shared choice back to none so that later tests do not inherit the last case.
    VornaRenderingView::InitializeForAPI(kRenderingAPINone);
}

// The recording engine, recording the wait for the graphics device too.
class FinishRecordingEngine : public RecordingShellEngine
{
public:
    // The wait goes into the same list as the other recorded calls, so a test can check its
    // position among them.
    void FinishRendering() override { calls.push_back("FinishRendering"); }
};

constexpr double kRefreshInterval = 1.0 / host::DisplayLink::kRefreshRate;

// A controller on the headless host, on a device before iOS 8 (OpenGL ES 2 only), with the platform's
// screen manager, through which the launch requests the start orientation.
class RotatingAppTest : public testing::Test
{
protected:
    // As a member, the factory is in place before SetUp creates the screen manager and stays until
    // after TearDown has released it.
    ScopedInstall<ScreenManagerFactory> screenManagerFactory{
        gScreenManagerFactory, +[]() -> ScreenManager* { return new ScreenManagerIPhone(); }};

    void SetUp() override
    {
        gOSVersionFlags = OSVersionFlags{};
        CreateScreenManager();
        GetScreenManager()->EnableOrientation(kAllEngineOrientations, false);
        ResetDevice();
        // The hook looks up the controller each time it runs, so the engine must not run its loop
        // once TearDown has reset the pointer.
        engine.onPlayerLoop = [this] { controller->PresentFrameToDisplay(); };
    }
    void TearDown() override
    {
        // The controller goes before the screen manager, and while the host and engine it was
        // built with still exist.
        controller.reset();
        gOSVersionFlags = savedFlags;
        GetScreenState().RequestOrientation(0);
        ReleaseScreenManager();
        ResetDevice();
    }
    void LaunchAndStart()
    {
        controller->DidFinishLaunching("/bundle");
        controller->DidBecomeActive();
        host.RunUntilIdle();
    }

    host::HeadlessHost host;
    FinishRecordingEngine engine;
    ConsoleCapture console;
    // Member initializers run before SetUp, so this holds the flags as they were before SetUp
    // cleared them.
    OSVersionFlags savedFlags = gOSVersionFlags;
    // Declared after the host and engine because its constructor takes both.
    std::unique_ptr<AppController> controller =
        std::make_unique<AppController>(engine, host.GetRunLoop(), [](int) {});
};

TEST_F(RotatingAppTest, LaunchChoosesTheLayerAndAnimationsWaitForTheGame)
{
    controller->DidFinishLaunching("/bundle");
    ASSERT_NE(nullptr, controller->GetVornaView());
    EXPECT_STREQ("CAEAGLLayer", controller->GetVornaView()->GetLayerClass());
    // Launching alone creates the view and switches animations off; activation and the queued work
    // that follows are needed before the engine is ready and they come back on.
    EXPECT_FALSE(host::AreViewAnimationsEnabled()) << "off while the splash screen shows";
    controller->DidBecomeActive();
    host.RunUntilIdle();
    ASSERT_TRUE(controller->IsEngineReady());
    EXPECT_TRUE(host::AreViewAnimationsEnabled());
    VornaRenderingView::InitializeForAPI(kRenderingAPINone);
}

TEST_F(RotatingAppTest, AForcedRotationWaitsForTheGraphicsDeviceOnceTheEngineIsReady)
{
    controller->DidFinishLaunching("/bundle");
    controller->DidBecomeActive();
    host.RunUntilIdle();
    // The start's orientation steps ran before the engine was ready: no wait.
    const Calls start = engine.Take();
    EXPECT_EQ(std::count(start.begin(), start.end(), "FinishRendering"), 0);

    // The request is not applied on the spot. The host runs for two refresh intervals so that a
    // frame can pick it up.
    GetScreenState().RequestOrientation(3);
    host.RunFor(2 * kRefreshInterval);
    const Calls turn = engine.Take();
    ASSERT_FALSE(turn.empty());
    // The start's calls were taken out earlier, so the front of this list is the first call made
    // for the turn.
    EXPECT_EQ("FinishRendering", turn.front()) << "the wait comes before the turn remakes the surface";
    EXPECT_EQ(3, VornaCurrentOrientation());
    EXPECT_EQ(controller->GetVornaView()->ContentOrientation(), VornaCurrentOrientation());
}

TEST_F(RotatingAppTest, ChangingTheAllowedOrientationsLetsTheInterfaceFollowTheDevice)
{
    LaunchAndStart();
    host.RunFor(2 * kRefreshInterval);  // the first repaint installs the auto-rotating controller scripts asked for
    ASSERT_EQ(RootControllerKind::kAutorotating, controller->GetViewHierarchy()->GetRootController());
    // Only bit 1 is switched on here, so moving the device to 4 leaves the interface at 1.
    GetScreenManager()->EnableOrientation(1, true);
    host::Window other;
    host::SetDeviceOrientation(4, other, kAllInterfaceOrientations);
    EXPECT_EQ(1, VornaCurrentOrientation());

    // The screen manager asks the platform to re-evaluate as soon as the allowed orientations change.
    const int attempts = host::GetRotationAttemptCount();
    // Bit 8 permits code 4, where the device already is. The device does not move again, so the
    // re-evaluation alone must bring the interface from 1 to 4.
    GetScreenManager()->EnableOrientation(8, true);
    // The counter belongs to the host and is not reset here, so the check compares it with the
    // value read just before.
    EXPECT_EQ(attempts + 1, host::GetRotationAttemptCount());
    EXPECT_EQ(4, VornaCurrentOrientation());
    EXPECT_EQ(4, GetScreenState().GetScreenOrientation());
}

TEST(CurrentOrientation, IsPortraitWithoutAnApplication)
{
    // An assertion rather than an expectation, because the checks below mean nothing if another
    // test left a controller behind.
    ASSERT_EQ(nullptr, GetAppController());
    EXPECT_EQ(1, VornaCurrentOrientation());
    AttemptRotationToDeviceOrientation();  // nothing to turn, nothing happens
}

// The splash screen's controller turns with the device where the bundle allows it.
class SplashRotationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The path and profile are saved before SetUp replaces the path and a test sets its own
        // device; TearDown restores both.
        m_SavedBundle = host::GetBundlePath();
        m_SavedDevice = host::CurrentDeviceProfile();
        host::SetBundlePath(bundle.Path());
        window.width = 320.0f;
        window.height = 480.0f;
        ResetDevice();
    }
    void TearDown() override
    {
        // The splash screen is dismissed first, while its window and bundle folder still exist.
        DismissSplashScreen();
        host::SetBundlePath(m_SavedBundle);
        host::SetDeviceProfile(m_SavedDevice);
        ResetDevice();
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(bundle.Path() + "/" + name) << text; }

    TemporaryFolder bundle;
    host::Window window;

private:
    std::string m_SavedBundle;
    host::DeviceProfile m_SavedDevice;
};

TEST_F(SplashRotationTest, PerOrientationImagesFollowTheTurn)
{
    host::SetDeviceProfile({"test", "iPhone OS", "9.0", "test", host::DeviceIdiom::kPad, 768, 1024, 1.0f, "en_US"});
    Write("Info.json", R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationPortrait",
                           "UIInterfaceOrientationLandscapeRight"]})");
    // The image files hold just the text "png", so the test depends on which name is chosen and
    // not on picture content.
    Write("LaunchImage-700-Portrait~ipad.png", "png");
    Write("LaunchImage-700-Landscape~ipad.png", "png");
    PresentSplashScreen(window);
    ASSERT_NE(nullptr, GetSplashScreen());
    EXPECT_EQ("LaunchImage-700-Portrait~ipad", GetSplashScreen()->GetImageName());

    // The platform mask allows all four orientations, so the bundle's list is what refuses upside
    // down. Interface 3 is landscape right, which the list contains, so the next turn succeeds and
    // swaps the image.
    host::SetDeviceOrientation(2, window, kAllInterfaceOrientations);  // not allowed by the bundle
    EXPECT_EQ(1, GetSplashScreenController()->interfaceOrientation);
    host::SetDeviceOrientation(3, window, kAllInterfaceOrientations);
    EXPECT_EQ(3, GetSplashScreenController()->interfaceOrientation);
    EXPECT_EQ("LaunchImage-700-Landscape~ipad", GetSplashScreen()->GetImageName());
}

TEST_F(SplashRotationTest, AFixedSplashIsTurnedBackAfterTheTurn)
{
    host::SetDeviceProfile({"test", "iPhone OS", "9.0", "test", host::DeviceIdiom::kPhone, 375, 667, 2.0f, "en_US"});
    // Both upright orientations are listed, so the controller itself does turn to 2 and the splash
    // has something to counter.
    Write("Info.json", R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationPortrait",
                           "UIInterfaceOrientationPortraitUpsideDown"]})");
    PresentSplashScreen(window);
    SplashScreen* splash = GetSplashScreen();
    ASSERT_NE(nullptr, splash);
    const std::string image = splash->GetImageName();
    EXPECT_EQ(1.0f, splash->transformA);

    host::SetDeviceOrientation(2, window, kAllInterfaceOrientations);
    EXPECT_EQ(2, GetSplashScreenController()->interfaceOrientation);
    // The content stays upright: a half turn against the controller's.
    EXPECT_EQ(-1.0f, splash->transformA);
    // A half turn puts the cosine of 180 degrees, -1, in both diagonal entries. Checking this one
    // too tells it from a mirror image, which would negate just one.
    EXPECT_EQ(-1.0f, splash->transformD);
    EXPECT_EQ(image, splash->GetImageName());
}
}  // namespace
