/*
 * Checks how a corridor, a list of polygon handles with a position and a target, is trimmed,
 * extended and shortened as its ends move. The fixture loads a grid mesh and builds a query and
 * the corridor on it; the tests then reset the corridor to one polygon, assign a route and read
 * the path back. The merge functions also run on plain arrays of small numbers, without a mesh.
 * The remaining tests cover the sorted list of walls near a point.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/PathCorridor.h"
#include "tests/Runtime/Navigation/support/NavTestMesh.h"

using namespace navtest;
using namespace navtiles;

namespace
{
// 5 x 5 unit quads, all walkable: polygon index = z * 5 + x.
class CorridorScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.cellsPerTile = 5;
        build();
    }

    // The query and the corridor are built on the raw mesh pointer, so a test that replaces the
    // mesh has to make a new query and call init again before it uses them.
    void build()
    {
        mesh = loadGrid(grid, 1, 1);
        query.reset(dtCreateNavMeshQuery(mesh.get(), 256));
        ASSERT_TRUE(corridor.init(mesh.get(), 16));
    }

    dtPolyHandle cell(int x, int z) const { return gridCell(*mesh, grid, x, z); }

    std::vector<dtPolyHandle> path() const { return std::vector<dtPolyHandle>(corridor.path(), corridor.path() + corridor.pathCount()); }

    GridLayout grid;
    MeshPtr mesh;
    QueryPtr query;
    dtQueryFilter filter;
    dtPolyCorridor corridor;
};
}  // namespace

TEST_F(CorridorScene, FollowingThePositionSplicesWalkedPolygons)
{
    const dtPolyHandle route[] = {cell(0, 4), cell(1, 4), cell(2, 4), cell(3, 4)};
    corridor.reset(cell(0, 4), Vector3f(0.5f, 0, 4.5f));
    corridor.assignPath(Vector3f(3.5f, 0, 4.5f), *query, route, 4, false);

    corridor.followPosition(Vector3f(0.5f, 5, 4.5f), *query, filter);  // same x/z: untouched
    EXPECT_FLOAT_EQ(0.0f, corridor.position().y);
    EXPECT_EQ(4, corridor.pathCount());

    // The step crosses from cell (0,4) into cell (1,4), which is already second on the route, so
    // the polygon before it drops off and four become three.
    corridor.followPosition(Vector3f(1.5f, 0, 4.5f), *query, filter);
    EXPECT_EQ((std::vector<dtPolyHandle>{cell(1, 4), cell(2, 4), cell(3, 4)}), path());
    EXPECT_FLOAT_EQ(1.5f, corridor.position().x);

    // Moving the target one cell further appends that cell.
    corridor.followTarget(Vector3f(4.5f, 0, 4.5f), *query, filter);
    EXPECT_EQ((std::vector<dtPolyHandle>{cell(1, 4), cell(2, 4), cell(3, 4), cell(4, 4)}), path());
    EXPECT_TRUE(corridor.isValid());

    // A slide from a polygon the filter refuses invalidates the corridor.
    dtQueryFilter none;
    none.includeMask = 0;
    corridor.followPosition(Vector3f(2.5f, 0, 4.5f), *query, none);
    EXPECT_FALSE(corridor.isValid());
}

TEST_F(CorridorScene, CornersAndShortcuts)
{
    // A detour (0,0) -> (0,1) -> (1,1) -> (1,0): the straight ray to (1,0) crosses two polygons and
    // cuts the detour out.
    const dtPolyHandle detour[] = {cell(0, 0), cell(0, 1), cell(1, 1), cell(1, 0)};
    corridor.reset(cell(0, 0), Vector3f(0.5f, 0, 0.5f));
    corridor.assignPath(Vector3f(1.5f, 0, 0.5f), *query, detour, 4, false);

    Vector3f points[4];
    uint8_t flags[4];
    dtPolyHandle handles[4];
    int count = 0;
    EXPECT_EQ(NAV_SUCCESS, corridor.nextCorners(points, flags, handles, &count, 4, *query));
    ASSERT_GE(count, 1);
    EXPECT_NE(0, flags[count - 1] & DT_STRAIGHTPATH_END);
    EXPECT_GT(distanceSqr2D(points[0], corridor.position()), 0.0001f);  // the start point was dropped

    corridor.shortcutByRay(Vector3f(0.7f, 0, 0.5f), *query, filter);  // crosses one polygon: no change
    EXPECT_EQ(4, corridor.pathCount());
    // From x = 0.5 to 1.5 the ray visits (0,0) and (1,0). The last visited polygon that is also on
    // the path is (1,0) at index 3, so the two between fall out.
    corridor.shortcutByRay(Vector3f(1.5f, 0, 0.5f), *query, filter);
    EXPECT_EQ((std::vector<dtPolyHandle>{cell(0, 0), cell(1, 0)}), path());

    // The search shortcut finds the short way around a long detour.
    const dtPolyHandle longWay[] = {cell(0, 0), cell(0, 1), cell(0, 2), cell(1, 2), cell(2, 2), cell(2, 1), cell(2, 0)};
    // assignPath takes no start position, so the route must begin with the polygon the corridor
    // already starts in. The direct way is 3 cells against 7 here.
    corridor.assignPath(Vector3f(2.5f, 0, 0.5f), *query, longWay, 7, false);
    EXPECT_TRUE(corridor.shortcutBySearch(*query, filter));
    EXPECT_LT(corridor.pathCount(), 7);
    EXPECT_EQ(cell(2, 0), corridor.lastPolygon());
}

TEST(PathSplicing, MergeRules)
{
    // Start moved: visited (a, b, c) with c on the path -> c's predecessors replaced by the walk.
    dtPolyHandle path[8] = {3, 4, 5, 6};
    const dtPolyHandle walked[] = {1, 2, 5};
    // The arguments are the path, its length 4, its capacity 8, the walk and its length. Polygon 5
    // ends the walk and sits at path index 2, so 3 and 4 go, and the walked 1 and 2 are not kept
    // either.
    int n = mergePathStartMoved(path, 4, 8, walked, 3);
    EXPECT_EQ((std::vector<dtPolyHandle>{5, 6}), std::vector<dtPolyHandle>(path, path + n));

    // End moved: the path up to the common polygon, then the rest of the walk.
    dtPolyHandle end[8] = {1, 2, 3};
    const dtPolyHandle slid[] = {3, 7, 8};
    // The capacity of 4 cuts the result short: 1, 2, 3 and 7 fill it, and 8 is left off.
    n = mergePathEndMoved(end, 3, 4, slid, 3);
    EXPECT_EQ((std::vector<dtPolyHandle>{1, 2, 3, 7}), std::vector<dtPolyHandle>(end, end + n));

    // Shortcut: unchanged when the common polygon is the first visited one.
    dtPolyHandle cut[8] = {1, 2, 3, 4};
    const dtPolyHandle sameStart[] = {1, 9};
    EXPECT_EQ(4, mergePathStartShortcut(cut, 4, 8, sameStart, 2));
    const dtPolyHandle ray[] = {1, 9, 4};
    n = mergePathStartShortcut(cut, 4, 8, ray, 3);
    EXPECT_EQ((std::vector<dtPolyHandle>{1, 9, 4}), std::vector<dtPolyHandle>(cut, cut + n));

    const dtPolyHandle unrelated[] = {42};
    EXPECT_EQ(3, mergePathStartMoved(cut, 3, 8, unrelated, 1));
}

TEST_F(CorridorScene, ConnectionEntryIsTheLastCorner)
{
    mesh = loadTiles({quadsJoinedByAJump()}, 8);
    query.reset(dtCreateNavMeshQuery(mesh.get(), 32));
    ASSERT_TRUE(corridor.init(mesh.get(), 16));
    const dtPolyHandle base = mesh->baseHandleOfTile(mesh->tileBySlot(0));
    // The polygon index is 0 in the base handle, so OR picks a polygon of the tile. The
    // connection, polygon 2, stands between the two quads it joins.
    const dtPolyHandle route[] = {base | 0, base | 2, base | 1};
    corridor.reset(base | 0, Vector3f(1, 0, 2));
    corridor.assignPath(Vector3f(7, 0, 2), *query, route, 3, false);

    Vector3f points[4];
    uint8_t flags[4];
    dtPolyHandle handles[4];
    int count = 0;
    // The list stops at the connection's entry, although the target lies beyond it and there is
    // room for three more corners.
    corridor.nextCorners(points, flags, handles, &count, 4, *query);
    ASSERT_EQ(1, count);
    EXPECT_EQ(DT_STRAIGHTPATH_CONNECTION, flags[0]);
    EXPECT_EQ(base | 2, handles[0]);

    Vector3f start, end;
    EXPECT_FALSE(corridor.enterConnection(base | 1 | 0x100, &start, &end));
    EXPECT_EQ(3, corridor.pathCount());
    EXPECT_TRUE(corridor.enterConnection(base | 2, &start, &end));
    EXPECT_EQ(2, corridor.pathCount());
    EXPECT_NEAR(5.2f, corridor.position().x, 1e-5f);

    EXPECT_FALSE(corridor.isStale());
    // Moving the change counter is enough to make the corridor stale, even with no tile edited.
    // markStale(false) clears that without a new path.
    mesh->bumpChangeCounter();
    EXPECT_TRUE(corridor.isStale());
    corridor.markStale(false);
    EXPECT_FALSE(corridor.isStale());
}

TEST(NearbyWalls, KeepsTheEightNearest)
{
    dtNearbyWalls walls;
    for (int i = 0; i < 8; ++i)
        walls.insertWall(Vector3f(float(i), 0, 0), Vector3f(), float(i + 1));
    walls.insertWall(Vector3f(99, 0, 0), Vector3f(), 100.0f);
    EXPECT_EQ(8, walls.segmentCount());
    EXPECT_FLOAT_EQ(8.0f, walls.segment(7).distanceSqr);
    // The new wall goes in at the front and the farthest one, 8, falls off, which leaves 7 last.
    // The list stays sorted, nearest first.
    walls.insertWall(Vector3f(-1, 0, 0), Vector3f(), 0.5f);
    EXPECT_EQ(8, walls.segmentCount());
    EXPECT_FLOAT_EQ(0.5f, walls.segment(0).distanceSqr);
    EXPECT_FLOAT_EQ(7.0f, walls.segment(7).distanceSqr);
}

TEST_F(CorridorScene, WallRefreshFindsTheNearbyBoundary)
{
    grid.walkable = [](int x, int z) { return !(x == 2 && z < 4); };
    mesh = loadGrid(grid, 1, 1);
    query.reset(dtCreateNavMeshQuery(mesh.get(), 32));
    // Cells left out of the grid get no number. Row 0 has quads at x = 0, 1, 3 and 4, numbered 0
    // to 3, so row 1 starts at 4 and (1,1) is 5.
    const dtPolyHandle start = mesh->baseHandleOfTile(mesh->tileBySlot(0)) | 5;  // (1,1)
    dtNearbyWalls walls;
    // The radius of 0.8 reaches the wall at x = 2, which is 0.5 away, but not the outer edges at x
    // = 0 and z = 0, which are 1.5 away.
    walls.refresh(start, Vector3f(1.5f, 0, 1.5f), *query, filter, 0.8f);
    ASSERT_GE(walls.segmentCount(), 1);
    EXPECT_FLOAT_EQ(0.25f, walls.segment(0).distanceSqr);  // the wall at x = 2
    EXPECT_FLOAT_EQ(2.0f, walls.segment(0).start.x);
    walls.refresh(0, Vector3f(), *query, filter, 1);
    EXPECT_EQ(0, walls.segmentCount());
}
