/*
 * Ties a game object's transform to a Box2D body. The serialized fields are the lasting state:
 * CreateBody builds a body from them, and the setters store a value before passing it to the body,
 * if there is one. Poses travel both ways, with WritePose moving the transform and
 * OnTransformChanged moving the body. Fixtures carry a nominal density, and UpdateMassData scales
 * their combined mass to m_Mass, so it has to run after anything that makes Box2D recompute mass.
 * Teardown detaches colliders, manager records and joints before ReleaseBody destroys the body.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Shared by all rigid bodies: while false, the message callback drops transform changes before
// they reach OnTransformChanged.
bool gRigidbody2DTransformChangesHandled = true;

constexpr float kBodyMassMinimum = 0.0001f;
constexpr float kBodyValueMaximum = 1000000.0f;
// A transform write this close to the last written position is not a teleport.
constexpr float kTeleportTolerance = 0.0001f;

// The animator's root-motion record.
struct RootMotionRecord2D
{
    // OnAnimatorMoveBuiltin casts an untyped message pointer to this layout, so the order and
    // types of the fields must match what the sender fills in.
    Vector3f deltaPosition;
    Quaternionf rotation;
    // At 1 the body keeps its full gravity and its own local vertical velocity; at 0 gravity is
    // cancelled and the animation supplies that velocity.
    float gravityWeight;
    // Set by the body that applies the record, so that the same motion is not applied twice.
    bool handled;
};

float ClampBodyValue(float value, float minimum, float maximum)
{
    // std::clamp would return NaN unchanged, so NaN is turned into the minimum; a NaN mass becomes
    // 0.0001.
    return std::isnan(value) ? minimum : std::clamp(value, minimum, maximum);
}

void Rigidbody2DTransformChanged(Object* receiver, int, MessageData& data)
{
    if (gRigidbody2DTransformChangesHandled)
        static_cast<Rigidbody2D*>(receiver)->OnTransformChanged(data.GetInt());
}

void Rigidbody2DAnimatorMove(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->OnAnimatorMoveBuiltin(data.GetPointer<void>());
}

// Maps an angle into (-pi, pi].
float WrapAngle(float angle) { return std::atan2(std::sin(angle), std::cos(angle)); }
}

// Exact for a rotation about z alone: a quarter turn has z = w = 0.7071, and 2 * atan2 gives pi /
// 2. Any x and y parts are ignored. The result can lie outside (-pi, pi], as q and -q give angles
// a full turn apart.
float ZAngleOfRotation(const Quaternionf& q) { return 2.0f * std::atan2(q.z, q.w); }

// Returns a copy of the list because callers destroy or rebuild the joints, which changes the
// body's own list during the walk. Joints without user data are skipped.
std::vector<Joint2D*> AttachedJoints2D(b2Body& body)
{
    std::vector<Joint2D*> joints;
    for (b2JointEdge* edge = body.GetJointList(); edge != nullptr; edge = edge->next)
    {
        if (auto* joint = reinterpret_cast<Joint2D*>(edge->joint->GetUserData().pointer))
            joints.push_back(joint);
    }
    return joints;
}

// Makes the fixtures weightless around Box2D calls that recompute the body's mass, such as SetType
// and SetFixedRotation. SetDensity itself does not recompute it. RestoreFixtureMass must follow
// before UpdateMassData, which passes over fixtures of density 0.
void SuspendFixtureMass(b2Body& body)
{
    for (b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        fixture->SetDensity(0.0f);
}

void RestoreFixtureMass(b2Body& body)
{
    // A density of 1 only makes each fixture count by its area; the real mass comes from m_Mass.
    for (b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        fixture->SetDensity(1.0f);
}

void Rigidbody2D::SetTransformChangesHandled(bool handled) { gRigidbody2DTransformChangesHandled = handled; }

// Looks on the object itself and then upwards, and the nearest qualifying body wins. A body is
// passed over when it is the excluded one, when its object is inactive or, with requireBody, when
// it has no Box2D body yet; the search then goes on to the next ancestor.
Rigidbody2D* FindAttachedRigidbody2D(GameObject& gameObject, const Rigidbody2D* excluded, bool requireBody)
{
    auto qualifies = [excluded, requireBody](GameObject& owner) -> Rigidbody2D* {
        auto* body = static_cast<Rigidbody2D*>(owner.FindComponentOfExactClass(Rigidbody2D::kClassID));
        if (body == nullptr || body == excluded || !owner.IsActiveInHierarchy() ||
            (requireBody && body->GetBody() == nullptr))
            return nullptr;
        return body;
    };
    if (Rigidbody2D* body = qualifies(gameObject))
        return body;
    Transform* transform = gameObject.GetTransform();
    for (Transform* ancestor = transform != nullptr ? transform->GetParent() : nullptr; ancestor != nullptr;
         ancestor = ancestor->GetParent())
    {
        GameObject* owner = ancestor->GetGameObjectPtr();
        if (owner == nullptr)
            continue;
        if (Rigidbody2D* body = qualifies(*owner))
            return body;
    }
    return nullptr;
}

Rigidbody2D::Rigidbody2D(MemoryLabel label) : Component(label)
{
    ResetToDefaults();
}

Rigidbody2D::~Rigidbody2D()
{
    // Normally the body went with the deactivation. Destroyed without one, the body goes with the
    // fixtures on it; its game object may already be gone, so nothing here asks for it.
    if (m_Body != nullptr)
    {
        std::vector<Collider2D*> colliders;
        for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
            // A collider can own several fixtures, one per convex piece for instance, but must be
            // handled once.
            if (collider != nullptr && std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
                colliders.push_back(collider);
        }
        Physics2DManager* manager = GetPhysics2DManager();
        if (manager != nullptr)
        {
            // The pairs go first, so that ending contacts find none to look at.
            for (Collider2D* collider : colliders)
                manager->OnColliderRemoved(*collider);
            manager->OnRigidbodyRemoved(*this);
        }
        for (Collider2D* collider : colliders)
            collider->DestroyFixtures(false);
        for (Joint2D* joint : AttachedJoints2D(*m_Body))
            joint->DestroyJoint(true);
        ReleaseBody();
    }
    // Repeated here because ReleaseBody, which also unlinks them, is not called when there is no
    // body.
    m_DepthNode.Unlink();
    m_InterpolationNode.Unlink();
}

void Rigidbody2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Rigidbody2D::RegisterClass, &Rigidbody2D::InitializeClass, nullptr, nullptr);
}

void Rigidbody2D::RegisterClass()
{
    RegisterClassAfterBase<Rigidbody2D, Component>(&ProduceObjectOfClass<Rigidbody2D>, false);
}

void Rigidbody2D::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &Rigidbody2DTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kAnimatorMoveBuiltin, &Rigidbody2DAnimatorMove, kMessageParameterRootMotion);
}

// Changes the fields only; an existing body takes them over when ApplyFields runs.
void Rigidbody2D::ResetToDefaults()
{
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_FixedAngle = false;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Component::CheckConsistency();
    m_Mass = ClampBodyValue(m_Mass, kBodyMassMinimum, kBodyValueMaximum);
    m_LinearDrag = ClampBodyValue(m_LinearDrag, 0.0f, kBodyValueMaximum);
    m_AngularDrag = ClampBodyValue(m_AngularDrag, 0.0f, kBodyValueMaximum);
    m_GravityScale = ClampBodyValue(m_GravityScale, -kBodyValueMaximum, kBodyValueMaximum);
    // A stored mode outside the known range falls back to the value ResetToDefaults gives, not to
    // the nearest valid one.
    if (m_Interpolate > 2)
        m_Interpolate = 0;
    if (m_SleepingMode > 2)
        m_SleepingMode = 1;
    if (m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

IMPLEMENT_OBJECT_TRANSFER(Rigidbody2D)

template<class TransferFunction>
void Rigidbody2D::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_FixedAngle, "m_FixedAngle");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Align();
}

void Rigidbody2D::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    // Needs an active object and no body yet, so a repeated PostLoad does not build a second one.
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Body == nullptr)
        CreateBody();
    // With neither bit 1 nor bit 4 set, the body may be older than the loaded values, so the
    // fields are pushed into it. A body just made by CreateBody has already taken them from its
    // definition.
    if ((awakeMode & 1) == 0 && (awakeMode & 4) == 0)
        ApplyFields();
    if ((awakeMode & 4) != 0)
        RecreateColliders();
}

// Pushes the stored fields into the body. The helpers called here check for a missing body
// themselves; the direct Box2D calls need the tests around them.
void Rigidbody2D::ApplyFields()
{
    m_Mass = ClampBodyValue(m_Mass, kBodyMassMinimum, kBodyValueMaximum);
    UpdateMassData();
    m_LinearDrag = ClampBodyValue(m_LinearDrag, 0.0f, kBodyValueMaximum);
    if (m_Body != nullptr)
        m_Body->SetLinearDamping(m_LinearDrag);
    m_AngularDrag = ClampBodyValue(m_AngularDrag, 0.0f, kBodyValueMaximum);
    // During a pending rotation move damping has to stay 0, or the body would fall short of its
    // target angle. FinishPendingRotation applies the new drag.
    if (m_Body != nullptr && !m_RotationMovePending)
        m_Body->SetAngularDamping(m_AngularDrag);
    SetGravityScale(m_GravityScale);
    SetIsKinematic(m_IsKinematic);
    if (m_Body != nullptr)
    {
        SuspendFixtureMass(*m_Body);
        m_Body->SetFixedRotation(m_FixedAngle);
        RestoreFixtureMass(*m_Body);
        UpdateMassData();
        m_Body->SetBullet(m_CollisionDetection == 1);
    }
    // The body may have changed its way of moving, so the pose saved before this must not be used
    // for interpolation.
    m_PreviousPoseValid = false;
    SetSleepingMode(m_SleepingMode);
}

void Rigidbody2D::CreateBody()
{
    b2World* world = GetWorld();
    // Box2D cannot create bodies while its world is stepping. In that case m_Body stays null,
    // which the other methods accept.
    if (m_Body != nullptr || world == nullptr || RefuseWhileWorldSteps("create a 2D body", GetInstanceID()))
        return;
    b2BodyDef definition;
    definition.type = m_IsKinematic ? b2_kinematicBody : b2_dynamicBody;
    definition.linearDamping = m_LinearDrag;
    definition.angularDamping = m_AngularDrag;
    definition.gravityScale = m_GravityScale;
    definition.fixedRotation = m_FixedAngle;
    definition.bullet = m_CollisionDetection == 1;
    // Mode 0 forbids sleep, mode 1 allows it and starts awake, mode 2 allows it and starts asleep.
    definition.allowSleep = m_SleepingMode != 0;
    definition.awake = m_SleepingMode != 2;
    definition.enabled = true;
    // Leads from a Box2D body back to this object, which therefore must not outlive its body's
    // release.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without an active object the definition keeps Box2D's default pose, the origin at angle 0.
    if (transform != nullptr && gameObject->IsActiveInHierarchy())
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        definition.position.Set(position.x, position.y);
        definition.angle = ZAngleOfRotation(rotation);
        // Box2D takes finite poses only; a body that cannot start where its transform is starts at the
        // origin, as one whose simulated pose went bad is put back there.
        if (!definition.position.IsValid() || !std::isfinite(definition.angle))
        {
            ReportError("A 2D body cannot start at a position or rotation that is not finite; it starts at the origin.",
                        __LINE__, GetInstanceID());
            definition.position.SetZero();
            definition.angle = 0.0f;
        }
        m_LastWrittenPose = Rigidbody2DPose{position, rotation};
        m_CurrentPose = m_LastWrittenPose;
    }
    m_Body = world->CreateBody(&definition);
    // No fixtures exist yet, so this sets m_Mass with its centre at the origin and an inertia of
    // 1, or 0 with a fixed angle. Box2D would otherwise use a mass of its own.
    UpdateMassData();
    m_PreviousPoseValid = false;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddBody(*this);
}

void Rigidbody2D::Deactivate(int operation)
{
    Component::Deactivate(operation);
    DestroyBody(operation);
}

void Rigidbody2D::DestroyBody(int operation)
{
    if (m_Body == nullptr)
        return;
    // Collected up front because the calls below remove fixtures from the list being walked.
    std::vector<Collider2D*> colliders;
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
        if (collider != nullptr && std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
            colliders.push_back(collider);
    }
    GameObject* gameObject = GetGameObjectPtr();
    // While the object stays active only this body is going, so its colliders are rebuilt with
    // this one excluded and can attach to a body further up. If the whole object is going
    // inactive, their fixtures are just destroyed.
    const bool bodyAloneGoes = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    for (Collider2D* collider : colliders)
    {
        if (bodyAloneGoes)
            collider->Recreate(false, this);
        else
            collider->DestroyFixtures(false);
    }
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager != nullptr)
        manager->OnRigidbodyRemoved(*this);
    // The joints forget their saved state only when the rigid body itself is being destroyed.
    for (Joint2D* joint : AttachedJoints2D(*m_Body))
        joint->DestroyJoint(operation == 2 || operation == 3);
    ReleaseBody();
}

// Box2D destroys remaining fixtures and joints along with a body, so their owners must have let go
// of them before this call. A second call does nothing.
void Rigidbody2D::ReleaseBody()
{
    if (m_Body == nullptr)
        return;
    DestroyBody2D(m_Body);
    m_Body = nullptr;
    // Cleared so that a later body does not inherit the saved velocity of a move begun on this
    // one.
    m_RotationMovePending = false;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveBody(*this);
    m_DepthNode.Unlink();
    m_InterpolationNode.Unlink();
}

void Rigidbody2D::SetMass(float mass)
{
    m_Mass = ClampBodyValue(mass, kBodyMassMinimum, kBodyValueMaximum);
    UpdateMassData();
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = std::clamp(scale, -kBodyValueMaximum, kBodyValueMaximum);
    if (m_Body == nullptr)
        return;
    m_Body->SetGravityScale(m_GravityScale);
    // A sleeping body would not react to its new gravity scale, so it is woken; a scale of 0 gives
    // no reason to.
    if (m_GravityScale != 0.0f && !std::isnan(m_GravityScale))
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Body == nullptr || RefuseWhileWorldSteps("change the body type of a 2D body", GetInstanceID()))
        return;
    // SetType makes Box2D recompute the mass from the fixtures; the suspend, restore and update
    // sequence puts the mass based on m_Mass back.
    SuspendFixtureMass(*m_Body);
    m_Body->SetType(kinematic ? b2_kinematicBody : b2_dynamicBody);
    RestoreFixtureMass(*m_Body);
    UpdateMassData();
    m_Body->SetAwake(true);
    if (!kinematic)
        return;
    // A kinematic body should not coast on its old velocity. If a rotation move is pending, the
    // temporary spin must last until the move is done, so only the velocity to be restored
    // afterwards is zeroed.
    if (m_RotationMovePending)
        m_SavedAngularVelocity = 0.0f;
    else
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        m_Body->SetAngularVelocity(0.0f);
    }
}

void Rigidbody2D::SetFixedAngle(bool fixedAngle)
{
    m_FixedAngle = fixedAngle;
    if (m_Body == nullptr || RefuseWhileWorldSteps("change the fixed angle of a 2D body", GetInstanceID()))
        return;
    // Box2D recomputes the mass here too. UpdateMassData then leaves the inertia at 0 for a fixed
    // angle or works it out afresh when the body may turn again.
    SuspendFixtureMass(*m_Body);
    m_Body->SetFixedRotation(fixedAngle);
    RestoreFixtureMass(*m_Body);
    UpdateMassData();
}

void Rigidbody2D::SetSleepingMode(int mode)
{
    // Anything outside 0 to 2 becomes 1. On an existing body modes 1 and 2 act alike, since the
    // difference between them matters only in CreateBody.
    m_SleepingMode = static_cast<uint8_t>(mode > 2 || mode < 0 ? 1 : mode);
    if (m_Body != nullptr)
        m_Body->SetSleepingAllowed(m_SleepingMode != 0);
}

// Adds up the fixtures' mass, centre and inertia by area, then scales them to m_Mass. For a 2 by 2
// box centred at (1, 0) with m_Mass 2, the fixture mass is 4 and the origin inertia 6.667. About
// the centre that is (6.667 - 4) * 2 / 4 = 1.333, and adding the offset 2 * 1 hands Box2D 3.333.
void Rigidbody2D::UpdateMassData()
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody ||
        RefuseWhileWorldSteps("change the mass of a 2D body", GetInstanceID()))
        return;
    float fixtureMass = 0.0f;
    b2Vec2 weightedCentre(0.0f, 0.0f);
    float originInertia = 0.0f;
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        // Sensors detect but add no weight, and suspended fixtures have no density.
        if (fixture->GetDensity() == 0.0f || fixture->IsSensor())
            continue;
        b2MassData data;
        fixture->GetMassData(&data);
        fixtureMass += data.mass;
        weightedCentre += data.mass * data.center;
        originInertia += data.I;
    }
    b2Vec2 centre(0.0f, 0.0f);
    // With nothing solid attached the centre stays at the body's origin, and the divisor becomes 1
    // so that the scaling below cannot divide by 0.
    if (fixtureMass > 0.0f)
        centre = (1.0f / fixtureMass) * weightedCentre;
    else
        fixtureMass = 1.0f;
    // The inertia is about the centre of mass: the parallel axis term is taken off before scaling.
    // It stays 0 for a fixed angle, and is 1 when the fixtures give none.
    float inertia = 0.0f;
    if (!m_FixedAngle)
        inertia = originInertia > 0.0f ? (originInertia - fixtureMass * b2Dot(centre, centre)) * m_Mass / fixtureMass
                                       : 1.0f;
    b2MassData massData;
    massData.mass = m_Mass;
    massData.center = centre;
    // Box2D takes the inertia about the body origin and moves it to the centre itself; an inertia that
    // rounding would lose there (a tiny one far from the origin) is taken as none, as Box2D refuses it.
    const float offset = m_Mass * b2Dot(centre, centre);
    massData.I = inertia > 0.0f ? inertia + offset : 0.0f;
    if (!(massData.I - offset > 0.0f))
        massData.I = 0.0f;
    m_Body->SetMassData(&massData);
}

void Rigidbody2D::RecreateColliders()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    std::vector<Component*> colliders;
    // Works from the hierarchy and not from the fixture list, because colliders that should join
    // this body may still have no fixtures on it.
    GetComponentsInChildren(*gameObject, false, Collider2D::kClassID, colliders);
    for (Component* component : colliders)
    {
        auto* collider = static_cast<Collider2D*>(component);
        if (collider->GetEnabled())
            collider->Recreate(false, nullptr);
    }
}

void Rigidbody2D::MoveRotation(float angle)
{
    if (m_Body == nullptr)
        return;
    // Only the first call before FinishPendingRotation saves the velocity; a second one would save
    // the temporary spin instead.
    if (!m_RotationMovePending)
        m_SavedAngularVelocity = m_Body->GetAngularVelocity();
    if (m_Body->GetType() != b2_staticBody)
    {
        TimeManager* time = GetTimeManager();
        // Without a time manager or with a step of 0, a step of 0.02 stands in, which also avoids
        // a division by zero.
        const float step = time != nullptr && time->GetFixedDeltaTime() > 0.0f ? time->GetFixedDeltaTime() : 0.02f;
        // Chooses the spin that covers the shorter way in one step. From 3.0 to -3.0 the
        // difference of -6.0 wraps to 0.283, and over 0.02 that gives about 14.16 radians per
        // second.
        const float velocity = WrapAngle(angle - m_Body->GetAngle()) / step;
        m_Body->SetAngularVelocity(velocity);
        if (velocity != 0.0f)
            m_Body->SetAwake(true);
    }
    m_Body->SetAngularDamping(0.0f);
    m_RotationMovePending = true;
}

// Ends what MoveRotation began: the earlier spin and the stored drag return. Without this the
// temporary velocity would keep turning the body after it reached its angle.
void Rigidbody2D::FinishPendingRotation()
{
    if (!m_RotationMovePending || m_Body == nullptr)
        return;
    m_RotationMovePending = false;
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetAngularVelocity(m_SavedAngularVelocity);
        if (m_SavedAngularVelocity != 0.0f)
            m_Body->SetAwake(true);
    }
    m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::AddForce(const Vector2f& force, bool impulse)
{
    // Forces do not wake a body here: one that sleeps, or is not dynamic, ignores the call.
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody || !m_Body->IsAwake())
        return;
    if (impulse)
        m_Body->ApplyLinearImpulseToCenter(b2Vec2(force.x, force.y), false);
    else
        m_Body->ApplyForceToCenter(b2Vec2(force.x, force.y), false);
}

void Rigidbody2D::ResetInvalidPose()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    // The velocities go as well, since a bad one would spoil the new pose in the next step.
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        m_Body->SetAngularVelocity(0.0f);
    }
    RecreateJoints();
}

void Rigidbody2D::RecreateJoints()
{
    if (m_Body == nullptr)
        return;
    for (Joint2D* joint : AttachedJoints2D(*m_Body))
        joint->Recreate(false);
}

void Rigidbody2D::WritePose(const Vector3f& position, const Quaternionf& rotation, bool asCurrent)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    // Marks the change as the body's own, so that OnTransformChanged, when tracking is off, does
    // not send the pose back to the body.
    m_Writing = true;
    transform->SetPositionAndRotation(position, rotation);
    m_Writing = false;
    m_LastWrittenPose = Rigidbody2DPose{position, rotation};
    // Otherwise m_CurrentPose keeps its earlier value while the transform shows the pose written
    // here.
    if (asCurrent)
        m_CurrentPose = m_LastWrittenPose;
}

void Rigidbody2D::OnTransformChanged(int changeMask)
{
    if (m_Body == nullptr)
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    const bool tracking = manager == nullptr || manager->GetTransformTracking();
    // With tracking off, the simulation leads: the body's own writes are ignored, and so are
    // changes to an awake body that is not kinematic. Kinematic and sleeping bodies still follow
    // their transform.
    if (!tracking && (m_Writing || (m_Body->GetType() != b2_kinematicBody && m_Body->IsAwake())))
        return;
    if ((changeMask & kParentChanged) != 0 && manager != nullptr)
        manager->AddBody(*this);
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const bool positionChanged = (changeMask & kPositionChanged) != 0;
    const bool rotationChanged = (changeMask & kRotationChanged) != 0;
    bool teleport = positionChanged;
    // With interpolation mode 1 and a valid previous pose, a position within 0.0001 of the last
    // written one on both axes does not count as a move. From x = 5, 5.00005 is no teleport but
    // 5.001 is.
    if (positionChanged && m_PreviousPoseValid && m_Interpolate == 1)
        teleport = !(std::fabs(position.x - m_LastWrittenPose.position.x) < kTeleportTolerance &&
                     std::fabs(position.y - m_LastWrittenPose.position.y) < kTeleportTolerance);
    if (positionChanged || rotationChanged)
    {
        m_LastWrittenPose = Rigidbody2DPose{position, rotation};
        // The half that did not change comes from the body, so turning the transform does not
        // shift the body to an interpolated position, nor the reverse.
        const b2Vec2 target = positionChanged ? b2Vec2(position.x, position.y) : m_Body->GetPosition();
        const float angle = rotationChanged ? ZAngleOfRotation(rotation) : m_Body->GetAngle();
        if ((rotationChanged || teleport) && !RefuseWhileWorldSteps("move a 2D body", GetInstanceID()))
        {
            m_Body->SetTransform(target, angle);
            m_Body->SetAwake(true);
            m_CurrentPose = m_LastWrittenPose;
        }
        if (tracking)
        {
            // After a jump, interpolating from the old pose would sweep the object across the gap.
            if (teleport)
                m_PreviousPoseValid = false;
            // A rotation set directly replaces a pending MoveRotation, whose temporary spin would
            // turn the body away from it.
            if (rotationChanged)
                FinishPendingRotation();
        }
        RecreateJoints();
    }
    else if ((changeMask & kScaleChanged) != 0)
    {
        // The joints' anchors are scaled by the lossy world scale when they are made.
        RecreateJoints();
    }
}

void Rigidbody2D::OnAnimatorMoveBuiltin(void* data)
{
    auto* record = static_cast<RootMotionRecord2D*>(data);
    if (m_Body == nullptr || record == nullptr || record->handled)
        return;
    const float targetAngle = ZAngleOfRotation(record->rotation);
    if (m_Body->GetType() == b2_kinematicBody)
    {
        if (RefuseWhileWorldSteps("move a 2D body", GetInstanceID()))
            return;
        // A kinematic body takes the motion directly: the position change is added, while the
        // rotation is an absolute target.
        const b2Vec2 position = m_Body->GetPosition();
        m_Body->SetTransform(b2Vec2(position.x + record->deltaPosition.x, position.y + record->deltaPosition.y),
                             targetAngle);
    }
    else
    {
        const float weight = record->gravityWeight;
        if (m_GravityScale > 0.0f)
        {
            Physics2DSettings* settings = GetPhysics2DSettings();
            const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
            // Cancels the share of gravity that the weight leaves out. With mass 2, scale 1,
            // weight 0.25 and gravity -9.81, the force is +14.715 against a pull of -19.62,
            // leaving a quarter, -4.905.
            const float scale = m_GravityScale * m_Mass * (weight - 1.0f);
            AddForce(Vector2f(gravity.x * scale, gravity.y * scale), false);
        }
        GameObject* gameObject = GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        TimeManager* time = GetTimeManager();
        if (transform != nullptr)
        {
            const Quaternionf r = transform->GetRotation();
            const Quaternionf inverse = Conjugate(r);
            // Turns the displacement into a velocity; without a time manager the animation adds
            // none.
            const float inverseDelta = time != nullptr ? time->GetInverseDeltaTime() : 0.0f;
            const Vector3f animation = record->deltaPosition * inverseDelta;
            const b2Vec2 current = m_Body->GetLinearVelocity();
            const Vector3f localAnimation = RotateVectorByQuat(inverse, animation);
            const Vector3f localBody = RotateVectorByQuat(inverse, Vector3f(current.x, current.y, 0.0f));
            // In the object's own axes, x follows the animation and y is blended by weight. With
            // weight 0.25, a body y of -4 and an animation y of 2 give -1 + 1.5 = 0.5.
            const Vector3f local(localAnimation.x, weight * localBody.y + (1.0f - weight) * localAnimation.y,
                                 localAnimation.z);
            const Vector3f world = RotateVectorByQuat(r, local);
            m_Body->SetLinearVelocity(b2Vec2(world.x, world.y));
            if (world.x != 0.0f || world.y != 0.0f)
                m_Body->SetAwake(true);
        }
        // The turn is spread over the coming step as a spin, so the body rotates through the
        // simulation and does not jump.
        MoveRotation(targetAngle);
    }
    m_Body->SetAwake(true);
    record->handled = true;
}
