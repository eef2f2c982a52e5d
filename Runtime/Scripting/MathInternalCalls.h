#pragma once

// The engine's maths calls behind the managed value types Quaternion, Matrix4x4 and Bounds. The
// managed types share these native layouts, so managed callers pass their values by address and
// receive results by value (or through the out reference).

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

// t is clamped to 0..1 (NaN passes through); shortest arc.
Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// The conjugate, not divided by the squared length.
Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf& rotation);
// Radians, each in [0, 2pi); a rotation shorter than 1e-5 counts as the identity.
Vector3f Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf& rotation);
Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f& euler);

// The all-zero matrix when the input is singular.
Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f& m);
bool Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(const Matrix4x4f& in, Matrix4x4f& out);
Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose(const Matrix4x4f& m);
bool Matrix4x4_CUSTOM_get_isIdentity(const Matrix4x4f& m);
Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f& position, const Quaternionf& rotation,
                                              const Vector3f& scale);
Matrix4x4f Matrix4x4_CUSTOM_Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
// fov in degrees.
Matrix4x4f Matrix4x4_CUSTOM_Perspective(float fov, float aspect, float zNear, float zFar);

bool Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(const AABB& bounds, const Vector3f& point);
float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(const AABB& bounds, const Vector3f& point);
// distance receives the entry distance, negative when the origin is inside.
bool Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay(const Ray& ray, const AABB& bounds, float& distance);
