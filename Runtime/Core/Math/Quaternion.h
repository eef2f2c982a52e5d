#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

// Rotation quaternion (x, y, z, w); laid out like the managed Quaternion. Nothing here normalises
// implicitly: a non-unit quaternion gives a scaled rotation matrix.
struct Quaternionf
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    static constexpr Quaternionf Identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    Quaternionf operator+(const Quaternionf& q) const { return Quaternionf(x + q.x, y + q.y, z + q.z, w + q.w); }
    Quaternionf operator-(const Quaternionf& q) const { return Quaternionf(x - q.x, y - q.y, z - q.z, w - q.w); }
    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    Quaternionf operator*(float s) const { return Quaternionf(x * s, y * s, z * s, w * s); }
    Quaternionf operator/(float s) const { return Quaternionf(x / s, y / s, z / s, w / s); }
    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }

    // Hamilton product: (a * b) applies b first, then a.
    Quaternionf operator*(const Quaternionf& b) const
    {
        return Quaternionf(((w * b.x + x * b.w) + y * b.z) - z * b.y,
                           ((w * b.y + y * b.w) + z * b.x) - x * b.z,
                           ((w * b.z + z * b.w) + x * b.y) - y * b.x,
                           ((w * b.w - x * b.x) - y * b.y) - z * b.z);
    }
};

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }

// v multiplied by the rotation matrix of q (equals q * v * conjugate(q) for a unit q).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                    (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                    (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m);
// Writes the rotation into the upper-left 3x3; every other element becomes the identity's.
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& m);
// Rotation of a pure rotation matrix, normalised.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);

// Angles in radians; rotation about z first, then x, then y (q = qy * qx * qz).
Quaternionf EulerToQuaternion(const Vector3f& angles);
// Inverse of EulerToQuaternion; angles in radians wrapped into [0, 2pi). Returns false at the
// gimbal poles, where z is set to 0 and the rotation about y absorbs it.
bool QuaternionToEuler(const Quaternionf& q, Vector3f& angles);

// Shortest-arc spherical interpolation; nearly parallel inputs fall back to a normalised lerp.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);

// Angle in radians between two unit rotations.
float AngleBetweenQuaternions(const Quaternionf& a, const Quaternionf& b);
