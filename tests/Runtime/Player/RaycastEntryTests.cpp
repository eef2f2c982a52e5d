/*
 * Checks two helpers for raycast entries: one computes the box around the start and end points of
 * a batch, the other tests whether an entry's own bounding box overlaps a box in a list.
 */
#include "Runtime/Player/Modules/IRaycast.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
RaycastEntry Ray(Vector3f start, Vector3f end)
{
    return RaycastEntry{7, start, end};
}

TEST(RaycastEntries, BoundsCoverEveryStartAndEndPoint)
{
    const RaycastEntry entries[] = {Ray({1, 5, -2}, {-3, 0, 4}), Ray({2, -1, 0}, {0, 6, 1})};
    Vector3f minimum, maximum;
    GetRaycastEntriesBounds(entries, 2, minimum, maximum);
    EXPECT_EQ(-3.0f, minimum.x);
    EXPECT_EQ(-1.0f, minimum.y);
    EXPECT_EQ(-2.0f, minimum.z);
    EXPECT_EQ(2.0f, maximum.x);
    EXPECT_EQ(6.0f, maximum.y);
    EXPECT_EQ(4.0f, maximum.z);

    // With a count of 0 the minimum comes back as plus infinity and the maximum as minus infinity,
    // an inverted box.
    GetRaycastEntriesBounds(entries, 0, minimum, maximum);
    EXPECT_TRUE(std::isinf(minimum.x) && minimum.x > 0 && minimum.y > 0 && minimum.z > 0);
    EXPECT_TRUE(std::isinf(maximum.x) && maximum.x < 0 && maximum.y < 0 && maximum.z < 0);
}

TEST(RaycastEntries, OverlapTestsTheSegmentsBoxAndCountsTouching)
{
    // The segment's box spans x 0..4, y -1..1, z 0.
    const RaycastEntry entry = Ray({4, 1, 0}, {0, -1, 0});
    struct Case
    {
        AABB box;
        bool overlaps;
    };
    // Boxes are centre and half size: centre 5 with half size 1 begins at x = 4, centre 5.5 at
    // 4.5.
    const Case cases[] = {
        {AABB({5, 0, 0}, {1, 1, 1}), true},    // touches at x = 4
        {AABB({5.5f, 0, 0}, {1, 1, 1}), false},
        {AABB({2, 0, 0}, {0, 0, 0}), true},    // a point inside
        {AABB({2, 3, 0}, {1, 1, 1}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.overlaps, RaycastEntryOverlapsAny(entry, &c.box, 1)) << c.box.m_Center.x << "," << c.box.m_Center.y;

    // The only overlapping box stands last, so a count of 2 must stop before it.
    const AABB boxes[] = {cases[1].box, cases[3].box, cases[0].box};
    EXPECT_TRUE(RaycastEntryOverlapsAny(entry, boxes, 3));
    EXPECT_FALSE(RaycastEntryOverlapsAny(entry, boxes, 2));
    EXPECT_FALSE(RaycastEntryOverlapsAny(entry, boxes, 0));
}
}
