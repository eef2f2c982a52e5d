#pragma once

#include <cstdint>
#include <string>

#include "Platform/Dorvan/Registration.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
// Origin and a unit direction (zero when the given direction is too short to normalise).
struct Ray
{
    DORVAN_CLASS(Ray)
public:
    Vector3 origin;
    Vector3 direction;

    Ray() = default;
    Ray(const Vector3& inOrigin, const Vector3& inDirection) : origin(inOrigin), direction(inDirection.normalized()) {}

    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
    std::string ToString() const;
};
}
