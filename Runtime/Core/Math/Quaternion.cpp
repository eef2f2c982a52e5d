/*
 * Converts rotations between quaternion, matrix and Euler form, and interpolates and compares
 * them. The matrix form is the hub: both matrix writers share one routine, and Euler extraction
 * goes through a 3x3 matrix. Where two quaternions are compared, q and -q count as the same
 * rotation.
 */
#include "Runtime/Core/Math/Quaternion.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
// Writes the rotation matrix into a column-major matrix of the given column stride.
void WriteRotation(const Quaternionf& q, float* m, int stride)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;

    // Elements outside the 3x3 block are not touched, so a caller with stride 4 must have set them
    // beforehand.
    m[0] = 1.0f - (yy + zz);
    m[1] = xy + wz;
    m[2] = xz - wy;
    m[stride + 0] = xy - wz;
    m[stride + 1] = 1.0f - (xx + zz);
    m[stride + 2] = yz + wx;
    m[2 * stride + 0] = xz + wy;
    m[2 * stride + 1] = yz - wx;
    m[2 * stride + 2] = 1.0f - (xx + yy);
}
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m)
{
    WriteRotation(q, m.m_Data, 3);
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& m)
{
    // Has to come first: it supplies the fourth row and column, and afterwards it would wipe the
    // rotation.
    m.SetIdentity();
    WriteRotation(q, m.m_Data, 4);
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    const float* d = m.m_Data;
    float trace = d[0] + d[4] + d[8];
    if (trace > 0.0f)
    {
        // Here s is 2w, so each difference of mirrored elements, such as 4wx, times 0.5 / s gives
        // the component. Identity: trace 3, s = 2, w = 1.
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (d[5] - d[7]) * s;
        q.y = (d[6] - d[2]) * s;
        q.z = (d[1] - d[3]) * s;
    }
    else
    {
        // Without a positive trace w may be near zero, so the largest diagonal element picks the
        // component to divide by. A half turn about y has diagonal (-1, 1, -1): i = 1, s = 2, y =
        // 1.
        static const int kNext[3] = { 1, 2, 0 };
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        int j = kNext[i];
        int k = kNext[j];

        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    q = Normalize(q);
}

Quaternionf EulerToQuaternion(const Vector3f& angles)
{
    float hx = angles.x * 0.5f, hy = angles.y * 0.5f, hz = angles.z * 0.5f;
    Quaternionf qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    Quaternionf qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    Quaternionf qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));
    return (qy * qx) * qz;
}

bool QuaternionToEuler(const Quaternionf& q, Vector3f& angles)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return MatrixToEuler(m, angles);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f)
    {
        // Negating b keeps its rotation but takes the shorter arc: a dot of -0.5 becomes 0.5, 60
        // degrees instead of 120.
        d = -d;
        target = -b;
    }

    // Below this limit sinAngle stays above about 0.31, so the division is well conditioned.
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float sinAngle = std::sin(angle);
        return (a * std::sin((1.0f - t) * angle) + target * std::sin(t * angle)) / sinAngle;
    }
    return Normalize(a + (target - a) * t);
}

float AngleBetweenQuaternions(const Quaternionf& a, const Quaternionf& b)
{
    // Rounding can push the dot of unit quaternions past 1, where acos would return NaN; hence the
    // clamp.
    float d = std::fabs(Dot(a, b));
    return 2.0f * std::acos(d < 1.0f ? d : 1.0f);
}
