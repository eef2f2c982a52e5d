#pragma once

// Helpers shared by the managed maths value types: the base library's float hash and equality.

#include <cstdint>
#include <cstring>

namespace VornaEngine
{
// A float's hash is its bit pattern read as a signed integer.
inline int32_t FloatHash(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The base library's float equality: NaN equals NaN, +0 equals -0, everything else by value.
inline bool FloatEquals(float a, float b)
{
    return a == b || (a != a && b != b);
}

// The ToString text of Vector4 and Quaternion.
extern const char* const kFourComponentText;

// Approximate vector equality: the squared distance is below this (one float step under 1e-10).
constexpr float kVectorEqualityThreshold = 9.9999994e-11f;
}
