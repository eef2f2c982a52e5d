/*
 * Drives the view hierarchy through orientation requests and rotations by the platform, and checks
 * which root controller, content orientation and transition count result. A request travels
 * through the global screen state: it is stored there first, and the hierarchy then compares it
 * with what it shows. The outcome depends on the system version, so scripts run on a device at 8.0
 * and on one below it. Further tests cover the orientation masks, the status bar answers and the
 * assertion for a bad orientation code.
 */
#include "Classes/Vorna/ViewControllers.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/HostServices.h"
#include "Platform/Host/NotificationCenter.h"
#include "Runtime/Screen/ScreenState.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace
{
using Kind = RootControllerKind;

// Only the version differs between the devices here; the other values are fixed.
host::DeviceProfile Device(const char* version)
{
    return {"test", "iPhone OS", version, "test", host::DeviceIdiom::kPhone, 375, 667, 2.0f, "en_US"};
}

// A portrait window of 320 x 480 points with the main view as the root view, on a device of a given
// system version; the requested orientation is the screen state's.
struct Views
{
    // The request is stored before the hierarchy is built, so that the first root controller is
    // created with the same orientation already in the screen state.
    explicit Views(const char* system, int requested) : device(Device(system))
    {
        window.width = 320.0f;
        window.height = 480.0f;
        GetScreenState().RequestOrientation(requested);
        hierarchy = std::make_unique<ViewHierarchy>(device, window, mainView);
        hierarchy->AssignRoot(&mainView, hierarchy->CreateRootController(requested));
    }
    // The screen state is global and outlives the fixture, so the request is cleared for the next
    // test, after the hierarchy is gone.
    ~Views()
    {
        hierarchy.reset();
        GetScreenState().RequestOrientation(0);
    }
    void Request(int orientation)
    {
        GetScreenState().RequestOrientation(orientation);
        hierarchy->CheckOrientationRequest();
    }

    host::DeviceProfile device;
    host::Window window;
    VornaView mainView{320.0f, 480.0f, 1.0f};
    // Declared last because it is built from the three members above, which therefore outlive it.
    std::unique_ptr<ViewHierarchy> hierarchy;
};

TEST(ViewControllersTest, OrientationRequestsAgainstControllerTransitions)
{
    // The state expected after one request. The transition count is cumulative within a script, so
    // a step that repeats the number expects no switch.
    struct Step
    {
        int request;
        Kind root;
        int transitions;
        int content;
        bool autorotating;
    };
    struct Script
    {
        const char* system;
        int start;
        Kind startRoot;
        Step steps[5];
    };
    const Script scripts[] = {
        {"8.0",
         5,
         Kind::kAutorotating,
         {{5, Kind::kAutorotating, 1, 1, true},        // the first request of auto-rotation switches once
          {5, Kind::kAutorotating, 1, 1, true},        // ... and only once
          {3, Kind::kLandscapeLeftOnly, 2, 3, false},  // a fixed request forces the content round
          {3, Kind::kLandscapeLeftOnly, 2, 3, false},  // the orientation it already has: nothing
          {1, Kind::kPortraitOnly, 3, 1, false}}},
        {"7.1",
         1,
         Kind::kAutorotating,
         {{4, Kind::kAutorotating, 1, 4, false},  // below 8.0 every root controller auto-rotates
          {5, Kind::kAutorotating, 2, 4, true},
          {2, Kind::kAutorotating, 3, 2, false},
          {2, Kind::kAutorotating, 3, 2, false},
          {1, Kind::kAutorotating, 4, 1, false}}},
    };
    // Counted over both scripts. Only a fixed orientation that differs from the current one
    // rotates the content: 3 and 1 in the first script, 4, 2 and 1 in the second, which makes 5.
    // Repeated requests and auto-rotation add nothing.
    int willRotate = 0, didRotate = 0;
    host::NotificationCenter& center = host::DefaultNotificationCenter();
    const auto will = center.AddObserver(VornaView::kViewWillRotate, [&](const host::Notification&) { ++willRotate; });
    const auto did = center.AddObserver(VornaView::kViewDidRotate, [&](const host::Notification&) { ++didRotate; });
    for (const Script& script : scripts)
    {
        // A fresh hierarchy for each script, so its transition count starts at 0 again.
        Views fixture(script.system, script.start);
        ViewHierarchy& views = *fixture.hierarchy;
        EXPECT_EQ(script.startRoot, views.GetRootController());
        for (const Step& step : script.steps)
        {
            fixture.Request(step.request);
            EXPECT_EQ(step.root, views.GetRootController()) << script.system << " request " << step.request;
            EXPECT_EQ(step.transitions, views.GetTransitionCount()) << script.system << " request " << step.request;
            EXPECT_EQ(step.content, views.GetContentOrientation()) << script.system << " request " << step.request;
            EXPECT_EQ(step.content, views.GetStatusBarOrientation());
            EXPECT_EQ(step.autorotating, views.IsAutorotating());
        }
    }
    // The callbacks refer to local counters, so they must be removed before the test returns.
    center.RemoveObserver(will);
    center.RemoveObserver(did);
    EXPECT_EQ(5, willRotate);  // one per forced orientation
    EXPECT_EQ(5, didRotate);
}

TEST(ViewControllersTest, SupportedOrientationMasks)
{
    struct Case
    {
        Kind kind;
        int request, allowed, mask;
    };
    // In the result, orientation n is bit 1 << n, so all four give 2 + 4 + 8 + 16 = 30. The
    // allowed set starts one bit lower: 1 | 4 means orientations 1 and 3 and becomes 2 | 8. It
    // counts only while an auto-rotating controller has request 5. A fixed request such as 3 gives
    // 8 although only orientation 1 is allowed, and a single-orientation controller ignores both
    // the request and the allowed set.
    const Case cases[] = {
        {Kind::kAutorotating, 5, 1 | 2 | 4 | 8, 30}, {Kind::kAutorotating, 5, 1 | 4, 2 | 8},
        {Kind::kAutorotating, 5, 0, 0},              {Kind::kAutorotating, 3, 1, 8},
        {Kind::kAutorotating, 4, 15, 16},            {Kind::kAutorotating, 0, 15, 2},
        {Kind::kPortraitUpsideDownOnly, 5, 15, 4},   {Kind::kLandscapeRightOnly, 1, 1, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mask, SupportedInterfaceOrientations(c.kind, c.request, c.allowed)) << c.request;
}

// The answers are read once per process: this is the only test that asks.
TEST(ViewControllersTest, StatusBarAnswersFromTheInformationDictionary)
{
    TemporaryFolder bundle;
    // Only a style is given, yet the status bar is still expected to be hidden.
    std::ofstream(bundle.Path() + "/Info.json") << R"({"UIStatusBarStyle": "UIStatusBarStyleBlackTranslucent"})";
    const std::string previous = host::GetBundlePath();
    host::SetBundlePath(bundle.Path());
    EXPECT_TRUE(PrefersStatusBarHidden());
    EXPECT_EQ(1, PreferredStatusBarStyle());
    host::SetBundlePath(previous);
}

TEST(ViewControllersTest, PlatformRotationTurnsTheContent)
{
    Views fixture("9.0", 5);
    ViewHierarchy& views = *fixture.hierarchy;
    views.WillRotateToInterfaceOrientation(4);
    views.DidRotateFromInterfaceOrientation();
    EXPECT_EQ(4, views.GetContentOrientation());
    // An orientation code outside 1 to 4 falls back to 1 here, unlike in
    // CreateControllerForOrientation below, which asserts.
    views.WillRotateToInterfaceOrientation(9);
    EXPECT_EQ(1, views.GetContentOrientation());
    // Rotations started by the platform turn the content but do not count as transitions.
    EXPECT_EQ(0, views.GetTransitionCount());

    // A code outside 1-4 is the platform's assertion, raised with the method that asserted.
    try
    {
        views.CreateControllerForOrientation(6);
        ADD_FAILURE() << "no assertion for orientation 6";
    }
    catch (const host::AssertionFailure& failure)
    {
        EXPECT_STREQ(failure.what(), "bad ScreenOrientation provided");
        EXPECT_EQ(failure.Method(), "createVornaViewControllerForOrientation:");
    }
    // Below 8.0 there are no single-orientation controllers, so even a valid code gives kNone.
    EXPECT_EQ(Kind::kNone, Views("7.0", 1).hierarchy->CreateControllerForOrientation(1));
}
}
