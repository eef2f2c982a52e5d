#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/NavStatus.h"

class dtNavMesh;

// A copy of a finished search for diagnostics: every node's position and the copy index of its
// parent (-1 = none).
struct dtPathSearchSnapshot
{
    int32_t agentIndex;
    dtPolyHandle startHandle;
    dtPolyHandle endHandle;
    Vector3f startPoint;
    Vector3f endPoint;
    int32_t nodeCount;
    Vector3f* positions;
    int32_t* parents;
};

void dtDestroyPathSearchSnapshot(dtPathSearchSnapshot* snapshot);

// Runs the crowd's path searches on its own query, a bounded number of iterations per update, over
// up to 8 requests served round robin. Finished results wait two updates to be collected.
class dtPathRequestQueue
{
public:
    static constexpr int kMaxRequests = 8;

    dtPathRequestQueue();
    ~dtPathRequestQueue();
    dtPathRequestQueue(const dtPathRequestQueue&) = delete;
    dtPathRequestQueue& operator=(const dtPathRequestQueue&) = delete;

    bool init(int pathCapacity, int searchNodes, const dtNavMesh* mesh);
    void release();
    uint32_t submit(dtPolyHandle start, dtPolyHandle end, const Vector3f& startPoint, const Vector3f& endPoint,
                    const dtQueryFilter& filter, bool debug);
    void update(int maxIterations);
    NavStatus statusOf(uint32_t request) const;
    NavStatus takeResult(uint32_t request, dtPolyHandle* path, int* count, uint32_t* changeSnapshot,
                         dtPathSearchSnapshot** debugSnapshot, int maxCount);
    void invalidate(uint32_t request);
    dtNavMeshQuery* query() { return m_Query; }

private:
    struct Request
    {
        uint32_t handle;
        Vector3f startPoint;
        Vector3f endPoint;
        dtPolyHandle start;
        dtPolyHandle end;
        dtPolyHandle* path;
        int32_t pathCount;
        NavStatus status;
        int32_t keepAlive;
        uint32_t changeSnapshot;
        dtQueryFilter filter;
        uint8_t debug;
        dtPathSearchSnapshot* debugSnapshot;
    };

    void recordSnapshot(Request& request);

    Request m_Requests[kMaxRequests];
    uint32_t m_NextHandle;
    int32_t m_PathCapacity;
    int32_t m_NextSlot;
    dtNavMeshQuery* m_Query;
};

// A spatial hash of x/z boxes by cell, cleared and refilled every frame, answering which ids lie near
// a box. 16-bit links: at most 65535 items.
class dtCellHashGrid
{
public:
    dtCellHashGrid();
    ~dtCellHashGrid();
    dtCellHashGrid(const dtCellHashGrid&) = delete;
    dtCellHashGrid& operator=(const dtCellHashGrid&) = delete;

    bool init(int maxItems);
    // Frees the items and buckets; init makes the grid usable again.
    void release();
    void restart(float cellSizeX, float cellSizeZ);
    // box: minimum x, minimum z, maximum x, maximum z.
    void insertBox(uint16_t id, const float* box);
    // directionBits: bit 0 walks x downward, bit 1 walks z downward.
    int collectIds(const float* box, uint16_t* ids, int maxIds, int directionBits) const;
    int itemCapacity() const { return m_ItemCapacity; }

private:
    struct Item
    {
        uint16_t id;
        uint16_t next;
        int16_t x;
        int16_t z;
    };

    int bucketOf(int x, int z) const;
    void resetBounds();

    float m_InvCellSizeX;
    float m_InvCellSizeZ;
    Item* m_Items;
    int32_t m_ItemsUsed;
    int32_t m_ItemCapacity;
    uint16_t* m_Buckets;
    int32_t m_BucketCount;
    int32_t m_MinX, m_MinZ, m_MaxX, m_MaxZ;
};
