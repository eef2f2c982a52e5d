/*
 * Checks quaternion rotation, Euler conversion, interpolation and look-at frames against
 * references built from first principles: AxisAngle makes a quaternion from its definition, and
 * RotateBySandwich rotates by the plain q * v * conjugate product. Results are often compared as
 * rotations or by their effect on a vector, because a quaternion and its negation describe the
 * same turn, and different angle triples can too. Degenerate inputs such as poles, parallel
 * vectors and zero lengths have fixed expected answers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "tests/Runtime/Core/Math/MathTestHelpers.h"

namespace
{
const float kPi = 3.14159265f;

// Half the angle goes into the sine and cosine, so a quarter turn about z becomes roughly (0, 0,
// 0.707, 0.707). The axis is normalised here and may have any ordinary non-zero length.
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    Vector3f a = Normalize(axis) * std::sin(angle * 0.5f);
    return Quaternionf(a.x, a.y, a.z, std::cos(angle * 0.5f));
}

Vector3f RotateBySandwich(const Quaternionf& q, const Vector3f& v)
{
    Quaternionf r = q * Quaternionf(v.x, v.y, v.z, 0) * Conjugate(q);
    return Vector3f(r.x, r.y, r.z);
}
}

TEST(Quaternion, RotationMatchesSandwichProductAndMatrix)
{
    MathRandom random(21);
    for (int i = 0; i < 100; ++i)
    {
        Quaternionf q = random.UnitQuaternion();
        Vector3f v = random.Vector(-10, 10);
        ExpectVectorNear(RotateVectorByQuat(q, v), RotateBySandwich(q, v), 1e-4f);

        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        EXPECT_EQ(RotateVectorByQuat(q, v), m.MultiplyVector3(v));

        // Hamilton product: (a * b) rotates by b first.
        Quaternionf b = random.UnitQuaternion();
        ExpectVectorNear(RotateVectorByQuat(q * b, v), RotateVectorByQuat(q, RotateVectorByQuat(b, v)), 1e-4f);
    }
    ExpectVectorNear(RotateVectorByQuat(AxisAngle(Vector3f(0, 0, 1), kPi / 2), Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f);
}

TEST(Quaternion, ToMatrix4x4FillsTheRestWithIdentity)
{
    Matrix4x4f m = MathRandom(1).Matrix();
    QuaternionToMatrix4x4(Quaternionf(0, 0, 0, 1), m);
    ExpectMatrixNear(m, IdentityMatrix(), 0);
}

TEST(Quaternion, EulerAppliesZThenXThenY)
{
    MathRandom random(4);
    for (int i = 0; i < 50; ++i)
    {
        Vector3f angles = random.Vector(-kPi, kPi);
        Quaternionf q = EulerToQuaternion(angles);
        Vector3f v = random.Vector(-1, 1);
        Vector3f expected = RotateVectorByQuat(AxisAngle(Vector3f(0, 1, 0), angles.y),
                            RotateVectorByQuat(AxisAngle(Vector3f(1, 0, 0), angles.x),
                            RotateVectorByQuat(AxisAngle(Vector3f(0, 0, 1), angles.z), v)));
        ExpectVectorNear(RotateVectorByQuat(q, v), expected, 1e-5f);
    }
}

TEST(Quaternion, EulerRoundTripsAwayFromThePoles)
{
    MathRandom random(8);
    for (int i = 0; i < 200; ++i)
    {
        // x stops at 1.5, just short of the pole at pi / 2 = 1.5708, while y and z run a full turn
        // either way to exercise the wrap into the range 0 to 2 pi.
        Vector3f angles(random.Range(-1.5f, 1.5f), random.Range(-2 * kPi, 2 * kPi), random.Range(-2 * kPi, 2 * kPi));
        Quaternionf q = EulerToQuaternion(angles);
        Vector3f back;
        ASSERT_TRUE(QuaternionToEuler(q, back));
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GE(back[k], -1e-4f);
            EXPECT_LT(back[k], 2 * kPi);
        }
        // The angles themselves may differ from the input, as an x of -0.5 returns as about 5.78,
        // so the rotations are compared instead.
        ExpectSameRotation(EulerToQuaternion(back), q, 2e-4f);
    }

    Vector3f angles;
    ASSERT_TRUE(QuaternionToEuler(EulerToQuaternion(Vector3f(-0.1745329f, 0, 0)), angles));
    EXPECT_NEAR(angles.x, 2 * kPi - 0.1745329f, 1e-5f);
}

TEST(Quaternion, EulerAtThePolesFoldsZIntoY)
{
    for (float x : { kPi / 2, -kPi / 2 })
    {
        // With x at a quarter turn, y and z spin about the same axis and only their combination
        // survives: for x = pi / 2 the rotation equals one with y = 0.3 - 0.2 = 0.1 and z = 0, for
        // -pi / 2 one with y = 0.3 + 0.2 = 0.5. The conversion returns false but still writes
        // usable angles.
        Quaternionf q = EulerToQuaternion(Vector3f(x, 0.3f, 0.2f));
        Vector3f angles;
        EXPECT_FALSE(QuaternionToEuler(q, angles));
        EXPECT_EQ(angles.z, 0.0f);
        EXPECT_FLOAT_EQ(angles.x, x > 0 ? 1.5707964f : 4.712389f);
        ExpectSameRotation(EulerToQuaternion(angles), q, 1e-3f);
    }

    Matrix3x3f nanMatrix;
    nanMatrix.SetIdentity();
    // A NaN here gives the same answer as the lower pole: false, with x = 3 pi / 2.
    nanMatrix.m_Data[7] = NAN;
    Vector3f angles;
    EXPECT_FALSE(MatrixToEuler(nanMatrix, angles));
    EXPECT_FLOAT_EQ(angles.x, 4.712389f);
}

TEST(Quaternion, MatrixToQuaternionInvertsToMatrix)
{
    MathRandom random(13);
    // Random rotations plus the 180-degree turns that take each branch of the trace test.
    std::vector<Quaternionf> rotations = { Quaternionf(1, 0, 0, 0), Quaternionf(0, 1, 0, 0), Quaternionf(0, 0, 1, 0) };
    for (int i = 0; i < 100; ++i)
        rotations.push_back(random.UnitQuaternion());
    for (const Quaternionf& q : rotations)
    {
        // The half turns have w = 0 and a matrix trace of 1 - 1 - 1 = -1, so w cannot serve as the
        // divisor when the quaternion is recovered.
        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        ExpectSameRotation(back, q, 1e-5f);
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
    }
}

TEST(Quaternion, SlerpFollowsTheShortArc)
{
    Quaternionf a = Quaternionf::Identity();
    Quaternionf b = AxisAngle(Vector3f(0, 1, 0), 2.0f);
    ExpectSameRotation(Slerp(a, b, 0), a, 1e-6f);
    ExpectSameRotation(Slerp(a, b, 1), b, 1e-6f);
    ExpectSameRotation(Slerp(a, b, 0.25f), AxisAngle(Vector3f(0, 1, 0), 0.5f), 1e-6f);

    // -b is the same rotation; the result must not take the long way round.
    Quaternionf viaNegated = Slerp(a, -b, 0.5f);
    ExpectSameRotation(viaNegated, AxisAngle(Vector3f(0, 1, 0), 1.0f), 1e-6f);
    EXPECT_GT(viaNegated.w, 0.0f);

    // Nearly parallel inputs take the normalised lerp.
    Quaternionf c = AxisAngle(Vector3f(1, 0, 0), 0.01f);
    Quaternionf near = Slerp(a, c, 0.5f);
    EXPECT_NEAR(Magnitude(near), 1.0f, 1e-6f);
    ExpectSameRotation(near, AxisAngle(Vector3f(1, 0, 0), 0.005f), 1e-5f);
}

TEST(Quaternion, AngleBetween)
{
    Quaternionf a = AxisAngle(Vector3f(0, 0, 1), 0.3f);
    Quaternionf b = AxisAngle(Vector3f(0, 0, 1), 1.0f);
    EXPECT_NEAR(AngleBetweenQuaternions(a, b), 0.7f, 1e-5f);
    // The negated input must not read as the long way round, 2 pi - 0.7 or about 5.58.
    EXPECT_NEAR(AngleBetweenQuaternions(a, -b), 0.7f, 1e-5f);
    // A length slightly over 1 can push the dot product above 1, where acos yields NaN; the answer
    // has to be exactly 0.
    EXPECT_EQ(AngleBetweenQuaternions(a, a * 1.0000001f), 0.0f);
}

TEST(LookRotation, BuildsAnOrthonormalFrameOrRefuses)
{
    Matrix3x3f m;
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 5), Vector3f(0, 1, 0), m));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.m_Data[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-6f);

    // The up vector is not perpendicular to forward. Forward is kept as column 2 and up gives way,
    // which the transpose-times-matrix check below confirms by finding unit, mutually
    // perpendicular columns.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(1, 2, 3), Vector3f(0.2f, 1, 0), m));
    ExpectVectorNear(Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)), Normalize(Vector3f(1, 2, 3)), 1e-6f);
    Matrix3x3f transposed = m;
    transposed.Transpose();
    transposed *= m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(transposed.Get(r, c), r == c ? 1.0f : 0.0f, 1e-5f);

    m.SetZero();
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 0, 0), Vector3f(0, 1, 0), m));
    EXPECT_EQ(m.m_Data[0], 1.0f);
    m.SetZero();
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 2, 0), Vector3f(0, 1, 0), m));
    EXPECT_EQ(m.m_Data[8], 1.0f);
}

TEST(VectorHelpers, OrthoNormalizeAndPerpendicular)
{
    MathRandom random(17);
    for (int i = 0; i < 50; ++i)
    {
        Vector3f u = random.Vector(-3, 3), v = random.Vector(-3, 3);
        OrthoNormalize(u, v);
        EXPECT_NEAR(Magnitude(u), 1.0f, 1e-5f);
        EXPECT_NEAR(Magnitude(v), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(u, v), 0.0f, 1e-5f);

        Vector3f n = random.Vector(-3, 3);
        Vector3f p = AnyPerpendicularUnitVector(n);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-5f);
    }

    Vector3f u(0, 0, 0), v(0, 2, 0);
    OrthoNormalize(u, v);
    EXPECT_EQ(u, Vector3f(1, 0, 0));
    EXPECT_EQ(v, Vector3f(0, 1, 0));

    u = Vector3f(0, 0, 3);
    v = Vector3f(0, 0, 1);
    OrthoNormalize(u, v);
    EXPECT_EQ(u, Vector3f(0, 0, 1));
    EXPECT_EQ(v, Vector3f(0, -1, 0));
}

TEST(VectorHelpers, NormalizeRobust)
{
    struct Case { Vector3f v; Vector3f expected; float inverseLength; };
    // Squaring 1e30 would overflow a float, so that row needs scaling before the length is taken.
    // In the last row the 1e-6 component is dropped first: kept, it would give z = 0.01 and an
    // inverse length near 9999.5.
    const Case cases[] = {
        { Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0 },
        { Vector3f(1e-6f, -1e-6f, 0), Vector3f(0, 1, 0), 0 },
        { Vector3f(-4, 0, 0), Vector3f(-1, 0, 0), 0.25f },
        { Vector3f(3, 4, 0), Vector3f(0.6f, 0.8f, 0), 0.2f },
        { Vector3f(1e30f, 1e30f, 0), Vector3f(0.70710677f, 0.70710677f, 0), 0.70710677e-30f },
        { Vector3f(1e-4f, 0, 1e-6f), Vector3f(1, 0, 0), 1e4f },
    };
    for (const Case& c : cases)
    {
        float inverseLength = -1;
        ExpectVectorNear(NormalizeRobust(c.v, inverseLength), c.expected, 1e-6f);
        // The tolerance is relative because expected values run from 0.7e-30 to 1e4; for an
        // expected 0 it demands exactly 0.
        EXPECT_NEAR(inverseLength, c.inverseLength, std::fabs(c.inverseLength) * 1e-5f);
    }
}
