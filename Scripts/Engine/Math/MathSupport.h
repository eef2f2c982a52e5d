#pragma once

// Helpers shared by the managed maths value types: the base library's float hash and equality, and
// the managed errors they raise.

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace VornaEngine
{
// The runtime's index-out-of-range and null-reference errors. Until the managed runtime's exception
// classes exist these are plain C++ exceptions; the throw sites stay the same.
class IndexOutOfRangeException : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

class NullReferenceException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowIndexOutOfRange(const char* message);
[[noreturn]] void ThrowNullReference();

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
