#pragma once

#include <cstdint>
#include <string>

#include "Platform/Dorvan/Registration.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
struct Color32;

// Float colour r, g, b, a; nominally 0..1 but not limited.
struct Color
{
    DORVAN_CLASS(Color)
public:
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    Color() = default;
    constexpr Color(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}
    constexpr Color(float inR, float inG, float inB) : r(inR), g(inG), b(inB), a(1.0f) {}
    // Each byte / 255.
    Color(const Color32& c);

    static Color white() { return Color(1, 1, 1, 1); }
    static Color black() { return Color(0, 0, 0, 1); }
    static Color gray() { return Color(0.5f, 0.5f, 0.5f, 1); }
    static Color red() { return Color(1, 0, 0, 1); }

    static Color Lerp(const Color& c, const Color& d, float t);
    Color operator*(const Color& d) const { return Color(r * d.r, g * d.g, b * d.b, a * d.a); }
    // Alpha is scaled too.
    Color operator*(float s) const { return Color(r * s, g * s, b * s, a * s); }
    // Through Vector4's approximate inequality.
    bool operator!=(const Color& d) const { return Vector4(*this) != Vector4(d); }
    operator Vector4() const { return Vector4(r, g, b, a); }

    bool Equals(const Color& other) const;
    int32_t GetHashCode() const { return Vector4(*this).GetHashCode(); }
    std::string ToString() const;
};

// Byte colour; as one little-endian 32-bit word red is the low byte.
struct Color32
{
    DORVAN_CLASS(Color32)
public:
    uint8_t r = 0, g = 0, b = 0, a = 0;

    Color32() = default;
    constexpr Color32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    // Each component clamped to 0..1, times 255, truncated; NaN gives 0.
    Color32(const Color& c);

    // The value equality: all four bytes equal.
    bool Equals(const Color32& other) const { return r == other.r && g == other.g && b == other.b && a == other.a; }
    std::string ToString() const;
};
}
