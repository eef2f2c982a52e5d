#pragma once

// The physics side of a mesh's collision record: cooks the shapes that the mesh's usage flags ask for
// on the loading thread, makes them on the main thread once the mesh is integrated and hands them to the
// shared cache, where the first unscaled mesh collider of the mesh finds them.

#include "Runtime/Meshes/MeshCollisionData.h"

class PhysicsMeshCollisionCooking : public IMeshCollisionCooking
{
public:
    void CookThreaded(const Mesh& mesh, MeshCollisionData& data) override;
    void FinishLoad(const Mesh& mesh, MeshCollisionData& data, int awakeMode) override;
    void MeshChanged(const Mesh& mesh, MeshCollisionData& data) override;
    void MeshDestroyed(const Mesh& mesh, MeshCollisionData& data) override;
};
