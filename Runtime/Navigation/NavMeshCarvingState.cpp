// The carving state's bookkeeping and per-frame update; the cut of one tile is in the core.

#include "Runtime/Navigation/Core/NavMeshCarving.h"

#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
// The world bounds of the box (centred on its origin, with the half extents) through its matrix, from
// all eight corners.
NavMeshCarveBounds CarveBoxWorldBounds(const Matrix4x4f& boxToWorld, const Vector3f& halfExtents)
{
    NavMeshCarveBounds bounds;
    bounds.min = Vector3f(INFINITY, INFINITY, INFINITY);
    bounds.max = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f local((corner & 1) ? halfExtents.x : -halfExtents.x, (corner & 2) ? halfExtents.y : -halfExtents.y,
                             (corner & 4) ? halfExtents.z : -halfExtents.z);
        const Vector3f p = boxToWorld.MultiplyPoint3(local);
        bounds.min = Vector3f(std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z));
        bounds.max = Vector3f(std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z));
    }
    return bounds;
}

// Boxes that only touch do not overlap.
bool CarveBoundsOverlap(const NavMeshCarveBounds& a, const NavMeshCarveBounds& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(a.min[axis] < b.max[axis] && b.min[axis] < a.max[axis]))
            return false;
    return true;
}
}  // namespace

void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int* index)
{
    Entry entry;  // a zero box until the first update shapes it
    entry.halfExtents = Vector3f(0, 0, 0);
    entry.worldBounds = NavMeshCarveBounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    entry.obstacle = &obstacle;
    *index = int(m_Entries.size());
    m_Entries.push_back(entry);
}

void NavMeshCarving::RemoveObstacle(int* index)
{
    const int removed = *index;
    if (removed < 0 || removed >= int(m_Entries.size()))
        return;
    m_DirtyBounds.push_back(m_Entries[size_t(removed)].worldBounds);
    m_Entries[size_t(removed)] = m_Entries.back();
    m_Entries.pop_back();
    if (removed < int(m_Entries.size()))
        m_Entries[size_t(removed)].obstacle->CarvingIndexSlot() = removed;
    *index = -1;
}

bool NavMeshCarving::Update()
{
    NavMeshSettings* settings = GetNavMeshSettings();
    NavMesh* asset = settings != nullptr ? settings->GetNavMesh() : nullptr;
    if (asset == nullptr)
        return false;

    std::vector<int> changed;
    for (size_t j = 0; j < m_Entries.size(); ++j)
    {
        Entry& entry = m_Entries[j];
        if (!entry.obstacle->NeedsCarveUpdate())
            continue;
        m_DirtyBounds.push_back(entry.worldBounds);
        entry.obstacle->ComputeCarveShape(entry.boxToWorld, entry.halfExtents);
        entry.worldBounds = CarveBoxWorldBounds(entry.boxToWorld, entry.halfExtents);
        changed.push_back(int(j));
    }
    if (changed.empty() && m_DirtyBounds.empty())
        return false;

    dtNavMesh* mesh = settings->GetRuntimeNavMesh();
    if (mesh == nullptr)
        return false;  // the dirty areas wait for a mesh

    int rebuilt = 0;
    std::vector<int> collected;
    std::vector<Matrix4x4f> boxes;
    std::vector<Vector3f> extents;
    std::vector<NavMeshCarveBounds> bounds;
    // Every slot is visited (not only the first attached-tile-count ones), so that a slot left empty by a
    // failed restore does not hide the slots after it.
    for (int slot = 0; slot < mesh->slotCount(); ++slot)
    {
        const dtMeshTile* tile = mesh->tileBySlot(slot);
        if (tile->header == nullptr)
            continue;
        const dtTileHeader& header = *tile->header;
        const float r = header.walkableRadius;
        const NavMeshCarveBounds tileBox{Vector3f(header.boundsMin[0] - r, header.boundsMin[1], header.boundsMin[2] - r),
                                         Vector3f(header.boundsMax[0] + r, header.boundsMax[1] + r, header.boundsMax[2] + r)};
        bool touched = false;
        for (int j : changed)
            touched = touched || CarveBoundsOverlap(m_Entries[size_t(j)].worldBounds, tileBox);
        if (!touched)
            for (const NavMeshCarveBounds& dirty : m_DirtyBounds)
                touched = touched || CarveBoundsOverlap(dirty, tileBox);
        if (!touched)
            continue;

        collected.clear();
        for (size_t j = 0; j < m_Entries.size(); ++j)
            if (CarveBoundsOverlap(m_Entries[j].worldBounds, tileBox))
                collected.push_back(int(j));
        // Sorted by place, then the larger box first: the same obstacles cut the same tile in any order.
        std::sort(collected.begin(), collected.end(), [this](int a, int b) {
            const Entry& ea = m_Entries[size_t(a)];
            const Entry& eb = m_Entries[size_t(b)];
            const Vector3f ta = ea.boxToWorld.GetPosition(), tb = eb.boxToWorld.GetPosition();
            if (ta.x != tb.x)
                return ta.x < tb.x;
            if (ta.z != tb.z)
                return ta.z < tb.z;
            if (ta.y != tb.y)
                return ta.y < tb.y;
            return SqrMagnitude(ea.halfExtents) > SqrMagnitude(eb.halfExtents);
        });
        boxes.clear();
        extents.clear();
        bounds.clear();
        for (int j : collected)
        {
            boxes.push_back(m_Entries[size_t(j)].boxToWorld);
            extents.push_back(m_Entries[size_t(j)].halfExtents);
            bounds.push_back(m_Entries[size_t(j)].worldBounds);
        }

        // Counted even when the restore fails: the slot is then empty, and what stood on its old tile (links,
        // agents) must be placed again all the same.
        ++rebuilt;
        if (NavStatusFailed(mesh->reloadTileFromSet(asset->GetMeshData(), asset->GetMeshDataSize(), slot)))
            continue;
        // A tile under a changed box always collects that box; one under dirty areas alone is carved by
        // whatever still overlaps it, or only restored.
        if (!collected.empty())
            CarveTile(mesh->tileBySlot(slot), mesh, int(collected.size()), boxes.data(), extents.data(), bounds.data());
    }
    m_DirtyBounds.clear();
    return rebuilt > 0;
}
