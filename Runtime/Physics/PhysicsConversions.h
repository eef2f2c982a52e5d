/*
 * Copies vectors and rotations component by component between the two libraries, with no change of
 * axes, handedness or scale, and tests poses for finite numbers.
 */
#pragma once

// Between the engine's vectors and rotations and the physics kit's.

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cmath>

inline physics::Vec3 ToKit(const Vector3f& v) { return physics::Vec3{v.x, v.y, v.z}; }
inline physics::Quat ToKit(const Quaternionf& q) { return physics::Quat{q.x, q.y, q.z, q.w}; }
inline Vector3f FromKit(const physics::Vec3& v) { return Vector3f(v.x, v.y, v.z); }
inline Quaternionf FromKit(const physics::Quat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

// A single NaN or infinity among the seven components makes the pose invalid; the rotation's
// length is not tested.
inline bool IsFinitePose(const Vector3f& position, const Quaternionf& rotation)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
           std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
           std::isfinite(rotation.w);
}
