#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <vector>

class dtNavMesh;
class NavMeshObstacle;
struct dtMeshTile;

struct NavMeshCarveBounds
{
    Vector3f min;
    Vector3f max;
};

// The carving of the navigation manager: every carving obstacle as an oriented box, the areas that must
// be restored, and the per-frame update that rebuilds the tiles under moved boxes from the baked data and
// cuts the boxes out of them again. The cut of one tile is the static part below.
class NavMeshCarving
{
public:
    struct Plane
    {
        Vector3f normal;  // unit length; the hull's inside is where every plane's distance is negative
        float distance;
    };

    static const int kMaxHullPlanes = 12;

    // The hull of one box grown by the agent (radius sideways, height downward) plus axis-aligned bevel
    // planes, relative to the tile centre. Returns the plane count, 0 for a degenerate box.
    static int BuildHull(const Matrix4x4f& boxToWorld, const Vector3f& halfExtents, const NavMeshCarveBounds& worldBounds,
                         const Vector3f& tileCentre, float agentRadius, float agentHeight, Plane* planes);

    // Leaves the tile as it was when no box cuts it or the result cannot be stored (too many polygons or
    // vertices for a tile: reported as errors).
    static void CarveTile(const dtMeshTile* tile, dtNavMesh* mesh, int count, const Matrix4x4f* boxToWorld,
                          const Vector3f* halfExtents, const NavMeshCarveBounds* worldBounds);

    struct Entry
    {
        Matrix4x4f boxToWorld;
        Vector3f halfExtents;
        NavMeshCarveBounds worldBounds;
        NavMeshObstacle* obstacle;  // not owned; it keeps this entry's index
    };

    // Lists the obstacle with an empty box; `index` receives its entry index.
    void AddObstacle(NavMeshObstacle& obstacle, int* index);
    // Forgets the entry (its area is restored at the next update); the last entry takes its place and its
    // obstacle's index follows. `index` becomes -1.
    void RemoveObstacle(int* index);
    // Re-shapes the obstacles that changed beyond their move threshold and rebuilds every tile under a
    // changed box or a dirty area: true when at least one tile was restored (and possibly cut).
    bool Update();

    const std::vector<Entry>& GetEntries() const { return m_Entries; }
    const std::vector<NavMeshCarveBounds>& GetDirtyBounds() const { return m_DirtyBounds; }

private:
    std::vector<Entry> m_Entries;
    std::vector<NavMeshCarveBounds> m_DirtyBounds;
};
