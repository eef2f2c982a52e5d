/*
 * Builds planes from a point, a distance or three points, and intersects them with rays; every
 * constructor here normalizes the normal.
 */
#include "Scripts/Engine/Math/Plane.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/Mathf.h"

namespace VornaEngine
{
Plane::Plane(const Vector3& inNormal, const Vector3& point)
    : normal(Vector3::Normalize(inNormal)), distance(-Vector3::Dot(normal, point))
{
}

Plane::Plane(const Vector3& inNormal, float inDistance) : normal(Vector3::Normalize(inNormal)), distance(inDistance) {}

Plane::Plane(const Vector3& a, const Vector3& b, const Vector3& c)
    : normal(Vector3::Normalize(Vector3::Cross(b - a, c - a))), distance(-Vector3::Dot(normal, a))
{
}

bool Plane::Raycast(const Ray& ray, float& enter) const
{
    float vdot = Vector3::Dot(ray.direction, normal);
    float ndot = -Vector3::Dot(ray.origin, normal) - distance;
    if (Mathf::Approximately(vdot, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    // For the plane y = 5 (normal up, distance -5), a ray going up from the origin gives 5 / 1 =
    // 5; a plane behind the ray gives a negative value.
    enter = ndot / vdot;
    return enter > 0.0f;
}

DORVAN_DEFINE_VALUE_TYPE(Plane, "VornaEngine", "Plane", kEngineAssemblyName)
{
    c.Field("normal", &Plane::normal);
    c.Field("distance", &Plane::distance);
}
}
