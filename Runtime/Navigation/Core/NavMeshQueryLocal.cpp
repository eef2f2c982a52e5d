// Queries along the surface: string pulling, sliding, ray casts and the small local searches. They
// use only the query's 64-node pool and fixed local arrays.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/NodePool.h"

namespace
{
// Two points closer than 1/16384 of a unit, about 0.00006, count as the same. The comparison is on
// squared distance, hence the square here, and height counts too.
const float kEqualPointsSqr = 1.0f / (16384.0f * 16384.0f);
const int kMaxQueue = 48;
const int kMaxEdgeNeighbours = 8;

bool pointsEqual(const Vector3f& a, const Vector3f& b) { return SqrMagnitude(a - b) < kEqualPointsSqr; }

// The polygons a local search has yet to expand, first in first out; at most 48 wait at a time, so a
// search may expand more polygons than that over its course.
class WaitingPolygons
{
public:
    bool empty() const { return m_Count == 0; }
    bool full() const { return m_Count >= kMaxQueue; }
    // The queue is a ring and push does not look for room, so callers ask full() first; a push
    // into a full queue would overwrite the oldest waiting node. With m_First at 40 and 10 nodes
    // waiting, the next one goes to (40 + 10) % 48 = 2.
    void push(dtSearchNode* node)
    {
        m_Nodes[(m_First + m_Count) % kMaxQueue] = node;
        ++m_Count;
    }
    // Needs a non-empty queue; on an empty one m_Count would turn negative and the next push would
    // compute a wrong slot.
    dtSearchNode* pop()
    {
        dtSearchNode* node = m_Nodes[m_First];
        m_First = (m_First + 1) % kMaxQueue;
        --m_Count;
        return node;
    }

private:
    dtSearchNode* m_Nodes[kMaxQueue];
    int m_First = 0;
    int m_Count = 0;
};

// Both ray walks choose the next polygon from the current one alone, so a walk that has taken more
// steps than the mesh has polygons has entered one of them twice and would circle for ever (links of
// malformed tile data that lead back, or a ray running exactly through a shared vertex). The polygons
// are only counted once a walk gets long.
class RayWalkGuard
{
public:
    explicit RayWalkGuard(const dtNavMesh& mesh) : m_Mesh(mesh) {}

    // Call it exactly once per polygon entered, as each call counts one step. In a mesh of 1000
    // polygons the first true comes at call 1001; in one of 10 polygons it comes at call 257,
    // because the first 256 calls return before the limit is looked at.
    bool circling()
    {
        if (++m_Steps <= kStepsBeforeCounting)
            return false;
        if (m_Limit < 0)
        {
            m_Limit = 0;
            for (int slot = 0; slot < m_Mesh.slotCount(); ++slot)
                if (const dtTileHeader* header = m_Mesh.tileBySlot(slot)->header)
                    m_Limit += header->polygonCount;
        }
        return m_Steps > m_Limit;
    }

private:
    static constexpr int kStepsBeforeCounting = 256;
    const dtNavMesh& m_Mesh;
    int m_Steps = 0;
    int m_Limit = -1;
};

// Output of string pulling, with the rule that a point equal to the last one only replaces its flag
// and handle.
struct StraightPathWriter
{
    Vector3f* points;
    uint8_t* flags;
    dtPolyHandle* handles;
    int count;
    int maxPoints;

    // True when the output is complete (an end point was written or the buffer is full).
    bool append(const Vector3f& point, uint8_t flag, dtPolyHandle handle)
    {
        if (count > 0 && pointsEqual(points[count - 1], point))
        {
            if (flags)
                flags[count - 1] = flag;
            if (handles)
                handles[count - 1] = handle;
            // A merge takes no new slot, so it returns false even for an end flag. stringPullPath
            // then runs out of its loop and settles the end point there.
            return false;
        }
        points[count] = point;
        if (flags)
            flags[count] = flag;
        if (handles)
            handles[count] = handle;
        ++count;
        return flag == DT_STRAIGHTPATH_END || count >= maxPoints;
    }

    // A full buffer is reported whenever the last slot is used, even if the path fits exactly. A
    // last point flagged DT_STRAIGHTPATH_END shows that nothing was cut off.
    NavStatus status(NavStatus base) const { return base | (count >= maxPoints ? NAV_BUFFER_FULL : 0); }
};
}  // namespace

// Keeps the intervals sorted by start, which polyBoundarySegments relies on to find gaps between
// neighbours in the array. Inserting start 64 into starts 0 and 128 stops at index 1 and shifts
// only the 128. An equal start goes in front of the one already there, and a full array drops the
// new interval silently.
void insertEdgeInterval(dtEdgeInterval* intervals, int& count, int start, int end, dtPolyHandle handle)
{
    if (count >= kMaxEdgeIntervals)
        return;
    int at = 0;
    while (at < count && intervals[at].start < start)
        ++at;
    for (int i = count; i > at; --i)
        intervals[i] = intervals[i - 1];
    intervals[at].handle = handle;
    intervals[at].start = int16_t(start);
    intervals[at].end = int16_t(end);
    ++count;
}

// Turns a corridor of polygons into the shortest chain of corners with a funnel: an apex and a
// left and right side that tighten portal by portal. When one side would cross the other, the
// crossed side becomes a corner and the scan restarts from there. Each handle names the polygon
// entered at its point, 0 at the end. flags and handles may be null. A corridor of one polygon
// gives just the start and the end.
NavStatus dtNavMeshQuery::stringPullPath(const Vector3f& startPoint, const Vector3f& endPoint, const dtPolyHandle* path, int pathCount,
                                         Vector3f* points, uint8_t* flags, dtPolyHandle* handles, int* pointCount, int maxPoints) const
{
    *pointCount = 0;
    if (pathCount <= 0 || path[0] == 0 || maxPoints <= 0)
        return NAV_FAILURE | NAV_BAD_PARAM;
    StraightPathWriter out = {points, flags, handles, 0, maxPoints};
    // With room for one point the start already fills the output, so the call succeeds with
    // NAV_BUFFER_FULL.
    if (out.append(startPoint, DT_STRAIGHTPATH_START, path[0]))
    {
        *pointCount = out.count;
        return out.status(NAV_SUCCESS);
    }

    if (pathCount > 1)
    {
        Vector3f apex = startPoint, left = startPoint, right = startPoint;
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        int leftType = 0, rightType = 0;
        // Each side remembers the portal it came from, with its type and the polygon behind it,
        // because it may become a corner many portals later.
        dtPolyHandle leftHandle = path[0], rightHandle = path[0];
        // The funnel's side point becomes the next corner and the new apex; true when the output is
        // complete.
        auto turnAt = [&](const Vector3f corner, int cornerIndex, int cornerType, dtPolyHandle cornerHandle) {
            apex = corner;
            apexIndex = cornerIndex;
            // Handle 0 belongs to the last pass, whose portal is the end point itself, so a corner
            // carrying it is the end of the path.
            const uint8_t flag = uint8_t((cornerType == DT_POLYTYPE_CONNECTION ? DT_STRAIGHTPATH_CONNECTION : 0) |
                                         (cornerHandle == 0 ? DT_STRAIGHTPATH_END : 0));
            const bool done = out.append(apex, flag, cornerHandle);
            *pointCount = out.count;
            // The funnel closes to a point at the corner. Equal apex and sides are what lets the
            // next portal open it again in the tests below.
            left = right = apex;
            leftIndex = rightIndex = apexIndex;
            return done;
        };
        // Pass i handles the portal from path[i] to path[i + 1]. The last pass has no portal and
        // uses the end point for both sides, which forces out the corners still held in the
        // funnel.
        for (int i = 0; i < pathCount; ++i)
        {
            Vector3f newLeft, newRight;
            int fromType = 0, toType = 0;
            if (i + 1 < pathCount)
            {
                if (NavStatusFailed(portalBetween(path[i], path[i + 1], newLeft, newRight, fromType, toType)))
                {
                    // The corridor is broken after path[i], so the path stops at the point on that
                    // polygon's edge nearest the end and is reported as partial.
                    Vector3f closest;
                    if (NavStatusFailed(nearestPointOnPolyEdge(path[i], endPoint, &closest)))
                        return NAV_FAILURE | NAV_BAD_PARAM;
                    out.append(closest, 0, path[i]);
                    *pointCount = out.count;
                    return out.status(NAV_SUCCESS | NAV_PARTIAL);
                }
                if (i == 0)
                {
                    // A start within 0.001 of the first portal sees it edge-on, and its sides
                    // would give the funnel no usable direction, so that portal is skipped.
                    float t;
                    if (distanceToSegmentSqr2D(apex, newLeft, newRight, t) < 0.001f * 0.001f)
                        continue;
                }
            }
            else
            {
                newLeft = newRight = endPoint;
                toType = 0;
            }
            const dtPolyHandle nextHandle = i + 1 < pathCount ? path[i + 1] : 0;

            // The right side moves only if the new point keeps or narrows the funnel. It is taken
            // if the funnel is still closed at the apex or the point has not crossed the left
            // side; once it has crossed, the left point is a corner.
            if (signedArea2D(apex, right, newRight) <= 0.0f)
            {
                if (pointsEqual(apex, right) || signedArea2D(apex, left, newRight) > 0.0f)
                {
                    right = newRight;
                    rightHandle = nextHandle;
                    rightType = toType;
                    rightIndex = i;
                }
                else
                {
                    if (turnAt(left, leftIndex, leftType, leftHandle))
                        return out.status(NAV_SUCCESS);
                    // Portals beyond the corner were judged from the old apex and must be seen
                    // again from the new one. If the corner came from portal 3 and the crossing
                    // showed at 7, the loop increment resumes at 4.
                    i = apexIndex;
                    continue;
                }
            }
            // The mirror image for the left side, with both signs reversed and the right point as
            // the corner.
            if (signedArea2D(apex, left, newLeft) >= 0.0f)
            {
                if (pointsEqual(apex, left) || signedArea2D(apex, right, newLeft) < 0.0f)
                {
                    left = newLeft;
                    leftHandle = nextHandle;
                    leftType = toType;
                    leftIndex = i;
                }
                else
                {
                    if (turnAt(right, rightIndex, rightType, rightHandle))
                        return out.status(NAV_SUCCESS);
                    i = apexIndex;
                    continue;
                }
            }
        }
    }

    // The start point was written at the top, so out.count is at least 1 here. An end that
    // coincides with the last point replaces it, so that the end flag, handle 0 and the exact end
    // position are still delivered.
    if (pointsEqual(endPoint, points[out.count - 1]))
    {
        points[out.count - 1] = endPoint;
        if (flags)
            flags[out.count - 1] = DT_STRAIGHTPATH_END;
        if (handles)
            handles[out.count - 1] = 0;
    }
    else if (out.count < maxPoints)
    {
        points[out.count] = endPoint;
        if (flags)
            flags[out.count] = DT_STRAIGHTPATH_END;
        if (handles)
            handles[out.count] = 0;
        ++out.count;
    }
    *pointCount = out.count;
    return out.status(NAV_SUCCESS);
}

// Moves towards the end point without leaving the polygons the filter allows. It spreads breadth
// first from the start through shared edges and stops at a polygon that contains the end in plan
// view; otherwise it settles for the nearest edge point seen. visited receives the chain of
// polygons from the start to the one holding the result. It clears and refills m_SmallPool, so
// nodes from an earlier local search are lost. The early failures leave result unwritten.
NavStatus dtNavMeshQuery::slideAlongSurface(dtPolyHandle start, const Vector3f& startPoint, const Vector3f& endPoint,
                                            const dtQueryFilter& filter, Vector3f* result, dtPolyHandle* visited, int* visitedCount,
                                            int maxVisited)
{
    *visitedCount = 0;
    if (!m_Mesh->isHandleValid(start))
        return NAV_FAILURE | NAV_BAD_PARAM;
    if (!passesFilter(start, filter))
        return NAV_FAILURE;

    m_SmallPool->clear();
    dtSearchNode* startNode = m_SmallPool->acquire(start);
    startNode->cost = 0;
    startNode->total = 0;
    startNode->state = dtSearchNode::kClosed;
    WaitingPolygons queue;
    queue.push(startNode);

    Vector3f bestPoint = startPoint;
    float bestDistance = FLT_MAX;
    dtSearchNode* bestNode = nullptr;
    // Only edges touching the circle around the midpoint of the move are crossed, which keeps the
    // search local. A move from x = 0 to x = 4 searches around x = 2 with radius 2.001; the extra
    // 0.001 leaves a usable circle when the move has no length.
    const Vector3f centre = (startPoint + endPoint) * 0.5f;
    const float radius = Magnitude(endPoint - startPoint) * 0.5f + 0.001f;
    const float radiusSqr = radius * radius;

    while (!queue.empty())
    {
        dtSearchNode* node = queue.pop();
        const dtMeshTile* tile;
        const dtPolygon* polygon;
        m_Mesh->resolveHandleUnchecked(node->handle, &tile, &polygon);
        Vector3f vertices[kNavMaxPolygonVertices];
        const int n = polygonVertices(tile, polygon, vertices);
        if (isInsideConvexPolygon2D(endPoint, vertices, n))
        {
            // The end point is returned as given, height included; it is not projected onto the
            // polygon.
            bestNode = node;
            bestPoint = endPoint;
            break;
        }
        const dtPolyHandle base = m_Mesh->baseHandleOfTile(tile);
        for (int k = 0; k < n; ++k)
        {
            dtPolyHandle neighbours[kMaxEdgeNeighbours];
            int neighbourCount = 0;
            const uint16_t code = polygon->neighbours[k];
            // A border edge may touch several polygons of other tiles, so its neighbours come from
            // the links. An inner edge stores the index of its one neighbour plus 1: code 5 means
            // polygon 4 of the same tile, and 0 means a wall.
            if (code & kNavBorderEdge)
            {
                for (uint32_t l = polygon->firstLink; l != kNavNullLink && neighbourCount < kMaxEdgeNeighbours; l = tile->links[l].next)
                {
                    const dtEdgeLink& link = tile->links[l];
                    if (link.edge == k && link.target != 0 && passesFilter(link.target, filter))
                        neighbours[neighbourCount++] = link.target;
                }
            }
            else if (code != 0)
            {
                const dtPolyHandle neighbour = base | uint32_t(code - 1);
                if (passesFilter(neighbour, filter))
                    neighbours[neighbourCount++] = neighbour;
            }
            const Vector3f& va = vertices[k];
            const Vector3f& vb = vertices[(k + 1) % n];
            float t;
            const float distance = distanceToSegmentSqr2D(endPoint, va, vb, t);
            // The strict comparison keeps the first point found on a tie, which is the one in the
            // polygon reached earlier.
            if (distance < bestDistance)
            {
                bestPoint = lerp3(va, vb, t);
                bestDistance = distance;
                bestNode = node;
            }
            for (int j = 0; j < neighbourCount; ++j)
            {
                dtSearchNode* next = m_SmallPool->acquire(neighbours[j]);
                // Null means the pool has no node left; the neighbour is then passed over and the
                // search goes on with what it has.
                if (next == nullptr || next->isClosed())
                    continue;
                float s;
                if (distanceToSegmentSqr2D(centre, va, vb, s) > radiusSqr)
                    continue;
                if (queue.full())
                    continue;
                // A node is closed when it is queued, not when it is expanded, so it cannot be
                // queued twice. Neighbours turned away above stay open and may still be reached
                // over another edge.
                next->state = dtSearchNode::kClosed;
                // Parents are stored as pool index plus 1, leaving 0 to mean no parent, which is
                // how writeChainFromStart recognises the start.
                next->setParent(m_SmallPool->indexOf(node) + 1);
                queue.push(next);
            }
        }
    }

    NavStatus status = NAV_SUCCESS;
    int n = 0;
    if (bestNode)
    {
        n = m_SmallPool->writeChainFromStart(bestNode, visited, maxVisited, status);
        *result = bestPoint;
    }
    else
        *result = startPoint;
    *visitedCount = n;
    return status;
}

// Clips the whole segment against the current polygon, then follows a link on the exit edge that
// covers the crossing point, until no link fits. t becomes FLT_MAX when the end lies in a polygon
// reached, otherwise the fraction of the segment covered. hitPoint is written only when a wall
// stops the ray.
NavStatus dtNavMeshQuery::castRay(dtPolyHandle start, const Vector3f& startPoint, const Vector3f& endPoint, const dtQueryFilter& filter,
                                  float* t, Vector3f* hitPoint, Vector3f* hitNormal, dtPolyHandle* crossed, int* crossedCount,
                                  int maxCrossed) const
{
    *t = 0;
    if (crossedCount)
        *crossedCount = 0;
    if (hitNormal)
        *hitNormal = Vector3f();
    if (!m_Mesh->isHandleValid(start))
        return NAV_FAILURE | NAV_BAD_PARAM;
    NavStatus status = NAV_SUCCESS;
    int n = 0;
    dtPolyHandle current = start;
    RayWalkGuard guard(*m_Mesh);
    while (current != 0)
    {
        if (guard.circling())
        {
            // Nothing of the walk is of use: no polygons crossed, no distance covered.
            *t = 0;
            n = 0;
            status = NAV_FAILURE;
            break;
        }
        const dtMeshTile* tile;
        const dtPolygon* polygon;
        m_Mesh->resolveHandleUnchecked(current, &tile, &polygon);
        Vector3f vertices[kNavMaxPolygonVertices];
        const int count = polygonVertices(tile, polygon, vertices);
        float tmin, tmax;
        int entryEdge, exitEdge;
        const bool hit = clipSegmentByPolygon2D(startPoint, endPoint, vertices, count, tmin, tmax, entryEdge, exitEdge);
        if (!hit && exitEdge != -1)
            break;
        *t = std::max(*t, tmax);
        if (crossed && n < maxCrossed)
            crossed[n++] = current;
        else
            status |= NAV_BUFFER_FULL;
        // No exit edge means the segment ends inside this polygon.
        if (exitEdge == -1)
        {
            *t = FLT_MAX;
            break;
        }

        const Vector3f& va = vertices[exitEdge];
        const Vector3f& vb = vertices[(exitEdge + 1) % count];
        const Vector3f crossing = lerp3(startPoint, endPoint, tmax);
        dtPolyHandle next = 0;
        for (uint32_t l = polygon->firstLink; l != kNavNullLink && next == 0; l = tile->links[l].next)
        {
            const dtEdgeLink& link = tile->links[l];
            if (link.edge != exitEdge || link.target == 0)
                continue;
            const dtMeshTile* nextTile;
            const dtPolygon* nextPolygon;
            // Only ground polygons are entered, so a ray never travels along a connection.
            if (NavStatusFailed(m_Mesh->resolveHandle(link.target, &nextTile, &nextPolygon)) ||
                nextPolygon->type() != DT_POLYTYPE_GROUND || (nextPolygon->flags & filter.includeMask) == 0)
                continue;
            // A link that covers only part of the edge counts only if the ray crosses within that
            // part. On an edge running from z = 0 to z = 10, a span of 64 to 128 covers z from
            // 2.51 to 5.02, so a crossing at z = 4 passes and one at z = 6 does not.
            bool passes = link.side == kNavInteriorSide || (link.spanMin == 0 && link.spanMax == 255);
            if (!passes && (link.side == 0 || link.side == 4 || link.side == 2 || link.side == 6))
            {
                const Vector3f a = lerp3(va, vb, link.spanMin / 255.0f);
                const Vector3f b = lerp3(va, vb, link.spanMax / 255.0f);
                // Sides 0 and 4 compare along z, sides 2 and 6 along x. The bounds are sorted
                // because the edge may run in either direction.
                const int axis = (link.side == 0 || link.side == 4) ? 2 : 0;
                const float lo = std::min(a[axis], b[axis]), hi = std::max(a[axis], b[axis]);
                passes = crossing[axis] >= lo && crossing[axis] <= hi;
            }
            if (passes)
                next = link.target;
        }
        if (next == 0)
        {
            const float dx = vb.x - va.x, dz = vb.z - va.z;
            const float length = std::sqrt(dx * dx + dz * dz);
            // The normal is the edge direction turned a quarter in the ground plane: an edge
            // running along +x gives (0, 0, -1). An edge without length leaves it at zero.
            if (hitNormal && length > 0.0f)
                *hitNormal = Vector3f(dz / length, 0, -dx / length);
            if (hitPoint)
            {
                Vector3f p = lerp3(startPoint, endPoint, *t);
                const float lengthSqr = dx * dx + dz * dz;
                // The height comes from the wall edge, not from the straight line between start
                // and end, which may run above or below the surface. Halfway along an edge rising
                // from 0 to 2 the hit point gets height 1.
                const float along = lengthSqr > 0.0f ? ((p.x - va.x) * dx + (p.z - va.z) * dz) / lengthSqr : 0.0f;
                p.y = va.y + (vb.y - va.y) * along;
                *hitPoint = p;
            }
            break;
        }
        current = next;
    }
    if (crossedCount)
        *crossedCount = n;
    return status;
}

// Walks like castRay but also prices the way by area and tells apart how it ended. Arrival gives t
// = 1; a wall gives the fraction reached, flags 0 and a finite cost; a polygon the filter refuses
// gives its own flags and a cost of FLT_MAX. All outputs are optional, and an invalid start handle
// leaves them untouched.
NavStatus dtNavMeshQuery::castCostRay(dtPolyHandle start, const Vector3f& startPoint, const Vector3f& endPoint, const dtQueryFilter& filter,
                                      float* t, Vector3f* hitNormal, uint32_t* polygonFlags, float* pathCost, float* height) const
{
    if (!m_Mesh->isHandleValid(start))
        return NAV_FAILURE | NAV_BAD_PARAM;
    const float dx = endPoint.x - startPoint.x, dz = endPoint.z - startPoint.z;
    const float lengthSqr = dx * dx + dz * dz;
    const float length = std::sqrt(lengthSqr);
    float tenter = 0, cost = 0;
    Vector3f entryNormal;
    dtPolyHandle previous = 0, current = start, heightPolygon = start;
    float tOut = 0;
    uint32_t flagsOut = 0;
    Vector3f normalOut;
    NavStatus status = NAV_SUCCESS;
    RayWalkGuard guard(*m_Mesh);
    for (;;)
    {
        if (guard.circling())
        {
            // Priced like a walk into a polygon the filter refuses, so that nobody takes the way.
            tOut = tenter;
            cost = FLT_MAX;
            heightPolygon = previous;
            status = NAV_FAILURE;
            break;
        }
        const dtMeshTile* tile;
        const dtPolygon* polygon;
        const bool resolved = !NavStatusFailed(m_Mesh->resolveHandle(current, &tile, &polygon));
        // The filter is applied on entering a polygon, one step after its edge was crossed. The
        // results therefore describe that edge, and the height is taken from the polygon before
        // it.
        if (!resolved || (polygon->flags & filter.includeMask) == 0)
        {
            tOut = tenter;
            flagsOut = resolved ? polygon->flags : 0;
            cost = FLT_MAX;
            normalOut = entryNormal;
            heightPolygon = previous;
            break;
        }
        float best = 1.0f;
        int bestEdge = -1;
        dtPolyHandle bestNeighbour = 0;
        const int n = polygon->vertexCount;
        for (int k = 0; k < n; ++k)
        {
            const Vector3f a = tile->vertices[polygon->vertices[k]] - startPoint;
            const Vector3f b = tile->vertices[polygon->vertices[(k + 1) % n]] - startPoint;
            const float A = a.x * (-dz) + dx * a.z;
            const float B = b.x * (-dz) + dx * b.z;
            // Only edges where the ray passes from inside to outside are kept. The thresholds also
            // keep A - B above 0.0001 for the division below. A ray without length has A = B = 0
            // on every edge, so lengthSqr is never divided by when it is 0.
            if (!((A > 0.0001f && B <= 0.0f) || (A >= 0.0f && B < -0.0001f)))
                continue;
            // Fraction of the ray at which it meets the edge. A ray of 4 along x and an edge from
            // (2, 1) to (2, -1) in x and z give A = 4, B = -4 and both products 8, so u = 64 / 8 /
            // 16 = 0.5.
            const float u = (A * (dx * b.x + dz * b.z) - B * (dx * a.x + dz * a.z)) / (A - B) / lengthSqr;
            // On equal fractions, as when the ray leaves through a vertex, an edge without a
            // neighbour gives way to the later one, so a passable edge wins over a wall.
            if (u < best || (u == best && bestNeighbour == 0))
            {
                best = u;
                bestEdge = k;
                bestNeighbour = 0;
                for (uint32_t l = polygon->firstLink; l != kNavNullLink; l = tile->links[l].next)
                    if (tile->links[l].edge == k)
                    {
                        bestNeighbour = tile->links[l].target;
                        break;
                    }
            }
        }
        const float u = best;
        // Charges only the stretch inside this polygon: with length 10, entry at 0.2, exit at 0.5
        // and an area cost of 2 it adds 6.
        cost += length * (u - tenter) * filter.areaCosts[polygon->area() & 31];
        Vector3f edgeNormal;
        if (bestEdge >= 0)
        {
            const Vector3f& va = tile->vertices[polygon->vertices[bestEdge]];
            const Vector3f& vb = tile->vertices[polygon->vertices[(bestEdge + 1) % n]];
            const float ex = vb.x - va.x, ez = vb.z - va.z;
            const float el = std::sqrt(ex * ex + ez * ez);
            if (el > 0.0f)
                edgeNormal = Vector3f(ez / el, 0, -ex / el);
        }
        if (u > 0.9999f)
        {
            tOut = 1;
            flagsOut = polygon->flags;
            normalOut = Vector3f();
            heightPolygon = current;
            break;
        }
        if (bestNeighbour == 0)
        {
            tOut = std::max(u, 0.0f);
            flagsOut = 0;
            normalOut = edgeNormal;
            heightPolygon = current;
            break;
        }
        tenter = std::max(u, 0.0f);
        entryNormal = edgeNormal;
        previous = current;
        current = bestNeighbour;
    }
    if (t)
        *t = tOut;
    if (hitNormal)
        *hitNormal = normalOut;
    if (polygonFlags)
        *polygonFlags = flagsOut;
    if (pathCost)
        *pathCost = cost;
    if (height)
    {
        const Vector3f p = lerp3(startPoint, endPoint, tOut);
        // Without a surface height the point keeps the height of the straight line.
        if (NavStatusFailed(polyHeightAt(heightPolygon, p, height)))
            *height = p.y;
    }
    return status;
}

// Collects polygons around the start whose connecting portals touch the circle, keeping the set
// free of overlaps in plan view so that it can be treated as flat. The start is accepted without
// asking the filter. Each parent is the polygon from which the entry was reached, 0 for the start.
// Like slideAlongSurface it takes over m_SmallPool.
NavStatus dtNavMeshQuery::gatherLocalPolygons(dtPolyHandle start, const Vector3f& centre, const dtQueryFilter& filter, dtPolyHandle* handles,
                                              dtPolyHandle* parents, int* count, int maxCount, float radius)
{
    *count = 0;
    if (!m_Mesh->isHandleValid(start))
        return NAV_FAILURE | NAV_BAD_PARAM;
    m_SmallPool->clear();
    dtSearchNode* startNode = m_SmallPool->acquire(start);
    startNode->state = dtSearchNode::kClosed;
    WaitingPolygons queue;
    queue.push(startNode);
    if (maxCount <= 0)
        return NAV_SUCCESS | NAV_BUFFER_FULL;
    NavStatus status = NAV_SUCCESS;
    int n = 0;
    handles[n] = start;
    if (parents)
        parents[n] = 0;
    ++n;
    const float radiusSqr = radius * radius;

    while (!queue.empty())
    {
        dtSearchNode* node = queue.pop();
        const dtMeshTile* tile;
        const dtPolygon* polygon;
        m_Mesh->resolveHandleUnchecked(node->handle, &tile, &polygon);
        for (uint32_t l = polygon->firstLink; l != kNavNullLink; l = tile->links[l].next)
        {
            const dtPolyHandle target = tile->links[l].target;
            if (target == 0)
                continue;
            dtSearchNode* next = m_SmallPool->acquire(target);
            if (next == nullptr || next->isClosed())
                continue;
            const dtMeshTile* targetTile;
            const dtPolygon* targetPolygon;
            if (NavStatusFailed(m_Mesh->resolveHandle(target, &targetTile, &targetPolygon)) ||
                targetPolygon->type() == DT_POLYTYPE_CONNECTION || (targetPolygon->flags & filter.includeMask) == 0)
                continue;
            Vector3f left, right;
            int fromType, toType;
            if (NavStatusFailed(portalBetween(node->handle, target, left, right, fromType, toType)))
                continue;
            float t;
            if (distanceToSegmentSqr2D(centre, left, right, t) > radiusSqr)
                continue;
            // Closed before the overlap test, so a polygon rejected for overlapping is not tried
            // again from another side.
            next->state = dtSearchNode::kClosed;
            next->setParent(m_SmallPool->indexOf(node) + 1);

            Vector3f targetVertices[kNavMaxPolygonVertices];
            const int targetCount = polygonVertices(targetTile, targetPolygon, targetVertices);
            bool overlaps = false;
            for (int k = 0; k < n && !overlaps; ++k)
            {
                bool linked = false;
                // Accepted polygons linked to the one being expanded are its direct neighbours and
                // are exempt from the overlap test.
                for (uint32_t m = polygon->firstLink; m != kNavNullLink && !linked; m = tile->links[m].next)
                    linked = tile->links[m].target == handles[k];
                if (linked)
                    continue;
                const dtMeshTile* otherTile;
                const dtPolygon* otherPolygon;
                m_Mesh->resolveHandleUnchecked(handles[k], &otherTile, &otherPolygon);
                Vector3f otherVertices[kNavMaxPolygonVertices];
                const int otherCount = polygonVertices(otherTile, otherPolygon, otherVertices);
                overlaps = polygonsOverlap2D(targetVertices, targetCount, otherVertices, otherCount);
            }
            if (overlaps)
                continue;
            // A full result does not end the search; it only sets NAV_BUFFER_FULL. Likewise a
            // polygon stored while the queue is full stays in the result but is not expanded.
            if (n < maxCount)
            {
                handles[n] = target;
                if (parents)
                    parents[n] = node->handle;
                ++n;
            }
            else
                status |= NAV_BUFFER_FULL;
            if (!queue.full())
                queue.push(next);
        }
    }
    *count = n;
    return status;
}

// Lists the edges of one polygon as segments. Without segmentHandles only walls are given; with it
// portals are listed too, carrying the handle of the polygon behind them, while walls carry 0.
NavStatus dtNavMeshQuery::polyBoundarySegments(dtPolyHandle handle, const dtQueryFilter& filter, dtBoundarySegment* segments,
                                               dtPolyHandle* segmentHandles, int* count, int maxCount) const
{
    *count = 0;
    const dtMeshTile* tile;
    const dtPolygon* polygon;
    if (NavStatusFailed(m_Mesh->resolveHandle(handle, &tile, &polygon)))
        return NAV_FAILURE | NAV_BAD_PARAM;
    NavStatus status = NAV_SUCCESS;
    int n = 0;
    auto output = [&](const Vector3f& a, const Vector3f& b, dtPolyHandle h) {
        if (n >= maxCount)
        {
            status |= NAV_BUFFER_FULL;
            return;
        }
        segments[n].start = a;
        segments[n].end = b;
        if (segmentHandles)
            segmentHandles[n] = h;
        ++n;
    };
    const bool withHandles = segmentHandles != nullptr;
    const dtPolyHandle base = m_Mesh->baseHandleOfTile(tile);
    for (int k = 0; k < polygon->vertexCount; ++k)
    {
        const Vector3f& va = tile->vertices[polygon->vertices[k]];
        const Vector3f& vb = tile->vertices[polygon->vertices[(k + 1) % polygon->vertexCount]];
        const uint16_t code = polygon->neighbours[k];
        if (code & kNavBorderEdge)
        {
            dtEdgeInterval intervals[kMaxEdgeIntervals];
            int intervalCount = 0;
            for (uint32_t l = polygon->firstLink; l != kNavNullLink; l = tile->links[l].next)
            {
                const dtEdgeLink& link = tile->links[l];
                if (link.edge == k && link.target != 0 && passesFilter(link.target, filter))
                    insertEdgeInterval(intervals, intervalCount, link.spanMin, link.spanMax, link.target);
            }
            // Two sentinels just outside the 0 to 255 range make the gaps at both ends of the edge
            // appear between neighbouring intervals like the others.
            insertEdgeInterval(intervals, intervalCount, -1, 0, 0);
            insertEdgeInterval(intervals, intervalCount, 255, 256, 0);
            for (int i = 1; i < intervalCount; ++i)
            {
                const dtEdgeInterval& previous = intervals[i - 1];
                const dtEdgeInterval& next = intervals[i];
                if (withHandles && next.handle != 0)
                    output(lerp3(va, vb, next.start / 255.0f), lerp3(va, vb, next.end / 255.0f), next.handle);
                // A gap between intervals is a wall. One link spanning 64 to 128 leaves walls from
                // 0 to 64 and from 128 to 255; a link spanning 0 to 255 leaves none.
                if (previous.end != next.start)
                    output(lerp3(va, vb, previous.end / 255.0f), lerp3(va, vb, next.start / 255.0f), 0);
            }
            continue;
        }
        const dtPolyHandle neighbour = code != 0 ? base | uint32_t(code - 1) : 0;
        if (withHandles)
            output(va, vb, neighbour);
        else if (neighbour == 0 || !passesFilter(neighbour, filter))
            output(va, vb, 0);
    }
    *count = n;
    return status;
}
