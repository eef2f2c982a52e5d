/*
 * Ties a collider component to one shape in the physics scene. Creation looks for the nearest
 * active rigidbody on the object or its ancestors and adds the shape to that body's actor; if
 * there is none, the shape gets a static actor of its own. The actor's user data tells the two
 * cases apart, being the rigidbody or null, and release, placement and callback groups depend on
 * it. Changes of parent, enabled state or activity release the shape or build it anew, while
 * layer, material and trigger changes are applied to the existing one.
 */
#include "Runtime/Physics/Collider.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <cmath>
#include <string>

namespace
{
// One switch for all colliders. While it is false, transform messages are dropped, not kept for
// later.
bool gTransformChangesHandled = true;

// The skeleton's measures relative to the shape's: well inside it, so that a body resting on or sliding
// along a surface never sweeps its skeleton into it.
constexpr float kCCDSkeletonScale = 0.5f;

void ReleaseCCDSkeleton(physics::CCDSkeleton& skeleton)
{
    // The kit reports a refusal (a skeleton still in use) itself.
    if (physics::PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->ReleaseCCDSkeleton(skeleton).Ignore();
}

constexpr const char* kCouldNotCreateActor =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

bool IsFinite(float v) { return std::isfinite(v); }

// Checks the descriptor before the kit sees it. The group must fit 0 to 31, and material index
// 0xFFFF is the low half of -1, the index of a material not applied yet.
bool IsValidShape(const physics::ShapeDesc& desc)
{
    const physics::Pose& pose = desc.localPose;
    if (!IsFinitePose(FromKit(pose.position), FromKit(pose.orientation)) || desc.group > 31 ||
        desc.materialIndex == 0xFFFF)
        return false;
    switch (desc.type)
    {
    // A box may be flat, since zero extents pass, but spheres, capsules and wheels need a radius
    // above zero.
    case physics::kShapeBox:
        return IsFinite(desc.halfExtents.x) && IsFinite(desc.halfExtents.y) && IsFinite(desc.halfExtents.z) &&
               desc.halfExtents.x >= 0 && desc.halfExtents.y >= 0 && desc.halfExtents.z >= 0;
    case physics::kShapeSphere:
        return IsFinite(desc.radius) && desc.radius > 0;
    case physics::kShapeCapsule:
        return IsFinite(desc.radius) && IsFinite(desc.height) && desc.radius > 0 && desc.height >= 0;
    case physics::kShapeConvex:
        return desc.convexMesh != nullptr;
    case physics::kShapeTriangleMesh:
        return desc.triangleMesh != nullptr;
    // Row and column scales may be negative because only their size is tested; the height scale
    // must be positive.
    case physics::kShapeHeightField:
        return desc.heightField != nullptr && desc.heightScale > 1.1920929e-7f &&
               std::fabs(desc.rowScale) > 1.1920929e-7f && std::fabs(desc.columnScale) > 1.1920929e-7f;
    case physics::kShapeWheel:
        return IsFinite(desc.radius) && desc.radius > 0 && IsFinite(desc.suspensionTravel) && desc.suspensionTravel >= 0;
    }
    // A shape type without a case above is refused.
    return false;
}

void OnTransformChanged(Object* receiver, int, MessageData& data)
{
    if (!gTransformChangesHandled)
        return;
    static_cast<Collider*>(receiver)->TransformChanged(data.GetInt());
}
}

// The lowest bit wins over the second: masks 1 and 3 give group 2, mask 2 gives group 1, and mask
// 4 gives group 0.
uint16_t GroupFromCallbackMask(uint32_t mask)
{
    if ((mask & 1u) != 0)
        return 2;
    if ((mask & 2u) != 0)
        return 1;
    return 0;
}

// Expresses a world pose relative to the body's position and rotation, without its scale. With an
// unrotated body at (1,0,0), the world position (3,0,0) becomes (2,0,0). On a result that is not
// finite it reports an error, returns false and leaves the pose untouched.
bool ComputeBodyLocalPose(Transform& body, const Vector3f& position, const Quaternionf& rotation,
                          physics::Pose& pose)
{
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    body.GetPositionAndRotation(bodyPosition, bodyRotation);
    // The conjugate equals the inverse only for a unit quaternion, so the body's rotation has to
    // be normalized.
    const Quaternionf inverse = Conjugate(bodyRotation);
    const Vector3f localPosition = RotateVectorByQuat(inverse, position - bodyPosition);
    const Quaternionf localRotation = inverse * rotation;
    if (!IsFinitePose(localPosition, localRotation))
    {
        ReportError("Invalid parameter because it was infinity or nan.", __LINE__);
        return false;
    }
    pose.position = ToKit(localPosition);
    pose.orientation = ToKit(localRotation);
    return true;
}

void Collider::OnLayersChanged(Object* receiver, int, MessageData&)
{
    auto* collider = static_cast<Collider*>(receiver);
    // The layer doubles as the collision group, so a layer change needs no new shape. Without a
    // shape nothing is lost, as FinalizeCreate reads the layer again.
    if (physics::Shape* shape = collider->GetShape())
        shape->SetGroup(static_cast<uint16_t>(collider->GetGameObjectPtr()->GetLayer() & 31u));
}

void Collider::OnForceRecreateCollider(Object* receiver, int, MessageData&)
{
    auto* collider = static_cast<Collider*>(receiver);
    GameObject* gameObject = collider->GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && collider->GetEnabled())
        collider->Create(nullptr);
}

void Collider::SetTransformChangesHandled(bool handled) { gTransformChangesHandled = handled; }

Collider::Collider(MemoryLabel label) : Component(label) {}

Collider::~Collider()
{
    // The shape's user data points to this object, so the shape must not outlive it.
    CleanupShape();
}

void Collider::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Collider::RegisterClass, &Collider::InitializeClass, nullptr, nullptr);
}

void Collider::RegisterClass()
{
    RegisterClassAfterBase<Collider, Component>(nullptr, true);
}

void Collider::InitializeClass()
{
    RegisterMessageCallback(kClassID, kLayerChanged, &Collider::OnLayersChanged, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kForceRecreateCollider, &Collider::OnForceRecreateCollider, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kTransformChanged, &OnTransformChanged, kMessageParameterInt);
}

IMPLEMENT_OBJECT_TRANSFER(Collider)

template<class TransferFunction>
void Collider::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
    // The material is part of the stream only for classes that support it, so the answer must be
    // the same when writing and when reading.
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled");
    // The two flags take a byte each, so padding is needed before the fields that derived classes
    // add.
    transfer.Align();
}

// The template's body is in this source file, so the transfers used by derived classes elsewhere
// need these explicit instances.
template void Collider::TransferFields(BinaryWriteTransfer&);
template void Collider::TransferFields(BinaryReadTransfer&);
template void Collider::TransferFields(ReferenceRemapTransfer&);
template void Collider::TransferFields(TypeTreeTransfer&);

bool Collider::IsActiveAndEnabled()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Enabled;
}

void Collider::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    // An object loaded while inactive or disabled must not keep a shape in the scene from before.
    if (!IsActiveAndEnabled())
    {
        CleanupShape();
        return;
    }
    // Loading may have changed the fields behind the setters, so an existing shape gets both
    // values again.
    if (m_Shape != nullptr)
    {
        if (SupportsMaterial())
            SetMaterial(PPtr<PhysicMaterial>(m_Material.GetInstanceID()));
        SetIsTrigger(m_IsTrigger);
    }
    EnsureCreated();
}

void Collider::Deactivate(int)
{
    CleanupShape();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // The new state is stored before EnsureCreated reads it. Disabling therefore ends with the
    // shape released, and enabling with a new one.
    m_Enabled = enabled;
    CleanupShape();
    EnsureCreated();
}

void Collider::EnsureCreated()
{
    // Does nothing when a shape exists, so it can be called repeatedly without adding a second
    // one.
    if (m_Shape == nullptr && IsActiveAndEnabled() && GetPhysicsScene() != nullptr)
        Create(nullptr);
}

void Collider::SetIsTrigger(bool trigger)
{
    // The value is kept even without a shape; FinalizeCreate applies it when one is made.
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    // Without a manager, raycasts count as hitting triggers. Raycasting is switched off only for a
    // trigger while the setting is off, and turning the trigger off clears both flags.
    const bool raycastsHitTriggers = manager == nullptr || manager->GetRaycastsHitTriggers();
    m_Shape->SetFlag(physics::kShapeTrigger, trigger);
    m_Shape->SetFlag(physics::kShapeDisableRaycasting, trigger && !raycastsHitTriggers);
    UpdateRigidbodyMass();
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    // A class without material support hears of it, and the material is taken all the same.
    if (!SupportsMaterial())
    {
        const std::string message = std::string("Setting the Material property is not supported for Colliders of type ") +
                                    GetClassName() + ".";
        ReportError(message.c_str(), __LINE__, GetInstanceID());
    }
    // The reference is stored before the index is read below, because GetMaterialIndex resolves
    // this field.
    m_Material.SetInstanceID(material.GetInstanceID());
    if (m_Shape != nullptr)
        m_Shape->SetMaterial(static_cast<uint16_t>(GetMaterialIndex() & 0xFFFF));
}

int Collider::GetMaterialIndex() const
{
    // A material not applied yet holds -1: its low 16 bits are the index the kit refuses.
    PhysicMaterial* material = PPtr<PhysicMaterial>::Resolve(m_Material.GetInstanceID());
    // No material, or one that cannot be resolved, falls back to index 0.
    return material != nullptr ? material->GetMaterialIndex() : 0;
}

Rigidbody* Collider::GetRigidbody() const
{
    if (m_Shape == nullptr)
        return nullptr;
    // The user data is null for a static actor, so null means either no shape or no rigidbody.
    return static_cast<Rigidbody*>(m_Shape->GetActor().userData);
}

AABB Collider::GetBounds()
{
    if (m_Shape == nullptr)
    {
        // Without a shape the result is a box of no size at the object's position, or at the
        // origin when there is no transform.
        Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
        return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    const physics::Bounds bounds = m_Shape->GetWorldBounds();
    const Vector3f minimum = FromKit(bounds.minimum);
    const Vector3f maximum = FromKit(bounds.maximum);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void Collider::Recreate()
{
    // A collider without a shape stays without one, so this never brings a disabled collider into
    // the scene.
    if (m_Shape == nullptr)
        return;
    // The old shape has to go first, because creation overwrites m_Shape and the old one could no
    // longer be released.
    CleanupShape();
    Create(nullptr);
}

void Collider::RecreateIgnoringRigidbody(Rigidbody* ignore)
{
    // The given body is passed over in the search, so the shape goes to the next one up the
    // hierarchy or becomes static.
    if (IsActiveAndEnabled())
        Create(ignore);
}

void Collider::UpdateRigidbodyMass()
{
    Rigidbody* body = GetRigidbody();
    if (body == nullptr)
        return;
    body->UpdateMassFromColliders();
}

// The base class has no skeleton to offer; a null result leaves the shape without one.
physics::CCDSkeleton* Collider::CreateCCDSkeleton(float) { return nullptr; }

physics::CCDSkeleton* Collider::CreateSkeletonFromMesh(const Vector3f* points, uint32_t pointCount,
                                                       const uint32_t* triangles, uint32_t triangleCount)
{
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    // Both arrays are tightly packed, 12 bytes per point and per triangle. The descriptor only
    // points at the caller's arrays, which must stay valid during the call.
    physics::SimpleTriangleMesh mesh;
    mesh.numVertices = pointCount;
    mesh.numTriangles = triangleCount;
    mesh.pointStrideBytes = 3 * sizeof(float);
    mesh.triangleStrideBytes = 3 * sizeof(uint32_t);
    mesh.points = points;
    mesh.triangles = triangles;
    mesh.flags = 0;
    return sdk->CreateCCDSkeleton(mesh);
}

void Collider::UpdateCCDSkeleton()
{
    Rigidbody* body = GetRigidbody();
    // A body implies a shape, since GetRigidbody returns null without one, so m_Shape can be used
    // below.
    if (body == nullptr || body->GetCollisionDetectionMode() == 0)
        return;
    // The new skeleton replaces the old one on the shape before the old one is released, because
    // the kit refuses to release a skeleton still in use.
    physics::CCDSkeleton* old = m_Shape->GetCCDSkeleton();
    m_Shape->SetCCDSkeleton(CreateCCDSkeleton(kCCDSkeletonScale));
    if (old != nullptr)
        ReleaseCCDSkeleton(*old);
}

void Collider::PlaceShapeOnBody(Rigidbody& body)
{
    Transform* own = GetGameObjectPtr()->GetTransform();
    Transform* bodyTransform = body.GetGameObjectPtr()->GetTransform();
    physics::Pose pose;
    // If the pose cannot be computed, the shape keeps its previous one.
    if (ComputeLocalPose(*own, *bodyTransform, pose))
        m_Shape->SetLocalPose(pose);
}

Rigidbody* Collider::FindNewAttachedRigidbody(Rigidbody* ignore)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // A body counts only if its object is active in the hierarchy and it is not the one to ignore;
    // the search goes on past others.
    auto qualifies = [ignore](GameObject* owner) -> Rigidbody* {
        auto* body = static_cast<Rigidbody*>(owner->FindComponentDerivedFrom(Rigidbody::kClassID));
        if (body != nullptr && owner->IsActiveInHierarchy() && body != ignore)
            return body;
        return nullptr;
    };
    // The collider's own object comes first, then its ancestors from the parent upwards, so the
    // nearest qualifying body wins.
    if (Rigidbody* body = qualifies(gameObject))
        return body;
    Transform* transform = gameObject->GetTransform();
    for (Transform* ancestor = transform != nullptr ? transform->GetParent() : nullptr; ancestor != nullptr;
         ancestor = ancestor->GetParent())
    {
        if (GameObject* owner = ancestor->GetGameObjectPtr())
        {
            if (Rigidbody* body = qualifies(owner))
                return body;
        }
    }
    return nullptr;
}

// Completes a descriptor and creates its shape. m_Shape is assigned only on success in the body
// branch, and failures before that return without touching it, so callers must release an earlier
// shape themselves.
void Collider::FinalizeCreate(physics::ShapeDesc& desc, bool setMaterial, Rigidbody* ignoreRigidbody)
{
    physics::Scene* scene = GetPhysicsScene();
    GameObject* gameObject = GetGameObjectPtr();
    if (scene == nullptr || gameObject == nullptr)
        return;
    if (m_IsTrigger)
    {
        desc.flags |= physics::kShapeTrigger;
        PhysicsManager* manager = GetPhysicsManager();
        if (manager != nullptr && !manager->GetRaycastsHitTriggers())
            desc.flags |= physics::kShapeDisableRaycasting;
    }
    Rigidbody* body = FindNewAttachedRigidbody(ignoreRigidbody);
    desc.userData = this;
    if (setMaterial)
        desc.materialIndex = static_cast<uint16_t>(GetMaterialIndex() & 0xFFFF);
    // The layer is not masked here, so the check below refuses a value above 31 instead of
    // wrapping it.
    desc.group = static_cast<uint16_t>(gameObject->GetLayer());
    if (!IsValidShape(desc))
    {
        ReportError("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.",
                    __LINE__, GetInstanceID());
        return;
    }
    if (body == nullptr)
    {
        // The static actor gets no user data, which is how the other methods recognise it, and it
        // holds this one shape alone.
        physics::ActorDesc actorDesc;
        actorDesc.density = 0.0f;
        actorDesc.shapes.push_back(desc);
        physics::Actor* actor = scene->CreateActor(actorDesc);
        if (actor == nullptr || actor->GetShapeCount() == 0)
        {
            ReportError(kCouldNotCreateActor, __LINE__, GetInstanceID());
            return;
        }
        m_Shape = actor->GetShape(0);
        m_Shape->userData = this;
        SetStaticPose();
        SetCallbackMask(gameObject->GetCallbackMask());
        return;
    }
    const int collisionDetection = body->GetCollisionDetectionMode();
    // Mode 0 needs no skeleton. Other modes ask for one, and mode 2 also sets the flag for
    // contacts between two moving bodies.
    if (collisionDetection != 0)
    {
        if (collisionDetection == 2)
            desc.flags |= physics::kShapeDynamicDynamicCCD;
        desc.ccdSkeleton = CreateCCDSkeleton(kCCDSkeletonScale);
    }
    // A skeleton no shape took goes back to the kit.
    const auto dropSkeleton = [&desc] {
        if (desc.ccdSkeleton != nullptr)
            ReleaseCCDSkeleton(*desc.ccdSkeleton);
    };
    // This has to come before the actor is fetched; the actor may still be null afterwards, so it
    // is checked.
    body->CreateActor(true);
    physics::Actor* actor = body->GetActor();
    if (actor == nullptr)
    {
        ReportError(kCouldNotCreateActor, __LINE__, GetInstanceID());
        dropSkeleton();
        return;
    }
    Transform* own = gameObject->GetTransform();
    Transform* bodyTransform = body->GetGameObjectPtr()->GetTransform();
    // This replaces the local pose the caller put in the descriptor. Every failure from here on
    // must also give back the skeleton made above.
    if (own == nullptr || bodyTransform == nullptr || !ComputeLocalPose(*own, *bodyTransform, desc.localPose))
    {
        dropSkeleton();
        return;
    }
    m_Shape = actor->CreateShape(desc);
    if (m_Shape == nullptr)
    {
        dropSkeleton();
        return;
    }
    m_Shape->userData = this;
    // Triggers and class 140 leave the actor's mass properties alone. For the rest the actor's
    // present mass is passed back in with a density of zero.
    if (!m_IsTrigger && GetClassID() != 140)
        actor->UpdateMassFromShapes(0.0f, actor->GetMass());
}

bool Collider::ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose)
{
    // A collider on the body's own object has the identity as its local pose, with no rounding
    // from a trip through world space.
    if (&collider == &body)
    {
        pose = physics::Pose();
        return true;
    }
    Vector3f position;
    Quaternionf rotation;
    collider.GetPositionAndRotation(position, rotation);
    return ComputeBodyLocalPose(body, position, rotation, pose);
}

bool Collider::ComputeLocalPoseWithCenter(Transform& collider, Transform& body, const Vector3f& center,
                                          physics::Pose& pose)
{
    // The centre is in the collider's own space and goes through its whole transform, so the
    // object's scale moves it too.
    return ComputeBodyLocalPose(body, collider.TransformPoint(center), collider.GetRotation(), pose);
}

Vector3f Collider::GetWorldCenter(const Vector3f& center)
{
    return GetGameObjectPtr()->GetTransform()->TransformPoint(center);
}

void Collider::SetStaticPose()
{
    SetStaticPoseWithCenter(Vector3f(0, 0, 0));
}

void Collider::SetStaticPoseWithCenter(const Vector3f& center)
{
    if (m_Shape == nullptr)
        return;
    Transform* transform = GetGameObjectPtr()->GetTransform();
    SetStaticWorldPose(transform->TransformPoint(center), transform->GetRotation());
}

void Collider::SetStaticWorldPose(const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Shape == nullptr)
        return;
    // A pose that is not finite is reported and the shape stays where it was.
    if (!IsFinitePose(position, rotation))
    {
        ReportError("Invalid parameter because it was infinity or nan.", __LINE__);
        return;
    }
    // The static actor stays at the origin, so the shape's local pose is its world pose.
    m_Shape->SetLocalPose(physics::Pose{ToKit(position), ToKit(rotation)});
}

void Collider::TransformChanged(int changeMask)
{
    // Only a change of parent can alter which body is found above the object, so plain moves skip
    // the search.
    if (m_Shape == nullptr || (changeMask & kParentChanged) == 0)
        return;
    // The shape is rebuilt only if the nearest body differs. Moving a collider between two
    // children of the same body keeps its shape.
    if (GetRigidbody() != FindNewAttachedRigidbody(nullptr))
        Recreate();
}

void Collider::SetCallbackMask(uint32_t mask)
{
    // An actor with a rigidbody may carry shapes of several colliders, so one collider's mask must
    // not set its group.
    if (m_Shape == nullptr || m_Shape->GetActor().userData != nullptr)
        return;
    m_Shape->GetActor().SetGroup(GroupFromCallbackMask(mask));
}

void Collider::CleanupShape()
{
    if (m_Shape == nullptr)
        return;
    // The skeleton is read while the shape still exists but released only after it, since the kit
    // refuses one that is in use.
    physics::CCDSkeleton* skeleton = m_Shape->GetCCDSkeleton();
    physics::Actor& actor = m_Shape->GetActor();
    // A body's actor loses just this shape and lives on; a static actor was made for this shape
    // and goes with it.
    if (actor.userData != nullptr)
        actor.ReleaseShape(*m_Shape);
    else
        actor.GetScene().ReleaseActor(actor);
    if (skeleton != nullptr)
        ReleaseCCDSkeleton(*skeleton);
    // The null pointer makes a second call harmless, for example Deactivate followed by the
    // destructor.
    m_Shape = nullptr;
}

void Collider::PrimitiveTransformChanged(int changeMask)
{
    // The qualified name runs the base version even where a derived class overrides it. It may
    // rebuild the shape, and a failed rebuild leaves none, hence the check that follows.
    Collider::TransformChanged(changeMask);
    if (m_Shape == nullptr)
        return;
    if (Rigidbody* body = GetRigidbody())
    {
        PlaceShapeOnBody(*body);
        // On the body's own object the local pose is the identity, so a move alone does not alter
        // the mass. On a child object a move shifts the shape relative to the body, and the mass
        // must be worked out again.
        if ((changeMask & (kColliderGeometryChanged | kScaleChanged)) != 0 || body->GetGameObjectPtr() != GetGameObjectPtr())
            UpdateRigidbodyMass();
    }
    else
        SetStaticPose();
    if ((changeMask & kScaleChanged) != 0)
        ScaleChanged();
}
