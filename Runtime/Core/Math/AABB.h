#pragma once

#include "Runtime/Core/Math/Vector3.h"

// Axis-aligned box as center and half sizes (extents, non-negative by use); laid out like the
// managed Bounds.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extents;

    AABB() = default;
    AABB(const Vector3f& center, const Vector3f& extents) : m_Center(center), m_Extents(extents) {}

    Vector3f GetMin() const { return m_Center - m_Extents; }
    Vector3f GetMax() const { return m_Center + m_Extents; }

    // Faces count as inside.
    bool ContainsPoint(const Vector3f& p) const;
    // Grows the box just enough to hold p.
    void Encapsulate(const Vector3f& p);
    // Corner k takes the minus (bit clear) or plus (bit set) extent per axis: bit 0 x, bit 1 y,
    // bit 2 z.
    void GetCorners(Vector3f corners[8]) const;
};

// The box with center and extents 0.
inline const AABB kEmptyAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// Origin and direction (not required to be unit length); laid out like the managed Ray.
struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction;

    Vector3f GetPoint(float distance) const { return m_Origin + m_Direction * distance; }
};

// Squared distance from p to the box; 0 inside.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);

// Slab test. entry is negative when the origin lies inside the box. A zero direction component is
// decided by the infinities it produces.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& entry, float& exit);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& entry);
