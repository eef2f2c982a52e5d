/*
 * Turns layouts held in memory into flat byte buffers: gridTileLayout makes a TileLayout from a
 * GridLayout, buildTile bakes a TileLayout into one tile, and buildMeshSet packs baked tiles with
 * their handles behind a set header. A TileLayout can be written by hand or changed between the
 * first two steps, which is how the connected pair gets its off-mesh connection. The functions
 * share no state and depend on their arguments alone. Counts and indices are taken from the
 * layouts as given, so a layout must be consistent before it is baked.
 */
#pragma once

// Produces navigation tile data and mesh sets in the baked format from hand-made polygon sets and
// grids, for tests, benchmarks and fuzz seeds. Header-only, so that every program that needs tiles
// includes it without a library of its own.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshData.h"

namespace navtiles
{

// One ground polygon, given as indices into TileLayout::vertices. It needs at least three of them,
// because its detail fan has two triangles fewer than vertices, and no more than
// dtPolygon::vertices can hold.
struct PolygonLayout
{
    std::vector<uint16_t> vertices;  // wound so that the interior lies right of each edge seen from +y
    int area = 0;
    uint32_t flags = 1;  // 0 = use 1 << area
};

// Each connection is baked twice over: as a two-vertex polygon placed after the ground polygons,
// and as a dtBakedConnection record that refers to that polygon.
struct ConnectionLayout
{
    Vector3f start, end;
    float radius = 0.5f;
    float costOverride = -1.0f;
    bool twoWay = true;
    uint8_t side = 255;
    uint32_t userId = 0;
    int area = 2;
};

// The bounds do more than describe the tile: polygon edges lying on them become border edges, and
// the bounds tree measures its quantised boxes from boundsMin. Vertices therefore have to be in
// the same space as the bounds.
struct TileLayout
{
    int x = 0, y = 0, layer = 0;
    Vector3f boundsMin, boundsMax;
    float walkableHeight = 2.0f, walkableRadius = 0.5f, walkableClimb = 0.5f;
    uint8_t flags = 0;
    bool boundsTree = false;
    int extraLinks = 0;  // added to the computed link capacity (negative to starve the tile)
    std::vector<Vector3f> vertices;
    std::vector<PolygonLayout> polygons;
    std::vector<ConnectionLayout> connections;
};

// Copies the object's memory as it is, so the output has the struct layout and byte order of the
// machine that runs it. The early return keeps the null data pointer an empty vector may have out
// of the pointer arithmetic.
inline void appendBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    if (size == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

namespace detail
{
struct NodeBuild
{
    uint16_t bmin[3], bmax[3];
    int polygon;
};

// Writes the subtree for items[begin, end) in depth-first order, parent before children, and
// reorders that range while doing so. The range must not be empty, since an empty one would never
// reach the leaf case; n items give 2n - 1 nodes.
inline void buildBoundsTree(std::vector<NodeBuild>& items, int begin, int end, std::vector<dtBoundsNode>& out)
{
    const int index = int(out.size());
    // The parent's slot is taken before the children are written. It is remembered by index
    // because the recursion grows out and may move its storage.
    out.push_back(dtBoundsNode());
    if (end - begin == 1)
    {
        dtBoundsNode& n = out[index];
        std::memcpy(n.quantMin, items[begin].bmin, sizeof(n.quantMin));
        std::memcpy(n.quantMax, items[begin].bmax, sizeof(n.quantMax));
        n.value = items[begin].polygon;
        return;
    }
    // The box starts inside out, so the first item sets both of its corners.
    uint16_t bmin[3] = {0xffff, 0xffff, 0xffff}, bmax[3] = {0, 0, 0};
    for (int i = begin; i < end; ++i)
        for (int k = 0; k < 3; ++k)
        {
            bmin[k] = std::min(bmin[k], items[i].bmin[k]);
            bmax[k] = std::max(bmax[k], items[i].bmax[k]);
        }
    // Splits along the wider of x and z, with x winning a tie; height is left out of the choice.
    const int axis = (bmax[0] - bmin[0]) >= (bmax[2] - bmin[2]) ? 0 : 2;
    // Minimum plus maximum is twice the box's centre, which orders the same way without a
    // division. The sums are computed as int, so two large 16-bit values do not wrap.
    std::sort(items.begin() + begin, items.begin() + end,
              [axis](const NodeBuild& a, const NodeBuild& b) { return a.bmin[axis] + a.bmax[axis] < b.bmin[axis] + b.bmax[axis]; });
    // Halves by count, not by position, so both sides hold at least one item even when all the
    // centres coincide: 5 items split into 2 and 3.
    const int middle = begin + (end - begin) / 2;
    buildBoundsTree(items, begin, middle, out);
    buildBoundsTree(items, middle, end, out);
    dtBoundsNode& n = out[index];
    std::memcpy(n.quantMin, bmin, sizeof(bmin));
    std::memcpy(n.quantMax, bmax, sizeof(bmax));
    // A leaf holds its polygon index, zero or more; an inner node holds the negated node count of
    // its subtree, itself included, which is the distance to the next node outside it. With three
    // items the root gets -5, its first child is a leaf and its second child gets -3.
    n.value = -int(out.size() - index);
}
}  // namespace detail

// Neighbour codes come from shared edges (interior) and from edges lying on the tile bounds (border
// directions 0 = +x, 2 = +z, 4 = -x, 6 = -z). Detail surfaces are the polygons' own fans.
inline std::vector<uint8_t> buildTile(const TileLayout& layout)
{
    // Ground polygons take the indices from 0 to groundCount - 1 and connection polygons follow,
    // an order that the neighbour codes, the connection records and connectionBase all rely on.
    const int groundCount = int(layout.polygons.size());
    const int connectionCount = int(layout.connections.size());
    const int polygonCount = groundCount + connectionCount;
    std::vector<Vector3f> vertices = layout.vertices;
    const int groundVertexCount = int(vertices.size());
    // Adds two vertices per connection behind the ground vertices, so the ground indices stay
    // valid. With 9 ground vertices, connection 0 uses 9 and 10, and connection 1 uses 11 and 12.
    for (const ConnectionLayout& c : layout.connections)
    {
        vertices.push_back(c.start);
        vertices.push_back(c.end);
    }

    std::vector<dtPolygon> polygons(polygonCount);
    // The key is directed. Two polygons wound the same way run along their shared edge in opposite
    // directions, so a neighbour is found by looking up the reversed pair. The map has to be
    // complete before the first lookup, hence the two passes over the polygons.
    std::map<std::pair<int, int>, std::pair<int, int>> edges;  // (from, to) -> (polygon, edge)
    int edgeTotal = 0, borderEdges = 0;
    for (int i = 0; i < groundCount; ++i)
    {
        const PolygonLayout& ps = layout.polygons[i];
        dtPolygon& p = polygons[i];
        std::memset(&p, 0, sizeof(p));
        p.firstLink = kNavNullLink;
        p.vertexCount = uint8_t(ps.vertices.size());
        for (size_t j = 0; j < ps.vertices.size(); ++j)
            p.vertices[j] = ps.vertices[j];
        p.setArea(ps.area);
        p.setType(DT_POLYTYPE_GROUND);
        p.flags = ps.flags;
        for (int j = 0; j < p.vertexCount; ++j)
            edges[{p.vertices[j], p.vertices[(j + 1) % p.vertexCount]}] = {i, j};
        edgeTotal += p.vertexCount;
    }
    const float eps = 0.01f;
    for (int i = 0; i < groundCount; ++i)
    {
        dtPolygon& p = polygons[i];
        for (int j = 0; j < p.vertexCount; ++j)
        {
            const int a = p.vertices[j], b = p.vertices[(j + 1) % p.vertexCount];
            auto other = edges.find({b, a});
            if (other != edges.end())
            {
                // Stored as index plus one, so that 0 can mean no neighbour: an edge shared with
                // polygon 0 gets 1. A shared edge skips the border test even if it lies on the
                // bounds.
                p.neighbours[j] = uint16_t(other->second.first + 1);
                continue;
            }
            const Vector3f& va = vertices[a];
            const Vector3f& vb = vertices[b];
            auto near = [eps](float v, float w) { return v > w - eps && v < w + eps; };
            // Both ends must lie within eps of the same side; one corner touching it is not
            // enough. An edge that matches no side keeps 0, a plain outer edge inside the tile,
            // and does not count towards borderEdges.
            uint16_t code = 0;
            if (near(va.x, layout.boundsMax.x) && near(vb.x, layout.boundsMax.x))
                code = kNavBorderEdge | 0;
            else if (near(va.z, layout.boundsMax.z) && near(vb.z, layout.boundsMax.z))
                code = kNavBorderEdge | 2;
            else if (near(va.x, layout.boundsMin.x) && near(vb.x, layout.boundsMin.x))
                code = kNavBorderEdge | 4;
            else if (near(va.z, layout.boundsMin.z) && near(vb.z, layout.boundsMin.z))
                code = kNavBorderEdge | 6;
            p.neighbours[j] = code;
            if (code)
                ++borderEdges;
        }
    }
    std::vector<dtBakedConnection> connections(connectionCount);
    for (int i = 0; i < connectionCount; ++i)
    {
        const ConnectionLayout& cs = layout.connections[i];
        dtPolygon& p = polygons[groundCount + i];
        std::memset(&p, 0, sizeof(p));
        p.firstLink = kNavNullLink;
        p.vertexCount = 2;
        p.vertices[0] = uint16_t(groundVertexCount + 2 * i);
        p.vertices[1] = uint16_t(groundVertexCount + 2 * i + 1);
        p.setArea(cs.area);
        p.setType(DT_POLYTYPE_CONNECTION);
        // The flags follow from the area, so the default area 2 gives 4; the area must stay below
        // the 32 bits of the shift.
        p.flags = 1u << cs.area;
        dtBakedConnection& c = connections[i];
        std::memset(&c, 0, sizeof(c));
        for (int k = 0; k < 3; ++k)
        {
            c.start[k] = cs.start[k];
            c.end[k] = cs.end[k];
        }
        c.radius = cs.radius;
        c.costOverride = cs.costOverride;
        c.polygon = uint16_t(groundCount + i);
        c.flags = cs.twoWay ? DT_CONNECTION_TWO_WAY : 0;
        c.side = cs.side;
        c.userId = cs.userId;
    }

    std::vector<dtDetailSubmesh> records(groundCount);
    std::vector<uint16_t> triangles;
    for (int i = 0; i < groundCount; ++i)
    {
        // A triangle takes four values in the list, so size / 4 is the index of this polygon's
        // first triangle. For a tile of quads the records start at 0, 2, 4 and so on, each with 2
        // triangles.
        records[i] = dtDetailSubmesh{0, uint32_t(triangles.size() / 4), 0, uint16_t(polygons[i].vertexCount - 2)};
        for (int k = 0; k + 2 < polygons[i].vertexCount; ++k)
        {
            // The corners count within the polygon, not within the tile. A quad gives the fan 0,
            // 1, 2 and 0, 2, 3, which covers the polygon only if it is convex.
            const uint16_t t[4] = {0, uint16_t(k + 1), uint16_t(k + 2), 0};
            triangles.insert(triangles.end(), t, t + 4);
        }
    }

    std::vector<dtBoundsNode> nodes;
    // Gives 20 steps per world unit, so 16 bits reach about 3276 units from boundsMin. Without a
    // tree the factor stored in the header is 0.
    const float quant = layout.boundsTree ? 1.0f / 0.05f : 0.0f;
    if (layout.boundsTree && groundCount > 0)
    {
        std::vector<detail::NodeBuild> items(groundCount);
        for (int i = 0; i < groundCount; ++i)
        {
            Vector3f lo = vertices[polygons[i].vertices[0]], hi = lo;
            for (int j = 1; j < polygons[i].vertexCount; ++j)
            {
                lo = Min(lo, vertices[polygons[i].vertices[j]]);
                hi = Max(hi, vertices[polygons[i].vertices[j]]);
            }
            for (int k = 0; k < 3; ++k)
            {
                // The minimum is cut down to a whole step and the maximum gets one step more, so
                // rounding does not shrink the box. A polygon from x = 1 to 2 in a tile starting
                // at 0 gets 20 and 41. Values below the bounds are clamped to 0, as a negative
                // float must not be converted to an unsigned type.
                items[i].bmin[k] = uint16_t(std::max(0.0f, (lo[k] - layout.boundsMin[k]) * quant));
                items[i].bmax[k] = uint16_t(std::max(0.0f, (hi[k] - layout.boundsMin[k]) * quant + 1.0f));
            }
            items[i].polygon = i;
        }
        detail::buildBoundsTree(items, 0, groundCount, nodes);
    }

    dtTileHeader h;
    // Clears the padding too, because the whole struct is copied into the output.
    std::memset(&h, 0, sizeof(h));
    h.magic = kNavTileMagic;
    h.version = kNavTileVersion;
    h.x = layout.x;
    h.y = layout.y;
    h.layer = layout.layer;
    h.polygonCount = polygonCount;
    h.vertexCount = int32_t(vertices.size());
    // Reserves one link per ground polygon edge, three more per border edge and four per
    // connection. A full tile of 2 x 2 cells has 16 edges, 8 of them on the border, which makes
    // 40, or 44 with one connection. The clamp keeps a strongly negative extraLinks from giving a
    // negative count.
    h.linkCapacity = std::max(0, edgeTotal + borderEdges * 3 + connectionCount * 4 + layout.extraLinks);
    h.detailRecordCount = groundCount;
    h.detailVertexCount = 0;
    h.detailTriangleCount = int32_t(triangles.size() / 4);
    h.boundsNodeCount = int32_t(nodes.size());
    h.connectionCount = connectionCount;
    h.connectionBase = groundCount;
    h.flags = layout.flags;
    h.walkableHeight = layout.walkableHeight;
    h.walkableRadius = layout.walkableRadius;
    h.walkableClimb = layout.walkableClimb;
    for (int k = 0; k < 3; ++k)
    {
        h.boundsMin[k] = layout.boundsMin[k];
        h.boundsMax[k] = layout.boundsMax[k];
    }
    h.boundsQuantFactor = quant;

    // The sections follow one another without offsets or separators, so a reader finds each by
    // adding up the sizes from the header's counts. Changing the order here, or a count without
    // its array, shifts everything behind it.
    std::vector<uint8_t> out;
    appendBytes(out, &h, sizeof(h));
    appendBytes(out, vertices.data(), vertices.size() * sizeof(Vector3f));
    appendBytes(out, polygons.data(), polygons.size() * sizeof(dtPolygon));
    // Only the room for links is baked: the entries are zeroed, and every polygon's firstLink is
    // the null link.
    const std::vector<dtEdgeLink> links(size_t(h.linkCapacity), dtEdgeLink{});
    appendBytes(out, links.data(), links.size() * sizeof(dtEdgeLink));
    appendBytes(out, records.data(), records.size() * sizeof(dtDetailSubmesh));
    appendBytes(out, triangles.data(), triangles.size() * sizeof(uint16_t));
    appendBytes(out, nodes.data(), nodes.size() * sizeof(dtBoundsNode));
    appendBytes(out, connections.data(), connections.size() * sizeof(dtBakedConnection));
    return out;
}

struct MeshSetEntry
{
    uint32_t handle;
    std::vector<uint8_t> data;
};

// Each tile is preceded by its handle and byte size, which lets a reader step from entry to entry
// without parsing the tile. The handles are written unchanged, so the caller must build them to
// suit params.
inline std::vector<uint8_t> buildMeshSet(const dtTileGridParams& params, const std::vector<MeshSetEntry>& entries)
{
    dtMeshSetHeader header;
    header.magic = kNavMeshSetMagic;
    header.version = kNavMeshSetVersion;
    header.entryCount = int32_t(entries.size());
    header.params = params;
    std::vector<uint8_t> out;
    appendBytes(out, &header, sizeof(header));
    for (const MeshSetEntry& e : entries)
    {
        const dtMeshSetEntryHeader eh = {e.handle, int32_t(e.data.size())};
        appendBytes(out, &eh, sizeof(eh));
        appendBytes(out, e.data.data(), e.data.size());
    }
    return out;
}

// A square grid tile of cells x cells quads of the given size, at cell (tileX, tileY) of a grid whose
// tiles are cells * cellSize wide. walkable(cx, cz) picks the quads that exist (global cell indices);
// area(cx, cz) their area.
struct GridLayout
{
    int cellsPerTile = 4;
    float cellSize = 1.0f;
    // Left empty, every cell exists.
    std::function<bool(int, int)> walkable;
    // Left empty, every cell has area 0. The result also picks the polygon's flag bit, so it must
    // lie between 0 and 31.
    std::function<int(int, int)> area;
    bool boundsTree = true;
    float height = 0.0f;
};

// Lays down all (n + 1) x (n + 1) corner vertices row by row, even those of cells left out, so a
// vertex index follows from its position alone. Adjacent cells share corner indices, which is what
// lets buildTile find them as neighbours.
inline TileLayout gridTileLayout(const GridLayout& grid, int tileX, int tileY)
{
    TileLayout layout;
    layout.x = tileX;
    layout.y = tileY;
    const int n = grid.cellsPerTile;
    const float tileSize = n * grid.cellSize;
    // Tiles meet exactly at their bounds: with 2 unit cells per tile, tile 1 spans x from 2 to 4.
    // The unit above and below gives the flat grid a box with some height.
    layout.boundsMin = Vector3f(tileX * tileSize, grid.height - 1.0f, tileY * tileSize);
    layout.boundsMax = Vector3f((tileX + 1) * tileSize, grid.height + 1.0f, (tileY + 1) * tileSize);
    layout.boundsTree = grid.boundsTree;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            layout.vertices.push_back(Vector3f(layout.boundsMin.x + x * grid.cellSize, grid.height, layout.boundsMin.z + z * grid.cellSize));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const int cx = tileX * n + x, cz = tileY * n + z;
            if (grid.walkable && !grid.walkable(cx, cz))
                continue;
            PolygonLayout p;
            // A row holds n + 1 vertices. With n = 2, the cell x = 1, z = 1 starts at 4 and gets
            // the corners 4, 7, 8, 5. The 16-bit index limits n to 255.
            const uint16_t v00 = uint16_t(z * (n + 1) + x);
            // Winding: the polygon interior lies on the side the mesh's inside tests expect.
            p.vertices = {v00, uint16_t(v00 + n + 1), uint16_t(v00 + n + 2), uint16_t(v00 + 1)};
            p.area = grid.area ? grid.area(cx, cz) : 0;
            p.flags = 1u << p.area;
            layout.polygons.push_back(p);
        }
    return layout;
}

// Fields not set here stay zero. The tile size must equal the one gridTileLayout computes, so both
// use cells per tile times cell size.
inline dtTileGridParams gridParams(const GridLayout& grid, int tilesX, int tilesY, int maxPolygons)
{
    dtTileGridParams params = {};
    params.tileWidth = params.tileHeight = grid.cellsPerTile * grid.cellSize;
    params.maxTiles = tilesX * tilesY;
    params.maxPolygons = maxPolygons;
    return params;
}

// Two tiles of 2 x 2 unit cells side by side, the left one with an off-mesh connection from
// (0.5, 0, 0.5) to the given end: a small set with records of every kind.
inline std::vector<uint8_t> buildConnectedPairMeshSet(const Vector3f& connectionEnd)
{
    GridLayout grid;
    grid.cellsPerTile = 2;
    // The layout is changed before it is baked, since the connection adds vertices and a polygon.
    // The left tile then has 4 ground polygons and 1 connection polygon, which fits the limit of 8
    // passed below.
    TileLayout left = gridTileLayout(grid, 0, 0);
    ConnectionLayout jump;
    jump.start = Vector3f(0.5f, 0, 0.5f);
    jump.end = connectionEnd;
    left.connections.push_back(jump);
    // Handles with salt 1 over 1 tile bit and 3 polygon bits: slots 0 and 1.
    return buildMeshSet(gridParams(grid, 2, 1, 8), {{(1u << 4) | 0u, buildTile(left)},
                                                   {(1u << 4) | (1u << 3), buildTile(gridTileLayout(grid, 1, 0))}});
}

// maxPolygons 0: exactly the cells of a tile, which leaves no polygon index free for runtime connections
// or for the extra polygons of a carved tile.
inline std::vector<uint8_t> buildGridMeshSet(const GridLayout& grid, int tilesX, int tilesY, int maxPolygons = 0)
{
    // Tiles are stored row by row, so tile (x, y) lands in slot y * tilesX + x. The handle 1 is a
    // placeholder until the bit widths are known.
    std::vector<MeshSetEntry> entries;
    for (int y = 0; y < tilesY; ++y)
        for (int x = 0; x < tilesX; ++x)
            entries.push_back({uint32_t(1), buildTile(gridTileLayout(grid, x, y))});
    // Handles are rewritten by the loader's slot choice; any non-zero value marks an entry as used, but
    // the slot must be free, so each entry names its own slot with salt 1.
    const dtTileGridParams params =
        gridParams(grid, tilesX, tilesY, maxPolygons > 0 ? maxPolygons : grid.cellsPerTile * grid.cellsPerTile);
    // Finds the fewest bits that can number the slots and the polygons, with at least one bit for
    // slots even for a single tile. Three tiles of 16 polygons need 2 and 4 bits.
    int tileBits = 1, polyBits = 0;
    while ((1 << tileBits) < params.maxTiles)
        ++tileBits;
    while ((1 << polyBits) < params.maxPolygons)
        ++polyBits;
    // From the top, a handle holds the salt, the slot and the polygon index, which is 0 here. With
    // 2 slot bits and 4 polygon bits, entry 2 gets 64 + 32 = 96.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].handle = (1u << (tileBits + polyBits)) | (uint32_t(i) << polyBits);
    return buildMeshSet(params, entries);
}

}  // namespace navtiles
