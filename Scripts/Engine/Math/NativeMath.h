/*
 * Carries values across the engine boundary by copying their bytes: every ToNative and FromNative
 * overload is LayoutCast with its target type fixed. No field is converted or reordered, so a
 * change to a managed type's fields must be matched in its native twin.
 */
#pragma once

// The managed value types share their memory layout with the engine's native maths types; these
// convert between the two for the engine calls.

#include <cstring>
#include <type_traits>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Scripting/MathInternalCalls.h"
#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Math/Ray.h"

namespace VornaEngine
{
template<class To, class From>
To LayoutCast(const From& from)
{
    // Catches a size mismatch at compile time, but not fields of equal size in a different order.
    static_assert(sizeof(To) == sizeof(From), "managed and native layouts differ");
    // Copying an object byte by byte is only defined for trivially copyable types.
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(static_cast<void*>(&to), &from, sizeof(To));
    return to;
}

inline Vector3f ToNative(const Vector3& v) { return LayoutCast<Vector3f>(v); }
inline Quaternionf ToNative(const Quaternion& q) { return LayoutCast<Quaternionf>(q); }
inline Matrix4x4f ToNative(const Matrix4x4& m) { return LayoutCast<Matrix4x4f>(m); }
inline AABB ToNative(const Bounds& b) { return LayoutCast<AABB>(b); }
// The leading :: picks the engine's global Ray, since plain Ray here means the managed one.
inline ::Ray ToNative(const Ray& r) { return LayoutCast<::Ray>(r); }
inline Vector3 FromNative(const Vector3f& v) { return LayoutCast<Vector3>(v); }
inline Quaternion FromNative(const Quaternionf& q) { return LayoutCast<Quaternion>(q); }
inline Matrix4x4 FromNative(const Matrix4x4f& m) { return LayoutCast<Matrix4x4>(m); }
}
