/*
 * Builds, combines, inverts and inspects 4x4 float matrices whose translation sits in elements 12
 * to 14. Scale and Translate multiply the present matrix on the right, so their effect comes
 * before what it already does to a point. Invert handles a general matrix by elimination, while
 * InvertAffine takes the shorter route through cofactors for a bottom row of 0, 0, 0, 1. Both
 * write zeros and return false on failure. The free functions at the end multiply and compare
 * matrices and apply them to arrays of vectors.
 */
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/GfxKernels/MatrixKernels.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    // The last row and column come from the identity, so the result has no translation.
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
        Get(3, column) = 0.0f;
    }
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[5] = m_Data[10] = m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    SetIdentity();
    // a, b and c become rows, so multiplying a vector yields its dot products with them.
    // SetAxesAndPosition puts its axes in columns instead.
    for (int j = 0; j < 3; ++j)
    {
        Get(0, j) = a[j];
        Get(1, j) = b[j];
        Get(2, j) = c[j];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetAxesAndPosition(const Vector3f& position, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis)
{
    const Vector3f* columns[4] = { &xAxis, &yAxis, &zAxis, &position };
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = (*columns[c])[r];
        Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Multiplying column j by s[j] equals this * scale. Row 3 is included so that this also holds
    // for a projection matrix.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= s[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Equals this * translation: on a matrix that scales by 2, t = (1, 0, 0) moves the result by
    // 2. Columns 0..2 are only read and column 3 only receives sums, so no copy is needed.
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * t.x + Get(row, 1) * t.y + Get(row, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Source and destination are one array, so the kernel has to work in place.
    TransposeMatrix4x4(m_Data, m_Data);
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    Matrix4x4f product;
    MultiplyMatrices4x4(*this, b, product);
    *this = product;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix4x4(q, *this);
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix4x4(q, *this);
    // Scaling the rotation's columns gives T * R * S: a point is scaled, then rotated, then moved.
    // The position itself is not scaled.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= s[column];
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    // The inverse of T * R is the inverse rotation times the translation by -t, so the rotation is
    // set first and Translate multiplies on its right. The conjugate is the inverse only for a
    // unit quaternion, so q has to be normalised.
    QuaternionToMatrix4x4(Conjugate(q), *this);
    Translate(-t);
    return *this;
}

namespace
{
inline float Abs(float v) { return v < 0.0f ? -v : v; }

// One step of the elimination: row -= factor * pivotRow over the right-hand columns 4..7, each
// skipped when the pivot row holds an exact 0 there (it would change nothing but rounding of -0).
inline void EliminateRightHandSide(float* row, const float* pivotRow, float factor)
{
    for (int k = 4; k < 8; ++k)
        if (pivotRow[k] != 0.0f)
            row[k] -= factor * pivotRow[k];
}
}

bool Matrix4x4f::Invert(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Four augmented rows: (row r of the matrix | row r of the identity).
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = in.Get(r, c);
            rows[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    // Swaps exchange these pointers, not row contents, so after pivoting r0..r3 name the rows in
    // pivot order.
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // out is written just here and in the final copy, after in has been read completely, so both
    // may be the same matrix.
    auto fail = [&out]() { out.SetZero(); return false; };

    // Column 0: pivot bubbles up from the bottom.
    if (Abs(r3[0]) > Abs(r2[0])) std::swap(r3, r2);
    // Going up, the three compare-and-swap steps bring the largest magnitude to r0: a column 0, 2,
    // 0, 4 ends as 4, 0, 2, 0. Dividing by the largest keeps the factors at or below 1 in
    // magnitude.
    if (Abs(r2[0]) > Abs(r1[0])) std::swap(r2, r1);
    if (Abs(r1[0]) > Abs(r0[0])) std::swap(r1, r0);
    // If the largest entry is 0 the whole column is 0 and no inverse exists. The test is exact, so
    // a nearly singular matrix goes on.
    if (r0[0] == 0.0f)
        return fail();
    {
        float m1 = r1[0] / r0[0], m2 = r2[0] / r0[0], m3 = r3[0] / r0[0];
        // Column 0 below the pivot keeps its old values, because no later step reads it.
        for (int c = 1; c < 4; ++c)
        {
            float s = r0[c];
            r1[c] -= m1 * s;
            r2[c] -= m2 * s;
            r3[c] -= m3 * s;
        }
        EliminateRightHandSide(r1, r0, m1);
        EliminateRightHandSide(r2, r0, m2);
        EliminateRightHandSide(r3, r0, m3);
    }

    // Column 1.
    if (Abs(r3[1]) > Abs(r2[1])) std::swap(r3, r2);
    // r0 is settled as a pivot row, so only r1..r3 compete from here on.
    if (Abs(r2[1]) > Abs(r1[1])) std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return fail();
    {
        float m2 = r2[1] / r1[1], m3 = r3[1] / r1[1];
        for (int c = 2; c < 4; ++c)
        {
            r2[c] -= m2 * r1[c];
            r3[c] -= m3 * r1[c];
        }
        EliminateRightHandSide(r2, r1, m2);
        EliminateRightHandSide(r3, r1, m3);
    }

    // Column 2.
    if (Abs(r3[2]) > Abs(r2[2])) std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return fail();
    {
        float m3 = r3[2] / r2[2];
        r3[3] -= m3 * r2[3];
        for (int k = 4; k < 8; ++k)
            r3[k] -= m3 * r2[k];
    }

    // The other three pivots are not 0, so this is the last place where a singular matrix can
    // show.
    if (r3[3] == 0.0f)
        return fail();

    // Back substitution over the right-hand columns.
    float s = 1.0f / r3[3];
    for (int k = 4; k < 8; ++k)
        r3[k] *= s;

    // Column 3 is cleared from r2, r1 and r0 in turn. Only the right-hand columns are updated, as
    // each left-hand entry serves once as a factor and is not needed again. r2 can be divided by
    // its pivot at once, since nothing else remains on its left.
    float m2 = r2[3];
    s = 1.0f / r2[2];
    for (int k = 4; k < 8; ++k)
        r2[k] = s * (r2[k] - r3[k] * m2);
    float m1 = r1[3];
    for (int k = 4; k < 8; ++k)
        r1[k] -= r3[k] * m1;
    float m0 = r0[3];
    for (int k = 4; k < 8; ++k)
        r0[k] -= r3[k] * m0;

    // Column 2 goes next, using the solved r2. r1 is then complete and gets divided by its own
    // pivot.
    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int k = 4; k < 8; ++k)
        r1[k] = s * (r1[k] - r2[k] * m1);
    m0 = r0[2];
    for (int k = 4; k < 8; ++k)
        r0[k] -= r2[k] * m0;

    // r0 comes last because it depends on the other three solved rows.
    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int k = 4; k < 8; ++k)
        r0[k] = s * (r0[k] - r1[k] * m0);

    // The left side has become the identity in pivot order, so these rows are the inverse's rows
    // 0..3 and no permutation has to be undone.
    const float* solved[4] = { r0, r1, r2, r3 };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = solved[r][c + 4];
    return true;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    // The bottom row of in is not looked at but taken as 0, 0, 0, 1.
    auto m = [&in](int r, int c) { return in.Get(r, c); };

    // Positive and negative terms summed apart, so that large terms that cancel lose less.
    const float terms[6] = {
        m(0, 0) * m(1, 1) * m(2, 2), m(0, 1) * m(1, 2) * m(2, 0), m(0, 2) * m(1, 0) * m(2, 1),
        -m(0, 2) * m(1, 1) * m(2, 0), -m(0, 1) * m(1, 0) * m(2, 2), -m(0, 0) * m(1, 2) * m(2, 1),
    };
    float positive = 0.0f, negative = 0.0f;
    for (float term : terms)
    {
        if (term >= 0.0f)
            positive += term;
        else
            negative += term;
    }
    float det = positive + negative;
    // Squaring drops the sign, so the test rejects |det| below about 3.2e-13. A uniform scale of
    // 1e-4 has determinant 1e-12 and passes; 5e-5 gives 1.25e-13 and is rejected.
    float detSquared = det * det;
    if (static_cast<double>(detSquared) < 1e-25)
    {
        out.SetZero();
        return false;
    }

    float invDet = 1.0f / det;
    Matrix4x4f result;
    // These are the cofactors, transposed, over the determinant. The result is collected in a
    // local, so in and out may be the same matrix.
    result.Get(0, 0) = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) * invDet;
    result.Get(0, 1) = -(m(0, 1) * m(2, 2) - m(0, 2) * m(2, 1)) * invDet;
    result.Get(0, 2) = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) * invDet;
    result.Get(1, 0) = -(m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) * invDet;
    result.Get(1, 1) = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) * invDet;
    result.Get(1, 2) = -(m(0, 0) * m(1, 2) - m(0, 2) * m(1, 0)) * invDet;
    result.Get(2, 0) = (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)) * invDet;
    result.Get(2, 1) = -(m(0, 0) * m(2, 1) - m(0, 1) * m(2, 0)) * invDet;
    result.Get(2, 2) = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) * invDet;

    // Solving y = A * x + t for x gives a translation of -(A^-1 * t), so the 3x3 part has to be
    // filled before this.
    Vector3f translation = -result.MultiplyVector3(in.GetPosition());
    result.m_Data[12] = translation.x;
    result.m_Data[13] = translation.y;
    result.m_Data[14] = translation.z;
    result.m_Data[15] = 1.0f;
    out = result;
    return true;
}

double Matrix4x4f::GetDeterminant() const
{
    // The product of two floats is exact in double, which leaves rounding to the later steps.
    auto m = [this](int r, int c) { return static_cast<double>(Get(r, c)); };
    // 2x2 minors of the bottom two rows, then expansion along the top two.
    double s0 = m(2, 0) * m(3, 1) - m(2, 1) * m(3, 0);
    double s1 = m(2, 0) * m(3, 2) - m(2, 2) * m(3, 0);
    double s2 = m(2, 0) * m(3, 3) - m(2, 3) * m(3, 0);
    double s3 = m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1);
    double s4 = m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1);
    double s5 = m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2);
    // c0j is the determinant left after dropping row 0 and column j; the signs alternate in the
    // return.
    double c00 = m(1, 1) * s5 - m(1, 2) * s4 + m(1, 3) * s3;
    double c01 = m(1, 0) * s5 - m(1, 2) * s2 + m(1, 3) * s1;
    double c02 = m(1, 0) * s4 - m(1, 1) * s2 + m(1, 3) * s0;
    double c03 = m(1, 0) * s3 - m(1, 1) * s1 + m(1, 2) * s0;
    return m(0, 0) * c00 - m(0, 1) * c01 + m(0, 2) * c02 - m(0, 3) * c03;
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    Matrix4x4f identity;
    identity.SetIdentity();
    // The comparison is strict, so an epsilon of 0 gives false even for an exact identity.
    return CompareApproximately(*this, identity, epsilon);
}

Matrix4x4f::ScaleKind Matrix4x4f::ClassifyScale(float& uniformScale, float epsilon) const
{
    // Axes of length exactly 1 (no rotation or scale, or a clean rotation) need no roots: every length
    // below would be exactly 1.
    if (SqrMagnitude(GetAxisX()) == 1.0f && SqrMagnitude(GetAxisY()) == 1.0f && SqrMagnitude(GetAxisZ()) == 1.0f &&
        epsilon >= 0.0f)
    {
        uniformScale = 1.0f;
        return kNoScale;
    }
    // Lengths carry no sign, so a mirrored axis is classified like an unmirrored one.
    float lengths[3] = { Magnitude(GetAxisX()), Magnitude(GetAxisY()), Magnitude(GetAxisZ()) };
    float smallest = lengths[0], largest = lengths[0];
    for (float length : lengths)
    {
        smallest = length < smallest ? length : smallest;
        largest = length > largest ? length : largest;
    }

    uniformScale = 1.0f;
    double eps = epsilon;
    if (static_cast<double>(smallest) >= 1.0 - eps && static_cast<double>(largest) <= 1.0 + eps)
        return kNoScale;
    // Lengths 2, 2 and 2.1 with epsilon 0.01 have ratio 1.05, above 1.01, so they count as
    // non-uniform and uniformScale stays 1. The zero check comes first to protect the division;
    // three zero axes are non-uniform too.
    if (smallest != 0.0f && largest / smallest < 1.0f + epsilon)
    {
        uniformScale = smallest;
        return kUniformScale;
    }
    return kNonUniformScale;
}

// Takes top before bottom, while SetOrtho takes bottom before top; swapping them flips the image.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float nearPlane, float farPlane)
{
    SetZero();
    m_Data[0] = (2.0f * nearPlane) / (right - left);
    m_Data[8] = (left + right) / (right - left);
    m_Data[5] = (2.0f * nearPlane) / (top - bottom);
    m_Data[9] = (top + bottom) / (top - bottom);
    // Together with w = -z from element 11, this maps z = -nearPlane to -1 and z = -farPlane to 1.
    // For planes 1 and 3 the elements are -2 and -3: z = -3 gives (6 - 3) / 3 = 1.
    m_Data[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m_Data[14] = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
    m_Data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float nearPlane, float farPlane)
{
    // fovY is the full vertical angle in degrees. 90 gives a half angle of pi/4 and a cotangent of
    // 1.
    float halfAngle = fovY * 0.5f / 360.0f * 2.0f * 3.1415927f;
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, nearPlane, farPlane);
    // Has to follow SetPerspectiveCotan, which clears the matrix and writes the same cotangent for
    // both axes. An aspect of 2 halves the horizontal factor.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float nearPlane, float farPlane)
{
    SetZero();
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    // The same depth mapping as in SetFrustum, with the minus sign moved into the denominator.
    m_Data[10] = (nearPlane + farPlane) / (nearPlane - farPlane);
    m_Data[14] = (2.0f * farPlane * nearPlane) / (nearPlane - farPlane);
    m_Data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float nearPlane, float farPlane)
{
    SetZero();
    // Maps left..right to -1..1: for 0 and 10 the factor is 0.2 and the offset -1, so x = 10 gives
    // 1.
    m_Data[0] = 2.0f / (right - left);
    m_Data[12] = -(left + right) / (right - left);
    m_Data[5] = 2.0f / (top - bottom);
    m_Data[13] = -(bottom + top) / (top - bottom);
    m_Data[10] = -2.0f / (farPlane - nearPlane);
    m_Data[14] = -(nearPlane + farPlane) / (farPlane - nearPlane);
    // w stays 1, so there is no perspective divide to undo the linear depth.
    m_Data[15] = 1.0f;
    return *this;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Each element is summed k = 0..3 in order (the managed product's order), so the two sides agree to
    // the last bit; out may be a or b.
    MultiplyMatrices4x4(a.m_Data, b.m_Data, out.m_Data);
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Treats both bottom rows as 0, 0, 0, 1 without reading them. Results go straight into out
    // while a and b are still being read, so out must be a different matrix from both.
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float sum = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
            // Only column 3 picks up the translation of a, because the other columns of b have 0
            // in their bottom row.
            out.Get(r, c) = c == 3 ? sum + a.Get(r, 3) : sum;
        }
        out.Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
    {
        float difference = a.m_Data[i] - b.m_Data[i];
        // Written as a negated test so that a NaN difference counts as unequal.
        if (!(Abs(difference) < epsilon))
            return false;
    }
    return true;
}

void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    // The stride of one Vector3f means tightly packed arrays.
    TransformDirectionsStrided(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPointsAffine(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformPointsStrided(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

namespace
{
// The flag is a template argument, so the choice between point and direction is settled at compile
// time. Strides are in bytes from one element's start to the next, and a count of 0 or less does
// nothing.
template<bool kWithTranslation>
void TransformStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    const unsigned char* source = static_cast<const unsigned char*>(in);
    unsigned char* destination = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i, source += inStride, destination += outStride)
    {
        // memcpy: strided elements need not be aligned for floats.
        Vector3f v;
        // The whole vector is loaded before its result is stored, so transforming an array in
        // place with equal strides works. Bytes between output elements stay untouched.
        std::memcpy(&v, source, sizeof(v));
        Vector3f result = kWithTranslation ? m.MultiplyPoint3(v) : m.MultiplyVector3(v);
        std::memcpy(destination, &result, sizeof(result));
    }
}
}

void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformStrided<false>(m, in, inStride, out, outStride, count);
}

void TransformPointsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformStrided<true>(m, in, inStride, out, outStride, count);
}
