/*
 * Checks the 4x4 and 3x3 matrix code mostly by reaching one result along two routes, such as the
 * library product against a plain triple loop, or the affine inverse against the general one.
 * Random inputs come from MathRandom, and hand-picked matrices cover singular, tiny, mirrored and
 * NaN cases. Where both routes should give identical numbers the comparison is exact; elsewhere a
 * small tolerance absorbs rounding. Later tests build on Product, so a failure in the
 * multiplication test is the one to look at first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "tests/Runtime/Core/Math/MathTestHelpers.h"

namespace
{
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

// Textbook triple loop, the reference the product is checked against.
Matrix4x4f ReferenceProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(r, k) * b.Get(k, c);
            out.Get(r, c) = sum;
        }
    return out;
}

Matrix4x4f RandomTRS(MathRandom& random)
{
    Matrix4x4f m;
    m.SetTRS(random.Vector(-10, 10), random.UnitQuaternion(), random.Vector(0.2f, 3.0f));
    return m;
}
}

TEST(Matrix4x4, StorageIsColumnMajorAndProductsApplyRightFirst)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    // Element index is column * 4 + row, so the x translation at row 0, column 3 lands at 3 * 4 +
    // 0 = 12 and y, at row 1, lands at 13.
    EXPECT_EQ(m.m_Data[12], 1.0f);
    EXPECT_EQ(m.Get(1, 3), 2.0f);

    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    // Translate after scaling: (1,1,1) -> (2,2,2) -> (3,4,5).
    ExpectVectorNear(Product(m, scale).MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(3, 4, 5), 0);

    MathRandom random;
    for (int i = 0; i < 50; ++i)
    {
        Matrix4x4f a = random.Matrix(), b = random.Matrix();
        ExpectMatrixNear(Product(a, b), ReferenceProduct(a, b), 1e-6f);
        Matrix4x4f c = a;
        c *= b;
        ExpectMatrixNear(c, Product(a, b), 0);
    }
}

TEST(Matrix4x4, InverseTimesMatrixIsIdentity)
{
    MathRandom random(11);
    int inverted = 0;
    for (int i = 0; i < 200; ++i)
    {
        Matrix4x4f m = random.Matrix();
        // Near-singular matrices are skipped because inverting them can magnify rounding error
        // past the 2e-4 tolerance.
        if (std::fabs(m.GetDeterminant()) < 0.05)
            continue;
        Matrix4x4f inverse;
        ASSERT_TRUE(Matrix4x4f::Invert(m, inverse));
        ExpectMatrixNear(Product(inverse, m), IdentityMatrix(), 2e-4f);
        ExpectMatrixNear(Product(m, inverse), IdentityMatrix(), 2e-4f);
        ++inverted;
    }
    // Guards against a loop that skips nearly everything and passes without testing: more than
    // half of the 200 matrices must have been inverted.
    EXPECT_GT(inverted, 100);
}

TEST(Matrix4x4, InvertHandlesIdentitySingularAndAliasing)
{
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::Invert(IdentityMatrix(), inverse));
    ExpectMatrixNear(inverse, IdentityMatrix(), 0);

    Matrix4x4f singular = MathRandom(3).Matrix();
    for (int r = 0; r < 4; ++r)
        singular.Get(r, 2) = 0.0f;
    // Preloading the output shows that a failed inversion overwrites it with the
    // default-constructed matrix instead of leaving old contents behind.
    inverse = IdentityMatrix();
    EXPECT_FALSE(Matrix4x4f::Invert(singular, inverse));
    ExpectMatrixNear(inverse, Matrix4x4f(), 0);

    EXPECT_FALSE(Matrix4x4f::Invert(Matrix4x4f(), inverse));

    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), Vector3f(2, 3, 4));
    Matrix4x4f expected;
    Matrix4x4f::Invert(m, expected);
    // Source and destination are one object here, so Invert must not read an element it has
    // already overwritten; the result has to equal the separate-output one exactly.
    Matrix4x4f inPlace = m;
    ASSERT_TRUE(Matrix4x4f::Invert(inPlace, inPlace));
    ExpectMatrixNear(inPlace, expected, 0);
}

TEST(Matrix4x4, InvertAffineMatchesGeneralInverseAndRejectsTinyScale)
{
    MathRandom random(7);
    for (int i = 0; i < 50; ++i)
    {
        Matrix4x4f m = RandomTRS(random);
        Matrix4x4f affine, general;
        ASSERT_TRUE(Matrix4x4f::InvertAffine(m, affine));
        ASSERT_TRUE(Matrix4x4f::Invert(m, general));
        ExpectMatrixNear(affine, general, 1e-3f);
        EXPECT_EQ(affine.m_Data[15], 1.0f);
    }

    Matrix4x4f tiny, out;
    // The determinant here is about 1e-27, which counts as singular, while the 1e-4 scale below
    // gives about 1e-12 and must still invert, to 1 / 1e-4 = 1e4.
    tiny.SetScale(Vector3f(1e-9f, 1e-9f, 1e-9f));
    EXPECT_FALSE(Matrix4x4f::InvertAffine(tiny, out));
    ExpectMatrixNear(out, Matrix4x4f(), 0);

    tiny.SetScale(Vector3f(1e-4f, 1e-4f, 1e-4f));
    ASSERT_TRUE(Matrix4x4f::InvertAffine(tiny, out));
    EXPECT_NEAR(out.m_Data[0], 1e4f, 1.0f);
}

TEST(Matrix4x4, DeterminantIsProductOfScales)
{
    MathRandom random(2);
    Vector3f scale(2, 3, 0.5f);
    Matrix4x4f m;
    m.SetTRS(random.Vector(-5, 5), random.UnitQuaternion(), scale);
    EXPECT_NEAR(m.GetDeterminant(), 3.0, 1e-5);
    EXPECT_EQ(Matrix4x4f().GetDeterminant(), 0.0);
}

TEST(Matrix4x4, IdentityAndApproximateComparisonAreStrict)
{
    Matrix4x4f m = IdentityMatrix();
    EXPECT_TRUE(m.IsIdentity(1e-5f));
    m.m_Data[6] = 0.5e-5f;
    EXPECT_TRUE(m.IsIdentity(1e-5f));
    // A difference equal to the tolerance already fails, so the comparison is a strict less-than;
    // half the tolerance passed above.
    m.m_Data[6] = 1e-5f;
    EXPECT_FALSE(m.IsIdentity(1e-5f));
    // NaN fails every ordered comparison, so a matrix holding one is not even approximately equal
    // to itself. A check that rejects only when the difference exceeds the tolerance would let it
    // through.
    m.m_Data[6] = NAN;
    EXPECT_FALSE(CompareApproximately(m, m, 1e-5f));
}

TEST(Matrix4x4, ClassifyScale)
{
    struct Case { Vector3f scale; Matrix4x4f::ScaleKind kind; float uniform; };
    // Scales within 1e-5 of 1 count as none, a mirrored axis still counts as uniform with the
    // factor reported positive, and a zero scale is put with the non-uniform ones. Non-uniform
    // cases report a factor of 1.
    const Case cases[] = {
        { Vector3f(1, 1, 1), Matrix4x4f::kNoScale, 1 },
        { Vector3f(1.000001f, 1, 0.999999f), Matrix4x4f::kNoScale, 1 },
        { Vector3f(2, 2, 2), Matrix4x4f::kUniformScale, 2 },
        { Vector3f(2, 2, -2), Matrix4x4f::kUniformScale, 2 },
        { Vector3f(2, 3, 2), Matrix4x4f::kNonUniformScale, 1 },
        { Vector3f(0, 0, 0), Matrix4x4f::kNonUniformScale, 1 },
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(4, 5, 6), EulerToQuaternion(Vector3f(0.4f, 1.0f, -0.3f)), c.scale);
        float uniform = -1;
        EXPECT_EQ(m.ClassifyScale(uniform, 1e-5f), c.kind);
        EXPECT_NEAR(uniform, c.uniform, 1e-5f);
    }
}

TEST(Matrix4x4, ComposedSettersMatchProducts)
{
    MathRandom random(5);
    Vector3f t = random.Vector(-5, 5), s = random.Vector(0.5f, 2);
    Quaternionf q = random.UnitQuaternion();

    Matrix4x4f T, R, S;
    T.SetTranslate(t);
    QuaternionToMatrix4x4(q, R);
    S.SetScale(s);

    Matrix4x4f trs;
    trs.SetTRS(t, q, s);
    ExpectMatrixNear(trs, Product(Product(T, R), S), 1e-5f);

    Matrix4x4f tr;
    tr.SetTR(t, q);
    ExpectMatrixNear(tr, Product(T, R), 1e-6f);

    Matrix4x4f trInverse;
    trInverse.SetTRInverse(t, q);
    ExpectMatrixNear(Product(trInverse, tr), IdentityMatrix(), 1e-5f);

    Matrix4x4f m = random.Matrix();
    Matrix4x4f scaled = m, translated = m;
    // Scale and Translate multiply on the right, so they act on a point before m does.
    scaled.Scale(s);
    translated.Translate(t);
    ExpectMatrixNear(scaled, Product(m, S), 1e-6f);
    ExpectMatrixNear(translated, Product(m, T), 1e-5f);

    Matrix4x4f a = RandomTRS(random), b = RandomTRS(random), affine;
    // The 3x4 product can stand in for the full one only because both operands are affine, with a
    // last row of 0, 0, 0, 1.
    MultiplyMatrices3x4(a, b, affine);
    ExpectMatrixNear(affine, Product(a, b), 1e-4f);

    Matrix4x4f transposed = m;
    transposed.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(transposed.Get(r, c), m.Get(c, r));
}

TEST(Matrix4x4, BasisAndAxesSetters)
{
    Vector3f a(1, 2, 3), b(4, 5, 6), c(7, 8, 9), p(10, 11, 12);
    Matrix4x4f basis;
    basis.SetBasis(a, b, c);
    EXPECT_EQ(basis.Get(0, 1), 2.0f);
    EXPECT_EQ(basis.Get(2, 0), 7.0f);
    EXPECT_EQ(basis.m_Data[15], 1.0f);

    Matrix4x4f axes;
    axes.SetAxesAndPosition(p, a, b, c);
    EXPECT_EQ(axes.GetAxisY(), b);
    EXPECT_EQ(axes.GetPosition(), p);
    EXPECT_EQ(axes.Get(3, 3), 1.0f);
    EXPECT_EQ(axes.Get(3, 0), 0.0f);

    Matrix3x3f m3;
    m3.SetAxes(a, b, c);
    // The 3x3 SetAxes fills rows, as SetBasis does above: row 1, column 2 holds b.z = 6, where a
    // column layout would give c.y = 8.
    EXPECT_EQ(m3.Get(1, 2), 6.0f);
    Matrix4x4f embedded(m3);
    EXPECT_EQ(embedded.Get(1, 2), 6.0f);
    EXPECT_EQ(embedded.m_Data[15], 1.0f);
    EXPECT_EQ(embedded.m_Data[12], 0.0f);
    Matrix3x3f back(embedded);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(back.m_Data[i], m3.m_Data[i]);
}

TEST(Matrix4x4, ProjectionsMapTheViewVolumeOntoTheClipCube)
{
    // MultiplyPoint3 does not divide by w, so the lambda takes w from the last row and does the
    // perspective division itself.
    auto project = [](const Matrix4x4f& m, const Vector3f& p) {
        float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
        return m.MultiplyPoint3(p) / w;
    };

    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 6, -1, 3, 0.5f, 10);
    ExpectVectorNear(project(ortho, Vector3f(-2, -1, -0.5f)), Vector3f(-1, -1, -1), 1e-6f);
    ExpectVectorNear(project(ortho, Vector3f(6, 3, -10)), Vector3f(1, 1, 1), 1e-6f);

    Matrix4x4f perspective;
    perspective.SetPerspective(90, 2, 1, 100);
    // With a 90 degree vertical field of view the half height equals the distance, since tan 45 is
    // 1, and aspect 2 doubles it for the width. The corner at distance 1 is therefore (2, 1), and
    // at distance 100 it is (200, 100).
    ExpectVectorNear(project(perspective, Vector3f(2, 1, -1)), Vector3f(1, 1, -1), 1e-5f);
    ExpectVectorNear(project(perspective, Vector3f(-200, 100, -100)), Vector3f(-1, 1, 1), 1e-5f);
    // Row 3, column 2 holds -1 and the corner holds 0, which makes w equal to -z, the distance in
    // front of the eye.
    EXPECT_EQ(perspective.m_Data[11], -1.0f);
    EXPECT_EQ(perspective.m_Data[15], 0.0f);

    // The same volume as a frustum; note the third argument is the top edge.
    Matrix4x4f frustum;
    frustum.SetFrustum(-2, 2, 1, -1, 1, 100);
    ExpectMatrixNear(frustum, perspective, 1e-6f);

    Matrix4x4f cotan;
    cotan.SetPerspectiveCotan(3, 1, 100);
    EXPECT_EQ(cotan.m_Data[0], 3.0f);
    EXPECT_EQ(cotan.m_Data[5], 3.0f);
    EXPECT_EQ(cotan.m_Data[10], perspective.m_Data[10]);
}

TEST(Matrix4x4, BatchTransformsHonourStrides)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)), Vector3f(2, 2, 2));
    const Vector3f input[3] = { Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 2, 3) };

    Vector3f points[3], directions[3];
    TransformPointsAffine(m, input, points, 3);
    TransformDirections(m, input, directions, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(points[i], m.MultiplyPoint3(input[i]));
        EXPECT_EQ(directions[i], m.MultiplyVector3(input[i]));
    }

    // The extra float makes the stride larger than the vector, so code that steps by
    // sizeof(Vector3f) reads the wrong data. Zeros left in the output padding, against 99 in the
    // source, show that only the position is written.
    struct Vertex { Vector3f position; float padding; };
    Vertex vertices[3];
    for (int i = 0; i < 3; ++i)
        vertices[i] = { input[i], 99.0f };
    Vertex out[3] = {};
    TransformPointsStrided(m, vertices, sizeof(Vertex), out, sizeof(Vertex), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(out[i].position, points[i]);
        EXPECT_EQ(out[i].padding, 0.0f);
    }
    TransformDirectionsStrided(m, vertices, sizeof(Vertex), out, sizeof(Vertex), 3);
    EXPECT_EQ(out[2].position, directions[2]);
}

TEST(Matrix3x3, InvertAndInvertTranspose)
{
    MathRandom random(9);
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(random.UnitQuaternion(), rotation);
    Matrix3x3f m = rotation;
    Matrix3x3f scale;
    // Unequal scales make the inverse differ from the transpose, which a pure rotation would not
    // reveal.
    scale.SetScale(Vector3f(2, 3, 4));
    m *= scale;

    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    Matrix3x3f product = inverse;
    product *= m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product.Get(r, c), r == c ? 1.0f : 0.0f, 1e-5f);

    Matrix3x3f normalMatrix = m;
    ASSERT_TRUE(normalMatrix.InvertTranspose());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(normalMatrix.Get(r, c), inverse.Get(c, r));

    Matrix3x3f singular;
    singular.SetScale(Vector3f(1, 0, 1));
    EXPECT_FALSE(singular.Invert());
    for (float e : singular.m_Data)
        EXPECT_EQ(e, 0.0f);
}
