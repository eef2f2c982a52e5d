/*
 * Checks ScreenManagerIPhone as a front over the process-wide ScreenState. Sizes go in through
 * UpdateSurfaceSize on the state and are read back through the manager, while requests made on the
 * manager are read back from the state. A request alone does not change the current size.
 */
#include "Runtime/Screen/ScreenManagerIPhone.h"

#include "Runtime/Screen/ScreenState.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
// The platform's screen manager works on the process's screen state: each test starts from a fresh one
// and puts the old one back.
class ScreenManagerIPhoneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetScreenState();
        // The idle timer setting is reached through static functions, not through the state
        // object, so it is saved apart from the copy above.
        m_SavedSleep = ScreenState::GetIdleTimerSetting();
        GetScreenState() = ScreenState();
    }
    void TearDown() override
    {
        GetScreenState() = m_Saved;
        ScreenState::SetIdleTimerSetting(m_SavedSleep);
    }

    static std::pair<int, int> Requested()
    {
        int width = 0, height = 0;
        GetScreenState().GetRequestedResolution(&width, &height);
        return {width, height};
    }

    ScreenState m_Saved;
    int m_SavedSleep = -1;
};

TEST_F(ScreenManagerIPhoneTest, SizeAndOrientationComeFromTheScreenStateAtARefreshRateOf60)
{
    GetScreenState().UpdateSurfaceSize(640, 1136, 3);  // a landscape report from a portrait view
    ScreenManagerIPhone screen;
    EXPECT_EQ(screen.GetWidth(), 640);
    EXPECT_EQ(screen.GetHeight(), 1136);
    // Orientation 3 does not fit a surface taller than it is wide, so 640x1136 reported with 3
    // reads back as 2.
    EXPECT_EQ(screen.GetScreenOrientation(), 2);
    const Resolution current = screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 640);
    EXPECT_EQ(current.height, 1136);
    EXPECT_EQ(current.refreshRate, 60);
}

TEST_F(ScreenManagerIPhoneTest, RequestsAreRecordedTurnedToTheOrientationAndAppliedByTheShell)
{
    GetScreenState().UpdateSurfaceSize(640, 1136, 1);
    ScreenManagerIPhone screen;
    screen.RequestOrientation(1);
    screen.SetResolutionRequest(1136, 640, 1, 60);
    EXPECT_EQ(Requested(), std::make_pair(640, 1136));
    EXPECT_TRUE(screen.ApplyPendingRequests());
    EXPECT_EQ(screen.GetWidth(), 640);  // the size changes once the view has made its surface

    screen.RequestOrientation(3);
    EXPECT_EQ(screen.GetRequestedOrientation(), 3);
    EXPECT_EQ(GetScreenState().GetRequestedOrientation(), 3);
    // No new size was requested: the stored 1136x640, read as 640x1136 under orientation 1, now
    // reads as 1136x640 under 3.
    EXPECT_EQ(Requested(), std::make_pair(1136, 640));

    screen.SetResolutionRequest(0, 0, -1, 0);  // clears the request
    int width = 0, height = 0;
    EXPECT_FALSE(GetScreenState().GetRequestedResolution(&width, &height));
}

TEST_F(ScreenManagerIPhoneTest, SleepTimeoutIsTheIdleTimerAndSettingTheOrientationOnlyPrints)
{
    ScreenManagerIPhone screen;
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    screen.SetSleepTimeout(30);
    // The timeout's length is not kept: 30 reads back as 15, while -1 reads back unchanged.
    EXPECT_EQ(screen.GetSleepTimeout(), 15);

    GetScreenState().UpdateSurfaceSize(640, 1136, 1);
    ConsoleCapture console;
    screen.SetScreenOrientation(3);
    EXPECT_EQ(console.Text(), "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
    // Still 1 from the surface report, so the call with 3 left the orientation alone.
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
}
}  // namespace
