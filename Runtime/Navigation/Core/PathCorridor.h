#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Core/NavStatus.h"

class dtNavMesh;
class dtNavMeshQuery;
struct dtQueryFilter;

// Path splicing. Each finds the furthest polygon that the path and the visited list share and returns
// the new path count; without a common polygon the path is returned unchanged. Results are cut to
// maxPath.
int mergePathStartMoved(dtPolyHandle* path, int pathCount, int maxPath, const dtPolyHandle* visited, int visitedCount);
int mergePathEndMoved(dtPolyHandle* path, int pathCount, int maxPath, const dtPolyHandle* visited, int visitedCount);
int mergePathStartShortcut(dtPolyHandle* path, int pathCount, int maxPath, const dtPolyHandle* visited, int visitedCount);

// The chain of polygons from the one under an agent to the one holding its target, kept valid as both
// move. The first polygon contains the position, the last the target.
class dtPolyCorridor
{
public:
    enum Flags : uint8_t
    {
        kValid = 1,
        kPartial = 2
    };

    dtPolyCorridor();
    ~dtPolyCorridor();
    dtPolyCorridor(const dtPolyCorridor&) = delete;
    dtPolyCorridor& operator=(const dtPolyCorridor&) = delete;
    dtPolyCorridor(dtPolyCorridor&& other) noexcept;
    dtPolyCorridor& operator=(dtPolyCorridor&& other) noexcept;

    bool init(const dtNavMesh* mesh, int capacity);
    void release();
    void reset(dtPolyHandle handle, const Vector3f& point);
    void assignPath(const Vector3f& target, const dtNavMeshQuery& query, const dtPolyHandle* path, int count, bool partial);
    void followPosition(const Vector3f& position, dtNavMeshQuery& query, const dtQueryFilter& filter);
    void followTarget(const Vector3f& target, dtNavMeshQuery& query, const dtQueryFilter& filter);
    NavStatus nextCorners(Vector3f* points, uint8_t* flags, dtPolyHandle* handles, int* count, int maxCorners,
                          const dtNavMeshQuery& query) const;
    void shortcutByRay(const Vector3f& next, const dtNavMeshQuery& query, const dtQueryFilter& filter);
    bool shortcutBySearch(dtNavMeshQuery& query, const dtQueryFilter& filter);
    bool enterConnection(dtPolyHandle connection, Vector3f* start, Vector3f* end);
    void jumpToTarget();

    void setValid(bool valid) { m_Flags = valid ? (m_Flags | kValid) : (m_Flags & ~kValid); }
    void setPartial(bool partial) { m_Flags = partial ? (m_Flags | kPartial) : (m_Flags & ~kPartial); }
    bool isValid() const { return (m_Flags & kValid) != 0; }
    bool isPartial() const { return (m_Flags & kPartial) != 0; }
    bool isStale() const;
    void markStale(bool stale);
    void setChangeSnapshot(uint32_t snapshot) { m_ChangeSnapshot = snapshot; }

    const Vector3f& position() const { return m_Position; }
    const Vector3f& target() const { return m_Target; }
    const dtPolyHandle* path() const { return m_Path; }
    int pathCount() const { return m_PathCount; }
    int capacity() const { return m_Capacity; }
    dtPolyHandle firstPolygon() const { return m_PathCount ? m_Path[0] : 0; }
    dtPolyHandle lastPolygon() const { return m_PathCount ? m_Path[m_PathCount - 1] : 0; }
    void setPosition(const Vector3f& position) { m_Position = position; }
    void setPathCount(int count) { m_PathCount = count; }
    dtPolyHandle* mutablePath() { return m_Path; }

private:
    Vector3f m_Position;
    Vector3f m_Target;
    const dtNavMesh* m_Mesh;
    dtPolyHandle* m_Path;
    int32_t m_PathCount;
    int32_t m_Capacity;
    uint8_t m_Flags;
    uint32_t m_ChangeSnapshot;  // the mesh's change counter when the path was made; 0 = stale
};

// The nearest wall segments around an agent, sorted nearest first, for the velocity sampler.
class dtNearbyWalls
{
public:
    static constexpr int kMaxSegments = 8;

    struct Segment
    {
        Vector3f start;
        Vector3f end;
        float distanceSqr;  // x/z, from the centre
    };

    dtNearbyWalls() { reset(); }
    void reset();
    void insertWall(const Vector3f& start, const Vector3f& end, float distanceSqr);
    void refresh(dtPolyHandle handle, const Vector3f& point, dtNavMeshQuery& query, const dtQueryFilter& filter, float range);

    const Vector3f& centre() const { return m_Centre; }
    int segmentCount() const { return m_Count; }
    const Segment& segment(int i) const { return m_Segments[i]; }

private:
    Vector3f m_Centre;
    Segment m_Segments[kMaxSegments];
    int32_t m_Count;
};
