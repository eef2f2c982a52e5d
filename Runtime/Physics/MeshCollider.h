#pragma once

// A collider whose shape is a mesh asset: its convex hull or its triangles. Unscaled colliders use the
// mesh's shared cooked data (SharedCookedMeshes); a collider under any scale cooks a private copy with
// the scale in its vertices and releases it with its shape. While shaped, the collider is linked into
// the mesh's users: deleting the mesh releases the shape, and a change of the mesh retires the shared
// cooked data for later users (the present shape keeps its data until it is created again).

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Physics/PhysicsModule.h"

class MeshCollider : public Collider
{
public:
    VORNA_ENGINE_CLASS(MeshCollider)

    explicit MeshCollider(MemoryLabel label);
    ~MeshCollider() override;
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void CleanupShape() override;
    void Recreate() override;
    void TransformChanged(int changeMask) override;

    int GetMeshReference() const { return m_Mesh.GetInstanceID(); }
    // Stores the reference and re-creates the shape unless it names the mesh the shape was built from.
    void SetMesh(int meshInstanceID);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex) { m_Convex = convex; }
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    void SetSmoothSphereCollisions(bool smooth) { m_SmoothSphereCollisions = smooth; }

    // The cooked mesh of the shape (empty without one) and whether it is the mesh's shared data.
    CookedMesh GetCookedMesh() const;
    bool UsesSharedMesh() const { return m_Shape != nullptr && m_SharedMesh; }
    int GetBuiltMeshID() const { return m_BuiltMeshID; }
    bool IsLinkedToMesh() const { return m_MeshUser.IsLinked(); }

private:
    void BuildShape(const CookedMesh& cooked, Rigidbody* ignoreRigidbody);
    void ReleaseCookedMesh(const CookedMesh& cooked);
    static void OnMeshDeleted(Object* receiver, int, MessageData&);
    static void OnMeshModified(Object* receiver, int, MessageData&);

    bool m_SmoothSphereCollisions = false;
    bool m_Convex = false;
    PPtr<Mesh> m_Mesh;
    int m_BuiltMeshID = 0;
    bool m_SharedMesh = false;
    MeshUserNode m_MeshUser;
};
