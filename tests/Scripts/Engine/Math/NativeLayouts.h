#pragma once

// The managed maths value types share their memory layouts with the engine's maths types: the maths
// engine calls hand the managed values to the native implementations as they are. The assertions pin
// the shared layouts; the conversions let tests compare managed results with native ones.

#include "Runtime/Scripting/MathInternalCalls.h"
#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Ray.h"

#include <cstring>
#include <type_traits>

namespace mathtest
{
template<class Managed, class Native>
constexpr bool kSameLayout = sizeof(Managed) == sizeof(Native) && alignof(Managed) == alignof(Native) &&
                             std::is_trivially_copyable_v<Managed> && std::is_trivially_copyable_v<Native>;

static_assert(kSameLayout<VornaEngine::Vector3, Vector3f>);
static_assert(kSameLayout<VornaEngine::Quaternion, Quaternionf>);
static_assert(kSameLayout<VornaEngine::Matrix4x4, Matrix4x4f>);
static_assert(kSameLayout<VornaEngine::Bounds, AABB>);
static_assert(kSameLayout<VornaEngine::Ray, ::Ray>);

template<class To, class From>
To LayoutCast(const From& from)
{
    static_assert(kSameLayout<To, From>);
    To to;
    std::memcpy(static_cast<void*>(&to), &from, sizeof(To));
    return to;
}

inline Vector3f ToNative(const VornaEngine::Vector3& v) { return LayoutCast<Vector3f>(v); }
inline Quaternionf ToNative(const VornaEngine::Quaternion& q) { return LayoutCast<Quaternionf>(q); }
inline Matrix4x4f ToNative(const VornaEngine::Matrix4x4& m) { return LayoutCast<Matrix4x4f>(m); }
inline VornaEngine::Vector3 FromNative(const Vector3f& v) { return LayoutCast<VornaEngine::Vector3>(v); }
}  // namespace mathtest
