/*
 * Exercises point lookup, sliced path searches, portals, travel costs and heights of the
 * navigation mesh query on small meshes. Most tests run on a grid of unit cells cut by a wall at x
 * = 2 whose gap is cell (2, 4). A path search goes through beginPathSearch, continuePathSearch and
 * a finish call, and the query holds its state between them. The other tests build their own
 * tiles, load them into a mesh and create a query on it, so the mesh has to outlive the query.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "tests/Runtime/Navigation/support/NavTestMesh.h"

using namespace navtest;
using namespace navtiles;

namespace
{
// Runs a whole sliced search in one call, on the query and filter that the fixture shares with the
// test body.
class WalledGrid : public WalledGridTest
{
protected:
    // The path is sized to maxPath for the query to fill, then trimmed to the count it reports. A
    // small maxPath is how a test provokes a full buffer.
    std::vector<dtPolyHandle> findPath(dtPolyHandle from, dtPolyHandle to, const Vector3f& a, const Vector3f& b,
                                       NavStatus* status = nullptr, int maxPath = 64)
    {
        // A begin that fails is recorded but does not stop the helper, so the finish status still
        // reaches the caller.
        EXPECT_FALSE(NavStatusFailed(query->beginPathSearch(from, to, a, b, &filter)));
        // A budget of 1000 steps is far more than these small grids need, so one call runs the
        // search to its end.
        query->continuePathSearch(1000, nullptr);
        std::vector<dtPolyHandle> path(maxPath);
        int count = 0;
        const NavStatus s = query->finishPathSearch(path.data(), &count, maxPath);
        if (status)
            *status = s;
        path.resize(count);
        return path;
    }
};
}  // namespace

TEST_F(WalledGrid, NearestPolygonAndPoints)
{
    dtPolyHandle nearest = 0;
    Vector3f point;
    // The extents are half sizes: the box spans x 3 to 4 and z 1 to 2, exactly the expected cell.
    // The query height of 0.4 is dropped to the surface at 0.
    EXPECT_EQ(NAV_SUCCESS, query->findNearestPoly(Vector3f(3.5f, 0.4f, 1.5f), Vector3f(0.5f, 1, 0.5f), filter, &nearest, &point));
    EXPECT_EQ(cell(3, 1), nearest);
    EXPECT_FLOAT_EQ(0.0f, point.y);
    EXPECT_FLOAT_EQ(3.5f, point.x);

    // Over the wall the nearest quad lies on either side; a point outside the box finds nothing.
    EXPECT_EQ(NAV_SUCCESS, query->findNearestPoly(Vector3f(2.2f, 0, 1.5f), Vector3f(1, 1, 1), filter, &nearest, &point));
    // From x = 2.2 the left quad ends 0.2 away at x = 2 and the right one begins 0.8 away at x =
    // 3, so the left one wins.
    EXPECT_EQ(cell(1, 1), nearest);
    EXPECT_FLOAT_EQ(2.0f, point.x);
    // Finding nothing is still a success. Handle 0 is the sign of it, so callers have to test the
    // handle and not the status.
    EXPECT_EQ(NAV_SUCCESS, query->findNearestPoly(Vector3f(20, 0, 20), Vector3f(1, 1, 1), filter, &nearest, &point));
    EXPECT_EQ(0u, nearest);

    dtQueryFilter none;
    none.includeMask = 0;
    query->findNearestPoly(Vector3f(3.5f, 0, 1.5f), Vector3f(0.5f, 1, 0.5f), none, &nearest, &point);
    EXPECT_EQ(0u, nearest);

    Vector3f onEdge;
    // The point lies outside the cell at x = -3, so it is pulled to the edge x = 0 and keeps its z
    // of 0.25.
    EXPECT_EQ(NAV_SUCCESS, query->nearestPointOnPolyEdge(cell(0, 0), Vector3f(-3, 0, 0.25f), &onEdge));
    EXPECT_FLOAT_EQ(0.0f, onEdge.x);
    EXPECT_FLOAT_EQ(0.25f, onEdge.z);
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, query->nearestPointOnPoly(0x7fffffff, Vector3f(), &onEdge));
    // Starts at 5 so that the 0 read back shows the height was written.
    float h = 5;
    EXPECT_EQ(NAV_SUCCESS, query->polyHeightAt(cell(0, 0), Vector3f(0.5f, 3, 0.5f), &h));
    EXPECT_FLOAT_EQ(0.0f, h);
    // x = 3.5 is outside cell (0, 0). A height request is not clamped to the polygon but refused
    // as a bad parameter.
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, query->polyHeightAt(cell(0, 0), Vector3f(3.5f, 3, 0.5f), &h));
}

TEST_F(WalledGrid, PathGoesAroundTheWall)
{
    NavStatus status = 0;
    const std::vector<dtPolyHandle> path = findPath(cell(0, 0), cell(4, 0), Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.5f), &status);
    EXPECT_EQ(NAV_SUCCESS, status);
    // Four steps across, four up to the gap and four back down visit 13 cells, so the bound of 9
    // leaves slack. Being fatal, it also keeps front and back off an empty vector.
    ASSERT_GE(path.size(), 9u);
    EXPECT_EQ(cell(0, 0), path.front());
    EXPECT_EQ(cell(4, 0), path.back());
    EXPECT_NE(path.end(), std::find(path.begin(), path.end(), cell(2, 4)));
    // Each pair of neighbours in the path must share a portal, or string pulling could not follow
    // it.
    for (size_t i = 1; i < path.size(); ++i)
    {
        Vector3f left, right;
        int fromType, toType;
        EXPECT_EQ(NAV_SUCCESS, query->portalBetween(path[i - 1], path[i], left, right, fromType, toType)) << i;
    }
}

TEST_F(WalledGrid, AreaCostsSteerThePath)
{
    // Row z = 1 costs 10 per unit and every way from z = 0 to z = 2 crosses it: the path crosses it
    // once, straight up.
    grid.area = [](int, int z) { return z == 1 ? 1 : 0; };
    mesh = loadGrid(grid, 1, 1);
    // A query is bound to the mesh it was created with, so each new mesh needs a new query before
    // the next search.
    query.reset(dtCreateNavMeshQuery(mesh.get(), 256));
    filter.areaCosts[1] = 10;
    std::vector<dtPolyHandle> path = findPath(cell(0, 0), cell(0, 2), Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 2.5f));
    EXPECT_EQ((std::vector<dtPolyHandle>{cell(0, 0), cell(0, 1), cell(0, 2)}), path);

    // An expensive cell in the way is walked around when the detour is cheaper.
    grid.area = [](int x, int z) { return x == 3 && z == 1 ? 1 : 0; };
    // The filter still charges 10 for area 1. Straight through cell (3, 1) costs 0.5 + 10 + 0.5 =
    // 11, while going round by column 4 is about 4 units at cost 1. Column 2 is wall here, so that
    // is the one short detour.
    mesh = loadGrid(grid, 1, 1);
    query.reset(dtCreateNavMeshQuery(mesh.get(), 256));
    path = findPath(cell(3, 0), cell(3, 2), Vector3f(3.5f, 0, 0.5f), Vector3f(3.5f, 0, 2.5f));
    EXPECT_EQ(path.end(), std::find(path.begin(), path.end(), cell(3, 1)));
    EXPECT_EQ(cell(3, 2), path.back());
}

TEST_F(WalledGrid, StartEqualsEndAndFilteredStart)
{
    // With start and goal in one polygon the search is complete at once: begin returns success
    // instead of in progress, and finish may follow without a continue.
    EXPECT_EQ(NAV_SUCCESS, query->beginPathSearch(cell(1, 1), cell(1, 1), Vector3f(1.5f, 0, 1.5f), Vector3f(1.2f, 0, 1.2f), &filter));
    dtPolyHandle path[4];
    int count = 0;
    EXPECT_EQ(NAV_SUCCESS, query->finishPathSearch(path, &count, 4));
    EXPECT_EQ(1, count);
    EXPECT_EQ(cell(1, 1), path[0]);

    dtQueryFilter none;
    none.includeMask = 0;
    // A valid start that the filter rejects is a plain failure; the bad parameter bit is added for
    // a handle that names no polygon, as in the next check.
    EXPECT_EQ(NAV_FAILURE, query->beginPathSearch(cell(1, 1), cell(3, 1), Vector3f(), Vector3f(), &none));
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, query->beginPathSearch(0, cell(3, 1), Vector3f(), Vector3f(), &filter));
    // The failed begin leaves no search to finish, and the count is reset to 0 from the 1 of the
    // earlier path.
    EXPECT_EQ(NAV_FAILURE, query->finishPathSearch(path, &count, 4));
    EXPECT_EQ(0, count);
}

TEST_F(WalledGrid, UnreachableGoalEndsNearestByHeuristic)
{
    // Close the gap: the right half cannot be reached from the left.
    grid.walkable = [](int x, int) { return x != 2; };
    mesh = loadGrid(grid, 1, 1);
    query.reset(dtCreateNavMeshQuery(mesh.get(), 256));
    const dtPolyHandle start = cell(0, 0);
    const dtPolyHandle goal = cell(4, 4);
    // With column 2 closed, the search runs out of cells on the left. Of these, (1, 4) lies
    // closest to the goal at (4.5, 4.5), and the path is traced back from there.
    const dtPolyHandle nearestLeft = cell(1, 4);
    NavStatus status = 0;
    const std::vector<dtPolyHandle> path = findPath(start, goal, Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 4.5f), &status);
    EXPECT_EQ(NAV_SUCCESS | NAV_PARTIAL, status);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(start, path.front());
    EXPECT_EQ(nearestLeft, path.back());
}

TEST_F(WalledGrid, BufferFullAndNodeExhaustion)
{
    NavStatus status = 0;
    const std::vector<dtPolyHandle> full = findPath(cell(0, 4), cell(4, 4), Vector3f(0.5f, 0, 4.5f), Vector3f(4.5f, 0, 4.5f), &status);
    ASSERT_EQ(5u, full.size());
    EXPECT_EQ(NAV_SUCCESS, status);
    const std::vector<dtPolyHandle> exact = findPath(cell(0, 4), cell(4, 4), Vector3f(0.5f, 0, 4.5f), Vector3f(4.5f, 0, 4.5f), &status, 5);
    EXPECT_EQ(full, exact);
    // The path fits exactly and is complete, yet the flag is set because the count reached the
    // limit. A full buffer therefore does not prove that the path was cut.
    EXPECT_EQ(NAV_SUCCESS | NAV_BUFFER_FULL, status);

    // Four search nodes cannot cover the 13 cells round the wall, so the search ends early and
    // returns the best path it has.
    query.reset(dtCreateNavMeshQuery(mesh.get(), 4));
    const std::vector<dtPolyHandle> cut = findPath(cell(0, 0), cell(4, 0), Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.5f), &status);
    EXPECT_TRUE(NavStatusDetail(status, NAV_NODES_EXHAUSTED));
    EXPECT_TRUE(NavStatusDetail(status, NAV_PARTIAL));
    EXPECT_FALSE(cut.empty());
}

TEST_F(WalledGrid, SlicedSearchFailsWhenItsTileGoes)
{
    ASSERT_EQ(NAV_IN_PROGRESS, query->beginPathSearch(cell(0, 0), cell(4, 0), Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.5f), &filter));
    int done = 0;
    // The budget counts search steps, and done reports how many were used, which lets a caller
    // spread one search over several frames.
    EXPECT_EQ(NAV_IN_PROGRESS, query->continuePathSearch(2, &done));
    EXPECT_EQ(2, done);

    // finishPathSearchNear ends at the last handle of an existing path that the search has reached.
    const dtPolyHandle existing[] = {cell(0, 0), cell(0, 1), cell(4, 0)};
    dtPolyHandle path[8];
    int count = 0;
    EXPECT_EQ(NAV_IN_PROGRESS, query->continuePathSearch(1, &done));
    // After three steps the search cannot have reached cell (4, 0) beyond the wall, so the path
    // has to end at an earlier handle of the list.
    EXPECT_TRUE(NavStatusSucceeded(query->finishPathSearchNear(existing, 3, path, &count, 8)));
    ASSERT_GE(count, 1);
    EXPECT_EQ(cell(0, 0), path[0]);
    EXPECT_EQ(NAV_FAILURE, query->finishPathSearchNear(existing, 0, path, &count, 8));

    ASSERT_EQ(NAV_IN_PROGRESS, query->beginPathSearch(cell(0, 0), cell(4, 0), Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.5f), &filter));
    // The tile is taken away between two slices. The next continue has to notice this and fail,
    // not read polygons that are gone.
    ASSERT_EQ(NAV_SUCCESS, mesh->detachTile(cell(0, 0), nullptr, nullptr));
    EXPECT_EQ(NAV_FAILURE, query->continuePathSearch(10, &done));
}

TEST(NavMeshQueryPortals, BorderSpanNarrowsThePortal)
{
    // Tile 0: one 4 x 4 polygon. Tile 1: a polygon covering z 1..3 of the shared border x = 4.
    TileLayout left;
    left.boundsMin = Vector3f(0, -1, 0);
    left.boundsMax = Vector3f(4, 1, 4);
    left.vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(4, 0, 4), Vector3f(4, 0, 0)};
    left.polygons.push_back(PolygonLayout{{0, 1, 2, 3}, 0, 1});
    TileLayout right;
    // Places the tile in the next grid column, so that its polygon meets the left one at x = 4.
    right.x = 1;
    right.boundsMin = Vector3f(4, -1, 0);
    right.boundsMax = Vector3f(8, 1, 4);
    right.vertices = {Vector3f(4, 0, 1), Vector3f(4, 0, 3), Vector3f(6, 0, 3), Vector3f(6, 0, 1)};
    right.polygons.push_back(PolygonLayout{{0, 1, 2, 3}, 0, 1});
    MeshPtr mesh = loadTiles({left, right}, 4);
    QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 16));
    // The base handle names polygon 0 of the tile, the sole polygon here.
    const dtPolyHandle a = mesh->baseHandleOfTile(mesh->tileBySlot(0));
    const dtPolyHandle b = mesh->baseHandleOfTile(mesh->tileBySlot(1));
    Vector3f l, r;
    int fromType, toType;
    ASSERT_EQ(NAV_SUCCESS, query->portalBetween(a, b, l, r, fromType, toType));
    // The edge runs from z = 4 to z = 0; the span bytes are 63..191.
    EXPECT_FLOAT_EQ(4.0f - 4.0f * 63 / 255.0f, l.z);
    // The covered part runs from 0.25 to 0.75 of the border. Scaled by 255 that is 63.75 and
    // 191.25, cut to 63 and 191, so the portal ends near z = 3.012 and 1.004 instead of exactly 3
    // and 1.
    EXPECT_FLOAT_EQ(4.0f - 4.0f * 191 / 255.0f, r.z);
    EXPECT_EQ(0, fromType);
    EXPECT_EQ(0, toType);
}

TEST(NavMeshQueryCosts, ConnectionOverrideWinsOverAreaCost)
{
    MeshPtr mesh = loadTiles({quadsJoinedByAJump(3)}, 8);
    QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 16));
    const dtPolyHandle base = mesh->baseHandleOfTile(mesh->tileBySlot(0));
    dtQueryFilter filter;
    filter.areaCosts[2] = 50;
    // A polygon's index is or-ed into the base handle, and 2 is the connection. The 3 given to the
    // helper comes back, not the area cost of 50.
    EXPECT_FLOAT_EQ(3.0f, query->travelCostOf(base | 2, filter));
    EXPECT_FLOAT_EQ(1.0f, query->travelCostOf(base | 0, filter));
    // A handle without a polygon costs the largest float, so it can never look cheap.
    EXPECT_EQ(FLT_MAX, query->travelCostOf(0, filter));

    // The path crosses the gap through the connection.
    ASSERT_EQ(NAV_IN_PROGRESS, query->beginPathSearch(base | 0, base | 1, Vector3f(1, 0, 2), Vector3f(7, 0, 2), &filter));
    query->continuePathSearch(100, nullptr);
    dtPolyHandle path[8];
    int count = 0;
    EXPECT_EQ(NAV_SUCCESS, query->finishPathSearch(path, &count, 8));
    // The connection counts as a polygon of its own in the path: first quad, connection, second
    // quad.
    ASSERT_EQ(3, count);
    EXPECT_EQ(base | 2, path[1]);
}

namespace
{
// A ramp rising from y = 0 at x = 0 to y = 2 at x = 4.
TileLayout ramp(uint8_t flags)
{
    TileLayout tile;
    tile.flags = flags;
    tile.boundsMin = Vector3f(0, -1, 0);
    tile.boundsMax = Vector3f(4, 3, 4);
    tile.walkableClimb = 3;
    tile.vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(4, 2, 4), Vector3f(4, 2, 0)};
    tile.polygons.push_back(PolygonLayout{{0, 1, 2, 3}, 0, 1});
    return tile;
}

// Answers 7 everywhere. The ramp stays between 0 and 2, so a 7 can come from nowhere else.
class FixedHeight : public dtHeightQuery
{
public:
    NavStatus getHeight(const dtMeshTile*, const dtPolygon*, const Vector3f&, float* height) const override
    {
        *height = 7;
        return NAV_SUCCESS;
    }
};
}  // namespace

TEST(NavMeshQueryHeights, DetailSurfaceHeightMeshAndHeightQuery)
{
    // The same ramp is tried with and without the height mesh flag, since the flag changes what
    // polyHeightAt does when no height query is set.
    for (uint8_t flags : {uint8_t(0), uint8_t(DT_TILE_HEIGHT_MESH)})
    {
        MeshPtr mesh = loadTiles({ramp(flags)}, 4);
        QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 8));
        const dtPolyHandle polygon = mesh->baseHandleOfTile(mesh->tileBySlot(0));
        Vector3f p;
        // The point hangs above the ramp, so x and z stay and y becomes the surface height: the
        // ramp rises 2 over 4 units, which gives 0.5 at x = 1.
        ASSERT_EQ(NAV_SUCCESS, query->nearestPointOnPoly(polygon, Vector3f(1, 5, 2), &p));
        EXPECT_NEAR(0.5f, p.y, 1e-4f) << int(flags);  // from the detail triangles or the polygon's fan
        float h = 0;
        // A tile flagged as a height mesh has no height of its own to give here and fails until a
        // height query is set.
        EXPECT_EQ(flags ? NAV_FAILURE : NAV_SUCCESS, query->polyHeightAt(polygon, Vector3f(1, 5, 2), &h));

        FixedHeight terrain;
        query->setHeightQuery(&terrain);
        // Once set, the height query answers for both kinds of tile and takes the place of the
        // ramp's own 0.5.
        EXPECT_EQ(NAV_SUCCESS, query->polyHeightAt(polygon, Vector3f(1, 5, 2), &h));
        EXPECT_EQ(7.0f, h);
    }
}
