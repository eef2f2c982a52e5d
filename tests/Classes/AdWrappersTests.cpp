// The shell's ad wrappers over the ad views' stand-in: where a banner stands for each layout and ad type,
// what rotations, failures and taps do to it, the interstitial's shared presentation and the player's
// pause around it, and the reload after a failure.

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Vorna/AdWrappers.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Host/Screens.h"
#include "Runtime/Screen/PendingPlatformEvents.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Drives the banner and interstitial wrappers through simulated ad events and notifications, and
// checks position, player pause and delivered script events. The wrappers receive a callback from
// this record, which keeps the last pause value and the sequence of values, so a test can tell a
// pause that was undone from one that never came. The record must outlive its wrapper because the
// callback points back to it; the tests declare it first for that reason. Script events and the
// presentation state are shared between tests, so the tests clear them before checking.
struct PauseRecord
{
    int state = 0;
    std::vector<int> sets;
    AdPlayerPause Pause()
    {
        return AdPlayerPause{[this](int value) {
            state = value;
            sets.push_back(value);
        }};
    }
};

// Delivers what is queued and returns it as Class.method strings in order of delivery. A delivered
// event does not come back, so calling this and ignoring the result clears the queue.
std::vector<std::string> DeliveredEvents()
{
    std::vector<std::string> events;
    DeliverPendingPlatformEvents([&](const char* className, const char* methodName) {
        events.push_back(std::string(className) + "." + methodName);
    });
    return events;
}

float CenterX(const host::View& view)
{
    return view.originX + view.width / 2.0f;
}
float CenterY(const host::View& view)
{
    return view.originY + view.height / 2.0f;
}

TEST(AdBanner, StandsWhereItsLayoutAndAdTypeSay)
{
    const int kStandard = ads::BannerView::kStandardBanner, kMedium = ads::BannerView::kMediumRectangle;
    // The expected centres follow from a 320 x 480 parent. The standard banner is 50 high, so at
    // the bottom its centre is at 480 - 25 = 455. The medium rectangle is 300 x 250, so
    // bottom-right gives 320 - 150 = 170 and 480 - 125 = 355.
    const struct
    {
        const char* what;
        int adType;
        // Two bits for each axis, the lower pair vertical: 0 is top or left, 1 bottom or right, 2
        // the centre and 3 the user's position. So 5, which is 1 | (1 << 2), means bottom-right,
        // while -1 stands outside this scheme for manual placement.
        int layout;
        bool shown;
        float x, y;
    } cases[] = {
        {"standard, bottom-right: bottom, centred", kStandard, 5, true, 160.0f, 480.0f - 25.0f},
        {"standard, top", kStandard, 0, true, 160.0f, 25.0f},
        {"medium rectangle, bottom-right", kMedium, 5, true, 320.0f - 150.0f, 480.0f - 125.0f},
        {"medium rectangle, centre", kMedium, 2 | (2 << 2), true, 160.0f, 240.0f},
        {"medium rectangle, top-left", kMedium, 0, true, 150.0f, 125.0f},
        {"medium rectangle, the user centre", kMedium, 3 | (3 << 2), true, 40.0f, 100.0f},
        {"standard, manual: the user's y, the parent's centre", kStandard, -1, true, 160.0f, 100.0f},
        {"medium rectangle, manual", kMedium, -1, true, 40.0f, 100.0f},
        {"hidden: below the parent by its height", kStandard, 5, false, 160.0f, 480.0f + 50.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        host::View parent(0, 0, 320, 480);
        // Deliberately differs from the main screen's scale, so a banner that took its scale from
        // the parent would fail the check below.
        parent.contentScaleFactor = host::Screens().GetMainScreen().scale + 1.0f;
        PauseRecord pause;
        VornaADBanner banner(parent, c.layout, c.adType, pause.Pause());
        EXPECT_EQ(&parent, banner.View().superview);
        EXPECT_EQ(banner.View().contentScaleFactor, host::Screens().GetMainScreen().scale) << "the main screen's";
        // The centre lies a full banner height below the parent's edge. For a height of 50 that is
        // 530, which puts the top edge at 505, clear of the visible 480.
        EXPECT_EQ(480.0f + banner.View().height, CenterY(banner.View())) << "out of sight until shown";
        // Given in each case, also where the layout has no use for it, so those cases show as well
        // that the user's position is ignored there.
        banner.PositionForUserLayout(40.0f, 100.0f);
        banner.ShowBanner(c.shown);
        EXPECT_EQ(c.shown, banner.AdVisible());
        EXPECT_FLOAT_EQ(c.x, CenterX(banner.View()));
        EXPECT_FLOAT_EQ(c.y, CenterY(banner.View()));
    }
}

TEST(AdBanner, HidesDuringARotationAndReturnsOnlyIfItWasShowing)
{
    host::View parent(0, 0, 320, 480);
    PauseRecord pause;
    VornaADBanner shown(parent, 1, ads::BannerView::kStandardBanner, pause.Pause());
    VornaADBanner notShown(parent, 1, ads::BannerView::kStandardBanner, pause.Pause());
    shown.ShowBanner(true);
    // Both banners listen to the same notification centre, so one post reaches the shown and the
    // hidden one.
    host::DefaultNotificationCenter().Post(VornaView::kViewWillRotate);
    EXPECT_TRUE(shown.View().hidden);
    EXPECT_TRUE(notShown.View().hidden);
    // The parent changes size between the two notifications, as in a real rotation, so the new
    // layout has to come from the second one.
    parent.width = 480.0f;
    parent.height = 320.0f;
    host::DefaultNotificationCenter().Post(VornaView::kViewDidRotate);
    EXPECT_FALSE(shown.View().hidden);
    EXPECT_TRUE(notShown.View().hidden);
    // In landscape the standard banner is 32 high and as wide as the parent, which puts its centre
    // at 320 - 16 = 304.
    EXPECT_FLOAT_EQ(320.0f - 16.0f, CenterY(shown.View())) << "laid out again for the landscape parent";
    EXPECT_FLOAT_EQ(480.0f, shown.View().width);
}

TEST(AdBanner, AFailedAdMovesItOutOfSightAndATapPausesThePlayerUntilTheActionEnds)
{
    host::View parent(0, 0, 320, 480);
    PauseRecord pause;
    VornaADBanner banner(parent, 0, ads::BannerView::kStandardBanner, pause.Pause());
    banner.ShowBanner(true);
    // Discards anything queued so far, so the next check sees the event of the load alone.
    DeliveredEvents();
    banner.View().LoadAdForTesting();
    EXPECT_EQ(std::vector<std::string>{"ADBannerView.FireBannerWasLoaded"}, DeliveredEvents());

    // A tap that covers the game pauses the player; the end resumes it and tells the scripts.
    ASSERT_TRUE(banner.View().TapForTesting(false));
    // 2 is the value the wrapper sends to pause the player, and 0 the one that resumes it.
    EXPECT_EQ(2, pause.state);
    banner.View().FinishActionForTesting();
    EXPECT_EQ(0, pause.state);
    EXPECT_EQ(std::vector<std::string>{"ADBannerView.FireBannerWasClicked"}, DeliveredEvents());
    // The end of the action resumes the player also when it was paused before; an action that leaves the
    // application does not pause.
    pause.state = 2;
    ASSERT_TRUE(banner.View().TapForTesting(false));
    banner.View().FinishActionForTesting();
    EXPECT_EQ(0, pause.state);
    EXPECT_EQ(std::vector<std::string>{"ADBannerView.FireBannerWasClicked"}, DeliveredEvents());
    pause.state = 0;
    pause.sets.clear();
    ASSERT_TRUE(banner.View().TapForTesting(true));
    // Searches the whole sequence and not the last state, which would miss a pause that had
    // already been lifted.
    EXPECT_TRUE(std::find(pause.sets.begin(), pause.sets.end(), 2) == pause.sets.end());

    {
        ConsoleCapture console;
        banner.View().FailForTesting("No ad to show");
        EXPECT_EQ("ADBannerView error: No ad to show\n", console.Text());
        EXPECT_TRUE(console.Reports().empty());
    }
    EXPECT_FALSE(banner.AdVisible());
    // A failed ad goes back to the hidden position, 480 + 50 = 530, although the banner was
    // showing before.
    EXPECT_FLOAT_EQ(480.0f + 50.0f, CenterY(banner.View()));
}

// Gives each test a main run loop and a fresh presentation state. That state belongs to the class
// and not to one interstitial, so it would otherwise leak from test to test; leftover script
// events are dropped for the same reason.
class InterstitialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::SetMainRunLoop(&m_Loop);
        VornaInterstitialAd::ResetPresentationStateForTesting();
        DeliveredEvents();
    }
    void TearDown() override
    {
        // The loop is a member of the fixture, so the global pointer to it is cleared before the
        // fixture is destroyed.
        host::SetMainRunLoop(nullptr);
        VornaInterstitialAd::ResetPresentationStateForTesting();
    }
    // Declared before the loop, which is constructed from it; members are initialised in this
    // order.
    host::VirtualClock m_Clock;
    host::RunLoop m_Loop{m_Clock};
    host::ViewController m_Presenter;
};

TEST_F(InterstitialTest, TheSharedPresentationPausesThePlayerWhileTheAdCoversTheGame)
{
    PauseRecord pause;
    VornaInterstitialAd first(&m_Presenter, true, pause.Pause());
    VornaInterstitialAd second(&m_Presenter, true, pause.Pause());
    ASSERT_NE(nullptr, first.Ad());
    first.Ad()->LoadForTesting();
    EXPECT_EQ(std::vector<std::string>{"ADInterstitialAd.FireInterstitialWasLoaded"}, DeliveredEvents());
    // The first ad was loaded, but the second is the one shown. The state goes to 1 on showing, to
    // 2 once the main view has disappeared and back to 0 when it is about to return.
    second.Show();
    EXPECT_EQ(1, VornaInterstitialAd::PresentationState());
    EXPECT_EQ(&m_Presenter, second.Ad()->PresentingController());
    host::DefaultNotificationCenter().Post(kVornaMainViewDidDisappear);
    EXPECT_EQ(2, VornaInterstitialAd::PresentationState());
    EXPECT_EQ(std::vector<int>{2}, pause.sets) << "paused once, whichever interstitial hears it first";
    host::DefaultNotificationCenter().Post(kVornaMainViewWillAppear);
    EXPECT_EQ(0, VornaInterstitialAd::PresentationState());
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces.
    EXPECT_EQ((std::vector<int>{2, 0}), pause.sets);

    // Paused before the ad: the ad's end resumes the player all the same.
    pause.state = 2;
    pause.sets.clear();
    first.Show();
    host::DefaultNotificationCenter().Post(kVornaMainViewDidDisappear);
    host::DefaultNotificationCenter().Post(kVornaMainViewWillAppear);
    EXPECT_EQ((std::vector<int>{2, 0}), pause.sets);
    EXPECT_EQ(0, pause.state);
}

TEST_F(InterstitialTest, AFinishedAdIsReplacedOrDroppedAndAFailedOneReloadsAtOnce)
{
    PauseRecord pause;
    // The two differ in their auto-reload flag, so the same kind of ending can be checked with and
    // without a replacement.
    VornaInterstitialAd reloading(&m_Presenter, true, pause.Pause());
    VornaInterstitialAd once(&m_Presenter, false, pause.Pause());
    reloading.Ad()->FinishActionForTesting();
    ASSERT_NE(nullptr, reloading.Ad()) << "a new ad in the finished one's place";
    const std::vector<ads::InterstitialAd*> live = ads::InterstitialAd::LiveInterstitialsForTesting();
    // One ad belongs to each wrapper. If the finished one had been kept beside its replacement,
    // there would be three.
    EXPECT_EQ(2u, live.size()) << "the finished ad is gone";
    once.Ad()->UnloadForTesting();
    EXPECT_EQ(nullptr, once.Ad()) << "without auto-reload the ad is let go";

    // A failure prints its line and loads a new ad at once, even without auto-reload.
    once.ReloadAD();
    // Runs twice because the replacement has to react to a failure just as the first ad did.
    for (int failure = 0; failure < 2; ++failure)
    {
        // Fetched anew in each round, since the failure destroys this ad and the pointer must not
        // be used afterwards. The live count below proves the replacement; comparing addresses
        // would not, as a new ad may reuse the old memory.
        ads::InterstitialAd* failed = once.Ad();
        ASSERT_NE(nullptr, failed);
        ConsoleCapture console;
        failed->FailForTesting("No ad");
        EXPECT_EQ("ADInterstitialAd error: No ad\n", console.Text());
        EXPECT_TRUE(console.Reports().empty());
        ASSERT_NE(nullptr, once.Ad()) << failure;
        EXPECT_EQ(2u, ads::InterstitialAd::LiveInterstitialsForTesting().size()) << "the failed ad is gone";
    }
}
}  // namespace
