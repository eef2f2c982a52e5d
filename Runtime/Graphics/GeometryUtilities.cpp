/*
 * Bounds, intersection, clipping and sphere-fitting helpers, and the builder that widens a line
 * strip into pairs of vertices. The plane tests treat a negative distance as outside, so plane
 * normals point inwards. The frustum routines share one corner order: 0-3 go round the near face,
 * 4-7 round the far one, and k + 4 lies behind k. ClipFrustumPolygons and
 * CalculateClippedScreenBounds both pass their polygons through ClipPolygonByPlane.
 * BuildLineStripVertices splits a strip between a four-lane block path and a one-point tail, whose
 * arithmetic must stay in step. Nothing is kept between calls.
 */
#include "Runtime/Graphics/GeometryUtilities.h"

#include "Runtime/Core/GfxKernels/SimdFloat4.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
// Marks an untouched box in MinMaxAABB and "no plane found yet" in DistanceToPlanesMax.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// extents'[i] = sum over j of abs(M[i][j] * e[j]) for the 3x3 part of a matrix.
template <typename Matrix>
Vector3f TransformExtents(const Matrix& m, const Vector3f& e)
{
    // A corner is the center plus or minus each extent, so the farthest reach along an output axis
    // adds the absolute terms. Extents (1, 1, 1) turned 45 degrees about z become about (1.414,
    // 1.414, 1): the result encloses the turned box but is larger than it.
    Vector3f result;
    for (int i = 0; i < 3; ++i)
        result[i] = std::fabs(m.Get(i, 0) * e.x) + std::fabs(m.Get(i, 1) * e.y) + std::fabs(m.Get(i, 2) * e.z);
    return result;
}

// Half the box's size measured along the plane normal. Normal (0.6, 0.8, 0) with extents (1, 2, 3)
// gives 0.6 + 1.6 = 2.2.
float ProjectedRadius(const Plane& plane, const Vector3f& extents)
{
    return std::fabs(plane.normal.x) * extents.x + std::fabs(plane.normal.y) * extents.y + std::fabs(plane.normal.z) * extents.z;
}

// Center distance plus radius is the distance of the corner deepest on the inner side, so the box
// is outside only when that corner is. A center at -2 with radius 2.2 gives 0.2 and the box is
// kept; a box that just touches the plane (0) is kept too.
bool IsOnOuterSide(const AABB& box, const Plane& plane)
{
    return plane.GetDistanceToPoint(box.m_Center) + ProjectedRadius(plane, box.m_Extents) < 0.0f;
}

// The point with perspective divide; the origin when w is (nearly) 0.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    // MultiplyPoint3 leaves out the bottom row, so w is computed here. With a bottom row of (0, 0,
    // 0, 1), w is 1 and the divide changes nothing.
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return m.MultiplyPoint3(p) / w;
}

// Weighting both ends makes t = 0 and t = 1 return the end points themselves. t is not clamped, so
// values outside 0..1 extrapolate.
Vector3f Lerp(const Vector3f& from, const Vector3f& to, float t) { return to * t + from * (1.0f - t); }

double Determinant(const float rows[4][4])
{
    // Filled column by column, the layout in which BuildLineStripBlock reads m_Data. A matrix and
    // its transpose have the same determinant, so the result does not hinge on this order.
    float data[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            data[c * 4 + r] = rows[r][c];
    return Matrix4x4f(data).GetDeterminant();
}

// Polygons stored back to back: points, and each polygon's point count.
struct PolygonList
{
    std::vector<Vector3f> points;
    std::vector<int> counts;

    void Clear()
    {
        points.clear();
        counts.clear();
    }
    // The polygon must not view this list's own points, since inserting a vector's own range into
    // itself is undefined. That is why clipping goes from one list into another.
    void Add(std::span<const Vector3f> polygon)
    {
        points.insert(points.end(), polygon.begin(), polygon.end());
        counts.push_back(static_cast<int>(polygon.size()));
    }
};

// The part of the ray p - s * direction, s in [0, 1e30], inside the box (slabs z, y, x). Returns the
// exit parameter, or the entry one when the exit lies behind p; false when the ray misses.
bool ClipBackwardRayToBox(const Vector3f& p, const Vector3f& direction, const MinMaxAABB& box, Vector3f& end)
{
    float entry = 0.0f;
    float exit = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        // Negated so that the parameter grows against the direction, as the ray runs.
        const float d = -direction[axis];
        if (std::fabs(d) <= 1e-10f)
        {
            // Parallel to this slab: no division is possible, and the ray misses unless p already
            // lies between the two sides.
            if (p[axis] < box.m_Min[axis] || p[axis] > box.m_Max[axis])
                return false;
            continue;
        }
        const float t1 = (box.m_Min[axis] - p[axis]) / d;
        const float t2 = (box.m_Max[axis] - p[axis]) / d;
        // The sign of d decides which side is met first, so min and max sort the two. With a slab
        // 0..10, p at 4 and direction +1, d is -1, t1 is 4 and t2 is -6: entry stays 0, exit
        // becomes 4 and the end lands on 0.
        entry = std::max(entry, std::min(t1, t2));
        exit = std::min(exit, std::max(t1, t2));
        if (entry > exit)
            return false;
    }
    if (exit >= 0.0f)
        end = p - direction * exit;
    else if (entry >= 0.0f)
        end = p - direction * entry;
    else
        return false;
    return true;
}
} // namespace

// Starts inverted, so the first point merged in replaces both corners without a special case.
MinMaxAABB::MinMaxAABB() : m_Min(kInfinity, kInfinity, kInfinity), m_Max(-kInfinity, -kInfinity, -kInfinity) {}

// Looks for the exact infinities the constructor sets, on all three axes of one corner. A box with
// finite but swapped corners does not count as empty.
bool MinMaxAABB::IsEmpty() const
{
    return (m_Min.x == kInfinity && m_Min.y == kInfinity && m_Min.z == kInfinity) ||
           (m_Max.x == -kInfinity && m_Max.y == -kInfinity && m_Max.z == -kInfinity);
}

// Walks round the min-z face, then the max-z face, in the order GetFrustumPoints uses. For k = 6,
// x is max, (6 & 3) = 2 makes y max, and z is max, so the corner is m_Max.
void MinMaxAABB::GetCorners(Vector3f corners[8]) const
{
    for (int k = 0; k < 8; ++k)
    {
        const bool maxX = k == 1 || k == 2 || k == 5 || k == 6;
        const bool maxY = (k & 3) == 2 || (k & 3) == 3;
        corners[k] = Vector3f(maxX ? m_Max.x : m_Min.x, maxY ? m_Max.y : m_Min.y, k >= 4 ? m_Max.z : m_Min.z);
    }
}

// For matrices without perspective: no divide by w takes place. The result may be the same object
// as box, because each field is read before it is overwritten.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& result)
{
    const Vector3f extents = TransformExtents(matrix, box.m_Extents);
    result.m_Center = matrix.MultiplyPoint3(box.m_Center);
    result.m_Extents = extents;
}

void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    const Vector3f extents = TransformExtents(r, box.m_Extents);
    result.m_Center = r.MultiplyVector3(box.m_Center) + position;
    result.m_Extents = extents;
}

// Undoes the overload above in reverse order: position is subtracted first, then the rotation is
// undone. The conjugate equals the inverse only for a unit quaternion.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f inverse;
    QuaternionToMatrix3x3(Conjugate(rotation), inverse);
    const Vector3f extents = TransformExtents(inverse, box.m_Extents);
    result.m_Center = inverse.MultiplyVector3(box.m_Center - position);
    result.m_Extents = extents;
}

// Bounds the eight transformed corners instead of adding absolute terms. It agrees with
// TransformAABB up to rounding, at the cost of eight point transforms instead of one.
void TransformAABBSlow(const AABB& box, const Matrix4x4f& matrix, AABB& result)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    MinMaxAABB bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    result.m_Center = (bounds.m_Max + bounds.m_Min) * 0.5f;
    result.m_Extents = (bounds.m_Max - bounds.m_Min) * 0.5f;
}

MinMaxAABB MergeAABBs(const MinMaxAABB& a, const MinMaxAABB& b)
{
    MinMaxAABB result;
    if (!a.IsEmpty())
        result = a;
    // An empty b has to be skipped: sorting its inverted infinities with the inner Min and Max
    // would turn it into a box over all space. The sorting also accepts a b whose corners are
    // swapped, while a is taken as it is. Two empty boxes give an empty result.
    if (!b.IsEmpty())
    {
        result.m_Min = Min(result.m_Min, Min(b.m_Min, b.m_Max));
        result.m_Max = Max(result.m_Max, Max(b.m_Min, b.m_Max));
    }
    return result;
}

// Separation on a single axis is enough to rule out an overlap. The comparison is strict, so boxes
// that only touch do not intersect: centers 3 apart with extents 1 and 2 fail 3 < 3. The negated
// form also makes a NaN count as no intersection.
bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extents[i] + b.m_Extents[i]))
            return false;
    }
    return true;
}

// As IntersectAABBAABB, but touching counts, so the 3 <= 3 case hits and two zero-size boxes at
// the same place intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extents[i] + b.m_Extents[i]))
            return false;
    }
    return true;
}

// Compares squares to save a root. The test is strict: a sphere that only touches the box misses,
// and a radius of 0 hits nothing.
bool IntersectSphereAABB(const Vector3f& center, float radius, const AABB& box)
{
    return SqrDistancePointAABB(center, box) < radius * radius;
}

// Rejects a box only when it lies wholly behind one single plane. A box outside near an edge or
// corner of the volume can straddle several planes and still pass, so true means "possibly
// visible". With no planes the answer is true.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int planeCount)
{
    for (int i = 0; i < planeCount; ++i)
    {
        if (IsOnOuterSide(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustumPlanes6(const AABB& box, const Plane planes[6]) { return IntersectAABBPlanes(box, planes, 6); }

// Bit i selects planes[i], so the array must reach the highest set bit. Mask 5 tests planes 0 and
// 2 and skips plane 1; mask 0 tests nothing and returns true.
bool IntersectAABBPlanesMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // 64-bit walk, so that a mask with bit 31 set ends instead of wrapping to bit 0.
    for (uint64_t bit = 1, i = 0; bit <= mask; bit <<= 1, ++i)
    {
        if ((mask & bit) != 0 && IsOnOuterSide(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& distance)
{
    return IntersectRayTriangle(ray, a, b, c, distance, 1e-6f);
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& distance,
                          float parallelEpsilon)
{
    // Solves for the hit in the triangle's own coordinates: u is the weight of b, v the weight of
    // c, and the point is inside when both are non-negative and their sum is at most 1. Each is
    // checked as soon as it is known, which skips the remaining work for most misses. On a miss,
    // distance is left untouched.
    const Vector3f edge1 = b - a;
    const Vector3f edge2 = c - a;
    const Vector3f p = Cross(ray.m_Direction, edge2);
    const float determinant = Dot(edge1, p);
    // The absolute value lets hits from both sides count. The determinant shrinks with the
    // triangle: perpendicular edges of 0.0005 met head-on by a unit direction give 2.5e-7, below
    // the 1e-6 that the shorter overload passes, so small triangles need a smaller epsilon here.
    if (std::fabs(determinant) < parallelEpsilon)
        return false;
    const float inverse = 1.0f / determinant;
    const Vector3f fromA = ray.m_Origin - a;
    const float u = Dot(fromA, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(fromA, edge1);
    const float v = Dot(ray.m_Direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(edge2, q) * inverse;
    if (t < 0.0f)
        return false;
    // Measured in lengths of the ray direction, so it is a true distance only for a unit
    // direction.
    distance = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float distance;
    return IntersectRayTriangle(ray, a, b, c, distance);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& distance)
{
    const float denominator = Dot(plane.normal, ray.m_Direction);
    if (std::fabs(denominator) < 1e-6f)
        return false;
    // Plane y = 2 is normal (0, 1, 0) with distance -2. From y = 5 going straight down, (-5 + 2) /
    // -1 = 3. The value is written even when the plane lies behind the origin and the result is
    // false; an origin on the plane gives 0, also false.
    distance = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / denominator;
    return distance > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f segment = b - a;
    // This is the difference between the two ends' plane distances, since segment is not
    // normalised. Below 1e-6 the segment counts as parallel even if its ends lie on different
    // sides.
    const float denominator = Dot(plane.normal, segment);
    if (std::fabs(denominator) < 1e-6f)
        return false;
    const float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = a + segment * t;
    return true;
}

// Of the planes the point is behind, picks the one it is nearest to and returns that distance as a
// positive number. Distances -3, -1 and 4 give 1. Planes the point is in front of are ignored, and
// a point behind none gives 0.
float DistanceToPlanesMax(const Vector3f& point, const Plane* planes, int planeCount)
{
    float nearestOutside = -kInfinity;
    for (int i = 0; i < planeCount; ++i)
    {
        const float d = planes[i].GetDistanceToPoint(point);
        if (d < 0.0f)
            nearestOutside = std::max(nearestOutside, d);
    }
    return nearestOutside == -kInfinity ? 0.0f : -nearestOutside;
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

// Sends the corners of the clip cube, -1 to 1 on all three axes, back through the inverse
// projection. Depth -1 supplies corners 0-3 and depth 1 corners 4-7.
void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    const Matrix4x4f& m = clipToWorld;
    for (int k = 0; k < 8; ++k)
    {
        const float sx = (k == 1 || k == 2 || k == 5 || k == 6) ? 1.0f : -1.0f;
        const float sy = ((k & 3) >= 2) ? 1.0f : -1.0f;
        const float sz = k >= 4 ? 1.0f : -1.0f;
        corners[k] = ProjectPoint(m, Vector3f(sx, sy, sz));
    }
}

void InterpolateFrustumCorners(const Vector3f corners[8], Vector3f result[8], float nearFraction, float farFraction)
{
    for (int k = 0; k < 4; ++k)
    {
        // Both ends are copied before either slot is written, so result may be the same array as
        // corners. With corner depths 1 and 101, fractions 0.1 and 0.5 give 11 and 51.
        const Vector3f nearCorner = corners[k];
        const Vector3f farCorner = corners[k + 4];
        result[k] = Lerp(nearCorner, farCorner, nearFraction);
        result[k + 4] = Lerp(nearCorner, farCorner, farFraction);
    }
}

void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& center, float& radius)
{
    // A sphere through p satisfies s = 2 * dot(center, p) + (radius^2 - |center|^2), with s the
    // squared length of p. Four points make a linear system, solved by Cramer's rule: dx, dy and
    // dz are a with one column replaced by s.
    float a[4][4], dx[4][4], dy[4][4], dz[4][4], c[4][4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& p = points[i];
        const float s = SqrMagnitude(p);
        const float rowA[4] = {p.x, p.y, p.z, 1.0f};
        const float rowDx[4] = {s, p.y, p.z, 1.0f};
        const float rowDy[4] = {p.x, s, p.z, 1.0f};
        const float rowDz[4] = {p.x, p.y, s, 1.0f};
        const float rowC[4] = {s, p.x, p.y, p.z};
        std::copy(rowA, rowA + 4, a[i]);
        std::copy(rowDx, rowDx + 4, dx[i]);
        std::copy(rowDy, rowDy + 4, dy[i]);
        std::copy(rowDz, rowDz + 4, dz[i]);
        std::copy(rowC, rowC + 4, c[i]);
    }
    // Must not be zero, so the four points may not lie in one plane.
    const double detA = Determinant(a);
    center = Vector3f(float(Determinant(dx)), float(Determinant(dy)), float(Determinant(dz))) * float(0.5 / detA);
    // c has s in the first column instead of the last, which flips the determinant's sign and
    // turns the addition into a subtraction. For points on the unit sphere round the origin, s is
    // 1, the center comes out as 0 and the quotient as -1, so the radius is 1.
    radius = std::sqrt(SqrMagnitude(center) - float(Determinant(c) / detA));
}

void CalculateFrustumBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius)
{
    const Vector3f p0 = corners[0], p1 = corners[3], p2 = corners[5], p3 = corners[7];

    // Corners 5 and 7 are opposite on the far face, so their midpoint is its center. With
    // half-sizes 1 near and 10 far at depth 9, the far corners are at squared distance 200 and the
    // near ones at 83, so this sphere suffices. Only four corners are examined; the others match
    // them when the frustum is symmetric about its axis.
    center = (p2 + p3) * 0.5f;
    float sqrRadius = SqrMagnitude(p2 - center);
    if (SqrMagnitude(p0 - center) <= sqrRadius && SqrMagnitude(p1 - center) <= sqrRadius)
    {
        radius = std::sqrt(sqrRadius);
        return;
    }
    center = (p0 + p1) * 0.5f;
    sqrRadius = SqrMagnitude(p0 - center);
    if (SqrMagnitude(p2 - center) <= sqrRadius && SqrMagnitude(p3 - center) <= sqrRadius)
    {
        radius = std::sqrt(sqrRadius);
        return;
    }
    // A long, narrow frustum needs the sphere through the near and far corners together. With
    // half-sizes 1 and 2 at depth 10, the center lies 5.3 behind the near face and the radius is
    // about 5.49.
    const Vector3f points[4] = {p0, p1, p2, p3};
    CalculateSphereFrom4Points(points, center, radius);
}

void CalculateFrustumPyramidPoints(const Matrix4x4f& matrix, Vector3f points[5], float distance, float ratio)
{
    // ratio is depth over half-width, and must not be zero: distance 10 and ratio 2 give a base 10
    // wide at local z = 10. Point 0 is the apex; points 1-4 go round the base.
    const float h = distance / ratio;
    points[0] = matrix.GetPosition();
    points[1] = matrix.MultiplyPoint3(Vector3f(-h, -h, distance));
    points[2] = matrix.MultiplyPoint3(Vector3f(h, -h, distance));
    points[3] = matrix.MultiplyPoint3(Vector3f(h, h, distance));
    points[4] = matrix.MultiplyPoint3(Vector3f(-h, h, distance));
}

bool ClipPolygonByPlane(std::span<const Vector3f> polygon, const Plane& plane, std::vector<Vector3f>& result,
                        std::vector<Vector3f>& crossings)
{
    // Cleared before the polygon is read, so polygon must not view result. crossings is only
    // appended to, which lets a caller collect the crossings of several polygons.
    result.clear();
    if (polygon.size() <= 2)
        return false;
    const size_t count = polygon.size();
    bool fromOutside = plane.GetDistanceToPoint(polygon[0]) < 0.0f;
    // Walks the edges, emitting the crossing before the end point so that the outline keeps its
    // order. A vertex on the plane counts as inside. For a square with distances 1, 1, -1, -1 the
    // output is vertex 1, two crossings, then vertex 0.
    for (size_t k = 0; k < count; ++k)
    {
        const Vector3f& from = polygon[k];
        const Vector3f& to = polygon[(k + 1) % count];
        const bool toOutside = plane.GetDistanceToPoint(to) < 0.0f;
        Vector3f crossing;
        if (fromOutside != toOutside && IntersectSegmentPlane(from, to, plane, crossing))
        {
            result.push_back(crossing);
            crossings.push_back(crossing);
        }
        if (!toOutside)
            result.push_back(to);
        fromOutside = toOutside;
    }
    return !result.empty();
}

void ClipFrustumPolygons(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                         std::vector<Vector3f>& points)
{
    // Normals point into the box: the first plane gives y - min.y, which is negative below the
    // box.
    const Plane boxPlanes[6] = {
        {Vector3f(0, 1, 0), -box.m_Min.y}, {Vector3f(0, -1, 0), box.m_Max.y},
        {Vector3f(1, 0, 0), -box.m_Min.x}, {Vector3f(-1, 0, 0), box.m_Max.x},
        {Vector3f(0, 0, 1), -box.m_Min.z}, {Vector3f(0, 0, -1), box.m_Max.z},
    };
    // Each row goes round one face of the frustum, in the corner order of GetFrustumPoints.
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};

    PolygonList current;
    for (const auto& face : kFaces)
    {
        const Vector3f quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
        current.Add(quad);
    }

    PolygonList next;
    std::vector<Vector3f> clipped;
    std::vector<Vector3f> crossings;
    for (int planeIndex = 0; planeIndex < 6; ++planeIndex)
    {
        next.Clear();
        // Cleared per plane, not per polygon, so that the crossings of the whole body gather into
        // one cap, which the later planes then clip too. Their order follows the faces rather than
        // the cap's outline, and shared edges add theirs twice; that is acceptable because only
        // points, not outlines, leave this function.
        crossings.clear();
        size_t start = 0;
        for (int count : current.counts)
        {
            const std::span<const Vector3f> polygon(current.points.data() + start, count);
            start += count;
            if (ClipPolygonByPlane(polygon, boxPlanes[planeIndex], clipped, crossings))
                next.Add(clipped);
        }
        // The crossings close the cut this plane made; the last plane's cut is not needed.
        if (planeIndex < 5 && !crossings.empty())
            next.Add(crossings);
        // The clipped set becomes the next plane's input. Two lists are needed because the spans
        // above view current while next grows.
        std::swap(current, next);
    }

    // Nothing of the frustum's surface is left inside the box, so points stays as the caller
    // passed it.
    if (current.counts.empty())
        return;
    points.reserve(points.size() + current.points.size() * 2);
    for (const Vector3f& p : current.points)
    {
        points.push_back(p);
        // Adds the place where the ray from p against the direction leaves the box, so that the
        // point set also spans the part of the box behind the frustum along that direction.
        Vector3f end;
        if (ClipBackwardRayToBox(p, direction, box, end))
            points.push_back(end);
    }
}

void CalculateClippedScreenBounds(std::span<const Vector3f> vertices, std::span<const int> polygonVertexCounts,
                                  const Plane& plane, const Matrix4x4f& matrix, MinMaxAABB& bounds)
{
    std::vector<Vector3f> clipped;
    std::vector<Vector3f> crossings;
    size_t start = 0;
    for (int count : polygonVertexCounts)
    {
        // start never passes the end, because each earlier count was checked the same way, so the
        // subtraction cannot wrap. After a bad count, the polygons already handled still
        // contribute to the bounds.
        if (count < 0 || static_cast<size_t>(count) > vertices.size() - start)
        {
            ReportError("CalculateClippedScreenBounds: polygon vertex counts exceed the vertices given", __LINE__);
            break;
        }
        const std::span<const Vector3f> polygon = vertices.subspan(start, count);
        start += count;
        crossings.clear();
        if (!ClipPolygonByPlane(polygon, plane, clipped, crossings))
            continue;
        for (const Vector3f& p : clipped)
            bounds.Encapsulate(ProjectPoint(matrix, p));
    }
    // Limits x and y to the screen and leaves z alone. If nothing survived the clipping, an empty
    // box passes through unchanged, since infinity stays the larger minimum and -infinity the
    // smaller maximum.
    bounds.m_Min.x = std::max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::min(bounds.m_Max.y, 1.0f);
}

uint32_t SampleColorGradient(const uint32_t* gradient, uint32_t position)
{
    const uint32_t kLowBytes = 0x00FF00FFu;
    const uint32_t kHighBytes = 0xFF00FF00u;
    // position holds the entry number above bit 16 and the blend fraction in bits 8-15; the lowest
    // byte is ignored. The entry after index is read even for a fraction of 0, so the table needs
    // one more colour than the highest index.
    const uint32_t index = position >> 16;
    const uint32_t f = (position >> 8) & 255u;
    const uint32_t a = gradient[index];
    const uint32_t b = gradient[index + 1];
    // Blends two channels per multiplication, since alternate bytes leave room for the product.
    // From 0x10 to 0x20 with f = 128 gives 0x18. Falling channels make the difference wrap, which
    // cancels in the sum or lands on bits the mask drops. The high pair is shifted down first, so
    // the product by f lands back in place without a shift.
    const uint32_t low = ((a & kLowBytes) + ((((b & kLowBytes) - (a & kLowBytes)) * f) >> 8)) & kLowBytes;
    const uint32_t high = ((a & kHighBytes) + f * (((b >> 8) & kLowBytes) - ((a >> 8) & kLowBytes))) & kHighBytes;
    return low | high;
}

namespace
{
    using simd::Float4;
    static_assert(sizeof(Vector3f) == 12 && sizeof(LineStripVertex) == 24, "the four-point path stores packed floats");
    typedef int32_t LineInt4 __attribute__((vector_size(16)));

    // Clamped to 0..1, then x 255 + 0.5 truncated.
    inline uint8_t LineColorChannel(float value)
    {
        // The clamp comes first because converting a float that does not fit the byte is
        // undefined. 0.5 becomes 128.
        value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        return static_cast<uint8_t>(value * 255.0f + 0.5f);
    }

    inline Float4 LineSqrt(Float4 v)
    {
#if defined(__SSE__)
        // A correctly rounded root, as std::sqrt gives; an approximate one would make the blocks
        // differ from the tail.
        return (Float4)_mm_sqrt_ps((__m128)v);
#elif defined(__aarch64__)
        return (Float4)vsqrtq_f32((float32x4_t)v);
#else
        return Float4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
    }

    // Lane-wise a < b ? a : b and a > b ? a : b, as Min and Max of Vector3f.
    inline Float4 LineMin(Float4 a, Float4 b)
    {
#if defined(__SSE__)
        return (Float4)_mm_min_ps((__m128)a, (__m128)b);
#else
        const LineInt4 mask = a < b;
        return (Float4)(((LineInt4)a & mask) | ((LineInt4)b & ~mask));
#endif
    }
    inline Float4 LineMax(Float4 a, Float4 b)
    {
#if defined(__SSE__)
        return (Float4)_mm_max_ps((__m128)a, (__m128)b);
#else
        const LineInt4 mask = a > b;
        return (Float4)(((LineInt4)a & mask) | ((LineInt4)b & ~mask));
#endif
    }

    // Lanes of a where mask is set, else of b.
    inline Float4 LineSelect(LineInt4 mask, Float4 a, Float4 b)
    {
        return (Float4)(((LineInt4)a & mask) | ((LineInt4)b & ~mask));
    }

    // The strip's constants, in the form the per-point steps use.
    struct LineStripState
    {
        // Points into the caller's parameters, so the state must not outlive the call that built
        // it.
        const Matrix4x4f* matrix;
        const uint32_t* gradient;
        float start[4];  // colours as 0..1 floats
        float end[4];
        float startWidth, endWidth;
        // At least 1, as strips of fewer than two points are turned away; it divides the point
        // index to give t.
        float last;      // count - 1
    };

    // Points from first to count - 1, one at a time; the last point keeps the direction of the one
    // before it.
    void BuildLineStripTail(const LineStripState& s, const Vector3f* points, int first, int count,
                            LineStripVertex* out, MinMaxAABB& bounds)
    {
        const Matrix4x4f& m = *s.matrix;
        Vector3f p = m.MultiplyPoint3(points[first]);
        Vector3f d(0.0f, 0.0f, 0.0f);
        // The tail may hold just the strip's last point, which has no segment after it. With 5
        // points the blocks take 0-3, and point 4 gets its direction from point 3 here.
        if (first > 0)
        {
            const Vector3f previous = m.MultiplyPoint3(points[first - 1]);
            d = Vector3f(previous.x - p.x, previous.y - p.y, previous.z - p.z);
        }
        for (int i = first; i < count; ++i)
        {
            Vector3f next = p;
            if (i + 1 < count)
            {
                next = m.MultiplyPoint3(points[i + 1]);
                d = Vector3f(p.x - next.x, p.y - next.y, p.z - next.z);
            }
            // The side in the view plane: x and y of p x d, unit length unless it vanishes (a segment
            // along the view axis).
            float sideX = p.y * d.z - p.z * d.y;
            // For p = (0, 0, 5) and next = (1, 0, 5), d is (-1, 0, 0) and the side (0, -5) becomes
            // (0, -1): the strip widens across the segment as seen from the origin.
            float sideY = p.z * d.x - p.x * d.z;
            const float lengthSquared = sideX * sideX + sideY * sideY;
            // Avoids 0 / 0. The side then stays zero and both vertices of the pair fall on the
            // point itself.
            if (lengthSquared != 0.0f)
            {
                const float length = std::sqrt(lengthSquared);
                sideX /= length;
                sideY /= length;
            }
            const float t = static_cast<float>(i) / s.last;
            const float oneMinusT = 1.0f - t;
            // With 5 points and widths 1 and 3, point 1 has t = 0.25, width 1.5 and half-width
            // 0.75.
            const float halfWidth = (oneMinusT * s.startWidth + t * s.endWidth) * 0.5f;
            const float offsetX = sideX * halfWidth;
            const float offsetY = sideY * halfWidth;

            // 262143 is 4 * 65536 - 1, so t = 1 samples entry 3 with fraction 255 and reads up to
            // entry 4: the gradient must hold five colours.
            ColorRGBA32 color;
            if (s.gradient != nullptr)
                color = ColorRGBA32::FromUInt32(SampleColorGradient(s.gradient, static_cast<uint32_t>(t * 262143.0f)));
            else
                color = ColorRGBA32(LineColorChannel(oneMinusT * s.start[0] + t * s.end[0]),
                                    LineColorChannel(oneMinusT * s.start[1] + t * s.end[1]),
                                    LineColorChannel(oneMinusT * s.start[2] + t * s.end[2]),
                                    LineColorChannel(oneMinusT * s.start[3] + t * s.end[3]));

            // Two vertices per point, so the output needs room for 2 * count.
            LineStripVertex* pair = out + 2 * i;
            pair[0].position = Vector3f(p.x - offsetX, p.y - offsetY, p.z);
            pair[0].color = color;
            pair[0].uv = Vector2f(t, 1.0f);
            pair[1].position = Vector3f(p.x + offsetX, p.y + offsetY, p.z);
            pair[1].color = color;
            pair[1].uv = Vector2f(t, 0.0f);
            // The bounds take the points as given, before the matrix and without the line's width.
            bounds.Encapsulate(points[i]);
            p = next;
        }
    }

    // Four points from memory as x, y and z lanes.
    inline void LoadLinePoints(const Vector3f* points, Float4& x, Float4& y, Float4& z)
    {
        // Four packed points are 12 floats, so three loads cover them exactly and read nothing
        // beyond the fourth point. In the shuffles, 0-3 pick from the first operand and 4-7 from
        // the second.
        const Float4 a = simd::LoadFloat4(&points[0].x);  // x0 y0 z0 x1
        const Float4 b = simd::LoadFloat4(&points[1].y);  // y1 z1 x2 y2
        const Float4 c = simd::LoadFloat4(&points[2].z);  // z2 x3 y3 z3
        const Float4 ab = __builtin_shufflevector(a, b, 0, 3, 6, 1);  // x0 x1 x2 y0
        const Float4 bc = __builtin_shufflevector(b, c, 0, 3, 6, 1);  // y1 y2 y3 z1
        x = __builtin_shufflevector(ab, c, 0, 1, 2, 5);
        y = __builtin_shufflevector(ab, bc, 3, 4, 5, 6);
        // The last two lanes are fillers that the next shuffle replaces with z2 and z3.
        z = __builtin_shufflevector(a, bc, 2, 7, 0, 0);
        z = __builtin_shufflevector(z, c, 0, 1, 4, 7);
    }
} // namespace

namespace
{
    // Points per block of the four-lane path: their camera-space positions wait on the stack, so that
    // each point's successor is an unaligned load away.
    const int kLineStripBlock = 64;

    // Two floats of a register to memory. The SSE forms are stores without a shuffle, and the compiler
    // leaves them as they are rather than merging neighbours into shuffled 16-byte stores.
    inline void StoreLow2(float* destination, Float4 v)
    {
#if defined(__SSE__)
        _mm_storel_pi(reinterpret_cast<__m64*>(destination), (__m128)v);
#else
        std::memcpy(destination, &v, 2 * sizeof(float));
#endif
    }
    inline void StoreHigh2(float* destination, Float4 v)
    {
#if defined(__SSE__)
        _mm_storeh_pi(reinterpret_cast<__m64*>(destination), (__m128)v);
#else
        std::memcpy(destination, reinterpret_cast<const char*>(&v) + 2 * sizeof(float), 2 * sizeof(float));
#endif
    }

    // Points first .. first + length - 1 (length a multiple of 4), four lanes at a time, each with the
    // arithmetic of the one-point tail so that the results are the same; the point after the block
    // must exist.
    void BuildLineStripBlock(const LineStripState& s, const Vector3f* points, int first, int length,
                             LineStripVertex* output, Float4 bounds[6])
    {
        // The load of the successors reads one float past the block, so each row needs a slot for
        // the following point. Four extra floats instead of one keep the rows at multiples of 16
        // bytes.
        alignas(16) float camera[3][kLineStripBlock + 4];
        const float* m = s.matrix->m_Data;
        const Float4 m0 = simd::SplatFloat4(m[0]), m1 = simd::SplatFloat4(m[1]), m2 = simd::SplatFloat4(m[2]);
        const Float4 m4 = simd::SplatFloat4(m[4]), m5 = simd::SplatFloat4(m[5]), m6 = simd::SplatFloat4(m[6]);
        const Float4 m8 = simd::SplatFloat4(m[8]), m9 = simd::SplatFloat4(m[9]), m10 = simd::SplatFloat4(m[10]);
        const Float4 m12 = simd::SplatFloat4(m[12]), m13 = simd::SplatFloat4(m[13]), m14 = simd::SplatFloat4(m[14]);
        for (int k = 0; k < length; k += 4)
        {
            Float4 x, y, z;
            LoadLinePoints(points + first + k, x, y, z);
            bounds[0] = LineMin(bounds[0], x);
            bounds[1] = LineMin(bounds[1], y);
            bounds[2] = LineMin(bounds[2], z);
            bounds[3] = LineMax(bounds[3], x);
            bounds[4] = LineMax(bounds[4], y);
            bounds[5] = LineMax(bounds[5], z);
            // The brackets fix the order of the additions. Another order could round differently
            // and leave a visible step where the blocks meet the tail.
            simd::StoreFloat4(&camera[0][k], ((m0 * x + m4 * y) + m8 * z) + m12);
            simd::StoreFloat4(&camera[1][k], ((m1 * x + m5 * y) + m9 * z) + m13);
            simd::StoreFloat4(&camera[2][k], ((m2 * x + m6 * y) + m10 * z) + m14);
        }
        // Successor of the block's last point. It exists because the strip's last point is left to
        // the tail.
        const Vector3f after = s.matrix->MultiplyPoint3(points[first + length]);
        camera[0][length] = after.x;
        camera[1][length] = after.y;
        camera[2][length] = after.z;

        const Float4 one = simd::SplatFloat4(1.0f), half = simd::SplatFloat4(0.5f), zero = simd::SplatFloat4(0.0f);
        const Float4 last = simd::SplatFloat4(s.last);
        Float4 index = Float4{0.0f, 1.0f, 2.0f, 3.0f} + simd::SplatFloat4(static_cast<float>(first));
        for (int k = 0; k < length; k += 4)
        {
            const Float4 px = simd::LoadFloat4(&camera[0][k]);
            const Float4 py = simd::LoadFloat4(&camera[1][k]);
            const Float4 pz = simd::LoadFloat4(&camera[2][k]);
            // Loading one float further lines each lane up with its successor, giving the tail's p
            // - next.
            const Float4 dx = px - simd::LoadFloat4(&camera[0][k + 1]);
            const Float4 dy = py - simd::LoadFloat4(&camera[1][k + 1]);
            const Float4 dz = pz - simd::LoadFloat4(&camera[2][k + 1]);
            Float4 sideX = py * dz - pz * dy;
            Float4 sideY = pz * dx - px * dz;
            const Float4 lengthSquared = sideX * sideX + sideY * sideY;
            // Where the length vanishes, division by 1 leaves the side as it is.
            const Float4 sideLength = LineSelect(lengthSquared != zero, LineSqrt(lengthSquared), one);
            sideX /= sideLength;
            sideY /= sideLength;

            const Float4 t = index / last;
            index += simd::SplatFloat4(4.0f);
            const Float4 oneMinusT = one - t;
            const Float4 halfWidth =
                (oneMinusT * simd::SplatFloat4(s.startWidth) + t * simd::SplatFloat4(s.endWidth)) * half;
            const Float4 offsetX = sideX * halfWidth;
            const Float4 offsetY = sideY * halfWidth;

            LineInt4 color;
            if (s.gradient != nullptr)
            {
                // Truncates like the tail's cast. The table lookup has no four-lane form here, so
                // each lane is sampled on its own.
                const LineInt4 position = __builtin_convertvector(t * simd::SplatFloat4(262143.0f), LineInt4);
                for (int lane = 0; lane < 4; ++lane)
                    color[lane] = static_cast<int32_t>(SampleColorGradient(s.gradient, static_cast<uint32_t>(position[lane])));
            }
            else
            {
                // Byte channels and t in 0..1 stay in 0..1, so the tail's clamp changes nothing here.
                const Float4 scale = simd::SplatFloat4(255.0f);
                // Each channel is at most 255.5 before truncation, so it fits its byte and the
                // shifted parts cannot overlap. Channel 0 ends up in the lowest byte, channel 3 in
                // the highest.
                color = __builtin_convertvector(
                    (oneMinusT * simd::SplatFloat4(s.start[0]) + t * simd::SplatFloat4(s.end[0])) * scale + half, LineInt4);
                color |= __builtin_convertvector(
                             (oneMinusT * simd::SplatFloat4(s.start[1]) + t * simd::SplatFloat4(s.end[1])) * scale + half,
                             LineInt4) << 8;
                color |= __builtin_convertvector(
                             (oneMinusT * simd::SplatFloat4(s.start[2]) + t * simd::SplatFloat4(s.end[2])) * scale + half,
                             LineInt4) << 16;
                color |= __builtin_convertvector(
                             (oneMinusT * simd::SplatFloat4(s.start[3]) + t * simd::SplatFloat4(s.end[3])) * scale + half,
                             LineInt4) << 24;
            }
            // Reinterprets the bits without converting them, so that the colours can go through
            // the float shuffles beside z.
            const Float4 colorBits = (Float4)color;

            // Per point, two vertices of 6 floats: (ax ay) (pz color) (t 1), then (bx by) (pz color) (t 0).
            const Float4 ax = px - offsetX, ay = py - offsetY, bx = px + offsetX, by = py + offsetY;
            // Pairs x with y per point: a01 is ax0 ay0 ax1 ay1, so its low half belongs to point 0
            // and its high half to point 1. The pairs below follow the same pattern.
            const Float4 a01 = __builtin_shufflevector(ax, ay, 0, 4, 1, 5);
            const Float4 a23 = __builtin_shufflevector(ax, ay, 2, 6, 3, 7);
            const Float4 b01 = __builtin_shufflevector(bx, by, 0, 4, 1, 5);
            const Float4 b23 = __builtin_shufflevector(bx, by, 2, 6, 3, 7);
            const Float4 zc01 = __builtin_shufflevector(pz, colorBits, 0, 4, 1, 5);
            const Float4 zc23 = __builtin_shufflevector(pz, colorBits, 2, 6, 3, 7);
            const Float4 u101 = __builtin_shufflevector(t, one, 0, 4, 1, 5);
            const Float4 u123 = __builtin_shufflevector(t, one, 2, 6, 3, 7);
            const Float4 u001 = __builtin_shufflevector(t, zero, 0, 4, 1, 5);
            const Float4 u023 = __builtin_shufflevector(t, zero, 2, 6, 3, 7);
            // Four points fill 48 floats, eight vertices of six. Low halves of the 01 registers
            // write point 0 (floats 0-11), high halves point 1 (12-23); the 23 registers do the
            // same for points 2 and 3.
            float* out = &output[2 * (first + k)].position.x;
            StoreLow2(out + 0, a01), StoreLow2(out + 2, zc01), StoreLow2(out + 4, u101);
            StoreLow2(out + 6, b01), StoreLow2(out + 8, zc01), StoreLow2(out + 10, u001);
            StoreHigh2(out + 12, a01), StoreHigh2(out + 14, zc01), StoreHigh2(out + 16, u101);
            StoreHigh2(out + 18, b01), StoreHigh2(out + 20, zc01), StoreHigh2(out + 22, u001);
            StoreLow2(out + 24, a23), StoreLow2(out + 26, zc23), StoreLow2(out + 28, u123);
            StoreLow2(out + 30, b23), StoreLow2(out + 32, zc23), StoreLow2(out + 34, u023);
            StoreHigh2(out + 36, a23), StoreHigh2(out + 38, zc23), StoreHigh2(out + 40, u123);
            StoreHigh2(out + 42, b23), StoreHigh2(out + 44, zc23), StoreHigh2(out + 46, u023);
        }
    }
} // namespace

// Sets up the shared constants, runs the blocks and then the tail. Fewer than two points write
// nothing and leave the bounds alone. The bounds are extended, not reset, and must not be null.
void BuildLineStripVertices(const LineStripParams& params, const Vector3f* points, int count)
{
    if (count < 2)
        return;
    LineStripState s;
    s.matrix = &params.matrix;
    s.gradient = params.gradient;
    const ColorRGBA32 from = params.m_StartColor, to = params.m_EndColor;
    const uint8_t fromBytes[4] = {from.r, from.g, from.b, from.a};
    const uint8_t toBytes[4] = {to.r, to.g, to.b, to.a};
    for (int c = 0; c < 4; ++c)
    {
        s.start[c] = fromBytes[c] / 255.0f;
        s.end[c] = toBytes[c] / 255.0f;
    }
    s.startWidth = params.startWidth;
    s.endWidth = params.endWidth;
    s.last = static_cast<float>(count - 1);
    MinMaxAABB& bounds = *params.bounds;

    // Every point that has a successor goes four at a time, as far as whole fours reach; the rest,
    // and always the last point, one by one.
    const int grouped = (count - 1) / 4 * 4;
    // 70 points give 69 / 4 * 4 = 68: one block of 64, one of 4, and points 68 and 69 in the tail.
    // Up to 4 points go wholly through the tail.
    if (grouped > 0)
    {
        // Every lane starts from the caller's box, so merging the lanes afterwards cannot shrink
        // it.
        Float4 box[6] = {simd::SplatFloat4(bounds.m_Min.x), simd::SplatFloat4(bounds.m_Min.y),
                         simd::SplatFloat4(bounds.m_Min.z), simd::SplatFloat4(bounds.m_Max.x),
                         simd::SplatFloat4(bounds.m_Max.y), simd::SplatFloat4(bounds.m_Max.z)};
        for (int first = 0; first < grouped; first += kLineStripBlock)
            BuildLineStripBlock(s, points, first, std::min(kLineStripBlock, grouped - first), params.output, box);
        for (int lane = 0; lane < 4; ++lane)
        {
            bounds.m_Min = Min(bounds.m_Min, Vector3f(box[0][lane], box[1][lane], box[2][lane]));
            bounds.m_Max = Max(bounds.m_Max, Vector3f(box[3][lane], box[4][lane], box[5][lane]));
        }
    }
    // Runs even when whole fours cover the other points, because the last point has no successor
    // for a block to load.
    BuildLineStripTail(s, points, grouped, count, params.output, bounds);
}


