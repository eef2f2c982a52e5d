/*
 * Supplies repeatable random vectors, rotations and matrices, and comparisons that allow for
 * rounding. The generator keeps one engine, so each draw depends on those before it, and adding a
 * draw to a test changes the later ones.
 */
#pragma once

#include <gtest/gtest.h>

#include <random>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

// Fixed-seed random maths values for property checks.
class MathRandom
{
public:
    explicit MathRandom(unsigned seed = 5489u) : m_Engine(seed) {}

    float Range(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_Engine); }
    Vector3f Vector(float low, float high) { return Vector3f(Range(low, high), Range(low, high), Range(low, high)); }
    // Draws again while the length is below 0.1, since normalising a quaternion near zero would
    // magnify rounding errors or divide by zero.
    Quaternionf UnitQuaternion()
    {
        Quaternionf q;
        do
            q = Quaternionf(Range(-1, 1), Range(-1, 1), Range(-1, 1), Range(-1, 1));
        while (Magnitude(q) < 0.1f);
        return Normalize(q);
    }
    // Elements in [-1, 1]; well conditioned enough for float inversion when the determinant is not
    // tiny (callers check).
    Matrix4x4f Matrix()
    {
        Matrix4x4f m;
        for (float& e : m.m_Data)
            e = Range(-1, 1);
        return m;
    }

private:
    std::mt19937 m_Engine;
};

// The index in a failure message is the position in m_Data, not a row and column.
inline void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_Data[i], expected.m_Data[i], tolerance) << "element " << i;
}

inline void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// q and -q are the same rotation.
inline void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance)
{
    // A negative dot product means the two have opposite signs. Flipping actual makes (0, 0, 0,
    // -1) match (0, 0, 0, 1).
    float sign = Dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i] * sign, expected[i], tolerance) << "component " << i;
}

inline Matrix4x4f IdentityMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
