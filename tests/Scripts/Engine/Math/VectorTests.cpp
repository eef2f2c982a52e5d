/*
 * Checks the two-, three- and four-component vectors: memory layout, indexing, comparison,
 * hashing, arithmetic and text output. Two kinds of equality run through the tests: the operators
 * allow a small difference, while Equals compares components exactly, and the expected values lean
 * on Equals. Invalid indices are expected to raise a managed exception, which the Raises helper
 * checks by class and message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Scripts/Engine/Math/MathSupport.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"
#include "Scripts/Engine/Math/Vector.h"

using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

TEST(ManagedVectors, LayoutIsPlainFloats)
{
    static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);
    static_assert(offsetof(Vector3, z) == 8 && offsetof(Vector4, w) == 12);
    EXPECT_TRUE(Vector3().Equals(Vector3(0, 0, 0)));
}

TEST(ManagedVectors, IndexersRangeCheck)
{
    Vector2 v2(1, 2);
    Vector3 v3(1, 2, 3);
    Vector4 v4(1, 2, 3, 4);
    EXPECT_EQ(v2[1], 2.0f);
    EXPECT_EQ(v3[2], 3.0f);
    EXPECT_EQ(v4[3], 4.0f);
    v3[0] = 9;
    EXPECT_EQ(v3.x, 9.0f);
    for (int bad : { -1, 2 })
        EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { (void)v2[bad]; }, "Invalid Vector2 index!"));
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { (void)v3[3]; }, "Invalid Vector3 index!"));
    // The range check comes before the store; the comparison below confirms that the vector is
    // unchanged.
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { v4[-1] = 1.0f; }, "Invalid Vector4 index!"));
    EXPECT_TRUE(v4.Equals(Vector4(1, 2, 3, 4)));
}

TEST(ManagedVectors, NormalizeHasAThreshold)
{
    // Lengths at or below a small limit, which lies between 0.000005 and 0.00002, give the zero
    // vector instead of a direction amplified from noise. A NaN length fails the comparison and
    // ends up there too.
    EXPECT_TRUE(Vector3::Normalize(Vector3(0.000005f, 0, 0)).Equals(Vector3(0, 0, 0)));
    EXPECT_TRUE(Vector3::Normalize(Vector3(0.00002f, 0, 0)).Equals(Vector3(1, 0, 0)));
    EXPECT_TRUE(Vector3(NAN, 0, 0).normalized().Equals(Vector3(0, 0, 0)));
    EXPECT_TRUE(Vector3(0, 3, 4).normalized().Equals(Vector3(0, 0.6f, 0.8f)));
}

TEST(ManagedVectors, OperatorsCompareApproximatelyAndEqualsExactly)
{
    Vector3 a(1, 2, 3), b(1, 2, 3.000001f);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_FALSE(a.Equals(b));

    Vector3 nan(NAN, 0, 0);
    EXPECT_FALSE(nan == nan);
    // With a NaN both == and != are false, so one operator is not the negation of the other;
    // Equals does treat the NaN as equal to itself.
    EXPECT_FALSE(nan != nan);
    EXPECT_TRUE(nan.Equals(nan));
    EXPECT_TRUE(Vector3(-0.0f, 0, 0).Equals(Vector3(0, 0, 0)));

    EXPECT_TRUE(Vector2(1, 1) != Vector2(1, 1.0001f));
    EXPECT_TRUE(Vector4(1, 2, 3, 4) == Vector4(1, 2, 3, 4.000001f));
}

TEST(ManagedVectors, HashCodesCombineComponentBits)
{
    auto bits = [](float f) { return VornaEngine::FloatHash(f); };
    EXPECT_EQ(Vector2(1, -2).GetHashCode(), bits(1) ^ (bits(-2) << 2));
    EXPECT_EQ(Vector3(1, 2, -3).GetHashCode(), bits(1) ^ (bits(2) << 2) ^ (bits(-3) >> 2));
    // The shift depends on the component's position, so swapping components normally changes the
    // hash.
    EXPECT_EQ(Vector4(1, 2, 3, -4).GetHashCode(), bits(1) ^ (bits(2) << 2) ^ (bits(3) >> 2) ^ (bits(-4) >> 1));
    // The right shifts keep the sign.
    EXPECT_LT(bits(-3) >> 2, 0);
}

TEST(ManagedVectors, Arithmetic)
{
    Vector3 a(1, 2, 3), b(4, -5, 6);
    // Worked out: 2 * 6 - 3 * -5 = 27, 3 * 4 - 1 * 6 = 6, 1 * -5 - 2 * 4 = -13.
    EXPECT_TRUE(Vector3::Cross(a, b).Equals(Vector3(27, 6, -13)));
    EXPECT_EQ(Vector3::Dot(a, b), 12.0f);
    EXPECT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(4, 5, 1)), 5.0f);
    // The factor is clamped to 0..1, so 2 stops exactly at b.
    EXPECT_TRUE(Vector3::Lerp(a, b, 2).Equals(b));
    EXPECT_TRUE(Vector3::Lerp(a, b, 0.5f).Equals(Vector3(2.5f, -1.5f, 4.5f)));
    EXPECT_TRUE(Vector3::Min(a, b).Equals(Vector3(1, -5, 3)));
    EXPECT_TRUE(Vector3::Max(a, b).Equals(Vector3(4, 2, 6)));
    Vector3 scaled = a;
    // The member Scale changes the vector in place, whereas the static one returns a new value;
    // both must agree.
    scaled.Scale(b);
    EXPECT_TRUE(scaled.Equals(Vector3::Scale(a, b)));
    EXPECT_TRUE((-a).Equals(Vector3(-1, -2, -3)));
    EXPECT_TRUE((a / 2).Equals(Vector3(0.5f, 1, 1.5f)));
    EXPECT_TRUE(Vector3(1, 2).Equals(Vector3(1, 2, 0)));

    Vector2 v(3, 4);
    EXPECT_EQ(v.magnitude(), 5.0f);
    EXPECT_TRUE((2.0f * v).Equals(Vector2(6, 8)));
    EXPECT_TRUE(Vector2::Lerp(Vector2(0, 0), v, -1).Equals(Vector2(0, 0)));
    // Widening conversions fill the missing components with 0, and narrowing drops z.
    EXPECT_TRUE(static_cast<Vector3>(v).Equals(Vector3(3, 4, 0)));
    EXPECT_TRUE(static_cast<Vector2>(a).Equals(Vector2(1, 2)));
    EXPECT_TRUE(Vector4(v).Equals(Vector4(3, 4, 0, 0)));
    EXPECT_EQ(Vector4::SqrMagnitude(Vector4(1, 2, 3, 4)), 30.0f);
}

TEST(ManagedVectors, TextForms)
{
    EXPECT_EQ(Vector3(1, 2.5f, -3).ToString(), "(1.00, 2.50, -3.00)");
    // The tie 2.5 prints as 2, not 3.
    EXPECT_EQ(Vector3(1, 2.5f, -3).ToString("F0"), "(1, 2, -3)");
    EXPECT_EQ(Vector2(0.125f, 2).ToString("F3"), "(0.125, 2.000)");
    EXPECT_EQ(Vector4(1, 2, 3, 4).ToString(), "(1.00, 2.00, 3.00, 4.00)");
    // "G" writes the shortest form, 0.1, rather than the stored float's longer expansion, and
    // spells out the special values.
    EXPECT_EQ(Vector3(NAN, INFINITY, 0.1f).ToString("G"), "(NaN, Infinity, 0.1)");
}
