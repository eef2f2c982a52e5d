/*
 * Keeps a flat list of use-counted cooked meshes and searches it linearly. Acquire finds an entry
 * by mesh id and kind, while Release and GetUseCount know it only by the pointers that were handed
 * out. An entry goes when Release ends its last use, or when ReleaseUnused finds it with no use.
 * Both drop the entry even when there is no physics module to release its meshes.
 */
#include "Runtime/Physics/SharedCookedMeshes.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
bool Same(const CookedMesh& a, const CookedMesh& b) { return a.triangle == b.triangle && a.convex == b.convex; }
}

CookedMesh SharedCookedMeshes::Acquire(const Mesh& mesh, bool convex)
{
    const int id = mesh.GetInstanceID();
    for (Entry& entry : m_Entries)
    {
        // The kind is read from the convex pointer alone, so an entry without one answers a
        // triangle request.
        if (entry.meshInstanceID == id && !entry.retired && (entry.cooked.convex != nullptr) == convex)
        {
            ++entry.uses;
            return entry.cooked;
        }
    }
    auto* module = static_cast<PhysicsModule*>(GetIPhysics());
    if (module == nullptr)
        return CookedMesh();
    // Cooked with an identity matrix, so no collider's scale gets into data that others share.
    Matrix4x4f identity;
    identity.SetIdentity();
    const CookedMesh cooked = module->CookAndCreateMesh(mesh, convex, identity, 0);
    if (!cooked)
        return cooked;
    m_Entries.push_back(Entry{id, false, cooked, 1});
    return cooked;
}

bool SharedCookedMeshes::Release(const CookedMesh& cooked)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (!Same(entry.cooked, cooked))
            continue;
        // Two uses leave one and the mesh stays; an adopted entry still at 0 drops to -1 and is
        // released as well.
        if (--entry.uses > 0)
            return true;
        // The erase invalidates entry, so the code below works from the argument.
        m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(i));
        if (auto* module = static_cast<PhysicsModule*>(GetIPhysics()))
        {
            if (cooked.triangle != nullptr)
                module->ReleaseTriangleMesh(*cooked.triangle);
            if (cooked.convex != nullptr)
                module->ReleaseConvexMesh(*cooked.convex);
        }
        return true;
    }
    return false;
}

void SharedCookedMeshes::Retire(int meshInstanceID)
{
    for (Entry& entry : m_Entries)
    {
        if (entry.meshInstanceID == meshInstanceID)
            entry.retired = true;
    }
}

void SharedCookedMeshes::Adopt(int meshInstanceID, const CookedMesh& cooked, bool retired)
{
    if (cooked)
        m_Entries.push_back(Entry{meshInstanceID, retired, cooked, 0});
}

void SharedCookedMeshes::ReleaseUnused(int meshInstanceID)
{
    auto* module = static_cast<PhysicsModule*>(GetIPhysics());
    for (size_t i = 0; i < m_Entries.size();)
    {
        // A copy, because the entry is erased before its meshes are released. After an erase i
        // stays put, since the next entry has moved into that slot.
        const Entry entry = m_Entries[i];
        if (entry.meshInstanceID != meshInstanceID || entry.uses > 0)
        {
            ++i;
            continue;
        }
        m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(i));
        if (module == nullptr)
            continue;
        if (entry.cooked.triangle != nullptr)
            module->ReleaseTriangleMesh(*entry.cooked.triangle);
        if (entry.cooked.convex != nullptr)
            module->ReleaseConvexMesh(*entry.cooked.convex);
    }
}

int SharedCookedMeshes::GetUseCount(const CookedMesh& cooked) const
{
    for (const Entry& entry : m_Entries)
    {
        if (Same(entry.cooked, cooked))
            return entry.uses;
    }
    return 0;
}

SharedCookedMeshes& GetSharedCookedMeshes()
{
    static SharedCookedMeshes s_Meshes;
    return s_Meshes;
}
