/*
 * Turns a joint component's stored fields into a kit joint and keeps the two in step. PostLoad
 * calls the kind's Create for an active object; as part of that, FillJointDesc prepares the
 * actors, fills the shared values and computes frames where needed, and LoadOrCreate then reloads
 * or makes the joint. The frame setters store their field before calling UpdateFrames, because
 * SetupFrames reads the fields. Cleanup releases the joint on deactivation, on destruction and
 * when the jointed actors change.
 */
#include "Runtime/Physics/Joint.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <cfloat>
#include <cmath>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

namespace
{
    // +infinity means unbreakable; the kit takes the largest finite float for it.
    float JointLimitForKit(float value) { return std::isinf(value) && value > 0 ? FLT_MAX : value; }

    Transform* TransformOf(const Component& component)
    {
        GameObject* gameObject = component.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }
}

Joint::Joint(MemoryLabel label) : Component(label) {}

Joint::~Joint() { Cleanup(); }

void Joint::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Joint::RegisterClass, nullptr, nullptr, nullptr);
}

// Joint has pure virtual methods, so no factory is passed: only its kinds can be produced.
void Joint::RegisterClass() { RegisterClassAfterBase<Joint, Component>(nullptr, true); }

bool Joint::IsOwnObjectActive()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

Rigidbody* Joint::GetActiveConnectedBody()
{
    Rigidbody* connected = m_ConnectedBody;
    GameObject* gameObject = connected != nullptr ? connected->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() ? connected : nullptr;
}

void Joint::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    if (IsOwnObjectActive())
        Create();
    else
        Cleanup();
}

void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    Rigidbody* connected = m_ConnectedBody;
    GameObject* gameObject = GetGameObjectPtr();
    // A body joined to itself would put the same actor in both slots of the description, so the
    // reference is dropped and the joint binds to the world.
    if (connected != nullptr && gameObject != nullptr && connected == gameObject->FindComponentDerivedFrom(Rigidbody::kClassID))
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::ResetToDefaults()
{
    // The anchor sits on top of what the object shows, else at its origin.
    Vector3f centre, extents;
    // With bounds centred at height 0.5 and a half height of 1, the anchor is (0, 1.5, 0); x and z
    // stay 0 even for off-centre bounds.
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
        m_Anchor = PhysicsVector3(0, centre.y + extents.y, 0);
    else
        m_Anchor = PhysicsVector3(0, 0, 0);
    m_ConnectedAnchor = PhysicsVector3(0, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = PhysicsVector3(1, 0, 0);
}

void Joint::Deactivate(int operation)
{
    Cleanup();
    Component::Deactivate(operation);
}

void Joint::Cleanup()
{
    if (m_Joint == nullptr)
        return;
    // Without a scene there is nothing to release through, but the pointer is cleared all the
    // same, so a second call does nothing.
    if (physics::Scene* scene = GetPhysicsScene())
        scene->ReleaseJoint(*m_Joint);
    m_Joint = nullptr;
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = PhysicsVector3(axis.x, axis.y, axis.z);
    UpdateFrames(kUpdateAxes);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = PhysicsVector3(anchor.x, anchor.y, anchor.z);
    UpdateFrames(kUpdateAnchors);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    // With auto-configure on, the next SetupFrames replaces this value by one derived from
    // m_Anchor.
    m_ConnectedAnchor = PhysicsVector3(anchor.x, anchor.y, anchor.z);
    UpdateFrames(kUpdateAnchors);
}

void Joint::SetAutoConfigureConnectedAnchor(bool on)
{
    m_AutoConfigureConnectedAnchor = on;
    UpdateFrames(kUpdateAxes | kUpdateAnchors);
}

void Joint::CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    Vector3f a = m_Axis;
    // An axis shorter than about 0.003 gives no usable direction, so X stands in. The normal
    // starts as the cross product of axis and anchor: (1, 0, 0) and (0, 1, 0) give (0, 0, 1). An
    // anchor at the origin or along the axis gives a zero vector, which leaves the normal to
    // OrthoNormalize.
    if (SqrMagnitude(a) < 1e-5f)
        a = Vector3f(1, 0, 0);
    Vector3f n = Cross(a, m_Anchor);
    OrthoNormalize(a, n);
    Transform* transform = TransformOf(*this);
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : Vector3f(m_Anchor);
    axis = transform != nullptr ? transform->TransformDirection(a) : a;
    normal = transform != nullptr ? transform->TransformDirection(n) : n;
}

Vector3f Joint::GetWorldConnectedAnchor(bool autoConfigure)
{
    Rigidbody* connected = m_ConnectedBody;
    Transform* other = connected != nullptr ? TransformOf(*connected) : nullptr;
    // Auto-configure also writes m_ConnectedAnchor. With the own object at (0, 5, 0), anchor (0,
    // 1, 0) and no rotation or scale, the world point is (0, 6, 0); a connected body at (2, 5, 0)
    // stores (-2, 1, 0), and no body stores (0, 6, 0).
    if (autoConfigure)
    {
        Transform* own = TransformOf(*this);
        const Vector3f world = own != nullptr ? own->TransformPoint(m_Anchor) : Vector3f(m_Anchor);
        if (other != nullptr)
        {
            const Vector3f local = other->InverseTransformPoint(world);
            m_ConnectedAnchor = PhysicsVector3(local.x, local.y, local.z);
            return other->TransformPoint(m_ConnectedAnchor);
        }
        m_ConnectedAnchor = PhysicsVector3(world.x, world.y, world.z);
        return world;
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : Vector3f(m_ConnectedAnchor);
}

void Joint::SetupFrames(physics::JointDesc& desc, int flags)
{
    Vector3f anchor, axis, normal;
    CalculateGlobalFrame(anchor, axis, normal);
    const Vector3f connected = GetWorldConnectedAnchor(m_AutoConfigureConnectedAnchor);
    Transform* own = TransformOf(*this);
    if (own == nullptr)
        return;
    // The offset is only rotated into the object's space, so scale applied by TransformPoint stays
    // in: at scale 2, anchor (0, 1, 0) reaches the kit as (0, 2, 0).
    if ((flags & kUpdateAnchors) != 0)
        desc.localAnchor[0] = ToKit(own->InverseTransformDirection(anchor - own->GetPosition()));
    if ((flags & kUpdateAxes) != 0)
    {
        desc.localNormal[0] = ToKit(own->InverseTransformDirection(normal));
        desc.localAxis[0] = ToKit(own->InverseTransformDirection(axis));
    }
    // The connected body's frame is in its own space only while the description joints its actor. A
    // connected body whose game object is (or was, when the live joint was made) inactive leaves the
    // world in that slot: its frame is then written in world space, as for a joint without a connected
    // body, so that the joint holds the own body where it is instead of at a body-local place taken as
    // a world one.
    Rigidbody* body = m_ConnectedBody;
    const physics::Actor* bodyActor = body != nullptr ? body->GetActor() : nullptr;
    // Both slots are checked because FillJointDesc lets the own body take either one.
    const bool jointed = bodyActor != nullptr && (desc.actors[0] == bodyActor || desc.actors[1] == bodyActor);
    Transform* other = jointed ? TransformOf(*body) : nullptr;
    if (other != nullptr)
    {
        if ((flags & kUpdateAnchors) != 0)
            desc.localAnchor[1] = ToKit(other->InverseTransformDirection(connected - other->GetPosition()));
        if ((flags & kUpdateAxes) != 0)
        {
            desc.localAxis[1] = ToKit(other->InverseTransformDirection(axis));
            desc.localNormal[1] = ToKit(other->InverseTransformDirection(normal));
        }
    }
    else
    {
        if ((flags & kUpdateAnchors) != 0)
            desc.localAnchor[1] = ToKit(connected);
        if ((flags & kUpdateAxes) != 0)
        {
            desc.localAxis[1] = ToKit(axis);
            desc.localNormal[1] = ToKit(normal);
        }
    }
}

bool Joint::FillJointDesc(physics::JointDesc& desc, int ownIndex)
{
    desc.maxForce = JointLimitForKit(m_BreakForce);
    desc.maxTorque = JointLimitForKit(m_BreakTorque);
    desc.userData = this;
    // The bit is cleared as well as set, since the description may have been read back from a live
    // joint.
    desc.jointFlags = m_EnableCollision ? (desc.jointFlags | physics::kJointCollisionEnabled) : (desc.jointFlags & ~uint32_t(physics::kJointCollisionEnabled));

    GameObject* gameObject = GetGameObjectPtr();
    auto* own = gameObject != nullptr ? static_cast<Rigidbody*>(gameObject->FindComponentDerivedFrom(Rigidbody::kClassID)) : nullptr;
    // Stored data may hold a joint without a Rigidbody: it makes no kit joint.
    if (own == nullptr)
    {
        Cleanup();
        return false;
    }
    // The actor has to exist before its pointer is read, and it is moved to the Transform because
    // the frames are computed from Transforms.
    own->CreateActor(true);
    own->TeleportToTransform();
    physics::Actor* ownActor = own->GetActor();
    const bool ownChanged = desc.actors[ownIndex] != ownActor;
    desc.actors[ownIndex] = ownActor;

    physics::Actor* otherActor = nullptr;
    if (Rigidbody* connected = GetActiveConnectedBody())
    {
        connected->CreateActor(true);
        connected->TeleportToTransform();
        otherActor = connected->GetActor();
    }
    const bool otherChanged = desc.actors[1 - ownIndex] != otherActor;
    desc.actors[1 - ownIndex] = otherActor;
    // A joint between other actors is released, so LoadOrCreate makes a new one instead of
    // reloading it. This has to come before the test below, which reads m_Joint.
    if (otherChanged || ownChanged)
        Cleanup();
    // Frames are computed the first time and whenever no joint is live. Otherwise the description
    // keeps the frames it came in with; recomputing them from the bodies' present poses could
    // shift a live joint.
    m_FramesFresh = !m_FramesComputed || m_Joint == nullptr;
    if (m_FramesFresh)
    {
        SetupFrames(desc, kUpdateAxes | kUpdateAnchors);
        m_FramesComputed = true;
    }
    return true;
}

void Joint::LoadOrCreate(const physics::JointDesc& desc)
{
    if (m_Joint != nullptr)
    {
        m_Joint->LoadFromDesc(desc);
        return;
    }
    // Without a scene m_Joint stays null, and a later Create can try again.
    if (physics::Scene* scene = GetPhysicsScene())
        m_Joint = scene->CreateJoint(desc);
}
