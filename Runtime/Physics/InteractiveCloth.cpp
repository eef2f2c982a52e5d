/*
 * Keeps a cloth component's tuning values in step with a live kit cloth. Each setter checks its
 * value, stores it, marks the object dirty on a change and then passes it to the kit cloth if
 * there is one. Create builds that cloth from the stored fields, and the density and tear setters
 * call it again for changes they can't apply in place. Tearing is noticed by FixedUpdate and
 * UpdateMeshData, after which m_Torn keeps pressure off until Create clears it.
 */
#include "Runtime/Physics/InteractiveCloth.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/ClothRenderer.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Serialize/MathTransfer.h"

namespace
{
// A refused value is reported and replaced by 0 or 1 (0 itself may be outside the range).
float CheckInteractiveClothRange(float value, bool zeroAllowed, bool oneIsMax)
{
    // With zeroAllowed false, 0 is refused as well, so density 0 is reported while friction 0
    // passes.
    if (zeroAllowed ? value < 0.0f : value <= 0.0f)
    {
        LogDiagnostic(zeroAllowed ? "value must be greater than or equal to 0" : "value must be greater than 0", 0,
                      __FILE__, __LINE__, kLogModeError, 0, 0);
        return 0.0f;
    }
    if (oneIsMax && value > 1.0f)
    {
        LogDiagnostic("value must be smaller than or equal to 1", 0, __FILE__, __LINE__, kLogModeError, 0, 0);
        return 1.0f;
    }
    return value;
}
}

namespace Vorna
{
// These defaults are repeated in ResetToDefaults; a change to one has to be made in both.
InteractiveCloth::InteractiveCloth(MemoryLabel label)
    : Cloth(label),
      m_Friction(0.5f),
      m_Density(1.0f),
      m_Pressure(0.0f),
      m_CollisionResponse(0.0f),
      m_AttachmentTearFactor(0.5f),
      m_AttachmentResponse(0.2f),
      m_TearFactor(0.0f)
{
}

InteractiveCloth::~InteractiveCloth() = default;

void InteractiveCloth::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &InteractiveCloth::RegisterClass, nullptr, nullptr, nullptr);
}

void InteractiveCloth::RegisterClass()
{
    RegisterClassAfterBase<InteractiveCloth, Cloth>(&ProduceObjectOfClass<InteractiveCloth>, false);
}

IMPLEMENT_OBJECT_TRANSFER(InteractiveCloth)

template<class TransferFunction>
void InteractiveCloth::TransferFields(TransferFunction& transfer)
{
    // The base fields come first. Order and name strings together define the stored form, so
    // changing them affects existing data. m_Torn and m_MeshInUse are run-time state and are left
    // out.
    Cloth::TransferFields(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Pressure, "m_Pressure");
    transfer.Transfer(m_CollisionResponse, "m_CollisionResponse");
    transfer.Transfer(m_AttachmentTearFactor, "m_AttachmentTearFactor");
    transfer.Transfer(m_AttachmentResponse, "m_AttachmentResponse");
    transfer.Transfer(m_TearFactor, "m_TearFactor");
    transfer.Transfer(m_AttachedColliders, "m_AttachedColliders");
}

void InteractiveCloth::ResetToDefaults()
{
    Cloth::ResetToDefaults();
    m_Friction = 0.5f;
    m_Density = 1.0f;
    m_Pressure = 0.0f;
    m_CollisionResponse = 0.0f;
    m_AttachmentTearFactor = 0.5f;
    m_AttachmentResponse = 0.2f;
    m_TearFactor = 0.0f;
}

void InteractiveCloth::SetFriction(float value)
{
    value = CheckInteractiveClothRange(value, true, true);
    // Dirty marking depends on a real change, but the kit call below is made regardless: PostLoad
    // passes the field's own value, which compares equal and still has to reach the kit cloth.
    if (value != m_Friction)
    {
        m_Friction = value;
        MarkDirty();
    }
    if (m_Cloth != nullptr)
        m_Cloth->SetFriction(value);
}

void InteractiveCloth::SetDensity(float value)
{
    value = CheckInteractiveClothRange(value, false, false);
    if (value != m_Density)
    {
        m_Density = value;
        MarkDirty();
    }
    // The density is fixed when the kit cloth is made.
    if (m_Cloth != nullptr && m_Density != m_Cloth->GetDensity())
        Create();
}

void InteractiveCloth::SetPressure(float value)
{
    value = CheckInteractiveClothRange(value, true, false);
    if (value != m_Pressure)
    {
        m_Pressure = value;
        MarkDirty();
    }
    if (m_Cloth == nullptr)
        return;
    // A torn cloth gets no pressure however high the value. The value is still stored, so the next
    // Create, which clears m_Torn, applies it.
    if (value > 0.0f && !m_Torn)
    {
        m_Cloth->SetPressure(value);
        SetKitFlag(physics::kClothPressure, true);
    }
    else
        SetKitFlag(physics::kClothPressure, false);
}

void InteractiveCloth::SetCollisionResponse(float value)
{
    value = CheckInteractiveClothRange(value, true, false);
    if (value != m_CollisionResponse)
    {
        m_CollisionResponse = value;
        MarkDirty();
    }
    if (m_Cloth == nullptr)
        return;
    if (value > 0.0f)
    {
        m_Cloth->SetCollisionResponseCoefficient(value);
        SetKitFlag(physics::kClothTwoWayCollision, true);
    }
    else
        SetKitFlag(physics::kClothTwoWayCollision, false);
}

void InteractiveCloth::SetTearFactor(float value)
{
    value = CheckInteractiveClothRange(value, true, false);
    if (value != m_TearFactor)
    {
        m_TearFactor = value;
        MarkDirty();
    }
    if (m_Cloth == nullptr)
        return;
    // Turning tearing on or off needs a rebuild, since Create picks the mesh setup by it. From 0
    // to 0.5 the flag is missing and Create runs; from 0.5 to 0.8 the live cloth is just given
    // 1.8.
    if ((value > 0.0f) != ((m_Cloth->GetFlags() & physics::kClothTearable) != 0))
        Create();
    else if (value > 0.0f)
        m_Cloth->SetTearFactor(value + 1.0f);
}

void InteractiveCloth::SetAttachmentTearFactor(float value)
{
    value = CheckInteractiveClothRange(value, true, false);
    if (value != m_AttachmentTearFactor)
    {
        m_AttachmentTearFactor = value;
        MarkDirty();
    }
    if (m_Cloth != nullptr && value > 0.0f)
        m_Cloth->SetAttachmentTearFactor(value + 1.0f);
}

void InteractiveCloth::SetAttachmentResponse(float value)
{
    value = CheckInteractiveClothRange(value, true, true);
    if (value != m_AttachmentResponse)
    {
        m_AttachmentResponse = value;
        MarkDirty();
    }
    if (m_Cloth != nullptr)
        m_Cloth->SetAttachmentResponseCoefficient(value);
}

void InteractiveCloth::AttachToCollider(Collider* collider, bool tearable, bool twoWay)
{
    if (collider == nullptr || m_Cloth == nullptr)
        return;
    // The collider is asked to create itself before its shape is read, as the shape may not exist
    // yet. The pin goes to the live cloth only: it isn't added to m_AttachedColliders, so Create
    // restores it only if the caller lists it there.
    collider->EnsureCreated();
    physics::Shape* shape = collider->GetShape();
    if (shape == nullptr)
        return;
    m_Cloth->AttachToShape(*shape, (twoWay ? physics::kClothAttachmentTwoWay : 0u) |
                                       (tearable ? physics::kClothAttachmentTearable : 0u));
    MarkDirty();
}

void InteractiveCloth::PostLoad(int awakeMode)
{
    if (m_Cloth != nullptr)
    {
        // A different mesh needs a new cloth, made before the values are applied. SetTearFactor
        // and SetDensity may rebuild it again; Create reads all the tuning fields, so values sent
        // earlier are not lost.
        if (m_Mesh.GetInstanceID() != m_MeshInUse)
            Create();
        SetFriction(m_Friction);
        SetPressure(m_Pressure);
        SetCollisionResponse(m_CollisionResponse);
        SetAttachmentTearFactor(m_AttachmentTearFactor);
        SetAttachmentResponse(m_AttachmentResponse);
        SetTearFactor(m_TearFactor);
        SetDensity(m_Density);
    }
    Cloth::PostLoad(awakeMode);
}

void InteractiveCloth::FixedUpdate()
{
    Cloth::FixedUpdate();
    // The step that follows moves the cloth: the renderer's culling bounds must follow it.
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && m_Cloth != nullptr)
        if (auto* renderer = static_cast<ClothRenderer*>(gameObject->FindComponentDerivedFrom(ClothRenderer::kClassID)))
            renderer->MarkBoundsDirty();
    // More kit vertices than particles means the cloth has split: 100 particles with 101 vertices
    // is torn.
    if (m_Cloth != nullptr && m_SdkVertexCount > m_ParticleCount)
    {
        m_Torn = true;
        SetKitFlag(physics::kClothPressure, false);
    }
}

void InteractiveCloth::UpdateMeshData()
{
    // Repeats the test from FixedUpdate, so a tear is also caught when the mesh data is refreshed
    // first.
    if (m_SdkVertexCount > m_ParticleCount)
    {
        m_Torn = true;
        SetKitFlag(physics::kClothPressure, false);
    }
    Cloth::UpdateMeshData();
}

void InteractiveCloth::Sleep()
{
    Cloth::Sleep();
    // The two flags go together: WakeUp has to clear the same pair.
    SetKitFlag(physics::kClothStatic | physics::kClothDisableCollision, true);
}

void InteractiveCloth::WakeUp()
{
    Cloth::WakeUp();
    SetKitFlag(physics::kClothStatic | physics::kClothDisableCollision, false);
}

void InteractiveCloth::Create()
{
    Cleanup();
    m_MeshInUse = m_Mesh.GetInstanceID();
    if (GetMesh() == nullptr)
        return;
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // The new cloth starts whole, so pressure is allowed again.
    m_Torn = false;
    if (!SetupMeshData(true, false, m_TearFactor > 0.0f ? 2 : 1))
        return;
    physics::ClothDesc desc;
    physics::ClothMesh* mesh = FillClothDesc(desc, true);
    if (mesh == nullptr)
        return;
    desc.density = m_Density;
    desc.friction = m_Friction;
    desc.pressure = m_Pressure;
    // The kit factor is the stored one plus 1, so 0.5 becomes 1.5. With 0 the description keeps
    // its default and the tearable flag is not added.
    if (m_TearFactor > 0.0f)
        desc.tearFactor = m_TearFactor + 1.0f;
    desc.collisionResponseCoefficient = m_CollisionResponse;
    desc.attachmentTearFactor = m_AttachmentTearFactor + 1.0f;
    desc.attachmentResponseCoefficient = m_AttachmentResponse;
    if (m_Pressure > 0.0f)
        desc.flags |= physics::kClothPressure;
    if (m_CollisionResponse > 0.0f)
        desc.flags |= physics::kClothTwoWayCollision;
    if (m_TearFactor > 0.0f)
        desc.flags |= physics::kClothTearable;
    AdoptKitCloth(scene->CreateCloth(desc), scene, mesh);
    if (m_Cloth == nullptr)
        return;
    // The kit's pins belonged to the previous cloth, so the stored list is applied to each new
    // one. AttachToCollider passes over an entry whose collider resolves to null.
    for (const ClothAttachment& attachment : m_AttachedColliders)
        AttachToCollider(PPtr<Collider>::Resolve(attachment.m_Collider.GetInstanceID()), attachment.m_Tearable,
                         attachment.m_TwoWayInteraction);
}
}
