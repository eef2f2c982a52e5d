/*
 * Computes closest points, point-in-polygon tests, segment clipping and overlap tests from cross
 * and dot products of edge vectors. Apart from the closest-point function, the tests work on x and
 * z alone. No state is kept between calls, so results depend on the arguments only. The convex
 * inside test and the clipper rely on one winding, in which an interior point gives signedArea2D
 * >= 0 for each edge; the even-odd and overlap tests accept either winding.
 */
#include "Runtime/Navigation/Core/NavGeometry.h"

#include <cmath>

Vector3f closestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    // The dot products place p in the region of a corner, an edge or the face. Corner and edge
    // cases must return first, because the final blend is only right when p projects inside the
    // triangle.
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // va, vb and vc are unnormalised weights of a, b and c. For a (0,0,0), b (4,0,0), c (0,0,4)
    // and p (1,5,1) they are 128, 64 and 64, so the result is (1,0,1).
    const float s = va + vb + vc;
    return a + ab * (vb / s) + ac * (vc / s);
}

float distanceToSegmentSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t)
{
    const float ex = b.x - a.x, ez = b.z - a.z;
    const float len = ex * ex + ez * ez;
    t = 0.0f;
    // A segment without x/z length keeps t = 0, which measures the distance to a and avoids
    // dividing by zero.
    if (len > 0.0f)
        t = (ex * (p.x - a.x) + ez * (p.z - a.z)) / len;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float dx = a.x + t * ex - p.x, dz = a.z + t * ez - p.z;
    return dx * dx + dz * dz;
}

bool heightOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& height)
{
    const Vector3f v0 = c - a, v1 = b - a, v2 = p - a;
    const float dot00 = v0.x * v0.x + v0.z * v0.z;
    const float dot01 = v0.x * v1.x + v0.z * v1.z;
    const float dot02 = v0.x * v2.x + v0.z * v2.z;
    const float dot11 = v1.x * v1.x + v1.z * v1.z;
    const float dot12 = v1.x * v2.x + v1.z * v2.z;
    const float denom = dot00 * dot11 - dot01 * dot01;
    // Zero means the triangle has no area in x/z, as when it stands vertically. The height is left
    // unwritten on every false return.
    if (denom == 0.0f)
        return false;
    const float inv = 1.0f / denom;
    const float u = (dot11 * dot02 - dot01 * dot12) * inv;
    const float v = (dot00 * dot12 - dot01 * dot02) * inv;
    // The tolerance applies to the barycentric weights, so its reach in world units grows with the
    // triangle.
    const float eps = 0.0001f;
    if (u >= -eps && v >= -eps && (u + v) <= 1.0f + eps)
    {
        height = a.y + v0.y * u + v1.y * v;
        return true;
    }
    return false;
}

bool isInsideConvexPolygon2D(const Vector3f& p, const Vector3f* vertices, int count)
{
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3f& q = vertices[j];
        const Vector3f& r = vertices[i];
        // Only a strictly smaller product rejects, so points on the border count as inside.
        if ((r.z - q.z) * (p.x - q.x) < (r.x - q.x) * (p.z - q.z))
            return false;
    }
    return true;
}

bool edgeDistancesToPolygon2D(const Vector3f& p, const Vector3f* vertices, int count, float* distances, float* params)
{
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3f& vi = vertices[i];
        const Vector3f& vj = vertices[j];
        // The half-open z comparison counts a vertex level with p for one side only, and also
        // guarantees a nonzero divisor.
        if (((vi.z > p.z) != (vj.z > p.z)) && (p.x < (vj.x - vi.x) * (p.z - vi.z) / (vj.z - vi.z) + vi.x))
            inside = !inside;
        // Edge j runs from vertex j to i, so the first pass fills the last slot.
        distances[j] = distanceToSegmentSqr2D(p, vj, vi, params[j]);
    }
    return inside;
}

bool clipSegmentByPolygon2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* vertices, int count,
                            float& tmin, float& tmax, int& entryEdge, int& exitEdge)
{
    tmin = 0.0f;
    tmax = 1.0f;
    entryEdge = exitEdge = -1;
    const float dirX = p1.x - p0.x, dirZ = p1.z - p0.z;
    for (int j = 0; j < count; ++j)
    {
        const Vector3f& v = vertices[j];
        const Vector3f& w = vertices[(j + 1) % count];
        const float ex = w.x - v.x, ez = w.z - v.z;
        const float d = dirZ * ex - dirX * ez;
        const float n = ez * (p0.x - v.x) - ex * (p0.z - v.z);
        // A segment parallel to the edge never crosses it: it is wholly outside when n is
        // negative, otherwise this edge sets no limit.
        if (std::fabs(d) < 1e-8f)
        {
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / d;
        // Along the segment the signed area is n - t * d, so negative d means entering and
        // positive d leaving. Crossing a square from x = 0 to 2 with a segment from x = -1 to 3
        // gives tmin 0.25 and tmax 0.75.
        if (d < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                entryEdge = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else if (t < tmax)
        {
            tmax = t;
            exitEdge = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

namespace
{
void projectPolygon(float axisX, float axisZ, const Vector3f* vertices, int count, float& lo, float& hi)
{
    lo = hi = axisX * vertices[0].x + axisZ * vertices[0].z;
    for (int i = 1; i < count; ++i)
    {
        const float d = axisX * vertices[i].x + axisZ * vertices[i].z;
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
    }
}

bool separatedOnEdgeNormals(const Vector3f* edges, int edgeCount, const Vector3f* a, int countA, const Vector3f* b, int countB)
{
    const float eps = 0.0001f;
    for (int i = 0, j = edgeCount - 1; i < edgeCount; j = i++)
    {
        const float ex = edges[i].x - edges[j].x, ez = edges[i].z - edges[j].z;
        float aMin, aMax, bMin, bMax;
        projectPolygon(ez, -ex, a, countA, aMin, aMax);
        projectPolygon(ez, -ex, b, countB, bMin, bMax);
        // The axis is not normalised, so the tolerance shrinks in world units as the edge gets
        // longer.
        if (bMax < aMin + eps || aMax - eps < bMin)
            return true;
    }
    return false;
}
}  // namespace

bool polygonsOverlap2D(const Vector3f* a, int countA, const Vector3f* b, int countB)
{
    // Both polygons' normals are needed, since the separating axis may belong to either one. This
    // holds for convex polygons only.
    return !separatedOnEdgeNormals(a, countA, a, countA, b, countB) && !separatedOnEdgeNormals(b, countB, a, countA, b, countB);
}

int sideOfBounds(const Vector3f& p, const Vector3f& boundsMin, const Vector3f& boundsMax)
{
    // The upper bound is exclusive and the lower inclusive, so a point on a border shared by two
    // adjacent rectangles is inside just one.
    const int xs = p.x >= boundsMax.x ? 1 : (p.x < boundsMin.x ? -1 : 0);
    const int zs = p.z >= boundsMax.z ? 1 : (p.z < boundsMin.z ? -1 : 0);
    static const int kSides[3][3] = {
        // zs = -1, 0, +1
        {5, 4, 3},  // xs = -1
        {6, 255, 2},
        {7, 0, 1},  // xs = +1
    };
    return kSides[xs + 1][zs + 1];
}
