/*
 * Checks the script-facing time and random calls against the engine state behind them. The time
 * test fetches the calls by their registered names, runs two frames and compares each result with
 * the time manager. The random tests call the native range function directly. They share one
 * generator, so each of them seeds it before its first draw.
 */
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/TimeInternalCalls.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include "Platform/Dorvan/InternalCall.h"

#include <climits>
#include <cstdint>
#include <utility>

namespace
{
using dorvan::InternalCall;

class TimeInternalCallsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        RegisterEngineInternalCalls();
    }
};

TEST_F(TimeInternalCallsTest, TimeReadsTheTimeManager)
{
    static InternalCall<float()> s_Time("VornaEngine.Time::get_time");
    static InternalCall<float()> s_Delta("VornaEngine.Time::get_deltaTime");
    static InternalCall<int32_t()> s_Frames("VornaEngine.Time::get_frameCount");
    static InternalCall<float()> s_Realtime("VornaEngine.Time::get_realtimeSinceStartup");
    RunFrame(0.02);
    RunFrame(0.25);
    // The expected values come from the manager itself, so this pins agreement rather than
    // absolute times. Doubles are narrowed to float first because the calls return float.
    EXPECT_FLOAT_EQ(s_Time(), static_cast<float>(time->GetCurrentTime()));
    EXPECT_FLOAT_EQ(s_Delta(), time->GetDeltaTime());
    EXPECT_EQ(s_Frames(), time->GetFrameCount());
    EXPECT_FLOAT_EQ(s_Realtime(), static_cast<float>(time->GetRealtimeSinceStartup()));
    ScriptedNow() += 1.0;  // read at the moment of the call
    EXPECT_FLOAT_EQ(s_Realtime(), static_cast<float>(time->GetRealtimeSinceStartup()));
}

TEST(RandomInternalCallsTest, RangesStayInsideTheirBoundsWithoutOverflow)
{
    SeedScriptRandom(12345);
    const std::pair<int32_t, int32_t> ranges[] = {
        {0, 10}, {-5, 5}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {10, 0}, {INT_MIN, INT_MIN + 1}, {INT_MAX - 1, INT_MAX},
    };
    for (const auto& [min, max] : ranges)
        for (int draw = 0; draw < 200; ++draw)
        {
            const int64_t value = Random_CUSTOM_RandomRangeInt(min, max);
            // The first bound is included and the second excluded in both directions: {0, 10}
            // gives 0 to 9, while {10, 0} gives 1 to 10.
            if (min < max)
                EXPECT_TRUE(value >= min && value < max) << min << " " << max << " " << value;
            else
                EXPECT_TRUE(value > max && value <= min) << min << " " << max << " " << value;
        }
}

TEST(RandomInternalCallsTest, EqualBoundsDoNotStepAndTheSequenceFollowsTheSeed)
{
    // Seed 0: x = 0, y = 1, z = 1812433254, w = 1812433253 * z + 1; the first step gives
    // w' = w ^ (w >> 19) ^ 0 (t = 0).
    const uint32_t z = 1812433254u;
    // Unsigned arithmetic wraps modulo 2^32, which the expected state relies on; signed overflow
    // would be undefined.
    const uint32_t w = 1812433253u * z + 1u;
    const uint32_t first = w ^ (w >> 19);
    SeedScriptRandom(0);
    // Had either equal-bounds call advanced the generator, the draw below would no longer match
    // the first step.
    EXPECT_EQ(Random_CUSTOM_RandomRangeInt(7, 7), 7);
    EXPECT_EQ(Random_CUSTOM_RandomRangeInt(INT_MIN, INT_MIN), INT_MIN);
    EXPECT_EQ(Random_CUSTOM_RandomRangeInt(0, 1000), static_cast<int32_t>(first % 1000u));

    SeedScriptRandom(99);
    int32_t a[4];
    for (int32_t& value : a)
        value = Random_CUSTOM_RandomRangeInt(0, 1 << 30);
    SeedScriptRandom(99);
    for (int32_t value : a)
        EXPECT_EQ(Random_CUSTOM_RandomRangeInt(0, 1 << 30), value);
}

}  // namespace
