/*
 * Tests host::DisplayLink on a virtual clock, so no real time passes. TicksOver steps the clock
 * and runs the loop, and the link's callback notes at which refresh it fired.
 */
#include "Platform/Host/DisplayLink.h"

#include "Platform/Host/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Moves a virtual clock one refresh at a time and runs the turns due, answering the ticks' times in
// refreshes.
std::vector<int> TicksOver(host::VirtualClock& clock, host::RunLoop& loop, int refreshes, std::vector<int>& ticks)
{
    const double start = clock.Now();
    for (int refresh = 1; refresh <= refreshes; ++refresh)
    {
        // Counted from the start each time, so rounding errors do not add up.
        clock.AdvanceTo(start + refresh / host::DisplayLink::kRefreshRate);
        loop.RunOneTurn();
    }
    return ticks;
}

TEST(DisplayLink, FiresEveryFrameIntervalRefreshesAndNotWhilePaused)
{
    host::VirtualClock clock;
    host::RunLoop loop(clock);
    std::vector<int> ticks;
    host::DisplayLink link(loop, [&] { ticks.push_back(int(clock.Now() * host::DisplayLink::kRefreshRate + 0.5)); });
    link.SetFrameInterval(2);

    EXPECT_EQ(TicksOver(clock, loop, 6, ticks), (std::vector<int>{2, 4, 6}));

    link.SetPaused(true);
    ticks.clear();
    EXPECT_TRUE(TicksOver(clock, loop, 6, ticks).empty());

    link.SetPaused(false);
    link.SetFrameInterval(0);
    EXPECT_EQ(link.GetFrameInterval(), 1);
    ticks.clear();
    // Twelve refreshes have passed, six of them paused, so the next are 13 and 14.
    EXPECT_EQ(TicksOver(clock, loop, 2, ticks), (std::vector<int>{13, 14}));
}
} // namespace
