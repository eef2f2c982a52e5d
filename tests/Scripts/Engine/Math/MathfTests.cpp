/*
 * Pins the scalar maths helpers to literal expected values, with most weight on edge cases: ties,
 * NaN, infinities, reversed bounds and values outside the int32 range. The tests share no state,
 * so they can run in any order. Within the damping test, one velocity variable is passed by
 * reference from call to call and has to be zeroed between scenarios.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Scripts/Engine/Math/MathSupport.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"
#include "Scripts/Engine/Math/Mathf.h"

using VornaEngine::Mathf;

TEST(Mathf, RoundsHalvesToEven)
{
    struct Case { float value; float rounded; };
    const Case cases[] = {
        { 2.5f, 2 }, { 3.5f, 4 }, { -2.5f, -2 }, { -3.5f, -4 }, { 2.4999f, 2 }, { 0.5f, 0 }, { 1.5f, 2 },
        { -0.5f, -0 }, { -1.2f, -1 }, { 7.6f, 8 }, { 1e20f, 1e20f },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Mathf::Round(c.value), c.rounded) << c.value;
        // 1e20 does not fit in int32_t, and casting such a float is undefined in C++, so the
        // conditional picks the expected maximum without evaluating the cast.
        EXPECT_EQ(Mathf::RoundToInt(c.value), c.value == 1e20f ? std::numeric_limits<int32_t>::max() : int32_t(c.rounded)) << c.value;
    }
    EXPECT_TRUE(std::isnan(Mathf::Round(NAN)));
    EXPECT_EQ(Mathf::RoundToInt(NAN), 0);
}

TEST(Mathf, IntegerConversionsSaturate)
{
    EXPECT_EQ(Mathf::CeilToInt(1.2f), 2);
    EXPECT_EQ(Mathf::CeilToInt(-1.2f), -1);
    EXPECT_EQ(Mathf::FloorToInt(-1.2f), -2);
    EXPECT_EQ(Mathf::FloorToInt(3e9f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Mathf::CeilToInt(-3e9f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Mathf::FloorToInt(NAN), 0);
    // The magnitude 2147483648 has no int32_t form, so the minimum comes back unchanged and still
    // negative.
    EXPECT_EQ(Mathf::Abs(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Mathf::Abs(int32_t(-7)), 7);
}

TEST(Mathf, SignClampAndInterpolation)
{
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(NAN), -1.0f);
    EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
    EXPECT_EQ(std::signbit(Mathf::Abs(-0.0f)), false);

    // With reversed bounds the lower one is tested first: 3 is below 5 and gives 5, while 7 passes
    // that test, exceeds 1 and gives 1.
    EXPECT_EQ(Mathf::Clamp(3.0f, 5.0f, 1.0f), 5.0f);
    EXPECT_EQ(Mathf::Clamp(7.0f, 5.0f, 1.0f), 1.0f);
    EXPECT_EQ(Mathf::Clamp(int32_t(3), 5, 1), 5);
    EXPECT_EQ(Mathf::Clamp01(1.5f), 1.0f);
    EXPECT_EQ(Mathf::Clamp01(-2.0f), 0.0f);
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(NAN)));

    EXPECT_EQ(Mathf::Lerp(2, 6, 0.25f), 3.0f);
    EXPECT_EQ(Mathf::Lerp(2, 6, 4.0f), 6.0f);
    // A descending range works too: (10 - 2.5) / 10 = 0.75.
    EXPECT_EQ(Mathf::InverseLerp(10, 0, 2.5f), 0.75f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 2.5f), 0.25f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, -1), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(10, 0, -1), 1.0f);
    // Equal ends would mean dividing zero by zero; the result is 0 instead.
    EXPECT_EQ(Mathf::InverseLerp(3, 3, 3), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(NAN, 3, 3), 0.0f);
    // The result stays in the positive range: -1 + 3 = 2.
    EXPECT_EQ(Mathf::Repeat(-1, 3), 2.0f);
    EXPECT_EQ(Mathf::Repeat(7.5f, 3), 1.5f);
}

TEST(Mathf, MinMaxOfArrays)
{
    const float values[] = { 3, NAN, -1, 8, -1 };
    EXPECT_EQ(Mathf::Min(values, 5), -1.0f);
    EXPECT_EQ(Mathf::Max(values, 5), 8.0f);
    EXPECT_EQ(Mathf::Min(values, 0), 0.0f);
    const float nanFirst[] = { NAN, 2 };
    // Nothing compares favourably with a NaN, so a NaN first element stays.
    EXPECT_TRUE(std::isnan(Mathf::Min(nanFirst, 2)));
    const float onlyNan[] = { NAN };
    EXPECT_TRUE(std::isnan(Mathf::Max(onlyNan, 1)));
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { Mathf::Min(nullptr, 3); }));
    // Null raises even with a count of 0, so the null check has to come before the empty-array
    // result of 0.
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { Mathf::Max(nullptr, 0); }));
    EXPECT_EQ(Mathf::Min(int32_t(4), int32_t(-2)), -2);
    // When the comparison fails the second argument is returned, so the position of the NaN
    // decides the result.
    EXPECT_TRUE(std::isnan(Mathf::Max(2.0f, NAN)));
    EXPECT_EQ(Mathf::Max(NAN, 2.0f), 2.0f);
}

TEST(Mathf, ApproximatelyScalesWithMagnitude)
{
    // A tiny absolute tolerance applies around zero (1e-38 passes, 1e-36 does not); for larger
    // values it grows with them, so 0.5 is accepted at a million.
    EXPECT_TRUE(Mathf::Approximately(0, 1e-38f));
    EXPECT_TRUE(Mathf::Approximately(1, 1.0000005f));
    EXPECT_FALSE(Mathf::Approximately(1, 1.000002f));
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(Mathf::Approximately(0, 1e-36f));
    EXPECT_FALSE(Mathf::Approximately(NAN, NAN));
    EXPECT_FALSE(Mathf::Approximately(INFINITY, INFINITY));
}

TEST(Mathf, DoublePrecisionLibraryFunctions)
{
    EXPECT_EQ(Mathf::Sin(1.0f), static_cast<float>(std::sin(1.0)));
    EXPECT_EQ(Mathf::Pow(2, 10), 1024.0f);
    EXPECT_EQ(Mathf::Log(8, 2), 3.0f);
    // The plain quotient log(1) / log(0.5) would be negative zero; the sign must be clear.
    EXPECT_EQ(std::signbit(Mathf::Log(1, 0.5f)), false);
    EXPECT_NEAR(Mathf::Log(std::exp(2.0f)), 2.0f, 1e-6f);
}

TEST(Mathf, SmoothDampApproachesWithoutOvershoot)
{
    float velocity = 0;
    EXPECT_EQ(Mathf::SmoothDamp(5, 5, velocity, 0.3f, INFINITY, 0.02f), 5.0f);
    EXPECT_EQ(velocity, 0.0f);

    velocity = 0;
    EXPECT_EQ(Mathf::SmoothDamp(5, 5, velocity, 0.3f, INFINITY, 0.0f), 5.0f);
    EXPECT_TRUE(std::isnan(velocity));

    // The zero time step above left NaN in velocity, which would spread into the loop without this
    // reset.
    velocity = 0;
    float current = 0;
    float previous = current;
    for (int frame = 0; frame < 200; ++frame)
    {
        current = Mathf::SmoothDamp(current, 10, velocity, 0.5f, INFINITY, 0.02f);
        ASSERT_GE(current, previous);
        ASSERT_LE(current, 10.0f);
        previous = current;
    }
    EXPECT_NEAR(current, 10.0f, 0.05f);

    // maxSpeed limits the change considered: at most maxSpeed * smoothTime away from the target.
    velocity = 0;
    // The distance considered is 2 * 1 = 2 rather than 100, and 0.1 s at speed 2 covers 0.2, hence
    // the upper bound.
    float limited = Mathf::SmoothDamp(0, 100, velocity, 1.0f, 2.0f, 0.1f);
    EXPECT_GT(limited, 0.0f);
    EXPECT_LT(limited, 0.2f);
}
