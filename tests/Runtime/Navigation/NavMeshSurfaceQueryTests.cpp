/*
 * Exercises the queries that work on the surface once polygons are known: string pulling, sliding,
 * ray casts, local neighbourhoods and boundary segments. The fixture first finds a polygon path
 * and then pulls it into corner points, on a grid whose wall at x = 2 leaves a gap at z = 4.
 * Separate tests feed in a tile with circular links and a corridor longer than the local search
 * queue. The last one checks the sorted, capped interval list directly.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "tests/Runtime/Navigation/support/NavTestMesh.h"

using namespace navtest;
using namespace navtiles;

namespace
{
class SurfaceQueries : public WalledGridTest
{
protected:
    // Finds the polygons under both points, then runs a sliced search to its end. The search boxes
    // reach just 0.1 to each side, so the points should lie well inside a cell, or a neighbour
    // could be picked.
    std::vector<dtPolyHandle> pathBetween(const Vector3f& a, const Vector3f& b)
    {
        dtPolyHandle from, to;
        query->findNearestPoly(a, Vector3f(0.1f, 1, 0.1f), filter, &from, nullptr);
        query->findNearestPoly(b, Vector3f(0.1f, 1, 0.1f), filter, &to, nullptr);
        query->beginPathSearch(from, to, a, b, &filter);
        query->continuePathSearch(1000, nullptr);
        std::vector<dtPolyHandle> path(64);
        int count = 0;
        query->finishPathSearch(path.data(), &count, 64);
        path.resize(count);
        return path;
    }

    // Entry i of points and of flags describes the same corner; pull trims both to the count
    // returned by the query.
    struct Corners
    {
        std::vector<Vector3f> points;
        std::vector<uint8_t> flags;
        NavStatus status;
    };

    // maxPoints is the room given to the query, so a small value forces a full buffer. The polygon
    // handle of each corner is not asked for.
    Corners pull(const Vector3f& a, const Vector3f& b, const std::vector<dtPolyHandle>& path, int maxPoints = 16)
    {
        Corners c;
        c.points.resize(maxPoints);
        c.flags.resize(maxPoints);
        int count = 0;
        c.status = query->stringPullPath(a, b, path.data(), int(path.size()), c.points.data(), c.flags.data(), nullptr, &count, maxPoints);
        c.points.resize(count);
        c.flags.resize(count);
        return c;
    }
};

// Compares each axis with a small tolerance, since the points come out of float intersections and
// clamping.
void expectPoint(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}
}  // namespace

TEST_F(SurfaceQueries, StringPullingTurnsAtTheWallCorners)
{
    // Start and goal in the columns beside the wall, so the corridor fixes the corners.
    const Vector3f start(1.5f, 0, 0.5f), goal(3.5f, 0, 0.5f);
    // The corridor climbs column 1, crosses the gap and descends column 3. The pulled line bends
    // at the two lower corners of the gap cell, (2, 4) and (3, 4).
    const Corners c = pull(start, goal, pathBetween(start, goal));
    EXPECT_EQ(NAV_SUCCESS, c.status);
    ASSERT_EQ(4u, c.points.size());
    expectPoint(start, c.points[0]);
    expectPoint(Vector3f(2, 0, 4), c.points[1]);
    expectPoint(Vector3f(3, 0, 4), c.points[2]);
    expectPoint(goal, c.points[3]);
    // Corners between start and goal carry no flags.
    EXPECT_EQ((std::vector<uint8_t>{DT_STRAIGHTPATH_START, 0, 0, DT_STRAIGHTPATH_END}), c.flags);

    // Cut to three points: the buffer is full.
    const Corners cut = pull(start, goal, pathBetween(start, goal), 3);
    EXPECT_EQ(NAV_SUCCESS | NAV_BUFFER_FULL, cut.status);
    // The three points are the start and both corners; the goal is what gets dropped.
    EXPECT_EQ(3u, cut.points.size());
}

TEST_F(SurfaceQueries, StringPullingEdgeCases)
{
    // One polygon: start and goal.
    const Corners one = pull(Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.7f), {cell(0, 0)});
    ASSERT_EQ(2u, one.points.size());
    EXPECT_EQ((std::vector<uint8_t>{DT_STRAIGHTPATH_START, DT_STRAIGHTPATH_END}), one.flags);

    // A goal on the last corner replaces it.
    const Vector3f start(1.5f, 0, 0.5f), corner(3, 0, 4);
    // The goal is a vertex shared by several cells, so the path is searched to a point inside cell
    // (3, 4) to fix its last polygon.
    const Corners onCorner = pull(start, corner, pathBetween(start, Vector3f(3.5f, 0, 4.5f)));
    ASSERT_EQ(3u, onCorner.points.size());
    expectPoint(corner, onCorner.points[2]);
    // The corner is listed once, with the end flag, and not a second time as a plain corner.
    EXPECT_EQ(DT_STRAIGHTPATH_END, onCorner.flags[2]);

    // A start on the first portal skips it; the straight line needs no corner.
    const Corners onPortal = pull(Vector3f(1, 0, 4.5f), Vector3f(4.5f, 0, 4.5f), {cell(0, 4), cell(1, 4), cell(2, 4), cell(3, 4), cell(4, 4)});
    EXPECT_EQ(2u, onPortal.points.size());

    // A broken path ends on the boundary of the last polygon that leads on, as a partial result.
    const Corners broken = pull(Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.5f), {cell(0, 0), cell(4, 0)});
    EXPECT_EQ(NAV_SUCCESS | NAV_PARTIAL, broken.status);
    ASSERT_EQ(2u, broken.points.size());
    // Cells (0, 0) and (4, 0) share no portal. The goal is clamped to the first cell, which turns
    // x = 4.5 into 1.
    expectPoint(Vector3f(1, 0, 0.5f), broken.points[1]);

    std::vector<dtPolyHandle> none = {0};
    // Handle 0 names no polygon, so the path is refused before any corner is made.
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, pull(start, start, none).status);
}

TEST_F(SurfaceQueries, SlidingStopsAtTheWall)
{
    Vector3f result;
    dtPolyHandle visited[16];
    int count = 0;
    EXPECT_EQ(NAV_SUCCESS, query->slideAlongSurface(cell(0, 1), Vector3f(0.5f, 0, 1.5f), Vector3f(3.5f, 0, 1.5f), filter, &result, visited, &count, 16));
    // The target lies beyond the wall, straight ahead. There is no sideways part to slide with, so
    // the move ends on the wall's face at x = 2.
    expectPoint(Vector3f(2, 0, 1.5f), result);
    ASSERT_EQ(2, count);
    EXPECT_EQ(cell(0, 1), visited[0]);
    EXPECT_EQ(cell(1, 1), visited[1]);

    // Free movement reaches the target; a cut list reports a full buffer.
    EXPECT_EQ(NAV_SUCCESS | NAV_BUFFER_FULL, query->slideAlongSurface(cell(0, 4), Vector3f(0.5f, 0, 4.5f), Vector3f(3.5f, 0, 4.5f), filter, &result, visited, &count, 2));
    // The move crosses four cells but the list holds two. A short list cuts the report, not the
    // movement.
    expectPoint(Vector3f(3.5f, 0, 4.5f), result);
    EXPECT_EQ(2, count);

    dtQueryFilter none;
    none.includeMask = 0;
    // As with path searches, a start rejected by the filter is a plain failure, while handle 0
    // adds the bad parameter bit.
    EXPECT_EQ(NAV_FAILURE, query->slideAlongSurface(cell(0, 4), Vector3f(), Vector3f(), none, &result, visited, &count, 2));
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, query->slideAlongSurface(0, Vector3f(), Vector3f(), filter, &result, visited, &count, 2));
}

TEST_F(SurfaceQueries, RayCastsHitWallsAndPriceTheWalk)
{
    float t = 0;
    Vector3f hit, normal;
    dtPolyHandle crossed[8];
    int count = 0;
    EXPECT_EQ(NAV_SUCCESS, query->castRay(cell(0, 1), Vector3f(0.5f, 0, 1.5f), Vector3f(4.5f, 0, 1.5f), filter, &t, &hit, &normal, crossed, &count, 8));
    // t is the fraction of the ray: the wall is 1.5 units along a ray of 4, so 1.5 / 4 = 0.375.
    // The normal points back towards the start.
    EXPECT_FLOAT_EQ(0.375f, t);
    expectPoint(Vector3f(2, 0, 1.5f), hit);
    expectPoint(Vector3f(-1, 0, 0), normal);
    EXPECT_EQ(2, count);

    // Marker values: a ray that meets no wall has to leave the hit point untouched and report the
    // largest float as t.
    hit = Vector3f(9, 9, 9);
    EXPECT_EQ(NAV_SUCCESS, query->castRay(cell(0, 4), Vector3f(0.5f, 0, 4.5f), Vector3f(4.5f, 0, 4.5f), filter, &t, &hit, &normal, crossed, &count, 8));
    EXPECT_EQ(FLT_MAX, t);
    expectPoint(Vector3f(9, 9, 9), hit);
    EXPECT_EQ(5, count);
    EXPECT_EQ(NAV_SUCCESS | NAV_BUFFER_FULL, query->castRay(cell(0, 4), Vector3f(0.5f, 0, 4.5f), Vector3f(4.5f, 0, 4.5f), filter, &t, &hit, &normal, crossed, &count, 3));
    EXPECT_EQ(3, count);

    float cost = 0, height = 0;
    uint32_t flags = 7;
    // This variant also prices the walk up to the wall: 1.5 units at cost 1 per unit.
    EXPECT_EQ(NAV_SUCCESS, query->castCostRay(cell(0, 1), Vector3f(0.5f, 0, 1.5f), Vector3f(4.5f, 0, 1.5f), filter, &t, &normal, &flags, &cost, &height));
    EXPECT_FLOAT_EQ(0.375f, t);
    EXPECT_FLOAT_EQ(1.5f, cost);
    EXPECT_EQ(0u, flags);
    expectPoint(Vector3f(-1, 0, 0), normal);

    filter.areaCosts[0] = 2;
    EXPECT_EQ(NAV_SUCCESS, query->castCostRay(cell(0, 4), Vector3f(0.5f, 0, 4.5f), Vector3f(4.5f, 0, 4.5f), filter, &t, &normal, &flags, &cost, &height));
    // Unlike castRay, a clear ray gives t = 1 here and sets flag 1. The cost is 4 units at 2 each,
    // so 8.
    EXPECT_FLOAT_EQ(1.0f, t);
    EXPECT_NEAR(8.0f, cost, 1e-4f);
    EXPECT_EQ(1u, flags);

    dtQueryFilter none;
    none.includeMask = 0;
    normal = Vector3f(5, 5, 5);
    // A filtered start is not an error for this call: it succeeds with t = 0, an unlimited cost
    // and a zero normal. Callers have to look at these and not at the status alone.
    EXPECT_EQ(NAV_SUCCESS, query->castCostRay(cell(0, 4), Vector3f(0.5f, 0, 4.5f), Vector3f(4.5f, 0, 4.5f), none, &t, &normal, &flags, &cost, nullptr));
    EXPECT_EQ(0.0f, t);
    EXPECT_EQ(FLT_MAX, cost);
    expectPoint(Vector3f(), normal);
}

// Malformed data: two polygons over the same square whose +x edges are linked to each other, so that a
// ray leaving one by that edge enters the other and is sent back. Both ray walks give up with a
// failure instead of circling for ever.
TEST(SurfaceQueryRays, RaysSentRoundInACircleGiveUp)
{
    TileLayout layout;
    layout.boundsMin = Vector3f(-1, -1, -1);
    layout.boundsMax = Vector3f(5, 1, 5);
    layout.extraLinks = 4;
    layout.vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(4, 0, 4), Vector3f(4, 0, 0)};
    layout.polygons = {PolygonLayout{{0, 1, 2, 3}, 0, 1}, PolygonLayout{{0, 1, 2, 3}, 0, 1}};
    std::vector<uint8_t> bytes = buildTile(layout);
    // In the tile bytes the polygons follow the header and the vertices, which take 12 bytes each
    // (three floats). The offset has to change if that layout does.
    dtPolygon* polygons = reinterpret_cast<dtPolygon*>(bytes.data() + sizeof(dtTileHeader) + 12 * layout.vertices.size());
    // Neighbours are stored as polygon index plus one, so 2 means polygon 1.
    polygons[0].neighbours[2] = 2;  // edge (4, 0, 4) - (4, 0, 0) leads to polygon 1
    polygons[1].neighbours[2] = 1;  // and back to polygon 0

    dtTileGridParams params = {};
    params.tileWidth = params.tileHeight = 6;
    params.maxTiles = 1;
    params.maxPolygons = 8;
    MeshPtr mesh(dtCreateNavMesh());
    ASSERT_EQ(NAV_SUCCESS, mesh->setupTileGrid(params, 1));
    // The mesh takes ownership through DT_TILE_FREE_DATA, so the bytes are copied into a block of
    // their own; the vector frees its buffer itself.
    uint8_t* data = static_cast<uint8_t*>(AllocateWithLabel(bytes.size(), 16, kMemNavigation, 0, "", __LINE__));
    std::memcpy(data, bytes.data(), bytes.size());
    dtPolyHandle base = 0;
    ASSERT_EQ(NAV_SUCCESS, mesh->attachTile(data, int(bytes.size()), DT_TILE_FREE_DATA, 0, &base));
    QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 0));
    const dtQueryFilter filter;

    // t and count start at 5 so that the zeros below show that a failing ray resets its outputs.
    float t = 5;
    Vector3f hit, normal;
    dtPolyHandle crossed[8];
    int count = 5;
    // The ray heads for x = 10 and leaves the square at x = 4, the very edge that leads back and
    // forth between the two polygons.
    EXPECT_EQ(NAV_FAILURE, query->castRay(base, Vector3f(2, 0, 2), Vector3f(10, 0, 2), filter, &t, &hit, &normal, crossed, &count, 8));
    EXPECT_EQ(0.0f, t);
    EXPECT_EQ(0, count);

    float cost = 0;
    uint32_t flags = 7;
    EXPECT_EQ(NAV_FAILURE, query->castCostRay(base, Vector3f(2, 0, 2), Vector3f(10, 0, 2), filter, &t, &normal, &flags, &cost, nullptr));
    EXPECT_EQ(FLT_MAX, cost);
    EXPECT_EQ(0u, flags);
}

TEST_F(SurfaceQueries, LocalPolygonsAndBoundaries)
{
    dtPolyHandle handles[8], parents[8];
    int count = 0;
    // Within 1.2 of (0.5, 0.5), cells (1, 0) and (0, 1) begin 0.5 away and (1, 1) about 0.71. Cell
    // (0, 2) begins 1.5 away and is left out. The start comes first and has parent 0.
    EXPECT_EQ(NAV_SUCCESS, query->gatherLocalPolygons(cell(0, 0), Vector3f(0.5f, 0, 0.5f), filter, handles, parents, &count, 8, 1.2f));
    ASSERT_EQ(4, count);
    EXPECT_EQ(cell(0, 0), handles[0]);
    EXPECT_EQ(0u, parents[0]);
    std::set<dtPolyHandle> found(handles, handles + count);
    EXPECT_EQ((std::set<dtPolyHandle>{cell(0, 0), cell(1, 0), cell(0, 1), cell(1, 1)}), found);
    EXPECT_EQ(NAV_SUCCESS | NAV_BUFFER_FULL, query->gatherLocalPolygons(cell(0, 0), Vector3f(0.5f, 0, 0.5f), filter, handles, parents, &count, 2, 1.2f));
    EXPECT_EQ(2, count);

    dtBoundarySegment segments[8];
    dtPolyHandle segmentHandles[8];
    // Without a handle array only walls are returned, so the two edges shared with neighbours are
    // skipped.
    EXPECT_EQ(NAV_SUCCESS, query->polyBoundarySegments(cell(0, 0), filter, segments, nullptr, &count, 8));
    EXPECT_EQ(2, count);  // the two outer border edges, each one whole wall
    for (int i = 0; i < count; ++i)
        EXPECT_FLOAT_EQ(1.0f, Magnitude(segments[i].end - segments[i].start));
    // With a handle array the shared edges are returned too, each with its neighbour's handle; a
    // wall has handle 0.
    EXPECT_EQ(NAV_SUCCESS, query->polyBoundarySegments(cell(1, 1), filter, segments, segmentHandles, &count, 8));
    ASSERT_EQ(4, count);
    int walls = 0;
    for (int i = 0; i < count; ++i)
        walls += segmentHandles[i] == 0;
    EXPECT_EQ(1, walls);  // the wall cell at x = 2
    EXPECT_EQ(NAV_SUCCESS | NAV_BUFFER_FULL, query->polyBoundarySegments(cell(1, 1), filter, segments, segmentHandles, &count, 3));
    EXPECT_EQ(3, count);
}

// A corridor of 60 unit quads: the local searches hold at most 48 polygons waiting, but only one or
// two wait at a time here, so both walk the whole corridor.
TEST(SurfaceQueryQueues, LocalSearchesWalkPastFortyEightPolygons)
{
    GridLayout grid;
    grid.cellsPerTile = 60;
    grid.walkable = [](int, int z) { return z == 0; };
    grid.boundsTree = false;
    MeshPtr mesh = loadGrid(grid, 1, 1);
    QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 0));
    const dtQueryFilter filter;
    const dtPolyHandle first = gridCell(*mesh, grid, 0, 0);

    dtPolyHandle handles[64];
    int count = 0;
    // The radius of 100 exceeds the corridor's length of 60, so distance does not end the walk.
    EXPECT_EQ(NAV_SUCCESS, query->gatherLocalPolygons(first, Vector3f(0.5f, 0, 0.5f), filter, handles, nullptr, &count, 64, 100.0f));
    EXPECT_EQ(60, count);

    Vector3f result;
    EXPECT_EQ(NAV_SUCCESS, query->slideAlongSurface(first, Vector3f(0.5f, 0, 0.5f), Vector3f(59.5f, 0, 0.5f), filter, &result, handles, &count, 64));
    EXPECT_NEAR(59.5f, result.x, 1e-4f);
    ASSERT_EQ(60, count);
    // Visited cells are listed in walking order, so the last entry is the cell that holds the
    // target.
    EXPECT_EQ(gridCell(*mesh, grid, 59, 0), handles[59]);
}

TEST(EdgeIntervals, SortedAndCappedAt16)
{
    // The array has exactly the maximum size, so an insert beyond the cap would write past its
    // end.
    dtEdgeInterval intervals[kMaxEdgeIntervals];
    int count = 0;
    // The arguments after the count are start, end and handle. The list is kept in order of start,
    // and the count is updated in place.
    insertEdgeInterval(intervals, count, 100, 120, 1);
    insertEdgeInterval(intervals, count, 10, 20, 2);
    insertEdgeInterval(intervals, count, 100, 110, 3);
    EXPECT_EQ(2u, intervals[0].handle);
    EXPECT_EQ(3u, intervals[1].handle);  // equal starts: the newer goes first
    EXPECT_EQ(1u, intervals[2].handle);
    while (count < kMaxEdgeIntervals)
        insertEdgeInterval(intervals, count, 200, 210, 9);
    // A start of 0 would sort to the front, but a full list drops the newcomer and keeps what it
    // has.
    insertEdgeInterval(intervals, count, 0, 5, 4);
    EXPECT_EQ(kMaxEdgeIntervals, count);
    EXPECT_EQ(2u, intervals[0].handle);
}
