/*
 * Checks managed quaternions and matrices in two ways. The agreement tests feed random inputs to
 * the managed code and to the engine's native functions, converting through the layout casts, and
 * compare mostly byte for byte. The remaining tests use small fixed cases whose results can be
 * worked out by hand, including singular, zero, NaN and out-of-range input. Random inputs come
 * from a generator with a constant seed that each test using it creates afresh, so a failure can
 * be reproduced by running that test alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"
#include "tests/Scripts/Engine/Math/NativeLayouts.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Math/Quaternion.h"

using VornaEngine::Matrix4x4;
using VornaEngine::Quaternion;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

namespace
{
// The constant seed makes every instance start the same sequence. Adding or removing a draw shifts
// all values that follow it in that test.
class Random
{
public:
    float Range(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_Engine); }
    // C++ leaves the evaluation order of the three arguments open, so compilers may assign the
    // same draws to different components.
    Vector3 VectorIn(float low, float high) { return Vector3(Range(low, high), Range(low, high), Range(low, high)); }
    Quaternion Rotation() { return Quaternion::Euler(VectorIn(-180, 180)); }
    Matrix4x4 Matrix()
    {
        Matrix4x4 m;
        for (int i = 0; i < 16; ++i)
            m[i] = Range(-2, 2);
        return m;
    }

private:
    std::mt19937 m_Engine { 77 };
};

// Stricter than ==: 0.0 and -0.0 differ here, while NaNs with identical bits match.
bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The tolerance is absolute and applies per component; a NaN fails, and a tolerance of 0 demands
// equal values.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
}

// Float arithmetic is not associative, so bit identity needs the same order of operations on both
// sides. Regrouping a sum or fusing a multiply and add in one implementation can break this test.
TEST(ManagedNativeAgreement, ProductsAndRotationsAreBitIdentical)
{
    static_assert(sizeof(Matrix4x4) == sizeof(Matrix4x4f) && sizeof(Quaternion) == sizeof(Quaternionf));
    Random random;
    for (int i = 0; i < 500; ++i)
    {
        Matrix4x4 a = random.Matrix(), b = random.Matrix();
        Matrix4x4 managed = a * b;
        Matrix4x4f native;
        MultiplyMatrices4x4(mathtest::ToNative(a), mathtest::ToNative(b), native);
        ASSERT_TRUE(SameBits(&managed, &native, sizeof(native)));

        Vector3 p = random.VectorIn(-10, 10);
        // The native MultiplyPoint3 is paired with the managed MultiplyPoint3x4, not
        // MultiplyPoint: the random bottom row would make a division by w visible.
        Vector3f nativePoint = mathtest::ToNative(a).MultiplyPoint3(mathtest::ToNative(p));
        Vector3 managedPoint = a.MultiplyPoint3x4(p);
        ASSERT_TRUE(SameBits(&managedPoint, &nativePoint, sizeof(nativePoint)));

        Quaternion q = random.Rotation(), r = random.Rotation();
        Quaternion managedProduct = q * r;
        Quaternionf nativeProduct = mathtest::ToNative(q) * mathtest::ToNative(r);
        ASSERT_TRUE(SameBits(&managedProduct, &nativeProduct, sizeof(nativeProduct)));

        Vector3 managedRotated = q * p;
        Vector3f nativeRotated = RotateVectorByQuat(mathtest::ToNative(q), mathtest::ToNative(p));
        ASSERT_TRUE(SameBits(&managedRotated, &nativeRotated, sizeof(nativeRotated)));
    }
}

TEST(ManagedNativeAgreement, EulerInverseAndTRSMatchTheEngine)
{
    Random random;
    const float kDegToRad = 0.017453292f;
    for (int i = 0; i < 300; ++i)
    {
        Vector3 degrees = random.VectorIn(-360, 360);
        Quaternion managed = Quaternion::Euler(degrees);
        // The native function takes radians and the managed one degrees. The factor has to round
        // exactly as the managed conversion does, or the last bits may differ.
        Quaternionf native = EulerToQuaternion(mathtest::ToNative(degrees * kDegToRad));
        ASSERT_TRUE(SameBits(&managed, &native, sizeof(native)));

        Vector3f nativeAngles;
        QuaternionToEuler(native, nativeAngles);
        // Angles are compared with a tolerance but without wrapping, so both sides must report the
        // same turn: 350 against -10 would fail.
        ExpectNear(managed.eulerAngles(), mathtest::FromNative(nativeAngles) * 57.29578f, 2e-2f);

        Matrix4x4 m = random.Matrix();
        Matrix4x4f nativeInverse;
        bool nativeOk = Matrix4x4f::Invert(mathtest::ToNative(m), nativeInverse);
        Matrix4x4 managedInverse;
        ASSERT_EQ(Matrix4x4::INTERNAL_CALL_Invert(m, managedInverse), nativeOk);
        // The outputs are compared whatever the success flag says, so a failed inversion must also
        // leave the same matrix on both sides.
        ASSERT_TRUE(SameBits(&managedInverse, &nativeInverse, sizeof(nativeInverse)));
        Matrix4x4 viaProperty = m.inverse();
        ASSERT_TRUE(SameBits(&viaProperty, &nativeInverse, sizeof(nativeInverse)));

        Vector3 t = random.VectorIn(-5, 5), s = random.VectorIn(0.1f, 3);
        // Both rotations were shown to be bit-identical above, so a mismatch here points at the
        // TRS construction itself. Scales start at 0.1, which keeps the matrices away from a
        // collapsed axis.
        Matrix4x4 trs = Matrix4x4::TRS(t, managed, s);
        Matrix4x4f nativeTRS;
        nativeTRS.SetTRS(mathtest::ToNative(t), native, mathtest::ToNative(s));
        ASSERT_TRUE(SameBits(&trs, &nativeTRS, sizeof(nativeTRS)));
    }
}

TEST(ManagedQuaternion, EulerAnglesRoundTrip)
{
    ExpectNear(Quaternion::Euler(0, 90, 0).eulerAngles(), Vector3(0, 90, 0), 1e-3f);
    // Negative angles come back in the positive turn: -10 + 360 = 350.
    ExpectNear(Quaternion::Euler(-10, 0, 0).eulerAngles(), Vector3(350, 0, 0), 1e-3f);
    // Normalised before conversion.
    Quaternion q = Quaternion::Euler(20, 30, 40);
    Quaternion scaled(q.x * 3, q.y * 3, q.z * 3, q.w * 3);
    ExpectNear(scaled.eulerAngles(), Vector3(20, 30, 40), 1e-3f);
    // A zero quaternion has no length to normalise by; the angles must still be exactly zero, not
    // NaN.
    ExpectNear(Quaternion(0, 0, 0, 0).eulerAngles(), Vector3(0, 0, 0), 0);

    Random random;
    for (int i = 0; i < 100; ++i)
    {
        // X stays within 85 degrees because near 90 the Y and Z angles describe the same turn and
        // can no longer be separated reliably.
        Vector3 degrees(random.Range(-85, 85), random.Range(-180, 180), random.Range(-180, 180));
        Quaternion q1 = Quaternion::Euler(degrees);
        Quaternion q2 = Quaternion::Euler(q1.eulerAngles());
        // q and -q are the same rotation, so the sign of the dot product is dropped before
        // comparing it with 1.
        EXPECT_GT(std::fabs(Quaternion::Dot(q1, q2)), 0.99999f);
    }
}

TEST(ManagedQuaternion, ComparisonInverseAndSlerp)
{
    Quaternion q = Quaternion::Euler(10, 20, 30);
    Quaternion negated(-q.x, -q.y, -q.z, -q.w);
    // The operator tells q from -q although both describe the same rotation.
    EXPECT_TRUE(q != negated);
    EXPECT_FALSE(q != q);
    Quaternion nan(NAN, 0, 0, 1);
    // A NaN makes != false even against itself, so this operator cannot be used to detect one.
    EXPECT_FALSE(nan != nan);

    // Inverse negates x, y and z and keeps w, without dividing by the squared length; w stays 2
    // here rather than becoming 0.5. The result is a true inverse for unit quaternions.
    EXPECT_TRUE(Quaternion::Inverse(Quaternion(0, 0, 0, 2)).Equals(Quaternion(0, 0, 0, 2)));
    EXPECT_TRUE(Quaternion::Inverse(Quaternion(1, 2, 3, 4)).Equals(Quaternion(-1, -2, -3, 4)));

    Quaternion a = Quaternion::identity();
    Quaternion b = Quaternion::Euler(0, 120, 0);
    Quaternion negatedB(-b.x, -b.y, -b.z, -b.w);
    EXPECT_TRUE(Quaternion::Slerp(a, b, 2).Equals(Quaternion::Slerp(a, b, 1)));
    // The dot product of a and negatedB is -0.5, so Slerp takes the shorter arc by flipping the
    // target and ends on b. The factor 2 is clamped to 1.
    Quaternion end = Quaternion::Slerp(a, negatedB, 2);
    EXPECT_NEAR(Quaternion::Dot(end, b), 1.0f, 1e-6f);
    EXPECT_TRUE(Quaternion::Slerp(a, b, -1).Equals(a));
    ExpectNear(Quaternion::Slerp(a, b, 0.5f).eulerAngles(), Vector3(0, 60, 0), 1e-3f);
}

TEST(ManagedMatrix, ElementAccessByStorageOrder)
{
    // Each element holds its own storage position, so a value read back shows where it came from.
    // Storage runs column by column: row 1, column 2 is 1 + 2 * 4 = 9.
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    EXPECT_EQ(m.Get(1, 2), 9.0f);
    EXPECT_EQ(m.m12, 9.0f);
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { (void)m.Get(0, 4); }, "Invalid matrix index!"));
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { (void)m[16]; }));
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { (void)m[-1]; }));
    EXPECT_TRUE(m.GetColumn(1).Equals(Vector4(4, 5, 6, 7)));
    EXPECT_TRUE(m.GetRow(1).Equals(Vector4(1, 5, 9, 13)));

    // SetRow(4) writes positions 4, 8 and 12, then fails at 16.
    Matrix4x4 partial = m;
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { partial.SetRow(4, Vector4(-1, -2, -3, -4)); }));
    EXPECT_EQ(partial[4], -1.0f);
    EXPECT_EQ(partial[12], -3.0f);
    // Column -1 starts at position -4, so the very first write fails and the matrix keeps its
    // values, unlike the row case above.
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>([&] { partial.SetColumn(-1, Vector4(0, 0, 0, 0)); }));
    EXPECT_EQ(partial[0], 0.0f);
    EXPECT_EQ(partial[1], 1.0f);

    m.SetColumn(3, Vector4(7, 8, 9, 1));
    EXPECT_TRUE(m.GetColumn(3).Equals(Vector4(7, 8, 9, 1)));
}

TEST(ManagedMatrix, TransformsAndSpecialMatrices)
{
    // Scale applies first, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), then (0,
    // 2, 0), then (1, 4, 3). MultiplyVector leaves out the last step.
    Matrix4x4 trs = Matrix4x4::TRS(Vector3(1, 2, 3), Quaternion::Euler(0, 0, 90), Vector3(2, 2, 2));
    ExpectNear(trs.MultiplyPoint3x4(Vector3(1, 0, 0)), Vector3(1, 4, 3), 1e-5f);
    ExpectNear(trs.MultiplyPoint(Vector3(1, 0, 0)), Vector3(1, 4, 3), 1e-5f);
    ExpectNear(trs.MultiplyVector(Vector3(1, 0, 0)), Vector3(0, 2, 0), 1e-5f);
    Vector4 column = trs * Vector4(1, 0, 0, 1);
    EXPECT_NEAR(column.y, 4.0f, 1e-5f);
    EXPECT_EQ(column.w, 1.0f);

    // The view looks down -z. At 90 degrees the half height equals the depth, so the corner (1, 1,
    // -1) on the near plane maps to (1, 1, -1), and depth 10 maps to z = 1.
    Matrix4x4 projection = Matrix4x4::Perspective(90, 1, 1, 10);
    ExpectNear(projection.MultiplyPoint(Vector3(1, 1, -1)), Vector3(1, 1, -1), 1e-5f);
    ExpectNear(projection.MultiplyPoint(Vector3(0, 0, -10)), Vector3(0, 0, 1), 1e-5f);
    Matrix4x4 ortho = Matrix4x4::Ortho(0, 4, 0, 2, -1, 1);
    ExpectNear(ortho.MultiplyPoint3x4(Vector3(4, 2, -1)), Vector3(1, 1, 1), 1e-6f);

    Matrix4x4 flat = Matrix4x4::identity();
    // With m33 at 0 the computed w is 0, and MultiplyPoint divides by it without a guard, so the
    // result is not finite.
    flat.m33 = 0;
    Vector3 degenerate = flat.MultiplyPoint(Vector3(1, 1, 1));
    EXPECT_FALSE(std::isfinite(degenerate.x));

    // A matrix of zeros cannot be inverted; the property returns zeros rather than raising.
    EXPECT_TRUE(Matrix4x4::zero().inverse().Equals(Matrix4x4::zero()));
    EXPECT_TRUE(Matrix4x4::identity().isIdentity());
    EXPECT_FALSE(Matrix4x4::Scale(Vector3(1, 1, 1.00001f)).isIdentity());
    EXPECT_TRUE(trs.transpose().GetRow(3).Equals(trs.GetColumn(3)));
    // This needs the tolerant ==, since the product carries rounding errors that Equals would
    // reject.
    EXPECT_TRUE((trs * trs.inverse()) == Matrix4x4::identity());

    Matrix4x4 set;
    set.SetTRS(Vector3(1, 2, 3), Quaternion::Euler(0, 0, 90), Vector3(2, 2, 2));
    EXPECT_TRUE(set.Equals(trs));
}

TEST(ManagedMatrix, EqualityHashAndText)
{
    Matrix4x4 a = Matrix4x4::identity();
    Matrix4x4 nearly = a;
    nearly.m23 = 1e-6f;
    EXPECT_TRUE(a == nearly);
    EXPECT_FALSE(a.Equals(nearly));

    Matrix4x4 nan = a;
    nan.m11 = NAN;
    EXPECT_TRUE(nan != nan); // unlike the vectors' operators
    EXPECT_TRUE(nan.Equals(nan));

    // The hash mixes columns, not rows, and the shifts make their order count.
    EXPECT_EQ(a.GetHashCode(), a.GetColumn(0).GetHashCode() ^ (a.GetColumn(1).GetHashCode() << 2) ^
                                   (a.GetColumn(2).GetHashCode() >> 2) ^ (a.GetColumn(3).GetHashCode() >> 1));

    Matrix4x4 t = Matrix4x4::identity();
    t.m03 = 5;
    // Text runs row by row although storage runs by column, so m03 ends the first line. The last
    // row also ends with a newline.
    EXPECT_EQ(t.ToString("F0"), "1\t0\t0\t5\n0\t1\t0\t0\n0\t0\t1\t0\n0\t0\t0\t1\n");
    EXPECT_EQ(Quaternion(0, 0, 0, 1).ToString(), "(0.00, 0.00, 0.00, 1.00)");
}
