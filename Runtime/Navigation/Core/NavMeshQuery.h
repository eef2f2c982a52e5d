/*
 * Declares the query object that reads a navigation mesh, with the filter and height source it can
 * be given. A path search must run in order: setup with a positive node count, beginPathSearch,
 * continuePathSearch while the status is in progress, then one of the two finish calls, which
 * write the path. The nearest point, height and portal queries do not touch the search state, so
 * they can be used between slices. The object owns its pools and heap but borrows the mesh, height
 * query and filter, which must outlive their use.
 */
#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Core/NavStatus.h"

class dtNavMesh;
class dtSearchNodePool;
class dtSearchHeap;
struct dtMeshTile;
struct dtPolygon;
struct dtSearchNode;

// Area costs per polygon area and the flags a polygon must share with the include mask to be walked.
struct dtQueryFilter
{
    // Multiplies distance: 10 units at cost 3 add 30. Costs below 1 can make the search's estimate
    // exceed the real cost, and the path found may then not be the cheapest.
    float areaCosts[32];
    // One shared bit is enough to pass, so a polygon with no flags is refused even by the default
    // mask.
    uint32_t includeMask;

    dtQueryFilter()
    {
        for (float& c : areaCosts)
            c = 1.0f;
        includeMask = 0xffffffffu;
    }
};

// Where ground heights come from when the detail surface is not used (a height mesh or terrains).
class dtHeightQuery
{
public:
    virtual ~dtHeightQuery() = default;
    // polyHeightAt passes its height pointer on unchecked, so an implementation must expect null
    // if callers ask that way.
    virtual NavStatus getHeight(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& point, float* height) const = 0;
};

struct dtBoundarySegment
{
    Vector3f start;
    Vector3f end;
};

struct dtEdgeInterval
{
    dtPolyHandle handle;
    int16_t start;
    int16_t end;
};

static const int kMaxEdgeIntervals = 16;
void insertEdgeInterval(dtEdgeInterval* intervals, int& count, int start, int end, dtPolyHandle handle);

// Questions asked of a navigation mesh. Single-threaded; several queries may read one mesh at once.
// The A* path search runs in slices and keeps its whole state here between them.
class dtNavMeshQuery
{
public:
    dtNavMeshQuery();
    ~dtNavMeshQuery();
    dtNavMeshQuery(const dtNavMeshQuery&) = delete;
    dtNavMeshQuery& operator=(const dtNavMeshQuery&) = delete;

    // nodeCount is the limit of nodes for one path search, at most 65535. Zero or less leaves out
    // the path search.
    NavStatus setup(const dtNavMesh* mesh, int nodeCount);
    const dtNavMesh* mesh() const { return m_Mesh; }
    // Null returns polyHeightAt to the detail triangles.
    void setHeightQuery(const dtHeightQuery* heightQuery) { m_HeightQuery = heightQuery; }
    // Null if setup was given no nodes. The nodes of a finished search stay in it until a later
    // search clears the pool.
    const dtSearchNodePool* mainPool() const { return m_MainPool; }

    NavStatus findNearestPoly(const Vector3f& centre, const Vector3f& halfExtents, const dtQueryFilter& filter,
                              dtPolyHandle* nearest, Vector3f* nearestPoint) const;
    NavStatus nearestPointOnPoly(dtPolyHandle handle, const Vector3f& point, Vector3f* result) const;
    NavStatus nearestPointOnPolyEdge(dtPolyHandle handle, const Vector3f& point, Vector3f* result) const;
    NavStatus polyHeightAt(dtPolyHandle handle, const Vector3f& point, float* height) const;
    bool passesFilter(dtPolyHandle handle, const dtQueryFilter& filter) const;
    float travelCostOf(dtPolyHandle handle, const dtQueryFilter& filter) const;
    NavStatus portalBetween(dtPolyHandle from, dtPolyHandle to, Vector3f& left, Vector3f& right, int& fromType, int& toType) const;

    NavStatus beginPathSearch(dtPolyHandle start, dtPolyHandle end, const Vector3f& startPoint, const Vector3f& endPoint,
                              const dtQueryFilter* filter);
    // Returns the current status unchanged if no search is in progress.
    NavStatus continuePathSearch(int maxIterations, int* iterationsDone);
    // pathCount must not be null, as it is set to 0 before any check.
    NavStatus finishPathSearch(dtPolyHandle* path, int* pathCount, int maxPath);
    // existing is the path in use, in order from its start; an empty one fails and leaves the
    // search state as it was.
    NavStatus finishPathSearchNear(const dtPolyHandle* existing, int existingCount, dtPolyHandle* path, int* pathCount, int maxPath);

    NavStatus stringPullPath(const Vector3f& startPoint, const Vector3f& endPoint, const dtPolyHandle* path, int pathCount,
                             Vector3f* points, uint8_t* flags, dtPolyHandle* handles, int* pointCount, int maxPoints) const;
    NavStatus slideAlongSurface(dtPolyHandle start, const Vector3f& startPoint, const Vector3f& endPoint, const dtQueryFilter& filter,
                                Vector3f* result, dtPolyHandle* visited, int* visitedCount, int maxVisited);
    NavStatus castRay(dtPolyHandle start, const Vector3f& startPoint, const Vector3f& endPoint, const dtQueryFilter& filter,
                      float* t, Vector3f* hitPoint, Vector3f* hitNormal, dtPolyHandle* crossed, int* crossedCount, int maxCrossed) const;
    NavStatus castCostRay(dtPolyHandle start, const Vector3f& startPoint, const Vector3f& endPoint, const dtQueryFilter& filter,
                          float* t, Vector3f* hitNormal, uint32_t* polygonFlags, float* pathCost, float* height) const;
    NavStatus gatherLocalPolygons(dtPolyHandle start, const Vector3f& centre, const dtQueryFilter& filter, dtPolyHandle* handles,
                                  dtPolyHandle* parents, int* count, int maxCount, float radius);
    NavStatus polyBoundarySegments(dtPolyHandle handle, const dtQueryFilter& filter, dtBoundarySegment* segments,
                                   dtPolyHandle* segmentHandles, int* count, int maxCount) const;

private:
    Vector3f closestPointInPolygon2D(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& point) const;
    Vector3f closestPointWithHeight(const dtMeshTile* tile, const dtPolygon* polygon, dtPolyHandle handle, const Vector3f& point) const;
    void relaxLink(dtPolyHandle target, dtSearchNode* best, dtPolyHandle parentHandle);
    void clearSearchState();
    int polygonVertices(const dtMeshTile* tile, const dtPolygon* polygon, Vector3f* out) const;

    const dtNavMesh* m_Mesh;
    const dtHeightQuery* m_HeightQuery;
    // Carries the progress of the search and detail bits such as NAV_NODES_EXHAUSTED from slice to
    // slice.
    NavStatus m_Status;
    // Node with the lowest estimate so far, or the goal once found; it points into m_MainPool.
    dtSearchNode* m_LastBestNode;
    float m_LastBestHeuristic;
    dtPolyHandle m_StartHandle;
    dtPolyHandle m_EndHandle;
    Vector3f m_StartPoint;
    Vector3f m_EndPoint;
    // Borrowed from beginPathSearch and null outside a search.
    const dtQueryFilter* m_Filter;
    // Made by setup with 64 nodes whatever node count is asked for.
    dtSearchNodePool* m_SmallPool;
    dtSearchNodePool* m_MainPool;
    // Open nodes of the path search, as pointers into m_MainPool.
    dtSearchHeap* m_Heap;
};

dtNavMeshQuery* dtCreateNavMeshQuery(const dtNavMesh* mesh, int nodeCount);
// Accepts null.
void dtDestroyNavMeshQuery(dtNavMeshQuery* query);
