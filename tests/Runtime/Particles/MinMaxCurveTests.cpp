/*
 * Checks that a curve gives the same values through its general path and through the optimized
 * form built from it. Each state is set directly on the fields, evaluated, and compared with
 * hand-worked numbers or with the other path. Ranges, the stored form and the rebuild on reading
 * follow. The last test covers the random generator, whose factors have the 0 to 1 range that
 * Evaluate takes as its second argument.
 */
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using particletest::MakeCurve;

TEST(MinMaxCurveTest, DefaultsAndStatesEvaluate)
{
    MinMaxCurve curve;
    EXPECT_FALSE(curve.isOptimized);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.3f), 1.0f);
    curve.minMaxState = kMinMaxCurveCurve;
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 1.0f); // the general path, without a rebuild

    curve.scalar = 2.0f;
    curve.maxCurve = MakeCurve({Keyframe(0.0f, 1.0f, 0.0f, 2.0f), Keyframe(0.5f, 2.0f), Keyframe(1.0f, 0.0f)});
    curve.minCurve = MakeCurve({Keyframe(0.0f, -1.0f), Keyframe(1.0f, 1.0f, 3.0f, 0.0f)});
    for (int16_t state : {kMinMaxCurveCurve, kMinMaxCurveTwoCurves})
    {
        curve.minMaxState = state;
        // Clearing the flag sends Evaluate down the general path. The reference values have to be
        // taken before the build below, and on the second round the flag would otherwise still
        // stand from the first.
        curve.isOptimized = false;
        float general[11];
        for (int i = 0; i <= 10; ++i)
            general[i] = curve.Evaluate(i / 10.0f, 0.25f);
        ASSERT_TRUE(curve.BuildOptimizedCurves());
        for (int i = 0; i <= 10; ++i)
            EXPECT_NEAR(curve.Evaluate(i / 10.0f, 0.25f), general[i], 1e-4f) << state << " " << i;
    }
    curve.minMaxState = kMinMaxCurveTwoScalars;
    // The limits match the first keys times the scalar, -1 * 2 and 1 * 2, whatever the time.
    // Factor 0.25 then gives -1.5 + 0.5 = -1.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.7f, 0.25f), 0.75f * -2.0f + 0.25f * 2.0f);
    // Without a factor the upper limit is returned.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.7f), 2.0f);
}

TEST(MinMaxCurveTest, CurvesBeyondTheFastFormUseTheGeneralPath)
{
    MinMaxCurve curve;
    curve.minMaxState = kMinMaxCurveCurve;
    // Four keys are refused by the build, whereas the three-key curve above was accepted. A
    // refusal is no error: evaluation carries on from the keys.
    curve.maxCurve = MakeCurve({Keyframe(0.0f, 0.0f), Keyframe(0.25f, 1.0f), Keyframe(0.5f, 0.0f), Keyframe(1.0f, 4.0f)});
    EXPECT_FALSE(curve.BuildOptimizedCurves());
    AnimationCurve reference = curve.maxCurve;
    EXPECT_FLOAT_EQ(curve.Evaluate(0.75f), reference.Evaluate(0.75f));
}

TEST(MinMaxCurveTest, RangesOfConstantsAndCurves)
{
    MinMaxCurve curve;
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = 3.0f;
    ASSERT_TRUE(curve.BuildOptimizedCurves());
    // This is the range of the running integral, not of the curve. A constant 3 accumulates from 0
    // to 3, so 0 belongs to the range as the starting value.
    ValueRange range = curve.IntegralRange();
    EXPECT_FLOAT_EQ(range.min, 0.0f);
    EXPECT_FLOAT_EQ(range.max, 3.0f);
    curve.isOptimized = false;
    range = curve.IntegralRange();
    EXPECT_NEAR(range.max, 3.03f, 1e-5f); // the general form's last segment ends at 1.01
    // With a negative constant the integral falls from 0 to -2, and the start becomes the maximum.
    curve.scalar = -2.0f;
    ASSERT_TRUE(curve.BuildOptimizedCurves());
    range = curve.IntegralRange();
    EXPECT_FLOAT_EQ(range.min, -2.0f);
    EXPECT_FLOAT_EQ(range.max, 0.0f);

    // A hump between 0 and 1 peaks inside the segment.
    curve.scalar = 1.0f;
    // End slopes of 4 and -4 with zero end values make the cubic 4t(1 - t), which reaches 1 at t =
    // 0.5. Looking at the keys alone would give 0.
    curve.maxCurve = MakeCurve({Keyframe(0.0f, 0.0f, 4.0f, 4.0f), Keyframe(1.0f, 0.0f, -4.0f, -4.0f)});
    range = curve.FindMinMax();
    EXPECT_FLOAT_EQ(range.min, 0.0f);
    EXPECT_NEAR(range.max, 1.0f, 1e-5f);
    curve.minMaxState = kMinMaxCurveTwoCurves;
    curve.minCurve = MakeCurve({Keyframe(0.0f, -3.0f), Keyframe(1.0f, -3.0f)});
    EXPECT_FLOAT_EQ(curve.FindMinMax().min, -3.0f);
}

TEST(MinMaxCurveTest, ProceduralSupportLooksAtTheLowerCurveOnlyForRandomStates)
{
    MinMaxCurve curve;
    AnimationCurve many;
    // Eight keys from 0.1 to 0.8, too much for procedural use. The single-curve state passes
    // because it does not consult the lower curve.
    for (int i = 0; i < 8; ++i)
        many.AddKey(Keyframe(0.1f + 0.1f * i, 0.0f));
    curve.minCurve = many;
    curve.minMaxState = kMinMaxCurveCurve;
    EXPECT_TRUE(curve.SupportsProcedural());
    curve.minMaxState = kMinMaxCurveTwoCurves;
    EXPECT_FALSE(curve.SupportsProcedural());
}

TEST(MinMaxCurveTest, RoundTripsAndRebuildsOnRead)
{
    MinMaxCurve curve;
    curve.scalar = 4.0f;
    curve.minMaxState = kMinMaxCurveTwoCurves;
    curve.maxCurve = MakeCurve({Keyframe(0.0f, 1.0f), Keyframe(0.4f, 2.0f, 1.0f, 1.0f), Keyframe(1.0f, 0.5f)});
    curve.minCurve = MakeCurve({Keyframe(0.0f, 0.25f), Keyframe(1.0f, 0.75f)});
    const std::vector<uint8_t> bytes = particletest::WriteToBytes(curve);
    // scalar, two curves (count, keys, two wrap modes), state and padding.
    EXPECT_EQ(bytes.size(), 4u + (4 + 48 + 8) + (4 + 32 + 8) + 4);

    MinMaxCurve copy;
    // The returned count must equal the size, which shows that reading consumes the padding as
    // well.
    EXPECT_EQ(particletest::ReadFromBytes(copy, bytes), bytes.size());
    EXPECT_TRUE(copy.isOptimized);
    EXPECT_EQ(copy.minMaxState, kMinMaxCurveTwoCurves);
    ASSERT_EQ(copy.maxCurve.GetKeyCount(), 3);
    // The copy was rebuilt on reading while the source was never built here, so this also compares
    // the fast form with the general one.
    for (float t : {0.0f, 0.3f, 0.6f, 1.0f})
        EXPECT_FLOAT_EQ(copy.Evaluate(t, 0.5f), curve.Evaluate(t, 0.5f));

    // An unknown state on disk reads as a constant.
    std::vector<uint8_t> damaged = bytes;
    // The state is the 16-bit value four bytes from the end, followed by two bytes of padding;
    // this changes its low byte.
    damaged[damaged.size() - 4] = 9;
    MinMaxCurve fromDamaged;
    particletest::ReadFromBytes(fromDamaged, damaged);
    EXPECT_EQ(fromDamaged.minMaxState, kMinMaxCurveScalar);
}

TEST(ParticleRandomTest, SeedingAndRanges)
{
    ParticleRandom a(1234), b(1234);
    // The seed is spread by unsigned arithmetic that wraps at 32 bits, so the same seed gives the
    // same sequence on every run.
    EXPECT_EQ(a.w, 1234u * 1790253981u + 1900727103u);
    EXPECT_EQ(a.NextFloat(), b.NextFloat());
    EXPECT_EQ(ParticleRandomFactor(77, 5), ParticleRandomFactor(77, 5));
    EXPECT_NE(ParticleRandomFactor(77, 5), ParticleRandomFactor(77, 6));

    // Zero output gives 0; all 23 low bits set gives 1.
    ParticleRandom zero;
    EXPECT_EQ(zero.NextFloat(), 0.0f);
    // The factor is close to 1 / (2^23 - 1), and the product rounds to exactly 1. The upper end is
    // therefore included, and callers must cope with a factor of 1.
    const float one = static_cast<float>(0x7FFFFFu) * 1.1920930376163597e-07f;
    EXPECT_EQ(one, 1.0f);
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float f = a.NextFloat();
        lowest = std::min(lowest, f);
        highest = std::max(highest, f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
}
