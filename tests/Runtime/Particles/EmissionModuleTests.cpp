#include "Runtime/Particles/EmissionModule.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
const Vector3f kStill(0.0f, 0.0f, 0.0f);

EmissionModule WithRate(float rate)
{
    EmissionModule module;
    module.rate.scalar = rate;
    return module;
}

uint64_t Step(EmissionModule& module, EmissionState& state, float t0, float t1, float duration = 5.0f)
{
    uint64_t total = 0, continuous = 0;
    const float dt = t1 >= t0 ? t1 - t0 : duration - t0 + t1;
    module.Emit(state, kStill, t0, t1, dt, duration, total, continuous);
    return total;
}
}

TEST(EmissionModuleTest, CarryTurnsFractionsIntoWholeParticles)
{
    EmissionModule module = WithRate(10.0f);
    EmissionState state;
    std::vector<uint64_t> counts;
    std::vector<float> carries;
    for (int frame = 0; frame < 4; ++frame)
    {
        counts.push_back(Step(module, state, frame * 0.05f, (frame + 1) * 0.05f));
        carries.push_back(state.carry);
    }
    EXPECT_EQ(counts, (std::vector<uint64_t>{0, 1, 0, 1}));
    EXPECT_NEAR(carries[0], 0.5f, 1e-5f);
    EXPECT_NEAR(carries[1], 0.0f, 1e-5f);
    EXPECT_NEAR(state.spacing, 2.0f, 1e-4f);

    // A scripted second of 60 frames at 25 per second emits 25 in all.
    EmissionModule steady = WithRate(25.0f);
    EmissionState steadyState;
    uint64_t sum = 0;
    for (int frame = 0; frame < 60; ++frame)
        sum += Step(steady, steadyState, frame / 60.0f, (frame + 1) / 60.0f);
    EXPECT_NEAR(static_cast<double>(sum), 25.0, 1.0);

    EmissionModule none = WithRate(0.0f);
    EmissionState noneState;
    noneState.carry = 0.25f;
    EXPECT_EQ(Step(none, noneState, 0.0f, 0.1f), 0u);
    EXPECT_EQ(noneState.spacing, 1.0f);
    EXPECT_EQ(noneState.carry, 0.25f);
}

TEST(EmissionModuleTest, WrappingStepSamplesBothEnds)
{
    EmissionModule module = WithRate(10.0f);
    EmissionState state;
    // 0.1 s of the new loop and 0.1 s of the old one (5 - 4.9 rounds a little below 0.1 in float).
    const uint64_t wrapped = Step(module, state, 4.9f, 0.1f);
    EXPECT_NEAR(static_cast<float>(wrapped) + state.carry, 2.0f, 1e-4f);

    // A rate curve rising over the loop: the old loop's part is sampled at its end (time 1).
    module.rate.minMaxState = kMinMaxCurveCurve;
    module.rate.maxCurve = particletest::MakeCurve({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
    module.rate.scalar = 100.0f;
    module.CheckConsistency();
    EmissionState curveState;
    uint64_t total = 0, continuous = 0;
    module.Emit(curveState, kStill, 4.0f, 0.5f, 1.5f, 5.0f, total, continuous);
    EXPECT_EQ(continuous, static_cast<uint64_t>(0.5f * 10.0f + 1.0f * 100.0f));
}

TEST(EmissionModuleTest, BurstsOverScriptedSteps)
{
    EmissionModule module = WithRate(0.0f);
    module.m_BurstCount = 2;
    module.burstTimes[0] = 0.0f;
    module.burstTimes[1] = 2.5f;
    module.burstCounts[1] = 12;
    struct Case { float t0, t1; uint64_t expected; };
    const Case cases[] = {
        {0.0f, 0.1f, 30}, {2.4f, 2.6f, 12}, {2.5f, 2.6f, 12}, {2.6f, 2.7f, 0}, {4.95f, 0.05f, 30},
    };
    for (const Case& c : cases)
    {
        EmissionState state;
        EXPECT_EQ(Step(module, state, c.t0, c.t1), c.expected) << c.t0 << " " << c.t1;
    }
    // A burst at exactly the duration fires in the wrapping step; inactive slots never fire.
    module.burstTimes[1] = 5.0f;
    module.burstTimes[2] = 1.0f;
    EmissionState state;
    EXPECT_EQ(Step(module, state, 4.9f, 0.1f), 42u);

    // Continuous and burst parts are reported apart.
    EmissionModule mixed = WithRate(100.0f);
    mixed.m_BurstCount = 1;
    uint64_t total = 0, continuous = 0;
    EmissionState mixedState;
    mixed.Emit(mixedState, kStill, 0.0f, 0.1f, 0.1f, 5.0f, total, continuous);
    EXPECT_EQ(continuous, 10u);
    EXPECT_EQ(total, 40u);
}

TEST(EmissionModuleTest, DistanceEmissionFollowsTheEmitter)
{
    EmissionModule module = WithRate(1000.0f);
    module.m_Type = kEmissionTypeDistance;
    module.m_BurstCount = 1;
    EmissionState state;
    uint64_t total = 0, continuous = 0;
    module.Emit(state, kStill, 0.0f, 0.1f, 0.1f, 5.0f, total, continuous);
    EXPECT_EQ(total, 0u);
    module.rate.scalar = 2.0f;
    module.Emit(state, Vector3f(3.0f, 4.0f, 0.0f), 0.0f, 0.1f, 0.5f, 5.0f, total, continuous);
    EXPECT_EQ(total, 5u); // 5 units per second for half a second at 2 per unit; bursts ignored
}

TEST(EmissionModuleTest, HugeAndBrokenRatesStayBounded)
{
    for (float rate : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1e30f})
    {
        EmissionModule module = WithRate(rate);
        EmissionState state;
        const uint64_t total = Step(module, state, 0.0f, 1.0f);
        EXPECT_LE(total, 4294967296u);
        EXPECT_GE(state.carry, 0.0f);
        EXPECT_LT(state.carry, 1.0f);
    }
}

TEST(EmissionModuleTest, NanStartTimeCountsAsTheLoopStart)
{
    // The step then runs from 0: its burst at 0 fires and the rate covers the whole step.
    EmissionModule module = WithRate(10.0f);
    module.m_BurstCount = 1;
    EmissionState state;
    uint64_t total = 0, continuous = 0;
    module.Emit(state, kStill, std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.1f, 5.0f, total, continuous);
    EXPECT_EQ(continuous, 1u);
    EXPECT_EQ(total, 31u);
}

TEST(EmissionModuleTest, LoadedValuesAreChecked)
{
    EmissionModule module;
    module.m_Type = kEmissionTypeTime;
    module.rate.scalar = -3.0f;
    module.m_BurstCount = 2;
    module.burstTimes[0] = -1.0f;
    module.burstTimes[3] = -1.0f;
    module.burstCounts[1] = 7;
    std::vector<uint8_t> bytes = particletest::WriteToBytes(module);
    // enabled, type, rate (scalar, two 2-key curves, state), 4 counts, 4 times, burst count.
    ASSERT_EQ(bytes.size(), 4u + 4 + (4 + 2 * (4 + 32 + 8) + 4) + 8 + 16 + 4);
    EmissionModule copy;
    EXPECT_EQ(particletest::ReadFromBytes(copy, bytes), bytes.size());
    copy.CheckConsistency();
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.rate.scalar, 0.0f);
    EXPECT_TRUE(copy.rate.isOptimized);
    EXPECT_EQ(copy.burstTimes[0], 0.0f);
    EXPECT_EQ(copy.burstTimes[3], -1.0f);
    EXPECT_EQ(copy.burstCounts[1], 7);

    bytes[bytes.size() - 4] = 200; // a burst count beyond the four slots
    EmissionModule clamped;
    particletest::ReadFromBytes(clamped, bytes);
    clamped.CheckConsistency();
    EXPECT_EQ(clamped.m_BurstCount, 4);
}
