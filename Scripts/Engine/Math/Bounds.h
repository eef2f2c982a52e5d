#pragma once

#include <cstdint>
#include <string>

#include "Platform/Dorvan/Registration.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
// Axis-aligned box by center and extents (half the size on each axis); laid out like the engine's
// AABB.
struct Bounds
{
    DORVAN_CLASS(Bounds)
public:
    Vector3 center;
    Vector3 extents;

    Bounds() = default;
    Bounds(const Vector3& inCenter, const Vector3& size) : center(inCenter), extents(size * 0.5f) {}

    Vector3 size() const { return extents * 2.0f; }
    void set_size(const Vector3& value) { extents = value * 0.5f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void set_min(const Vector3& value) { SetMinMax(value, max()); }
    void set_max(const Vector3& value) { SetMinMax(min(), value); }
    void SetMinMax(const Vector3& min, const Vector3& max);
    void Encapsulate(const Vector3& point);
    void Encapsulate(const Bounds& bounds);
    void Expand(float amount);
    void Expand(const Vector3& amount);
    // Touching boxes intersect; false when a NaN takes part.
    bool Intersects(const Bounds& bounds) const;

    // Answered by the engine.
    bool Contains(const Vector3& point) const;
    float SqrDistance(const Vector3& point) const;
    bool IntersectRay(const Ray& ray) const;
    // distance receives the entry distance, negative when the origin is inside.
    bool IntersectRay(const Ray& ray, float& distance) const;

    bool operator==(const Bounds& o) const { return center == o.center && extents == o.extents; }
    bool operator!=(const Bounds& o) const { return !(*this == o); }
    bool Equals(const Bounds& other) const { return center.Equals(other.center) && extents.Equals(other.extents); }
    int32_t GetHashCode() const { return center.GetHashCode() ^ (extents.GetHashCode() << 2); }
    std::string ToString() const;
    std::string ToString(const std::string& format) const;

private:
    static bool INTERNAL_CALL_Internal_Contains(const Bounds& bounds, const Vector3& point);
    static float INTERNAL_CALL_Internal_SqrDistance(const Bounds& bounds, const Vector3& point);
    static bool INTERNAL_CALL_Internal_IntersectRay(const Ray& ray, const Bounds& bounds, float& distance);
};
}
