/*
 * Cooks a mesh's collision shapes ahead of their first use and passes them to the shared cache.
 * CookThreaded leaves cooked streams in the mesh's MeshCollisionData, FinishLoad turns them into
 * kit shapes, MeshChanged marks earlier results as stale and MeshDestroyed drops what remains. The
 * record carries the state from call to call, so a stream pointer in it is cleared whenever its
 * stream is consumed.
 */
#include "Runtime/Physics/MeshCollisionCooking.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/SharedCookedMeshes.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
PhysicsModule* CookingModule()
{
    return static_cast<PhysicsModule*>(GetIPhysics());
}

// Turns a cooked stream into a shape for the shared cache and frees the stream.
void MakeSharedShape(PhysicsModule& module, const Mesh& mesh, MeshCollisionData& data, void*& stream, bool convex)
{
    if (stream == nullptr)
        return;
    auto* cooked = static_cast<MemoryStream*>(stream);
    // Cleared before shape creation can fail, so the record does not keep a pointer to the stream
    // released below.
    stream = nullptr;
    const CookedMesh shape = module.CreateMeshFromStream(convex, *cooked);
    module.ReleaseKitObject(cooked);
    if (!shape)
        return;
    GetSharedCookedMeshes().Adopt(mesh.GetInstanceID(), shape, data.dirty);
    data.hasSharedShapes = true;
    data.sharedShapesID = mesh.GetInstanceID();
}

void FreeStream(PhysicsModule* module, void*& stream)
{
    if (stream == nullptr)
        return;
    auto* cooked = static_cast<MemoryStream*>(stream);
    stream = nullptr;
    // The other callers return early without a module; only MeshDestroyed can arrive here with
    // none, and the stream is then deleted directly.
    if (module != nullptr)
        module->ReleaseKitObject(cooked);
    else
        delete cooked;
}
}

void PhysicsMeshCollisionCooking::CookThreaded(const Mesh& mesh, MeshCollisionData& data)
{
    PhysicsModule* module = CookingModule();
    if (module == nullptr)
        return;
    // A second load before the first was finished replaces its streams.
    if ((mesh.GetMeshUsageFlags() & MeshCollisionData::kCookTriangles) != 0)
    {
        FreeStream(module, data.triangleStream);
        data.triangleStream = module->CookMeshToMemoryStream(mesh, false);
    }
    if ((mesh.GetMeshUsageFlags() & MeshCollisionData::kCookConvex) != 0)
    {
        FreeStream(module, data.convexStream);
        data.convexStream = module->CookMeshToMemoryStream(mesh, true);
    }
}

void PhysicsMeshCollisionCooking::FinishLoad(const Mesh& mesh, MeshCollisionData& data, int awakeMode)
{
    // Bit 1 clear marks waiting streams dirty, bit 2 set makes the shapes: mode 2 does both, mode
    // 3 makes them unmarked, and mode 0 marks them and leaves them waiting.
    if ((awakeMode & 1) == 0 && (data.triangleStream != nullptr || data.convexStream != nullptr))
        data.dirty = true;
    if ((awakeMode & 2) == 0)
        return;
    PhysicsModule* module = CookingModule();
    if (module == nullptr)
        return;
    MakeSharedShape(*module, mesh, data, data.triangleStream, false);
    MakeSharedShape(*module, mesh, data, data.convexStream, true);
}

void PhysicsMeshCollisionCooking::MeshChanged(const Mesh& mesh, MeshCollisionData& data)
{
    // Only what was cooked before the change goes stale.
    if (!data.hasSharedShapes && data.triangleStream == nullptr && data.convexStream == nullptr)
        return;
    // Waiting streams carry this mark until MakeSharedShape passes it to the cache; shapes already
    // there are retired directly.
    data.dirty = true;
    GetSharedCookedMeshes().Retire(mesh.GetInstanceID());
}

void PhysicsMeshCollisionCooking::MeshDestroyed(const Mesh&, MeshCollisionData& data)
{
    PhysicsModule* module = CookingModule();
    FreeStream(module, data.triangleStream);
    FreeStream(module, data.convexStream);
    // Uses the ID noted when the shapes were adopted, since the cache knows them by that one.
    if (data.hasSharedShapes)
        GetSharedCookedMeshes().ReleaseUnused(data.sharedShapesID);
    data.hasSharedShapes = false;
    data.sharedShapesID = 0;
}
