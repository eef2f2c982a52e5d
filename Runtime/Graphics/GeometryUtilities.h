#pragma once
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>
#include <span>
#include <vector>

// Small geometric routines on boxes, planes, rays, triangles and frusta shared by culling, lights,
// shadows and the renderers.

// A point p is on the inner side when Dot(normal, p) + distance >= 0.
struct Plane
{
    Vector3f normal;
    float distance;

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

// Box as minimum and maximum corners. The default box is empty (min +infinity, max -infinity), so
// that widening it by anything yields that thing.
struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB();
    MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}

    // Empty when the minimum is +infinity on all axes or the maximum is -infinity on all axes.
    bool IsEmpty() const;
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    // The four corners at min.z (min.x min.y, max.x min.y, max.x max.y, min.x max.y), then the
    // same four at max.z.
    void GetCorners(Vector3f corners[8]) const;
};

// Boxes
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& result);
void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);
// Exact for any matrix (transforms the eight corners), where TransformAABB assumes an affine one.
void TransformAABBSlow(const AABB& box, const Matrix4x4f& matrix, AABB& result);
MinMaxAABB MergeAABBs(const MinMaxAABB& a, const MinMaxAABB& b);
// Boxes that only touch do not intersect; the inclusive form counts them.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectSphereAABB(const Vector3f& center, float radius, const AABB& box);
// False when the box lies wholly on the outer side of any plane.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int planeCount);
bool IntersectAABBFrustumPlanes6(const AABB& box, const Plane planes[6]);
// Tests plane i only when bit i of mask is set; planes holds at least as many planes as the
// highest set bit names.
bool IntersectAABBPlanesMask(const AABB& box, const Plane* planes, uint32_t mask);

// Rays, segments and planes
// Distance along the ray (in direction lengths) to the triangle ABC, either side facing.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& distance);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// The same test, the ray counting as parallel to the triangle (a miss) when the absolute determinant is
// below parallelEpsilon (1e-6 above).
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& distance,
                          float parallelEpsilon);
// False for a ray parallel to the plane (distance untouched) and for a plane behind the origin
// (distance written, not positive).
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& distance);
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point);
// How far the point lies outside the plane it is least outside of; 0 when it is inside all.
float DistanceToPlanesMax(const Vector3f& point, const Plane* planes, int planeCount);
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Frusta. Corners are ordered by the signs of the clip-cube coordinates (x, y, z): 0 (-,-,-),
// 1 (+,-,-), 2 (+,+,-), 3 (-,+,-), then 4 to 7 the same on the far plane, behind 0 to 3.
// The corners of the clip cube under the inverse projection matrix; a corner whose w is 0 is the
// origin.
void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f corners[8]);
// Slices the frustum at nearFraction and farFraction of the way from each near corner to its far
// corner.
void InterpolateFrustumCorners(const Vector3f corners[8], Vector3f result[8], float nearFraction, float farFraction);
void CalculateFrustumBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius);
void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& center, float& radius);
// Apex at the matrix's translation, base the square of half size distance / ratio at depth
// distance (in the matrix's space).
void CalculateFrustumPyramidPoints(const Matrix4x4f& matrix, Vector3f points[5], float distance, float ratio);

// One Sutherland-Hodgman pass: result receives the part of the polygon on the inner side of the
// plane, and every point where an edge crosses the plane is appended to crossings as well. A
// polygon of fewer than three vertices gives nothing. Returns whether anything remains.
bool ClipPolygonByPlane(std::span<const Vector3f> polygon, const Plane& plane, std::vector<Vector3f>& result,
                        std::vector<Vector3f>& crossings);
// Shadow focusing: clips the frustum's faces to the box, then appends to points every surviving
// point and, where the ray from it against direction still passes through the box, the point
// where it leaves the box. points is untouched when nothing of the frustum lies in the box.
void ClipFrustumPolygons(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                         std::vector<Vector3f>& points);
// Clips each polygon (polygonVertexCounts[i] consecutive vertices of vertices) by the plane,
// projects what remains with the perspective divide and widens bounds by it, then limits x and y
// of bounds to [-1, 1].
void CalculateClippedScreenBounds(std::span<const Vector3f> vertices, std::span<const int> polygonVertexCounts,
                                  const Plane& plane, const Matrix4x4f& matrix, MinMaxAABB& bounds);

// Line strips: a polyline drawn as a ribbon of quads facing the camera, two vertices per point in point
// order, drawn with the camera-to-world matrix as world matrix.
struct LineStripVertex
{
    Vector3f position;  // camera space
    ColorRGBA32 color;
    Vector2f uv;        // u runs from 0 at the first point to 1 at the last; v is 1 on one edge, 0 on the other
};

struct LineStripParams
{
    LineStripVertex* output;     // room for 2 x point count vertices
    MinMaxAABB* bounds;          // grown by every input point (not by the ribbon's edges)
    const uint32_t* gradient;    // five packed colours evenly along the line, or null for the two colours
    ColorRGBA32 m_StartColor;
    ColorRGBA32 m_EndColor;
    Matrix4x4f matrix;           // from the points' space to camera space, affine
    float startWidth;            // full widths at the first and the last point
    float endWidth;
};

// Writes 2 x count vertices for the points and grows the bounds by them. Fewer than two points make no
// line: nothing is written and the bounds are left as they are.
void BuildLineStripVertices(const LineStripParams& params, const Vector3f* points, int count);
// A colour between gradient[position >> 16] and the entry after it, at (position >> 8) & 255 / 256 of
// the way; both pairs of bytes of the packed colours are blended at once.
uint32_t SampleColorGradient(const uint32_t* gradient, uint32_t position);

