#pragma once

#include <cstdint>
#include <string>

#include "Platform/Dorvan/Registration.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
// Rotation value (x, y, z, w); (0, 0, 0, 1) is the identity. Never normalised implicitly. Products
// and comparisons are computed here; interpolation, inversion and Euler conversion by the engine.
struct Quaternion
{
    DORVAN_CLASS(Quaternion)
public:
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    Quaternion() = default;
    constexpr Quaternion(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static Quaternion identity() { return Quaternion(0, 0, 0, 1); }
    static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

    // Hamilton product: rotation b followed by a.
    Quaternion operator*(const Quaternion& b) const;
    // point rotated by this quaternion.
    Vector3 operator*(const Vector3& point) const;
    // True when the dot product is at most 0.999999 (so q != -q); false when a NaN takes part.
    bool operator!=(const Quaternion& b) const { return Dot(*this, b) <= 0.999999f; }

    bool Equals(const Quaternion& other) const;
    int32_t GetHashCode() const;
    std::string ToString() const;
    std::string ToString(const std::string& format) const;

    // t clamped to 0..1; shortest arc.
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    // The conjugate; not divided by the squared length.
    static Quaternion Inverse(const Quaternion& rotation);
    // Degrees, each in [0, 360).
    Vector3 eulerAngles() const;
    // Degrees; rotation about z, then x, then y.
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(const Vector3& angles) { return Euler(angles.x, angles.y, angles.z); }

    static Vector3 Internal_ToEulerRad(const Quaternion& rotation);
    static Quaternion Internal_FromEulerRad(const Vector3& euler);

private:
    // Engine calls, by the names they are registered under.
    static Quaternion INTERNAL_CALL_Slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion INTERNAL_CALL_Inverse(const Quaternion& rotation);
    static Vector3 INTERNAL_CALL_Internal_ToEulerRad(const Quaternion& rotation);
    static Quaternion INTERNAL_CALL_Internal_FromEulerRad(const Vector3& euler);
};
}
