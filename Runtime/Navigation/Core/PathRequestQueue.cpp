/*
 * Runs path searches in slices over a small table of requests, and hashes boxes into grid cells
 * for neighbour lookups. A request goes from submit through update, which begins, continues and
 * finishes its search on the one shared query, to takeResult, which frees the slot. A slot with
 * handle 0 is free, and status 0 in a used slot means the search has not begun. The grid works
 * apart from the queue: restart empties it, insertBox fills it and collectIds reads it.
 */
#include "Runtime/Navigation/Core/PathRequestQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavMemory.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NodePool.h"

// Also accepts a snapshot whose arrays were not both allocated, as recordSnapshot hands over on
// failure, provided both pointers have been assigned.
void dtDestroyPathSearchSnapshot(dtPathSearchSnapshot* snapshot)
{
    if (snapshot == nullptr)
        return;
    navFree(snapshot->positions);
    navFree(snapshot->parents);
    navFree(snapshot);
}

// The paths and snapshots must be null before init, since it calls release, which frees them.
// Handles start at 1 because 0 marks a free slot.
dtPathRequestQueue::dtPathRequestQueue() : m_NextHandle(1), m_PathCapacity(0), m_NextSlot(0), m_Query(nullptr)
{
    for (Request& r : m_Requests)
    {
        r.handle = 0;
        r.path = nullptr;
        r.pathCount = 0;
        r.status = 0;
        r.keepAlive = 0;
        r.changeSnapshot = 0;
        r.debug = 0;
        r.debugSnapshot = nullptr;
    }
}

dtPathRequestQueue::~dtPathRequestQueue() { release(); }

// Drops pending requests along with their results. m_NextHandle is kept, so a handle from before
// does not match a new request until the counter wraps.
void dtPathRequestQueue::release()
{
    dtDestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    for (Request& r : m_Requests)
    {
        navFree(r.path);
        r.path = nullptr;
        dtDestroyPathSearchSnapshot(r.debugSnapshot);
        r.debugSnapshot = nullptr;
        r.handle = 0;
    }
    m_PathCapacity = 0;
}

bool dtPathRequestQueue::init(int pathCapacity, int searchNodes, const dtNavMesh* mesh)
{
    release();
    m_Query = dtCreateNavMeshQuery(mesh, searchNodes);
    if (m_Query == nullptr)
        return false;
    m_PathCapacity = pathCapacity;
    for (Request& r : m_Requests)
    {
        r.path = navAllocateArray<dtPolyHandle>(size_t(pathCapacity));
        if (r.path == nullptr)
            return false;
        r.handle = 0;
        r.status = 0;
    }
    m_NextSlot = 0;
    return true;
}

// Only fills a slot; the search begins in a later update. Returns 0 when there is no query or the
// 8 slots are taken.
uint32_t dtPathRequestQueue::submit(dtPolyHandle start, dtPolyHandle end, const Vector3f& startPoint, const Vector3f& endPoint,
                                    const dtQueryFilter& filter, bool debug)
{
    if (m_Query == nullptr)
        return 0;
    for (Request& r : m_Requests)
    {
        if (r.handle != 0)
            continue;
        r.handle = m_NextHandle;
        // Wraps from 0xffffffff to 1, skipping 0.
        m_NextHandle = m_NextHandle == 0xffffffffu ? 1 : m_NextHandle + 1;
        r.startPoint = startPoint;
        r.endPoint = endPoint;
        r.start = start;
        r.end = end;
        r.pathCount = 0;
        r.status = 0;
        // Copied because the search runs after this call returns, and update passes the address of
        // this copy to the query.
        r.filter = filter;
        r.keepAlive = 0;
        r.debug = debug ? 1 : 0;
        dtDestroyPathSearchSnapshot(r.debugSnapshot);
        r.debugSnapshot = nullptr;
        return r.handle;
    }
    return 0;
}

// Visits the slots once at most, starting at m_NextSlot, and shares one iteration budget between
// them: with 100 iterations, a search that uses 60 leaves 40 for the next. Failed and finished
// requests age here until they are taken or dropped.
void dtPathRequestQueue::update(int maxIterations)
{
    int budget = maxIterations;
    for (int i = 0; i < kMaxRequests; ++i)
    {
        Request& r = m_Requests[m_NextSlot % kMaxRequests];
        if (r.handle != 0)
        {
            if (r.status == 0 || NavStatusInProgress(r.status))
            {
                if (r.status == 0)
                {
                    r.status = m_Query->beginPathSearch(r.start, r.end, r.startPoint, r.endPoint, &r.filter);
                    // Taken at the start, so a mesh change during the search leaves the result
                    // with an older counter, which marks it as outdated.
                    r.changeSnapshot = m_Query->mesh()->changeCounter();
                }
                if (NavStatusInProgress(r.status))
                {
                    int done = 0;
                    r.status = m_Query->continuePathSearch(budget, &done);
                    budget -= done;
                }
                if (NavStatusSucceeded(r.status))
                {
                    r.status = m_Query->finishPathSearch(r.path, &r.pathCount, m_PathCapacity);
                    // The nodes must be copied now, before the next request's search reuses the
                    // query's pool.
                    if (r.debug)
                        recordSnapshot(r);
                }
                // Leaves without advancing m_NextSlot. The query holds one search at a time, so an
                // unfinished one has to continue before another slot may begin its own.
                if (budget <= 0)
                    return;  // this slot is served first next time
            }
            else if (r.keepAlive++ >= 2)
            {
                r.handle = 0;
                r.status = 0;
            }
        }
        m_NextSlot = (m_NextSlot + 1) % kMaxRequests;
    }
}

// Request 0 is excluded because it would match a free slot. An unknown, taken or expired handle
// gives NAV_FAILURE.
NavStatus dtPathRequestQueue::statusOf(uint32_t request) const
{
    for (const Request& r : m_Requests)
        if (r.handle == request && request != 0)
            return r.status;
    return NAV_FAILURE;
}

// Frees the slot and returns success for any handle it finds, whatever state the search is in, so
// statusOf has to be read first. A path longer than maxCount is cut without notice.
NavStatus dtPathRequestQueue::takeResult(uint32_t request, dtPolyHandle* path, int* count, uint32_t* changeSnapshot,
                                         dtPathSearchSnapshot** debugSnapshot, int maxCount)
{
    for (Request& r : m_Requests)
    {
        if (r.handle != request || request == 0)
            continue;
        r.handle = 0;
        r.status = 0;
        const int n = std::min(r.pathCount, maxCount);
        std::memcpy(path, r.path, size_t(std::max(n, 0)) * sizeof(dtPolyHandle));
        *count = n;
        if (changeSnapshot)
            *changeSnapshot = r.changeSnapshot;
        if (debugSnapshot)
        {
            // The caller's pointer must be null or own a snapshot, as the old one is destroyed.
            // Ownership of the new one passes to the caller, so the slot forgets it below.
            dtDestroyPathSearchSnapshot(*debugSnapshot);
            *debugSnapshot = r.debugSnapshot;
            r.debugSnapshot = nullptr;
        }
        return NAV_SUCCESS;
    }
    return NAV_FAILURE;
}

// Lets a running search go on but zeroes its counter, which a corridor given that value treats as
// stale. A request not yet begun is left alone, as update reads the counter when it starts.
void dtPathRequestQueue::invalidate(uint32_t request)
{
    for (Request& r : m_Requests)
        if (r.handle == request && request != 0 && NavStatusInProgress(r.status))
            r.changeSnapshot = 0;
}

// Copies the pool's nodes in bucket order, which differs from pool order, so parent links have to
// be renumbered. The temporary poolIndices maps a copy index back to its pool index.
void dtPathRequestQueue::recordSnapshot(Request& r)
{
    const dtSearchNodePool* pool = m_Query->mainPool();
    const int32_t agentIndex = r.debugSnapshot ? r.debugSnapshot->agentIndex : 0;
    dtDestroyPathSearchSnapshot(r.debugSnapshot);
    r.debugSnapshot = nullptr;
    if (pool == nullptr)
        return;
    int count = 0;
    // 0xffff ends a chain. The second walk below follows the same order, so it fills exactly count
    // entries.
    for (int b = 0; b < pool->bucketCount(); ++b)
        for (uint16_t i = pool->bucketHead(b); i != 0xffff; i = pool->nextInChain(i))
            ++count;
    dtPathSearchSnapshot* snapshot = static_cast<dtPathSearchSnapshot*>(navAllocate(sizeof(dtPathSearchSnapshot)));
    if (snapshot == nullptr)
        return;
    snapshot->agentIndex = agentIndex;
    snapshot->startHandle = r.start;
    snapshot->endHandle = r.end;
    snapshot->startPoint = r.startPoint;
    snapshot->endPoint = r.endPoint;
    snapshot->nodeCount = count;
    snapshot->positions = navAllocateArray<Vector3f>(size_t(count));
    snapshot->parents = navAllocateArray<int32_t>(size_t(count));
    int32_t* poolIndices = navAllocateArray<int32_t>(size_t(count));
    // Both array pointers have been assigned by now, so the destroy call does not read
    // uninitialized memory.
    if (!snapshot->positions || !snapshot->parents || !poolIndices)
    {
        navFree(poolIndices);
        dtDestroyPathSearchSnapshot(snapshot);
        return;
    }
    int n = 0;
    for (int b = 0; b < pool->bucketCount(); ++b)
        for (uint16_t i = pool->bucketHead(b); i != 0xffff; i = pool->nextInChain(i))
        {
            snapshot->positions[n] = pool->nodeAt(i)->position;
            poolIndices[n++] = i;
        }
    for (int k = 0; k < count; ++k)
    {
        const uint32_t parent = pool->nodeAt(uint32_t(poolIndices[k]))->parent();
        snapshot->parents[k] = -1;
        // The parent value is the pool index plus 1. A value of 6 means pool node 5; if
        // poolIndices[2] is 5, the copy stores 2. A node without a parent keeps -1. The time grows
        // with the square of the node count.
        for (int m = 0; parent != 0 && m < count; ++m)
            if (uint32_t(poolIndices[m]) == parent - 1)
            {
                snapshot->parents[k] = m;
                break;
            }
    }
    navFree(poolIndices);
    r.debugSnapshot = snapshot;
}

dtCellHashGrid::dtCellHashGrid()
    : m_InvCellSizeX(1), m_InvCellSizeZ(1), m_Items(nullptr), m_ItemsUsed(0), m_ItemCapacity(0), m_Buckets(nullptr), m_BucketCount(0)
{
    resetBounds();
}

dtCellHashGrid::~dtCellHashGrid()
{
    navFree(m_Items);
    navFree(m_Buckets);
}

// The inverted range lets the first box set both ends, and makes a lookup in an empty grid stop at
// its z0 > z1 test.
void dtCellHashGrid::resetBounds()
{
    m_MinX = m_MinZ = 0xffff;
    m_MaxX = m_MaxZ = -0xffff;
}

bool dtCellHashGrid::init(int maxItems)
{
    // With at most 65535 items the highest index is 65534, which keeps 0xffff free as the end of a
    // chain.
    maxItems = std::min(std::max(maxItems, 1), 65535);
    // bucketOf masks with the count minus 1, which reaches every bucket only if the count is a
    // power of two.
    const int buckets = int(navNextPow2(unsigned(maxItems)));
    Item* items = navAllocateArray<Item>(size_t(maxItems));
    uint16_t* heads = navAllocateArray<uint16_t>(size_t(buckets));
    // The old arrays are freed only after both allocations succeed, so a failure leaves the grid
    // as it was.
    if (!items || !heads)
    {
        navFree(items);
        navFree(heads);
        return false;
    }
    navFree(m_Items);
    navFree(m_Buckets);
    m_Items = items;
    m_Buckets = heads;
    m_ItemCapacity = maxItems;
    m_BucketCount = buckets;
    restart(1, 1);
    return true;
}

void dtCellHashGrid::release()
{
    navFree(m_Items);
    navFree(m_Buckets);
    m_Items = nullptr;
    m_Buckets = nullptr;
    m_ItemCapacity = m_BucketCount = m_ItemsUsed = 0;
    resetBounds();
}

// Empties the grid by resetting the chain heads; old items are simply overwritten. Call it before
// inserting a new set of boxes, with nonzero cell sizes, as they are inverted here.
void dtCellHashGrid::restart(float cellSizeX, float cellSizeZ)
{
    if (m_Buckets)
        std::memset(m_Buckets, 0xff, sizeof(uint16_t) * size_t(m_BucketCount));
    m_ItemsUsed = 0;
    resetBounds();
    m_InvCellSizeX = 1.0f / cellSizeX;
    m_InvCellSizeZ = 1.0f / cellSizeZ;
}

int dtCellHashGrid::bucketOf(int x, int z) const
{
    // The unsigned casts let negative cells wrap in a defined way, and the mask keeps the result
    // inside the table.
    return int((uint32_t(x) * 73856093u ^ uint32_t(z) * 19349663u) & uint32_t(m_BucketCount - 1));
}

// Stores one item for each cell the box touches. With cell size 2, x from -1 to 3 covers cells -1,
// 0 and 1; floor is needed because truncation would put -0.5 in cell 0.
void dtCellHashGrid::insertBox(uint16_t id, const float* box)
{
    const int x0 = int(std::floor(box[0] * m_InvCellSizeX));
    const int z0 = int(std::floor(box[1] * m_InvCellSizeZ));
    const int x1 = int(std::floor(box[2] * m_InvCellSizeX));
    const int z1 = int(std::floor(box[3] * m_InvCellSizeZ));
    m_MinX = std::min(m_MinX, x0);
    m_MinZ = std::min(m_MinZ, z0);
    m_MaxX = std::max(m_MaxX, x1);
    m_MaxZ = std::max(m_MaxZ, z1);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            // When the items run out, the remaining cells are dropped silently. After release the
            // capacity is 0, so this also returns before the null buckets are touched.
            if (m_ItemsUsed >= m_ItemCapacity)
                return;
            const int index = m_ItemsUsed++;
            Item& item = m_Items[index];
            item.id = id;
            item.x = int16_t(x);
            item.z = int16_t(z);
            const int bucket = bucketOf(x, z);
            // The new item goes to the head of its chain, so later boxes are found first.
            item.next = m_Buckets[bucket];
            m_Buckets[bucket] = uint16_t(index);
        }
}

// Writes the ids stored in the cells the box touches, so an id can be returned though its own box
// does not overlap. maxIds must be at least 1.
int dtCellHashGrid::collectIds(const float* box, uint16_t* ids, int maxIds, int directionBits) const
{
    if (m_Buckets == nullptr)
        return 0;
    // Clamping to the filled range spares a large box the walk over empty cells.
    const int x0 = std::max(int(std::floor(box[0] * m_InvCellSizeX)), m_MinX);
    const int z0 = std::max(int(std::floor(box[1] * m_InvCellSizeZ)), m_MinZ);
    const int x1 = std::min(int(std::floor(box[2] * m_InvCellSizeX)), m_MaxX);
    const int z1 = std::min(int(std::floor(box[3] * m_InvCellSizeZ)), m_MaxZ);
    int n = 0;
    // One insertBox adds at most one item per cell, so a single cell needs no duplicate check. The
    // direction bits have no effect here.
    if (x0 == x1 && z0 == z1)
    {
        for (uint16_t i = m_Buckets[bucketOf(x0, z0)]; i != 0xffff && n < maxIds; i = m_Items[i].next)
            if (m_Items[i].x == x0 && m_Items[i].z == z0)
                ids[n++] = m_Items[i].id;
        return n;
    }
    if (z0 > z1)
        return 0;
    // The direction matters when maxIds cuts the list, as the cells walked first win. With bit 0
    // set, cells 3 to 5 are visited as 5, 4, 3.
    const int zStep = (directionBits & 2) ? -1 : 1;
    const int xStep = (directionBits & 1) ? -1 : 1;
    for (int zi = 0; zi <= z1 - z0; ++zi)
    {
        const int z = zStep > 0 ? z0 + zi : z1 - zi;
        for (int xi = 0; xi <= x1 - x0; ++xi)
        {
            const int x = xStep > 0 ? x0 + xi : x1 - xi;
            for (uint16_t i = m_Buckets[bucketOf(x, z)]; i != 0xffff; i = m_Items[i].next)
            {
                const Item& item = m_Items[i];
                // Different cells can share a bucket, so the stored cell has to match.
                if (item.x != x || item.z != z)
                    continue;
                // A box spanning several cells has an item in each; its id is reported once.
                if (std::find(ids, ids + n, item.id) != ids + n)
                    continue;
                ids[n++] = item.id;
                if (n >= maxIds)
                    return n;
            }
        }
    }
    return n;
}
