/*
 * Answers point, height and portal queries on a navigation mesh and runs an A* search over its
 * polygons and connections. beginPathSearch puts the start node into m_MainPool and m_Heap,
 * continuePathSearch pops open nodes and hands their links to relaxLink, and the finish calls turn
 * the parent chain into a list of handles. Baked connections are polygons in a tile; runtime
 * connections have no polygon, so code that may meet one handles a failed resolveHandle
 * separately. relaxLink prices its steps with portalBetween, travelCostOf and nearestPointOnPoly,
 * so a change in those alters the paths found.
 */
#include "Runtime/Navigation/Core/NavMeshQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMemory.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NodePool.h"

namespace
{
// Keeps the estimate just under the straight-line distance: 100 units count as 99.9. A* needs an
// estimate that does not exceed the real cost, and rounding could otherwise push it over.
const float kHeuristicScale = 0.999f;

// T must offer isValid(), since a constructor has no return value to report a failed setup. The
// caller sees one null result for both kinds of failure.
template<class T, class... Args>
T* createObject(Args... args)
{
    void* memory = navAllocate(sizeof(T));
    if (memory == nullptr)
        return nullptr;
    T* object = new (memory) T(args...);
    if (!object->isValid())
    {
        // The object was built by placement new, so its destructor has to run by hand before the
        // raw block is released.
        object->~T();
        navFree(object);
        return nullptr;
    }
    return object;
}

// Counterpart of createObject. Null is accepted, which lets setup and the destructor call it for
// pools that were not made.
template<class T>
void destroyObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    navFree(object);
}

// Returns a factor per unit of distance, not the total cost of crossing the polygon.
float travelCostOfPolygon(const dtMeshTile* tile, const dtPolygon* polygon, const dtQueryFilter& filter)
{
    if (polygon->type() == DT_POLYTYPE_CONNECTION)
    {
        // The offset from connectionBase is the index of the baked record: base 40 and polygon 42
        // give record 2. An index outside the records, or an override of -1, falls through to the
        // area cost.
        const int index = int(polygon - tile->polygons) - tile->header->connectionBase;
        if (index >= 0 && index < tile->header->connectionCount && tile->connections[index].costOverride != -1.0f)
            return tile->connections[index].costOverride;
    }
    // area() can reach 63 but the table has 32 entries, so the mask wraps: area 33 reads slot 1.
    return filter.areaCosts[polygon->area() & 31];
}
}  // namespace

// The result must go back through dtDestroyNavMeshQuery, because its memory comes from navAllocate
// and not from plain new.
dtNavMeshQuery* dtCreateNavMeshQuery(const dtNavMesh* mesh, int nodeCount)
{
    void* memory = navAllocate(sizeof(dtNavMeshQuery));
    if (memory == nullptr)
        return nullptr;
    dtNavMeshQuery* query = new (memory) dtNavMeshQuery();
    if (NavStatusFailed(query->setup(mesh, nodeCount)))
    {
        // setup may have built some pools before it failed; the destructor releases those and
        // skips the null ones.
        dtDestroyNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

void dtDestroyNavMeshQuery(dtNavMeshQuery* query) { destroyObject(query); }

dtNavMeshQuery::dtNavMeshQuery()
    : m_Mesh(nullptr), m_HeightQuery(nullptr), m_Status(0), m_LastBestNode(nullptr), m_LastBestHeuristic(0), m_StartHandle(0),
      m_EndHandle(0), m_Filter(nullptr), m_SmallPool(nullptr), m_MainPool(nullptr), m_Heap(nullptr)
{
}

// The mesh, height query and filter are borrowed, so just the pools and the heap are released.
dtNavMeshQuery::~dtNavMeshQuery()
{
    destroyObject(m_SmallPool);
    destroyObject(m_MainPool);
    destroyObject(m_Heap);
}

// May be called again to change the mesh or size, but not during a search: m_LastBestNode points
// into the main pool that is freed here.
NavStatus dtNavMeshQuery::setup(const dtNavMesh* mesh, int nodeCount)
{
    m_Mesh = mesh;
    destroyObject(m_SmallPool);
    destroyObject(m_MainPool);
    destroyObject(m_Heap);
    // Cleared at once because the early returns below leave them unset. A stale pointer would be
    // freed a second time by the destructor and would pass the null check in beginPathSearch.
    m_MainPool = nullptr;
    m_Heap = nullptr;
    m_SmallPool = createObject<dtSearchNodePool>(64, 32);
    if (m_SmallPool == nullptr)
        return NAV_FAILURE | NAV_NO_MEMORY;
    // A query without a main pool still answers point and height questions, but beginPathSearch
    // refuses to start.
    if (nodeCount <= 0)
        return NAV_SUCCESS;
    if (nodeCount > 65535)
        return NAV_FAILURE | NAV_BAD_PARAM;
    // Aims at about four nodes per bucket: 2048 nodes ask for 512 buckets. Counts below 4 divide
    // to zero and get one bucket.
    const int buckets = nodeCount / 4 > 0 ? int(navNextPow2(unsigned(nodeCount / 4))) : 1;
    m_MainPool = createObject<dtSearchNodePool>(nodeCount, buckets);
    m_Heap = createObject<dtSearchHeap>(nodeCount);
    if (m_MainPool == nullptr || m_Heap == nullptr)
        return NAV_FAILURE | NAV_NO_MEMORY;
    return NAV_SUCCESS;
}

// out needs room for kNavMaxPolygonVertices entries.
int dtNavMeshQuery::polygonVertices(const dtMeshTile* tile, const dtPolygon* polygon, Vector3f* out) const
{
    for (int i = 0; i < polygon->vertexCount; ++i)
        out[i] = tile->vertices[polygon->vertices[i]];
    return polygon->vertexCount;
}

namespace
{
// Splits the polygon into triangles that share vertex 0: five vertices give (0,1,2), (0,2,3) and
// (0,3,4). height is meaningful only when the result is true; with two vertices there is no
// triangle and the result is false.
bool fanHeight(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& p, float& height)
{
    const Vector3f& v0 = tile->vertices[polygon->vertices[0]];
    for (int i = 0; i + 2 < polygon->vertexCount; ++i)
        if (heightOnTriangle(p, v0, tile->vertices[polygon->vertices[i + 1]], tile->vertices[polygon->vertices[i + 2]], height))
            return true;
    return false;
}
}  // namespace

Vector3f dtNavMeshQuery::closestPointInPolygon2D(const dtMeshTile* tile, const dtPolygon* polygon, const Vector3f& point) const
{
    Vector3f vertices[kNavMaxPolygonVertices];
    const int n = polygonVertices(tile, polygon, vertices);
    float distances[kNavMaxPolygonVertices], params[kNavMaxPolygonVertices];
    // A point that the helper reports as inside is returned unchanged, with its own y.
    if (edgeDistancesToPolygon2D(point, vertices, n, distances, params))
        return point;
    int nearest = 0;
    for (int i = 1; i < n; ++i)
        if (distances[i] < distances[nearest])
            nearest = i;
    // params holds the position along each edge. The modulo closes the outline: in a quad, edge 3
    // runs from vertex 3 back to vertex 0.
    return lerp3(vertices[nearest], vertices[(nearest + 1) % n], params[nearest]);
}

// Finds the place in plan view first and then replaces y. If no height source covers the place, y
// stays as closestPointInPolygon2D left it.
Vector3f dtNavMeshQuery::closestPointWithHeight(const dtMeshTile* tile, const dtPolygon* polygon, dtPolyHandle handle,
                                                const Vector3f& point) const
{
    Vector3f result = closestPointInPolygon2D(tile, polygon, point);
    float height;
    // On a height mesh tile polyHeightAt fails when no height query is set or when that query
    // fails, so the flat fan of the polygon's own vertices stands in.
    if (!NavStatusFailed(polyHeightAt(handle, result, &height)))
        result.y = height;
    else if ((tile->header->flags & DT_TILE_HEIGHT_MESH) && fanHeight(tile, polygon, result, height))
        result.y = height;
    return result;
}

namespace
{
// Plugs the filter and the exact closest point into the mesh's polygon visit; the base class holds
// the result that findNearestPoly reads.
class NearestQuery final : public dtNearestPolygonSearch
{
public:
    NearestQuery(const dtNavMeshQuery& query, const dtQueryFilter& filter, const Vector3f& centre)
        : dtNearestPolygonSearch(centre), m_Query(query), m_Filter(filter)
    {
    }

private:
    bool closestPoint(const dtMeshTile*, dtPolyHandle handle, const dtPolygon* polygon, Vector3f& point) const override
    {
        // The filter comes first because it is a cheap bit test, while the closest point needs
        // edge and height work. False rules the polygon out.
        return (polygon->flags & m_Filter.includeMask) != 0 && !NavStatusFailed(m_Query.nearestPointOnPoly(handle, centre, &point));
    }

    const dtNavMeshQuery& m_Query;
    const dtQueryFilter& m_Filter;
};
}  // namespace

// Returns NAV_SUCCESS even if no polygon qualified, so callers must look at the handle, not the
// status. Either output pointer may be null.
NavStatus dtNavMeshQuery::findNearestPoly(const Vector3f& centre, const Vector3f& halfExtents, const dtQueryFilter& filter,
                                          dtPolyHandle* nearest, Vector3f* nearestPoint) const
{
    NearestQuery query(*this, filter, centre);
    m_Mesh->visitPolygons(centre, halfExtents, query);
    if (nearest)
        *nearest = query.nearest;
    if (nearestPoint)
        *nearestPoint = query.nearestPoint;
    return NAV_SUCCESS;
}

// Fails for handles that do not resolve to a polygon; relaxLink relies on that failure to try a
// runtime connection instead.
NavStatus dtNavMeshQuery::nearestPointOnPoly(dtPolyHandle handle, const Vector3f& point, Vector3f* result) const
{
    const dtMeshTile* tile;
    const dtPolygon* polygon;
    if (NavStatusFailed(m_Mesh->resolveHandle(handle, &tile, &polygon)))
        return NAV_FAILURE | NAV_BAD_PARAM;
    // A connection can be entered only at its ends, so the nearer end is the answer and not a
    // point between them. Equal distances give the second end.
    if (polygon->type() == DT_POLYTYPE_CONNECTION)
    {
        const Vector3f& v0 = tile->vertices[polygon->vertices[0]];
        const Vector3f& v1 = tile->vertices[polygon->vertices[1]];
        *result = SqrMagnitude(point - v0) < SqrMagnitude(point - v1) ? v0 : v1;
        return NAV_SUCCESS;
    }
    *result = closestPointWithHeight(tile, polygon, handle, point);
    return NAV_SUCCESS;
}

// Skips the height lookup, so y is not taken from the surface. A point inside the polygon comes
// back as it is and is not moved to an edge.
NavStatus dtNavMeshQuery::nearestPointOnPolyEdge(dtPolyHandle handle, const Vector3f& point, Vector3f* result) const
{
    const dtMeshTile* tile;
    const dtPolygon* polygon;
    if (NavStatusFailed(m_Mesh->resolveHandle(handle, &tile, &polygon)))
        return NAV_FAILURE | NAV_BAD_PARAM;
    *result = closestPointInPolygon2D(tile, polygon, point);
    return NAV_SUCCESS;
}

NavStatus dtNavMeshQuery::polyHeightAt(dtPolyHandle handle, const Vector3f& point, float* height) const
{
    const dtMeshTile* tile;
    const dtPolygon* polygon;
    if (NavStatusFailed(m_Mesh->resolveHandle(handle, &tile, &polygon)))
        return NAV_FAILURE | NAV_BAD_PARAM;
    if (polygon->type() == DT_POLYTYPE_CONNECTION)
    {
        const Vector3f& v0 = tile->vertices[polygon->vertices[0]];
        const Vector3f& v1 = tile->vertices[polygon->vertices[1]];
        // Blends the end heights by the distance to each end: heights 0 and 4 with distances 1 and
        // 3 give 0 + 4 * 1 / 4 = 1. The sum is zero only if both ends and the point coincide,
        // hence the guard.
        const float d0 = Magnitude(point - v0), d1 = Magnitude(point - v1);
        if (height)
            *height = d0 + d1 > 0.0f ? v0.y + (v1.y - v0.y) * d0 / (d0 + d1) : v0.y;
        return NAV_SUCCESS;
    }
    // Once set, the height query has the final word: its failure is returned and the detail
    // triangles are not tried.
    if (m_HeightQuery)
        return m_HeightQuery->getHeight(tile, polygon, point, height);
    // The detail triangles of such a tile belong to the height mesh and must not be read as this
    // polygon's surface.
    if (tile->header->flags & DT_TILE_HEIGHT_MESH)
        return NAV_FAILURE;
    const int index = int(polygon - tile->polygons);
    if (index >= tile->header->detailRecordCount || tile->detailRecords[index].triangleCount == 0 || height == nullptr)
        return NAV_FAILURE | NAV_BAD_PARAM;
    // The first triangle that covers the point wins. If none does, the point lies outside the
    // polygon's detail surface and the call fails.
    for (int t = 0; t < tile->detailRecords[index].triangleCount; ++t)
    {
        Vector3f v[3];
        dtDetailTriangleVertices(tile, polygon, t, v);
        if (heightOnTriangle(point, v[0], v[1], v[2], *height))
            return NAV_SUCCESS;
    }
    return NAV_FAILURE | NAV_BAD_PARAM;
}

// Polygons are tested by their flags, runtime connections by the bit of their area: area 3 needs
// mask bit 8. A runtime connection with a negative firstLink is refused too.
bool dtNavMeshQuery::passesFilter(dtPolyHandle handle, const dtQueryFilter& filter) const
{
    if (const dtRuntimeConnection* connection = m_Mesh->runtimeConnectionOf(handle))
        return ((1u << (connection->area & 31)) & filter.includeMask) != 0 && connection->firstLink >= 0;
    const dtMeshTile* tile;
    const dtPolygon* polygon;
    if (NavStatusFailed(m_Mesh->resolveHandle(handle, &tile, &polygon)))
        return false;
    return (polygon->flags & filter.includeMask) != 0;
}

float dtNavMeshQuery::travelCostOf(dtPolyHandle handle, const dtQueryFilter& filter) const
{
    const dtMeshTile* tile;
    const dtPolygon* polygon;
    if (!NavStatusFailed(m_Mesh->resolveHandle(handle, &tile, &polygon)))
        return travelCostOfPolygon(tile, polygon, filter);
    if (const dtRuntimeConnection* connection = m_Mesh->runtimeConnectionOf(handle))
        return connection->costOverride != -1.0f ? connection->costOverride : filter.areaCosts[connection->area & 31];
    // An unknown handle gets the largest float, which makes a step through it a last resort.
    return FLT_MAX;
}

// Gives the segment through which a path passes between two linked neighbours. For a connection
// left and right are the same point, the end where it is entered or left.
NavStatus dtNavMeshQuery::portalBetween(dtPolyHandle from, dtPolyHandle to, Vector3f& left, Vector3f& right, int& fromType,
                                        int& toType) const
{
    const dtMeshTile* fromTile = nullptr;
    const dtPolygon* fromPolygon = nullptr;
    const dtMeshTile* toTile = nullptr;
    const dtPolygon* toPolygon = nullptr;
    // A handle without a polygon may be a runtime connection, so its tile is still looked up; a
    // missing tile is what makes the handle bad.
    if (NavStatusFailed(m_Mesh->resolveHandle(from, &fromTile, &fromPolygon)))
    {
        fromPolygon = nullptr;
        fromTile = m_Mesh->tileOfHandle(from);
    }
    if (NavStatusFailed(m_Mesh->resolveHandle(to, &toTile, &toPolygon)))
    {
        toPolygon = nullptr;
        toTile = m_Mesh->tileOfHandle(to);
    }
    if (fromTile == nullptr || toTile == nullptr)
        return NAV_FAILURE | NAV_BAD_PARAM;
    fromType = fromPolygon ? fromPolygon->type() : DT_POLYTYPE_CONNECTION;
    toType = toPolygon ? toPolygon->type() : DT_POLYTYPE_CONNECTION;

    if (fromPolygon && toPolygon)
    {
        const dtEdgeLink* link = nullptr;
        for (uint32_t i = fromPolygon->firstLink; i != kNavNullLink; i = fromTile->links[i].next)
            if (fromTile->links[i].target == to)
            {
                link = &fromTile->links[i];
                break;
            }
        if (link == nullptr)
            return NAV_FAILURE | NAV_BAD_PARAM;
        // On a link out of a baked connection, edge is the number of the end it leaves from, so it
        // indexes the vertices directly.
        if (fromType == DT_POLYTYPE_CONNECTION)
        {
            left = right = fromTile->vertices[fromPolygon->vertices[link->edge]];
            return NAV_SUCCESS;
        }
        // The link from the ground side does not say which end it joins, as its edge may be
        // kNavConnectionEdge. The connection's own link back to the ground polygon does, so that
        // one is searched.
        if (toType == DT_POLYTYPE_CONNECTION)
        {
            for (uint32_t i = toPolygon->firstLink; i != kNavNullLink; i = toTile->links[i].next)
                if (toTile->links[i].target == from)
                {
                    left = right = toTile->vertices[toPolygon->vertices[toTile->links[i].edge]];
                    return NAV_SUCCESS;
                }
            return NAV_FAILURE | NAV_BAD_PARAM;
        }
        const int edge = link->edge;
        const Vector3f& a = fromTile->vertices[fromPolygon->vertices[edge]];
        const Vector3f& b = fromTile->vertices[fromPolygon->vertices[(edge + 1) % fromPolygon->vertexCount]];
        left = a;
        right = b;
        // Across a tile border the neighbour may touch just part of the edge. The span gives that
        // part in 255ths: 51 and 204 on a 10-unit edge put the portal between 2 and 8 units from
        // a.
        if (link->side != kNavInteriorSide && !(link->spanMin == 0 && link->spanMax == 255))
        {
            const float tmin = link->spanMin / 255.0f, tmax = link->spanMax / 255.0f;
            left = a + (b - a) * (tmin > 0.0f ? tmin : 0.0f);
            right = a + (b - a) * (tmax < 1.0f ? tmax : 1.0f);
        }
        return NAV_SUCCESS;
    }

    // At least one side has no polygon here, so the link is sought in the runtime links of the
    // from side.
    const dtEdgeLink* link = nullptr;
    for (const dtEdgeLink* l = m_Mesh->firstRuntimeLink(fromTile, from); l; l = m_Mesh->nextRuntimeLink(fromTile, l))
        if (l->target == to)
        {
            link = l;
            break;
        }
    if (link == nullptr)
        return NAV_FAILURE;
    const dtRuntimeConnection* connection = m_Mesh->runtimeConnectionOf(from);
    if (connection == nullptr)
        connection = m_Mesh->runtimeConnectionOf(to);
    if (connection == nullptr)
        return NAV_FAILURE;
    // Edge 0 stands for the connection's start, any other value for its end.
    left = right = link->edge == 0 ? connection->start : connection->end;
    return NAV_SUCCESS;
}

// Leaves the nodes in m_MainPool alone; beginPathSearch clears them when it next needs them.
void dtNavMeshQuery::clearSearchState()
{
    m_Status = 0;
    m_LastBestNode = nullptr;
    m_LastBestHeuristic = 0;
    m_StartHandle = m_EndHandle = 0;
    m_StartPoint = m_EndPoint = Vector3f();
    m_Filter = nullptr;
}

// The filter is kept by pointer and read in later slices, so it must outlive the search.
NavStatus dtNavMeshQuery::beginPathSearch(dtPolyHandle start, dtPolyHandle end, const Vector3f& startPoint, const Vector3f& endPoint,
                                          const dtQueryFilter* filter)
{
    clearSearchState();
    // Set before the checks, so that after a refused start continuePathSearch and the finish calls
    // fail as well.
    m_Status = NAV_FAILURE;
    m_StartHandle = start;
    m_EndHandle = end;
    m_StartPoint = startPoint;
    m_EndPoint = endPoint;
    m_Filter = filter;
    if (m_MainPool == nullptr || filter == nullptr || start == 0 || end == 0 || !m_Mesh->isHandleValid(start) || !m_Mesh->isHandleValid(end))
        return NAV_FAILURE | NAV_BAD_PARAM;
    if (!passesFilter(start, *filter))
        return NAV_FAILURE;
    // Nothing to search: no node is made, and the finish calls recognise this case by the equal
    // handles.
    if (start == end)
    {
        m_Status = NAV_SUCCESS;
        return m_Status;
    }
    // Both must be emptied together, as the heap holds pointers to the pool's nodes.
    m_MainPool->clear();
    m_Heap->clear();
    Vector3f nearest;
    nearestPointOnPoly(start, endPoint, &nearest);
    const float heuristic = Magnitude(endPoint - nearest) * kHeuristicScale;
    dtSearchNode* node = m_MainPool->acquire(start);
    node->position = startPoint;
    node->cost = 0;
    node->total = heuristic;
    node->state = dtSearchNode::kOpen;
    m_Heap->push(node);
    m_Status = NAV_IN_PROGRESS;
    // The start is the first best node, so a finish call has a chain to write even if nothing gets
    // closer to the goal.
    m_LastBestNode = node;
    m_LastBestHeuristic = heuristic;
    return m_Status;
}

// Offers target a route through best and keeps it if it is new or cheaper than the route already
// stored.
void dtNavMeshQuery::relaxLink(dtPolyHandle target, dtSearchNode* best, dtPolyHandle parentHandle)
{
    // Going straight back to the parent cannot shorten a path, so that link is dropped before it
    // costs a node.
    if (target == 0 || target == parentHandle || !passesFilter(target, *m_Filter))
        return;
    // Null means the pool is full. The search goes on with the nodes it has and the status records
    // that the result may be worse for it.
    dtSearchNode* node = m_MainPool->acquire(target);
    if (node == nullptr)
    {
        m_Status |= NAV_NODES_EXHAUSTED;
        return;
    }
    // A node that was reached before keeps its first position, so later routes are compared at the
    // same point and the portal is not worked out again.
    const bool visited = (node->state & (dtSearchNode::kOpen | dtSearchNode::kClosed)) != 0;
    Vector3f position = node->position;
    if (!visited)
    {
        Vector3f left, right;
        int fromType, toType;
        if (NavStatusFailed(portalBetween(best->handle, target, left, right, fromType, toType)))
            return;
        const Vector3f span = right - left;
        const float lengthSqr = SqrMagnitude(span);
        position = left;
        if (lengthSqr > 0.0001f)
        {
            // Projects the previous position onto the portal and keeps 5% away from its corners:
            // on a 10-unit portal a projection at 12 gives t = 1.2, which becomes 0.95 and lands
            // at 9.5.
            float t = Dot(span, best->position - left) / lengthSqr;
            t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
            position = left + span * t;
        }
    }
    // The stretch up to the portal lies in best, so best's factor applies: 5 units at factor 2 add
    // 10.
    float cost = best->cost + Magnitude(position - best->position) * travelCostOf(best->handle, *m_Filter);
    // For the goal the last stretch to the end point goes into the cost and the estimate stays 0,
    // which makes its total the full path cost.
    float heuristic = 0;
    if (target == m_EndHandle)
        cost += Magnitude(m_EndPoint - position) * travelCostOf(target, *m_Filter);
    else
    {
        Vector3f nearest;
        if (!NavStatusFailed(nearestPointOnPoly(target, m_EndPoint, &nearest)))
            heuristic = Magnitude(m_EndPoint - nearest) * kHeuristicScale;
        else if (const dtRuntimeConnection* connection = m_Mesh->runtimeConnectionOf(target))
            heuristic = std::min(Magnitude(m_EndPoint - connection->start), Magnitude(m_EndPoint - connection->end));
    }
    // Tracks the node closest to the goal, for the case that the goal is not reached. On a tie the
    // earlier node stays.
    if (heuristic < m_LastBestHeuristic)
    {
        m_LastBestHeuristic = heuristic;
        m_LastBestNode = node;
    }
    const float total = cost + heuristic;
    // A route that is no cheaper is dropped. A cheaper one is stored below and reopens the node
    // even if it was closed.
    if (visited && total >= node->total)
        return;
    const bool wasOpen = node->isOpen();
    node->position = position;
    node->state &= ~dtSearchNode::kClosed;
    // Stored one higher than the index so that 0 can mean no parent; readers subtract one again.
    node->setParent(m_MainPool->indexOf(best) + 1);
    node->handle = target;
    node->cost = cost;
    node->total = total;
    // An open node is already in the heap and only needs its place corrected; a second push would
    // enter it twice.
    if (wasOpen)
        m_Heap->update(node);
    else
    {
        node->state |= dtSearchNode::kOpen;
        m_Heap->push(node);
    }
}

// Expands at most maxIterations nodes and can be called until the status is no longer in progress.
// iterationsDone is written when the goal is found or the slice ends, not on the failure returns.
NavStatus dtNavMeshQuery::continuePathSearch(int maxIterations, int* iterationsDone)
{
    if (!NavStatusInProgress(m_Status))
        return m_Status;
    // The mesh may have changed since the last slice, so both ends are checked again.
    if (!m_Mesh->isHandleValid(m_StartHandle) || !m_Mesh->isHandleValid(m_EndHandle))
    {
        m_Status = NAV_FAILURE;
        return m_Status;
    }
    int iterations = 0;
    while (iterations < maxIterations && !m_Heap->empty())
    {
        dtSearchNode* best = m_Heap->pop();
        best->state = (best->state & ~dtSearchNode::kOpen) | dtSearchNode::kClosed;
        ++iterations;
        // The goal counts when it is popped, not when it is first reached, because a cheaper route
        // to it may turn up while it waits in the heap.
        if (best->handle == m_EndHandle)
        {
            m_LastBestNode = best;
            m_Status = NAV_SUCCESS | (m_Status & NAV_STATUS_DETAIL_MASK);
            if (iterationsDone)
                *iterationsDone = iterations;
            return m_Status;
        }
        const dtMeshTile* tile = nullptr;
        const dtPolygon* polygon = nullptr;
        if (NavStatusFailed(m_Mesh->resolveHandle(best->handle, &tile, &polygon)))
        {
            polygon = nullptr;
            tile = m_Mesh->tileOfHandle(best->handle);
        }
        if (tile == nullptr)
        {
            m_Status = NAV_FAILURE;
            return m_Status;
        }
        dtPolyHandle parentHandle = 0;
        if (best->parent())
        {
            // A parent whose tile or polygon has gone since it was expanded would leave a broken
            // chain, so the whole search fails.
            parentHandle = m_MainPool->nodeAt(best->parent() - 1)->handle;
            if (m_Mesh->tileOfHandle(parentHandle) == nullptr ||
                (m_Mesh->runtimeConnectionOf(parentHandle) == nullptr && !m_Mesh->isHandleValid(parentHandle)))
            {
                m_Status = NAV_FAILURE;
                return m_Status;
            }
        }
        // Runtime links are kept apart from the polygon's own list, so both must be walked. A
        // runtime connection has only the first kind.
        for (const dtEdgeLink* link = m_Mesh->firstRuntimeLink(tile, best->handle); link; link = m_Mesh->nextRuntimeLink(tile, link))
            relaxLink(link->target, best, parentHandle);
        if (polygon)
            for (uint32_t i = polygon->firstLink; i != kNavNullLink; i = tile->links[i].next)
                relaxLink(tile->links[i].target, best, parentHandle);
    }
    // Running out of open nodes is still a success; finishPathSearch reports the unreached goal as
    // NAV_PARTIAL.
    if (m_Heap->empty())
        m_Status = NAV_SUCCESS | (m_Status & NAV_STATUS_DETAIL_MASK);
    if (iterationsDone)
        *iterationsDone = iterations;
    return m_Status;
}

// Also works before the search has ended and then gives the way to the closest node so far. The
// search state is dropped, so a second call cannot repeat the result.
NavStatus dtNavMeshQuery::finishPathSearch(dtPolyHandle* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (NavStatusFailed(m_Status) || maxPath <= 0)
    {
        clearSearchState();
        return NAV_FAILURE;
    }
    NavStatus details = m_Status & NAV_STATUS_DETAIL_MASK;
    int n = 0;
    if (m_StartHandle == m_EndHandle)
        path[n++] = m_StartHandle;
    else
    {
        if (m_LastBestNode->handle != m_EndHandle)
            details |= NAV_PARTIAL;
        n = m_MainPool->writeChainFromStart(m_LastBestNode, path, maxPath, details);
    }
    *pathCount = n;
    clearSearchState();
    return NAV_SUCCESS | details;
}

// Ends the search on the existing path: the handles are tried from the last backwards, and the
// first one that has a node becomes the end of the new path. NAV_PARTIAL is not set here.
NavStatus dtNavMeshQuery::finishPathSearchNear(const dtPolyHandle* existing, int existingCount, dtPolyHandle* path, int* pathCount,
                                               int maxPath)
{
    *pathCount = 0;
    if (existingCount <= 0)
        return NAV_FAILURE;
    if (NavStatusFailed(m_Status) || maxPath <= 0)
    {
        clearSearchState();
        return NAV_FAILURE;
    }
    NavStatus details = m_Status & NAV_STATUS_DETAIL_MASK;
    int n = 0;
    if (m_StartHandle == m_EndHandle)
        path[n++] = m_StartHandle;
    else
    {
        dtSearchNode* node = nullptr;
        for (int i = existingCount - 1; i >= 0 && node == nullptr; --i)
            node = m_MainPool->find(existing[i]);
        if (node == nullptr)
            return NAV_FAILURE;
        n = m_MainPool->writeChainFromStart(node, path, maxPath, details);
    }
    *pathCount = n;
    clearSearchState();
    return NAV_SUCCESS | details;
}
