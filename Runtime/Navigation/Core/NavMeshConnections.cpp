// Runtime off-mesh connections, their per-slot link stores and the state of baked connections.
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMemory.h"
#include "Runtime/Navigation/Core/NavMesh.h"

namespace
{
// Ends the unsigned lists. As an int32_t it has the same bits as -1, the end mark of the signed
// lists, which is why the code below can read one kind of field as the other.
const uint32_t kEnd = 0xffffffffu;

// Doubles a pool (4 entries when empty) and chains the new entries into its free list; false when
// the memory cannot be had, leaving the pool as it was.
template<class T, class NextOf>
bool growPool(T*& entries, uint32_t& capacity, uint32_t& freeHead, NextOf nextOf)
{
    const uint32_t newCapacity = capacity == 0 ? 4 : capacity * 2;
    T* grown = static_cast<T*>(navReallocate(entries, sizeof(T) * newCapacity));
    if (grown == nullptr)
        return false;
    // Zeroed connections read as not in use, so decodeRuntimeHandle refuses a record that was
    // never handed out.
    std::memset(static_cast<void*>(grown + capacity), 0, sizeof(T) * (newCapacity - capacity));
    for (uint32_t i = capacity; i < newCapacity; ++i)
        nextOf(grown[i]) = i + 1 < newCapacity ? i + 1 : kEnd;
    // Overwriting the head loses nothing because both callers grow only when the free list is
    // empty. Growing from 4 to 8 entries chains 4, 5, 6, 7 and then kEnd, with 4 as the new head.
    freeHead = capacity;
    entries = grown;
    capacity = newCapacity;
    return true;
}
}  // namespace

// Overwrites the pointers without freeing them, so a store that owns memory must go through
// release() instead. The list heads are set after the memset because 0 is a valid entry index, not
// an end mark.
void dtTileRuntimeLinks::initEmpty()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    linkFreeHead = kEnd;
    connectionFreeHead = kEnd;
    inUseHead = -1;
}

// Hands out an index rather than a pointer because growing the pool can move it: a reference to a
// link must be taken after this call. Returns -1 when the pool is empty and cannot grow.
int dtTileRuntimeLinks::takeLink()
{
    if (linkFreeHead == kEnd && !growPool(links, linkCapacity, linkFreeHead, [](dtEdgeLink& l) -> uint32_t& { return l.next; }))
        return -1;
    const uint32_t index = linkFreeHead;
    linkFreeHead = links[index].next;
    // 0 here would mean entry 0, so the caller has to set `next` before it chains the link.
    links[index].next = 0;
    return int(index);
}

int dtTileRuntimeLinks::takeConnection()
{
    // Free connections are chained through nextInUse, the field that also links the used ones.
    // This works because a record is in one of the two lists at a time.
    auto nextOf = [](dtRuntimeConnection& c) -> uint32_t& { return reinterpret_cast<uint32_t&>(c.nextInUse); };
    if (connectionFreeHead == kEnd && !growPool(connections, connectionCapacity, connectionFreeHead, nextOf))
        return -1;
    const uint32_t index = connectionFreeHead;
    connectionFreeHead = uint32_t(connections[index].nextInUse);
    connections[index].nextInUse = 0;
    return int(index);
}

// Puts every entry back into its free list and keeps the memory for reuse. Polygon heads and
// inUseHead still hold old indices afterwards, so the caller must reset or drop them too.
void dtTileRuntimeLinks::resetPools()
{
    for (uint32_t i = 0; i < linkCapacity; ++i)
        links[i].next = i + 1 < linkCapacity ? i + 1 : kEnd;
    linkFreeHead = linkCapacity ? 0 : kEnd;
    for (uint32_t i = 0; i < connectionCapacity; ++i)
    {
        connections[i].nextInUse = i + 1 < connectionCapacity ? int32_t(i + 1) : -1;
        // Without this, handles given out before the reset would still decode to a live
        // connection.
        connections[i].inUse = 0;
    }
    connectionFreeHead = connectionCapacity ? 0 : kEnd;
}

void dtTileRuntimeLinks::release()
{
    polygonCount = 0;
    navFree(heads);
    navFree(links);
    navFree(connections);
    heads = nullptr;
    links = nullptr;
    connections = nullptr;
    linkCapacity = connectionCapacity = 0;
    linkFreeHead = connectionFreeHead = kEnd;
    inUseHead = -1;
}

// Gives the slot one empty link list per polygon of its new tile. polygonCount stays 0 when the
// heads cannot be allocated, so the loops and index checks that use it pass over the missing
// array.
void dtTileRuntimeLinks::resetForTile(int count)
{
    navFree(heads);
    heads = navAllocateArray<int32_t>(size_t(count));
    polygonCount = heads ? uint32_t(count) : 0;
    for (uint32_t i = 0; i < polygonCount; ++i)
        heads[i] = -1;
    resetPools();
    inUseHead = -1;
}

// Puts a new link at the front of the list that starts at `head`, which may be a polygon's entry
// in `heads` or a connection's firstLink. Neither lies in the link pool, so the reference survives
// when takeLink grows that pool. The list is unchanged when no link can be had.
void dtNavMesh::addRuntimeLink(dtTileRuntimeLinks& store, int32_t& head, dtPolyHandle target, int edge, int side)
{
    const int index = store.takeLink();
    if (index < 0)
        return;
    dtEdgeLink& link = store.links[index];
    link.next = head < 0 ? kEnd : uint32_t(head);
    link.side = uint8_t(side);
    link.spanMin = link.spanMax = 0;
    link.target = target;
    link.edge = uint8_t(edge);
    head = index;
}

// Runtime connections use the polygon indices just past the tile's own polygons. In a tile with 50
// polygons, index 53 is record 3, while 49 is a baked polygon and is refused. The record must also
// be in use, so a removed connection no longer decodes.
bool dtNavMesh::decodeRuntimeHandle(dtPolyHandle handle, int& slot, int& recordIndex) const
{
    const dtMeshTile* tile = tileOfHandle(handle);  // checks slot and salt
    if (tile == nullptr)
        return false;
    slot = int(tile - m_Slots);
    const dtTileRuntimeLinks& store = m_RuntimeLinks[slot];
    const uint32_t index = polygonIndexOf(handle);
    const uint32_t polygonCount = uint32_t(tile->header->polygonCount);
    if (index < polygonCount)
        return false;
    const uint32_t record = index - polygonCount;
    if (record >= store.connectionCapacity || !store.connections[record].inUse)
        return false;
    recordIndex = int(record);
    return true;
}

// Inverse of decodeRuntimeHandle. The index is or-ed into the handle, so the sum must fit the
// polygon bits; addRuntimeConnection checks that before it calls this.
dtPolyHandle dtNavMesh::runtimeConnectionHandle(int slot, int recordIndex) const
{
    const dtMeshTile* tile = &m_Slots[slot];
    return baseHandleOfTile(tile) | uint32_t(tile->header->polygonCount + recordIndex);
}

// Null is how the callers tell a baked handle from a runtime one. The pointer goes into the pool
// and does not outlast its next growth.
const dtRuntimeConnection* dtNavMesh::runtimeConnectionOf(dtPolyHandle handle) const
{
    int slot, record;
    if (!decodeRuntimeHandle(handle, slot, record))
        return nullptr;
    return &m_RuntimeLinks[slot].connections[record];
}

// Snaps both ends to polygons, stores the connection in the start tile and links it with those
// polygons. Returns 0 when it is refused; the tiles, polygons and distances are checked before a
// record is taken, so those refusals have nothing to undo.
dtPolyHandle dtNavMesh::addRuntimeConnection(const Vector3f& start, const Vector3f& end, uint32_t userId, bool twoWay, int area)
{
    if (m_AttachedTileCount == 0)
        return 0;
    int cx, cy;
    cellOfPosition(start, cx, cy);
    const dtMeshTile* startTile = findTileAtCell(cx, cy, 0);
    if (startTile == nullptr)
        return 0;
    const dtTileHeader* header = startTile->header;
    const int side = sideOfBounds(end, Vector3f(header->boundsMin[0], header->boundsMin[1], header->boundsMin[2]),
                                  Vector3f(header->boundsMax[0], header->boundsMax[1], header->boundsMax[2]));
    const dtMeshTile* endTile = nullptr;
    if (side == kNavInteriorSide)
        endTile = startTile;
    else
    {
        // The end lies outside the start tile, so it is looked for in the first layer 0 tile on
        // that side.
        const dtMeshTile* tiles[kMaxTilesPerCell];
        const int count = collectNeighbourTiles(cx, cy, side, tiles, kMaxTilesPerCell);
        for (int i = 0; i < count && endTile == nullptr; ++i)
            if (tiles[i]->header->layer == 0)
                endTile = tiles[i];
    }
    if (endTile == nullptr)
        return 0;

    // Both ends are searched with the start tile's agent sizes, even when the end lies in another
    // tile.
    const float r = header->walkableRadius;
    const float climb = header->walkableClimb;
    const Vector3f extents(r, climb, r);
    Vector3f snappedStart, snappedEnd;
    const dtPolyHandle startPolygon = findNearestPolyInTile(startTile, start, extents, &snappedStart);
    const dtPolyHandle endPolygon = findNearestPolyInTile(endTile, end, extents, &snappedEnd);
    if (startPolygon == 0 || endPolygon == 0)
        return 0;
    // The search extents form a box, so a point near its corner can still be too far away. With a
    // radius of 0.5, an offset of 0.4 on both horizontal axes gives 0.32, more than 0.25, and is
    // refused.
    if (distanceSqr2D(snappedStart, start) > r * r || std::fabs(snappedStart.y - start.y) > climb ||
        distanceSqr2D(snappedEnd, end) > r * r || std::fabs(snappedEnd.y - end.y) > climb)
        return 0;

    const int slot = int(startTile - m_Slots);
    dtTileRuntimeLinks& store = m_RuntimeLinks[slot];
    const int record = store.takeConnection();
    if (record < 0)
        return 0;
    // The handle must keep the connection's index inside the polygon bits.
    if (uint64_t(header->polygonCount) + uint64_t(record) >= (uint64_t(1) << m_PolyBits))
    {
        // Returns the record to the free list; its inUse is still 0, so no handle can reach it.
        // With 10 polygon bits and 1020 polygons, record 3 gives index 1023 and fits, while record
        // 4 gives 1024 and ends here.
        store.connections[record].nextInUse = int32_t(store.connectionFreeHead);
        store.connectionFreeHead = uint32_t(record);
        return 0;
    }
    dtRuntimeConnection& connection = store.connections[record];
    connection.start = start;
    connection.end = end;
    connection.radius = r;
    // A negative cost means no override, the same mark that setConnectionCostOverride stores.
    connection.costOverride = -1.0f;
    connection.inUse = 1;
    connection.reserved = 0;
    connection.twoWay = twoWay ? 1 : 0;
    connection.side = uint8_t(side);
    connection.userId = userId;
    connection.firstLink = -1;
    connection.snappedStart = snappedStart;
    connection.snappedEnd = snappedEnd;
    connection.reserved2 = 0;
    // The mask keeps the shift within the 32 bits of the flags: area 33 becomes area 1 with flags
    // 2.
    connection.flags = 1u << (area & 31);
    connection.area = uint8_t(area & 31);
    connection.nextInUse = store.inUseHead;
    store.inUseHead = record;

    const dtPolyHandle handle = runtimeConnectionHandle(slot, record);
    // The connection's own links record the polygon at each end: edge 0 is the start, edge 1 the
    // end. connectionEndPoints reads the direction of travel from them, and
    // removeRuntimeConnection uses them to find the polygons that link back.
    addRuntimeLink(store, store.connections[record].firstLink, startPolygon, 0, kNavInteriorSide);
    addRuntimeLink(store, store.connections[record].firstLink, endPolygon, 1, kNavInteriorSide);
    addRuntimeLink(store, store.heads[polygonIndexOf(startPolygon)], handle, 0, kNavInteriorSide);
    // A one-way connection leaves the end polygon without a link, so a search from there does not
    // find it.
    if (twoWay)
    {
        dtTileRuntimeLinks& endStore = m_RuntimeLinks[endTile - m_Slots];
        // The end tile sees the start tile on the opposite one of the eight sides: side 1 becomes
        // 5, side 6 becomes 2. dropTileRuntimeLinks relies on this to find the link when the start
        // tile goes.
        const int reverseSide = side == kNavInteriorSide ? kNavInteriorSide : (side + 4) & 7;
        addRuntimeLink(endStore, endStore.heads[polygonIndexOf(endPolygon)], handle, 1, reverseSide);
    }
    bumpChangeCounter();
    return handle;
}

// Removes the matching links from one polygon's list. A `side` of 0 or more matches by side and
// ignores `target`; -1 matches by target.
void dtNavMesh::removeRuntimeLinksIf(dtTileRuntimeLinks& store, int polygon, dtPolyHandle target, int side)
{
    // Points at the field that holds the current index, first the head and then a link's `next`,
    // so removing the first link needs no special case.
    int32_t* previous = &store.heads[polygon];
    int32_t index = *previous;
    while (index >= 0)
    {
        dtEdgeLink& link = store.links[index];
        // Read before the link is dropped, since its `next` is then reused for the free list.
        const int32_t next = link.next == kEnd ? -1 : int32_t(link.next);
        const bool drop = side >= 0 ? link.side == side : link.target == target;
        if (drop)
        {
            *previous = next;
            link.next = store.linkFreeHead;
            store.linkFreeHead = uint32_t(index);
        }
        else
            previous = reinterpret_cast<int32_t*>(&link.next);
        index = next;
    }
}

void dtNavMesh::removeRuntimeConnection(dtPolyHandle handle)
{
    int slot, record;
    if (!decodeRuntimeHandle(handle, slot, record))
        return;  // no tile, not a connection, or a record already removed
    dtTileRuntimeLinks& store = m_RuntimeLinks[slot];
    dtRuntimeConnection& connection = store.connections[record];
    for (int32_t index = connection.firstLink; index >= 0;)
    {
        dtEdgeLink& link = store.links[index];
        // The polygon's link back to the connection goes first, while this link still names the
        // polygon. At the end of a one-way connection there is none, and the call changes nothing.
        dropRuntimeLinksTo(link.target, handle);
        const int32_t next = link.next == kEnd ? -1 : int32_t(link.next);
        link.next = store.linkFreeHead;
        store.linkFreeHead = uint32_t(index);
        index = next;
    }
    connection.firstLink = -1;
    // The list has no back links, so the field that points at the record is searched from the
    // head. This must happen before nextInUse is overwritten with the free list below.
    for (int32_t* at = &store.inUseHead; *at >= 0; at = &store.connections[*at].nextInUse)
    {
        if (*at == record)
        {
            *at = connection.nextInUse;
            break;
        }
    }
    connection.inUse = 0;
    connection.nextInUse = int32_t(store.connectionFreeHead);
    store.connectionFreeHead = uint32_t(record);
    bumpChangeCounter();
}

void dtNavMesh::dropRuntimeLinksTo(dtPolyHandle polygon, dtPolyHandle target)
{
    const dtMeshTile* tile = tileOfHandle(polygon);
    if (tile == nullptr)
        return;
    dtTileRuntimeLinks& store = m_RuntimeLinks[tile - m_Slots];
    const uint32_t index = polygonIndexOf(polygon);
    if (index < store.polygonCount)
        removeRuntimeLinksIf(store, int(index), target, -1);
}

// Drops the polygon links that lead to tiles on one side; the target of 0 is not looked at because
// a side is given.
void dtNavMesh::dropRuntimeLinksOnSide(int slot, int side)
{
    dtTileRuntimeLinks& store = m_RuntimeLinks[slot];
    for (uint32_t i = 0; i < store.polygonCount; ++i)
        removeRuntimeLinksIf(store, int(i), 0, side);
}

// Cuts a tile's runtime links in both directions. The slot's header must still be set, because its
// cell is what finds the neighbours; without a header just the slot's own store is emptied.
void dtNavMesh::dropTileRuntimeLinks(int slot)
{
    const dtTileHeader* header = m_Slots[slot].header;
    if (header)
    {
        const dtMeshTile* tiles[kMaxTilesPerCell];
        for (int d = 0; d < 8; ++d)
        {
            // A neighbour in direction 2 holds its links towards this tile under side 6.
            const int count = collectNeighbourTiles(header->x, header->y, d, tiles, kMaxTilesPerCell);
            for (int i = 0; i < count; ++i)
                dropRuntimeLinksOnSide(int(tiles[i] - m_Slots), (d + 4) & 7);
        }
    }
    dtTileRuntimeLinks& store = m_RuntimeLinks[slot];
    // The heads are sized for this tile's polygons, so they go, while the pools stay for the next
    // tile. Until resetForTile runs, the slot has no polygon lists.
    store.polygonCount = 0;
    navFree(store.heads);
    store.heads = nullptr;
    store.inUseHead = -1;
    store.resetPools();
}

// Connections need not be unlinked one by one, since the polygon lists of every slot are emptied
// together with the pools.
void dtNavMesh::clearRuntimeConnections()
{
    for (int slot = 0; slot < m_SlotCount; ++slot)
    {
        dtTileRuntimeLinks& store = m_RuntimeLinks[slot];
        store.resetPools();
        store.inUseHead = -1;
        for (uint32_t i = 0; i < store.polygonCount; ++i)
            store.heads[i] = -1;
    }
}

// `tile` must be the tile of `handle`. A polygon's list starts in `heads`, a connection's in its
// own record; both run through the same link pool, so nextRuntimeLink can follow either.
const dtEdgeLink* dtNavMesh::firstRuntimeLink(const dtMeshTile* tile, dtPolyHandle handle) const
{
    const dtTileRuntimeLinks& store = m_RuntimeLinks[tile - m_Slots];
    const uint32_t index = polygonIndexOf(handle);
    int32_t first = -1;
    if (index < store.polygonCount)
        first = store.heads[index];
    else
    {
        // The subtraction wraps around when the index is below the polygon count, which can happen
        // while the slot has no heads. The first test below rejects that case.
        const uint32_t record = index - uint32_t(tile->header->polygonCount);
        if (index >= uint32_t(tile->header->polygonCount) && record < store.connectionCapacity && store.connections[record].inUse)
            first = store.connections[record].firstLink;
    }
    return first < 0 ? nullptr : &store.links[first];
}

// `link` must come from this tile's store, because its `next` is an index into that store's pool.
const dtEdgeLink* dtNavMesh::nextRuntimeLink(const dtMeshTile* tile, const dtEdgeLink* link) const
{
    if (link->next == kEnd)
        return nullptr;
    return &m_RuntimeLinks[tile - m_Slots].links[link->next];
}

// Judges just the step from a polygon into a runtime connection; for other pairs it answers true.
// From the end polygon of a one-way connection it finds no link and returns false.
bool dtNavMesh::isConnectionReachableFrom(dtPolyHandle polygon, dtPolyHandle handle) const
{
    if (runtimeConnectionOf(handle) == nullptr || runtimeConnectionOf(polygon) != nullptr)
        return true;
    const dtMeshTile* tile = tileOfHandle(polygon);
    if (tile == nullptr)
        return false;
    for (const dtEdgeLink* link = firstRuntimeLink(tile, polygon); link; link = nextRuntimeLink(tile, link))
        if (link->target == handle)
            return true;
    return false;
}

// Orders the end points by direction of travel, with `previous` as the polygon the path comes
// from. A runtime connection fails when it has no link to that polygon.
NavStatus dtNavMesh::connectionEndPoints(dtPolyHandle previous, dtPolyHandle handle, Vector3f& start, Vector3f& end) const
{
    if (const dtRuntimeConnection* connection = runtimeConnectionOf(handle))
    {
        const dtMeshTile* tile = tileOfHandle(handle);
        for (const dtEdgeLink* link = firstRuntimeLink(tile, handle); link; link = nextRuntimeLink(tile, link))
        {
            if (link->target != previous)
                continue;
            if (link->edge == 0)
            {
                start = connection->snappedStart;
                end = connection->snappedEnd;
                return NAV_SUCCESS;
            }
            if (link->edge == 1)
            {
                start = connection->snappedEnd;
                end = connection->snappedStart;
                return NAV_SUCCESS;
            }
            return NAV_FAILURE;
        }
        return NAV_FAILURE;
    }
    const dtMeshTile* tile;
    const dtPolygon* polygon;
    if (NavStatusFailed(resolveHandle(handle, &tile, &polygon)) || polygon->type() != DT_POLYTYPE_CONNECTION)
        return NAV_FAILURE;
    // In a baked connection the link on edge 0 belongs to vertex 0. If it leads to `previous`,
    // travel runs from vertex 0 to 1, otherwise from 1 to 0; without such a link the forward order
    // stands.
    bool forward = true;
    for (uint32_t i = polygon->firstLink; i != kNavNullLink; i = tile->links[i].next)
    {
        if (tile->links[i].edge == 0)
        {
            forward = tile->links[i].target == previous;
            break;
        }
    }
    start = tile->vertices[polygon->vertices[forward ? 0 : 1]];
    end = tile->vertices[polygon->vertices[forward ? 1 : 0]];
    return NAV_SUCCESS;
}

bool dtNavMesh::bakedConnectionOf(dtPolyHandle handle, const dtBakedConnection** connection, const dtPolygon** polygon) const
{
    const int index = bakedConnectionIndex(handle);
    if (index < 0)
        return false;
    const dtMeshTile* tile;
    // The result needs no check, as bakedConnectionIndex has just resolved the same handle.
    resolveHandle(handle, &tile, polygon);
    *connection = &tile->connections[index];
    return true;
}

int dtNavMesh::bakedConnectionIndex(dtPolyHandle handle) const
{
    const dtMeshTile* tile;
    const dtPolygon* polygon;
    if (NavStatusFailed(resolveHandle(handle, &tile, &polygon)) || polygon->type() != DT_POLYTYPE_CONNECTION)
        return -1;
    // Baked connections have consecutive polygon indices from connectionBase on. With a base of 40
    // and a count of 3, index 41 is connection 1 and index 43 gives -1.
    const int index = int(polygonIndexOf(handle)) - tile->header->connectionBase;
    return index >= 0 && index < tile->header->connectionCount ? index : -1;
}

// Looks for baked connections alone; a runtime connection gets its id when it is added. Unlike the
// two setters below, it leaves the change counter as it is.
NavStatus dtNavMesh::setConnectionUserId(dtPolyHandle handle, uint32_t id)
{
    const dtBakedConnection* connection;
    const dtPolygon* polygon;
    if (!bakedConnectionOf(handle, &connection, &polygon))
        return NAV_FAILURE;
    const_cast<dtBakedConnection*>(connection)->userId = id;
    return NAV_SUCCESS;
}

NavStatus dtNavMesh::setConnectionEnabled(dtPolyHandle handle, bool enabled)
{
    const dtBakedConnection* connection;
    const dtPolygon* polygon;
    if (!bakedConnectionOf(handle, &connection, &polygon))
        return NAV_FAILURE;
    // Disabling clears all flags, and enabling rebuilds them from the area, so nothing has to be
    // saved in between. Area 5 gives flags 32.
    const_cast<dtPolygon*>(polygon)->flags = enabled ? 1u << (polygon->area() % 32) : 0u;
    bumpChangeCounter();
    return NAV_SUCCESS;
}

NavStatus dtNavMesh::setConnectionCostOverride(dtPolyHandle handle, float cost)
{
    // 0 is a valid override; a negative cost or NaN fails the comparison and is stored as -1,
    // which removes the override.
    const float stored = cost >= 0.0f ? cost : -1.0f;
    if (const dtRuntimeConnection* runtime = runtimeConnectionOf(handle))
        const_cast<dtRuntimeConnection*>(runtime)->costOverride = stored;
    else
    {
        const dtBakedConnection* connection;
        const dtPolygon* polygon;
        if (!bakedConnectionOf(handle, &connection, &polygon))
            return NAV_FAILURE;
        const_cast<dtBakedConnection*>(connection)->costOverride = stored;
    }
    bumpChangeCounter();
    return NAV_SUCCESS;
}

// Tries the runtime records first, then the baked ones. `id` is not written on failure.
NavStatus dtNavMesh::connectionUserId(dtPolyHandle handle, uint32_t& id) const
{
    if (const dtRuntimeConnection* runtime = runtimeConnectionOf(handle))
    {
        id = runtime->userId;
        return NAV_SUCCESS;
    }
    const dtBakedConnection* connection;
    const dtPolygon* polygon;
    if (!bakedConnectionOf(handle, &connection, &polygon))
        return NAV_FAILURE;
    id = connection->userId;
    return NAV_SUCCESS;
}
