#pragma once

// Owning pointers and loaders for navigation tests built on NavTileBuilder.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "tools/navtiles/NavTileBuilder.h"

namespace navtest
{
struct MeshDeleter
{
    void operator()(dtNavMesh* mesh) const { dtDestroyNavMesh(mesh); }
};
struct QueryDeleter
{
    void operator()(dtNavMeshQuery* query) const { dtDestroyNavMeshQuery(query); }
};
using MeshPtr = std::unique_ptr<dtNavMesh, MeshDeleter>;
using QueryPtr = std::unique_ptr<dtNavMeshQuery, QueryDeleter>;

inline MeshPtr loadGrid(const navtiles::GridLayout& grid, int tilesX, int tilesY)
{
    MeshPtr mesh(dtCreateNavMesh());
    const std::vector<uint8_t> set = navtiles::buildGridMeshSet(grid, tilesX, tilesY);
    EXPECT_EQ(NAV_SUCCESS, mesh->loadMeshSet(set.data(), set.size()));
    return mesh;
}

// A mesh of hand-made tiles in a grid of the given tile size; every tile goes to its own slot.
inline MeshPtr loadTiles(const std::vector<navtiles::TileLayout>& tiles, float tileSize, int maxPolygons = 64)
{
    dtTileGridParams params = {};
    params.tileWidth = params.tileHeight = tileSize;
    params.maxTiles = int(tiles.size());
    params.maxPolygons = maxPolygons;
    MeshPtr mesh(dtCreateNavMesh());
    EXPECT_EQ(NAV_SUCCESS, mesh->setupTileGrid(params, int(tiles.size())));
    for (const navtiles::TileLayout& layout : tiles)
    {
        std::vector<uint8_t> bytes = navtiles::buildTile(layout);
        uint8_t* data = static_cast<uint8_t*>(AllocateWithLabel(bytes.size(), 16, kMemNavigation, 0, "", __LINE__));
        std::memcpy(data, bytes.data(), bytes.size());
        EXPECT_EQ(NAV_SUCCESS, mesh->attachTile(data, int(bytes.size()), DT_TILE_FREE_DATA, 0, nullptr));
    }
    return mesh;
}

// The handle of the quad at cell (x, z) of a one-tile grid mesh (slot 0); quads are numbered row by
// row, skipping the cells the grid leaves out. 0 when the cell has no quad.
inline dtPolyHandle gridCell(const dtNavMesh& mesh, const navtiles::GridLayout& grid, int x, int z)
{
    int index = 0;
    for (int zz = 0; zz < grid.cellsPerTile; ++zz)
        for (int xx = 0; xx < grid.cellsPerTile; ++xx)
        {
            if (grid.walkable && !grid.walkable(xx, zz))
                continue;
            if (xx == x && zz == z)
                return mesh.baseHandleOfTile(mesh.tileBySlot(0)) | uint32_t(index);
            ++index;
        }
    return 0;
}
// Two 3 x 4 quads 2 apart (polygons 0 and 1) joined across the gap by an off-mesh connection from
// (2.8, 0, 2) to (5.2, 0, 2) (polygon 2).
inline navtiles::TileLayout quadsJoinedByAJump(float costOverride = -1.0f)
{
    navtiles::TileLayout tile;
    tile.boundsMin = Vector3f(0, -1, 0);
    tile.boundsMax = Vector3f(8, 1, 4);
    tile.vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(3, 0, 4), Vector3f(3, 0, 0),
                     Vector3f(5, 0, 0), Vector3f(5, 0, 4), Vector3f(8, 0, 4), Vector3f(8, 0, 0)};
    tile.polygons.push_back(navtiles::PolygonLayout{{0, 1, 2, 3}, 0, 1});
    tile.polygons.push_back(navtiles::PolygonLayout{{4, 5, 6, 7}, 0, 1});
    navtiles::ConnectionLayout jump;
    jump.start = Vector3f(2.8f, 0, 2);
    jump.end = Vector3f(5.2f, 0, 2);
    jump.costOverride = costOverride;
    tile.connections.push_back(jump);
    return tile;
}

// A 5 x 5 grid of unit quads with a wall along x = 2 that is open only at z = 4, so the way from the
// left half to the right half runs over the top row:
//   z=4  . . . . .
//   z<4  . . # . .
class WalledGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.cellsPerTile = 5;
        grid.walkable = [](int x, int z) { return !(x == 2 && z < 4); };
        mesh = loadGrid(grid, 1, 1);
        query.reset(dtCreateNavMeshQuery(mesh.get(), 256));
        ASSERT_NE(nullptr, query);
    }

    dtPolyHandle cell(int x, int z) const { return gridCell(*mesh, grid, x, z); }

    navtiles::GridLayout grid;
    MeshPtr mesh;
    QueryPtr query;
    dtQueryFilter filter;
};
}  // namespace navtest
