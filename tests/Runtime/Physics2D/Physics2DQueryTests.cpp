/*
 * Checks the 2D manager's point, ray and 3D-ray queries directly, without the scripting layer.
 * Each test places colliders at chosen positions and depths, sets the two raycast switches it
 * depends on, and compares the names of the results in order, so a wrong set and a wrong order
 * both fail. Point queries are expected in ascending z, 2D rays by fraction along the ray, and 3D
 * rays in the order in which they meet the colliders' planes.
 */
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

namespace
{
class Physics2DQueryTest : public Physics2DTest
{
protected:
    // Makes a static box centred on the position. With the default size it reaches 0.5 to each
    // side, and z only sets its depth.
    BoxCollider2D& Box(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(1, 1))
    {
        GameObject& gameObject = Make(name, {"BoxCollider2D"}, position);
        auto& box = Get<BoxCollider2D>(gameObject);
        box.SetSize(size);
        return box;
    }
    // Joins the names with single spaces in result order, giving an empty string for no hits, so
    // that one comparison covers count, members and order.
    static std::string Names(const std::vector<RaycastHit2D>& hits)
    {
        std::string names;
        for (const RaycastHit2D& hit : hits)
            names += std::string(names.empty() ? "" : " ") + hit.collider->GetName();
        return names;
    }
    static std::string Names(const std::vector<Collider2D*>& colliders)
    {
        std::string names;
        for (const Collider2D* collider : colliders)
            names += std::string(names.empty() ? "" : " ") + collider->GetName();
        return names;
    }
};

TEST_F(Physics2DQueryTest, PointQueriesOrderByDepthAndFilterByLayerDepthAndTrigger)
{
    // The probe point (0.1, 0.05) lies in all four boxes, even the two shifted ones: back covers x
    // -0.3 to 0.7, trigger covers y -0.4 to 0.6. Only the filters decide what is found.
    Box("front", Vector3f(0, 0, -1));
    Box("back", Vector3f(0.2f, 0, 1));
    Box("trigger", Vector3f(0, 0.1f, 0)).SetIsTrigger(true);
    GameObject& layered = Make("layered", {"BoxCollider2D"}, Vector3f(0, 0, 5));
    layered.SetLayer(8);
    Make("edge", {"EdgeCollider2D"}, Vector3f(0, 0, -3));

    std::vector<Collider2D*> found;
    settings->SetRaycastsHitTriggers(false);
    // Expected names follow ascending z: front -1, trigger 0, back 1, layered 5. A mask has one
    // bit per layer, so 1 << 8 picks layer 8 alone. Depth bounds are inclusive and may come in
    // either order.
    const struct
    {
        const char* name;
        int32_t mask;
        float minDepth, maxDepth;
        bool triggers;
        const char* expected;
    } cases[] = {
        {"all depths, z order; the edge never contains", -1, -INFINITY, INFINITY, false, "front back layered"},
        {"triggers when the settings let rays hit them", -1, -INFINITY, INFINITY, true, "front trigger back layered"},
        {"layer 8 only", 1 << 8, -INFINITY, INFINITY, false, "layered"},
        {"zero mask", 0, -INFINITY, INFINITY, false, ""},
        {"depth bounds included", -1, -1, 1, false, "front back"},
        {"swapped depth range", -1, 1, -1, false, "front back"},
        {"excluding range", -1, 10, 20, false, ""},
    };
    for (const auto& c : cases)
    {
        settings->SetRaycastsHitTriggers(c.triggers);
        // The vector is reused from case to case, so the empty results also show that a query
        // replaces old contents instead of adding to them.
        const int count = manager->OverlapPointAll(Vector2f(0.1f, 0.05f), c.mask, c.minDepth, c.maxDepth, found);
        EXPECT_EQ(count, static_cast<int>(found.size()));
        EXPECT_EQ(Names(found), c.expected) << c.name;
        // The single-result query must agree with the head of the list, and give null where the
        // list is empty.
        Collider2D* first = manager->OverlapPoint(Vector2f(0.1f, 0.05f), c.mask, c.minDepth, c.maxDepth);
        EXPECT_EQ(first, found.empty() ? nullptr : found.front()) << c.name;
    }
    EXPECT_EQ(manager->OverlapPoint(Vector2f(50, 50), -1, -INFINITY, INFINITY), nullptr);
    // A NaN coordinate compares false with every bound, and the query has to answer with nothing.
    EXPECT_EQ(manager->OverlapPoint(Vector2f(NAN, 0), -1, -INFINITY, INFINITY), nullptr);
}

TEST_F(Physics2DQueryTest, RaysReportOneRecordPerColliderInFractionOrder)
{
    settings->SetRaycastsStartInColliders(false);
    // Along the x axis the boxes begin at 3, 6 and 8.5, which fixes the expected order near, far,
    // wide.
    Box("near", Vector3f(3.5f, 0, 0));
    Box("far", Vector3f(6.5f, 0, 2));
    Box("wide", Vector3f(9, 0, 0), Vector2f(1, 4));
    std::vector<RaycastHit2D> hits;

    // Infinite distance: fractions are distances along the ray.
    ASSERT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(2, 0), -1, hits, INFINITY, -INFINITY, INFINITY), 3);
    EXPECT_EQ(Names(hits), "near far wide");
    // The direction (2, 0) has length 2, yet the fraction is 3 and not 1.5: the direction's length
    // does not scale the result.
    EXPECT_NEAR(hits[0].fraction, 3.0f, 1e-3f);
    EXPECT_NEAR(hits[0].distance, 3.0f, 1e-4f);
    EXPECT_EQ(hits[0].normal, Vector2f(-1, 0));
    EXPECT_EQ(hits[0].point, Vector2f(3, 0));
    // Distance 10: relative fractions.
    ASSERT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(1, 0), -1, hits, 10, -INFINITY, INFINITY), 3);
    // The fraction is now a share of the ray, 3 / 10 = 0.3, while the distance stays at 3 units.
    EXPECT_NEAR(hits[0].fraction, 0.3f, 1e-5f);
    EXPECT_NEAR(hits[0].distance, 3.0f, 1e-4f);
    // Short ray, depth filter, capacity.
    EXPECT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(1, 0), -1, hits, 4, -INFINITY, INFINITY), 1);
    // Only the box at z 2 lies within depths 1 to 3. The ray of length 4 before it stopped short
    // of that box, which begins at 6.
    EXPECT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(1, 0), -1, hits, 20, 1, 3), 1);
    EXPECT_EQ(Names(hits), "far");
    RaycastHit2D buffer[2];
    // A capacity of zero returns 0 even though three boxes are in the way. With room for two, the
    // farthest is the one left out.
    EXPECT_EQ(manager->Raycast(Vector2f(0, 0), Vector2f(1, 0), -1, buffer, 0, 20, -INFINITY, INFINITY), 0);
    ASSERT_EQ(manager->Raycast(Vector2f(0, 0), Vector2f(1, 0), -1, buffer, 2, 20, -INFINITY, INFINITY), 2);
    EXPECT_STREQ(buffer[1].collider->GetName(), "far");
    // A zero direction casts nothing.
    EXPECT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(0, 0), -1, hits, 20, -INFINITY, INFINITY), 0);
}

TEST_F(Physics2DQueryTest, RaysStartingInsideRecordTheColliderFirstWithTheNormalBackAlongTheRay)
{
    settings->SetRaycastsStartInColliders(true);
    // Covers -1 to 1 on both axes and so contains the ray's origin. The other box begins at y 4.5,
    // within the ray's 10 units.
    Box("inside", Vector3f(0, 0, 0), Vector2f(2, 2));
    Box("ahead", Vector3f(0, 5, 0));
    std::vector<RaycastHit2D> hits;
    ASSERT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(0, 1), -1, hits, 10, -INFINITY, INFINITY), 2);
    EXPECT_EQ(Names(hits), "inside ahead");
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    // There is no surface to take a normal from at the start point, so the ray's direction (0, 1)
    // is reversed.
    EXPECT_EQ(hits[0].normal, Vector2f(0, -1));
    EXPECT_EQ(hits[0].point, Vector2f(0, 0));
    // A zero direction: only the start record, normal (0, 0).
    ASSERT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(0, 0), -1, hits, 10, -INFINITY, INFINITY), 1);
    EXPECT_EQ(hits[0].normal, Vector2f(0, 0));
    settings->SetRaycastsStartInColliders(false);
    // The same ray with the switch off skips the box it starts in and reports only the one ahead.
    EXPECT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(0, 1), -1, hits, 10, -INFINITY, INFINITY), 1);
}

TEST_F(Physics2DQueryTest, TriggersAreInvisibleUnlessRaysHitThem)
{
    // Lies across the ray from x 2.5 to 3.5. Only the setting changes between the two casts, so it
    // alone accounts for the different counts.
    Box("trigger", Vector3f(3, 0, 0)).SetIsTrigger(true);
    std::vector<RaycastHit2D> hits;
    settings->SetRaycastsHitTriggers(false);
    EXPECT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(1, 0), -1, hits, 10, -INFINITY, INFINITY), 0);
    settings->SetRaycastsHitTriggers(true);
    EXPECT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(1, 0), -1, hits, 10, -INFINITY, INFINITY), 1);
}

TEST_F(Physics2DQueryTest, ThreeDRaysMeetTheCollidersPlanesInRayOrder)
{
    // The 2D ray starts inside the boxes: the start-inside records make them candidates.
    settings->SetRaycastsStartInColliders(true);
    Box("z1", Vector3f(0, 0, 1), Vector2f(4, 4));
    Box("z2", Vector3f(0, 0, 2), Vector2f(4, 4));
    Box("z3", Vector3f(0, 0, 3), Vector2f(4, 4));
    // The ray's heading in x leads towards this box, but at z 2 the ray has only reached x 0.2,
    // far from the box's 19.5 to 20.5, so it must not be reported.
    Box("aside", Vector3f(20, 0, 2), Vector2f(1, 1));
    std::vector<RaycastHit2D> hits;
    // A slanted ray from z = 0 towards +z: the planes in ascending z.
    const Vector3f origin(0, 0, 0), direction(0.1f, 0, 1);
    ASSERT_EQ(manager->GetRayIntersectionAll(origin, direction, -1, hits, INFINITY), 3);
    EXPECT_EQ(Names(hits), "z1 z2 z3");
    // The ray's length up to the plane z = 1: moving 0.1 in x and 1 in z gives sqrt(1.01), about
    // 1.005. Without an end to the ray this is also the fraction.
    const float t1 = std::sqrt(1.0f + 0.01f);
    EXPECT_NEAR(hits[0].fraction, t1, 1e-4f);
    EXPECT_NEAR(hits[0].point.x, 0.1f, 1e-5f);
    // From behind: descending z.
    ASSERT_EQ(manager->GetRayIntersectionAll(Vector3f(0, 0, 10), Vector3f(0.01f, 0, -1), -1, hits, INFINITY), 3);
    EXPECT_EQ(Names(hits), "z3 z2 z1");
    // A bounded buffer keeps the first in ray order; distance 10 scales the fraction.
    RaycastHit2D buffer[2];
    ASSERT_EQ(manager->GetRayIntersection(origin, direction, -1, buffer, 2, 10), 2);
    EXPECT_STREQ(buffer[1].collider->GetName(), "z2");
    // The same hit as a share of 10 units, about 0.1005.
    EXPECT_NEAR(buffer[0].fraction, t1 / 10, 1e-5f);
    // Parallel to the plane: nothing.
    EXPECT_EQ(manager->GetRayIntersectionAll(origin, Vector3f(1, 0, 0), -1, hits, INFINITY), 0);
    EXPECT_EQ(manager->GetRayIntersection(origin, direction, -1, buffer, 0, 10), 0);
}

TEST_F(Physics2DQueryTest, EmptyWorldAnswersNothing)
{
    std::vector<RaycastHit2D> hits;
    std::vector<Collider2D*> found;
    EXPECT_EQ(manager->RaycastAll(Vector2f(0, 0), Vector2f(1, 0), -1, hits, INFINITY, -INFINITY, INFINITY), 0);
    EXPECT_EQ(manager->OverlapPointAll(Vector2f(0, 0), -1, -INFINITY, INFINITY, found), 0);
    EXPECT_EQ(manager->GetRayIntersectionAll(Vector3f(0, 0, -5), Vector3f(0, 0, 1), -1, hits, INFINITY), 0);
    // Both bounds are changed in place: infinities become the largest finite floats.
    float minDepth = -INFINITY, maxDepth = INFINITY;
    NormalizeDepthRange2D(minDepth, maxDepth);
    EXPECT_EQ(minDepth, -FLT_MAX);
    EXPECT_EQ(maxDepth, FLT_MAX);
}
}  // namespace
