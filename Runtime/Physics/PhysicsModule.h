#pragma once

// The 3D physics as the rest of the engine reaches it (IPhysics): rigid-body state for network sync, a
// body's velocity for the audio, the world's gravity, collider extents, material and mesh references, and
// the cooking of meshes into SDK meshes.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

class Collider;
class Mesh;
class MemoryStream;
class Rigidbody;

namespace physics
{
class ConvexMesh;
class HeightField;
struct HeightFieldDesc;
class Stream;
class TriangleMesh;
}

// A cooked SDK mesh: a convex one or a triangle one (or neither when cooking or creating failed).
struct CookedMesh
{
    physics::TriangleMesh* triangle = nullptr;
    physics::ConvexMesh* convex = nullptr;
    explicit operator bool() const { return triangle != nullptr || convex != nullptr; }
};

struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

class PhysicsModule : public IPhysics
{
public:
    // Enters the module's record in the module table: its classes (RegisterPhysicsClasses) and its
    // managed calls (kPhysicsInternalCalls).
    static void Register();

    // The managed Collision for the record's side (the other party, the relative velocity and the
    // contact points as that side sees them); null without the engine API's classes.
    ScriptingObjectPtr CreateScriptingCollision(Collision& collision) override;

    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state);
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& state);
    Vector3f GetRigidbodyPointVelocity(Rigidbody& body);
    bool GetOwnRigidbodyVelocity(GameObject& gameObject, Vector3f& velocity) override;
    Vector3f GetGravity() override;
    // Forwards to the skinned cloth.
    void SetSkinnedClothVertexBuffers(SkinnedCloth& cloth, const uint8_t* positions, const uint8_t* normals,
                                      const uint8_t* tangents, int stride, int vertexCount) override;
    // The height of a capsule collider; other colliders have no extent to set.
    void SetColliderExtent(Collider& collider, float extent);
    int GetColliderMaterialReference(Collider& collider);
    // The mesh reference of a mesh collider; 0 for other colliders.
    int GetMeshColliderMeshReference(Collider& collider);

    // Mesh cooking: the mesh's triangles (or its hull when convex), welded, with the 3 x 3 part of the
    // matrix applied when the scale kind is not 0 and the winding flipped when it has the mirroring bit.
    // Needs no SDK; safe on a loading thread.
    bool CookMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, uint8_t scaleKind, physics::Stream& stream);
    CookedMesh CookAndCreateMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, uint8_t scaleKind);
    // A new stream owned by the caller, returned even when cooking failed (then it creates no mesh).
    MemoryStream* CookMeshToMemoryStream(const Mesh& mesh, bool convex);
    CookedMesh CreateMeshFromStream(bool convex, physics::Stream& stream);
    void ReleaseTriangleMesh(physics::TriangleMesh& mesh);
    void ReleaseConvexMesh(physics::ConvexMesh& mesh);
    // Height fields of terrains: null without a kit or for an invalid description (the kit reports it).
    // A field is the kit's only while the kit that made it lives: OwnsHeightField tells.
    physics::HeightField* CreateHeightField(const physics::HeightFieldDesc& desc);
    void ReleaseHeightField(physics::HeightField& field);
    bool OwnsHeightField(const physics::HeightField* field);
    // Deletes a stream (or other kit object) handed out above; null is ignored.
    void ReleaseKitObject(physics::Stream* object);
};
