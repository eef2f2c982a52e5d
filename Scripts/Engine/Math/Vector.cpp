/*
 * Supplies the vector operations that need square roots, clamping, range checks or text, and
 * registers the three types. Two kinds of comparison run side by side: the operators hold the
 * squared length of the difference against one threshold, while Equals and GetHashCode work on the
 * separate components. Text goes through StringFormat, with two decimals unless the caller gives a
 * format.
 */
#include "Scripts/Engine/Math/Vector.h"

#include <cmath>

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/StringFormat.h"

namespace VornaEngine
{
namespace
{
// Fixed texts of the types; the four-component text is shared with Quaternion.
const char* const kVector2Text = "({0:F2}, {1:F2})";
// Takes numbers already formatted as text, hence no F2 in the placeholders.
const char* const kVector2FormattedText = "({0}, {1})";
const char* const kVector3Text = "({0:F2}, {1:F2}, {2:F2})";
const char* const kVector3FormattedText = "({0}, {1}, {2})";

// Reaches a component by offset from x, so the N floats must stay adjacent and in index order. N
// has to match the type's component count: for Vector2, both -1 and 2 raise the exception. A const
// V yields a const float&, otherwise the reference is writable.
template<class V, int N>
auto& Component(V& v, int index, const char* message)
{
    if (index < 0 || index >= N)
        dorvan::Raise<dorvan::IndexOutOfRangeException>(message);
    return (&v.x)[index];
}
}

// Vector2 ------------------------------------------------------------------------------------

float Vector2::operator[](int index) const { return Component<const Vector2, 2>(*this, index, "Invalid Vector2 index!"); }
float& Vector2::operator[](int index) { return Component<Vector2, 2>(*this, index, "Invalid Vector2 index!"); }

Vector2 Vector2::Lerp(const Vector2& a, const Vector2& b, float t)
{
    // Clamping prevents overshoot: from 2 to 6, t = 0.25 gives 3 and t = 3 gives 6.
    t = Mathf::Clamp01(t);
    return Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

float Vector2::magnitude() const { return std::sqrt(x * x + y * y); }

bool Vector2::operator==(const Vector2& b) const { return SqrMagnitude(*this - b) < kVectorEqualityThreshold; }
// Spelled out with >= because negating operator== would return true for a NaN. Matching infinite
// components also subtract to NaN, so both operators are false for them.
bool Vector2::operator!=(const Vector2& b) const { return SqrMagnitude(*this - b) >= kVectorEqualityThreshold; }
bool Vector2::Equals(const Vector2& o) const { return FloatEquals(x, o.x) && FloatEquals(y, o.y); }
// The shift makes the order of the components count. Vectors that are only approximately equal may
// hash apart, so keyed lookup has to pair this with Equals, not operator==.
int32_t Vector2::GetHashCode() const { return FloatHash(x) ^ (FloatHash(y) << 2); }

std::string Vector2::ToString() const { return StringFormat::Format(kVector2Text, { x, y }); }
std::string Vector2::ToString(const std::string& format) const
{
    return StringFormat::Format(kVector2FormattedText, { StringFormat::FormatSingle(x, format), StringFormat::FormatSingle(y, format) });
}

// Defined here because Vector3 is still incomplete where the header defines Vector2.
Vector2::operator Vector3() const { return Vector3(x, y, 0.0f); }

// Vector3 ------------------------------------------------------------------------------------

float Vector3::operator[](int index) const { return Component<const Vector3, 3>(*this, index, "Invalid Vector3 index!"); }
float& Vector3::operator[](int index) { return Component<Vector3, 3>(*this, index, "Invalid Vector3 index!"); }

Vector3 Vector3::Lerp(const Vector3& a, const Vector3& b, float t)
{
    t = Mathf::Clamp01(t);
    return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

void Vector3::Scale(const Vector3& scale)
{
    // Each step reads just its own component of scale, so v.Scale(v) squares every component as
    // expected.
    x *= scale.x;
    y *= scale.y;
    z *= scale.z;
}

Vector3 Vector3::Cross(const Vector3& a, const Vector3& b)
{
    // Swapping a and b negates the result; right() crossed with up() gives (0, 0, 1), which is
    // forward().
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3 Vector3::Normalize(const Vector3& value)
{
    float m = Magnitude(value);
    // A NaN length fails this test too and falls through to zero. (3, 0, 4) has length 5 and
    // becomes (0.6, 0, 0.8).
    if (m > 1e-5f)
        return Vector3(value.x / m, value.y / m, value.z / m);
    return zero();
}

float Vector3::Distance(const Vector3& a, const Vector3& b) { return Magnitude(a - b); }
float Vector3::Magnitude(const Vector3& a) { return std::sqrt((a.x * a.x + a.y * a.y) + a.z * a.z); }

Vector3 Vector3::Min(const Vector3& a, const Vector3& b)
{
    // Taken per component, so the result may equal neither input: (1, 5, 0) and (3, 2, 0) give (1,
    // 2, 0).
    return Vector3(Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z));
}

Vector3 Vector3::Max(const Vector3& a, const Vector3& b)
{
    return Vector3(Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z));
}

bool Vector3::operator==(const Vector3& b) const { return SqrMagnitude(*this - b) < kVectorEqualityThreshold; }
bool Vector3::operator!=(const Vector3& b) const { return SqrMagnitude(*this - b) >= kVectorEqualityThreshold; }
bool Vector3::Equals(const Vector3& o) const { return FloatEquals(x, o.x) && FloatEquals(y, o.y) && FloatEquals(z, o.z); }
int32_t Vector3::GetHashCode() const { return FloatHash(x) ^ (FloatHash(y) << 2) ^ (FloatHash(z) >> 2); }

std::string Vector3::ToString() const { return StringFormat::Format(kVector3Text, { x, y, z }); }
std::string Vector3::ToString(const std::string& format) const
{
    return StringFormat::Format(kVector3FormattedText, { StringFormat::FormatSingle(x, format), StringFormat::FormatSingle(y, format),
                                                         StringFormat::FormatSingle(z, format) });
}

// Vector4 ------------------------------------------------------------------------------------

float Vector4::operator[](int index) const { return Component<const Vector4, 4>(*this, index, "Invalid Vector4 index!"); }
float& Vector4::operator[](int index) { return Component<Vector4, 4>(*this, index, "Invalid Vector4 index!"); }

bool Vector4::operator==(const Vector4& b) const { return SqrMagnitude(*this - b) < kVectorEqualityThreshold; }
bool Vector4::operator!=(const Vector4& b) const { return SqrMagnitude(*this - b) >= kVectorEqualityThreshold; }

bool Vector4::Equals(const Vector4& o) const
{
    return FloatEquals(x, o.x) && FloatEquals(y, o.y) && FloatEquals(z, o.z) && FloatEquals(w, o.w);
}

int32_t Vector4::GetHashCode() const
{
    return FloatHash(x) ^ (FloatHash(y) << 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}

std::string Vector4::ToString() const { return StringFormat::Format(kFourComponentText, { x, y, z, w }); }

DORVAN_DEFINE_VALUE_TYPE(Vector2, "VornaEngine", "Vector2", kEngineAssemblyName)
{
    // The text is the registered name; renaming the C++ member alone leaves it unchanged.
    c.Field("x", &Vector2::x);
    c.Field("y", &Vector2::y);
}

DORVAN_DEFINE_VALUE_TYPE(Vector3, "VornaEngine", "Vector3", kEngineAssemblyName)
{
    c.Field("x", &Vector3::x);
    c.Field("y", &Vector3::y);
    c.Field("z", &Vector3::z);
}

DORVAN_DEFINE_VALUE_TYPE(Vector4, "VornaEngine", "Vector4", kEngineAssemblyName)
{
    c.Field("x", &Vector4::x);
    c.Field("y", &Vector4::y);
    c.Field("z", &Vector4::z);
    c.Field("w", &Vector4::w);
}
}
