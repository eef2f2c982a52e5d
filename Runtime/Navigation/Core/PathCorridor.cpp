/*
 * Keeps a polygon path usable while its two ends move, and collects the walls near a point. A path
 * enters through assignPath; followPosition and followTarget then slide an end over the mesh and
 * splice the polygons crossed into the stored list instead of searching again. The two shortcut
 * methods replace the front of the list, and nextCorners reads the list without changing it.
 * Splicing works in place in one array of fixed capacity, so a full array loses polygons at the
 * target end. The mesh's change counter, copied into the corridor, tells whether the path predates
 * a mesh change.
 */
#include "Runtime/Navigation/Core/PathCorridor.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <utility>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMemory.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"

namespace
{
// The furthest common polygon: the first path entry (in the given scan direction) found in the
// visited list, matched to its smallest visited index.
bool findCommon(const dtPolyHandle* path, int pathCount, const dtPolyHandle* visited, int visitedCount, bool fromEnd, int& pathIndex,
                int& visitedIndex)
{
    // The path order decides which match wins; the visited order only decides which index is
    // reported. With path A B C and visited B A, a scan from the end gives B (path 1, visited 0),
    // a scan from the start gives A (path 0, visited 1).
    for (int k = 0; k < pathCount; ++k)
    {
        const int i = fromEnd ? pathCount - 1 - k : k;
        for (int j = 0; j < visitedCount; ++j)
            if (path[i] == visited[j])
            {
                pathIndex = i;
                visitedIndex = j;
                return true;
            }
    }
    return false;
}
}  // namespace

// The visited list runs from the old first polygon to the new one, so it is written back reversed
// in front of what remains of the path. Path A B C D with visited A B E shares B: required is 2, C
// D stays behind it, and the result is E B C D.
int mergePathStartMoved(dtPolyHandle* path, int pathCount, int maxPath, const dtPolyHandle* visited, int visitedCount)
{
    int furthestPath, furthestVisited;
    if (!findCommon(path, pathCount, visited, visitedCount, true, furthestPath, furthestVisited))
        return pathCount;
    const int required = std::min(visitedCount - furthestVisited, maxPath);
    // The shared polygon is left out of the kept tail because the reversed visited part ends with
    // it.
    const int original = std::min(furthestPath + 1, pathCount);
    int size = std::max(0, pathCount - original);
    // The new front has priority: with maxPath 4, required 2 and a tail of 3, only 2 tail polygons
    // are kept.
    if (required + size > maxPath)
        size = maxPath - required;
    // The tail must move before the front is written, or the loop below could overwrite it. Source
    // and destination can overlap, hence memmove.
    if (size > 0)
        std::memmove(path + required, path + original, size_t(size) * sizeof(dtPolyHandle));
    for (int i = 0; i < required; ++i)
        path[i] = visited[visitedCount - 1 - i];
    return required + size;
}

// Here the visited list runs outward from the old last polygon, so its order already fits the
// path. Scanning from the start picks the earliest shared polygon, which removes a detour when the
// target moves back: path A B C with visited C B X becomes A B X, not A B C B X.
int mergePathEndMoved(dtPolyHandle* path, int pathCount, int maxPath, const dtPolyHandle* visited, int visitedCount)
{
    int furthestPath, furthestVisited;
    if (!findCommon(path, pathCount, visited, visitedCount, false, furthestPath, furthestVisited))
        return pathCount;
    const int pathAt = furthestPath + 1;
    const int visitedAt = furthestVisited + 1;
    const int count = std::max(0, std::min(visitedCount - visitedAt, maxPath - pathAt));
    if (count > 0)
        std::memcpy(path + pathAt, visited + visitedAt, size_t(count) * sizeof(dtPolyHandle));
    return pathAt + count;
}

// Unlike in mergePathStartMoved, the visited list runs forward from the path's start and is copied
// in order. Path A B C D with visited A E D shares D at visited index 2, so A E replaces A B C and
// the result is A E D. A match at visited index 0 has nothing in front of it to insert, so the
// path stays as it is.
int mergePathStartShortcut(dtPolyHandle* path, int pathCount, int maxPath, const dtPolyHandle* visited, int visitedCount)
{
    int furthestPath, furthestVisited;
    if (!findCommon(path, pathCount, visited, visitedCount, true, furthestPath, furthestVisited) || furthestVisited == 0)
        return pathCount;
    const int required = std::min(furthestVisited, maxPath);
    // The shared polygon stays in the tail here, since only the visited entries before it are
    // copied.
    int size = std::max(0, pathCount - furthestPath);
    if (required + size > maxPath)
        size = maxPath - required;
    if (size > 0)
        std::memmove(path + required, path + furthestPath, size_t(size) * sizeof(dtPolyHandle));
    for (int i = 0; i < required; ++i)
        path[i] = visited[i];
    return required + size;
}

dtPolyCorridor::dtPolyCorridor() : m_Mesh(nullptr), m_Path(nullptr), m_PathCount(0), m_Capacity(0), m_Flags(0), m_ChangeSnapshot(0) {}

dtPolyCorridor::~dtPolyCorridor() { navFree(m_Path); }

// Delegating to the default constructor first makes m_Path null, so the assignment does not free
// an uninitialized pointer.
dtPolyCorridor::dtPolyCorridor(dtPolyCorridor&& other) noexcept : dtPolyCorridor() { *this = std::move(other); }

dtPolyCorridor& dtPolyCorridor::operator=(dtPolyCorridor&& other) noexcept
{
    if (this != &other)
    {
        navFree(m_Path);
        m_Position = other.m_Position;
        m_Target = other.m_Target;
        m_Mesh = other.m_Mesh;
        m_Path = other.m_Path;
        m_PathCount = other.m_PathCount;
        m_Capacity = other.m_Capacity;
        m_Flags = other.m_Flags;
        m_ChangeSnapshot = other.m_ChangeSnapshot;
        // Ownership of the array has moved; without this both destructors would free it. The zero
        // capacity also keeps a later reset on the source from writing through the null pointer.
        other.m_Path = nullptr;
        other.m_PathCount = other.m_Capacity = 0;
    }
    return *this;
}

// Replaces any earlier array, so the old path is lost. After a failed allocation the capacity is
// 0, and reset and assignPath then store no polygons.
bool dtPolyCorridor::init(const dtNavMesh* mesh, int capacity)
{
    navFree(m_Path);
    m_Mesh = mesh;
    m_Path = navAllocateArray<dtPolyHandle>(size_t(capacity));
    m_Capacity = m_Path ? capacity : 0;
    m_PathCount = 0;
    m_Flags = kValid;
    m_ChangeSnapshot = mesh ? mesh->changeCounter() : 0;
    return m_Path != nullptr;
}

void dtPolyCorridor::release()
{
    navFree(m_Path);
    m_Path = nullptr;
    m_Capacity = 0;
    m_PathCount = 0;
}

void dtPolyCorridor::reset(dtPolyHandle handle, const Vector3f& point)
{
    m_Position = m_Target = point;
    m_PathCount = 0;
    if (m_Capacity > 0)
    {
        m_Path[0] = handle;
        m_PathCount = 1;
    }
    m_Flags = kValid;
    m_ChangeSnapshot = m_Mesh ? m_Mesh->changeCounter() : 0;
}

// Leaves the position and the change snapshot alone; setChangeSnapshot records separately which
// mesh state the path belongs to. A list longer than the capacity loses its end, and an empty one
// clears kValid.
void dtPolyCorridor::assignPath(const Vector3f& target, const dtNavMeshQuery& query, const dtPolyHandle* path, int count, bool partial)
{
    m_Target = target;
    count = std::min(count, m_Capacity);
    std::memcpy(m_Path, path, size_t(std::max(count, 0)) * sizeof(dtPolyHandle));
    m_PathCount = std::max(count, 0);
    m_Flags = uint8_t((count > 0 ? kValid : 0) | (partial ? kPartial : 0));
    float height;
    // The height comes from the last stored polygon, so the path must be in place first. If the
    // lookup fails, the given y stays.
    if (m_PathCount > 0 && !NavStatusFailed(query.polyHeightAt(lastPolygon(), m_Target, &height)))
        m_Target.y = height;
}

void dtPolyCorridor::followPosition(const Vector3f& position, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    // Only x and z count, so a purely vertical move changes nothing.
    if (position.x == m_Position.x && position.z == m_Position.z)
        return;
    Vector3f result;
    dtPolyHandle visited[16];
    int visitedCount = 0;
    if (m_PathCount == 0 || NavStatusFailed(query.slideAlongSurface(m_Path[0], m_Position, position, filter, &result, visited, &visitedCount, 16)))
    {
        setValid(false);
        return;
    }
    // The merge puts the polygon reached at m_Path[0], which the height lookup below depends on.
    // The stored position is the point the slide reached, which may differ from the one requested.
    m_PathCount = mergePathStartMoved(m_Path, m_PathCount, m_Capacity, visited, visitedCount);
    const float previousY = m_Position.y;
    m_Position = result;
    float height;
    m_Position.y = NavStatusFailed(query.polyHeightAt(m_Path[0], result, &height)) ? previousY : height;
}

void dtPolyCorridor::followTarget(const Vector3f& target, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    Vector3f result;
    dtPolyHandle visited[16];
    int visitedCount = 0;
    if (m_PathCount == 0 ||
        NavStatusFailed(query.slideAlongSurface(lastPolygon(), m_Target, target, filter, &result, visited, &visitedCount, 16)))
    {
        setValid(false);
        return;
    }
    // The slide above starts from the old last polygon; after this merge lastPolygon() is the new
    // one, and the height is read from that.
    m_PathCount = mergePathEndMoved(m_Path, m_PathCount, m_Capacity, visited, visitedCount);
    const float previousY = m_Target.y;
    m_Target = result;
    float height;
    m_Target.y = NavStatusFailed(query.polyHeightAt(lastPolygon(), result, &height)) ? previousY : height;
}

// The arrays must hold maxCorners entries, because the unfiltered corners are written to them
// first. An empty path or no corners gives success with a count of 0; otherwise only the partial
// bit of the query's status is passed on.
NavStatus dtPolyCorridor::nextCorners(Vector3f* points, uint8_t* flags, dtPolyHandle* handles, int* count, int maxCorners,
                                      const dtNavMeshQuery& query) const
{
    *count = 0;
    int n = 0;
    const NavStatus pulled = m_PathCount > 0
                                 ? query.stringPullPath(m_Position, m_Target, m_Path, m_PathCount, points, flags, handles, &n, maxCorners)
                                 : NAV_FAILURE;
    if (n == 0)
        return NAV_SUCCESS;
    int first = 0;
    // Leading corners within 0.01 units of the position in x/z count as reached and are dropped. A
    // connection corner stops the skipping even at that distance, so the caller still sees it.
    while (first < n && !(flags[first] & DT_STRAIGHTPATH_CONNECTION) && distanceSqr2D(points[first], m_Position) <= 0.0001f)
        ++first;
    if (first > 0)
    {
        for (int i = first; i < n; ++i)
        {
            points[i - first] = points[i];
            flags[i - first] = flags[i];
            handles[i - first] = handles[i];
        }
        n -= first;
    }
    // Nothing past the first connection is reported: with the connection at index 1 of 4 corners,
    // the count becomes 2 and the connection is the last corner.
    for (int i = 0; i < n; ++i)
        if (flags[i] & DT_STRAIGHTPATH_CONNECTION)
        {
            n = i + 1;
            break;
        }
    *count = n;
    return NAV_SUCCESS | (pulled & NAV_PARTIAL);
}

void dtPolyCorridor::shortcutByRay(const Vector3f& next, const dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    if (m_PathCount == 0)
        return;
    float t = 0;
    Vector3f hit, normal;
    dtPolyHandle crossed[32];
    int crossedCount = 0;
    query.castRay(m_Path[0], m_Position, next, filter, &t, &hit, &normal, crossed, &crossedCount, 32);
    // Only a ray that gets practically all the way to next, through more than one polygon, may
    // replace the front. Since t and crossedCount start at 0, a query that sets neither leaves the
    // path alone.
    if (crossedCount > 1 && t > 0.99f)
        m_PathCount = mergePathStartShortcut(m_Path, m_PathCount, m_Capacity, crossed, crossedCount);
}

// Runs a short search from the first to the last polygon, at most 8 iterations within this call,
// and splices what it yields into the front. It takes over the query's search state, so the query
// must not be in the middle of another sliced search. True means a result was merged, not that the
// path got shorter.
bool dtPolyCorridor::shortcutBySearch(dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    // With fewer than 3 polygons there is no polygon between the ends to save.
    if (m_PathCount < 3)
        return false;
    NavStatus status = query.beginPathSearch(m_Path[0], lastPolygon(), m_Position, m_Target, &filter);
    if (!NavStatusFailed(status))
        status = query.continuePathSearch(8, nullptr);
    if (!NavStatusSucceeded(status))
        return false;
    dtPolyHandle result[8];
    int count = 0;
    status = query.finishPathSearchNear(m_Path, m_PathCount, result, &count, 8);
    if (!NavStatusSucceeded(status) || count < 1)
        return false;
    m_PathCount = mergePathStartShortcut(m_Path, m_PathCount, m_Capacity, result, count);
    return true;
}

// Drops the polygons before the connection, so the path starts with it, and moves the position to
// the connection's end point. With the connection at index 2 of 5, 3 polygons remain. If the
// connection is not on the path nothing changes, but the trim stays when the end points cannot be
// read.
bool dtPolyCorridor::enterConnection(dtPolyHandle connection, Vector3f* start, Vector3f* end)
{
    int index = -1;
    for (int i = 0; i < m_PathCount; ++i)
        if (m_Path[i] == connection)
        {
            index = i;
            break;
        }
    if (index < 0)
        return false;
    // Read before the memmove overwrites it. It tells the mesh from which polygon the connection
    // is entered; 0 stands for none.
    const dtPolyHandle previous = index > 0 ? m_Path[index - 1] : 0;
    std::memmove(m_Path, m_Path + index, size_t(m_PathCount - index) * sizeof(dtPolyHandle));
    m_PathCount -= index;
    if (NavStatusFailed(m_Mesh->connectionEndPoints(previous, connection, *start, *end)))
        return false;
    m_Position = *end;
    return true;
}

void dtPolyCorridor::jumpToTarget()
{
    m_Position = m_Target;
    if (m_PathCount > 0)
    {
        m_Path[0] = m_Path[m_PathCount - 1];
        m_PathCount = 1;
    }
}

// A snapshot of 0 counts as stale whatever the mesh's counter says, which is how markStale(true)
// and a cancelled request force a new path.
bool dtPolyCorridor::isStale() const { return m_ChangeSnapshot == 0 || m_Mesh == nullptr || m_ChangeSnapshot != m_Mesh->changeCounter(); }

void dtPolyCorridor::markStale(bool stale) { m_ChangeSnapshot = stale || m_Mesh == nullptr ? 0 : m_Mesh->changeCounter(); }

void dtNearbyWalls::reset()
{
    m_Centre = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    m_Count = 0;
}

// Keeps the list sorted by rising distance. When it is full, a wall at least as far as the last
// one is ignored, and a nearer one pushes the last one out.
void dtNearbyWalls::insertWall(const Vector3f& start, const Vector3f& end, float distanceSqr)
{
    int at;
    if (m_Count == 0)
        at = 0;
    else if (distanceSqr >= m_Segments[m_Count - 1].distanceSqr)
    {
        if (m_Count >= kMaxSegments)
            return;
        at = m_Count;
    }
    else
    {
        at = 0;
        // Stays inside the list, because the branch above has already taken distances not below
        // the last entry's.
        while (at < m_Count && m_Segments[at].distanceSqr < distanceSqr)
            ++at;
        // With 8 entries, last is 7, so entry 7 is overwritten by entry 6 and nothing is written
        // past the array.
        const int last = std::min(m_Count, kMaxSegments - 1);
        for (int i = last; i > at; --i)
            m_Segments[i] = m_Segments[i - 1];
    }
    m_Segments[at] = Segment{start, end, distanceSqr};
    m_Count = std::min(m_Count + 1, kMaxSegments);
}

// Rebuilds the list from the boundaries of up to 16 polygons around the point. A zero handle
// empties it and moves the centre far away.
void dtNearbyWalls::refresh(dtPolyHandle handle, const Vector3f& point, dtNavMeshQuery& query, const dtQueryFilter& filter, float range)
{
    if (handle == 0)
    {
        reset();
        return;
    }
    m_Centre = point;
    dtPolyHandle polygons[16];
    int polygonCount = 0;
    query.gatherLocalPolygons(handle, point, filter, polygons, nullptr, &polygonCount, 16, range);
    m_Count = 0;
    const float rangeSqr = range * range;
    for (int i = 0; i < polygonCount; ++i)
    {
        dtBoundarySegment segments[18];
        dtPolyHandle segmentHandles[18];
        int segmentCount = 0;
        query.polyBoundarySegments(polygons[i], filter, segments, segmentHandles, &segmentCount, 18);
        for (int k = 0; k < segmentCount; ++k)
        {
            // An edge leading to a polygon the filter lets through is an opening, not a wall; one
            // whose neighbour is filtered out counts as solid.
            if (segmentHandles[k] != 0 && query.passesFilter(segmentHandles[k], filter))
                continue;
            float t;
            const float distanceSqr = distanceToSegmentSqr2D(point, segments[k].start, segments[k].end, t);
            if (distanceSqr <= rangeSqr)
                insertWall(segments[k].start, segments[k].end, distanceSqr);
        }
    }
}
