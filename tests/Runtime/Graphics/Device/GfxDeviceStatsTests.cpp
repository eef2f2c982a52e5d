/*
 * Checks the counters, screen memory total and frame timing kept by GfxDeviceStats. Draw and state
 * counters form two groups that are copied separately from a live object to a reported one, while
 * clearing one group can also reset values outside it. Screen memory is recomputed on each
 * SetScreenParams call from the stored byte counts and sample count.
 */
#include "Runtime/Graphics/Device/GfxDeviceStats.h"

#include <gtest/gtest.h>

namespace
{
TEST(GfxDeviceStats, ScreenBytesCountTheBackBufferOnceAndEverySampleOfColourAndDepth)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.GetScreenWidth(), 64);
    EXPECT_EQ(stats.GetScreenHeight(), 64);
    EXPECT_EQ(stats.GetScreenBytes(), 49152);

    stats.SetScreenParams(1920, 1080, 4, 4, 4, 2);
    // The second byte count is taken once and the first and third once per sample: 1920 * 1080 *
    // (4 + 2 * (4 + 4)) = 41472000.
    EXPECT_EQ(stats.GetScreenBytes(), 41472000);

    // Negative byte counts and samples keep the stored values; the total is recomputed anyway.
    stats.SetScreenParams(100, 10, -1, -1, -1, -1);
    EXPECT_EQ(stats.GetScreenBytes(), 100 * 10 * (4 + 2 * 8));
    // Zero is stored as a byte count, but zero samples count as one. The second byte count keeps
    // its 4, which gives 4 + 1 * (2 + 0) = 6 bytes a pixel.
    stats.SetScreenParams(100, 10, 2, -1, 0, 0);
    EXPECT_EQ(stats.GetScreenBytes(), 100 * 10 * (4 + 1 * 2));

    stats.SetScreenParams(8192, 8192, 16, 4, 4, 8);
    // The total is 11005853696, beyond 32 bits, so the product must be widened before the first
    // multiplication.
    EXPECT_EQ(stats.GetScreenBytes(), int64_t(8192) * 8192 * (4 + 8 * 20));
}

TEST(GfxDeviceStats, ClearingAndCopyingTouchTheirOwnCounters)
{
    GfxDeviceStats live;
    live.GetDrawStats().calls = 5;
    live.GetDrawStats().vertices = 300;
    live.AddBatch(3, 10, 30, 7);
    // The tick argument is left out here and adds nothing, so batchTimeTicks stays at 7 while the
    // other counters add up.
    live.AddBatch(2, 4, 12);
    EXPECT_EQ(live.GetDrawStats().batches, 2);
    EXPECT_EQ(live.GetDrawStats().batchedCalls, 5);
    EXPECT_EQ(live.GetDrawStats().batchedTriangles, 14);
    EXPECT_EQ(live.GetDrawStats().batchedVertices, 42);
    EXPECT_EQ(live.GetDrawStats().batchTimeTicks, 7);
    live.GetStateStats().programChanges = 9;

    GfxDeviceStats reported;
    GfxDeviceStats::CopyDrawStats(reported, live);
    EXPECT_EQ(reported.GetDrawStats().calls, 5);
    EXPECT_EQ(reported.GetDrawStats().batchedVertices, 42);
    EXPECT_EQ(reported.GetStateStats().programChanges, 0);
    GfxDeviceStats::CopyStateStats(reported, live);
    EXPECT_EQ(reported.GetStateStats().programChanges, 9);

    live.ClearStateStats();
    EXPECT_EQ(live.GetStateStats().programChanges, 0);
    EXPECT_EQ(live.GetDrawStats().calls, 5);
    live.GetStateStats().stateChanges = 1;
    live.ClearDrawStats();
    EXPECT_EQ(live.GetDrawStats().calls, 0);
    EXPECT_EQ(live.GetDrawStats().batches, 0);
    // stateChanges was set to 1 just before, so ClearDrawStats resets this counter too, although
    // it is reached through the state group.
    EXPECT_EQ(live.GetStateStats().stateChanges, 0);
}

TEST(GfxDeviceStats, FrameTimesAccumulateBetweenBeginAndEnd)
{
    GfxDeviceStats stats;
    EXPECT_FALSE(stats.IsInFrame());
    stats.BeginFrame();
    EXPECT_TRUE(stats.IsInFrame());
    stats.EndFrame();
    EXPECT_FALSE(stats.IsInFrame());
    const float afterOneFrame = stats.GetFrameTime();
    // A frame this short may measure as zero on a coarse clock, so the test asks just for a value
    // that is not negative.
    EXPECT_GE(afterOneFrame, 0.0f);
    stats.BeginFrame();
    stats.EndClientFrame();
    EXPECT_GE(stats.GetClientFrameTime(), 0.0f);
    // EndClientFrame keeps its time apart, so the frame time must match exactly.
    EXPECT_EQ(stats.GetFrameTime(), afterOneFrame);

    stats.ClearStateStats();
    // The frame time is cleared along with the state counters, not with the draw counters.
    EXPECT_EQ(stats.GetFrameTime(), 0.0f);
}
} // namespace
