#pragma once

#include "Runtime/Core/Math/Vector3.h"

// Small geometric functions shared by the navigation queries. Unless a name says 3D they work in the
// x/z plane and ignore y. Polygons are arrays of vertex positions.

Vector3f closestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Squared x/z distance from p to segment a-b; t receives the clamped parameter of the nearest point.
float distanceToSegmentSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t);

// True when p lies over triangle a, b, c (with a small tolerance); height receives the surface y there.
bool heightOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& height);

bool isInsideConvexPolygon2D(const Vector3f& p, const Vector3f* vertices, int count);

// Even-odd inside test plus, for every edge i (vertex i to i + 1), its squared distance and parameter.
bool edgeDistancesToPolygon2D(const Vector3f& p, const Vector3f* vertices, int count, float* distances, float* params);

// Clips segment p0-p1 by a convex polygon. Edges are -1 when the segment starts (ends) inside.
bool clipSegmentByPolygon2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* vertices, int count,
                            float& tmin, float& tmax, int& entryEdge, int& exitEdge);

// Separating-axis overlap test; polygons that only touch count as apart.
bool polygonsOverlap2D(const Vector3f* a, int countA, const Vector3f* b, int countB);

// Direction 0-7 of p outside the x/z rectangle (0 = +x, counting toward +z), 255 when inside.
int sideOfBounds(const Vector3f& p, const Vector3f& boundsMin, const Vector3f& boundsMax);

// (c.x - a.x)(b.z - a.z) - (b.x - a.x)(c.z - a.z): positive when c lies right of a->b seen from +y.
inline float signedArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}

inline float distanceSqr2D(const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    return dx * dx + dz * dz;
}

inline Vector3f lerp3(const Vector3f& a, const Vector3f& b, float t) { return a + (b - a) * t; }
