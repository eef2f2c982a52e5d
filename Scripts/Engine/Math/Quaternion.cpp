/*
 * Does quaternion products, point rotation, exact comparison, hashing and text in C++, and hands
 * interpolation, inversion and Euler conversion to the engine. The public functions for the latter
 * forward to private INTERNAL_CALL wrappers, each holding one static call object bound to a
 * registered signature. The engine's Euler calls work in radians, so the degree-based functions
 * convert on the way in or out.
 */
#include "Scripts/Engine/Math/Quaternion.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/StringFormat.h"

namespace VornaEngine
{
Quaternion Quaternion::operator*(const Quaternion& b) const
{
    // Operand order matters: for unit quaternions (a * b) * p matches a * (b * p), and swapping a
    // and b flips the sign of cross terms such as y * b.z - z * b.y.
    return Quaternion(((w * b.x + x * b.w) + y * b.z) - z * b.y,
                      ((w * b.y + y * b.w) + z * b.x) - x * b.z,
                      ((w * b.z + z * b.w) + x * b.y) - y * b.x,
                      ((w * b.w - x * b.x) - y * b.y) - z * b.z);
}

Vector3 Quaternion::operator*(const Vector3& p) const
{
    // Builds the rotation matrix from doubled components, which is a pure rotation for unit
    // quaternions. For (0, 0, 0.7071, 0.7071), zz and wz are both about 1, so (1, 0, 0) turns into
    // (0, 1, 0). An all-zero quaternion leaves p unchanged, because every product vanishes.
    float X = x * 2.0f, Y = y * 2.0f, Z = z * 2.0f;
    float xx = x * X, yy = y * Y, zz = z * Z;
    float xy = x * Y, xz = x * Z, yz = y * Z;
    float wx = w * X, wy = w * Y, wz = w * Z;
    return Vector3((1.0f - (yy + zz)) * p.x + (xy - wz) * p.y + (xz + wy) * p.z,
                   (xy + wz) * p.x + (1.0f - (xx + zz)) * p.y + (yz - wx) * p.z,
                   (xz - wy) * p.x + (yz + wx) * p.y + (1.0f - (xx + yy)) * p.z);
}

bool Quaternion::Equals(const Quaternion& o) const
{
    // Works component by component, so q and -q differ although they rotate alike.
    return FloatEquals(x, o.x) && FloatEquals(y, o.y) && FloatEquals(z, o.z) && FloatEquals(w, o.w);
}

int32_t Quaternion::GetHashCode() const
{
    return FloatHash(x) ^ (FloatHash(y) << 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}

std::string Quaternion::ToString() const { return StringFormat::Format(kFourComponentText, { x, y, z, w }); }

std::string Quaternion::ToString(const std::string& format) const
{
    // The numbers are formatted first and passed as text, so the placeholders carry no format of
    // their own.
    return StringFormat::Format("({0}, {1}, {2}, {3})", { StringFormat::FormatSingle(x, format), StringFormat::FormatSingle(y, format),
                                                          StringFormat::FormatSingle(z, format), StringFormat::FormatSingle(w, format) });
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) { return INTERNAL_CALL_Slerp(a, b, t); }
Quaternion Quaternion::Inverse(const Quaternion& rotation) { return INTERNAL_CALL_Inverse(rotation); }
Vector3 Quaternion::Internal_ToEulerRad(const Quaternion& rotation) { return INTERNAL_CALL_Internal_ToEulerRad(rotation); }
Quaternion Quaternion::Internal_FromEulerRad(const Vector3& euler) { return INTERNAL_CALL_Internal_FromEulerRad(euler); }

Vector3 Quaternion::eulerAngles() const { return Internal_ToEulerRad(*this) * 57.29578f; }

Quaternion Quaternion::Euler(float x, float y, float z)
{
    // Degrees become radians before the engine sees them: 90 turns into about 1.5708.
    return Internal_FromEulerRad(Vector3(x, y, z) * 0.017453292f);
}

// Engine calls: the engine's implementations, registered under these managed names. The engine's
// maths types share the layouts of these value types.
Quaternion Quaternion::INTERNAL_CALL_Slerp(const Quaternion& a, const Quaternion& b, float t)
{
    // Built on the first call and reused. The types in the text must agree with the template
    // arguments, & marking a parameter passed by reference.
    static dorvan::InternalCall<Quaternion(const Quaternion&, const Quaternion&, float)> s_Call(
        "VornaEngine.Quaternion::INTERNAL_CALL_Slerp(VornaEngine.Quaternion&,VornaEngine.Quaternion&,System.Single)");
    return s_Call(a, b, t);
}

Quaternion Quaternion::INTERNAL_CALL_Inverse(const Quaternion& rotation)
{
    static dorvan::InternalCall<Quaternion(const Quaternion&)> s_Call(
        "VornaEngine.Quaternion::INTERNAL_CALL_Inverse(VornaEngine.Quaternion&)");
    return s_Call(rotation);
}

Vector3 Quaternion::INTERNAL_CALL_Internal_ToEulerRad(const Quaternion& rotation)
{
    static dorvan::InternalCall<Vector3(const Quaternion&)> s_Call(
        "VornaEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(VornaEngine.Quaternion&)");
    return s_Call(rotation);
}

Quaternion Quaternion::INTERNAL_CALL_Internal_FromEulerRad(const Vector3& euler)
{
    static dorvan::InternalCall<Quaternion(const Vector3&)> s_Call(
        "VornaEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(VornaEngine.Vector3&)");
    return s_Call(euler);
}

DORVAN_DEFINE_VALUE_TYPE(Quaternion, "VornaEngine", "Quaternion", kEngineAssemblyName)
{
    c.Field("x", &Quaternion::x);
    c.Field("y", &Quaternion::y);
    c.Field("z", &Quaternion::z);
    c.Field("w", &Quaternion::w);
}
}
