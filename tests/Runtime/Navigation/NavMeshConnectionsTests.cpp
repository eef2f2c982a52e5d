/*
 * Checks connections that join ground polygons of a loaded navigation mesh, both those added at
 * run time and one baked into a tile. islands() and square() describe small tiles, loadTiles()
 * turns them into a mesh, and the tests then look at the result from two sides:
 * countRuntimeLinks() walks the link store of a tile slot, and search() runs a whole path query.
 * Polygon handles are formed by OR-ing an index into the tile's base handle, so the expectations
 * depend on polygons keeping their layout order, with connections numbered after them. Every test
 * loads its own mesh, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "tests/Runtime/Navigation/support/NavTestMesh.h"

using namespace navtest;
using namespace navtiles;

// Writes the counter directly, so that a test can start right before the 32-bit wrap without
// bumping four billion times.
struct dtNavMeshTestAccess
{
    static void setChangeCounter(dtNavMesh& mesh, uint32_t value) { mesh.m_ChangeCounter = value; }
};

namespace
{
// Two islands in one tile of cell x that spans from..to in x and 0..4 in z, with a gap between them; by
// default an 8 x 4 tile with islands x 0..3 and x 5..8.
TileLayout islands(int x = 0, float from = 0, float to = 8, float gapFrom = 3, float gapTo = 5)
{
    TileLayout tile;
    tile.x = x;
    tile.boundsMin = Vector3f(from, -1, 0);
    tile.boundsMax = Vector3f(to, 1, 4);
    tile.walkableRadius = 0.5f;
    // The islands use separate vertices, 0..3 and 4..7, and share no edge, so only a connection
    // can lead from one to the other.
    tile.vertices = {Vector3f(from, 0, 0), Vector3f(from, 0, 4), Vector3f(gapFrom, 0, 4), Vector3f(gapFrom, 0, 0),
                     Vector3f(gapTo, 0, 0), Vector3f(gapTo, 0, 4), Vector3f(to, 0, 4), Vector3f(to, 0, 0)};
    tile.polygons.push_back(PolygonLayout{{0, 1, 2, 3}, 0, 1});
    tile.polygons.push_back(PolygonLayout{{4, 5, 6, 7}, 0, 1});
    return tile;
}

// from and to are world coordinates, while the bounds come from the cell: square(1, 5, 8) has
// bounds x 4..8 but ground only from 5, which leaves a gap of 1 to a neighbour whose ground ends
// at 4.
TileLayout square(int x, float from, float to)
{
    TileLayout tile;
    tile.x = x;
    tile.boundsMin = Vector3f(x * 4.0f, -1, 0);
    tile.boundsMax = Vector3f(x * 4.0f + 4, 1, 4);
    tile.vertices = {Vector3f(from, 0, 0), Vector3f(from, 0, 4), Vector3f(to, 0, 4), Vector3f(to, 0, 0)};
    tile.polygons.push_back(PolygonLayout{{0, 1, 2, 3}, 0, 1});
    return tile;
}

// Counts the links chained to the polygons of one tile slot. A connection across tiles has its
// links spread over two slots, so both have to be counted to see it whole.
int countRuntimeLinks(const dtNavMesh& mesh, int slot)
{
    const dtTileRuntimeLinks& store = mesh.runtimeLinksOfSlot(slot);
    int n = 0;
    // The chain has two end marks: a negative head means the polygon has no links, and
    // kNavNullLink ends a chain that has some. The step turns the second into -1 so that one test
    // stops both.
    for (uint32_t i = 0; i < store.polygonCount; ++i)
        for (int32_t l = store.heads[i]; l >= 0; l = store.links[l].next == kNavNullLink ? -1 : int32_t(store.links[l].next))
            ++n;
    return n;
}

// Runs begin, continue and finish in that order and returns the path cut to its real length. Only
// the status of the finish is reported, so a failed begin shows up there or as an unexpected path.
// Paths are limited to 16 entries; the longest expected here has 3.
std::vector<dtPolyHandle> search(dtNavMeshQuery& query, dtPolyHandle from, dtPolyHandle to, const Vector3f& a, const Vector3f& b,
                                 NavStatus& status)
{
    dtQueryFilter filter;
    query.beginPathSearch(from, to, a, b, &filter);
    query.continuePathSearch(100, nullptr);
    std::vector<dtPolyHandle> path(16);
    int count = 0;
    status = query.finishPathSearch(path.data(), &count, 16);
    path.resize(count);
    return path;
}
}  // namespace

TEST(RuntimeConnections, SameTileConnectionCarriesPaths)
{
    MeshPtr mesh = loadTiles({islands()}, 8);
    QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 32));
    const dtPolyHandle base = mesh->baseHandleOfTile(mesh->tileBySlot(0));
    const uint32_t counter = mesh->changeCounter();
    // Both ends lie 0.2 inside their island, whose facing edges are at x 3 and x 5. The fourth
    // argument makes the connection usable both ways; the one-way test passes false.
    const dtPolyHandle jump = mesh->addRuntimeConnection(Vector3f(2.8f, 0, 1), Vector3f(5.2f, 0, 1), 77, true, 3);
    ASSERT_NE(0u, jump);
    EXPECT_EQ(base | 2u, jump);  // first index past the tile's polygons
    EXPECT_EQ(counter + 1, mesh->changeCounter());
    const dtRuntimeConnection* record = mesh->runtimeConnectionOf(jump);
    ASSERT_NE(nullptr, record);
    // 255 stands for a connection with both ends in one tile; one that leads into the next tile in
    // x has side 0, as HandlesOfADetachedTileAreStale shows.
    EXPECT_EQ(255, record->side);
    EXPECT_EQ(2, countRuntimeLinks(*mesh, 0));  // both ground polygons link to the connection
    uint32_t id = 0;
    EXPECT_EQ(NAV_SUCCESS, mesh->connectionUserId(jump, id));
    EXPECT_EQ(77u, id);

    NavStatus status;
    // The connection takes a place of its own in the path, between the polygon it leaves and the
    // one it reaches.
    const std::vector<dtPolyHandle> path = search(*query, base | 0, base | 1, Vector3f(1, 0, 1), Vector3f(7, 0, 1), status);
    EXPECT_EQ(NAV_SUCCESS, status);
    EXPECT_EQ((std::vector<dtPolyHandle>{base | 0, jump, base | 1}), path);

    // Entered from the end polygon, the traversal starts at the snapped end.
    Vector3f start, end;
    EXPECT_EQ(NAV_SUCCESS, mesh->connectionEndPoints(base | 1, jump, start, end));
    EXPECT_NEAR(5.2f, start.x, 1e-5f);
    EXPECT_NEAR(2.8f, end.x, 1e-5f);
    EXPECT_EQ(NAV_SUCCESS, mesh->connectionEndPoints(base | 0, jump, start, end));
    EXPECT_NEAR(2.8f, start.x, 1e-5f);

    // Any negative override is expected to be stored as -1, here from -5. The record pointer
    // fetched earlier sees the new value, so the record is changed in place.
    EXPECT_EQ(NAV_SUCCESS, mesh->setConnectionCostOverride(jump, -5));
    EXPECT_EQ(-1.0f, record->costOverride);
    EXPECT_EQ(NAV_SUCCESS, mesh->setConnectionCostOverride(jump, 4));
    EXPECT_EQ(4.0f, record->costOverride);
    EXPECT_TRUE(mesh->isConnectionReachableFrom(base | 0, base | 1));  // not a connection
    EXPECT_TRUE(mesh->isConnectionReachableFrom(base | 1, jump));
}

TEST(RuntimeConnections, OneWayConnectionOnlyLeadsForward)
{
    MeshPtr mesh = loadTiles({islands()}, 8);
    QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 32));
    const dtPolyHandle base = mesh->baseHandleOfTile(mesh->tileBySlot(0));
    const dtPolyHandle drop = mesh->addRuntimeConnection(Vector3f(2.8f, 0, 1), Vector3f(5.2f, 0, 1), 0, false, 3);
    ASSERT_NE(0u, drop);
    // Only the start polygon gets a link, against two for a two-way connection. That missing link
    // is what stops the search from the far island.
    EXPECT_EQ(1, countRuntimeLinks(*mesh, 0));
    EXPECT_FALSE(mesh->isConnectionReachableFrom(base | 1, drop));
    NavStatus status;
    search(*query, base | 1, base | 0, Vector3f(7, 0, 1), Vector3f(1, 0, 1), status);
    // With no way back, the search still succeeds but carries the partial bit: the path ends short
    // of the goal.
    EXPECT_EQ(NAV_SUCCESS | NAV_PARTIAL, status);
    EXPECT_EQ(3u, search(*query, base | 0, base | 1, Vector3f(1, 0, 1), Vector3f(7, 0, 1), status).size());

    // Ends that cannot be snapped within the radius are refused.
    EXPECT_EQ(0u, mesh->addRuntimeConnection(Vector3f(4, 0, 1), Vector3f(5.2f, 0, 1), 0, false, 3));
    EXPECT_EQ(0u, mesh->addRuntimeConnection(Vector3f(2.8f, 3, 1), Vector3f(5.2f, 0, 1), 0, false, 3));
}

// Removing a connection twice must not put its record on the free list twice, which would hand the
// same record to the next two connections.
TEST(RuntimeConnections, SecondRemovalIsIgnored)
{
    MeshPtr mesh = loadTiles({islands()}, 8);
    const dtPolyHandle first = mesh->addRuntimeConnection(Vector3f(2.8f, 0, 1), Vector3f(5.2f, 0, 1), 1, true, 3);
    ASSERT_NE(0u, first);
    mesh->removeRuntimeConnection(first);
    // Taken after the first removal, so an unchanged value proves that the second one did nothing.
    const uint32_t counter = mesh->changeCounter();
    mesh->removeRuntimeConnection(first);
    EXPECT_EQ(counter, mesh->changeCounter());
    EXPECT_EQ(nullptr, mesh->runtimeConnectionOf(first));
    EXPECT_EQ(0, countRuntimeLinks(*mesh, 0));

    // If both calls were given the same record, the second would overwrite the first, and a would
    // answer with user id 3 instead of 2.
    const dtPolyHandle a = mesh->addRuntimeConnection(Vector3f(2.8f, 0, 1), Vector3f(5.2f, 0, 1), 2, true, 3);
    const dtPolyHandle b = mesh->addRuntimeConnection(Vector3f(2.8f, 0, 3), Vector3f(5.2f, 0, 3), 3, true, 3);
    ASSERT_NE(0u, a);
    ASSERT_NE(0u, b);
    EXPECT_NE(a, b);
    uint32_t idA = 0, idB = 0;
    mesh->connectionUserId(a, idA);
    mesh->connectionUserId(b, idB);
    EXPECT_EQ(2u, idA);
    EXPECT_EQ(3u, idB);
    EXPECT_EQ(4, countRuntimeLinks(*mesh, 0));
}

TEST(RuntimeConnections, HandlesOfADetachedTileAreStale)
{
    MeshPtr mesh = loadTiles({square(0, 0, 4), square(1, 5, 8)}, 4);
    const dtPolyHandle left = mesh->baseHandleOfTile(mesh->tileBySlot(0));
    const dtPolyHandle jump = mesh->addRuntimeConnection(Vector3f(3.8f, 0, 2), Vector3f(5.2f, 0, 2), 0, true, 3);
    ASSERT_NE(0u, jump);
    EXPECT_EQ(0, mesh->runtimeConnectionOf(jump)->side);
    // A link is stored with the tile of the polygon it leaves, so this two-way connection puts one
    // in either slot instead of two in one.
    EXPECT_EQ(1, countRuntimeLinks(*mesh, 0));
    EXPECT_EQ(1, countRuntimeLinks(*mesh, 1));  // the end polygon's way back

    std::vector<uint8_t> copy = buildTile(square(0, 0, 4));
    ASSERT_EQ(NAV_SUCCESS, mesh->detachTile(left, nullptr, nullptr));
    // Detaching the start tile must also clear the way back kept in the other tile, or that link
    // would lead to a connection that is gone.
    EXPECT_EQ(0, countRuntimeLinks(*mesh, 1));
    dtPolyHandle newBase = 0;
    ASSERT_EQ(NAV_SUCCESS, mesh->attachTile(copy.data(), int(copy.size()), 0, 0, &newBase));
    // An identical tile is back in the same cell, yet the old handle must not resolve to anything
    // in it.
    EXPECT_EQ(nullptr, mesh->runtimeConnectionOf(jump));
    mesh->removeRuntimeConnection(jump);  // stale: ignored
    EXPECT_NE(0u, mesh->addRuntimeConnection(Vector3f(3.8f, 0, 2), Vector3f(5.2f, 0, 2), 0, true, 3));
    // copy is declared after mesh and so destroyed before it; the tile is taken out while its
    // bytes still exist.
    mesh->detachTile(newBase, nullptr, nullptr);
}

TEST(RuntimeConnections, BakedConnectionState)
{
    TileLayout tile = islands();
    ConnectionLayout jump;
    jump.start = Vector3f(2.8f, 0, 2);
    jump.end = Vector3f(5.2f, 0, 2);
    jump.userId = 5;
    tile.connections.push_back(jump);
    MeshPtr mesh = loadTiles({tile}, 8);
    QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 32));
    const dtPolyHandle base = mesh->baseHandleOfTile(mesh->tileBySlot(0));
    // The tile has polygons 0 and 1, so its first baked connection has index 2, the same place a
    // first runtime connection gets in a tile without baked ones.
    const dtPolyHandle connection = base | 2;
    EXPECT_EQ(0, mesh->bakedConnectionIndex(connection));
    EXPECT_EQ(-1, mesh->bakedConnectionIndex(base | 0));
    uint32_t id = 0;
    EXPECT_EQ(NAV_SUCCESS, mesh->connectionUserId(connection, id));
    EXPECT_EQ(5u, id);
    EXPECT_EQ(NAV_SUCCESS, mesh->setConnectionUserId(connection, 6));
    EXPECT_EQ(NAV_FAILURE, mesh->setConnectionUserId(base | 0, 6));

    NavStatus status;
    EXPECT_EQ(3u, search(*query, base | 0, base | 1, Vector3f(1, 0, 2), Vector3f(7, 0, 2), status).size());
    // Disabling closes the connection to searches but does not remove it: the end points can still
    // be asked for below.
    EXPECT_EQ(NAV_SUCCESS, mesh->setConnectionEnabled(connection, false));
    search(*query, base | 0, base | 1, Vector3f(1, 0, 2), Vector3f(7, 0, 2), status);
    EXPECT_EQ(NAV_SUCCESS | NAV_PARTIAL, status);
    Vector3f start, end;
    EXPECT_EQ(NAV_SUCCESS, mesh->connectionEndPoints(base | 0, connection, start, end));
    EXPECT_NEAR(2.8f, start.x, 1e-5f);
    EXPECT_NEAR(5.2f, end.x, 1e-5f);
}

TEST(RuntimeConnections, ChangeCounterSkipsZero)
{
    MeshPtr mesh = loadTiles({islands()}, 8);
    // One more step would wrap 0xffffffff to 0; the bump has to go on to 1.
    dtNavMeshTestAccess::setChangeCounter(*mesh, 0xffffffffu);
    mesh->bumpChangeCounter();
    EXPECT_EQ(1u, mesh->changeCounter());
}

// The way back of a connection inside one tile belongs to no neighbour: detaching the tile diagonally
// across (the side a wrapped 255 would name) leaves it.
TEST(RuntimeConnections, SameTileWayBackSurvivesANeighboursDetach)
{
    const TileLayout inside = islands(1, 4, 8, 5.5f, 6.5f);
    // Moved by 4 in z, this tile covers x 0..4 and z 4..8 and touches the other one only at the
    // corner (4, 4).
    TileLayout across = square(0, 0, 4);
    across.y = 1;
    across.boundsMin.z = 4;
    across.boundsMax.z = 8;
    for (Vector3f& v : across.vertices)
        v.z += 4;
    // The slots are expected to follow the order of the list: the tile with the connection is 0,
    // the diagonal one 1.
    MeshPtr mesh = loadTiles({inside, across}, 4);
    const dtPolyHandle base = mesh->baseHandleOfTile(mesh->tileBySlot(0));
    const dtPolyHandle jump = mesh->addRuntimeConnection(Vector3f(5.3f, 0, 1), Vector3f(6.7f, 0, 1), 0, true, 3);
    ASSERT_NE(0u, jump);
    EXPECT_EQ(255, mesh->runtimeConnectionOf(jump)->side);
    ASSERT_EQ(2, countRuntimeLinks(*mesh, 0));

    ASSERT_EQ(NAV_SUCCESS, mesh->detachTile(mesh->baseHandleOfTile(mesh->tileBySlot(1)), nullptr, nullptr));
    EXPECT_EQ(2, countRuntimeLinks(*mesh, 0));
    EXPECT_TRUE(mesh->isConnectionReachableFrom(base | 1, jump));
}
