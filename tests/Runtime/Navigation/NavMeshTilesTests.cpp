/*
 * Builds tile and mesh-set buffers with the navtiles helpers, hands them to the mesh whole or with
 * chosen bytes changed, and checks status codes, attached tiles, handles and links. The corruption
 * tests rely on the byte layout: set header, entry header, then tile data whose sections follow
 * one another, so an offset is the sum of the sizes before it. The attach and detach tests follow
 * one handle scheme, salt above slot above polygon index, which is why a base handle can be ORed
 * with a polygon number. The remaining tests run box visits, nearest-polygon lookups, path queries
 * and the plain geometry helpers on small grids of unit quads, where the expected numbers can be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <set>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "tests/Runtime/Navigation/support/NavTestMesh.h"

namespace
{
using navtest::loadGrid;
using navtest::MeshPtr;

// Keeps the size of each callback's batch apart from the handles themselves. The set drops
// repeated handles, so found.size() counts distinct polygons while batches shows how the visit was
// cut up.
class Collector : public dtQueryCallback
{
public:
    void visit(const dtMeshTile*, const dtPolyHandle* handles, const dtPolygon* const*, int count) override
    {
        batches.push_back(count);
        for (int i = 0; i < count; ++i)
            found.insert(handles[i]);
    }
    std::vector<int> batches;
    std::set<dtPolyHandle> found;
};

// Overwrites sizeof(T) bytes at a byte offset. T is spelled out by the callers because it decides
// how many bytes change, and memcpy keeps the write valid at unaligned offsets. There is no range
// check: offset + sizeof(T) must lie within the buffer.
template<class T>
void poke(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The set header is followed directly by the first entry header, and that by the first tile's
// bytes, so kFirstTile is the base for each offset into tile data below.
const size_t kSetHeader = sizeof(dtMeshSetHeader);
const size_t kFirstTile = kSetHeader + sizeof(dtMeshSetEntryHeader);
}  // namespace

// Every malformed mesh set fails with a status and leaves nothing half-read behind.
TEST(NavMeshTiles, CorruptMeshSetsFailWithTheirStatus)
{
    navtiles::GridLayout grid;
    // Two cells a side give 4 polygons and 9 vertices of 12 bytes each, so the polygon array
    // starts 108 bytes after the tile header.
    grid.cellsPerTile = 2;
    const std::vector<uint8_t> good = navtiles::buildGridMeshSet(grid, 1, 1);
    const size_t polygons = kFirstTile + sizeof(dtTileHeader) + 9 * 12;  // 3 x 3 grid vertices

    struct Case
    {
        const char* name;
        // Receives a private copy of the good set and may shorten it as well as change bytes in
        // it.
        std::function<void(std::vector<uint8_t>&)> corrupt;
        NavStatus expected;
    };
    // Each case aims at one check, so the values around it must stay acceptable. The 50-byte
    // entry, for example, also cuts the buffer to end exactly after those 50 bytes; otherwise the
    // entry would disagree with the buffer size as well. Likewise the entry size set to b.size()
    // is too large by the headers that precede the data, and vertex index 99 is tested against 9
    // vertices.
    const Case cases[] = {
        {"truncated set header", [](std::vector<uint8_t>& b) { b.resize(20); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"bad set magic", [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 0, 0x1234); }, NAV_FAILURE | NAV_BAD_MAGIC},
        {"bad set version", [](std::vector<uint8_t>& b) { poke<int32_t>(b, 4, 2); }, NAV_FAILURE | NAV_BAD_VERSION},
        {"negative entry count", [](std::vector<uint8_t>& b) { poke<int32_t>(b, 8, -1); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"more entries than bytes", [](std::vector<uint8_t>& b) { poke<int32_t>(b, 8, 3); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"entry size beyond the end", [](std::vector<uint8_t>& b) { poke<int32_t>(b, kSetHeader + 4, int32_t(b.size())); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"negative entry size", [](std::vector<uint8_t>& b) { poke<int32_t>(b, kSetHeader + 4, -8); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"entry smaller than a tile header", [](std::vector<uint8_t>& b) { poke<int32_t>(b, kSetHeader + 4, 50); b.resize(kFirstTile + 50); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"bad tile magic", [](std::vector<uint8_t>& b) { poke<uint32_t>(b, kFirstTile, 7); }, NAV_FAILURE | NAV_BAD_MAGIC},
        {"bad tile version", [](std::vector<uint8_t>& b) { poke<int32_t>(b, kFirstTile + 4, 12); }, NAV_FAILURE | NAV_BAD_VERSION},
        {"polygon count beyond the data", [](std::vector<uint8_t>& b) { poke<int32_t>(b, kFirstTile + 24, 1000); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"negative link capacity", [](std::vector<uint8_t>& b) { poke<int32_t>(b, kFirstTile + 32, -5); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"detail triangles beyond the data", [](std::vector<uint8_t>& b) { poke<int32_t>(b, kFirstTile + 44, 0x10000000); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"vertex index out of range", [](std::vector<uint8_t>& b) { poke<uint16_t>(b, polygons + 4, 99); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"polygon with 7 vertices", [](std::vector<uint8_t>& b) { poke<uint8_t>(b, polygons + 32, 7); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"interior neighbour out of range", [](std::vector<uint8_t>& b) { poke<uint16_t>(b, polygons + 16, 0x50); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"zero tile width", [](std::vector<uint8_t>& b) { poke<float>(b, 12 + 12, 0.0f); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"quantization past 16 bits", [](std::vector<uint8_t>& b) { poke<float>(b, kFirstTile + 100, 1e9f); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"infinite vertex", [](std::vector<uint8_t>& b) { poke<float>(b, kFirstTile + sizeof(dtTileHeader) + 4 * 12, INFINITY); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"NaN vertex", [](std::vector<uint8_t>& b) { poke<float>(b, kFirstTile + sizeof(dtTileHeader) + 8, NAN); }, NAV_FAILURE | NAV_BAD_PARAM},
        {"connection base past the polygons", [](std::vector<uint8_t>& b) {
             poke<int32_t>(b, kFirstTile + 52, 1);  // one connection (the record array then runs past the data)
             // The tile's polygons are 0 to 3, so a connection base of 4 names a polygon that is
             // not there.
             poke<int32_t>(b, kFirstTile + 56, 4);
         },
         NAV_FAILURE | NAV_BAD_PARAM},
    };
    for (const Case& c : cases)
    {
        // A new copy and a new mesh for each case keep one corruption from affecting the next.
        std::vector<uint8_t> bytes = good;
        c.corrupt(bytes);
        MeshPtr mesh(dtCreateNavMesh());
        // The whole status is compared, so a load that fails for a different reason than the
        // expected one also fails the test.
        EXPECT_EQ(c.expected, mesh->loadMeshSet(bytes.data(), bytes.size())) << c.name;
        EXPECT_EQ(0, mesh->attachedTileCount()) << c.name;
    }
}

// Walks the section offsets of a one-polygon tile by hand, then breaks one index at a time in the
// detail records, the detail triangles and the bounds nodes.
TEST(NavMeshTiles, DetailAndBoundsIndicesAreChecked)
{
    navtiles::GridLayout grid;
    grid.cellsPerTile = 1;
    navtiles::TileLayout layout = navtiles::gridTileLayout(grid, 0, 0);
    layout.boundsTree = true;
    const std::vector<uint8_t> good = navtiles::buildTile(layout);
    // One cell has 4 vertices and 1 polygon. The sections then run vertices, polygons, links,
    // detail records, detail triangles, bounds nodes.
    const size_t vertices = sizeof(dtTileHeader), polygonsAt = vertices + 4 * 12;
    const size_t links = polygonsAt + sizeof(dtPolygon);
    // The builder chooses the link capacity, so it is read back from the header; the sections
    // after the links cannot be located without it.
    int32_t linkCapacity;
    std::memcpy(&linkCapacity, good.data() + 32, 4);
    const size_t records = links + size_t(linkCapacity) * sizeof(dtEdgeLink);
    const size_t triangles = records + sizeof(dtDetailSubmesh);
    // One quad is covered by two detail triangles of 8 bytes each.
    const size_t nodes = triangles + 2 * 8;

    // The last two entries write the same word of the first node: 3 is taken as a polygon number,
    // while a value with the top bit set is taken as an escape.
    const std::pair<size_t, uint32_t> corruptions[] = {
        {records + 4, 5},            // triangle base past the triangles
        {triangles + 2, 40},         // triangle index past polygon and detail vertices
        {nodes + 12, 3},             // leaf naming a polygon that does not exist
        {nodes + 12, 0x80000000u},   // escape past the end of the node array
    };
    for (const auto& corruption : corruptions)
    {
        std::vector<uint8_t> bytes = good;
        // Triangle indices are 16 bits wide. A 32-bit write here would also change the index next
        // to it, and the refusal could no longer be put down to this one.
        if (corruption.first == triangles + 2)
            poke<uint16_t>(bytes, corruption.first, uint16_t(corruption.second));
        else
            poke<uint32_t>(bytes, corruption.first, corruption.second);
        EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, dtValidateTileData(bytes.data(), bytes.size())) << corruption.first;
    }
    // The unchanged bytes must pass, which shows that the refusals above come from the written
    // values and not from the layout.
    EXPECT_EQ(NAV_SUCCESS, dtValidateTileData(good.data(), good.size()));
    // One missing byte at the end is enough for refusal, because the section sizes given by the
    // header no longer fit.
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, dtValidateTileData(good.data(), good.size() - 1));
}

// Detail vertices are checked like the polygon vertices: a tile with one extra detail vertex loads
// when it is finite and is refused when it is not.
TEST(NavMeshTiles, DetailVerticesMustBeFinite)
{
    navtiles::GridLayout grid;
    grid.cellsPerTile = 1;
    const std::vector<uint8_t> plain = navtiles::buildTile(navtiles::gridTileLayout(grid, 0, 0));
    dtTileHeader header;
    std::memcpy(&header, plain.data(), sizeof(header));
    // The offset below leaves no room for existing detail vertices, and the count is later set to
    // 1 rather than raised by one. Both hold only if the builder wrote none.
    ASSERT_EQ(0, header.detailVertexCount);
    // The detail vertices lie between the detail records and the detail triangles.
    const size_t detailVertices = sizeof(dtTileHeader) + size_t(header.vertexCount) * 12 +
                                  size_t(header.polygonCount) * sizeof(dtPolygon) +
                                  size_t(header.linkCapacity) * sizeof(dtEdgeLink) +
                                  size_t(header.detailRecordCount) * sizeof(dtDetailSubmesh);
    // 0.5 is the control: it shows that the inserted vertex itself is acceptable and that only its
    // value causes the refusal.
    for (const float value : {0.5f, INFINITY, -INFINITY, NAN})
    {
        const float vertex[3] = {0.5f, value, 0.5f};
        std::vector<uint8_t> bytes = plain;
        // Inserting moves the detail triangles 12 bytes back, where a reader that counts one
        // detail vertex expects them.
        bytes.insert(bytes.begin() + std::ptrdiff_t(detailVertices), reinterpret_cast<const uint8_t*>(vertex),
                     reinterpret_cast<const uint8_t*>(vertex) + sizeof(vertex));
        // The count has to change together with the insertion, or the triangles would be read from
        // the vertex's bytes.
        poke<int32_t>(bytes, offsetof(dtTileHeader, detailVertexCount), 1);
        // The | binds tighter than the ?:, so the second arm is the two failure flags combined.
        EXPECT_EQ(std::isfinite(value) ? NAV_SUCCESS : NAV_FAILURE | NAV_BAD_PARAM, dtValidateTileData(bytes.data(), bytes.size()))
            << value;
    }
}

TEST(NavMeshTiles, EmptySetsAndEmptyEntries)
{
    dtTileGridParams params = {};
    params.tileWidth = params.tileHeight = 4;
    params.maxTiles = 4;
    params.maxPolygons = 16;
    {
        // A set without entries is a valid set: it loads with success and leaves no slots, even
        // though the grid allows 4 tiles.
        const std::vector<uint8_t> set = navtiles::buildMeshSet(params, {});
        MeshPtr mesh(dtCreateNavMesh());
        EXPECT_EQ(NAV_SUCCESS, mesh->loadMeshSet(set.data(), set.size()));
        EXPECT_EQ(0, mesh->slotCount());
    }
    navtiles::GridLayout grid;
    const std::vector<uint8_t> tile = navtiles::buildTile(navtiles::gridTileLayout(grid, 1, 0));
    // Four tiles take 2 bits and 16 polygons take 4, so the salt starts at bit 6 and the slot at
    // bit 4. Salt 1 in slot 1 is 64 + 16 = 80.
    const uint32_t slot1 = (1u << (2 + 4)) | (1u << 4);
    // Handle 0 and empty data each mark an entry to be skipped. The first two entries hold the
    // same tile for the same cell, so the second can attach only because the first was passed
    // over.
    const std::vector<uint8_t> set = navtiles::buildMeshSet(params, {{0, tile}, {slot1, tile}, {5, {}}});
    MeshPtr mesh(dtCreateNavMesh());
    EXPECT_EQ(NAV_SUCCESS, mesh->loadMeshSet(set.data(), set.size()));
    // Skipped entries still count as slots: three entries give three slots, with one tile
    // attached.
    EXPECT_EQ(3, mesh->slotCount());
    EXPECT_EQ(1, mesh->attachedTileCount());
    // The tile goes into the slot named by its handle, not into the first free one.
    EXPECT_NE(nullptr, mesh->tileBySlot(1)->header);
    EXPECT_EQ(nullptr, mesh->tileBySlot(0)->header);
}

TEST(NavMeshTiles, HandleBitsFromGridParameters)
{
    dtTileGridParams params = {};
    params.tileWidth = params.tileHeight = 1;
    // 12 tile bits and 12 polygon bits leave 8 of the 32 for the salt, which setupTileGrid refuses
    // as too few.
    params.maxTiles = 1 << 12;
    params.maxPolygons = 1 << 12;
    dtNavMesh tooFewSaltBits;
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, tooFewSaltBits.setupTileGrid(params, 1));

    params.maxTiles = 1;
    params.maxPolygons = 64;
    dtNavMesh oneTile;
    EXPECT_EQ(NAV_SUCCESS, oneTile.setupTileGrid(params, 1));
    // 64 polygons need 6 bits.
    EXPECT_EQ(6, oneTile.polyBits());
    // A single tile still takes one slot bit, so the salt starts at bit 7. Salt 1, slot 0, polygon
    // 5 gives 128 + 5 = 133.
    EXPECT_EQ(dtPolyHandle((1u << 7) | 5), oneTile.encodeHandle(1, 0, 5));
}

TEST(NavMeshTiles, AttachRefusesATakenCellAndLinksLayers)
{
    dtTileGridParams params = {};
    params.tileWidth = params.tileHeight = 4;
    params.maxTiles = 8;
    params.maxPolygons = 16;
    dtNavMesh mesh;
    ASSERT_EQ(NAV_SUCCESS, mesh.setupTileGrid(params, 4));
    navtiles::GridLayout grid;
    std::vector<uint8_t> first = navtiles::buildTile(navtiles::gridTileLayout(grid, 0, 0));
    // A separate buffer with equal contents, so the second attach is refused for its cell and
    // layer and not for reusing memory the mesh already holds.
    std::vector<uint8_t> again = first;
    navtiles::TileLayout upperLayer = navtiles::gridTileLayout(grid, 0, 0);
    upperLayer.layer = 1;
    std::vector<uint8_t> layer = navtiles::buildTile(upperLayer);

    dtPolyHandle base = 0;
    EXPECT_EQ(NAV_SUCCESS, mesh.attachTile(first.data(), int(first.size()), 0, 0, &base));
    // A taken cell and layer gives plain NAV_FAILURE without NAV_BAD_PARAM, since the tile data
    // itself is valid.
    EXPECT_EQ(NAV_FAILURE, mesh.attachTile(again.data(), int(again.size()), 0, 0, nullptr));
    // The same cell is accepted on another layer, so a tile's place is its x, y and layer
    // together.
    EXPECT_EQ(NAV_SUCCESS, mesh.attachTile(layer.data(), int(layer.size()), 0, 0, nullptr));
    EXPECT_EQ(2, mesh.attachedTileCount());
    EXPECT_NE(nullptr, mesh.findTileAtCell(0, 0, 1));
    EXPECT_EQ(base, mesh.baseHandleOfTile(mesh.findTileAtCell(0, 0, 0)));
}

TEST(NavMeshTiles, DetachedHandlesGoStaleAndSaltsWrapToOne)
{
    navtiles::GridLayout grid;
    MeshPtr mesh = loadGrid(grid, 1, 1);
    const dtMeshTile* tile = mesh->tileBySlot(0);
    // The polygon index sits in the lowest bits and is zero in a base handle, so OR with 3 names
    // polygon 3.
    const dtPolyHandle polygon = mesh->baseHandleOfTile(tile) | 3;
    ASSERT_TRUE(mesh->isHandleValid(polygon));

    uint8_t* data = nullptr;
    int size = 0;
    const std::vector<uint8_t> bytes = navtiles::buildTile(navtiles::gridTileLayout(grid, 0, 0));
    // A handle to any polygon of the tile will do here; the polygon bits need not be cleared
    // first.
    EXPECT_EQ(NAV_SUCCESS, mesh->detachTile(polygon, &data, &size));
    EXPECT_EQ(nullptr, data);  // the mesh owned and freed it
    // The first detach changed the slot's salt, so the same handle no longer matches and cannot
    // detach a later tile by mistake.
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, mesh->detachTile(polygon, nullptr, nullptr));
    std::vector<uint8_t> copy = bytes;
    dtPolyHandle newBase = 0;
    ASSERT_EQ(NAV_SUCCESS, mesh->attachTile(copy.data(), int(copy.size()), 0, 0, &newBase));
    const dtMeshTile* resolvedTile;
    const dtPolygon* resolvedPolygon;
    // The new tile lies in the same slot with the same polygons. Only the salt tells the old
    // handle from the new one.
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, mesh->resolveHandle(polygon, &resolvedTile, &resolvedPolygon));
    EXPECT_EQ(NAV_SUCCESS, mesh->resolveHandle(newBase | 3, &resolvedTile, &resolvedPolygon));
    // Handle 0 means no polygon and gives plain NAV_FAILURE, unlike a stale handle, which adds
    // NAV_BAD_PARAM.
    EXPECT_EQ(NAV_FAILURE, mesh->resolveHandle(0, &resolvedTile, &resolvedPolygon));

    // Attach with the last salt value; the detach after it gives 1, not 0.
    const uint32_t saltMask = (1u << (32 - 1 - mesh->polyBits())) - 1u;  // one tile bit
    uint8_t* detached;
    // Frees the slot, so that the attach below can ask for it again with a chosen salt.
    mesh->detachTile(newBase, &detached, nullptr);
    // Passing a handle makes the attach take its slot and salt from it, which reaches the last
    // salt without detaching through all the values before it.
    ASSERT_EQ(NAV_SUCCESS, mesh->attachTile(copy.data(), int(copy.size()), 0, mesh->encodeHandle(saltMask, 0, 0), &newBase));
    // Counting on from saltMask would wrap to 0. With salt 0, polygon 0 of slot 0 would encode as
    // handle 0, the value that stands for no polygon, so the count goes on at 1.
    mesh->detachTile(newBase, &detached, nullptr);
    EXPECT_EQ(1, mesh->tileBySlot(0)->salt);
}

TEST(NavMeshTiles, BorderEdgesLinkAcrossTilesWithSpans)
{
    // Tile 1 holds a single polygon covering the middle half of the shared border.
    navtiles::GridLayout grid;
    MeshPtr mesh = loadGrid(grid, 1, 1);
    navtiles::TileLayout narrow;
    narrow.x = 1;
    narrow.boundsMin = Vector3f(4, -1, 0);
    narrow.boundsMax = Vector3f(8, 1, 4);
    // Edge 0 runs from vertex 0 to vertex 1 along x = 4, the border shared with the left tile. The
    // other three edges lie inside the tile and have no neighbour.
    narrow.vertices = {Vector3f(4, 0, 1), Vector3f(4, 0, 3), Vector3f(6, 0, 3), Vector3f(6, 0, 1)};
    narrow.polygons.push_back(navtiles::PolygonLayout{{0, 1, 2, 3}, 0, 1});
    std::vector<uint8_t> bytes = navtiles::buildTile(narrow);
    dtTileGridParams params = navtiles::gridParams(grid, 2, 1, 16);
    // Two empty entries set up the grid with two free slots, so the tiles can be attached one by
    // one below.
    std::vector<uint8_t> set = navtiles::buildMeshSet(params, {{0, {}}, {0, {}}});
    MeshPtr two(dtCreateNavMesh());
    ASSERT_EQ(NAV_SUCCESS, two->loadMeshSet(set.data(), set.size()));
    std::vector<uint8_t> left = navtiles::buildTile(navtiles::gridTileLayout(grid, 0, 0));
    dtPolyHandle leftBase, rightBase;
    ASSERT_EQ(NAV_SUCCESS, two->attachTile(left.data(), int(left.size()), 0, 0, &leftBase));
    // The left tile is already in place, so this attach has to add links on both sides of the
    // border, including to the left tile's lists.
    ASSERT_EQ(NAV_SUCCESS, two->attachTile(bytes.data(), int(bytes.size()), 0, 0, &rightBase));

    // Left tile polygon in the +x column, z row 1 (z 1..2), links to the right polygon.
    const dtMeshTile* leftTile = two->tileOfHandle(leftBase);
    // Polygons are numbered row by row, 4 to a row: row 1, column 3 is polygon 7.
    const int column3row1 = 1 * 4 + 3;
    const dtPolygon& p = leftTile->polygons[column3row1];
    bool found = false;
    // A polygon's links form a list of indices into the tile's link array, ended by kNavNullLink.
    // The right tile's polygon 0 has the base handle itself as its handle.
    for (uint32_t l = p.firstLink; l != kNavNullLink; l = leftTile->links[l].next)
        if (leftTile->links[l].target == rightBase)
        {
            found = true;
            // Side 0 is +x. The same border seen from the right tile is side 4, -x.
            EXPECT_EQ(0, leftTile->links[l].side);
        }
    EXPECT_TRUE(found);

    // The right polygon's -x edge covers z 1..3 while each left neighbour spans one unit of it.
    const dtMeshTile* rightTile = two->tileOfHandle(rightBase);
    const dtPolygon& r = rightTile->polygons[0];
    int borderLinks = 0;
    for (uint32_t l = r.firstLink; l != kNavNullLink; l = rightTile->links[l].next)
    {
        const dtEdgeLink& link = rightTile->links[l];
        EXPECT_EQ(4, link.side);
        EXPECT_EQ(0, link.edge);
        // Spans divide the edge into 0 to 255. Row 1 covers z 1..2, the first half of the edge
        // from z 1 to 3, and ends at 0.5 * 255 = 127.5, stored as 127; row 2 starts there and runs
        // to 255.
        const bool firstHalf = link.spanMin == 0 && link.spanMax == 127;
        const bool secondHalf = link.spanMin == 127 && link.spanMax == 255;
        EXPECT_TRUE(firstHalf || secondHalf) << int(link.spanMin) << " " << int(link.spanMax);
        ++borderLinks;
    }
    // Rows 0 and 3 meet the edge only at its end points z = 1 and z = 3, and a contact of no
    // length makes no link.
    EXPECT_EQ(2, borderLinks);

    // Detaching the right tile removes the left tile's border links into it.
    ASSERT_EQ(NAV_SUCCESS, two->detachTile(rightBase, nullptr, nullptr));
    // The list is read again from firstLink, because removing a link may change its head. What
    // remains are the links to neighbours inside the left tile.
    for (uint32_t l = p.firstLink; l != kNavNullLink; l = leftTile->links[l].next)
        EXPECT_EQ(kNavInteriorSide, leftTile->links[l].side);
}

TEST(NavMeshTiles, StarvedLinkListStillAttaches)
{
    navtiles::GridLayout grid;
    navtiles::TileLayout layout = navtiles::gridTileLayout(grid, 0, 0);
    layout.extraLinks = -1000;
    std::vector<uint8_t> bytes = navtiles::buildTile(layout);  // link capacity 0
    dtNavMesh mesh;
    ASSERT_EQ(NAV_SUCCESS, mesh.setupTileGrid(navtiles::gridParams(grid, 1, 1, 16), 1));
    // Running out of links is not an attach error: the tile is usable, but its polygons are not
    // joined to one another.
    ASSERT_EQ(NAV_SUCCESS, mesh.attachTile(bytes.data(), int(bytes.size()), 0, 0, nullptr));
    const dtMeshTile* tile = mesh.tileBySlot(0);
    int links = 0;
    // The 4 x 4 quads do have inner neighbours, so a count of 0 shows that those links were
    // dropped and that each list still ends properly.
    for (int i = 0; i < tile->header->polygonCount; ++i)
        for (uint32_t l = tile->polygons[i].firstLink; l != kNavNullLink; l = tile->links[l].next)
            ++links;
    EXPECT_EQ(0, links);
}

TEST(NavMeshTiles, PolygonVisitHandsOverBatchesOf32)
{
    struct Case
    {
        int columns, rows;
        std::vector<int> batches;
    };
    // 8 x 4 = 32 polygons fill one batch exactly, with no empty batch after it; 11 x 3 = 33 spill
    // one polygon into a second.
    for (const Case& c : {Case{8, 4, {32}}, Case{11, 3, {32, 1}}})
        for (bool tree : {false, true})
        {
            navtiles::GridLayout grid;
            // The tile is square, so it has more rows than the case wants. The box below picks out
            // the wanted ones.
            grid.cellsPerTile = c.columns;
            grid.boundsTree = tree;
            MeshPtr mesh = loadGrid(grid, 1, 1);
            Collector rows;
            // Stops 0.3 short of the outer rows' far edges. For 4 rows the box runs from z 0.3 to
            // 3.7, touching rows 0 to 3 and staying clear of row 4.
            const float halfZ = c.rows * 0.5f - 0.3f;
            mesh->visitPolygons(Vector3f(c.columns * 0.5f, 0, c.rows * 0.5f), Vector3f(c.columns * 0.5f, 1, halfZ), rows);
            // The batches must be the same with and without the bounds tree, which may change the
            // speed of a visit but not its result.
            EXPECT_EQ(c.batches, rows.batches) << c.columns << " tree " << tree;

            Collector single;
            // The box covers 0.3 to 0.7 on both axes, well inside the first cell, so polygon 0 is
            // the one hit.
            mesh->visitPolygons(Vector3f(0.5f, 0, 0.5f), Vector3f(0.2f, 1, 0.2f), single);
            ASSERT_EQ(1u, single.found.size()) << tree;
            EXPECT_EQ(mesh->baseHandleOfTile(mesh->tileBySlot(0)) | 0u, *single.found.begin());
        }
}

// A box over tiles a million cells apart in both directions visits exactly their polygons, and does
// not walk the empty cells between them (which would take hours).
TEST(NavMeshTiles, AVisitOverFarApartTilesFindsThemWithoutWalkingTheCellsBetween)
{
    navtiles::GridLayout grid;
    grid.cellsPerTile = 2;
    // Two unit cells make a tile 2 units wide, so the outer tiles start at -2097152 and 2097152.
    // The box spans over two million cells on each axis.
    const int far = 1 << 20;
    MeshPtr mesh = navtest::loadTiles({navtiles::gridTileLayout(grid, -far, -far), navtiles::gridTileLayout(grid, 0, 0),
                                       navtiles::gridTileLayout(grid, far, far)},
                                      2.0f);
    Collector all;
    // The box reaches from -2097155 to 2097157 and so covers the far tile, which ends at 2097154.
    // These whole numbers are below 2^24 and exact as floats.
    const float span = 2.0f * float(far) + 4.0f;
    EXPECT_EQ(NAV_SUCCESS, mesh->visitPolygons(Vector3f(1, 0, 1), Vector3f(span, 1, span), all));
    EXPECT_EQ(12u, all.found.size());
    // A batch is closed at the end of each tile, although 12 polygons would fit into one batch of
    // 32.
    EXPECT_EQ((std::vector<int>{4, 4, 4}), all.batches) << "one batch per tile, the lowest cell first";

    Collector corner;
    // Centre minus half extent is exactly 1, so the box begins in the middle of the tile at cell
    // 0. All 4 of its polygons are expected, which means that touching at x = 1 or z = 1 counts as
    // a hit.
    EXPECT_EQ(NAV_SUCCESS, mesh->visitPolygons(Vector3f(2.0f * float(far) + 1, 0, 2.0f * float(far) + 1),
                                               Vector3f(2.0f * float(far), 1, 2.0f * float(far)), corner));
    EXPECT_EQ(8u, corner.found.size()) << "the tiles at cell 0 and at the far corner";
}

TEST(NavMeshTiles, NearestPolygonInTile)
{
    navtiles::GridLayout grid;
    MeshPtr mesh = loadGrid(grid, 1, 1);
    const dtMeshTile* tile = mesh->tileBySlot(0);
    Vector3f nearest;
    const dtPolyHandle h = mesh->findNearestPolyInTile(tile, Vector3f(2.5f, 0.3f, 1.5f), Vector3f(0.5f, 1, 0.5f), &nearest);
    // x 2.5 and z 1.5 lie in column 2 of row 1, so the polygon is 1 * 4 + 2 = 6.
    EXPECT_EQ(mesh->baseHandleOfTile(tile) | 6u, h);
    EXPECT_FLOAT_EQ(2.5f, nearest.x);
    // The point floats 0.3 above the polygon and is projected straight down onto it.
    EXPECT_FLOAT_EQ(0.0f, nearest.y);
}

TEST(NavGeometry, SideOfBoundsAndTriangles)
{
    const Vector3f lo(0, 0, 0), hi(4, 0, 4);
    // Sides are numbered round the box from 0 at +x, through 4 at -x, to 6 at -z; 255 means
    // inside. The upper bounds count as outside and the lower ones as inside, so a point on a
    // shared border belongs to one tile only.
    EXPECT_EQ(255, sideOfBounds(Vector3f(2, 0, 2), lo, hi));
    EXPECT_EQ(0, sideOfBounds(Vector3f(4, 0, 2), lo, hi));
    EXPECT_EQ(1, sideOfBounds(Vector3f(5, 0, 5), lo, hi));
    EXPECT_EQ(4, sideOfBounds(Vector3f(-0.1f, 0, 2), lo, hi));
    EXPECT_EQ(6, sideOfBounds(Vector3f(2, 0, -1), lo, hi));
    EXPECT_EQ(255, sideOfBounds(Vector3f(0, 0, 0), lo, hi));

    float h = 0;
    // The corner weights are 0.5, 0.25 and 0.25, and only the second corner has a height, 2, so
    // the result is 0.25 * 2 = 0.5.
    EXPECT_TRUE(heightOnTriangle(Vector3f(0.25f, 0, 0.25f), Vector3f(0, 0, 0), Vector3f(0, 2, 1), Vector3f(1, 0, 0), h));
    EXPECT_FLOAT_EQ(0.5f, h);
    EXPECT_FALSE(heightOnTriangle(Vector3f(1, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 2, 1), Vector3f(1, 0, 0), h));

    const Vector3f square[] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    const Vector3f touching[] = {Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 1), Vector3f(2, 0, 0)};
    const Vector3f overlapping[] = {Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0, 1), Vector3f(2, 0, 1), Vector3f(2, 0, 0)};
    // Sharing the edge x = 1 is not an overlap; a common area is needed, such as x 0.5 to 1 in the
    // next check.
    EXPECT_FALSE(polygonsOverlap2D(square, 4, touching, 4));
    EXPECT_TRUE(polygonsOverlap2D(square, 4, overlapping, 4));
    EXPECT_TRUE(isInsideConvexPolygon2D(Vector3f(0.5f, 0, 0.5f), square, 4));
    EXPECT_FALSE(isInsideConvexPolygon2D(Vector3f(1.5f, 0, 0.5f), square, 4));

    float tmin, tmax;
    int entry, exit;
    // The segment is 4 long and starts at x = -1. It enters at x = 0 after 1/4 and leaves at x = 1
    // after 2/4, through edges 0 and 2, each named by its first vertex.
    ASSERT_TRUE(clipSegmentByPolygon2D(Vector3f(-1, 0, 0.5f), Vector3f(3, 0, 0.5f), square, 4, tmin, tmax, entry, exit));
    EXPECT_FLOAT_EQ(0.25f, tmin);
    EXPECT_FLOAT_EQ(0.5f, tmax);
    EXPECT_EQ(0, entry);
    EXPECT_EQ(2, exit);

    // Above and beyond the slanted edge x + z = 1, the nearest point is the middle of that edge.
    const Vector3f c = closestPointOnTriangle(Vector3f(2, 5, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(0.5f, c.x);
    EXPECT_FLOAT_EQ(0.5f, c.z);
}

// Every byte of a small two-tile set, changed: loading either fails or gives a mesh that the queries
// can walk without reading outside the tile data.
TEST(NavMeshTiles, CorruptedBytesNeverBreakLoadingOrQueries)
{
    const std::vector<uint8_t> good = navtiles::buildConnectedPairMeshSet(Vector3f(1.5f, 0, 1.5f));
    {
        // The unchanged set must load both tiles, or the loop below would be corrupting data that
        // was already refused.
        MeshPtr mesh(dtCreateNavMesh());
        ASSERT_EQ(NAV_SUCCESS, mesh->loadMeshSet(good.data(), good.size()));
        ASSERT_EQ(2, mesh->attachedTileCount());
    }
    dtQueryFilter filter;
    for (size_t at = 0; at < good.size(); ++at)
        for (uint8_t change : {uint8_t(0xff), uint8_t(0x80), uint8_t(0x01)})
        {
            std::vector<uint8_t> bytes = good;
            bytes[at] ^= change;
            MeshPtr mesh(dtCreateNavMesh());
            // A load that fails part-way keeps the tiles attached before the bad one; the queries
            // walk those too.
            static_cast<void>(mesh->loadMeshSet(bytes.data(), bytes.size()));
            if (mesh->attachedTileCount() == 0)
                continue;
            // The query works on the mesh through a plain pointer, so it is destroyed at the end
            // of the pass, before the mesh goes.
            dtNavMeshQuery* query = dtCreateNavMeshQuery(mesh.get(), 32);
            dtPolyHandle a = 0, b = 0;
            Vector3f pa, pb;
            query->findNearestPoly(Vector3f(0.5f, 0, 0.5f), Vector3f(2, 2, 2), filter, &a, &pa);
            query->findNearestPoly(Vector3f(3.5f, 0, 1.5f), Vector3f(2, 2, 2), filter, &b, &pb);
            // A path needs both ends. Statuses are not checked from here on, since a changed byte
            // may fairly alter any result; what counts is that each call returns.
            if (a && b)
            {
                query->beginPathSearch(a, b, pa, pb, &filter);
                query->continuePathSearch(64, nullptr);
                dtPolyHandle path[16];
                int count = 0;
                query->finishPathSearch(path, &count, 16);
                Vector3f corners[8];
                int cornerCount = 0;
                if (count > 0)
                    query->stringPullPath(pa, pb, path, count, corners, nullptr, nullptr, &cornerCount, 8);
                float t;
                Vector3f hit, normal;
                dtPolyHandle crossed[8];
                query->castRay(a, pa, pb, filter, &t, &hit, &normal, crossed, &count, 8);
            }
            dtDestroyNavMeshQuery(query);
        }
}

TEST(NavMeshTiles, ReloadingATileRestoresItInItsSlot)
{
    navtiles::GridLayout grid;
    const std::vector<uint8_t> set = navtiles::buildGridMeshSet(grid, 2, 1);
    MeshPtr mesh(dtCreateNavMesh());
    ASSERT_EQ(NAV_SUCCESS, mesh->loadMeshSet(set.data(), set.size()));
    const dtPolyHandle before = mesh->baseHandleOfTile(mesh->tileBySlot(0));

    // The set has slots 0 and 1, so slot 2 is refused and both tiles stay attached.
    EXPECT_EQ(NAV_FAILURE, mesh->reloadTileFromSet(set.data(), set.size(), 2));
    EXPECT_EQ(2, mesh->attachedTileCount());
    // 20 bytes do not even hold the set header.
    EXPECT_EQ(NAV_FAILURE | NAV_BAD_PARAM, mesh->reloadTileFromSet(set.data(), 20, 0));

    ASSERT_EQ(NAV_SUCCESS, mesh->reloadTileFromSet(set.data(), set.size(), 0));
    EXPECT_EQ(2, mesh->attachedTileCount());
    const dtMeshTile* tile = mesh->tileBySlot(0);
    ASSERT_NE(nullptr, tile->header);
    EXPECT_EQ(16, tile->header->polygonCount);
    EXPECT_FALSE(mesh->isHandleValid(before | 1));  // a new salt
    EXPECT_TRUE(mesh->isHandleValid(mesh->baseHandleOfTile(tile) | 1));

    // The reloaded tile links to its neighbour again.
    const dtPolygon& edgePolygon = tile->polygons[3];  // x = 3, z = 0: on the +x border
    bool linked = false;
    // Slot 1 holds the neighbour, so a link whose target lies there crosses the border. Links
    // within the tile point to slot 0.
    for (uint32_t l = edgePolygon.firstLink; l != kNavNullLink; l = tile->links[l].next)
        linked |= mesh->slotIndexOf(tile->links[l].target) == 1;
    EXPECT_TRUE(linked);

    // A free slot whose set entry is empty stays free.
    std::vector<navtiles::MeshSetEntry> entries = {{0, {}}};
    const std::vector<uint8_t> empty = navtiles::buildMeshSet(navtiles::gridParams(grid, 2, 1, 16), entries);
    EXPECT_EQ(NAV_FAILURE, mesh->reloadTileFromSet(empty.data(), empty.size(), 0));
    // The count falls from 2 to 1: slot 0 loses its tile even though the call reports failure, so
    // a caller cannot take a failed reload to mean that nothing changed.
    EXPECT_EQ(1, mesh->attachedTileCount());
}

// A set whose grid origin is not a number still loads its tiles' own data; the cell of any point is then
// cell 0 (where the tile says it lies), so the tile is found, rather than a NaN converted to a cell index.
TEST(NavMeshTiles, NonNumberOriginGivesCellZero)
{
    navtiles::GridLayout grid;
    std::vector<uint8_t> set = navtiles::buildGridMeshSet(grid, 1, 1);
    const float nan = std::nanf("");
    // Only the first origin component is overwritten, so x has no valid cell while the other axes
    // work as usual.
    std::memcpy(set.data() + offsetof(dtMeshSetHeader, params) + offsetof(dtTileGridParams, origin), &nan, sizeof(nan));
    MeshPtr mesh(dtCreateNavMesh());
    ASSERT_EQ(NAV_SUCCESS, mesh->loadMeshSet(set.data(), set.size()));
    // The result is left open; the call is here to send its end points through the same
    // point-to-cell conversion.
    static_cast<void>(mesh->addRuntimeConnection(Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 2.5f), 0, true, 0));
    navtest::QueryPtr query(dtCreateNavMeshQuery(mesh.get(), 32));
    ASSERT_NE(query, nullptr);
    dtQueryFilter filter;
    dtPolyHandle nearest = 0;
    Vector3f point;
    static_cast<void>(query->findNearestPoly(Vector3f(0.5f, 0, 0.5f), Vector3f(1, 1, 1), filter, &nearest, &point));
    EXPECT_NE(nearest, 0u);
}
