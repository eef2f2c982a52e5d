/*
 * Checks navigation tile blocks, keeps them in a fixed array of slots, links polygons within and
 * between tiles, and answers box and nearest-polygon queries. setupTileGrid comes before attaching
 * tiles; loadMeshSet calls it itself. A tile's arrays are pointers into its one data block, and
 * linking writes to that block, so it must stay alive and writable until the tile is detached. A
 * slot sits either in the free list or in a bucket of the cell table, both chained through next.
 * Handles combine salt, slot and polygon index, and detaching changes the salt so that old handles
 * stop resolving.
 */
#include "Runtime/Navigation/Core/NavMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMemory.h"

namespace
{
// Number of polygons handed to a query callback at a time; it sizes the stack arrays in
// visitPolygonsInTile.
const int kBatchSize = 32;
// Cell steps for sides 0 to 7, going round from +x in 45 degree turns. The entry four places on is
// the negated step, (1, 0) at 0 against (-1, 0) at 4. oppositeSide relies on that, so both tables
// must keep this order.
const int kDirectionX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
const int kDirectionY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Goes half a turn round the eight sides, so 6 gives 10 & 7 = 2.
int oppositeSide(int side) { return (side + 4) & 7; }

Vector3f toVector(const float* p) { return Vector3f(p[0], p[1], p[2]); }

// Byte offsets of the arrays of a tile block, in layout order; the last entry is the block's size.
struct TileLayout
{
    int64_t vertices, polygons, links, detailRecords, detailVertices, detailTriangles, boundsNodes, connections, end;
};

// Adds up the array sizes in the order the arrays lie in the block. Negative counts are refused
// and the sums run in 64 bits, so huge counts cannot wrap round and pass the size check in
// dtValidateTileData. With 100 vertices, the polygons start 1200 bytes after the vertices.
bool computeLayout(const dtTileHeader& h, TileLayout& layout)
{
    const int32_t counts[] = {h.vertexCount, h.polygonCount, h.linkCapacity, h.detailRecordCount, h.detailVertexCount,
                              h.detailTriangleCount, h.boundsNodeCount, h.connectionCount};
    for (int32_t count : counts)
        if (count < 0)
            return false;
    int64_t at = sizeof(dtTileHeader);
    layout.vertices = at;
    at += int64_t(12) * h.vertexCount;
    layout.polygons = at;
    at += int64_t(sizeof(dtPolygon)) * h.polygonCount;
    layout.links = at;
    at += int64_t(sizeof(dtEdgeLink)) * h.linkCapacity;
    layout.detailRecords = at;
    at += int64_t(sizeof(dtDetailSubmesh)) * h.detailRecordCount;
    layout.detailVertices = at;
    at += int64_t(12) * h.detailVertexCount;
    layout.detailTriangles = at;
    at += int64_t(8) * h.detailTriangleCount;
    layout.boundsNodes = at;
    at += int64_t(sizeof(dtBoundsNode)) * h.boundsNodeCount;
    layout.connections = at;
    at += int64_t(sizeof(dtBakedConnection)) * h.connectionCount;
    layout.end = at;
    return true;
}

const NavStatus kBadData = NAV_FAILURE | NAV_BAD_PARAM;

// Linking and queries divide by differences of coordinates and turn the ratios into integers, which
// an infinite or NaN coordinate would make undefined.
bool allFinite(const uint8_t* data, int64_t offset, int32_t vertexCount)
{
    for (int32_t i = 0; i < vertexCount * 3; ++i)
    {
        float value;
        // Copying the bytes out avoids reading through a float pointer that might not be aligned.
        std::memcpy(&value, data + offset + int64_t(i) * 4, sizeof(value));
        if (!std::isfinite(value))
            return false;
    }
    return true;
}
}  // namespace

// Checks counts, indices and offsets that linking and queries later use without testing them
// again. The order matters: first the header, then the layout against size, and only then the
// array contents, whose reads rely on the layout fitting. A block longer than its layout is
// accepted, and the data is not changed.
NavStatus dtValidateTileData(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < sizeof(dtTileHeader))
        return kBadData;
    dtTileHeader h;
    std::memcpy(&h, data, sizeof(h));
    if (h.magic != kNavTileMagic)
        return NAV_FAILURE | NAV_BAD_MAGIC;
    if (h.version != kNavTileVersion)
        return NAV_FAILURE | NAV_BAD_VERSION;
    TileLayout layout;
    if (!computeLayout(h, layout) || layout.end > int64_t(size))
        return kBadData;
    if (!allFinite(data, layout.vertices, h.vertexCount) || !allFinite(data, layout.detailVertices, h.detailVertexCount))
        return kBadData;

    const dtPolygon* polygons = reinterpret_cast<const dtPolygon*>(data + layout.polygons);
    for (int i = 0; i < h.polygonCount; ++i)
    {
        const dtPolygon& p = polygons[i];
        // Two vertices are enough because linking uses just the first two of a connection polygon,
        // and it does so without a further check.
        if (p.vertexCount < 2 || p.vertexCount > kNavMaxPolygonVertices)
            return kBadData;
        for (int j = 0; j < p.vertexCount; ++j)
        {
            if (p.vertices[j] >= h.vertexCount)
                return kBadData;
            // Zero means no neighbour, a code with kNavBorderEdge names a side of the tile, and
            // other codes are a polygon index plus one. With 10 polygons, 10 is therefore valid
            // and 11 is not.
            const uint16_t code = p.neighbours[j];
            if (code != 0 && !(code & kNavBorderEdge) && code > h.polygonCount)
                return kBadData;
        }
    }
    const dtDetailSubmesh* records = reinterpret_cast<const dtDetailSubmesh*>(data + layout.detailRecords);
    const uint16_t* triangles = reinterpret_cast<const uint16_t*>(data + layout.detailTriangles);
    for (int i = 0; i < h.detailRecordCount; ++i)
    {
        const dtDetailSubmesh& r = records[i];
        // The sums are taken in 64 bits so that a large base plus a count cannot wrap back into
        // range.
        if (int64_t(r.vertexBase) + r.vertexCount > h.detailVertexCount || int64_t(r.triangleBase) + r.triangleCount > h.detailTriangleCount)
            return kBadData;
        // Triangle indices number the polygon's own vertices first and the record's detail
        // vertices after them, as dtDetailTriangleVertices reads them. A polygon with 5 vertices
        // and a record with 3 allow indices 0 to 7. Records past the last polygon have only detail
        // vertices.
        const int limit = (i < h.polygonCount ? polygons[i].vertexCount : 0) + r.vertexCount;
        for (int t = 0; t < r.triangleCount; ++t)
            for (int k = 0; k < 3; ++k)
                if (triangles[(r.triangleBase + t) * 4 + k] >= limit)
                    return kBadData;
    }
    const dtBoundsNode* nodes = reinterpret_cast<const dtBoundsNode*>(data + layout.boundsNodes);
    // A value of zero or more is a leaf's polygon index; a negative one says how many nodes to
    // skip when the box misses. The skip may reach the end of the array but not pass it, so node 6
    // of 10 may skip 4 at most. The negation is done in 64 bits because the lowest 32-bit value
    // has no positive counterpart.
    for (int i = 0; i < h.boundsNodeCount; ++i)
        if (nodes[i].value >= h.polygonCount || (nodes[i].value < 0 && -int64_t(nodes[i].value) > h.boundsNodeCount - i))
            return kBadData;
    if (h.boundsNodeCount > 0)
    {
        // Quantized query boxes must fit the 16-bit node coordinates.
        for (int k = 0; k < 3; ++k)
        {
            const float extent = h.boundsQuantFactor * (h.boundsMax[k] - h.boundsMin[k]);
            // The negated range test also rejects a NaN extent, since comparisons with NaN are
            // false. Staying below 65535 leaves room for the + 1 that visitPolygonsInTile adds to
            // the upper bound.
            if (!(extent >= 0.0f && extent < 65535.0f))
                return kBadData;
        }
    }
    // connectionBase is looked at only when there are connections, so a tile without them may hold
    // any value there.
    if (h.connectionCount > 0 && (h.connectionBase < 0 || int64_t(h.connectionBase) + h.connectionCount > h.polygonCount))
        return kBadData;
    const dtBakedConnection* connections = reinterpret_cast<const dtBakedConnection*>(data + layout.connections);
    // The index is tested before the type is read through it. The type has to match because
    // linking moves the first two vertices of this polygon, which would distort an ordinary one.
    for (int i = 0; i < h.connectionCount; ++i)
        if (connections[i].polygon >= h.polygonCount || polygons[connections[i].polygon].type() != DT_POLYTYPE_CONNECTION)
            return kBadData;
    return NAV_SUCCESS;
}

// Constructs the mesh in memory from navAllocate, so it must be released with dtDestroyNavMesh and
// not with delete. Returns null when the allocation fails.
dtNavMesh* dtCreateNavMesh()
{
    void* memory = navAllocate(sizeof(dtNavMesh));
    return memory ? new (memory) dtNavMesh() : nullptr;
}

void dtDestroyNavMesh(dtNavMesh* mesh)
{
    if (mesh == nullptr)
        return;
    mesh->~dtNavMesh();
    navFree(mesh);
}

// The cell bounds start inverted, with the lowest above the highest, so the first attached tile
// sets all four and visitPolygons finds no cells in an empty mesh.
dtNavMesh::dtNavMesh()
    : m_RuntimeLinks(nullptr), m_Origin(), m_TileWidth(0), m_TileHeight(0), m_SlotCount(0), m_CellTableSize(0),
      m_CellTableMask(0), m_AttachedTileCount(0), m_CellTable(nullptr), m_FreeSlots(nullptr), m_Slots(nullptr),
      m_SaltBits(0), m_TileBits(0), m_PolyBits(0), m_ChangeCounter(1), m_CellMinX(0x7fffffff), m_CellMinY(0x7fffffff),
      m_CellMaxX(-0x7fffffff - 1), m_CellMaxY(-0x7fffffff - 1)
{
}

// Frees the blocks of tiles attached with DT_TILE_FREE_DATA. Other blocks still belong to whoever
// attached them.
dtNavMesh::~dtNavMesh()
{
    for (int i = 0; i < m_SlotCount; ++i)
    {
        if (m_RuntimeLinks)
            m_RuntimeLinks[i].release();
        if (m_Slots && (m_Slots[i].ownershipFlags & DT_TILE_FREE_DATA))
            navFree(m_Slots[i].data);
    }
    navFree(m_RuntimeLinks);
    navFree(m_CellTable);
    navFree(m_Slots);
}

// Allocates the slots and the cell table and divides the 32 handle bits between salt, tile and
// polygon. A mesh that already has slots is refused, so the slot count and the bit split stay
// fixed while handles are in use.
NavStatus dtNavMesh::setupTileGrid(const dtTileGridParams& params, int slotCount)
{
    if (m_Slots != nullptr || slotCount < 0)
        return NAV_FAILURE | NAV_BAD_PARAM;
    // Cell coordinates divide by the tile size.
    if (!(params.tileWidth > 0.0f && params.tileHeight > 0.0f && std::isfinite(params.tileWidth) && std::isfinite(params.tileHeight)))
        return NAV_FAILURE | NAV_BAD_PARAM;
    m_Origin = toVector(params.origin);
    m_TileWidth = params.tileWidth;
    m_TileHeight = params.tileHeight;
    m_SlotCount = slotCount;
    // Aims at about four slots per bucket, and a power of two lets cellBucket mask instead of
    // divide. 100 slots give a quarter of 25 and so 32 buckets with mask 31; 3 slots give a
    // quarter of 0 and a single bucket.
    const int quarter = slotCount / 4;
    m_CellTableSize = quarter == 0 ? 1 : int(navNextPow2(unsigned(quarter)));
    m_CellTableMask = m_CellTableSize - 1;

    m_RuntimeLinks = navAllocateArray<dtTileRuntimeLinks>(slotCount);
    m_Slots = navAllocateArray<dtMeshTile>(slotCount);
    m_CellTable = navAllocateArray<dtMeshTile*>(m_CellTableSize);
    if (!m_RuntimeLinks || !m_Slots || !m_CellTable)
    {
        navFree(m_RuntimeLinks);
        navFree(m_Slots);
        navFree(m_CellTable);
        // Clearing the pointers and the count keeps the destructor from freeing these arrays
        // again, and lets a later call try once more.
        m_RuntimeLinks = nullptr;
        m_Slots = nullptr;
        m_CellTable = nullptr;
        m_SlotCount = 0;
        return NAV_FAILURE | NAV_NO_MEMORY;
    }
    // The arrays come unconstructed, so they are initialised by hand. In the zeroed slots the null
    // header is what marks a slot as empty.
    for (int i = 0; i < slotCount; ++i)
        m_RuntimeLinks[i].initEmpty();
    std::memset(static_cast<void*>(m_Slots), 0, sizeof(dtMeshTile) * slotCount);
    std::memset(m_CellTable, 0, sizeof(dtMeshTile*) * m_CellTableSize);
    m_FreeSlots = nullptr;
    // Pushing from the last slot down leaves slot 0 at the head, so a fresh mesh hands out slots
    // in rising order. The salt starts at 1 because slot 0 with polygon 0 and salt 0 would make
    // the null handle.
    for (int i = slotCount - 1; i >= 0; --i)
    {
        m_Slots[i].salt = 1;
        m_Slots[i].next = m_FreeSlots;
        m_FreeSlots = &m_Slots[i];
    }

    const uint64_t maxTiles = params.maxTiles > 0 ? uint64_t(params.maxTiles) : 1;
    const uint64_t maxPolygons = params.maxPolygons > 0 ? uint64_t(params.maxPolygons) : 1;
    // Finds the fewest bits that can number the tiles and the polygons. 100 tiles take 7 bits and
    // 4096 polygons take 12, which leaves 13 for the salt.
    int tileBits = 0, polyBits = 0;
    while ((uint64_t(1) << tileBits) < maxTiles)
        ++tileBits;
    while ((uint64_t(1) << polyBits) < maxPolygons)
        ++polyBits;
    // One tile would need no bits at all. Taking one anyway keeps the salt at 31 bits or fewer, so
    // that shifting 1u by m_SaltBits stays defined.
    if (tileBits < 1)
        tileBits = 1;
    m_TileBits = tileBits;
    m_PolyBits = polyBits;
    const int saltBits = 32 - tileBits - polyBits;
    m_SaltBits = saltBits > 31 ? 31 : saltBits;
    // At least 10 salt bits must remain, so tiles and polygons may use 22 bits together. 2048
    // tiles of 2048 polygons just fit; 4096 tiles of 2048 are refused.
    if (tileBits + polyBits > 32 || m_SaltBits < 10)
        return NAV_FAILURE | NAV_BAD_PARAM;
    return NAV_SUCCESS;
}

namespace
{
// Copies the set header out and checks it. After a failure the caller must not use header, which
// may be unset or hold rejected values.
NavStatus readSetHeader(const uint8_t* bytes, size_t size, dtMeshSetHeader& header)
{
    if (bytes == nullptr || size < sizeof(dtMeshSetHeader))
        return NAV_FAILURE | NAV_BAD_PARAM;
    std::memcpy(&header, bytes, sizeof(header));
    if (header.magic != kNavMeshSetMagic)
        return NAV_FAILURE | NAV_BAD_MAGIC;
    if (header.version != kNavMeshSetVersion)
        return NAV_FAILURE | NAV_BAD_VERSION;
    if (header.entryCount < 0)
        return NAV_FAILURE | NAV_BAD_PARAM;
    return NAV_SUCCESS;
}
}  // namespace

// Reads a set header followed by entries, each an entry header and then its tile bytes. The first
// pass checks that the lengths fit the buffer and the second copies and attaches, so a set that is
// cut short is refused before the grid is made. Tiles work on their own copies, and bytes may be
// released after the call.
NavStatus dtNavMesh::loadMeshSet(const uint8_t* bytes, size_t size)
{
    dtMeshSetHeader header;
    const NavStatus read = readSetHeader(bytes, size, header);
    if (NavStatusFailed(read))
        return read;
    // An empty set succeeds without making a grid. On a fresh mesh the cell table then stays null,
    // which the cell lookups test for.
    if (header.entryCount == 0)
    {
        m_AttachedTileCount = 0;
        return NAV_SUCCESS;
    }

    // Check the framing of every entry before anything is set up.
    size_t at = sizeof(dtMeshSetHeader);
    for (int i = 0; i < header.entryCount; ++i)
    {
        dtMeshSetEntryHeader entry;
        // Comparing with the bytes that are left, while at never passes size, keeps the unsigned
        // subtraction from wrapping.
        if (size - at < sizeof(entry))
            return NAV_FAILURE | NAV_BAD_PARAM;
        std::memcpy(&entry, bytes + at, sizeof(entry));
        at += sizeof(entry);
        if (entry.dataSize < 0 || size - at < size_t(entry.dataSize))
            return NAV_FAILURE | NAV_BAD_PARAM;
        at += size_t(entry.dataSize);
    }

    // There is one slot per entry, so a stored handle must name a slot below entryCount for its
    // tile to attach.
    const NavStatus setup = setupTileGrid(header.params, header.entryCount);
    if (NavStatusFailed(setup))
        return setup;

    at = sizeof(dtMeshSetHeader);
    for (int i = 0; i < header.entryCount; ++i)
    {
        dtMeshSetEntryHeader entry;
        std::memcpy(&entry, bytes + at, sizeof(entry));
        at += sizeof(entry);
        const uint8_t* source = bytes + at;
        at += size_t(entry.dataSize);
        // Such an entry attaches nothing, so a loaded mesh can hold fewer tiles than it has slots.
        if (entry.handle == 0 || entry.dataSize == 0)
            continue;
        uint8_t* block = static_cast<uint8_t*>(navAllocate(size_t(entry.dataSize)));
        if (block == nullptr)
            return NAV_FAILURE | NAV_NO_MEMORY;
        std::memcpy(block, source, size_t(entry.dataSize));
        // The stored handle chooses the slot and the salt, so the tile answers to that same handle
        // again. When attaching fails the block still belongs to this method, which frees it.
        const NavStatus status = attachTile(block, entry.dataSize, DT_TILE_FREE_DATA, entry.handle, nullptr);
        if (NavStatusFailed(status))
        {
            navFree(block);
            return status;
        }
    }
    return NAV_SUCCESS;
}

// Replaces the tile in one slot with the entry of the same index, so slots and entries must be in
// the same order. The old tile goes first because attachTile needs a free slot and refuses a
// second tile with the same cell and layer.
NavStatus dtNavMesh::reloadTileFromSet(const uint8_t* bytes, size_t size, int slotIndex)
{
    dtMeshSetHeader header;
    const NavStatus read = readSetHeader(bytes, size, header);
    if (NavStatusFailed(read))
        return read;
    if (slotIndex < 0 || slotIndex >= header.entryCount || slotIndex >= m_SlotCount)
        return NAV_FAILURE;

    // Building the handle from the slot's present salt makes it match. On an empty slot detachTile
    // fails at the null header and changes nothing, so the result needs no test.
    detachTile(encodeHandle(uint32_t(m_Slots[slotIndex].salt), uint32_t(slotIndex), 0), nullptr, nullptr);

    size_t at = sizeof(dtMeshSetHeader);
    dtMeshSetEntryHeader entry = {};
    for (int i = 0; i <= slotIndex; ++i)
    {
        if (size - at < sizeof(entry))
            return NAV_FAILURE | NAV_BAD_PARAM;
        std::memcpy(&entry, bytes + at, sizeof(entry));
        at += sizeof(entry);
        if (entry.dataSize < 0 || size - at < size_t(entry.dataSize))
            return NAV_FAILURE | NAV_BAD_PARAM;
        // Only the data of earlier entries is stepped over, so the loop ends with entry filled in
        // and at standing on the wanted tile's bytes.
        if (i < slotIndex)
            at += size_t(entry.dataSize);
    }
    if (entry.handle == 0 || entry.dataSize == 0)
        return NAV_FAILURE;
    uint8_t* block = static_cast<uint8_t*>(navAllocate(size_t(entry.dataSize)));
    if (block == nullptr)
        return NAV_FAILURE | NAV_NO_MEMORY;
    std::memcpy(block, bytes + at, size_t(entry.dataSize));
    // The slot just freed is taken again, with the salt the detach gave it.
    const dtPolyHandle reuse = encodeHandle(uint32_t(m_Slots[slotIndex].salt), uint32_t(slotIndex), 0);
    const NavStatus status = attachTile(block, entry.dataSize, DT_TILE_FREE_DATA, reuse, nullptr);
    if (NavStatusFailed(status))
        navFree(block);
    return status;
}

int dtNavMesh::cellBucket(int x, int y) const
{
    // Unsigned arithmetic makes wrapping defined and negative cells usable. Different cells can
    // share a bucket, so lookups also compare x and y in the tile header.
    const uint32_t h = 0x8DA6B343u * uint32_t(x) + 0xD8163841u * uint32_t(y);
    return int(h & uint32_t(m_CellTableMask));
}

// From the top bits down, a handle holds salt, slot and polygon index. With 13 salt, 7 tile and 12
// polygon bits, the salt is found by shifting right by 19. Nothing is checked here; callers must
// test the slot's range and compare the salt.
void dtNavMesh::decodeHandle(dtPolyHandle handle, uint32_t& salt, uint32_t& slot, uint32_t& polygon) const
{
    const uint32_t saltMask = (1u << m_SaltBits) - 1u;
    salt = (handle >> (m_PolyBits + m_TileBits)) & saltMask;
    slot = slotIndexOf(handle);
    polygon = polygonIndexOf(handle);
}

// Walks the free list, so the cost grows with the number of free slots. Only attaching with a
// reuse handle pays it.
bool dtNavMesh::slotIsFree(int slot) const
{
    for (const dtMeshTile* t = m_FreeSlots; t; t = t->next)
        if (t == &m_Slots[slot])
            return true;
    return false;
}

// The checks come before a slot is taken, so a failure leaves the mesh unchanged and data with the
// caller. On success the mesh works on the block in place, and with DT_TILE_FREE_DATA it also
// frees it later. A reuseHandle of 0 takes the first free slot; any other value asks for exactly
// the slot and salt it encodes.
NavStatus dtNavMesh::attachTile(uint8_t* data, int dataSize, int ownershipFlags, dtPolyHandle reuseHandle, dtPolyHandle* outHandle)
{
    if (dataSize < 0)
        return NAV_FAILURE | NAV_BAD_PARAM;
    const NavStatus valid = dtValidateTileData(data, size_t(dataSize));
    if (NavStatusFailed(valid))
        return valid;
    dtTileHeader* header = reinterpret_cast<dtTileHeader*>(data);
    // A cell holds one tile per layer, so a tile has to be detached before its replacement can
    // attach.
    if (findTileAtCell(header->x, header->y, header->layer) != nullptr)
        return NAV_FAILURE;
    // Polygon indices are or-ed onto the tile's base handle, so a larger one would spill into the
    // slot bits. With 12 polygon bits, 4096 polygons are the limit.
    if (uint64_t(header->polygonCount) > (uint64_t(1) << m_PolyBits))
        return NAV_FAILURE;

    dtMeshTile* tile = nullptr;
    if (reuseHandle != 0)
    {
        uint32_t salt, slot, polygon;
        decodeHandle(reuseHandle, salt, slot, polygon);
        if (slot >= uint32_t(m_SlotCount) || !slotIsFree(int(slot)))
            return NAV_FAILURE | NAV_NO_MEMORY;
        tile = &m_Slots[slot];
        dtMeshTile** link = &m_FreeSlots;
        // The loop needs no test for the end of the list, because slotIsFree has just found the
        // tile in it.
        while (*link != tile)
            link = &(*link)->next;
        *link = tile->next;
        tile->next = nullptr;
        // Handles made earlier with this slot and salt resolve again from here on.
        tile->salt = int32_t(salt);
    }
    else
    {
        if (m_FreeSlots == nullptr)
            return NAV_FAILURE | NAV_NO_MEMORY;
        tile = m_FreeSlots;
        m_FreeSlots = tile->next;
        tile->next = nullptr;
    }

    // The next field now chains the bucket, so the slot must have left the free list by this
    // point. The tile also turns up in the same-cell lookup below, which is why it is skipped
    // there.
    const int bucket = cellBucket(header->x, header->y);
    tile->next = m_CellTable[bucket];
    m_CellTable[bucket] = tile;

    TileLayout layout;
    computeLayout(*header, layout);
    tile->header = header;
    tile->vertices = reinterpret_cast<Vector3f*>(data + layout.vertices);
    tile->polygons = reinterpret_cast<dtPolygon*>(data + layout.polygons);
    tile->links = reinterpret_cast<dtEdgeLink*>(data + layout.links);
    tile->detailRecords = reinterpret_cast<dtDetailSubmesh*>(data + layout.detailRecords);
    tile->detailVertices = reinterpret_cast<Vector3f*>(data + layout.detailVertices);
    tile->detailTriangles = reinterpret_cast<uint16_t*>(data + layout.detailTriangles);
    // The null pointer makes visitPolygonsInTile test the polygons one by one.
    tile->boundsNodes = header->boundsNodeCount ? reinterpret_cast<dtBoundsNode*>(data + layout.boundsNodes) : nullptr;
    tile->connections = reinterpret_cast<dtBakedConnection*>(data + layout.connections);

    // Chains the links by index, 0 to 1 to 2 and so on, ending in kNavNullLink. This overwrites
    // whatever chain the block carried and must be done before anything is linked.
    tile->linksFreeList = header->linkCapacity > 0 ? 0 : kNavNullLink;
    for (int i = 0; i < header->linkCapacity; ++i)
        tile->links[i].next = i + 1 < header->linkCapacity ? uint32_t(i + 1) : kNavNullLink;

    tile->data = data;
    tile->dataSize = dataSize;
    tile->ownershipFlags = ownershipFlags;

    // This order is needed: linkInteriorEdges empties the link list of each polygon, so links
    // added before it would be lost.
    linkInteriorEdges(tile);
    linkConnectionsInTile(tile);

    const dtMeshTile* neighbours[kMaxTilesPerCell];
    int count = collectTilesInCell(header->x, header->y, neighbours, kMaxTilesPerCell);
    for (int i = 0; i < count; ++i)
    {
        if (neighbours[i] == tile)
            continue;
        dtMeshTile* other = const_cast<dtMeshTile*>(neighbours[i]);
        // Tiles in one cell have no direction towards each other, so -1 lets borders on any side
        // match.
        linkBorderEdges(tile, other, -1);
        linkBorderEdges(other, tile, -1);
        // Connections of same-cell tiles that end in this cell are linked by their own tile (side 255).
    }
    // Links are made both ways, because a tile stores only the links that leave its own polygons.
    // d is the side of the new tile that faces the neighbour, and the neighbour sees the new tile
    // on the opposite side.
    for (int d = 0; d < 8; ++d)
    {
        count = collectNeighbourTiles(header->x, header->y, d, neighbours, kMaxTilesPerCell);
        for (int i = 0; i < count; ++i)
        {
            dtMeshTile* other = const_cast<dtMeshTile*>(neighbours[i]);
            linkBorderEdges(tile, other, d);
            linkBorderEdges(other, tile, oppositeSide(d));
            linkConnectionEndsFrom(tile, other, d);
            linkConnectionEndsFrom(other, tile, oppositeSide(d));
        }
    }

    if (outHandle)
        *outHandle = baseHandleOfTile(tile);
    m_RuntimeLinks[tile - m_Slots].resetForTile(header->polygonCount);
    ++m_AttachedTileCount;
    // The bounds only grow, as detachTile does not shrink them. They may take in empty cells but
    // leave out no attached tile.
    m_CellMinX = header->x < m_CellMinX ? header->x : m_CellMinX;
    m_CellMinY = header->y < m_CellMinY ? header->y : m_CellMinY;
    m_CellMaxX = header->x > m_CellMaxX ? header->x : m_CellMaxX;
    m_CellMaxY = header->y > m_CellMaxY ? header->y : m_CellMaxY;
    return NAV_SUCCESS;
}

// Takes the tile out of its bucket, strips the links its neighbours hold to it and puts the slot
// back in the free list under a new salt. A block owned by the mesh is freed and reported as null
// and 0; any other block goes back through outData and outSize. Either output may be null.
NavStatus dtNavMesh::detachTile(dtPolyHandle handle, uint8_t** outData, int* outSize)
{
    if (handle == 0)
        return NAV_FAILURE | NAV_BAD_PARAM;
    uint32_t salt, slot, polygon;
    decodeHandle(handle, salt, slot, polygon);
    if (slot >= uint32_t(m_SlotCount))
        return NAV_FAILURE | NAV_BAD_PARAM;
    dtMeshTile* tile = &m_Slots[slot];
    if (uint32_t(tile->salt) != salt || tile->header == nullptr)
        return NAV_FAILURE | NAV_BAD_PARAM;

    // Done first, while the slot still has its header, data and salt.
    dropTileRuntimeLinks(int(slot));

    const dtTileHeader* header = tile->header;
    const int bucket = cellBucket(header->x, header->y);
    for (dtMeshTile** link = &m_CellTable[bucket]; *link; link = &(*link)->next)
    {
        if (*link == tile)
        {
            *link = tile->next;
            break;
        }
    }

    const dtMeshTile* neighbours[kMaxTilesPerCell];
    int count = collectTilesInCell(header->x, header->y, neighbours, kMaxTilesPerCell);
    for (int i = 0; i < count; ++i)
        if (neighbours[i] != tile)
            unlinkBorderEdges(const_cast<dtMeshTile*>(neighbours[i]), tile);
    for (int d = 0; d < 8; ++d)
    {
        count = collectNeighbourTiles(header->x, header->y, d, neighbours, kMaxTilesPerCell);
        for (int i = 0; i < count; ++i)
            unlinkBorderEdges(const_cast<dtMeshTile*>(neighbours[i]), tile);
    }

    // The block can be freed only now, because header points into it and the neighbour lookups
    // above read the cell from it.
    const bool freed = (tile->ownershipFlags & DT_TILE_FREE_DATA) != 0;
    if (freed)
    {
        navFree(tile->data);
        if (outData)
            *outData = nullptr;
        if (outSize)
            *outSize = 0;
    }
    else
    {
        if (outData)
            *outData = tile->data;
        if (outSize)
            *outSize = tile->dataSize;
    }

    // A changed salt makes handles to the old tile fail. It wraps within its bits and leaves out
    // 0, so with 13 bits 8191 is followed by 1.
    const int32_t newSalt = int32_t((uint32_t(tile->salt) + 1u) & ((1u << m_SaltBits) - 1u));
    const int32_t keptSize = freed ? 0 : tile->dataSize;
    uint8_t* keptData = freed ? nullptr : tile->data;
    // Clearing the slot also clears the ownership flags, so the destructor will not free a block
    // that was handed back.
    std::memset(static_cast<void*>(tile), 0, sizeof(*tile));
    tile->data = keptData;
    tile->dataSize = keptSize;
    tile->salt = newSalt == 0 ? 1 : newSalt;
    tile->next = m_FreeSlots;
    m_FreeSlots = tile;
    --m_AttachedTileCount;
    return NAV_SUCCESS;
}

// Gives the handle of the tile's polygon 0. Its polygon bits are zero, so other polygons' handles
// are made by or-ing their index onto it.
dtPolyHandle dtNavMesh::baseHandleOfTile(const dtMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    return encodeHandle(uint32_t(tile->salt), uint32_t(tile - m_Slots), 0);
}

// Ignores the polygon part, so the handle of any polygon in the tile will do. Returns null for
// handle 0 and for handles that no longer match an attached tile.
const dtMeshTile* dtNavMesh::tileOfHandle(dtPolyHandle handle) const
{
    if (handle == 0)
        return nullptr;
    uint32_t salt, slot, polygon;
    decodeHandle(handle, salt, slot, polygon);
    if (slot >= uint32_t(m_SlotCount))
        return nullptr;
    const dtMeshTile* tile = &m_Slots[slot];
    // The salt alone does not prove that a tile is there, since a free slot already carries its
    // next salt.
    if (uint32_t(tile->salt) != salt || tile->header == nullptr)
        return nullptr;
    return tile;
}

// Checks the slot, the salt and the polygon index. The outputs are written only on success, and
// handle 0 fails without NAV_BAD_PARAM, unlike a handle that is out of date or out of range.
NavStatus dtNavMesh::resolveHandle(dtPolyHandle handle, const dtMeshTile** tile, const dtPolygon** polygon) const
{
    if (handle == 0)
        return NAV_FAILURE;
    uint32_t salt, slot, index;
    decodeHandle(handle, salt, slot, index);
    if (slot >= uint32_t(m_SlotCount))
        return NAV_FAILURE | NAV_BAD_PARAM;
    const dtMeshTile* t = &m_Slots[slot];
    if (uint32_t(t->salt) != salt || t->header == nullptr || index >= uint32_t(t->header->polygonCount))
        return NAV_FAILURE | NAV_BAD_PARAM;
    *tile = t;
    *polygon = &t->polygons[index];
    return NAV_SUCCESS;
}

// Leaves out the checks of resolveHandle, so the handle must be known to resolve at this moment.
// An outdated one could give a polygon of another tile, or index from the null array of an empty
// slot.
void dtNavMesh::resolveHandleUnchecked(dtPolyHandle handle, const dtMeshTile** tile, const dtPolygon** polygon) const
{
    const dtMeshTile* t = &m_Slots[slotIndexOf(handle)];
    *tile = t;
    *polygon = &t->polygons[polygonIndexOf(handle)];
}

bool dtNavMesh::isHandleValid(dtPolyHandle handle) const
{
    const dtMeshTile* tile;
    const dtPolygon* polygon;
    return !NavStatusFailed(resolveHandle(handle, &tile, &polygon));
}

const dtMeshTile* dtNavMesh::findTileAtCell(int x, int y, int layer) const
{
    if (m_CellTable == nullptr)
        return nullptr;
    for (const dtMeshTile* t = m_CellTable[cellBucket(x, y)]; t; t = t->next)
        if (t->header && t->header->x == x && t->header->y == y && t->header->layer == layer)
            return t;
    return nullptr;
}

// Gathers the layers of one cell and stops at maxTiles, so the result is never larger than the
// caller's array.
int dtNavMesh::collectTilesInCell(int x, int y, const dtMeshTile** tiles, int maxTiles) const
{
    if (m_CellTable == nullptr)
        return 0;
    int n = 0;
    for (const dtMeshTile* t = m_CellTable[cellBucket(x, y)]; t && n < maxTiles; t = t->next)
        if (t->header && t->header->x == x && t->header->y == y)
            tiles[n++] = t;
    return n;
}

int dtNavMesh::collectNeighbourTiles(int x, int y, int direction, const dtMeshTile** tiles, int maxTiles) const
{
    // Wrapping arithmetic: tiles at the ends of the int range have no neighbours past them anyway.
    const int nx = int(uint32_t(x) + uint32_t(kDirectionX[direction & 7]));
    const int ny = int(uint32_t(y) + uint32_t(kDirectionY[direction & 7]));
    return collectTilesInCell(nx, ny, tiles, maxTiles);
}

// Divides the offset from the origin by the tile size and rounds down, so with origin 0 and tiles
// 10 wide, x = -5 falls in cell -1 and not in 0. Cell y comes from the point's z. Clamping before
// the conversion keeps huge and infinite values within the int range.
void dtNavMesh::cellOfPosition(const Vector3f& p, int& x, int& y) const
{
    const float limit = 16777216.0f;
    // A NaN coordinate (from a non-finite origin or point) falls in cell 0 rather than converting to int.
    auto cell = [limit](float v) { return v != v ? 0 : int(std::floor(v < -limit ? -limit : (v > limit ? limit : v))); };
    x = cell((p.x - m_Origin.x) / m_TileWidth);
    y = cell((p.z - m_Origin.z) / m_TileHeight);
}

// Takes the head of the tile's free links, or returns kNavNullLink when they are used up, in which
// case addTileLink adds nothing.
uint32_t dtNavMesh::takeTileLink(dtMeshTile* tile)
{
    const uint32_t index = tile->linksFreeList;
    if (index != kNavNullLink)
        tile->linksFreeList = tile->links[index].next;
    return index;
}

// Puts the link at the front of the polygon's list, so links are met in the reverse of the order
// they were added. spanMin and spanMax give the part of the edge the link covers, from 0 to 255.
void dtNavMesh::addTileLink(dtMeshTile* tile, dtPolygon& polygon, dtPolyHandle target, int edge, int side, int spanMin, int spanMax)
{
    const uint32_t index = takeTileLink(tile);
    if (index == kNavNullLink)
        return;
    dtEdgeLink& link = tile->links[index];
    link.target = target;
    link.edge = uint8_t(edge);
    link.side = uint8_t(side);
    link.spanMin = uint8_t(spanMin);
    link.spanMax = uint8_t(spanMax);
    link.next = polygon.firstLink;
    polygon.firstLink = index;
}

void dtNavMesh::linkInteriorEdges(dtMeshTile* tile)
{
    const dtPolyHandle base = baseHandleOfTile(tile);
    for (int i = 0; i < tile->header->polygonCount; ++i)
    {
        dtPolygon& polygon = tile->polygons[i];
        // Connection polygons are reset too, ahead of the skip, because linkConnectionsInTile adds
        // to their lists.
        polygon.firstLink = kNavNullLink;
        if (polygon.type() == DT_POLYTYPE_CONNECTION)
            continue;
        // Going backwards makes up for adding at the front, so the finished list starts with the
        // lowest edge.
        for (int j = polygon.vertexCount - 1; j >= 0; --j)
        {
            const uint16_t code = polygon.neighbours[j];
            if (code == 0 || (code & kNavBorderEdge))
                continue;
            // Codes count from one, so code 5 leads to polygon 4.
            addTileLink(tile, polygon, base | uint32_t(code - 1), j, kNavInteriorSide, 0, 0);
        }
    }
}

namespace
{
// The border edge as a slab: its constant coordinate, and its end points as (run coordinate, y)
// sorted by run coordinate.
struct Slab
{
    float constant;
    float minRun, minY, maxRun, maxY;
    bool valid;
};

// Sides 0 and 4 have constant x and run along z; sides 2 and 6 have constant z and run along x.
// Diagonal sides return with valid false, since tiles that meet at a corner share no edge.
Slab slabOf(const Vector3f& va, const Vector3f& vb, int side)
{
    Slab s = {};
    if (side == 0 || side == 4)
    {
        s.constant = va.x;
        s.minRun = va.z, s.minY = va.y, s.maxRun = vb.z, s.maxY = vb.y;
    }
    else if (side == 2 || side == 6)
    {
        s.constant = va.z;
        s.minRun = va.x, s.minY = va.y, s.maxRun = vb.x, s.maxY = vb.y;
    }
    else
        return s;
    // The heights are swapped along with the run coordinates, so that each stays with its own end
    // point.
    if (s.minRun > s.maxRun)
    {
        std::swap(s.minRun, s.maxRun);
        std::swap(s.minY, s.maxY);
    }
    s.valid = true;
    return s;
}

// Interpolates the height along the edge: from height 1 at run 0 to 3 at run 4, run 1 gives 1.5.
// An edge of no length returns its first height and so avoids dividing by zero.
float slabHeightAt(const Slab& s, float run)
{
    const float span = s.maxRun - s.minRun;
    if (span == 0.0f)
        return s.minY;
    return s.minY + (s.maxY - s.minY) * (run - s.minRun) / span;
}

// Compares two border edges by their common stretch and their heights at both ends of it. The
// margin px is taken off each end, so with 0.01 the edges must share at least 0.02, and edges that
// only touch at a point do not link.
bool slabsOverlap(const Slab& a, const Slab& b, float px, float py)
{
    const float lo = std::max(a.minRun + px, b.minRun + px);
    const float hi = std::min(a.maxRun - px, b.maxRun - px);
    if (lo > hi)
        return false;
    const float dlo = slabHeightAt(b, lo) - slabHeightAt(a, lo);
    const float dhi = slabHeightAt(b, hi) - slabHeightAt(a, hi);
    // The edges connect if they cross, which gives height differences of opposite sign, or if
    // either difference is within twice py. With py 0.5 a gap of 0.8 passes, as 0.64 is below 1.
    // Gaps of 2 and 3 fail, while -2 and 3 pass as a crossing.
    const float limit = (2.0f * py) * (2.0f * py);
    return dlo * dhi < 0.0f || dlo * dlo <= limit || dhi * dhi <= limit;
}
}  // namespace

// Finds polygons of target with a border edge that lies against the edge va to vb. side is the
// side as seen from target, so the caller passes the opposite of its own. Each result is one
// handle and two run coordinates, so spans needs room for twice maxResults.
int dtNavMesh::matchBorderPolygons(const dtMeshTile* target, const Vector3f& va, const Vector3f& vb, int side,
                                   dtPolyHandle* handles, float* spans, int maxResults) const
{
    const Slab a = slabOf(va, vb, side);
    if (!a.valid)
        return 0;
    const uint16_t wanted = uint16_t(kNavBorderEdge | side);
    const dtPolyHandle base = baseHandleOfTile(target);
    int n = 0;
    for (int i = 0; i < target->header->polygonCount && n < maxResults; ++i)
    {
        const dtPolygon& polygon = target->polygons[i];
        for (int j = 0; j < polygon.vertexCount; ++j)
        {
            if (polygon.neighbours[j] != wanted)
                continue;
            const Vector3f& vc = target->vertices[polygon.vertices[j]];
            const Vector3f& vd = target->vertices[polygon.vertices[(j + 1) % polygon.vertexCount]];
            const Slab b = slabOf(vc, vd, side);
            if (std::fabs(a.constant - b.constant) > 0.01f)
                continue;
            if (!slabsOverlap(a, b, 0.01f, target->header->walkableClimb))
                continue;
            handles[n] = base | uint32_t(i);
            // The span is the whole overlap without the margin of slabsOverlap: runs 0 to 10 and 4
            // to 15 give 4 to 10.
            spans[n * 2 + 0] = std::max(a.minRun, b.minRun);
            spans[n * 2 + 1] = std::min(a.maxRun, b.maxRun);
            ++n;
            // One matching edge is enough, so a polygon appears at most once in the results.
            break;
        }
    }
    return n;
}

// Adds links from the border edges of tile to target, but not back; attachTile calls it again with
// the tiles swapped. One edge may face several smaller polygons, and up to four of them are
// linked, each with its own span.
void dtNavMesh::linkBorderEdges(dtMeshTile* tile, const dtMeshTile* target, int direction)
{
    for (int i = 0; i < tile->header->polygonCount; ++i)
    {
        dtPolygon& polygon = tile->polygons[i];
        for (int j = 0; j < polygon.vertexCount; ++j)
        {
            const uint16_t code = polygon.neighbours[j];
            if (!(code & kNavBorderEdge))
                continue;
            const int side = code & 0xff;
            if (direction != -1 && side != direction)
                continue;
            const Vector3f& va = tile->vertices[polygon.vertices[j]];
            const Vector3f& vb = tile->vertices[polygon.vertices[(j + 1) % polygon.vertexCount]];
            dtPolyHandle matches[4];
            float spans[8];
            const int count = matchBorderPolygons(target, va, vb, oppositeSide(side), matches, spans, 4);
            for (int k = 0; k < count; ++k)
            {
                int spanMin = 0, spanMax = 255;
                if (side == 0 || side == 4 || side == 2 || side == 6)
                {
                    const bool alongZ = side == 0 || side == 4;
                    const float from = alongZ ? va.z : va.x;
                    const float to = alongZ ? vb.z : vb.x;
                    // Turns the shared stretch into fractions of this edge, measured from va. For
                    // an edge from 0 to 10 and a stretch from 2.5 to 5, that is 0.25 and 0.5,
                    // stored as 63 and 127. If the edge runs from 10 to 0 the fractions come out
                    // as 0.75 and 0.5, hence the swap.
                    float tmin = (spans[k * 2] - from) / (to - from);
                    float tmax = (spans[k * 2 + 1] - from) / (to - from);
                    if (tmin > tmax)
                        std::swap(tmin, tmax);
                    auto toByte = [](float t) { return int((t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t)) * 255.0f); };
                    spanMin = toByte(tmin);
                    spanMax = toByte(tmax);
                }
                addTileLink(tile, polygon, matches[k], j, side, spanMin, spanMax);
            }
        }
    }
}

// Removes the links from tile to target and returns them to the free list of tile, so they can be
// used when another tile attaches. Target is recognised by its slot alone, so its place in m_Slots
// must not have been given to another tile yet.
void dtNavMesh::unlinkBorderEdges(dtMeshTile* tile, const dtMeshTile* target)
{
    const uint32_t targetSlot = uint32_t(target - m_Slots);
    for (int i = 0; i < tile->header->polygonCount; ++i)
    {
        dtPolygon& polygon = tile->polygons[i];
        uint32_t* previous = &polygon.firstLink;
        uint32_t index = polygon.firstLink;
        while (index != kNavNullLink)
        {
            dtEdgeLink& link = tile->links[index];
            // Read ahead of the removal, which overwrites link.next with the free list.
            const uint32_t next = link.next;
            // Interior links stay, as they lead to polygons of the same tile.
            if (link.side != kNavInteriorSide && slotIndexOf(link.target) == targetSlot)
            {
                *previous = next;
                link.next = tile->linksFreeList;
                tile->linksFreeList = index;
            }
            else
                previous = &link.next;
            index = next;
        }
    }
}

// Joins each connection polygon to the polygons nearest its end points. The start is looked up in
// this tile; the end only if the connection's side is kNavInteriorSide, as other ends are left to
// linkConnectionEndsFrom. If one end finds no polygon, the other is still tried.
void dtNavMesh::linkConnectionsInTile(dtMeshTile* tile)
{
    const dtPolyHandle base = baseHandleOfTile(tile);
    for (int i = 0; i < tile->header->connectionCount; ++i)
    {
        const dtBakedConnection& connection = tile->connections[i];
        dtPolygon& connectionPolygon = tile->polygons[connection.polygon];
        const Vector3f extents(connection.radius, tile->header->walkableClimb, connection.radius);
        for (int end = 0; end < 2; ++end)
        {
            if (end == 1 && connection.side != kNavInteriorSide)
                continue;
            const Vector3f point = toVector(end == 0 ? connection.start : connection.end);
            Vector3f nearest;
            const dtPolyHandle found = findNearestPolyInTile(tile, point, extents, &nearest);
            // The search box reaches beyond the radius at its corners. With radius 1, a hit 0.9
            // away along both x and z has a squared distance of 1.62 and is refused.
            if (found == 0 || distanceSqr2D(nearest, point) > connection.radius * connection.radius)
                continue;
            // Moves the polygon's vertex onto the surface found. The baked connection keeps its
            // own point, so attaching the block again searches from the same place.
            tile->vertices[connectionPolygon.vertices[end]] = nearest;
            addTileLink(tile, connectionPolygon, found, end, kNavInteriorSide, 0, 0);
            // The start polygon always gets a link into the connection, but the end polygon gets
            // one only if the connection is two-way. A one-way connection can thus be entered at
            // its start and not at its end.
            if (end == 0 || (connection.flags & DT_CONNECTION_TWO_WAY))
                addTileLink(tile, tile->polygons[polygonIndexOf(found)], base | connection.polygon, kNavConnectionEdge,
                            kNavInteriorSide, 0, 0);
        }
    }
}

// Links the connections of target that end in tile. side is the direction from tile to target, so
// the connection's own side has to be the opposite one. attachTile calls it both ways round, so it
// does not matter which of the two tiles is attached first.
void dtNavMesh::linkConnectionEndsFrom(dtMeshTile* tile, dtMeshTile* target, int side)
{
    const int wanted = oppositeSide(side);
    const dtPolyHandle targetBase = baseHandleOfTile(target);
    for (int i = 0; i < target->header->connectionCount; ++i)
    {
        const dtBakedConnection& connection = target->connections[i];
        if (connection.side != wanted)
            continue;
        const Vector3f extents(connection.radius, target->header->walkableClimb, connection.radius);
        const Vector3f end = toVector(connection.end);
        Vector3f nearest;
        const dtPolyHandle found = findNearestPolyInTile(tile, end, extents, &nearest);
        if (found == 0 || distanceSqr2D(nearest, end) > connection.radius * connection.radius)
            continue;
        dtPolygon& connectionPolygon = target->polygons[connection.polygon];
        target->vertices[connectionPolygon.vertices[1]] = nearest;
        // These links carry a real side instead of kNavInteriorSide, so unlinkBorderEdges removes
        // them when the tile at the other end is detached.
        addTileLink(target, connectionPolygon, found, 1, wanted, 0, 0);
        if (connection.flags & DT_CONNECTION_TWO_WAY)
            addTileLink(tile, tile->polygons[polygonIndexOf(found)], targetBase | connection.polygon, kNavConnectionEdge, side, 0, 0);
    }
}

// Passes the polygons whose bounds meet the box to the callback in batches of up to 32. The arrays
// are reused between batches, so a callback must copy what it wants to keep. Without a match the
// callback is not called.
void dtNavMesh::visitPolygonsInTile(const dtMeshTile* tile, const Vector3f& centre, const Vector3f& halfExtents,
                                    dtQueryCallback& callback) const
{
    const Vector3f qmin = centre - halfExtents;
    const Vector3f qmax = centre + halfExtents;
    const dtPolyHandle base = baseHandleOfTile(tile);
    dtPolyHandle handles[kBatchSize];
    const dtPolygon* polygons[kBatchSize];
    int n = 0;
    auto add = [&](int index) {
        if (n == kBatchSize)
        {
            callback.visit(tile, handles, polygons, n);
            n = 0;
        }
        handles[n] = base | uint32_t(index);
        polygons[n] = &tile->polygons[index];
        ++n;
    };

    const dtTileHeader* header = tile->header;
    if (tile->boundsNodes)
    {
        const Vector3f tbmin = toVector(header->boundsMin);
        const Vector3f tbmax = toVector(header->boundsMax);
        const float q = header->boundsQuantFactor;
        // Clamping to the tile's bounds keeps the offsets between 0 and the extent checked in
        // dtValidateTileData, so that they fit 16 bits.
        const Vector3f cmin = Min(Max(qmin, tbmin), tbmax);
        const Vector3f cmax = Min(Max(qmax, tbmin), tbmax);
        uint16_t bmin[3], bmax[3];
        for (int k = 0; k < 3; ++k)
        {
            // The lower bound is rounded down to an even number and the upper one up to an odd
            // number, so rounding can only widen the box. With a factor of 10, offsets 1.35 and
            // 2.75 give 13 & 0xfffe = 12 and 28 | 1 = 29.
            bmin[k] = uint16_t(int(q * (cmin[k] - tbmin[k])) & 0xfffe);
            bmax[k] = uint16_t(int(q * (cmax[k] - tbmin[k]) + 1) | 1);
        }
        int i = 0;
        const int end = header->boundsNodeCount;
        while (i < end)
        {
            const dtBoundsNode& node = tile->boundsNodes[i];
            bool overlap = true;
            for (int k = 0; k < 3; ++k)
                overlap = overlap && node.quantMin[k] <= bmax[k] && node.quantMax[k] >= bmin[k];
            const bool leaf = node.value >= 0;
            if (leaf && overlap)
                add(node.value);
            // A hit or a leaf goes on to the next node, while a missed inner node skips as many
            // nodes as its negated value: -5 at node 2 continues at node 7. The step is at least
            // 1, so the loop ends.
            if (overlap || leaf)
                ++i;
            else
                i += node.value < -1 ? -node.value : 1;
        }
    }
    else
    {
        for (int i = 0; i < header->polygonCount; ++i)
        {
            const dtPolygon& polygon = tile->polygons[i];
            if (polygon.type() == DT_POLYTYPE_CONNECTION)
                continue;
            Vector3f pmin = tile->vertices[polygon.vertices[0]];
            Vector3f pmax = pmin;
            for (int j = 1; j < polygon.vertexCount; ++j)
            {
                pmin = Min(pmin, tile->vertices[polygon.vertices[j]]);
                pmax = Max(pmax, tile->vertices[polygon.vertices[j]]);
            }
            if (pmin.x <= qmax.x && pmax.x >= qmin.x && pmin.y <= qmax.y && pmax.y >= qmin.y && pmin.z <= qmax.z && pmax.z >= qmin.z)
                add(i);
        }
    }
    if (n > 0)
        callback.visit(tile, handles, polygons, n);
}

// Visits the tiles of the cells that the box covers, row by row. An empty range is a success
// without callbacks, so the status does not tell whether anything was found.
NavStatus dtNavMesh::visitPolygons(const Vector3f& centre, const Vector3f& halfExtents, dtQueryCallback& callback) const
{
    int minX, minY, maxX, maxY;
    cellOfPosition(centre - halfExtents, minX, minY);
    cellOfPosition(centre + halfExtents, maxX, maxY);
    // Limits the range to cells that have held tiles, so a huge box does not walk endless empty
    // cells.
    minX = std::max(minX, m_CellMinX);
    minY = std::max(minY, m_CellMinY);
    maxX = std::min(maxX, m_CellMaxX);
    maxY = std::min(maxY, m_CellMaxY);
    if (minX > maxX || minY > maxY)
        return NAV_SUCCESS;
    const dtMeshTile* tiles[kMaxTilesPerCell];
    auto visitCell = [&](int x, int y) {
        const int count = collectTilesInCell(x, y, tiles, kMaxTilesPerCell);
        for (int i = 0; i < count; ++i)
            visitPolygonsInTile(tiles[i], centre, halfExtents, callback);
    };
    const int64_t columns = int64_t(maxX) - minX + 1;
    const int64_t rows = int64_t(maxY) - minY + 1;
    // Walks the cells directly only if there are no more of them than slots. With 1000 slots a 20
    // by 20 range is walked, while 100 by 100 goes through the slots instead. Testing both factors
    // first keeps their product small.
    if (columns <= m_SlotCount && rows <= m_SlotCount && columns * rows <= m_SlotCount)
    {
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x)
                visitCell(x, y);
        return NAV_SUCCESS;
    }
    // The box spans more cells than the mesh has tiles (a huge extent, or tiles far apart): only the
    // cells that hold a tile are visited, in the same order, instead of every empty cell between them.
    std::vector<std::pair<int, int>> occupied;
    for (int i = 0; i < m_SlotCount; ++i)
    {
        const dtTileHeader* header = m_Slots[i].header;
        if (header != nullptr && header->x >= minX && header->x <= maxX && header->y >= minY && header->y <= maxY)
            occupied.emplace_back(header->y, header->x);
    }
    // Pairs of y and x sort into the row order of the direct walk. Layers of one cell give equal
    // pairs, and these must be merged because visitCell already visits all layers it collects.
    std::sort(occupied.begin(), occupied.end());
    occupied.erase(std::unique(occupied.begin(), occupied.end()), occupied.end());
    for (const auto& [y, x] : occupied)
        visitCell(x, y);
    return NAV_SUCCESS;
}

// Reads the three corners of a detail triangle. Indices below the polygon's vertex count mean its
// own vertices and the rest count on into the detail vertices: with 5 polygon vertices and
// vertexBase 40, index 7 is detail vertex 42. The tile must have a record for this polygon.
void dtDetailTriangleVertices(const dtMeshTile* tile, const dtPolygon* polygon, int triangle, Vector3f* out)
{
    const dtDetailSubmesh& record = tile->detailRecords[polygon - tile->polygons];
    // Each triangle takes four 16-bit values, of which the first three are the corners.
    const uint16_t* indices = &tile->detailTriangles[(record.triangleBase + uint32_t(triangle)) * 4];
    for (int k = 0; k < 3; ++k)
        out[k] = indices[k] < polygon->vertexCount ? tile->vertices[polygon->vertices[indices[k]]]
                                                   : tile->detailVertices[record.vertexBase + indices[k] - polygon->vertexCount];
}

// Tries the triangles of the polygon and keeps the closest point in three dimensions. polygon must
// point into the tile's own array, because its index is worked out from the address.
Vector3f dtNavMesh::closestPointOnTilePolygon(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& point) const
{
    const int index = int(polygon - tile->polygons);
    // This is also the answer for a connection polygon with two vertices and no detail triangles,
    // where no triangle is tried.
    Vector3f best = tile->vertices[polygon->vertices[0]];
    float bestDistance = FLT_MAX;
    auto consider = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c) {
        const Vector3f p = closestPointOnTriangle(point, a, b, c);
        const float d = SqrMagnitude(p - point);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = p;
        }
    };
    const bool useDetail = !(tile->header->flags & DT_TILE_HEIGHT_MESH) && index < tile->header->detailRecordCount &&
                           tile->detailRecords[index].triangleCount > 0;
    if (!useDetail)
    {
        // Splits the polygon into a fan round vertex 0: five vertices give the triangles 0 1 2, 0
        // 2 3 and 0 3 4.
        for (int i = 1; i + 1 < polygon->vertexCount; ++i)
            consider(tile->vertices[polygon->vertices[0]], tile->vertices[polygon->vertices[i]], tile->vertices[polygon->vertices[i + 1]]);
        return best;
    }
    for (int t = 0; t < tile->detailRecords[index].triangleCount; ++t)
    {
        Vector3f v[3];
        dtDetailTriangleVertices(tile, polygon, t, v);
        consider(v[0], v[1], v[2]);
    }
    return best;
}

// Keeps the best result across batches and tiles, so one search object can serve a whole query but
// must not be reused for another centre. closestPoint may return false to leave a polygon out.
void dtNearestPolygonSearch::visit(const dtMeshTile* tile, const dtPolyHandle* handles, const dtPolygon* const* polygons, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Vector3f p;
        if (!closestPoint(tile, handles[i], polygons[i], p))
            continue;
        const float d = SqrMagnitude(p - centre);
        // With equal distances the polygon visited first is kept.
        if (d < nearestDistance)
        {
            nearestDistance = d;
            nearest = handles[i];
            nearestPoint = p;
        }
    }
}

namespace
{
// Accepts each polygon it is given and measures to its surface through closestPointOnTilePolygon.
// It holds a reference to the mesh, so it must not outlive it.
class NearestInTile final : public dtNearestPolygonSearch
{
public:
    NearestInTile(const dtNavMesh& mesh, const Vector3f& centre) : dtNearestPolygonSearch(centre), m_Mesh(mesh) {}

private:
    bool closestPoint(const dtMeshTile* tile, dtPolyHandle, const dtPolygon* polygon, Vector3f& point) const override
    {
        point = m_Mesh.closestPointOnTilePolygon(tile, polygon, centre);
        return true;
    }

    const dtNavMesh& m_Mesh;
};
}  // namespace

// Searches one tile for the polygon closest to centre. The box only selects candidates by their
// bounds, so the nearest point may lie outside it; the connection linking therefore checks the
// distance itself. A result of 0 means none was found.
dtPolyHandle dtNavMesh::findNearestPolyInTile(const dtMeshTile* tile, const Vector3f& centre, const Vector3f& halfExtents,
                                              Vector3f* nearest) const
{
    NearestInTile query(*this, centre);
    visitPolygonsInTile(tile, centre, halfExtents, query);
    if (nearest)
        *nearest = query.nearestPoint;
    return query.nearest;
}

// Steps over 0 when the counter wraps round, so that it always holds a nonzero value.
void dtNavMesh::bumpChangeCounter()
{
    ++m_ChangeCounter;
    if (m_ChangeCounter == 0)
        m_ChangeCounter = 1;
}
