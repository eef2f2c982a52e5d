/*
 * Checks the polynomial forms of animation curves against the curves themselves, against numeric
 * integration and against values worked out by hand. The integration tests build a TwoSegmentCurve
 * or SegmentedCurve from keys and a scale, copy it, turn one copy into the integral and the other
 * into the double integral, and compare both with the sums of the two numeric helpers. Integrate
 * or DoubleIntegrate has to run before the matching integral or range is read. SolveCubic is
 * tested apart, by putting its roots back into the polynomial.
 */
#include "Runtime/Particles/PolynomialCurve.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using particletest::MakeCurve;

namespace
{
// Numeric integral of the curve (clamped outside its keys) times scale over [0, t].
double NumericIntegral(AnimationCurve curve, float scale, float t, int steps = 4000)
{
    // Midpoint rule: sampling in the middle of each step integrates a straight line with no error
    // beyond rounding.
    double sum = 0.0;
    const double h = t / steps;
    for (int i = 0; i < steps; ++i)
        sum += curve.EvaluateClamped(static_cast<float>((i + 0.5) * h)) * scale * h;
    return sum;
}

// Integrates the running integral. inner holds the integral up to the start of the step, and half
// of the step's own share brings it to the step's midpoint.
double NumericDoubleIntegral(AnimationCurve curve, float scale, float t, int steps = 2000)
{
    double sum = 0.0, inner = 0.0;
    const double h = t / steps;
    for (int i = 0; i < steps; ++i)
    {
        const double v = curve.EvaluateClamped(static_cast<float>((i + 0.5) * h)) * scale;
        // This must come before inner advances. The other way round, a constant 5 over [0, 1]
        // would give 2.5025 instead of 2.5, which is outside the tolerance of 1e-3.
        sum += (inner + v * h * 0.5) * h;
        inner += v * h;
    }
    return sum;
}

// Tests pick entries by index, [1] for its inner key at 0.3 and [2] for its constant 5, so the
// order matters.
const AnimationCurve kCurves[] = {
    MakeCurve({Keyframe(0.0f, 1.0f, 0.0f, 2.0f), Keyframe(1.0f, 3.0f, -1.0f, 0.0f)}),
    MakeCurve({Keyframe(0.0f, 0.0f, 0.0f, 4.0f), Keyframe(0.3f, 2.0f, 1.0f, -1.0f), Keyframe(1.0f, -1.0f, 0.5f, 0.0f)}),
    MakeCurve({Keyframe(0.0f, 5.0f), Keyframe(1.0f, 5.0f)}),
};
}

TEST(TwoSegmentCurveTest, EvaluationMatchesTheCurve)
{
    for (const AnimationCurve& source : kCurves)
    {
        AnimationCurve curve = source;
        TwoSegmentCurve poly;
        ASSERT_TRUE(poly.Build(curve, 2.0f));
        for (float t = 0.0f; t <= 1.0f; t += 0.01f)
            EXPECT_NEAR(poly.Evaluate(t), curve.Evaluate(t) * 2.0f, 1e-4f) << t;
    }
}

TEST(TwoSegmentCurveTest, IntegralsMatchNumericIntegration)
{
    for (const AnimationCurve& source : kCurves)
    {
        TwoSegmentCurve single, twice;
        ASSERT_TRUE(single.Build(source, 1.5f));
        // Copied before either integration, so both start from the same value polynomials.
        twice = single;
        single.Integrate();
        twice.DoubleIntegrate();
        for (float t : {0.1f, 0.3f, 0.5f, 0.77f, 1.0f})
        {
            EXPECT_NEAR(single.IntegralAt(t), NumericIntegral(source, 1.5f, t), 1e-3) << t;
            EXPECT_NEAR(twice.DoubleIntegralAt(t), NumericDoubleIntegral(source, 1.5f, t), 1e-3) << t;
        }
    }
}

TEST(TwoSegmentCurveTest, ValidityAndSplit)
{
    // The end keys may miss 0 and 1 by a little: 0.00005 is accepted, 0.0002 is not. Four keys
    // make three segments, one more than fits.
    EXPECT_TRUE(TwoSegmentCurve::IsValid(MakeCurve({Keyframe(0.0f, 1.0f), Keyframe(1.00005f, 1.0f)})));
    EXPECT_FALSE(TwoSegmentCurve::IsValid(MakeCurve({Keyframe(0.0002f, 1.0f), Keyframe(1.0f, 1.0f)})));
    EXPECT_FALSE(TwoSegmentCurve::IsValid(
        MakeCurve({Keyframe(0.0f, 1.0f), Keyframe(0.2f, 1.0f), Keyframe(0.5f, 1.0f), Keyframe(1.0f, 1.0f)})));

    TwoSegmentCurve poly;
    // A marker value: a Build that returns false, here because the first key is at 0.5, must leave
    // the segments as they were.
    poly.segments[0][3] = 42.0f;
    EXPECT_FALSE(poly.Build(MakeCurve({Keyframe(0.5f, 1.0f), Keyframe(1.0f, 2.0f)}), 1.0f));
    EXPECT_EQ(poly.segments[0][3], 42.0f);

    // Keys at 0, 0.3, 1: 0.3 is in segment 0, just past it segment 1 from x = 0.
    AnimationCurve curve = kCurves[1];
    ASSERT_TRUE(poly.Build(curve, 1.0f));
    EXPECT_FLOAT_EQ(poly.timeValue, 0.3f);
    EXPECT_NEAR(poly.Evaluate(0.3f), 2.0f, 1e-5f);
    // Each segment is evaluated in time counted from its own start, so 0.3001 becomes x = 0.0001
    // in segment 1.
    EXPECT_NEAR(poly.Evaluate(0.3001f), EvaluateCubic(poly.segments[1], 0.0001f), 1e-6f);

    // One key is enough wherever it lies: the curve is the constant 3 * 2 = 6 both before and
    // after 0.4.
    ASSERT_TRUE(poly.Build(MakeCurve({Keyframe(0.4f, 3.0f)}), 2.0f));
    EXPECT_FLOAT_EQ(poly.Evaluate(0.1f), 6.0f);
    EXPECT_FLOAT_EQ(poly.Evaluate(0.9f), 6.0f);
}

TEST(TwoSegmentCurveTest, ConstantIntegrals)
{
    TwoSegmentCurve single, twice;
    ASSERT_TRUE(single.Build(kCurves[2], 1.0f));
    twice = single;
    single.Integrate();
    twice.DoubleIntegrate();
    EXPECT_FLOAT_EQ(single.IntegralAt(1.0f), 5.0f);
    // The double integral of a constant 5 is 5 * t * t / 2, so 2.5 at t = 1.
    EXPECT_FLOAT_EQ(twice.DoubleIntegralAt(1.0f), 2.5f);
    const ValueRange range = single.IntegralRange();
    EXPECT_FLOAT_EQ(range.min, 0.0f);
    EXPECT_FLOAT_EQ(range.max, 5.0f);
}

TEST(SegmentedCurveTest, RepresentableCurves)
{
    AnimationCurve full, inner;
    for (int i = 0; i < 8; ++i)
    {
        // Both curves have eight keys. full spans 0 to 1 with seven segments; inner runs from 0.1
        // to 0.9 and also needs a lead-in and a tail, which is too many.
        full.AddKey(Keyframe(i / 7.0f, static_cast<float>(i)));
        inner.AddKey(Keyframe(0.1f + 0.8f * i / 7.0f, static_cast<float>(i)));
    }
    full.m_Curve.back().time = 1.0f;
    EXPECT_TRUE(SegmentedCurve::CanRepresent(full));
    EXPECT_FALSE(SegmentedCurve::CanRepresent(inner));
    EXPECT_TRUE(SegmentedCurve::CanRepresent(AnimationCurve()));
}

TEST(SegmentedCurveTest, IntegralsMatchNumericIntegrationWithLeadInAndTail)
{
    // The third curve has keys only from 0.2 to 0.8. The samples at 0.1, 0.9 and 1.0 therefore
    // test the held first and last values, which the numeric helpers reproduce by clamped
    // evaluation.
    const AnimationCurve curves[] = {
        kCurves[0],
        kCurves[1],
        MakeCurve({Keyframe(0.2f, 1.0f, 0.0f, 3.0f), Keyframe(0.5f, -2.0f, 0.0f, 0.0f), Keyframe(0.8f, 4.0f, 1.0f, 0.0f)}),
    };
    for (const AnimationCurve& source : curves)
    {
        SegmentedCurve single, twice;
        single.Build(source, 2.0f);
        twice = single;
        single.Integrate();
        twice.DoubleIntegrate();
        for (float t : {0.1f, 0.2f, 0.35f, 0.5f, 0.9f, 1.0f})
        {
            EXPECT_NEAR(single.IntegralAt(t), NumericIntegral(source, 2.0f, t), 2e-3) << t;
            EXPECT_NEAR(twice.DoubleIntegralAt(t), NumericDoubleIntegral(source, 2.0f, t), 2e-3) << t;
        }
        // Beyond the last segment the result is a fixed 1 whatever the source, since all three
        // curves are expected to give it.
        EXPECT_FLOAT_EQ(single.IntegralAt(2.0f), 1.0f);
        EXPECT_FLOAT_EQ(twice.DoubleIntegralAt(2.0f), 1.0f);
    }
}

TEST(SegmentedCurveTest, IntegralRangeFindsInteriorExtremes)
{
    // Value 1 falling to -1: the integral peaks where the value crosses zero.
    const AnimationCurve source = MakeCurve({Keyframe(0.0f, 1.0f, -2.0f, -2.0f), Keyframe(1.0f, -1.0f, -2.0f, -2.0f)});
    SegmentedCurve poly;
    poly.Build(source, 1.0f);
    // The integral is t - t * t, which peaks at 0.25 for t = 0.5. Looking only at the segment's
    // ends would miss that peak.
    poly.Integrate();
    const ValueRange range = poly.IntegralRange();
    EXPECT_NEAR(range.max, 0.25f, 1e-4f);
    // The last segment runs on to 1.01, past the zero the integral returns to at 1.
    EXPECT_NEAR(range.min, -0.0101f, 1e-4f);
}

TEST(SolveCubicTest, RootsSatisfyTheirPolynomials)
{
    // Leading zeros lower the degree: a = 0 leaves a quadratic, a = b = 0 a line, and a = b = c =
    // 0 a constant, for which no root is reported.
    struct Case { float a, b, c, d; int count; };
    const Case cases[] = {
        {1.0f, -6.0f, 11.0f, -6.0f, 3}, // 1, 2, 3
        {1.0f, 0.0f, 1.0f, 1.0f, 1},    // one real root
        {0.0f, 1.0f, -3.0f, 2.0f, 2},   // 1, 2
        {0.0f, 0.0f, 2.0f, -1.0f, 1},   // 0.5
        {0.0f, 0.0f, 0.0f, 1.0f, 0},
        {0.0f, 1.0f, 0.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        float roots[3];
        const int count = SolveCubic(c.a, c.b, c.c, c.d, roots);
        // Fatal on purpose: the loop below reads count entries of roots, and only that many are
        // filled.
        ASSERT_EQ(count, c.count) << c.a << " " << c.b << " " << c.c << " " << c.d;
        for (int i = 0; i < count; ++i)
        {
            const float x = roots[i];
            EXPECT_NEAR(c.a * x * x * x + c.b * x * x + c.c * x + c.d, 0.0f, 1e-3f);
        }
    }
}
