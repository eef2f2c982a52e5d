/*
 * Implements column-major 3x3 arithmetic and the conversions from a pair of directions to a
 * rotation and from a rotation to Euler angles. Inversion goes through the 4x4 matrix, so both
 * sizes share one elimination and one failure result. Products are built in a temporary, which
 * lets a matrix be multiplied by itself.
 */
#include "Runtime/Core/Math/Matrix3x3.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Math/Matrix4x4.h"

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[4] = m_Data[8] = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxes(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    for (int j = 0; j < 3; ++j)
    {
        Get(0, j) = a[j];
        Get(1, j) = b[j];
        Get(2, j) = c[j];
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    Matrix3x3f product;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            product.Get(r, c) = Get(r, 0) * b.Get(0, c) + Get(r, 1) * b.Get(1, c) + Get(r, 2) * b.Get(2, c);
    *this = product;
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::Invert()
{
    // The added row and column are those of the identity, so the upper 3x3 part of the 4x4 inverse
    // is the inverse wanted.
    Matrix4x4f embedded(*this);
    bool success = Matrix4x4f::Invert(embedded, embedded);
    *this = Matrix3x3f(embedded);
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    bool success = Invert();
    Transpose();
    return success;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    Vector3f z = forward / forwardLength;
    // The length is |up| times the sine of the angle to forward, so a parallel or very short up
    // fails below.
    Vector3f right = Cross(up, z);
    float rightLength = Magnitude(right);
    if (rightLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    right = right / rightLength;

    Vector3f newUp = Cross(z, right);
    float deviation = SqrMagnitude(newUp) - 1.0f;
    // The negated test also catches NaN, which slips past both length checks above.
    if (!(std::fabs(deviation) < 1e-6f))
        return false;

    for (int r = 0; r < 3; ++r)
    {
        out.Get(r, 0) = right[r];
        out.Get(r, 1) = newUp[r];
        out.Get(r, 2) = z[r];
    }
    return true;
}

namespace
{
const float kTwoPi = 6.2831855f;

// One turn is enough, as asin and atan2 stay within -pi..pi. The 1e-4 margin keeps rounding noise
// such as -1e-5 near 0 instead of near 2pi.
float WrapAngle(float angle)
{
    if (angle < -1e-4f)
        return angle + kTwoPi;
    if (angle > 6.2830853f)
        return angle - kTwoPi;
    return angle;
}
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& angles)
{
    const float* d = m.m_Data;
    // d[7] is -sin(x). The four elements given to atan2 here carry a factor cos(x), which cancels
    // in the quotient but nears 0 at the poles.
    if (d[7] < 0.999f && d[7] > -0.999f)
    {
        angles.x = WrapAngle(std::asin(-d[7]));
        angles.y = WrapAngle(std::atan2(d[6], d[8]));
        angles.z = WrapAngle(std::atan2(d[1], d[4]));
        return true;
    }
    if (d[7] <= -0.999f)
    {
        angles.x = 1.5707964f;
        // At a pole y and z turn about the same axis, so z is set to 0 and y takes the combined
        // angle: y - z here, y + z at the other pole.
        angles.y = WrapAngle(std::atan2(d[3], d[0]));
        angles.z = 0.0f;
        return false;
    }
    // m[7] >= 0.999, and also NaN: the managed conversion treats a NaN like this pole.
    angles.x = 4.712389f;
    angles.y = WrapAngle(std::atan2(-d[3], d[0]));
    angles.z = 0.0f;
    return false;
}
