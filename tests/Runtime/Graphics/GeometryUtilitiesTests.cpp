/*
 * Checks the geometry helpers for boxes, rays, frusta, polygon clipping and line strips, and then
 * the delayed destruction of objects. Most expected values are small enough to work out by hand;
 * long line strips are compared with a plain second implementation, ReferenceLineStrip. The
 * frustum and clipping tests share one corner order, held in kClipCubeCorners. The last tests run
 * on a scripted clock: a test queues calls, moves time forward, and then updates the call manager
 * with a mask that says which point of the frame has been reached.
 */
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <vector>

namespace
{
constexpr float kTolerance = 1e-5f;

// The tolerance is absolute and applies to each component. Tests with longer arithmetic, such as
// those going through an inverted matrix, pass a looser 1e-4, and 0 asks for exact equality.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A quaternion holds the sine and cosine of half the angle, hence the division by 360 instead of
// 180: 90 degrees gives a half angle of 0.785 and the quaternion (0, 0, 0.707, 0.707).
Quaternionf RotationAboutZ(float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternionf(0, 0, std::sin(half), std::cos(half));
}

// Corners 0 to 3 go round the near face at z = -1 and 4 to 7 round the far face in the same order,
// so k and k + 4 are the two ends of one side edge. Tests rely on this by index, for example
// corner 6 being (1, 1, 1).
const Vector3f kClipCubeCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

TEST(GeometryBoxes, TransformMovesTheCenterAndRotatesTheExtents)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    AABB result;

    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(10, 0, -5));
    TransformAABB(box, translation, result);
    ExpectNear(result.m_Center, Vector3f(11, 2, -2));
    ExpectNear(result.m_Extents, Vector3f(1, 2, 3));

    // 90 degrees about z: x goes to y and y to -x.
    TransformAABB(box, Vector3f(0, 0, 1), RotationAboutZ(90), result);
    // The center (1, 2, 3) turns to (-2, 1, 3) and the position then adds 1 to z. The extents swap
    // x and y but stay positive, because they are sizes and not a direction.
    ExpectNear(result.m_Center, Vector3f(-2, 1, 4));
    ExpectNear(result.m_Extents, Vector3f(2, 1, 3));

    // The round trip gives the first box back only because a quarter turn maps axes onto axes. At
    // other angles the box grows each way, as the 45 degree case below shows for one way.
    AABB back;
    InverseTransformAABB(result, Vector3f(0, 0, 1), RotationAboutZ(90), back);
    ExpectNear(back.m_Center, box.m_Center);
    ExpectNear(back.m_Extents, box.m_Extents);

    // 45 degrees: the unit box's extents grow to sqrt(2) in x and y.
    Matrix4x4f rotation;
    rotation.SetTR(Vector3f(0, 0, 0), RotationAboutZ(45));
    TransformAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), rotation, result);
    ExpectNear(result.m_Extents, Vector3f(std::sqrt(2.0f), std::sqrt(2.0f), 1));
}

TEST(GeometryBoxes, SlowTransformBoundsTheTransformedCorners)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), RotationAboutZ(30), Vector3f(2, 1, 0.5f));
    const AABB box(Vector3f(0.5f, -1, 2), Vector3f(1, 2, 3));
    AABB fast, slow;
    TransformAABB(box, m, fast);
    // Both routes must agree even under a non-uniform scale: the box around the eight transformed
    // corners has, on each axis, the sum of the absolute matrix entries times the extents as its
    // extent.
    TransformAABBSlow(box, m, slow);
    ExpectNear(slow.m_Center, fast.m_Center, 1e-4f);
    ExpectNear(slow.m_Extents, fast.m_Extents, 1e-4f);
}

TEST(GeometryBoxes, MinMaxCornersRunRoundTheNearFaceThenTheFar)
{
    // The three sizes differ, so corners with two axes swapped would not match.
    const MinMaxAABB box(Vector3f(-1, -2, -3), Vector3f(1, 2, 3));
    Vector3f corners[8];
    box.GetCorners(corners);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(corners[k], Scale(kClipCubeCorners[k], Vector3f(1, 2, 3))) << k;
}

TEST(GeometryBoxes, MergeIgnoresEmptyBoxes)
{
    const MinMaxAABB empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(MergeAABBs(empty, empty).IsEmpty());

    const MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Each box supplies part of the result: b gives the lowest x and the highest y, a gives the
    // rest. b is also flat in z, from 0.5 to 0.5, which must not count as empty.
    const MinMaxAABB b(Vector3f(-1, 0.5f, 0.5f), Vector3f(0.5f, 3, 0.5f));
    for (const MinMaxAABB& merged : {MergeAABBs(a, empty), MergeAABBs(empty, a)})
    {
        EXPECT_EQ(merged.m_Min, a.m_Min);
        EXPECT_EQ(merged.m_Max, a.m_Max);
    }
    const MinMaxAABB merged = MergeAABBs(a, b);
    EXPECT_EQ(merged.m_Min, Vector3f(-1, 0, 0));
    EXPECT_EQ(merged.m_Max, Vector3f(1, 3, 1));
}

TEST(GeometryBoxes, TouchingBoxesIntersectOnlyInclusively)
{
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Two boxes of extent 1 meet when their centers are 2 apart on an axis. A gap on a single axis
    // is enough to separate them, so 2.01 in x fails both tests although y and z coincide.
    const struct
    {
        Vector3f center;
        bool strict;
        bool inclusive;
    } cases[] = {
        {{2, 0, 0}, false, true},
        {{1.5f, 0.5f, -0.5f}, true, true},
        {{2.01f, 0, 0}, false, false},
        {{0, 0, -2}, false, true},
    };
    for (const auto& c : cases)
    {
        const AABB b(c.center, Vector3f(1, 1, 1));
        EXPECT_EQ(IntersectAABBAABB(a, b), c.strict) << c.center.x << " " << c.center.z;
        EXPECT_EQ(IntersectAABBAABBInclusive(a, b), c.inclusive) << c.center.x << " " << c.center.z;
    }
}

TEST(GeometryBoxes, SphereAndPlaneTests)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // The nearest face is at x = 1, so the distance is 1.5: a radius of 1.6 reaches in, one of 1.5
    // just touches.
    EXPECT_TRUE(IntersectSphereAABB(Vector3f(2.5f, 0, 0), 1.6f, box));
    EXPECT_FALSE(IntersectSphereAABB(Vector3f(2.5f, 0, 0), 1.5f, box)); // touching is not enough
    // The nearest point is on the edge at (1, 1, 0), sqrt(2) or about 1.414 away. Looking at each
    // axis alone would give a distance of 1 and wrongly report a hit.
    EXPECT_FALSE(IntersectSphereAABB(Vector3f(2, 2, 0), 1.4f, box));

    // Inner side x <= 3, then x >= 1.5 (the box reaches 1), then y >= -5.
    const Plane planes[3] = {{Vector3f(-1, 0, 0), 3}, {Vector3f(1, 0, 0), -1.5f}, {Vector3f(0, 1, 0), 5}};
    EXPECT_TRUE(IntersectAABBPlanes(box, planes, 1));
    EXPECT_FALSE(IntersectAABBPlanes(box, planes, 3));
    // Bit i of the mask selects plane i. 0b101 leaves out plane 1, the only one that rejects this
    // box, and an empty mask tests nothing and so accepts.
    EXPECT_TRUE(IntersectAABBPlanesMask(box, planes, 0b101));
    EXPECT_FALSE(IntersectAABBPlanesMask(box, planes, 0b010));
    EXPECT_TRUE(IntersectAABBPlanesMask(box, planes, 0));

    Plane six[6];
    for (Plane& plane : six)
        plane = planes[0];
    EXPECT_TRUE(IntersectAABBFrustumPlanes6(box, six));
    // The rejecting plane goes in the last slot, so a loop that stopped short of six planes would
    // be caught.
    six[5] = planes[1];
    EXPECT_FALSE(IntersectAABBFrustumPlanes6(box, six));
}

TEST(GeometryBoxes, PlaneMaskWithTheTopBitEndsAfterThirtyTwoPlanes)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Plane planes[32];
    for (Plane& plane : planes)
        plane = {Vector3f(1, 0, 0), 5};
    // Only bit 31 is set. A walk that shifts a single 32-bit flag upwards gets 0 after this bit,
    // so it can't rely on the flag growing larger than the mask in order to stop.
    EXPECT_TRUE(IntersectAABBPlanesMask(box, planes, 0x80000000u));
    // Plane 31 now asks for x >= 2 while the box reaches only 1, which proves that the last plane
    // is really tested.
    planes[31] = {Vector3f(1, 0, 0), -2};
    EXPECT_FALSE(IntersectAABBPlanesMask(box, planes, 0xFFFFFFFFu));
}

TEST(GeometryRays, RayTriangle)
{
    const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    const struct
    {
        Ray ray;
        bool hit;
        // Compared only in rows that hit; the 0 in the other rows is a filler.
        float distance;
    } cases[] = {
        {{{0.5f, 0.5f, 3}, {0, 0, -1}}, true, 3},
        {{{0.5f, 0.5f, 3}, {0, 0, -2}}, true, 1.5f},  // in direction lengths
        {{{0.5f, 0.5f, -3}, {0, 0, 1}}, true, 3},     // from the back
        {{{0.5f, 0.5f, 3}, {0, 0, 1}}, false, 0},     // behind the origin
        {{{1.5f, 1.5f, 3}, {0, 0, -1}}, false, 0},    // beyond the hypotenuse
        {{{-0.1f, 0.5f, 3}, {0, 0, -1}}, false, 0},
        {{{0.5f, 0.5f, 3}, {1, 0, 0}}, false, 0},     // parallel
    };
    for (const auto& c2 : cases)
    {
        float distance = -1;
        EXPECT_EQ(IntersectRayTriangle(c2.ray, a, b, c, distance), c2.hit);
        // The overload without a distance must give the same answer for every ray.
        EXPECT_EQ(IntersectRayTriangle(c2.ray, a, b, c), c2.hit);
        if (c2.hit)
            EXPECT_NEAR(distance, c2.distance, kTolerance);
    }
}

TEST(GeometryRays, RayPlaneWritesTheDistanceOnlyWhenNotParallel)
{
    const Plane plane{Vector3f(0, 1, 0), -2}; // y = 2
    float distance = 42;
    EXPECT_FALSE(IntersectRayPlane(Ray{{0, 0, 0}, {1, 0, 0}}, plane, distance));
    // The parallel ray must leave the earlier value in place, which is why the variable starts at
    // a recognisable 42.
    EXPECT_EQ(distance, 42);
    EXPECT_TRUE(IntersectRayPlane(Ray{{0, 0, 0}, {0, 4, 0}}, plane, distance));
    // The distance counts in lengths of the direction: 2 units up with a direction of length 4
    // gives 0.5.
    EXPECT_FLOAT_EQ(distance, 0.5f);
    // From y = 5 going up, the plane lies at (2 - 5) / 1 = -3. That is no hit, yet the distance is
    // still written, so callers must go by the return value and not by a changed distance.
    EXPECT_FALSE(IntersectRayPlane(Ray{{0, 5, 0}, {0, 1, 0}}, plane, distance));
    EXPECT_FLOAT_EQ(distance, -3);
}

TEST(GeometryRays, SegmentPlaneAndDistances)
{
    const Plane plane{Vector3f(0, 0, 1), -1}; // z = 1
    Vector3f point(9, 9, 9);
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(2, 4, 4), plane, point));
    // z runs from 0 to 4 and meets 1 a quarter of the way along, and a quarter of (2, 4, 4) is
    // (0.5, 1, 1).
    ExpectNear(point, Vector3f(0.5f, 1, 1));
    // The first segment stops at z = 0.5, before the plane; the second runs parallel to it.
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 0, 0.5f), plane, point));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(1, 0, 0), plane, point));

    const Plane planes[3] = {{Vector3f(1, 0, 0), 0}, {Vector3f(0, 1, 0), 0}, {Vector3f(0, 0, 1), 0}};
    EXPECT_EQ(DistanceToPlanesMax(Vector3f(1, 2, 3), planes, 3), 0.0f);
    EXPECT_EQ(DistanceToPlanesMax(Vector3f(-1, -4, 3), planes, 3), 1.0f);
    EXPECT_EQ(DistanceToPlanesMax(Vector3f(-1, -4, 3), planes, 0), 0.0f);

    EXPECT_FLOAT_EQ(TriangleArea3D(Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 4, 0)), 6.0f);
}

TEST(GeometryFrusta, IdentityGivesTheClipCube)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    Vector3f corners[8];
    GetFrustumPoints(identity, corners);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(corners[k], kClipCubeCorners[k]) << k;

    // Nothing is set after construction, so the expected origin rests on what the default
    // constructor leaves. If that is all zeros, w comes out as 0 as well, and a plain division by
    // it would give NaN.
    Matrix4x4f zero;
    GetFrustumPoints(zero, corners);
    EXPECT_EQ(corners[6], Vector3f(0, 0, 0));
}

TEST(GeometryFrusta, InverseProjectionGivesTheViewFrustum)
{
    // Looking down -z; near 1 with half size 1, far 3 with half size 3.
    Matrix4x4f projection, inverse;
    projection.SetPerspective(90, 1, 1, 3);
    // GetFrustumPoints carries the clip cube's corners through the matrix it is given, so it needs
    // the inverse projection to arrive in view space. Without an inverse the rest of the test
    // means nothing, hence the ASSERT.
    ASSERT_TRUE(Matrix4x4f::Invert(projection, inverse));
    Vector3f corners[8];
    GetFrustumPoints(inverse, corners);
    ExpectNear(corners[0], Vector3f(-1, -1, -1), 1e-4f);
    ExpectNear(corners[2], Vector3f(1, 1, -1), 1e-4f);
    ExpectNear(corners[6], Vector3f(3, 3, -3), 1e-4f);

    Vector3f slice[8];
    // The two fractions place the new near and far faces along each side edge. At 0.5, corner 0 is
    // halfway between (-1, -1, -1) and (-3, -3, -3), which is (-2, -2, -2); at 1 the far corners
    // stay where they were.
    InterpolateFrustumCorners(corners, slice, 0.5f, 1);
    ExpectNear(slice[0], Vector3f(-2, -2, -2), 1e-4f);
    ExpectNear(slice[4], corners[4], 1e-4f);
}

TEST(GeometryFrusta, BoundingSpheres)
{
    // A cube: corners 5 and 7 span a diagonal of the far face, whose midpoint does not hold the
    // near corners, and likewise the other way round, so the sphere through four points is used.
    Vector3f center;
    float radius;
    CalculateFrustumBoundingSphere(kClipCubeCorners, center, radius);
    ExpectNear(center, Vector3f(0, 0, 0), 1e-4f);
    EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-4f);

    // A long thin frustum: the sphere on the far diagonal holds the near corners.
    Vector3f thin[8];
    // The near corners are at ±0.1 with z = 9 and the far ones at ±10 with z = 10. Half the far
    // diagonal is sqrt(200), about 14.1, while a near corner is only about 1.01 away from (0, 0,
    // 10).
    for (int k = 0; k < 8; ++k)
        thin[k] = k < 4 ? Vector3f(kClipCubeCorners[k].x * 0.1f, kClipCubeCorners[k].y * 0.1f, 9)
                        : Vector3f(kClipCubeCorners[k].x * 10, kClipCubeCorners[k].y * 10, 10);
    CalculateFrustumBoundingSphere(thin, center, radius);
    ExpectNear(center, Vector3f(0, 0, 10));
    EXPECT_NEAR(radius, std::sqrt(200.0f), 1e-4f);

    // Each point is exactly 2 away from (1, 0, 1). They must not all lie in one plane, since four
    // such points don't fix a single sphere; here the second one has y = 2 and the others y = 0.
    const Vector3f points[4] = {{3, 0, 1}, {1, 2, 1}, {1, 0, 3}, {-1, 0, 1}};
    CalculateSphereFrom4Points(points, center, radius);
    ExpectNear(center, Vector3f(1, 0, 1), 1e-4f);
    EXPECT_NEAR(radius, 2, 1e-4f);
}

TEST(GeometryFrusta, PyramidPoints)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    Vector3f points[5];
    CalculateFrustumPyramidPoints(m, points, 4, 2);
    EXPECT_EQ(points[0], Vector3f(1, 2, 3));
    // The apex is the matrix's origin and the base lies 4 along z with a half size of 2. The first
    // base corner is therefore (-2, -2, 4) moved by (1, 2, 3), and the others follow round the
    // base.
    ExpectNear(points[1], Vector3f(-1, 0, 7));
    ExpectNear(points[2], Vector3f(3, 0, 7));
    ExpectNear(points[3], Vector3f(3, 4, 7));
    ExpectNear(points[4], Vector3f(-1, 4, 7));
}

TEST(GeometryClipping, PolygonByPlane)
{
    const Plane plane{Vector3f(1, 0, 0), 0}; // keep x >= 0
    std::vector<Vector3f> result, crossings;

    const Vector3f inside[3] = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
    EXPECT_TRUE(ClipPolygonByPlane(inside, plane, result, crossings));
    ASSERT_EQ(result.size(), 3u);
    // The order starts at the second vertex and ends with the first, which fits a walk over the
    // edges that adds each edge's end point. Code that pairs input and output by index has to
    // allow for this shift.
    EXPECT_EQ(result[0], inside[1]);
    EXPECT_EQ(result[1], inside[2]);
    EXPECT_EQ(result[2], inside[0]);
    EXPECT_TRUE(crossings.empty());

    const Vector3f outside[3] = {{-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}};
    EXPECT_FALSE(ClipPolygonByPlane(outside, plane, result, crossings));
    // The vector still held three points from the call above, so a rejected polygon has to clear
    // it.
    EXPECT_TRUE(result.empty());

    // Two points make no polygon and are refused, even though both are on the kept side.
    const Vector3f line[2] = {{1, 0, 0}, {2, 0, 0}};
    EXPECT_FALSE(ClipPolygonByPlane(line, plane, result, crossings));

    // A square across the plane keeps its right half; both crossings are reported.
    const Vector3f square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    EXPECT_TRUE(ClipPolygonByPlane(square, plane, result, crossings));
    // The edge from (-1, -1) to (1, -1) adds its crossing (0, -1) and then its end point. The next
    // edge adds (1, 1), the top edge adds only its crossing (0, 1), and the left edge adds
    // nothing.
    const Vector3f expected[4] = {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}};
    ASSERT_EQ(result.size(), 4u);
    for (int i = 0; i < 4; ++i)
        ExpectNear(result[i], expected[i]);
    ASSERT_EQ(crossings.size(), 2u);
    ExpectNear(crossings[0], Vector3f(0, -1, 0));
    ExpectNear(crossings[1], Vector3f(0, 1, 0));
}

TEST(GeometryClipping, PolygonsOfManyVerticesFitTheGrowableResult)
{
    // A 300-gon across the plane: more vertices than an 8-bit count or a fixed scratch would hold.
    std::vector<Vector3f> polygon;
    for (int i = 0; i < 300; ++i)
    {
        const float angle = 2 * 3.14159265f * i / 300;
        polygon.emplace_back(std::cos(angle), std::sin(angle), 0);
    }
    std::vector<Vector3f> result, crossings;
    // The plane keeps x >= -0.95. With vertices 1.2 degrees apart, the 31 within 18 degrees of the
    // leftmost point go and two crossings come in, leaving 300 - 31 + 2 = 271 points.
    EXPECT_TRUE(ClipPolygonByPlane(polygon, Plane{Vector3f(1, 0, 0), 0.95f}, result, crossings));
    EXPECT_EQ(crossings.size(), 2u);
    for (const Vector3f& p : result)
        EXPECT_GE(p.x, -0.95f - kTolerance);
    EXPECT_GT(result.size(), 255u);
}

TEST(GeometryClipping, FrustumInsideTheBoxKeepsItsCornersAndAddsTheirExits)
{
    const MinMaxAABB box(Vector3f(-10, -10, -10), Vector3f(10, 10, 10));
    std::vector<Vector3f> points;
    ClipFrustumPolygons(kClipCubeCorners, Vector3f(0, 0, 1), box, points);
    // 6 faces of 4 corners, each followed by the point where the ray back along z leaves the box.
    ASSERT_EQ(points.size(), 48u);
    // Corners sit at the even indices and their exit points at the odd ones, hence the step of
    // two. Each exit keeps the x and y of its corner.
    for (size_t i = 0; i < points.size(); i += 2)
    {
        EXPECT_LE(std::fabs(points[i].x), 1.0f);
        EXPECT_EQ(points[i + 1], Vector3f(points[i].x, points[i].y, -10));
    }
}

TEST(GeometryClipping, FrustumOutsideTheBoxLeavesThePointsUntouched)
{
    const MinMaxAABB box(Vector3f(5, 5, 5), Vector3f(6, 6, 6));
    // The point already in the vector must still be there afterwards: with nothing left after
    // clipping, the call neither clears the vector nor adds to it.
    std::vector<Vector3f> points = {Vector3f(1, 2, 3)};
    ClipFrustumPolygons(kClipCubeCorners, Vector3f(0, 0, 1), box, points);
    ASSERT_EQ(points.size(), 1u);
}

TEST(GeometryClipping, FrustumCutByTheBoxStaysWithinIt)
{
    const MinMaxAABB box(Vector3f(0, -5, -5), Vector3f(5, 5, 5));
    std::vector<Vector3f> points;
    ClipFrustumPolygons(kClipCubeCorners, Vector3f(1, 0, 0), box, points);
    ASSERT_FALSE(points.empty());
    // A default box is empty, so it takes its limits from the points alone. The check above for at
    // least one point matters, because otherwise these limits would mean nothing.
    MinMaxAABB bounds;
    for (const Vector3f& p : points)
        bounds.Encapsulate(p);
    // The box cuts the cube at x = 0. The cube itself ends at x = 1, y = -1 and z = 1, well before
    // the box's other sides at 5 and -5.
    EXPECT_NEAR(bounds.m_Min.x, 0, kTolerance);
    EXPECT_NEAR(bounds.m_Max.x, 1, kTolerance);
    EXPECT_NEAR(bounds.m_Min.y, -1, kTolerance);
    EXPECT_NEAR(bounds.m_Max.z, 1, kTolerance);
}

TEST(GeometryClipping, ScreenBoundsClipProjectAndClamp)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    const Plane keepPositiveZ{Vector3f(0, 0, 1), 0};
    // A triangle half behind the plane, and a square reaching past the screen in x.
    const Vector3f vertices[7] = {{0, 0, -1}, {0.5f, 0, 1}, {0, 0.5f, 1},
                                  {-3, -0.25f, 2}, {0.25f, -0.25f, 2}, {0.25f, 0.25f, 2}, {-3, 0.25f, 2}};
    // The counts split the flat vertex array in order: the first three vertices form the triangle,
    // the next four the square.
    const int counts[2] = {3, 4};
    MinMaxAABB bounds;
    CalculateClippedScreenBounds(vertices, counts, keepPositiveZ, identity, bounds);
    // The triangle is cut at z = 0, through (0.25, 0, 0) and (0, 0.25, 0), which sets the lowest
    // z. Its other corners give the highest x and y of 0.5. The square gives the lowest y and the
    // highest z, and its x of -3 is clamped to the screen edge at -1. Depth is not clamped, as the
    // 2 shows.
    ExpectNear(bounds.m_Min, Vector3f(-1, -0.25f, 0));
    ExpectNear(bounds.m_Max, Vector3f(0.5f, 0.5f, 2));
}

TEST(GeometryClipping, ScreenBoundsRefuseCountsBeyondTheVertices)
{
    ConsoleCapture capture;
    Matrix4x4f identity;
    identity.SetIdentity();
    const Vector3f vertices[3] = {{0, 0, 1}, {0.5f, 0, 1}, {0, 0.5f, 1}};
    // Together the counts ask for six vertices where three exist. The first polygon fits and still
    // shapes the bounds; the second is refused with one message.
    const int counts[2] = {3, 3};
    MinMaxAABB bounds;
    CalculateClippedScreenBounds(vertices, counts, Plane{Vector3f(0, 0, 1), 0}, identity, bounds);
    EXPECT_EQ(capture.LinesContaining("polygon vertex counts exceed the vertices given"), 1);
    EXPECT_EQ(bounds.m_Max, Vector3f(0.5f, 0.5f, 1));
}

// A line strip through the points with the given widths and colours, seen through the matrix.
struct LineStrip
{
    // Holds two vertices for each point. The constructor sizes it beforehand because
    // BuildLineStripVertices writes through a bare pointer and can't grow it.
    std::vector<LineStripVertex> vertices;
    MinMaxAABB bounds;

    LineStrip(const std::vector<Vector3f>& points, const Matrix4x4f& matrix, float startWidth, float endWidth,
              ColorRGBA32 startColor = ColorRGBA32(255, 255, 255, 255),
              ColorRGBA32 endColor = ColorRGBA32(255, 255, 255, 255), const uint32_t* gradient = nullptr)
        : vertices(points.size() * 2)
    {
        LineStripParams params;
        params.output = vertices.data();
        params.bounds = &bounds;
        params.gradient = gradient;
        params.m_StartColor = startColor;
        params.m_EndColor = endColor;
        params.matrix = matrix;
        params.startWidth = startWidth;
        params.endWidth = endWidth;
        BuildLineStripVertices(params, points.data(), static_cast<int>(points.size()));
    }
};

Matrix4x4f Translation(const Vector3f& t)
{
    Matrix4x4f m;
    m.SetTranslate(t);
    return m;
}

TEST(GeometryLineStrips, PairsStraddleEachPointAcrossTheLineWithItsHalfWidth)
{
    // Along x in front of a camera that sits at (0, 0, -5): the side is the camera's y axis.
    const LineStrip strip({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, Translation(Vector3f(0, 0, 5)), 1.0f, 0.0f);
    // The width falls from 1 to 0 over the strip, so the halves are 0.5, 0.25 and 0. The even
    // vertex of a pair is on the +y side with v = 1, the odd one on the -y side with v = 0.
    const float halfWidths[3] = {0.5f, 0.25f, 0.0f};
    const float u[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const LineStripVertex& a = strip.vertices[2 * i];
        const LineStripVertex& b = strip.vertices[2 * i + 1];
        ExpectNear(a.position, Vector3f(float(i), halfWidths[i], 5));
        ExpectNear(b.position, Vector3f(float(i), -halfWidths[i], 5));
        EXPECT_EQ(a.uv, Vector2f(u[i], 1.0f));
        EXPECT_EQ(b.uv, Vector2f(u[i], 0.0f));
    }
}

TEST(GeometryLineStrips, ColoursRunFromStartToEndOrAlongTheGradient)
{
    const std::vector<Vector3f> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const Matrix4x4f toCamera = Translation(Vector3f(0, 0, 5));
    const LineStrip plain(points, toCamera, 1.0f, 1.0f, ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255));
    // Halfway, red and blue are both 127.5, which rounds up to 128.
    const ColorRGBA32 expected[3] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(128, 0, 128, 255),
                                     ColorRGBA32(0, 0, 255, 255)};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(plain.vertices[2 * i].color, expected[i]) << i;
        EXPECT_EQ(plain.vertices[2 * i + 1].color, expected[i]) << i;
    }

    // u = 0, 0.5 and 1 sample at 0, 131071 and 262143: the first colour, then 255/256 of the way from
    // the second to the third, then from the fourth to the fifth.
    const uint32_t gradient[5] = {0x11223344u, 0x00000000u, 0xFFFFFFFFu, 0x80808080u, 0x00FF0000u};
    const LineStrip graded(points, toCamera, 1.0f, 1.0f, ColorRGBA32(), ColorRGBA32(), gradient);
    // Position 262143 is 3 x 65536 + 65535, so it blends from entry 3 to entry 4 with a fraction
    // of 255/256. A byte falling from 0x80 to 0 gives 128 + floor(-127.5) = 0, and one rising from
    // 0x80 to 0xFF gives 128 + floor(126.5) = 254, or 0xFE.
    const uint32_t sampled[3] = {0x11223344u, 0xFEFEFEFEu, 0x00FE0000u};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(graded.vertices[2 * i].color.GetUInt32(), sampled[i]) << i;
        EXPECT_EQ(graded.vertices[2 * i + 1].color.GetUInt32(), sampled[i]) << i;
    }
}

TEST(GeometryLineStrips, GradientSamplesBlendEveryChannelTowardsTheNextEntry)
{
    // The packed blend equals a + floor((b - a) x f / 256) on each byte on its own, rising or falling.
    const uint32_t words[] = {0x00000000u, 0xFFFFFFFFu, 0x01FE7F80u, 0x80017FFEu, 0x12345678u, 0xFEDCBA98u};
    for (uint32_t a : words)
    {
        for (uint32_t b : words)
        {
            // The pair under test sits in entries 1 and 2, which the position's upper bits select.
            // The odd value in entry 0 makes a wrong index show up.
            const uint32_t gradient[5] = {0x55555555u, a, b, 0, 0};
            for (uint32_t f = 0; f < 256; ++f)
            {
                uint32_t expected = 0;
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const int from = int((a >> shift) & 255), to = int((b >> shift) & 255);
                    // The floor is taken on a double because integer division rounds towards zero.
                    // For a step of -1 with f = 1 the quotient is about -0.004, which must become
                    // -1 and not 0.
                    const int channel = from + int(std::floor((to - from) * int(f) / 256.0));
                    expected |= uint32_t(channel) << shift;
                }
                // The low byte of the position is below the blend's resolution.
                const uint32_t position = (1u << 16) | (f << 8) | (f * 7 & 255);
                ASSERT_EQ(SampleColorGradient(gradient, position), expected)
                    << std::hex << a << " " << b << " " << f;
            }
        }
    }
}

TEST(GeometryLineStrips, ASegmentAlongTheViewAxisHasNoWidth)
{
    // The camera at (3, 4, 0) looks down +z at points straight ahead of it.
    const LineStrip strip({{3, 4, 1}, {3, 4, 3}}, Translation(Vector3f(-3, -4, 0)), 2.0f, 2.0f);
    // After the matrix both points are at x = y = 0, so the side vector has length zero. It must
    // not be normalised, since 0 / 0 would put NaN into the positions; both vertices of a pair
    // fall on the point itself.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f onAxis(0, 0, i == 0 ? 1.0f : 3.0f);
        EXPECT_EQ(strip.vertices[2 * i].position, onAxis);
        EXPECT_EQ(strip.vertices[2 * i + 1].position, onAxis);
        EXPECT_FALSE(std::isnan(strip.vertices[2 * i].position.x));
    }
}

TEST(GeometryLineStrips, BoundsHoldTheInputPointsOnly)
{
    // Wide enough for the ribbon to stick out of the points' box; the box is of the points as given,
    // not as the camera sees them.
    const LineStrip strip({{1, 2, 3}, {4, -1, 0}, {-2, 5, 1}}, Translation(Vector3f(10, 10, 10)), 8.0f, 8.0f);
    ExpectNear(strip.bounds.m_Min, Vector3f(-2, -1, 0), 0.0f);
    ExpectNear(strip.bounds.m_Max, Vector3f(4, 5, 3), 0.0f);
    // A loose check that the vertices, unlike the bounds, are in camera space: (1, 2, 3) moves to
    // (11, 12, 13), and the half width of 4 keeps the vertex within the tolerance of 8.
    ExpectNear(strip.vertices[0].position, Vector3f(11, 12, 13), 8.0f);

    // Fewer than two points make no line: nothing written, the bounds as they were.
    for (size_t count : {size_t(0), size_t(1)})
    {
        SCOPED_TRACE(count);
        std::vector<LineStripVertex> vertices(2);
        vertices[0].position = Vector3f(7, 7, 7);
        MinMaxAABB bounds(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
        const Vector3f point(50, 50, 50);
        // The values are matched to the fields by position, so reordering the fields of
        // LineStripParams would silently change or break this list.
        LineStripParams params{vertices.data(), &bounds, nullptr, ColorRGBA32(), ColorRGBA32(), Matrix4x4f(), 1, 1};
        params.matrix.SetIdentity();
        // With one point the step i / (n - 1) would divide by zero, so short input has to be
        // turned away before any output, even the bounds, is touched.
        BuildLineStripVertices(params, &point, static_cast<int>(count));
        EXPECT_EQ(vertices[0].position, Vector3f(7, 7, 7));
        EXPECT_EQ(bounds.m_Min, Vector3f(1, 1, 1));
        EXPECT_EQ(bounds.m_Max, Vector3f(2, 2, 2));
    }
}

// The strip one point at a time, straight from its definition.
std::vector<LineStripVertex> ReferenceLineStrip(const LineStripParams& p, const std::vector<Vector3f>& points)
{
    const int n = static_cast<int>(points.size());
    std::vector<LineStripVertex> out(2 * n);
    // Lives outside the loop because the last point has no successor and reuses the direction of
    // the segment before it.
    Vector3f d(0, 0, 0);
    for (int i = 0; i < n; ++i)
    {
        const Vector3f at = p.matrix.MultiplyPoint3(points[i]);
        if (i < n - 1)
        {
            const Vector3f next = p.matrix.MultiplyPoint3(points[i + 1]);
            d = Vector3f(at.x - next.x, at.y - next.y, at.z - next.z);
        }
        // These are the x and y of the cross product of the point, seen from the camera, and the
        // line's direction. They lie across the line on screen; z is left out, so both vertices
        // keep the depth of their point.
        float sx = at.y * d.z - at.z * d.y, sy = at.z * d.x - at.x * d.z;
        const float squared = sx * sx + sy * sy;
        // The length is zero for a repeated point or a line straight along the view axis. The side
        // then stays (0, 0) and the pair collapses onto the point.
        if (squared != 0)
        {
            const float length = std::sqrt(squared);
            sx /= length;
            sy /= length;
        }
        // Needs at least two points, which every length used by the caller meets.
        const float t = float(i) / float(n - 1);
        const float halfWidth = ((1 - t) * p.startWidth + t * p.endWidth) * 0.5f;
        ColorRGBA32 color;
        // 262143 is 4 x 65536 - 1, so even t = 1 falls in the last interval, between entries 3 and
        // 4, and no sixth entry is needed.
        if (p.gradient != nullptr)
            color = ColorRGBA32::FromUInt32(SampleColorGradient(p.gradient, uint32_t(t * 262143.0f)));
        else
        {
            // The order of these float operations matters, as the results are compared bit for
            // bit: an algebraically equal form could round differently.
            auto channel = [t](uint8_t from, uint8_t to) {
                const float v = std::clamp((1 - t) * (from / 255.0f) + t * (to / 255.0f), 0.0f, 1.0f);
                return uint8_t(v * 255.0f + 0.5f);
            };
            color = ColorRGBA32(channel(p.m_StartColor.r, p.m_EndColor.r), channel(p.m_StartColor.g, p.m_EndColor.g),
                                channel(p.m_StartColor.b, p.m_EndColor.b), channel(p.m_StartColor.a, p.m_EndColor.a));
        }
        out[2 * i] = {Vector3f(at.x - sx * halfWidth, at.y - sy * halfWidth, at.z), color, Vector2f(t, 1)};
        out[2 * i + 1] = {Vector3f(at.x + sx * halfWidth, at.y + sy * halfWidth, at.z), color, Vector2f(t, 0)};
    }
    return out;
}

TEST(GeometryLineStrips, LongStripsMatchThePointByPointDefinition)
{
    // Long strips take a four-point path in blocks; every length, including those that leave one to
    // four points over and those that cross a block, gives what the definition gives, bit for bit.
    std::mt19937 random(3);
    // The generator's seed is fixed, so a failing length fails again with the same points on the
    // next run.
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    const uint32_t gradient[5] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FF80u, 0x12345678u, 0xFFFFFFFFu};
    Matrix4x4f camera;
    camera.SetTRInverse(Vector3f(1, 2, -30), Quaternionf(0.1f, 0.2f, 0.0f, 0.9746794f));
    for (int count : {2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 64, 65, 66, 67, 68, 69, 130, 257})
    {
        for (bool graded : {false, true})
        {
            SCOPED_TRACE(testing::Message() << count << (graded ? " graded" : " two colours"));
            std::vector<Vector3f> points(count);
            for (Vector3f& p : points)
                p = Vector3f(coordinate(random), coordinate(random), coordinate(random));
            // The index before it is valid because count is at least 2. For a count of 2 this
            // makes both points equal, so the whole strip has no direction.
            points[count / 2] = points[count / 2 - 1];  // a repeated point: no direction there
            std::vector<LineStripVertex> vertices(2 * count);
            MinMaxAABB bounds;
            LineStripParams params{vertices.data(), &bounds, graded ? gradient : nullptr, ColorRGBA32(255, 10, 0, 255),
                                   ColorRGBA32(3, 200, 255, 0), camera, 1.5f, 0.25f};
            BuildLineStripVertices(params, points.data(), count);
            const std::vector<LineStripVertex> expected = ReferenceLineStrip(params, points);
            // Comparing bytes is stricter than comparing values: 0 and -0 count as different, and
            // so would any padding inside LineStripVertex.
            for (int v = 0; v < 2 * count; ++v)
                ASSERT_EQ(std::memcmp(&vertices[v], &expected[v], sizeof(LineStripVertex)), 0) << "vertex " << v;
            // The expected bounds are gathered from the raw points one by one, as a check on the
            // box that the strip builder fills.
            MinMaxAABB box;
            for (const Vector3f& p : points)
                box.Encapsulate(p);
            EXPECT_EQ(bounds.m_Min, box.m_Min);
            EXPECT_EQ(bounds.m_Max, box.m_Max);
        }
    }
}
} // namespace

namespace
{
// Adds a way to let scripted time pass in steps short enough to count in full.
class DestroyObjectDelayedTest : public ScriptedTimeTest
{
protected:
    // In frames of a tenth of a second: a longer frame would be cut to the maximum frame time.
    void Advance(int tenths)
    {
        for (int frame = 0; frame < tenths; ++frame)
        {
            // The clock has to move before AdvanceFrame, or the frame would see no time pass.
            // Advance(20) is twenty such frames, about two seconds.
            ScriptedNow() += 0.1;
            time->AdvanceFrame();
        }
    }
};
} // namespace

TEST_F(DestroyObjectDelayedTest, TheObjectGoesAtAFixedStepOrAfterTheUpdatesOnceItsDelayHasPassed)
{
    // The manager has to be in place before the first DestroyObjectDelayed; without it the request
    // does nothing, as the last test shows.
    DelayedCallManager& calls = InstallManager<DelayedCallManager>(kDelayedCallManager);
    // IDs are kept instead of pointers because the objects are destroyed during the test. Looking
    // up an ID afterwards gives null, whereas an old pointer would dangle.
    const int early = Produce<StandInTexture2D>()->GetInstanceID();
    const int late = Produce<StandInTexture2D>()->GetInstanceID();
    DestroyObjectDelayed(FindObjectInRegistry(early), 1.0f);
    DestroyObjectDelayed(FindObjectInRegistry(late), 3.0f);
    // A null object is accepted and queued like the others, so the count reaches three.
    DestroyObjectDelayed(nullptr, 0.0f);
    EXPECT_EQ(calls.GetCallCount(), 3u);

    Advance(20);
    // About two seconds have passed, so the one-second call is due, but neither of these two
    // points of the frame may run it.
    calls.Update(DelayedCallManager::kAtFrameStart | DelayedCallManager::kAtEndOfFrame);
    EXPECT_NE(FindObjectInRegistry(early), nullptr) << "not at the frame's other points";
    // Both the early call and the one without an object leave the queue here, taking the count
    // from three to one. The three-second call is not due yet.
    calls.Update(DelayedCallManager::kAfterUpdateLists);
    EXPECT_EQ(FindObjectInRegistry(early), nullptr);
    EXPECT_NE(FindObjectInRegistry(late), nullptr);
    EXPECT_EQ(calls.GetCallCount(), 1u) << "the call without an object is dropped";

    Advance(20);
    // At about four seconds the second call is due, and a fixed step serves as well as the point
    // after the updates.
    calls.Update(DelayedCallManager::kAfterFixedStep);
    EXPECT_EQ(FindObjectInRegistry(late), nullptr);
    EXPECT_EQ(calls.GetCallCount(), 0u);
}

TEST_F(DestroyObjectDelayedTest, WithoutDelayedCallsNothingHappens)
{
    Object* object = Produce<StandInTexture2D>();
    DestroyObjectDelayed(object, 0.0f);
    // No manager was installed in this test, so even a delay of zero leaves the object registered.
    // That is also why the pointer can still be used here.
    EXPECT_EQ(FindObjectInRegistry(object->GetInstanceID()), object);
}
