/*
 * Checks how ScreenState reconciles sizes with orientations, and how raised platform events reach
 * a callback. Surface reports set the current size and orientation, requests set the target size,
 * and the two meet only when a new surface is reported. The idle timer setting and the pending
 * events are reached without an object, so those tests restore or drain what they share.
 */
#include "Runtime/Screen/ScreenState.h"

#include "Runtime/Screen/PendingPlatformEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
std::pair<int, int> TargetSize(const ScreenState& screen)
{
    int width = 0, height = 0;
    screen.GetTargetRenderSize(&width, &height);
    return {width, height};
}

TEST(ScreenState, ViewOrientationIsCorrectedToTheViewsShape)
{
    struct Case
    {
        int width, height, orientation, expected;
    };
    // Orientations 1 and 2 belong to tall views, 3 and 4 to wide ones. A mismatch maps 3 to 2 and
    // 4 to 1 when tall, 1 to 3 and 2 to 4 when wide; a matching or square view keeps its value.
    const Case cases[] = {
        {640, 1136, 3, 2}, {640, 1136, 4, 1}, {1136, 640, 1, 3}, {1136, 640, 2, 4},
        {640, 1136, 1, 1}, {1136, 640, 4, 4}, {640, 640, 3, 3},
    };
    for (const Case& c : cases)
    {
        ScreenState screen;
        screen.UpdateSurfaceSize(c.width, c.height, c.orientation);
        EXPECT_EQ(screen.GetScreenOrientation(), c.expected) << c.width << "x" << c.height << " " << c.orientation;
        EXPECT_EQ(screen.GetWidth(), c.width);
        EXPECT_EQ(screen.GetHeight(), c.height);
    }
}

TEST(ScreenState, RequestedSizeIsTurnedToAgreeWithTheOrientation)
{
    ScreenState screen;
    screen.UpdateSurfaceSize(640, 1136, 1);
    screen.RequestOrientation(ScreenState::kAutoRotation);
    screen.RequestResolution(1136, 640);
    // Under auto rotation the current orientation, 1, decides the turn, so the requested 1136x640
    // becomes 640x1136.
    EXPECT_EQ(TargetSize(screen), std::make_pair(640, 1136));
    // The current size follows only when the view rebuilds its surface.
    screen.UpdateSurfaceSize(640, 1136, 1);
    EXPECT_EQ(std::make_pair(screen.GetWidth(), screen.GetHeight()), std::make_pair(640, 1136));

    screen.RequestOrientation(3);
    EXPECT_EQ(TargetSize(screen), std::make_pair(1136, 640));
    screen.UpdateSurfaceSize(1136, 640, 3);
    EXPECT_EQ(std::make_pair(screen.GetWidth(), screen.GetHeight()), std::make_pair(1136, 640));

    int width = 0;
    int height = 0;
    ASSERT_TRUE(screen.GetRequestedResolution(&width, &height));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(1136, 640));

    // A non-positive size clears the request: the system size again.
    screen.RequestResolution(0, 640);
    screen.SetCurrentSize(1136, 640);
    EXPECT_EQ(TargetSize(screen), std::make_pair(1136, 640));
    // The -1 values show that a failed read returns false and leaves both outputs untouched.
    width = height = -1;
    EXPECT_FALSE(screen.GetRequestedResolution(&width, &height));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(-1, -1));
}

TEST(ScreenState, IdleTimerSettingReadsBackAsKeptAwakeOrFifteen)
{
    const int before = ScreenState::GetIdleTimerSetting();
    ScreenState::SetIdleTimerSetting(-1);
    EXPECT_EQ(ScreenState::GetIdleTimerSetting(), -1);
    ScreenState::SetIdleTimerSetting(30);
    EXPECT_EQ(ScreenState::GetIdleTimerSetting(), 15);
    ScreenState::SetIdleTimerSetting(before);
}

TEST(PendingPlatformEvents, DeliveredOncePerFrameInOrderAndARaiseDuringDeliveryWaitsForTheNextFrame)
{
    std::vector<std::string> calls;
    auto record = [&](const char* className, const char* methodName) {
        calls.push_back(std::string(className) + "." + methodName);
        // The size test limits this to one extra raise. In the first checked delivery the banner
        // is the second call, so it raises again; in the next it is the first call, so the chain
        // ends.
        if (std::string(methodName) == "FireBannerWasClicked" && calls.size() == 2)
            RaiseBannerClickedEvent();
    };
    // Drains events left pending by earlier code in the process, so that only those raised below
    // are counted.
    DeliverPendingPlatformEvents(record);
    calls.clear();

    RaiseInterstitialLoadedEvent();
    RaiseBannerClickedEvent();
    RaiseBannerClickedEvent();
    RaiseDisplaysUpdatedEvent();
    DeliverPendingPlatformEvents(record);
    // Delivery order is fixed, not the order of raising: the display event was raised last but
    // comes first, and the two banner raises arrive as one call.
    EXPECT_EQ(calls, (std::vector<std::string>{"Display.FireDisplaysUpdated", "ADBannerView.FireBannerWasClicked",
                                               "ADInterstitialAd.FireInterstitialWasLoaded"}));

    calls.clear();
    DeliverPendingPlatformEvents(record);
    EXPECT_EQ(calls, (std::vector<std::string>{"ADBannerView.FireBannerWasClicked"}));
    calls.clear();
    DeliverPendingPlatformEvents(record);
    EXPECT_TRUE(calls.empty());
}
} // namespace
