#include "Runtime/Graphics/GeometryUtilities.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// extents'[i] = sum over j of abs(M[i][j] * e[j]) for the 3x3 part of a matrix.
template <typename Matrix>
Vector3f TransformExtents(const Matrix& m, const Vector3f& e)
{
    Vector3f result;
    for (int i = 0; i < 3; ++i)
        result[i] = std::fabs(m.Get(i, 0) * e.x) + std::fabs(m.Get(i, 1) * e.y) + std::fabs(m.Get(i, 2) * e.z);
    return result;
}

float ProjectedRadius(const Plane& plane, const Vector3f& extents)
{
    return std::fabs(plane.normal.x) * extents.x + std::fabs(plane.normal.y) * extents.y + std::fabs(plane.normal.z) * extents.z;
}

bool IsOnOuterSide(const AABB& box, const Plane& plane)
{
    return plane.GetDistanceToPoint(box.m_Center) + ProjectedRadius(plane, box.m_Extents) < 0.0f;
}

// The point with perspective divide; the origin when w is (nearly) 0.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return m.MultiplyPoint3(p) / w;
}

Vector3f Lerp(const Vector3f& from, const Vector3f& to, float t) { return to * t + from * (1.0f - t); }

double Determinant(const float rows[4][4])
{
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
        const float d = -direction[axis];
        if (std::fabs(d) <= 1e-10f)
        {
            if (p[axis] < box.m_Min[axis] || p[axis] > box.m_Max[axis])
                return false;
            continue;
        }
        const float t1 = (box.m_Min[axis] - p[axis]) / d;
        const float t2 = (box.m_Max[axis] - p[axis]) / d;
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

MinMaxAABB::MinMaxAABB() : m_Min(kInfinity, kInfinity, kInfinity), m_Max(-kInfinity, -kInfinity, -kInfinity) {}

bool MinMaxAABB::IsEmpty() const
{
    return (m_Min.x == kInfinity && m_Min.y == kInfinity && m_Min.z == kInfinity) ||
           (m_Max.x == -kInfinity && m_Max.y == -kInfinity && m_Max.z == -kInfinity);
}

void MinMaxAABB::GetCorners(Vector3f corners[8]) const
{
    for (int k = 0; k < 8; ++k)
    {
        const bool maxX = k == 1 || k == 2 || k == 5 || k == 6;
        const bool maxY = (k & 3) == 2 || (k & 3) == 3;
        corners[k] = Vector3f(maxX ? m_Max.x : m_Min.x, maxY ? m_Max.y : m_Min.y, k >= 4 ? m_Max.z : m_Min.z);
    }
}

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

void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f inverse;
    QuaternionToMatrix3x3(Conjugate(rotation), inverse);
    const Vector3f extents = TransformExtents(inverse, box.m_Extents);
    result.m_Center = inverse.MultiplyVector3(box.m_Center - position);
    result.m_Extents = extents;
}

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
    if (!b.IsEmpty())
    {
        result.m_Min = Min(result.m_Min, Min(b.m_Min, b.m_Max));
        result.m_Max = Max(result.m_Max, Max(b.m_Min, b.m_Max));
    }
    return result;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extents[i] + b.m_Extents[i]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extents[i] + b.m_Extents[i]))
            return false;
    }
    return true;
}

bool IntersectSphereAABB(const Vector3f& center, float radius, const AABB& box)
{
    return SqrDistancePointAABB(center, box) < radius * radius;
}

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
    const Vector3f edge1 = b - a;
    const Vector3f edge2 = c - a;
    const Vector3f p = Cross(ray.m_Direction, edge2);
    const float determinant = Dot(edge1, p);
    if (std::fabs(determinant) < 1e-6f)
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
    distance = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / denominator;
    return distance > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f segment = b - a;
    const float denominator = Dot(plane.normal, segment);
    if (std::fabs(denominator) < 1e-6f)
        return false;
    const float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = a + segment * t;
    return true;
}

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
        const Vector3f nearCorner = corners[k];
        const Vector3f farCorner = corners[k + 4];
        result[k] = Lerp(nearCorner, farCorner, nearFraction);
        result[k + 4] = Lerp(nearCorner, farCorner, farFraction);
    }
}

void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& center, float& radius)
{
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
    const double detA = Determinant(a);
    center = Vector3f(float(Determinant(dx)), float(Determinant(dy)), float(Determinant(dz))) * float(0.5 / detA);
    radius = std::sqrt(SqrMagnitude(center) - float(Determinant(c) / detA));
}

void CalculateFrustumBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius)
{
    const Vector3f p0 = corners[0], p1 = corners[3], p2 = corners[5], p3 = corners[7];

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
    const Vector3f points[4] = {p0, p1, p2, p3};
    CalculateSphereFrom4Points(points, center, radius);
}

void CalculateFrustumPyramidPoints(const Matrix4x4f& matrix, Vector3f points[5], float distance, float ratio)
{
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
    result.clear();
    if (polygon.size() <= 2)
        return false;
    const size_t count = polygon.size();
    bool fromOutside = plane.GetDistanceToPoint(polygon[0]) < 0.0f;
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
    const Plane boxPlanes[6] = {
        {Vector3f(0, 1, 0), -box.m_Min.y}, {Vector3f(0, -1, 0), box.m_Max.y},
        {Vector3f(1, 0, 0), -box.m_Min.x}, {Vector3f(-1, 0, 0), box.m_Max.x},
        {Vector3f(0, 0, 1), -box.m_Min.z}, {Vector3f(0, 0, -1), box.m_Max.z},
    };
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
        std::swap(current, next);
    }

    if (current.counts.empty())
        return;
    points.reserve(points.size() + current.points.size() * 2);
    for (const Vector3f& p : current.points)
    {
        points.push_back(p);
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
    bounds.m_Min.x = std::max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::min(bounds.m_Max.y, 1.0f);
}

uint32_t SampleColorGradient(const uint32_t* gradient, uint32_t position)
{
    const uint32_t kLowBytes = 0x00FF00FFu;
    const uint32_t kHighBytes = 0xFF00FF00u;
    const uint32_t index = position >> 16;
    const uint32_t f = (position >> 8) & 255u;
    const uint32_t a = gradient[index];
    const uint32_t b = gradient[index + 1];
    const uint32_t low = ((a & kLowBytes) + ((((b & kLowBytes) - (a & kLowBytes)) * f) >> 8)) & kLowBytes;
    const uint32_t high = ((a & kHighBytes) + f * (((b >> 8) & kLowBytes) - ((a >> 8) & kLowBytes))) & kHighBytes;
    return low | high;
}

namespace
{
    // Clamped to 0..1, then x 255 + 0.5 truncated.
    inline uint8_t LineColorChannel(float value)
    {
        value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        return static_cast<uint8_t>(value * 255.0f + 0.5f);
    }
} // namespace

void BuildLineStripVertices(const LineStripParams& params, const Vector3f* points, int count)
{
    if (count < 2)
        return;
    const Matrix4x4f& m = params.matrix;
    LineStripVertex* out = params.output;
    MinMaxAABB& bounds = *params.bounds;
    const float start[4] = {params.startColor.r / 255.0f, params.startColor.g / 255.0f,
                            params.startColor.b / 255.0f, params.startColor.a / 255.0f};
    const float end[4] = {params.endColor.r / 255.0f, params.endColor.g / 255.0f, params.endColor.b / 255.0f,
                          params.endColor.a / 255.0f};
    const float last = static_cast<float>(count - 1);

    Vector3f p = m.MultiplyPoint3(points[0]);
    Vector3f d(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        // Each point is transformed once: the next one is carried over to the following step.
        Vector3f next = p;
        if (i + 1 < count)
        {
            next = m.MultiplyPoint3(points[i + 1]);
            d = Vector3f(p.x - next.x, p.y - next.y, p.z - next.z);
        }
        // The side in the view plane: x and y of p x d, unit length unless it vanishes (a segment
        // along the view axis).
        float sideX = p.y * d.z - p.z * d.y;
        float sideY = p.z * d.x - p.x * d.z;
        const float lengthSquared = sideX * sideX + sideY * sideY;
        if (lengthSquared != 0.0f)
        {
            const float length = std::sqrt(lengthSquared);
            sideX /= length;
            sideY /= length;
        }
        const float t = static_cast<float>(i) / last;
        const float halfWidth = ((1.0f - t) * params.startWidth + t * params.endWidth) * 0.5f;
        const float offsetX = sideX * halfWidth;
        const float offsetY = sideY * halfWidth;

        ColorRGBA32 color;
        if (params.gradient != nullptr)
            color = ColorRGBA32::FromUInt32(SampleColorGradient(params.gradient, static_cast<uint32_t>(t * 262143.0f)));
        else
            color = ColorRGBA32(LineColorChannel((1.0f - t) * start[0] + t * end[0]),
                                LineColorChannel((1.0f - t) * start[1] + t * end[1]),
                                LineColorChannel((1.0f - t) * start[2] + t * end[2]),
                                LineColorChannel((1.0f - t) * start[3] + t * end[3]));

        out[0].position = Vector3f(p.x - offsetX, p.y - offsetY, p.z);
        out[0].color = color;
        out[0].uv = Vector2f(t, 1.0f);
        out[1].position = Vector3f(p.x + offsetX, p.y + offsetY, p.z);
        out[1].color = color;
        out[1].uv = Vector2f(t, 0.0f);
        out += 2;
        bounds.Encapsulate(points[i]);
        p = next;
    }
}
