/*
 * Turns 2D polygon paths into Box2D convex pieces and checks the outcome, first by calling the
 * decomposition directly and then through live colliders in a physics world. The decomposition is
 * judged by total area, a lower bound on the number of pieces and point containment, so the way a
 * region is cut may change without breaking the tests. The collider tests go through SetPathCount
 * and SetPath, then look at the rebuilt fixtures, at world queries and at the bytes a collider
 * writes and reads.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace
{
using Paths = std::vector<Polygon2D::Path>;

// Corners run counter-clockwise when x0 < x1 and y0 < y1. The ring case uses this same winding for
// the outer square and the hole, so the hole has to come from the odd rule and not from opposite
// windings.
Polygon2D::Path Square(float x0, float y0, float x1, float y1)
{
    return {Physics2DVector(x0, y0), Physics2DVector(x1, y0), Physics2DVector(x1, y1), Physics2DVector(x0, y1)};
}

// Shoelace sum over the edges, signed: a clockwise piece would count negative and pull the total
// down. For the unit square the four edges give 0 + 0.5 + 0.5 + 0 = 1.
float PieceArea(const b2PolygonShape& shape)
{
    float area = 0.0f;
    for (int i = 0; i < shape.m_count; ++i)
    {
        const b2Vec2& a = shape.m_vertices[i];
        // The modulo closes the outline by joining the last vertex to the first.
        const b2Vec2& b = shape.m_vertices[(i + 1) % shape.m_count];
        area += 0.5f * (a.x * b.y - a.y * b.x);
    }
    return area;
}

class PolygonCollider2DTest : public Physics2DTest
{
protected:
    // With the identity matrix the pieces stay in path coordinates, so their areas and points
    // compare directly with the numbers in the cases.
    static Matrix4x4f Identity()
    {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }
};

TEST_F(PolygonCollider2DTest, DecompositionCoversTheOddRegionWithConvexPiecesOfAtMostEightVertices)
{
    // Twelve points 30 degrees apart at radius 2: convex, but with more corners than one Box2D
    // polygon holds, so it has to be split although it has no notch.
    Polygon2D::Path circle;
    for (int i = 0; i < 12; ++i)
        circle.emplace_back(2 * std::cos(i * 0.5235988f), 2 * std::sin(i * 0.5235988f));
    Polygon2D::Path concave;
    for (int i = 0; i < 64; ++i)
    {
        // Alternating radii over a full turn of 64 points give 32 spikes, with a concave corner
        // between each pair of neighbours.
        const float r = i % 2 == 0 ? 3.0f : 1.5f;
        concave.emplace_back(r * std::cos(i * 0.09817477f), r * std::sin(i * 0.09817477f));
    }
    // The star's expected area comes from its own points by the same shoelace sum as PieceArea.
    float concaveArea = 0.0f;
    for (size_t i = 0; i < concave.size(); ++i)
    {
        const auto& a = concave[i];
        const auto& b = concave[(i + 1) % concave.size()];
        concaveArea += 0.5f * (a.x * b.y - a.y * b.x);
    }
    auto inSquare = [](float x0, float y0, float x1, float y1) {
        // Captures by copy, because the bounds are parameters of the outer lambda and are gone by
        // the time the returned predicate runs.
        return [=](float x, float y) { return x > x0 && x < x1 && y > y0 && y < y1; };
    };
    const struct
    {
        const char* name;
        Paths paths;
        float area;
        // A lower bound, not an exact count: the circle needs at least 2 pieces because 12 corners
        // exceed 8, but a finer cut also passes.
        size_t minimumPieces;
        // May accept less than the real region. The circle's edges come no nearer to the centre
        // than 2 x cos(15 degrees) = 1.93, so a disc of 1.7 lies inside; the star's inner corners
        // sit at 1.5, so 1.4 does too.
        std::function<bool(float, float)> inside;
    } cases[] = {
        {"L shape",
         {{Physics2DVector(0, 0), Physics2DVector(2, 0), Physics2DVector(2, 1), Physics2DVector(1, 1),
           Physics2DVector(1, 2), Physics2DVector(0, 2)}},
         3.0f, 2,
         [](float x, float y) { return x > 0 && y > 0 && x < 2 && y < 2 && (x < 1 || y < 1); }},
        {"ring: the inner square stays open", {Square(0, 0, 4, 4), Square(1, 1, 3, 3)}, 12.0f, 2,
         [](float x, float y) {
             return x > 0 && x < 4 && y > 0 && y < 4 && !(x > 1 && x < 3 && y > 1 && y < 3);
         }},
        {"overlapping squares leave their overlap empty", {Square(0, 0, 2, 2), Square(1, 1, 3, 3)}, 6.0f, 2,
         [](float x, float y) {
             const bool a = x > 0 && x < 2 && y > 0 && y < 2, b = x > 1 && x < 3 && y > 1 && y < 3;
             // A point in both squares lies inside two paths, an even number, and so is empty. The
             // area follows: 4 + 4 - 2 x 1 = 6.
             return a != b;
         }},
        {"twelve points on a circle", {circle}, 12.0f * 0.5f * 4 * 0.5f, 2,
         [](float x, float y) { return x * x + y * y < 1.7f * 1.7f; }},
        {"a sliver is dropped, the square stays",
         {Square(0, 0, 1, 1), {Physics2DVector(5, 5), Physics2DVector(6, 5), Physics2DVector(5.5f, 5.0000001f)}},
         1.0f, 1, inSquare(0, 0, 1, 1)},
        {"a far point leaves its path out", {Square(0, 0, 1, 1), {Physics2DVector(2000000, 0), Physics2DVector(5, 5), Physics2DVector(5, 6)}},
         1.0f, 1, inSquare(0, 0, 1, 1)},
        {"a non-finite point leaves its path out",
         {{Physics2DVector(NAN, 0), Physics2DVector(5, 5), Physics2DVector(5, 6)}, Square(0, 0, 1, 1)}, 1.0f, 1,
         inSquare(0, 0, 1, 1)},
        {"64-point star", {concave}, concaveArea, 8, [](float x, float y) { return x * x + y * y < 1.4f * 1.4f; }},
    };
    for (const auto& c : cases)
    {
        std::vector<b2PolygonShape> pieces;
        PolygonColliderBase2D::DecomposeToShapes(c.paths, Identity(), pieces);
        EXPECT_GE(pieces.size(), c.minimumPieces) << c.name;
        float area = 0.0f;
        for (const b2PolygonShape& piece : pieces)
        {
            // Box2D's polygon shape has a fixed vertex array, eight long by default.
            EXPECT_LE(piece.m_count, 8) << c.name;
            area += PieceArea(piece);
        }
        // The tolerance is relative, a thousandth of the expected area. Pieces that overlap or
        // cover a hole raise the sum, which the containment loop below would not notice.
        EXPECT_NEAR(area, c.area, c.area * 1e-3f) << c.name;
        // Containment on a grid that avoids the edges: inside exactly when the expected shape is.
        for (float x = -3.93f; x < 4.0f; x += 0.25f)
            for (float y = -3.93f; y < 4.0f; y += 0.25f)
            {
                // Points the predicate rejects are skipped, so this loop looks for gaps only. The
                // grid runs through values such as 0.07 and 1.07 and so never lands on the
                // whole-number edges of the squares.
                if (!c.inside(x, y))
                    continue;
                b2Transform identity;
                identity.SetIdentity();
                bool covered = false;
                // One piece containing the point is enough, since the region is the union of the
                // pieces.
                for (const b2PolygonShape& piece : pieces)
                    covered = covered || piece.TestPoint(identity, b2Vec2(x, y));
                EXPECT_TRUE(covered) << c.name << " at " << x << ", " << y;
            }
    }
    // Nothing solid: no pieces.
    std::vector<b2PolygonShape> pieces;
    // Each point of two identical squares is inside two paths, so the odd rule leaves nothing.
    PolygonColliderBase2D::DecomposeToShapes({Square(0, 0, 1, 1), Square(0, 0, 1, 1)}, Identity(), pieces);
    EXPECT_TRUE(pieces.empty());
    PolygonColliderBase2D::DecomposeToShapes({}, Identity(), pieces);
    EXPECT_TRUE(pieces.empty());
}

TEST_F(PolygonCollider2DTest, DefaultPentagonIsOneConvexPieceWithItsCorners)
{
    // No path is set here, so the checks below see the path a new collider starts with: a regular
    // pentagon of radius 1, listed clockwise from the top corner.
    GameObject& pentagon = Make("pentagon", {"PolygonCollider2D"});
    auto& collider = Get<PolygonCollider2D>(pentagon);
    ASSERT_EQ(collider.GetPaths().size(), 1u);
    const Polygon2D::Path& path = collider.GetPaths()[0];
    ASSERT_EQ(path.size(), 5u);
    const float expected[5][2] = {{0, 1}, {0.951f, 0.309f}, {0.588f, -0.809f}, {-0.588f, -0.809f}, {-0.951f, 0.309f}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(path[i].x, expected[i][0], 1e-3f);
        EXPECT_NEAR(path[i].y, expected[i][1], 1e-3f);
    }
    ASSERT_EQ(collider.GetFixtures().size(), 1u);
    // Five corners in a convex outline fit one Box2D polygon, so the piece keeps them all.
    EXPECT_EQ(static_cast<const b2PolygonShape*>(collider.GetFixtures()[0]->GetShape())->m_count, 5);
    EXPECT_TRUE(collider.OverlapPoint(Vector2f(0, 0.5f)));

    // A path set on the live collider rebuilds it; a first path of 2 points leaves no fixtures.
    const Vector2f two[2] = {{0, 0}, {1, 0}};
    collider.SetPathCount(2);
    collider.SetPath(0, two, 2);
    const std::vector<Vector2f> square = {{3, 3}, {4, 3}, {4, 4}, {3, 4}};
    collider.SetPath(1, square.data(), square.size());
    // Path 1 is a good square, yet it gets no fixture either: the short first path decides for the
    // whole collider.
    EXPECT_TRUE(collider.GetFixtures().empty());
    // A bad index is refused and changes nothing.
    const std::vector<Vector2f> unit = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    collider.SetPath(0, unit.data(), unit.size());
    // With path 0 replaced by a proper square, both paths count. The squares are apart, so each
    // gives one fixture.
    ASSERT_EQ(collider.GetFixtures().size(), 2u);
    // With two paths the valid indices are 0 and 1, so these calls try the first index past the
    // end and a negative one.
    collider.SetPath(2, two, 2);
    collider.SetPath(-1, two, 2);
    EXPECT_EQ(collider.GetPaths()[0].size(), 4u);
    EXPECT_EQ(collider.GetFixtures().size(), 2u);
    // The only path with a far point: no fixtures.
    const std::vector<Vector2f> far = {{0, 0}, {2000000, 0}, {0, 1}};
    // Dropping to one path removes the square at index 1, which could otherwise supply a piece.
    collider.SetPathCount(1);
    collider.SetPath(0, far.data(), far.size());
    EXPECT_TRUE(collider.GetFixtures().empty());

    // A point query finds a decomposed collider once; a ray yields one record at its nearest hit.
    GameObject& ring = Make("ring", {"PolygonCollider2D"}, Vector3f(20, 0, 0));
    // The ring is placed at x = 20, so it spans 18 to 22 in the world and its hole spans 19 to 21.
    auto& ringCollider = Get<PolygonCollider2D>(ring);
    const std::vector<Vector2f> outer = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}, inner = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    ringCollider.SetPathCount(2);
    ringCollider.SetPath(0, outer.data(), outer.size());
    ringCollider.SetPath(1, inner.data(), inner.size());
    // A region with a hole cannot be one convex polygon, so this collider has several fixtures,
    // which the queries below must report as one.
    EXPECT_GT(ringCollider.GetFixtures().size(), 1u);
    EXPECT_FALSE(ringCollider.OverlapPoint(Vector2f(20, 0)));
    std::vector<Collider2D*> found;
    EXPECT_EQ(manager->OverlapPointAll(Vector2f(21.5f, 1.5f), -1, -INFINITY, INFINITY, found), 1);
    settings->SetRaycastsStartInColliders(false);
    std::vector<RaycastHit2D> hits;
    ASSERT_EQ(manager->RaycastAll(Vector2f(10, 0.5f), Vector2f(1, 0), -1, hits, 20, -INFINITY, INFINITY), 1);
    // The ray starts at x = 10 and meets the ring's left side at 18. It then crosses the hole and
    // meets the inner wall at 21, which must not add a second record.
    EXPECT_NEAR(hits[0].distance, 8.0f, 1e-3f);
}

TEST_F(PolygonCollider2DTest, PathsSurviveAWriteAndReadAndSitInTheBodysFrame)
{
    GameObject& body = Make("body", {"Rigidbody2D", "PolygonCollider2D"}, Vector3f(5, 5, 0));
    body.GetTransform()->SetLocalScale(Vector3f(2, 2, 1));
    auto& collider = Get<PolygonCollider2D>(body);
    const std::vector<Vector2f> triangle = {{0, 0}, {1, 0}, {0, 1}};
    collider.SetPath(0, triangle.data(), triangle.size());
    ASSERT_EQ(collider.GetFixtures().size(), 1u);
    // The scale is worked into the fixture's vertices: a triangle of area 0.5, doubled on both
    // axes, has area 2.
    EXPECT_NEAR(PieceArea(*static_cast<const b2PolygonShape*>(collider.GetFixtures()[0]->GetShape())), 2.0f, 1e-4f);
    // In the collider's own frame this is (0.25, 0.25), inside the triangle because the
    // coordinates add up to less than 1.
    EXPECT_TRUE(collider.OverlapPoint(Vector2f(5.5f, 5.5f)));

    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(collider, bytes, 0);
    GameObject& copy = Make("copy", {"PolygonCollider2D"});
    // The receiving collider starts with its own five-corner path, so one path of 3 points below
    // means that the read replaced it and did not append.
    auto& other = Get<PolygonCollider2D>(copy);
    ReadObjectFromMemory(other, bytes, 0);
    ASSERT_EQ(other.GetPaths().size(), 1u);
    EXPECT_EQ(other.GetPaths()[0].size(), 3u);
    // Paths are stored unscaled: the corner comes back as (1, 0), not as the (2, 0) used for the
    // fixture.
    EXPECT_EQ(static_cast<const Vector2f&>(other.GetPaths()[0][1]), Vector2f(1, 0));
}
}  // namespace
