#include "Runtime/Player/Time/TimeManager.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include <cmath>

namespace
{
class TimeManagerTest : public ScriptedTimeTest
{
protected:
    // Lets the real clock run for the given seconds, then advances one frame; the number of fixed steps
    // the frame runs.
    int Frame(double realSeconds)
    {
        ScriptedNow() += realSeconds;
        time->AdvanceFrame();
        int steps = 0;
        while (time->NextFixedStep())
        {
            EXPECT_TRUE(time->IsInFixedStep());
            ++steps;
        }
        EXPECT_FALSE(time->IsInFixedStep());
        return steps;
    }
};

TEST_F(TimeManagerTest, DefaultsAndStoredFieldsInTheirOrder)
{
    EXPECT_EQ(0.02f, time->GetFixedDeltaTime());
    EXPECT_EQ(0.33333334f, time->GetMaximumAllowedTimestep());
    EXPECT_EQ(1.0f, time->GetTimeScale());
    time->SetFixedDeltaTime(0.01f);
    time->SetTimeScale(0.5f);
    const std::vector<uint8_t> expected = StoredBytes().Float(0.01f).Float(0.33333334f).Float(0.5f).Get();
    EXPECT_EQ(expected, WrittenBytes(*time));

    TimeManager& copy = RoundTrip(*time);
    copy.PostLoad(0);
    EXPECT_EQ(0.01f, copy.GetFixedDeltaTime());
    EXPECT_EQ(0.5f, copy.GetTimeScale());
}

TEST_F(TimeManagerTest, LoadedTimestepsAreClamped)
{
    struct Case
    {
        float fixed, maximum, expectedFixed, expectedMaximum;
    };
    const Case cases[] = {{0.0f, 0.33f, 1e-4f, 0.33f}, {20.0f, 30.0f, 10.0f, 30.0f}, {0.5f, 0.1f, 0.5f, 0.5f},
                          {-1.0f, 0.2f, 1e-4f, 0.2f}, {std::nanf(""), std::nanf(""), 1e-4f, 1e-4f}};
    for (const Case& c : cases)
    {
        StoredBytes().Float(c.fixed).Float(c.maximum).Float(1.0f).ReadInto(*time);
        time->CheckConsistency();
        EXPECT_EQ(c.expectedFixed, time->GetFixedDeltaTime()) << c.fixed;
        EXPECT_EQ(c.expectedMaximum, time->GetMaximumAllowedTimestep()) << c.maximum;
    }
}

// One table of scripted frames after a reset: real seconds that pass before the frame, then what the
// game clock shows and how many fixed steps ran.
TEST_F(TimeManagerTest, ScriptedFramesAfterAReset)
{
    struct Step
    {
        double realSeconds;
        double expectedTime;
        int expectedFixedSteps;
    };
    const Step steps[] = {
        {0.5, 0.0, 1},     // first frame keeps time 0; the first fixed step runs at 0 without advancing
        {0.5, 0.02, 1},    // second frame advances by 0.02 whatever passed
        {0.05, 0.07, 2},   // then the real clock: 0.02 + 0.05
        {1.0, 0.07 + 0.33333334, 17},  // a stall advances by the maximum allowed timestep only
        {0.0, 0.07 + 0.33333334 + 1e-5, 0},  // a zero-length frame still advances by 1e-5
    };
    int frame = 0;
    for (const Step& step : steps)
    {
        const int fixedSteps = Frame(step.realSeconds);
        ++frame;
        EXPECT_NEAR(step.expectedTime, time->GetCurrentTime(), 1e-6) << "frame " << frame;
        EXPECT_EQ(step.expectedFixedSteps, fixedSteps) << "frame " << frame;
        EXPECT_EQ(frame, time->GetFrameCount());
        EXPECT_EQ(frame, time->GetSecondFrameCount());
    }
    EXPECT_NEAR(2.05, time->GetRealtimeSinceStartup(), 1e-9);
}

TEST_F(TimeManagerTest, FixedStepsShowTheFixedClockAndEndOnTheFrameClock)
{
    Frame(0.0);
    Frame(0.0);
    ScriptedNow() += 0.045;
    time->AdvanceFrame();
    std::vector<double> stepTimes;
    while (time->NextFixedStep())
    {
        stepTimes.push_back(time->GetCurrentTime());
        EXPECT_EQ(0.02f, time->GetDeltaTime());
    }
    const std::vector<double> expected = {0.04, 0.06};
    ASSERT_EQ(expected.size(), stepTimes.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], stepTimes[i], 1e-6);
    EXPECT_NEAR(0.065, time->GetCurrentTime(), 1e-6);
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsTheClockAndTheFixedSteps)
{
    Frame(0.0);
    Frame(0.0);
    time->SetTimeScale(0.0f);
    Frame(0.1);
    EXPECT_EQ(0.0f, time->GetDeltaTime());
    EXPECT_EQ(1.0f, time->GetInverseDeltaTime());
    EXPECT_EQ(0, Frame(0.1));
    EXPECT_NEAR(0.02, time->GetCurrentTime(), 1e-9);
}

TEST_F(TimeManagerTest, TimeScaleTwoDoublesTheFrameAndMovesTheZeroTime)
{
    Frame(0.0);
    Frame(0.0);
    time->SetTimeScale(2.0f);
    Frame(0.01);
    EXPECT_NEAR(0.04, time->GetCurrentTime(), 1e-6);
    EXPECT_NEAR(0.02, time->GetDeltaTime(), 1e-6);
    // The next frame measures from the moved zero time, not from the real start.
    Frame(0.01);
    EXPECT_NEAR(0.06, time->GetCurrentTime(), 1e-6);
}

TEST_F(TimeManagerTest, LevelLoadAndPauseSkipTheRealTimeThatPassed)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    EXPECT_NEAR(0.12, time->GetCurrentTime(), 1e-6);

    time->NoteLevelLoaded();
    Frame(5.0);
    EXPECT_NEAR(0.12, time->GetCurrentTime(), 1e-6);
    EXPECT_NEAR(0.0, time->GetTimeSinceLevelLoad(), 1e-6);
    Frame(5.0);
    EXPECT_NEAR(0.14, time->GetCurrentTime(), 1e-6);
    EXPECT_NEAR(0.02, time->GetTimeSinceLevelLoad(), 1e-6);

    time->SkipNextDelta();
    Frame(60.0);
    EXPECT_NEAR(0.16, time->GetCurrentTime(), 1e-6);
    Frame(0.05);
    EXPECT_NEAR(0.21, time->GetCurrentTime(), 1e-6);
    // Unscaled time samples the real time only on frames that follow the real clock.
    EXPECT_NEAR(70.15, time->GetUnscaledTime(), 1e-9);
}

TEST_F(TimeManagerTest, SmoothedDeltaRestartsAfterASkippedFrame)
{
    Frame(0.0);
    Frame(0.0);
    EXPECT_NEAR(0.02, time->GetSmoothDeltaTime(), 1e-7);
    // The skipped frame set the weight back to 0: the next smoothed delta is the delta itself.
    Frame(0.1);
    EXPECT_NEAR(0.1, time->GetSmoothDeltaTime(), 1e-6);
    // Then weight 0.36: the new delta counts with 0.2 / 0.36.
    Frame(0.05);
    const double share = 0.2 / 0.36;
    EXPECT_NEAR((1 - share) * 0.1 + share * 0.05, time->GetSmoothDeltaTime(), 1e-6);
}

TEST_F(TimeManagerTest, InverseOrOneGuardsTinyDeltas)
{
    EXPECT_EQ(1.0f, InverseOrOne(0.0f));
    EXPECT_EQ(1.0f, InverseOrOne(1e-6f));
    EXPECT_EQ(50.0f, InverseOrOne(0.02f));
}
}
