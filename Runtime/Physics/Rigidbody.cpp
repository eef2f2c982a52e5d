/*
 * Keeps a component's body settings in step with an actor in the physics kit, which lives in the
 * main scene while the game object is active and in the inactive scene otherwise. PostLoad runs
 * the main path: it creates or moves the actor, applies the fields, places the actor at the
 * transform and enters the body in the manager's depth order. Setters for stored settings also
 * work without an actor, while velocities, forces and poses have no effect then. Transform changes
 * and root motion arrive as messages and are passed on to the actor.
 */
#include "Runtime/Physics/Rigidbody.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <vector>

namespace
{
// Every wake-up here gives the body this long before it may sleep again.
constexpr float kWakeCounter = 0.39999998f;
// The kit's own default body flags.
constexpr uint32_t kDefaultBodyFlags = 2304;

// One switch for the transform messages of all bodies. Messages that arrive while it is off are
// dropped, not kept for later.
bool gRigidbodyTransformChangesHandled = true;

void OnTransformChanged(Object* receiver, int, MessageData& data)
{
    if (gRigidbodyTransformChangesHandled)
        static_cast<Rigidbody*>(receiver)->HandleTransformChanged(data.GetInt());
}

// The data behind the animator-move message; the sender's pointer must lead to exactly this
// layout.
struct RootMotionRecord
{
    Vector3f deltaPosition;
    Quaternionf rotation;
    // Share of the body's own vertical velocity to keep: 1 leaves falling to the physics, 0 takes
    // the height change from the animation.
    float gravityWeight;
    // Set once a body has applied the motion, so a further receiver of the same record does not
    // apply it again.
    bool consumed;
};

// Applies an animation's root motion. A kinematic body is placed directly; a dynamic one gets a
// velocity that would cover the distance in one time step, so that collisions can still stop it.
void OnAnimatorMoveBuiltin(Object* receiver, int, MessageData& data)
{
    auto* body = static_cast<Rigidbody*>(receiver);
    auto* record = data.GetPointer<RootMotionRecord>();
    physics::Actor* actor = body->GetActor();
    if (actor == nullptr || record == nullptr || record->consumed)
        return;
    if (body->GetIsKinematic())
    {
        body->SetPosition(FromKit(actor->GetGlobalPosition()) + record->deltaPosition);
        body->SetRotation(record->rotation);
    }
    else
    {
        const float w = record->gravityWeight;
        if (body->GetUseGravity())
        {
            PhysicsManager* manager = GetPhysicsManager();
            const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
            actor->AddForce(ToKit(gravity * (w - 1.0f)), physics::kForce);
        }
        TimeManager* time = GetTimeManager();
        const float inverseDelta = time != nullptr ? time->GetInverseDeltaTime() : 0.0f;
        // Distance per step becomes velocity: 0.1 units in a step of 0.02 seconds is 0.1 * 50 = 5
        // units per second. Without a time manager the result is zero.
        const Vector3f desired = record->deltaPosition * inverseDelta;
        const Quaternionf orientation = FromKit(actor->GetGlobalOrientation());
        const Quaternionf inverse = Conjugate(orientation);
        const Vector3f localDesired = RotateVectorByQuat(inverse, desired);
        const Vector3f localVelocity = RotateVectorByQuat(inverse, FromKit(actor->GetLinearVelocity()));
        // The blend is done in the body's own axes, so "vertical" means the body's y. With w 0.5,
        // a current y velocity of -4 and a desired one of 2 give -1; x and z come from the
        // animation alone.
        const Vector3f local(localDesired.x, w * localVelocity.y + (1.0f - w) * localDesired.y, localDesired.z);
        // Turned back with the orientation read before the new rotation is set, the same one that
        // brought the velocities into local space.
        actor->SetLinearVelocity(ToKit(RotateVectorByQuat(orientation, local)));
        actor->SetGlobalOrientation(ToKit(record->rotation));
    }
    record->consumed = true;
}

// Uses only the named part of the pose, so callers may leave the other part at its default.
void SetActorPart(physics::Actor& actor, int part, const physics::Pose& pose)
{
    if (part == Rigidbody::kPosePart)
        actor.SetGlobalPose(pose);
    else if (part == Rigidbody::kOrientationPart)
        actor.SetGlobalOrientation(pose.orientation);
    else
        actor.SetGlobalPosition(pose.position);
}

// The counterpart of SetActorPart for kinematic bodies: it hands the kit a pose to move to instead
// of setting it.
void MoveActorPart(physics::Actor& actor, int part, const physics::Pose& pose)
{
    if (part == Rigidbody::kPosePart)
        actor.MoveGlobalPose(pose);
    else if (part == Rigidbody::kOrientationPart)
        actor.MoveGlobalOrientation(pose.orientation);
    else
        actor.MoveGlobalPosition(pose.position);
}

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
}

void SetRigidbodyTransformChangesHandled(bool handled) { gRigidbodyTransformChangesHandled = handled; }

Rigidbody::Rigidbody(MemoryLabel label)
    : Component(label), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(0.05f), m_UseGravity(true), m_IsKinematic(false),
      m_Interpolate(0), m_Constraints(0), m_CollisionDetection(0)
{
}

// The colliders lose their shapes but are not rebuilt, and the body leaves the manager's lists so
// that no pointer to it stays behind.
Rigidbody::~Rigidbody()
{
    ReleaseActor(false);
    UnlinkDepth();
    // ReleaseActor returns early when there is no actor, so the node is removed here as well.
    if (m_InterpolationOwner != nullptr)
        m_InterpolationOwner->RemoveInterpolationNode(m_InterpolationNode);
}

void Rigidbody::UnlinkDepth()
{
    if (m_DepthOwner != nullptr)
        m_DepthOwner->UnlinkBodyDepth(*this);
}

void Rigidbody::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr, nullptr);
}

void Rigidbody::RegisterClass()
{
    RegisterClassAfterBase<Rigidbody, Component>(&ProduceObjectOfClass<Rigidbody>, false);
}

// The parameter kinds must match what the callbacks read: an int for the change mask, a root
// motion record for the animator.
void Rigidbody::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &OnTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kAnimatorMoveBuiltin, &OnAnimatorMoveBuiltin, kMessageParameterRootMotion);
}

IMPLEMENT_OBJECT_TRANSFER(Rigidbody)

template<class TransferFunction>
void Rigidbody::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

// Raises a zero or negative mass to a tiny positive one and drops bits that are not constraints.
void Rigidbody::CheckConsistency()
{
    Component::CheckConsistency();
    m_Mass = std::max(m_Mass, 1e-7f);
    m_Constraints &= kConstraintBits;
}

void Rigidbody::ResetToDefaults()
{
    // With an actor the setters are used so that it follows; without one, writing the fields is
    // enough, as CreateActor reads them.
    if (m_Actor != nullptr)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_Constraints = 0;
        m_CollisionDetection = 0;
    }
    m_Interpolate = 0;
    // A body that no longer interpolates leaves the world's interpolation list.
    UpdateInterpolationNode();
}

// Makes the actor in the main scene when active, in the inactive one otherwise. An actor already
// in the right scene is kept, and when the wanted scene is missing nothing changes.
void Rigidbody::CreateActor(bool active)
{
    physics::Scene* scene = active ? GetPhysicsScene() : GetInactivePhysicsScene();
    if (scene == nullptr || (m_Actor != nullptr && m_InMainScene == active))
        return;
    PhysicsManager* manager = GetPhysicsManager();
    physics::BodyDesc body;
    body.mass = m_Mass;
    body.linearDamping = m_Drag;
    body.angularDamping = m_AngularDrag;
    body.solverIterationCount = manager != nullptr ? manager->GetSolverIterationCount() : 6;
    // The constraint bits go in unchanged, as they have the same values as the kit's body flags.
    body.flags = kDefaultBodyFlags | (m_UseGravity ? 0u : physics::kBodyDisableGravity) |
                 (m_IsKinematic ? physics::kBodyKinematic : 0u) | static_cast<uint32_t>(m_Constraints & kConstraintBits);
    physics::ActorDesc desc;
    if (m_Actor != nullptr)
    {
        // Moving between the scenes carries the body's state over.
        body.linearVelocity = m_Actor->GetLinearVelocity();
        // The state must be read before ReleaseActor, which destroys the actor and clears the
        // pointer.
        body.angularVelocity = m_Actor->GetAngularVelocity();
        body.mass = m_Actor->GetMass();
        desc.globalPose = m_Actor->GetGlobalPose();
        // The colliders are rebuilt without this body, as it has no actor to carry them at this
        // moment.
        ReleaseActor(true);
    }
    desc.body = &body;
    desc.density = 0.0f;
    desc.userData = this;
    m_Actor = scene->CreateActor(desc);
    // Stays false when the kit failed to create the actor, so the interpolation update below adds
    // no node.
    m_InMainScene = active && m_Actor != nullptr;
    if (m_Actor != nullptr && active)
    {
        if (GameObject* gameObject = GetGameObjectPtr())
            SetCallbackMask(gameObject->GetCallbackMask());
    }
    UpdateInterpolationNode();
}

// Takes the shapes off before the actor goes, so no collider is left pointing at a shape destroyed
// with it. With reattach the colliders get new shapes elsewhere, ignoring this body.
void Rigidbody::ReleaseActor(bool reattach)
{
    if (m_Actor == nullptr)
        return;
    // The colliders are gathered first, because cleaning up shapes changes the very list this loop
    // walks.
    std::vector<Collider*> colliders;
    for (size_t i = 0; i < m_Actor->GetShapeCount(); ++i)
    {
        if (auto* collider = static_cast<Collider*>(m_Actor->GetShape(i)->userData))
            colliders.push_back(collider);
    }
    for (Collider* collider : colliders)
        collider->CleanupShape();
    m_Actor->GetScene().ReleaseActor(*m_Actor);
    // Cleared before the colliders are rebuilt, so they cannot reach the released actor through
    // this body.
    m_Actor = nullptr;
    m_InMainScene = false;
    if (reattach)
    {
        for (Collider* collider : colliders)
            collider->RecreateIgnoringRigidbody(this);
    }
    UpdateInterpolationNode();
    m_AppliedCollisionDetection = m_CollisionDetection;
}

// Only drops the pointer: nothing is released and no collider is cleaned up, so it suits an actor
// whose end is handled elsewhere.
void Rigidbody::ForgetActor()
{
    m_Actor = nullptr;
    m_InMainScene = false;
    UpdateInterpolationNode();
}

// Brings the node in line with the current state: a body has one only while it interpolates and
// its actor is in the main scene. It can be called after any change, since it adds no second node
// and removes none that is not there.
void Rigidbody::UpdateInterpolationNode()
{
    const bool wanted = m_Interpolate != 0 && m_Actor != nullptr && m_InMainScene;
    if (!wanted && m_InterpolationOwner != nullptr)
        m_InterpolationOwner->RemoveInterpolationNode(m_InterpolationNode);
    PhysicsManager* manager = GetPhysicsManager();
    if (wanted && m_InterpolationNode == nullptr && manager != nullptr)
        manager->AddInterpolationNode(*this);
}

// Pushes the loaded fields through the setters. The actor must exist.
void Rigidbody::ApplyFields()
{
    // Both values are saved because the setters compare new values with the members, which are
    // reset below.
    const int constraints = m_Constraints;
    const int collisionDetection = m_CollisionDetection;
    SetIsKinematic(m_IsKinematic);
    SetMass(m_Mass);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    SetUseGravity(m_UseGravity);
    // Falls back to the mode the shapes were built with, so the setter rebuilds the colliders only
    // if the loaded mode differs.
    m_CollisionDetection = m_AppliedCollisionDetection;
    SetCollisionDetectionMode(collisionDetection);
    // With no old constraints recorded, SetConstraints sees none released and does not wake the
    // body for it.
    m_Constraints = 0;
    m_Actor->ClearBodyFlag(kConstraintBits);
    SetConstraints(constraints);
}

void Rigidbody::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    CreateActor(active);
    if (m_Actor == nullptr)
        return;
    // When bit 1 is set the fields are not applied again; an actor just created already took mass,
    // damping and flags from its description.
    if ((awakeMode & 1) == 0)
        ApplyFields();
    UpdateInterpolationNode();
    // A first actor is created without a pose from the transform, so an active body is placed
    // here, before colliders are asked to rebuild.
    if (active)
        TeleportToTransform();
    // Teleporting marks a kinematic body as driven by its transform; a dynamic body must not keep
    // that mark from earlier.
    if (!m_Actor->ReadBodyFlag(physics::kBodyKinematic))
        m_KinematicDrive = false;
    // A body that joins an active game object takes over the shapes of the colliders below it.
    if (active && (awakeMode & (4 | 8)) != 0)
    {
        MessageData data;
        if (Transform* transform = TransformOf(*this))
            transform->BroadcastMessageToHierarchy(kForceRecreateCollider, data);
    }
    // Unlinked first, then entered again with the present depth, as the body may have moved in the
    // hierarchy. Bodies outside the main scene stay unlinked.
    UnlinkDepth();
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        if (m_InMainScene)
        {
            Transform* transform = TransformOf(*this);
            manager->SetBodyDepth(*this, transform != nullptr ? transform->GetHierarchyDepth() : 0);
        }
    }
}

// Except for operation 3, the actor moves to the inactive scene and keeps its velocity and pose
// there. The depth order is left in either case.
void Rigidbody::Deactivate(int operation)
{
    if (operation != 3)
        CreateActor(false);
    UnlinkDepth();
}

void Rigidbody::SetCallbackMask(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    // Bit 1 takes precedence over bit 2: mask 3 gives group 2, mask 2 gives group 1 and mask 4
    // gives group 0.
    m_Actor->SetGroup((mask & 1u) != 0 ? 2 : (mask & 2u) != 0 ? 1 : 0);
}

void Rigidbody::TeleportToTransform()
{
    Transform* transform = TransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const physics::Pose pose{ToKit(position), ToKit(rotation)};
    m_Actor->SetGlobalPose(pose);
    // A kinematic body also gets this pose as its move target, so that an earlier target does not
    // carry it away again.
    if (m_Actor->ReadBodyFlag(physics::kBodyKinematic))
    {
        m_Actor->MoveGlobalPose(pose);
        m_KinematicDrive = true;
    }
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    UpdateMassFromColliders();
}

// One solid collider is enough for the kit to derive center of mass and inertia from the shapes.
// Density 0 with m_Mass makes the total mass the given one, however large the shapes are.
void Rigidbody::UpdateMassFromColliders()
{
    if (m_Actor == nullptr)
        return;
    for (size_t i = 0; i < m_Actor->GetShapeCount(); ++i)
    {
        physics::Shape* shape = m_Actor->GetShape(i);
        auto* collider = static_cast<Collider*>(shape->userData);
        // Compares with the full mask, so a shape counts as a trigger only when all of the trigger
        // bits are set.
        const bool trigger = (shape->GetFlags() & physics::kShapeTrigger) == physics::kShapeTrigger;
        if (!trigger && collider != nullptr && collider->GetClassID() != kClassIDRaycastCollider)
        {
            m_Actor->UpdateMassFromShapes(0.0f, m_Mass);
            return;
        }
    }
    // With only triggers and raycast colliders, or no shapes, there is nothing to derive from: the
    // center of mass goes to the body's origin and the inertia is 1 about each axis.
    m_Actor->SetMass(m_Mass);
    m_Actor->SetCenterOfMassOffsetLocalPosition(physics::Vec3{});
    m_Actor->SetMassSpaceInertiaTensor(physics::Vec3{1.0f, 1.0f, 1.0f});
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetAngularDamping(drag);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    if (m_Actor != nullptr)
    {
        if (kinematic)
            m_Actor->RaiseBodyFlag(physics::kBodyKinematic);
        else
            m_Actor->ClearBodyFlag(physics::kBodyKinematic);
    }
    m_IsKinematic = kinematic;
    UpdateInterpolationNode();
    // The transform has to drive the body anew after the switch before it counts as driven by it.
    m_KinematicDrive = false;
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    if (m_Actor != nullptr)
    {
        if (useGravity)
        {
            m_Actor->ClearBodyFlag(physics::kBodyDisableGravity);
            // A sleeping body would otherwise hang in place after gravity is turned on; turning it
            // off needs no wake-up.
            m_Actor->WakeUp(kWakeCounter);
        }
        else
            m_Actor->RaiseBodyFlag(physics::kBodyDisableGravity);
    }
    m_UseGravity = useGravity;
}

void Rigidbody::SetConstraints(int constraints)
{
    if (m_Actor != nullptr)
    {
        // Wakes the body only when a constraint is released, since it may now be free to move.
        // Going from bits 6 to 2 leaves 6 & ~2 = 4 and wakes it; going from 2 to 6 leaves 0 and
        // does not.
        if ((m_Constraints & ~constraints) != 0)
            m_Actor->WakeUp(kWakeCounter);
        // Raising flags only adds bits, so the old constraints have to be cleared first.
        m_Actor->ClearBodyFlag(kConstraintBits);
        m_Actor->RaiseBodyFlag(static_cast<uint32_t>(constraints & kConstraintBits));
    }
    m_Constraints = constraints & kConstraintBits;
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // Compared with the mode last applied, not with the stored field, which loading may already
    // have overwritten.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    // Gathered before rebuilding, as Recreate replaces shapes in the list being walked.
    std::vector<Collider*> colliders;
    for (size_t i = 0; i < m_Actor->GetShapeCount(); ++i)
    {
        if (auto* collider = static_cast<Collider*>(m_Actor->GetShape(i)->userData))
            colliders.push_back(collider);
    }
    for (Collider* collider : colliders)
        collider->Recreate();
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = static_cast<uint8_t>(mode);
    UpdateInterpolationNode();
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    // The default orientation is ignored, as only the position part is applied.
    PlaceActor(kPositionPart, physics::Pose{ToKit(position), physics::Quat{}});
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    PlaceActor(kOrientationPart, physics::Pose{physics::Vec3{}, ToKit(rotation)});
}

// Moves the actor at once. A kinematic body also gets the pose as its move target and no longer
// counts as driven by its transform; a dynamic one has its interpolation node marked because its
// pose jumps.
void Rigidbody::PlaceActor(int part, const physics::Pose& pose)
{
    if (m_Actor == nullptr)
        return;
    SetActorPart(*m_Actor, part, pose);
    if (m_Actor->ReadBodyFlag(physics::kBodyKinematic))
    {
        MoveActorPart(*m_Actor, part, pose);
        m_KinematicDrive = false;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = true;
}

Vector3f Rigidbody::GetVelocity() const { return m_Actor != nullptr ? FromKit(m_Actor->GetLinearVelocity()) : Vector3f(0, 0, 0); }

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetLinearVelocity(ToKit(velocity));
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->GetAngularVelocity()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetAngularVelocity(ToKit(velocity));
}

bool Rigidbody::IsSleeping() const { return m_Actor != nullptr && m_Actor->IsSleeping(); }

void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr)
        m_Actor->WakeUp(kWakeCounter);
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->PutToSleep();
}

// Kinematic bodies ignore forces and are not woken. The mode is passed on as the kit's own value,
// so it must be one of its force modes.
void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (m_Actor == nullptr || m_IsKinematic)
        return;
    m_Actor->AddForce(ToKit(force), static_cast<physics::ForceMode>(mode));
    m_Actor->WakeUp(kWakeCounter);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (m_Actor == nullptr)
        return;
    // Turned from the body's axes into world axes; AddForce then does the kinematic check.
    AddForce(RotateVectorByQuat(FromKit(m_Actor->GetGlobalOrientation()), force), mode);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (m_Actor == nullptr || m_IsKinematic)
        return;
    m_Actor->AddTorque(ToKit(torque), static_cast<physics::ForceMode>(mode));
    m_Actor->WakeUp(kWakeCounter);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor == nullptr)
        return;
    AddTorque(RotateVectorByQuat(FromKit(m_Actor->GetGlobalOrientation()), torque), mode);
}

// Carries a change of the transform over to the actor, using the world pose, so a moved parent
// counts too.
void Rigidbody::HandleTransformChanged(int changeMask)
{
    Transform* transform = TransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const bool kinematic = m_Actor->ReadBodyFlag(physics::kBodyKinematic);
    PhysicsManager* manager = GetPhysicsManager();
    // While transform messages are disabled, an awake dynamic body ignores the change; kinematic
    // and sleeping bodies still follow their transform.
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() && !kinematic && !m_Actor->IsSleeping())
        return;
    const bool position = (changeMask & kPositionChanged) != 0;
    const bool rotation = (changeMask & kRotationChanged) != 0;
    const bool scale = (changeMask & kScaleChanged) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    transform->GetPositionAndRotation(worldPosition, worldRotation);
    const physics::Pose pose{ToKit(worldPosition), ToKit(worldRotation)};
    int part;
    // A scale change alone also sends the full pose; a mask with none of the three bits does
    // nothing.
    if ((position && rotation) || scale)
        part = kPosePart;
    else if (rotation)
        part = kOrientationPart;
    else if (position)
        part = kPositionPart;
    else
        return;
    if (!kinematic)
    {
        SetActorPart(*m_Actor, part, pose);
        if (m_InterpolationNode != nullptr)
            m_InterpolationNode->skip = true;
        return;
    }
    // An animated change gives a kinematic body only the move target, so it travels there instead
    // of jumping; other changes place it first.
    if ((changeMask & kAnimatedChange) == 0)
        SetActorPart(*m_Actor, part, pose);
    MoveActorPart(*m_Actor, part, pose);
    m_KinematicDrive = true;
}
