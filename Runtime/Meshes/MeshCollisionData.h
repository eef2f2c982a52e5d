#pragma once

// What a mesh keeps of the physics shapes cooked from it while it loads. The physics module cooks on the
// loading thread when the mesh's usage flags ask for it (4 a triangle shape, 2 a convex one) and makes
// the shapes on the main thread once the mesh is integrated; meshes sit below physics, so they reach it
// through an install slot and keep the cooked data as opaque pointers.

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdint>

class Mesh;

struct MeshCollisionData
{
    enum UsageFlags
    {
        kCookConvex = 2,
        kCookTriangles = 4,
    };

    // Cooked streams between the loading thread and the main thread; owned by the physics module.
    void* triangleStream = nullptr;
    void* convexStream = nullptr;
    // Shapes made from this mesh wait in the physics module's shared cache, under this instance ID (kept
    // here: a mesh being destroyed may have lost its ID by then).
    bool hasSharedShapes = false;
    int32_t sharedShapesID = 0;
    // The mesh changed (or was loaded again) while shapes existed: they no longer describe it.
    bool dirty = false;
};

class IMeshCollisionCooking
{
public:
    virtual ~IMeshCollisionCooking() = default;
    // Loading thread, while the main thread cannot see the mesh: writes only the mesh's record.
    virtual void CookThreaded(const Mesh& mesh, MeshCollisionData& data) = 0;
    // Main thread, from the mesh's PostLoad.
    virtual void FinishLoad(const Mesh& mesh, MeshCollisionData& data, int awakeMode) = 0;
    // Main thread: the mesh's positions or indices changed; streams or shapes cooked before no longer
    // describe it.
    virtual void MeshChanged(const Mesh& mesh, MeshCollisionData& data) = 0;
    // Main thread: the mesh goes; shapes that no collider took and pending streams are released.
    virtual void MeshDestroyed(const Mesh& mesh, MeshCollisionData& data) = 0;
};

extern InstallSlot<IMeshCollisionCooking> gMeshCollisionCooking;
