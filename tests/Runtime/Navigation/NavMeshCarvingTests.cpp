/*
 * Checks cutting boxes out of navigation mesh tiles, first the planes that bound a grown box, then
 * whole tiles being carved. The carving tests build a tile layout, load it into a mesh, and pass
 * CarveTile a box as a matrix, half extents and world bounds that must describe the same box.
 * Afterwards they look the tile up again by slot and judge it by its polygons and connections, by
 * a path search, or by whether its data pointer is still the one noted before the carve. That
 * pointer is how the tests tell an untouched or restored tile from a rebuilt one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMeshCarving.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/Navigation/support/NavTestMesh.h"

using namespace navtest;
using namespace navtiles;

namespace
{
// Rotation about y with the translation in the last column. The columns are the box's axes in the
// world, so a yaw of 90 degrees sends local +x to world -z.
Matrix4x4f boxAt(const Vector3f& position, float yawDegrees = 0)
{
    Matrix4x4f m;
    const float a = yawDegrees * 3.14159265f / 180.0f;
    m.Get(0, 0) = std::cos(a);
    m.Get(2, 0) = -std::sin(a);
    m.Get(1, 1) = 1;
    m.Get(0, 2) = std::sin(a);
    m.Get(2, 2) = std::cos(a);
    m.Get(3, 3) = 1;
    m.Get(0, 3) = position.x;
    m.Get(1, 3) = position.y;
    m.Get(2, 3) = position.z;
    return m;
}

// Takes no account of rotation, so for a turned box the caller must pass half extents already
// widened to enclose it.
NavMeshCarveBounds boundsOf(const Vector3f& centre, const Vector3f& half)
{
    return NavMeshCarveBounds{centre - half, centre + half};
}

// Every ground polygon of a tile: at most 6 vertices, convex, and not over the point.
void expectConvexAndClear(const dtMeshTile* tile, const Vector3f& hole)
{
    for (int i = 0; i < tile->header->polygonCount; ++i)
    {
        const dtPolygon& p = tile->polygons[i];
        // Connection polygons are links between two points with no area, so the convexity and hole
        // checks would not apply to them.
        if (p.type() != DT_POLYTYPE_GROUND)
            continue;
        // Must come before the copy below, since v has room for six vertices only.
        ASSERT_LE(p.vertexCount, 6);
        Vector3f v[6];
        for (int k = 0; k < p.vertexCount; ++k)
            v[k] = tile->vertices[p.vertices[k]];
        EXPECT_FALSE(isInsideConvexPolygon2D(hole, v, p.vertexCount)) << i;
        for (int k = 0; k < p.vertexCount; ++k)
        {
            const Vector3f& a = v[(k + p.vertexCount - 1) % p.vertexCount];
            const Vector3f& b = v[k];
            const Vector3f& c = v[(k + 1) % p.vertexCount];
            // Strictly positive, so a corner on a straight edge fails as well as a reflex one. For
            // the uncarved quad's corners (0, 0), (0, 8), (8, 8) as x, z this gives 8 * 8 - 0 * 8
            // = 64, which fixes the expected winding.
            EXPECT_GT((b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z), 0.0f) << i;
        }
    }
}

// One 8 x 8 quad (no bounds tree) with two baked connections leaving it.
TileLayout bigQuad()
{
    TileLayout tile;
    tile.boundsMin = Vector3f(0, -1, 0);
    tile.boundsMax = Vector3f(8, 1, 8);
    // Carving widens each box by this radius sideways, so the expected hole edges in the tests
    // depend on it.
    tile.walkableRadius = 0.25f;
    tile.walkableHeight = 2.0f;
    tile.vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 8), Vector3f(8, 0, 8), Vector3f(8, 0, 0)};
    tile.polygons.push_back(PolygonLayout{{0, 1, 2, 3}, 0, 1});
    return tile;
}
}  // namespace

TEST(NavMeshCarvingHull, AxisAlignedAndRotatedBoxes)
{
    NavMeshCarving::Plane planes[NavMeshCarving::kMaxHullPlanes];
    const Vector3f half(1, 1, 1);
    // Points on a plane satisfy dot(normal, p) + distance = 0. The +x face lies at 4 + 1 + 0.5 =
    // 5.5, hence the distance -5.5; the bottom lies at 0 - 1 - 2 = -3.
    EXPECT_EQ(6, NavMeshCarving::BuildHull(boxAt(Vector3f(4, 0, 4)), half, boundsOf(Vector3f(4, 0, 4), half), Vector3f(), 0.5f, 2, planes));
    // Grown by the radius sideways and the height downward only.
    EXPECT_FLOAT_EQ(-5.5f, planes[1].distance);  // +x face at x = 5.5
    EXPECT_FLOAT_EQ(-3.0f, planes[2].distance);  // -y face at y = -3 (normal -y: distance -3)
    EXPECT_FLOAT_EQ(-1.0f, planes[3].distance);  // +y face not raised

    // A unit half extent turned by 45 degrees reaches sqrt(2), about 1.414, along x and z, so the
    // bounds use 1.42.
    const int rotated = NavMeshCarving::BuildHull(boxAt(Vector3f(4, 0, 4), 45), half, boundsOf(Vector3f(4, 0, 4), Vector3f(1.42f, 1, 1.42f)),
                                                  Vector3f(), 0.5f, 2, planes);
    // Six box faces plus four more planes. The two checked below face world -x and -z, which no
    // side of a box turned by 45 degrees does.
    EXPECT_EQ(10, rotated);
    EXPECT_EQ(-1.0f, planes[6].normal.x);
    EXPECT_EQ(-1.0f, planes[8].normal.z);

    // A zero y axis flattens the box and makes the matrix singular; the hull then has no planes at
    // all.
    Matrix4x4f flat = boxAt(Vector3f());
    flat.Get(1, 1) = 0;
    EXPECT_EQ(0, NavMeshCarving::BuildHull(flat, half, boundsOf(Vector3f(), half), Vector3f(), 0.5f, 2, planes));
}

TEST(NavMeshCarving, ABoxInsideAPolygonLeavesARing)
{
    TileLayout layout = bigQuad();
    ConnectionLayout a, b;
    a.start = Vector3f(7.8f, 0, 1);
    a.end = Vector3f(10, 0, 1);
    a.side = 0;
    b.start = Vector3f(7.8f, 0, 7);
    b.end = Vector3f(10, 0, 7);
    b.side = 0;
    layout.connections = {a, b};
    MeshPtr mesh = loadTiles({layout}, 8);
    // Grown by 0.25, the hole spans 3.25 to 4.75 in x and z, well inside the quad, so ground must
    // remain on all four sides.
    const Vector3f centre(4, 0, 4), half(0.5f, 0.5f, 0.5f);
    const Matrix4x4f box = boxAt(centre);
    const NavMeshCarveBounds bounds = boundsOf(centre, half);
    NavMeshCarving::CarveTile(mesh->tileBySlot(0), mesh.get(), 1, &box, &half, &bounds);

    const dtMeshTile* tile = mesh->tileBySlot(0);
    ASSERT_NE(nullptr, tile->header);
    // Ground polygons come first and connection polygons follow, so this count is also the index
    // of the first connection polygon.
    const int ground = tile->header->polygonCount - tile->header->connectionCount;
    EXPECT_GE(ground, 2);
    EXPECT_EQ(2, tile->header->connectionCount);
    EXPECT_EQ(ground, tile->header->connectionBase);
    EXPECT_EQ(DT_POLYTYPE_CONNECTION, tile->polygons[ground].type());
    EXPECT_EQ(DT_POLYTYPE_CONNECTION, tile->polygons[ground + 1].type());
    EXPECT_FLOAT_EQ(10.0f, tile->vertices[tile->polygons[ground + 1].vertices[1]].x);
    // The connection's polygon index has to be renumbered: the quad was the only ground polygon
    // before the carve, and the ring has more.
    EXPECT_EQ(ground + 1, tile->connections[1].polygon);
    expectConvexAndClear(tile, centre);
    expectConvexAndClear(tile, Vector3f(4.7f, 0, 4.7f));  // inside the box grown by the radius

    // The ring still carries paths around the hole.
    QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 64));
    dtQueryFilter filter;
    dtPolyHandle from, to;
    // The small search box makes each end find the polygon at its own point rather than one across
    // the hole. A handle of 0 means none was found.
    query->findNearestPoly(Vector3f(1, 0, 4), Vector3f(0.1f, 1, 0.1f), filter, &from, nullptr);
    query->findNearestPoly(Vector3f(7, 0, 4), Vector3f(0.1f, 1, 0.1f), filter, &to, nullptr);
    ASSERT_NE(0u, from);
    ASSERT_NE(0u, to);
    query->beginPathSearch(from, to, Vector3f(1, 0, 4), Vector3f(7, 0, 4), &filter);
    query->continuePathSearch(100, nullptr);
    dtPolyHandle path[32];
    int count = 0;
    EXPECT_EQ(NAV_SUCCESS, query->finishPathSearch(path, &count, 32));
    // The straight line between the ends runs through the hole. Ending on the goal polygon shows
    // that the ring's pieces are linked to each other, not merely present.
    EXPECT_EQ(to, path[count - 1]);
}

// The hull shares a single point with the quad and no area, since -0.75 + 0.5 + 0.25 = 0 on both
// axes, so the whole quad must survive.
TEST(NavMeshCarving, ABoxTouchingOneCornerFansFromIt)
{
    // A box whose grown hull reaches exactly to the quad's corner (0, 0).
    MeshPtr mesh = loadTiles({bigQuad()}, 8);
    const Vector3f centre(-0.75f, 0, -0.75f), half(0.5f, 0.5f, 0.5f);  // grown by 0.25 to x, z <= 0
    const Matrix4x4f box = boxAt(centre);
    const NavMeshCarveBounds bounds = boundsOf(centre, half);
    NavMeshCarving::CarveTile(mesh->tileBySlot(0), mesh.get(), 1, &box, &half, &bounds);
    const dtMeshTile* tile = mesh->tileBySlot(0);
    ASSERT_NE(nullptr, tile->header);
    EXPECT_EQ(1, tile->header->polygonCount);  // the fan merges back into one quad
    EXPECT_EQ(4, tile->polygons[0].vertexCount);
}

TEST(NavMeshCarving, ABoxAwayFromTheTileChangesNothing)
{
    MeshPtr mesh = loadTiles({bigQuad()}, 8);
    // Comparing the pointer is stricter than comparing contents: a tile rebuilt with equal
    // polygons in a new block would fail too.
    const uint8_t* before = mesh->tileBySlot(0)->data;
    const Vector3f centre(20, 0, 20), half(1, 1, 1);
    const Matrix4x4f box = boxAt(centre);
    const NavMeshCarveBounds bounds = boundsOf(centre, half);
    NavMeshCarving::CarveTile(mesh->tileBySlot(0), mesh.get(), 1, &box, &half, &bounds);
    EXPECT_EQ(before, mesh->tileBySlot(0)->data);
}

TEST(NavMeshCarving, TooManyPolygonsKeepsTheRestoredTile)
{
    TileLayout layout = bigQuad();
    // Two convex polygons cannot surround a square hole, so this carve is bound to exceed the
    // limit.
    MeshPtr mesh = loadTiles({layout}, 8, 2);  // 2 polygons per tile at most
    const uint8_t* before = mesh->tileBySlot(0)->data;
    const Vector3f centre(4, 0, 4), half(0.5f, 0.5f, 0.5f);
    const Matrix4x4f box = boxAt(centre);
    const NavMeshCarveBounds bounds = boundsOf(centre, half);
    // Has to be in place before the carve, as the failure is visible only through the console and
    // the unchanged tile.
    ConsoleCapture errors;
    NavMeshCarving::CarveTile(mesh->tileBySlot(0), mesh.get(), 1, &box, &half, &bounds);
    EXPECT_EQ(1, errors.LinesContaining("NavMesh carving failed. Too many polygons created ("));
    EXPECT_EQ(1, errors.LinesContaining("where maximum is 2)"));
    EXPECT_EQ(before, mesh->tileBySlot(0)->data);
}

// 255 x 255 quads use all 65536 vertex indices; any cut point is one vertex too many and must not wrap
// around to index 0.
TEST(NavMeshCarving, TooManyVerticesKeepsTheRestoredTile)
{
    GridLayout grid;
    grid.cellsPerTile = 255;
    grid.boundsTree = false;
    TileLayout layout = gridTileLayout(grid, 0, 0);
    layout.walkableRadius = 0.1f;
    // The polygon limit, 255 * 255 = 65025, is exactly what the grid already uses, yet the error
    // expected below is the one about vertices.
    MeshPtr mesh = loadTiles({layout}, 255, 65025);
    const uint8_t* before = mesh->tileBySlot(0)->data;
    const Vector3f centre(100.3f, 0, 100.3f), half(0.45f, 0.5f, 0.45f);
    const Matrix4x4f box = boxAt(centre);
    const NavMeshCarveBounds bounds = boundsOf(centre, half);
    ConsoleCapture errors;
    NavMeshCarving::CarveTile(mesh->tileBySlot(0), mesh.get(), 1, &box, &half, &bounds);
    EXPECT_EQ(1, errors.LinesContaining("NavMesh carving failed. Too many vertices created ("));
    EXPECT_EQ(1, errors.LinesContaining("where maximum is 65536)"));
    EXPECT_EQ(before, mesh->tileBySlot(0)->data);
    EXPECT_EQ(65025, mesh->tileBySlot(0)->header->polygonCount);
}
