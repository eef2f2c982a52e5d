#pragma once

#include <cstdint>
#include <string>

#include "Platform/Dorvan/Registration.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
// Points p on the plane satisfy Dot(normal, p) + distance = 0.
struct Plane
{
    DORVAN_CLASS(Plane)
public:
    Vector3 normal;
    float distance = 0.0f;

    Plane() = default;
    Plane(const Vector3& inNormal, const Vector3& point);
    Plane(const Vector3& inNormal, float inDistance);
    Plane(const Vector3& a, const Vector3& b, const Vector3& c);

    // enter receives the distance along the ray (0 when parallel); true only for a hit in front.
    bool Raycast(const Ray& ray, float& enter) const;
};
}
