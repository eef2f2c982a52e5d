/*
 * Pins down the box's centre and extents form through values worked out by hand: corner order,
 * growth by a point, and containment.
 */
#include "Runtime/Core/Math/AABB.h"

#include <gtest/gtest.h>

namespace
{
// Bit 0 of the index picks the x side, bit 1 the y side and bit 2 the z side. Index 5 is binary
// 101, so x and z take the maximum and y the minimum: (1.5, 1, 5).
TEST(AABB, CornersTakeTheSignOfEachAxisFromTheBitsOfTheirIndex)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    Vector3f corners[8];
    box.GetCorners(corners);
    const Vector3f expected[8] = {{0.5f, 1, 1}, {1.5f, 1, 1}, {0.5f, 3, 1}, {1.5f, 3, 1},
                                  {0.5f, 1, 5}, {1.5f, 1, 5}, {0.5f, 3, 5}, {1.5f, 3, 5}};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(corners[k], expected[k]) << k;
}

TEST(AABB, EncapsulateGrowsOnlyTheSidesThePointLiesBeyond)
{
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    box.Encapsulate(Vector3f(0.5f, -0.5f, 0));
    EXPECT_EQ(box.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(box.m_Extents, Vector3f(1, 1, 1));

    // Only the x maximum (1 to 3) and the z minimum (-1 to -2) move.
    box.Encapsulate(Vector3f(3, 0, -2));
    EXPECT_EQ(box.GetMin(), Vector3f(-1, -1, -2));
    EXPECT_EQ(box.GetMax(), Vector3f(3, 1, 1));
    // The point lies on the faces, which count as inside.
    EXPECT_TRUE(box.ContainsPoint(Vector3f(3, 1, -2)));
    EXPECT_FALSE(box.ContainsPoint(Vector3f(3.01f, 0, 0)));

    // The empty box acts as a point at the origin, so the origin stays in the result.
    AABB empty = kEmptyAABB;
    empty.Encapsulate(Vector3f(2, 2, 2));
    EXPECT_EQ(empty.GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(empty.GetMax(), Vector3f(2, 2, 2));
}
} // namespace
