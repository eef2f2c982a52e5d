/*
 * Builds, replaces and releases the collision shape made from a mesh asset. Create obtains a
 * cooked mesh, from the shared cache for an unscaled transform and by a private cook otherwise,
 * links the collider into the mesh's users and lets BuildShape make the shape. CleanupShape takes
 * this apart again and returns the cooked mesh to the source it came from, which m_SharedMesh
 * remembers; that flag must therefore not change while a shape exists. m_BuiltMeshID holds the
 * mesh that the last Create worked from, so that SetMesh can skip a needless rebuild.
 */
#include "Runtime/Physics/MeshCollider.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SharedCookedMeshes.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Loading/UnusedAssetCollector.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Transform.h"

MeshCollider::MeshCollider(MemoryLabel label) : Collider(label), m_MeshUser(this) {}

// Once the base destructor runs, a virtual call no longer reaches this class's CleanupShape, so
// the cooked mesh has to be released here.
MeshCollider::~MeshCollider()
{
    // The private cooked mesh goes with the shape; the base destructor then finds nothing left.
    MeshCollider::CleanupShape();
}

void MeshCollider::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &MeshCollider::RegisterClass, &MeshCollider::InitializeClass, nullptr, nullptr);
}

void MeshCollider::RegisterClass()
{
    RegisterClassAfterBase<MeshCollider, Collider>(&ProduceObjectOfClass<MeshCollider>, false);
}

void MeshCollider::InitializeClass()
{
    // The unused-asset collector follows the game object, the physics material and the mesh.
    RegisterUnusedAssetReferenceReader(kClassID, [](Object& object, UnusedAssetMarkFunction* mark, void* collector) {
        const MeshCollider& collider = static_cast<const MeshCollider&>(object);
        mark(collector, collider.GetGameObjectInstanceID());
        mark(collector, collider.GetMaterialReference());
        mark(collector, collider.GetMeshReference());
    });
    RegisterMessageCallback(kClassID, kDidDeleteMesh, &MeshCollider::OnMeshDeleted, kClassIDMesh);
    RegisterMessageCallback(kClassID, kDidModifyMesh, &MeshCollider::OnMeshModified, kMessageParameterNone);
}

// CleanupShape leaves m_Mesh and m_BuiltMeshID alone; only the link, the shape and its cooked mesh
// go.
void MeshCollider::OnMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->CleanupShape();
}

// Retires by m_BuiltMeshID and not by m_Mesh, because SetMesh on a disabled collider moves the
// reference without building, and the two can then differ.
void MeshCollider::OnMeshModified(Object* receiver, int, MessageData&)
{
    // The shape keeps what it was built from; later unscaled users cook the changed mesh.
    GetSharedCookedMeshes().Retire(static_cast<MeshCollider*>(receiver)->m_BuiltMeshID);
}

IMPLEMENT_OBJECT_TRANSFER(MeshCollider)

template<class TransferFunction>
void MeshCollider::TransferFields(TransferFunction& transfer)
{
    Collider::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

void MeshCollider::ResetToDefaults()
{
    GameObject* gameObject = GetGameObjectPtr();
    // A mesh that is already assigned survives the reset; only an empty reference is filled from
    // the mesh filter beside the collider.
    if (m_Mesh.GetInstanceID() == 0 && gameObject != nullptr)
    {
        if (auto* filter = static_cast<MeshFilter*>(gameObject->FindComponentDerivedFrom(MeshFilter::kClassID)))
        {
            const int reference = filter->GetSharedMeshReference().GetInstanceID();
            // m_Mesh is 0 at this point, so this skips a filter that has no mesh either.
            if (reference != m_Mesh.GetInstanceID())
            {
                m_Mesh.SetInstanceID(reference);
                if (IsActiveAndEnabled())
                    Create(nullptr);
            }
        }
    }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

void MeshCollider::PostLoad(int awakeMode)
{
    // Loading can rewrite the fields under an existing shape, so each one is compared with what
    // the shape was really built with.
    if (m_Shape != nullptr)
    {
        if ((m_Shape->GetConvexMesh() != nullptr) != m_Convex)
            Create(nullptr);
        // The rebuild above may have ended without a shape, hence the second null test. If it
        // succeeded, the new shape already has the current smooth setting and is not built twice.
        if (m_Shape != nullptr &&
            ((m_Shape->GetMeshFlags() & physics::kMeshSmoothSphereCollisions) != 0) != m_SmoothSphereCollisions)
            Create(nullptr);
        SetMesh(m_Mesh.GetInstanceID());
    }
    Collider::PostLoad(awakeMode);
}

void MeshCollider::SetMesh(int meshInstanceID)
{
    // The test is against the mesh last built from: PostLoad passes m_Mesh's own ID, and comparing
    // that with m_Mesh would never find a difference.
    if (meshInstanceID == m_BuiltMeshID)
        return;
    m_Mesh.SetInstanceID(meshInstanceID);
    // A disabled collider gets its shape when it is enabled.
    if (IsActiveAndEnabled())
        Create(nullptr);
}

// The pointers are read from the live shape, so a caller that wants to keep them must ask before
// the shape is dropped.
CookedMesh MeshCollider::GetCookedMesh() const
{
    CookedMesh cooked;
    if (m_Shape != nullptr)
    {
        cooked.triangle = m_Shape->GetTriangleMesh();
        cooked.convex = m_Shape->GetConvexMesh();
    }
    return cooked;
}

void MeshCollider::Create(Rigidbody* ignoreRigidbody)
{
    // The old cooked mesh has to go back while m_SharedMesh still describes it; the flag is
    // overwritten further down.
    if (m_Shape != nullptr)
        CleanupShape();
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
    {
        m_BuiltMeshID = 0;
        return;
    }
    // Recorded before the checks below, so a mesh without geometry also counts as the one built
    // from.
    m_BuiltMeshID = mesh->GetInstanceID();
    if (mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return;
    auto* module = static_cast<PhysicsModule*>(GetIPhysics());
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (module == nullptr || transform == nullptr)
        return;
    Matrix4x4f scaleMatrix;
    const uint8_t scaleKind = transform->CalculateWorldMatrixAndScaleKind(scaleMatrix);
    CookedMesh cooked;
    m_SharedMesh = scaleKind == kNoScaleTransform;
    if (m_SharedMesh)
        cooked = GetSharedCookedMeshes().Acquire(*mesh, m_Convex);
    else
        cooked = module->CookAndCreateMesh(*mesh, m_Convex, scaleMatrix, scaleKind);
    if (!cooked)
        return;
    mesh->GetObjectUsers().PushBack(m_MeshUser);
    BuildShape(cooked, ignoreRigidbody);
    if (m_Shape == nullptr)
    {
        // The shape was refused (reported by the base): nothing may keep the cooked mesh.
        m_MeshUser.Unlink();
        ReleaseCookedMesh(cooked);
    }
}

void MeshCollider::BuildShape(const CookedMesh& cooked, Rigidbody* ignoreRigidbody)
{
    if (!cooked)
        return;
    physics::ShapeDesc desc;
    // The type follows from the cooked mesh and not from m_Convex, which may have been set since
    // the cook when Recreate comes here.
    if (cooked.convex != nullptr)
    {
        desc.type = physics::kShapeConvex;
        desc.convexMesh = cooked.convex;
    }
    else
    {
        desc.type = physics::kShapeTriangleMesh;
        desc.triangleMesh = cooked.triangle;
    }
    desc.meshFlags = m_SmoothSphereCollisions ? physics::kMeshSmoothSphereCollisions : 0u;
    FinalizeCreate(desc, true, ignoreRigidbody);
}

void MeshCollider::ReleaseCookedMesh(const CookedMesh& cooked)
{
    // Other colliders may be using a shared mesh, so it goes back to the cache and must not be
    // released through the module.
    if (m_SharedMesh)
    {
        GetSharedCookedMeshes().Release(cooked);
        return;
    }
    auto* module = static_cast<PhysicsModule*>(GetIPhysics());
    if (module == nullptr)
        return;
    if (cooked.triangle != nullptr)
        module->ReleaseTriangleMesh(*cooked.triangle);
    if (cooked.convex != nullptr)
        module->ReleaseConvexMesh(*cooked.convex);
}

void MeshCollider::CleanupShape()
{
    // Unlinking comes before the shape test so that it also happens when there is no shape.
    m_MeshUser.Unlink();
    if (m_Shape == nullptr)
        return;
    // Order matters: the pointers are saved while the shape still has them, and the cooked mesh is
    // released only after the shape that uses it.
    const CookedMesh cooked = GetCookedMesh();
    Collider::CleanupShape();
    ReleaseCookedMesh(cooked);
}

void MeshCollider::Recreate()
{
    if (m_Shape == nullptr)
        return;
    // The cooked mesh and the link to the mesh carry over to the new shape.
    const CookedMesh cooked = GetCookedMesh();
    // The base version is named on purpose: this class's override would release the cooked mesh
    // that BuildShape needs next.
    Collider::CleanupShape();
    BuildShape(cooked, nullptr);
    if (m_Shape == nullptr)
    {
        m_MeshUser.Unlink();
        ReleaseCookedMesh(cooked);
    }
}

// Private cooked vertices contain the scale, so a new scale needs a new cook and may also switch
// between shared and private data.
void MeshCollider::ScaleChanged() { Create(nullptr); }

void MeshCollider::TransformChanged(int changeMask)
{
    Collider::TransformChanged(changeMask);
    if (m_Shape == nullptr)
    {
        if (IsActiveAndEnabled())
            Create(nullptr);
        return;
    }
    if (Rigidbody* body = GetRigidbody())
    {
        PlaceShapeOnBody(*body);
        // The mass depends on where the collider sits relative to the body. If both are on one
        // game object they move together, and only a scale change matters.
        if ((changeMask & kScaleChanged) != 0 || body->GetGameObjectPtr() != GetGameObjectPtr())
            UpdateRigidbodyMass();
    }
    else
        SetStaticPose();
    if ((changeMask & kScaleChanged) != 0)
        ScaleChanged();
}
