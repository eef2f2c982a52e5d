#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Core/NavMeshData.h"
#include "Runtime/Navigation/Core/NavStatus.h"

// Most tiles (layers) one grid cell of the mesh holds.
constexpr int kMaxTilesPerCell = 32;

// One slot of the mesh. All array pointers point into the tile's data block; a slot is free when its
// header is null.
struct dtMeshTile
{
    int32_t salt;
    uint32_t linksFreeList;
    dtTileHeader* header;
    dtPolygon* polygons;
    Vector3f* vertices;
    dtEdgeLink* links;
    dtDetailSubmesh* detailRecords;
    Vector3f* detailVertices;
    uint16_t* detailTriangles;  // four uint16 per triangle: three vertex indices and a spare value
    dtBoundsNode* boundsNodes;  // null when the tile has no nodes
    dtBakedConnection* connections;
    uint8_t* data;
    int32_t dataSize;
    int32_t ownershipFlags;
    dtMeshTile* next;
};

enum dtTileOwnership
{
    DT_TILE_FREE_DATA = 1  // the mesh frees the data when the tile is detached or the mesh destroyed
};

// A connection added at run time; see dtTileRuntimeLinks.
struct dtRuntimeConnection
{
    Vector3f start;
    Vector3f end;
    float radius;
    float costOverride;  // -1: use the area cost of the filter
    uint8_t inUse;       // 0 while the record sits in the free list
    uint8_t reserved;
    uint8_t twoWay;
    uint8_t side;  // direction of the end tile's cell from the start tile's, 255 = same tile
    uint32_t userId;
    int32_t firstLink;
    Vector3f snappedStart;
    Vector3f snappedEnd;
    uint16_t reserved2;
    uint32_t flags;  // 1 << area
    uint8_t area;
    int32_t nextInUse;  // also chains free records
};

// Links and connections of one slot that live outside the tile data, so runtime connections come and
// go without touching it. Ground polygons of the slot's tile have a run-time link list each.
struct dtTileRuntimeLinks
{
    uint32_t polygonCount;
    int32_t* heads;
    uint32_t linkFreeHead;
    uint32_t linkCapacity;
    dtEdgeLink* links;
    uint32_t connectionFreeHead;
    uint32_t connectionCapacity;
    dtRuntimeConnection* connections;
    int32_t inUseHead;

    void initEmpty();
    int takeLink();
    int takeConnection();
    void resetPools();
    void release();
    void resetForTile(int polygonCount);
};

class dtQueryCallback
{
public:
    virtual void visit(const dtMeshTile* tile, const dtPolyHandle* handles, const dtPolygon* const* polygons, int count) = 0;

protected:
    ~dtQueryCallback() = default;
};

// Keeps the visited polygon whose closest point, as the derived search measures it, lies nearest to
// the centre (squared 3D distance; the first of equals wins).
class dtNearestPolygonSearch : public dtQueryCallback
{
public:
    explicit dtNearestPolygonSearch(const Vector3f& searchCentre) : centre(searchCentre) {}

    void visit(const dtMeshTile* tile, const dtPolyHandle* handles, const dtPolygon* const* polygons, int count) override;

    dtPolyHandle nearest = 0;
    float nearestDistance = FLT_MAX;
    Vector3f nearestPoint;
    Vector3f centre;

protected:
    ~dtNearestPolygonSearch() = default;
    // False skips the polygon.
    virtual bool closestPoint(const dtMeshTile* tile, dtPolyHandle handle, const dtPolygon* polygon, Vector3f& point) const = 0;
};

class dtNavMesh
{
public:
    dtNavMesh();
    ~dtNavMesh();
    dtNavMesh(const dtNavMesh&) = delete;
    dtNavMesh& operator=(const dtNavMesh&) = delete;

    NavStatus setupTileGrid(const dtTileGridParams& params, int slotCount);
    // The set's byte count bounds every read: entries and tile arrays that do not fit fail with
    // NAV_FAILURE | NAV_BAD_PARAM.
    [[nodiscard]] NavStatus loadMeshSet(const uint8_t* bytes, size_t size);
    [[nodiscard]] NavStatus reloadTileFromSet(const uint8_t* bytes, size_t size, int slotIndex);
    [[nodiscard]] NavStatus attachTile(uint8_t* data, int dataSize, int ownershipFlags, dtPolyHandle reuseHandle, dtPolyHandle* outHandle);
    NavStatus detachTile(dtPolyHandle handle, uint8_t** outData, int* outSize);

    dtPolyHandle baseHandleOfTile(const dtMeshTile* tile) const;
    const dtMeshTile* tileBySlot(int index) const { return &m_Slots[index]; }
    dtMeshTile* tileBySlot(int index) { return &m_Slots[index]; }
    int slotCount() const { return m_SlotCount; }
    int attachedTileCount() const { return m_AttachedTileCount; }
    const dtMeshTile* tileOfHandle(dtPolyHandle handle) const;
    NavStatus resolveHandle(dtPolyHandle handle, const dtMeshTile** tile, const dtPolygon** polygon) const;
    void resolveHandleUnchecked(dtPolyHandle handle, const dtMeshTile** tile, const dtPolygon** polygon) const;
    bool isHandleValid(dtPolyHandle handle) const;

    dtPolyHandle encodeHandle(uint32_t salt, uint32_t slot, uint32_t polygon) const
    {
        return (salt << (m_PolyBits + m_TileBits)) | (slot << m_PolyBits) | polygon;
    }
    void decodeHandle(dtPolyHandle handle, uint32_t& salt, uint32_t& slot, uint32_t& polygon) const;
    uint32_t polygonIndexOf(dtPolyHandle handle) const { return handle & ((1u << m_PolyBits) - 1u); }
    uint32_t slotIndexOf(dtPolyHandle handle) const { return (handle >> m_PolyBits) & ((1u << m_TileBits) - 1u); }
    int polyBits() const { return m_PolyBits; }

    const dtMeshTile* findTileAtCell(int x, int y, int layer) const;
    int collectTilesInCell(int x, int y, const dtMeshTile** tiles, int maxTiles) const;
    int collectNeighbourTiles(int x, int y, int direction, const dtMeshTile** tiles, int maxTiles) const;
    void cellOfPosition(const Vector3f& p, int& x, int& y) const;

    NavStatus visitPolygons(const Vector3f& centre, const Vector3f& halfExtents, dtQueryCallback& callback) const;
    void visitPolygonsInTile(const dtMeshTile* tile, const Vector3f& centre, const Vector3f& halfExtents, dtQueryCallback& callback) const;
    dtPolyHandle findNearestPolyInTile(const dtMeshTile* tile, const Vector3f& centre, const Vector3f& halfExtents, Vector3f* nearest) const;
    Vector3f closestPointOnTilePolygon(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& point) const;

    // Runtime off-mesh connections and connection state.
    dtPolyHandle addRuntimeConnection(const Vector3f& start, const Vector3f& end, uint32_t userId, bool twoWay, int area);
    void removeRuntimeConnection(dtPolyHandle handle);
    const dtRuntimeConnection* runtimeConnectionOf(dtPolyHandle handle) const;
    bool decodeRuntimeHandle(dtPolyHandle handle, int& slot, int& recordIndex) const;
    dtPolyHandle runtimeConnectionHandle(int slot, int recordIndex) const;
    const dtEdgeLink* firstRuntimeLink(const dtMeshTile* tile, dtPolyHandle handle) const;
    const dtEdgeLink* nextRuntimeLink(const dtMeshTile* tile, const dtEdgeLink* link) const;
    bool isConnectionReachableFrom(dtPolyHandle polygon, dtPolyHandle handle) const;
    void dropTileRuntimeLinks(int slot);
    void dropRuntimeLinksOnSide(int slot, int side);
    void dropRuntimeLinksTo(dtPolyHandle polygon, dtPolyHandle target);
    void clearRuntimeConnections();
    NavStatus connectionEndPoints(dtPolyHandle previous, dtPolyHandle handle, Vector3f& start, Vector3f& end) const;
    bool bakedConnectionOf(dtPolyHandle handle, const dtBakedConnection** connection, const dtPolygon** polygon) const;
    int bakedConnectionIndex(dtPolyHandle handle) const;
    NavStatus setConnectionUserId(dtPolyHandle handle, uint32_t id);
    NavStatus setConnectionEnabled(dtPolyHandle handle, bool enabled);
    NavStatus setConnectionCostOverride(dtPolyHandle handle, float cost);
    NavStatus connectionUserId(dtPolyHandle handle, uint32_t& id) const;
    const dtTileRuntimeLinks& runtimeLinksOfSlot(int slot) const { return m_RuntimeLinks[slot]; }

    uint32_t changeCounter() const { return m_ChangeCounter; }
    void bumpChangeCounter();

    // Tile grid and cell bounds, for tests and the carving code.
    Vector3f origin() const { return m_Origin; }
    float tileWidth() const { return m_TileWidth; }
    float tileHeight() const { return m_TileHeight; }

private:
    friend struct dtNavMeshTestAccess;

    int cellBucket(int x, int y) const;
    void linkInteriorEdges(dtMeshTile* tile);
    void linkBorderEdges(dtMeshTile* tile, const dtMeshTile* target, int direction);
    void unlinkBorderEdges(dtMeshTile* tile, const dtMeshTile* target);
    void linkConnectionsInTile(dtMeshTile* tile);
    void linkConnectionEndsFrom(dtMeshTile* tile, dtMeshTile* target, int side);
    int matchBorderPolygons(const dtMeshTile* target, const Vector3f& va, const Vector3f& vb, int side,
                            dtPolyHandle* handles, float* spans, int maxResults) const;
    uint32_t takeTileLink(dtMeshTile* tile);
    void addTileLink(dtMeshTile* tile, dtPolygon& polygon, dtPolyHandle target, int edge, int side, int spanMin, int spanMax);
    bool slotIsFree(int slot) const;
    void removeRuntimeLinksIf(dtTileRuntimeLinks& store, int polygon, dtPolyHandle target, int side);
    void addRuntimeLink(dtTileRuntimeLinks& store, int32_t& head, dtPolyHandle target, int edge, int side);

    dtTileRuntimeLinks* m_RuntimeLinks;
    Vector3f m_Origin;
    float m_TileWidth;
    float m_TileHeight;
    int32_t m_SlotCount;
    int32_t m_CellTableSize;
    int32_t m_CellTableMask;
    int32_t m_AttachedTileCount;
    dtMeshTile** m_CellTable;
    dtMeshTile* m_FreeSlots;
    dtMeshTile* m_Slots;
    int32_t m_SaltBits;
    int32_t m_TileBits;
    int32_t m_PolyBits;
    uint32_t m_ChangeCounter;
    int32_t m_CellMinX, m_CellMinY, m_CellMaxX, m_CellMaxY;
};

// The three corners of detail triangle `triangle` of a ground polygon that has a detail record.
void dtDetailTriangleVertices(const dtMeshTile* tile, const dtPolygon* polygon, int triangle, Vector3f* out);

dtNavMesh* dtCreateNavMesh();
void dtDestroyNavMesh(dtNavMesh* mesh);

// Checks a tile data block against its byte count: every array the header announces must fit, and every
// index inside the block must name an element that exists. NAV_SUCCESS or a failure status.
[[nodiscard]] NavStatus dtValidateTileData(const uint8_t* data, size_t size);
