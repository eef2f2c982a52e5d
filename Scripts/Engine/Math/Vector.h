/*
 * Defines the two-, three- and four-component float vectors that the other maths types build on.
 * Small arithmetic is inline and returns new values, while indexing, normalising, comparing and
 * text are implemented out of line. Apart from assignment and direct field writes, a vector
 * changes through its writable index operator or Vector3's one-argument Scale. Implicit
 * conversions join Vector2 and Vector3 in both directions and lead from Vector2 to Vector4.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Dorvan/Registration.h"

namespace VornaEngine
{
// Vector2 declares a conversion to Vector3 before that type is defined, which needs no more than
// this declaration.
struct Vector3;
struct Vector4;

// The vector value types of the scripting API. Plain values; the field order and width are shared
// with the engine's native calls, which read and write them in place.
//
// Equality comes in two kinds: the operators compare approximately (squared distance below
// kVectorEqualityThreshold; both are false when a NaN takes part), Equals compares exactly with
// NaN equal to NaN.

struct Vector2
{
    // The public label that follows sets the access of the members below, whatever access the
    // macro ends on.
    DORVAN_CLASS(Vector2)
public:
    // The index operators count floats from x, so a field inserted between or before these would
    // shift them.
    float x = 0.0f, y = 0.0f;

    Vector2() = default;
    constexpr Vector2(float inX, float inY) : x(inX), y(inY) {}

    float operator[](int index) const;
    // The reference points into this vector and is valid only while the vector exists.
    float& operator[](int index);

    static Vector2 zero() { return Vector2(0, 0); }
    static Vector2 one() { return Vector2(1, 1); }
    static Vector2 up() { return Vector2(0, 1); }

    static Vector2 Lerp(const Vector2& a, const Vector2& b, float t);
    static Vector2 Scale(const Vector2& a, const Vector2& b) { return Vector2(a.x * b.x, a.y * b.y); }
    static float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    // Avoids the square root, which suits comparing lengths; (3, 4) gives 25 where magnitude()
    // gives 5.
    static float SqrMagnitude(const Vector2& a) { return a.x * a.x + a.y * a.y; }
    float magnitude() const;
    float sqrMagnitude() const { return SqrMagnitude(*this); }

    Vector2 operator+(const Vector2& b) const { return Vector2(x + b.x, y + b.y); }
    Vector2 operator-(const Vector2& b) const { return Vector2(x - b.x, y - b.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator*(float d) const { return Vector2(x * d, y * d); }
    // A zero d follows IEEE division: infinities, or NaN for a zero component.
    Vector2 operator/(float d) const { return Vector2(x / d, y / d); }
    // Approximate equality is not transitive: a may equal b and b equal c while a and c differ.
    bool operator==(const Vector2& b) const;
    bool operator!=(const Vector2& b) const;

    bool Equals(const Vector2& other) const;
    int32_t GetHashCode() const;
    std::string ToString() const;
    std::string ToString(const std::string& format) const;

    // Implicit, with z set to 0, so a Vector2 can be passed where a Vector3 is expected.
    operator Vector3() const;
};

// Lets the scalar stand on the left; the member operator needs the vector there.
inline Vector2 operator*(float d, const Vector2& a) { return a * d; }

struct Vector3
{
    DORVAN_CLASS(Vector3)
public:
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vector3() = default;
    constexpr Vector3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    constexpr Vector3(float inX, float inY) : x(inX), y(inY), z(0.0f) {}

    float operator[](int index) const;
    float& operator[](int index);

    static Vector3 zero() { return Vector3(0, 0, 0); }
    static Vector3 one() { return Vector3(1, 1, 1); }
    static Vector3 up() { return Vector3(0, 1, 0); }
    static Vector3 down() { return Vector3(0, -1, 0); }
    static Vector3 left() { return Vector3(-1, 0, 0); }
    static Vector3 right() { return Vector3(1, 0, 0); }
    static Vector3 forward() { return Vector3(0, 0, 1); }
    static Vector3 back() { return Vector3(0, 0, -1); }

    static Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
    static Vector3 Scale(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
    // Multiplies this vector in place, whereas the static two-argument overload returns a new
    // value.
    void Scale(const Vector3& scale);
    static Vector3 Cross(const Vector3& a, const Vector3& b);
    // Zero when the length is not above 1e-5 (or NaN).
    static Vector3 Normalize(const Vector3& value);
    // Returns a new value; this vector keeps its length.
    Vector3 normalized() const { return Normalize(*this); }
    static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static float Distance(const Vector3& a, const Vector3& b);
    static float Magnitude(const Vector3& a);
    float magnitude() const { return Magnitude(*this); }
    static float SqrMagnitude(const Vector3& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
    float sqrMagnitude() const { return SqrMagnitude(*this); }
    static Vector3 Min(const Vector3& a, const Vector3& b);
    static Vector3 Max(const Vector3& a, const Vector3& b);

    Vector3 operator+(const Vector3& b) const { return Vector3(x + b.x, y + b.y, z + b.z); }
    Vector3 operator-(const Vector3& b) const { return Vector3(x - b.x, y - b.y, z - b.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float d) const { return Vector3(x * d, y * d, z * d); }
    Vector3 operator/(float d) const { return Vector3(x / d, y / d, z / d); }
    bool operator==(const Vector3& b) const;
    bool operator!=(const Vector3& b) const;

    bool Equals(const Vector3& other) const;
    int32_t GetHashCode() const;
    std::string ToString() const;
    std::string ToString(const std::string& format) const;

    // Drops z, so a round trip through Vector2 sets it to 0. A Vector3 does not turn implicitly
    // into a Vector4, as that would chain two user-defined conversions.
    operator Vector2() const { return Vector2(x, y); }
};

struct Vector4
{
    DORVAN_CLASS(Vector4)
public:
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    Vector4() = default;
    constexpr Vector4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    // (x, y, 0, 0)
    Vector4(const Vector2& v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}

    float operator[](int index) const;
    float& operator[](int index);

    static Vector4 zero() { return Vector4(0, 0, 0, 0); }
    static float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // w counts like the other components: (1, 1, 1, 1) gives 4.
    static float SqrMagnitude(const Vector4& a) { return Dot(a, a); }
    float sqrMagnitude() const { return SqrMagnitude(*this); }

    Vector4 operator-(const Vector4& b) const { return Vector4(x - b.x, y - b.y, z - b.z, w - b.w); }
    Vector4 operator*(float d) const { return Vector4(x * d, y * d, z * d, w * d); }
    Vector4 operator/(float d) const { return Vector4(x / d, y / d, z / d, w / d); }
    bool operator==(const Vector4& b) const;
    bool operator!=(const Vector4& b) const;

    bool Equals(const Vector4& other) const;
    int32_t GetHashCode() const;
    std::string ToString() const;
};
}
