/*
 * Exercises the managed colour, rectangle, bounds, plane and ray types with values chosen so that
 * results can be checked by hand. Most comparisons use Equals, which is exact, so the inputs are
 * mainly small integers and halves. Several cases fix which edges count as inside and how NaN
 * behaves. The rectangle and bounds tests change one object step by step, so their later
 * expectations depend on the earlier calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/Plane.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Rect.h"

using namespace VornaEngine;

TEST(ManagedColor, ConversionsTruncateAndClamp)
{
    struct Case { float value; uint8_t byte; };
    // Channels are clamped to 0..1, scaled by 255 and cut off, not rounded: 0.999 gives 254.745
    // and so 254, and 0.5 gives 127. NaN becomes 0.
    const Case cases[] = { { 0.999f, 254 }, { 1.5f, 255 }, { -0.2f, 0 }, { NAN, 0 }, { 1.0f, 255 }, { 0.5f, 127 } };
    for (const Case& c : cases)
    {
        Color32 converted = Color(c.value, c.value, c.value, c.value);
        EXPECT_EQ(converted.r, c.byte) << c.value;
        EXPECT_EQ(converted.a, c.byte) << c.value;
    }
    EXPECT_EQ(Color(Color32(255, 128, 0, 255)).r, 1.0f);
    EXPECT_EQ(Color(Color32(255, 128, 0, 255)).g, 128.0f / 255.0f);
    static_assert(sizeof(Color32) == 4 && sizeof(Color) == 16);
}

TEST(ManagedColor, ArithmeticAndComparison)
{
    Color c(0.2f, 0.4f, 0.6f, 0.8f);
    // Multiplying by 0.5 or 2 is exact in binary floats, so Equals works without a tolerance.
    EXPECT_TRUE((c * 0.5f).Equals(Color(0.1f, 0.2f, 0.3f, 0.4f)));
    EXPECT_TRUE((c * Color(2, 2, 2, 0.5f)).Equals(Color(0.4f, 0.8f, 1.2f, 0.4f)));
    EXPECT_TRUE(Color::Lerp(Color::black(), Color::white(), 2).Equals(Color::white()));
    EXPECT_EQ(Color(1, 0, 0).a, 1.0f);
    // != ignores differences this small, whereas Equals would not.
    EXPECT_FALSE(c != Color(0.2f, 0.4f, 0.6f, 0.8000001f));
    EXPECT_TRUE(c != Color::gray());
    EXPECT_EQ(c.GetHashCode(), Vector4(0.2f, 0.4f, 0.6f, 0.8f).GetHashCode());
    EXPECT_EQ(Color32(1, 2, 3, 4).ToString(), "Color32(1, 2, 3, 4)");
    EXPECT_EQ(Color::red().ToString(), "Color(1.000, 0.000, 0.000, 1.000)");
}

TEST(ManagedRect, EdgesAndContainment)
{
    Rect r(0, 0, 10, 5);
    // Moving the minimum edge holds the opposite one: x goes from 0 to 4 and the width shrinks
    // from 10 to 6, keeping the right edge at 10.
    r.set_xMin(4);
    EXPECT_TRUE(r.Equals(Rect(4, 0, 6, 5)));
    r.set_yMin(-1);
    EXPECT_TRUE(r.Equals(Rect(4, -1, 6, 6)));
    r.set_xMax(20);
    EXPECT_EQ(r.width, 16.0f);
    EXPECT_TRUE(r.center().Equals(Vector2(12, 2)));

    Rect box(1, 2, 3, 4);
    // Minimum edges belong to the rectangle and maximum edges do not. This box covers x from 1 up
    // to but excluding 4, and y from 2 up to but excluding 6.
    EXPECT_TRUE(box.Contains(Vector2(1, 2)));
    EXPECT_FALSE(box.Contains(Vector2(4, 2)));
    EXPECT_FALSE(box.Contains(Vector2(1, 6)));
    // With a negative width no x can be at least 0 and below -5, so nothing is contained.
    EXPECT_FALSE(Rect(0, 0, -5, 5).Contains(Vector2(-1, 1)));
    EXPECT_FALSE(box.Contains(Vector2(NAN, 3)));

    Rect nan(NAN, 0, 1, 1);
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_TRUE(nan.Equals(nan));
    auto bits = [](float f) { return FloatHash(f); };
    // The mixing order is x, width, y, height, not the constructor's order.
    EXPECT_EQ(box.GetHashCode(), bits(1) ^ (bits(3) << 2) ^ (bits(2) >> 2) ^ (bits(4) >> 1));
}

TEST(ManagedBounds, CornersEncapsulationAndIntersection)
{
    // The constructor takes a centre and a full size; half the size is stored as extents.
    Bounds b(Vector3(0, 0, 0), Vector3(2, 4, 6));
    EXPECT_TRUE(b.extents.Equals(Vector3(1, 2, 3)));
    EXPECT_TRUE(b.min().Equals(Vector3(-1, -2, -3)));
    // The minimum (-1, -2, -3) is held, so both centre and extents are recomputed.
    b.set_max(Vector3(3, 2, 3));
    EXPECT_TRUE(b.center.Equals(Vector3(1, 0, 0)));
    EXPECT_TRUE(b.extents.Equals(Vector3(2, 2, 3)));

    Bounds before = b;
    b.Encapsulate(Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(b == before);
    b.Encapsulate(Vector3(10, 0, 0));
    EXPECT_TRUE(b.max().Equals(Vector3(10, 2, 3)));
    b.Encapsulate(Bounds(Vector3(0, -10, 0), Vector3(2, 2, 2)));
    EXPECT_TRUE(b.min().Equals(Vector3(-1, -11, -3)));
    // The amount is added to the full size, so each extent grows by half of it: z goes from 3 to
    // 4.
    b.Expand(2);
    EXPECT_EQ(b.extents.z, 4.0f);
    b.Expand(Vector3(2, 0, 0));
    EXPECT_EQ(b.extents.x, 7.5f);

    // left ends at x = 1 where right begins, and touching counts as intersecting; far begins at 4.
    Bounds left(Vector3(0, 0, 0), Vector3(2, 2, 2)), right(Vector3(2, 0, 0), Vector3(2, 2, 2)), far(Vector3(5, 0, 0), Vector3(2, 2, 2));
    EXPECT_TRUE(left.Intersects(right));
    EXPECT_FALSE(left.Intersects(far));
    EXPECT_FALSE(left.Intersects(Bounds(Vector3(NAN, 0, 0), Vector3(2, 2, 2))));
}

TEST(ManagedBounds, EngineQueries)
{
    Bounds b(Vector3(0, 0, 0), Vector3(2, 2, 2));
    EXPECT_TRUE(b.Contains(Vector3(1, 1, 1)));
    EXPECT_FALSE(b.Contains(Vector3(1.01f, 0, 0)));
    EXPECT_EQ(b.SqrDistance(Vector3(0, 0, 0)), 0.0f);
    // The point lies 3 beyond the box in x and 2 in y, giving 9 + 4.
    EXPECT_EQ(b.SqrDistance(Vector3(4, -3, 0)), 9.0f + 4.0f);

    float distance = 0;
    EXPECT_TRUE(b.IntersectRay(Ray(Vector3(-5, 0, 0), Vector3(1, 0, 0)), distance));
    EXPECT_EQ(distance, 4.0f);
    EXPECT_TRUE(b.IntersectRay(Ray(Vector3(0, 0, 0), Vector3(0, 1, 0)), distance));
    // From inside, the distance refers to the entry face behind the origin, at y = -1, and is
    // therefore negative.
    EXPECT_EQ(distance, -1.0f);
    EXPECT_FALSE(b.IntersectRay(Ray(Vector3(-5, 0, 0), Vector3(-1, 0, 0))));
    EXPECT_FALSE(b.IntersectRay(Ray(Vector3(-5, 3, 0), Vector3(1, 0, 0))));

    EXPECT_EQ(Bounds(Vector3(1, 2, 3), Vector3(2, 2, 2)).ToString(), "Bounds(center (1.00, 2.00, 3.00), extents (1.00, 1.00, 1.00))");
    EXPECT_EQ(b.GetHashCode(), b.center.GetHashCode() ^ (b.extents.GetHashCode() << 2));
}

TEST(ManagedRayAndPlane, ConstructionAndRaycast)
{
    // The direction is normalised on construction, so GetPoint measures in world units: 2 gives z
    // = 2, not 10.
    Ray ray(Vector3(1, 0, 0), Vector3(0, 0, 5));
    EXPECT_TRUE(ray.direction.Equals(Vector3(0, 0, 1)));
    EXPECT_TRUE(ray.GetPoint(2).Equals(Vector3(1, 0, 2)));
    EXPECT_TRUE(Ray(Vector3(0, 0, 0), Vector3(0, 0, 0)).direction.Equals(Vector3(0, 0, 0)));

    // The distance is the negated dot product of the unit normal and the point: -(1 * 3) = -3.
    Plane p(Vector3(0, 2, 0), Vector3(0, 3, 0));
    EXPECT_TRUE(p.normal.Equals(Vector3(0, 1, 0)));
    EXPECT_EQ(p.distance, -3.0f);
    Plane fromDistance(Vector3(0, 0, 4), 7.0f);
    EXPECT_TRUE(fromDistance.normal.Equals(Vector3(0, 0, 1)));
    EXPECT_EQ(fromDistance.distance, 7.0f);
    // The normal is the cross product of the edges from the first point, (0, 0, 1) and (1, 0, 0);
    // swapping the last two points would flip it.
    Plane fromPoints(Vector3(0, 1, 0), Vector3(0, 1, 1), Vector3(1, 1, 0));
    EXPECT_TRUE(fromPoints.normal.Equals(Vector3(0, 1, 0)));
    EXPECT_EQ(fromPoints.distance, -1.0f);

    float enter = -1;
    EXPECT_TRUE(p.Raycast(Ray(Vector3(0, 0, 0), Vector3(0, 1, 0)), enter));
    EXPECT_EQ(enter, 3.0f);
    // A miss still writes the out value: 0 for a parallel ray, and the negative distance for a
    // plane behind the origin.
    EXPECT_FALSE(p.Raycast(Ray(Vector3(0, 0, 0), Vector3(1, 0, 0)), enter));
    EXPECT_EQ(enter, 0.0f);
    EXPECT_FALSE(p.Raycast(Ray(Vector3(0, 0, 0), Vector3(0, -1, 0)), enter));
    EXPECT_EQ(enter, -3.0f);
}
