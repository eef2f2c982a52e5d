#pragma once

// The cooked SDK meshes that unscaled mesh colliders share: one convex and one triangle mesh per mesh
// asset, cooked on the first use and released with the last. A mesh that changes while its cooked data
// is in use has that data retired: its present users keep it, the next user cooks the changed mesh.
// Main thread only.

#include "Runtime/Physics/PhysicsModule.h"

#include <vector>

class SharedCookedMeshes
{
public:
    // The mesh's shared cooked mesh of the kind, cooked and created when none is current; a use is
    // counted. Empty when cooking fails (nothing is counted).
    CookedMesh Acquire(const Mesh& mesh, bool convex);
    // Ends a use of a mesh from Acquire; the last use releases it from the SDK. False for a mesh this
    // cache did not hand out.
    bool Release(const CookedMesh& cooked);
    // The mesh changed: its current cooked meshes are handed to no further user.
    void Retire(int meshInstanceID);
    // Takes a cooked mesh made ahead of its first user (while the mesh loaded), with no use counted;
    // a retired one is never handed out.
    void Adopt(int meshInstanceID, const CookedMesh& cooked, bool retired);
    // The mesh goes: its cooked meshes that no user holds are released.
    void ReleaseUnused(int meshInstanceID);
    // The SDK went away with every mesh it made: nothing is released.
    void Forget() { m_Entries.clear(); }

    // The uses counted for a cooked mesh (0 when unknown).
    int GetUseCount(const CookedMesh& cooked) const;
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        int meshInstanceID = 0;
        bool retired = false;
        CookedMesh cooked;
        int uses = 0;
    };
    std::vector<Entry> m_Entries;
};

SharedCookedMeshes& GetSharedCookedMeshes();
