/*
 * Passes the managed maths calls on to the engine's quaternion, matrix and box routines. What is
 * added here is small: a clamp, a normalisation and the locals that hold a result. No state is
 * kept between calls, and inputs are taken by value or const reference.
 */
#include "Runtime/Scripting/MathInternalCalls.h"

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    // Both comparisons are false for NaN, so it reaches Slerp unchanged; 1.5 becomes 1 and -0.2
    // becomes 0.
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    return Slerp(a, b, t);
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf& rotation)
{
    // This inverts unit rotations only: for one of length 2, the product with its conjugate has
    // length 4 instead of 1.
    return Conjugate(rotation);
}

Vector3f Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf& rotation)
{
    const float length = Magnitude(rotation);
    // Normalised first, so (0, 0, 0, 2) gives the angles of (0, 0, 0, 1); the threshold keeps a
    // near-zero length out of the division.
    const Quaternionf unit = length < 1e-5f ? Quaternionf::Identity() : rotation / length;
    Vector3f angles;
    QuaternionToEuler(unit, angles);
    return angles;
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f& euler)
{
    return EulerToQuaternion(euler);
}

Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f& m)
{
    Matrix4x4f result;
    Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(m, result);
    return result;
}

bool Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(const Matrix4x4f& in, Matrix4x4f& out)
{
    return Matrix4x4f::Invert(in, out);
}

Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose(const Matrix4x4f& m)
{
    // Transpose works in place, so it runs on a copy of the caller's matrix.
    Matrix4x4f result = m;
    result.Transpose();
    return result;
}

bool Matrix4x4_CUSTOM_get_isIdentity(const Matrix4x4f& m)
{
    return m.IsIdentity(1e-5f);
}

Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix4x4f result;
    result.SetTRS(position, rotation, scale);
    return result;
}

Matrix4x4f Matrix4x4_CUSTOM_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetOrtho(left, right, bottom, top, zNear, zFar);
    return result;
}

Matrix4x4f Matrix4x4_CUSTOM_Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetPerspective(fov, aspect, zNear, zFar);
    return result;
}

bool Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(const AABB& bounds, const Vector3f& point)
{
    return bounds.ContainsPoint(point);
}

float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(const AABB& bounds, const Vector3f& point)
{
    // The helper takes the point first, the reverse of this call's order.
    return SqrDistancePointAABB(point, bounds);
}

bool Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay(const Ray& ray, const AABB& bounds, float& distance)
{
    return IntersectRayAABB(ray, bounds, distance);
}
