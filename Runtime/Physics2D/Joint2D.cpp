/*
 * Builds Box2D joints from the settings of joint components and tears them down again. Loading,
 * enabling and anchor changes lead to Recreate, which destroys the old joint through the virtual
 * DestroyJoint and then calls the kind's Create if the component is enabled and active. Create
 * fills a definition, starting with FillLocalAnchors, and passes it to CreateJointFromDefinition,
 * the one place where m_Joint is set to a new joint. Hinges and sliders save their reference angle
 * in DestroyJoint, so destroying has to come before creating. Settings are limited in
 * CheckConsistency, and several are limited again or reordered in Create.
 */
#include "Runtime/Physics2D/Joint2D.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace
{
// Pi / 180; settings are in degrees while Box2D takes radians.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kJointValueLimit = 1000000.0f;
// Keeps the length of distance and spring joints above zero; a stored 0 becomes 0.005.
constexpr float kJointMinimumDistance = 0.005f;

float ClampJointValue(float value, float lowest, float highest)
{
    // A non-finite stored value is taken as the nearest bound (NaN as the lower one).
    if (std::isnan(value))
        return lowest;
    // Infinities compare normally and land on a bound. NaN compares false with everything and
    // would come out of std::clamp unchanged, which is why it is tested first.
    return std::clamp(value, lowest, highest);
}

void ClampMotor(JointMotor2D& motor)
{
    // The sign of the speed gives the direction, so its range is symmetric, while the force cannot
    // go below 0. A NaN speed therefore becomes -1000000 and a NaN force 0.
    motor.m_MotorSpeed = ClampJointValue(motor.m_MotorSpeed, -kJointValueLimit, kJointValueLimit);
    motor.m_MaximumMotorForce = ClampJointValue(motor.m_MaximumMotorForce, 0.0f, kJointValueLimit);
}

// Null covers both a component without a game object and one whose game object is inactive in the
// hierarchy, so callers need one test.
GameObject* ActiveGameObject(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() ? gameObject : nullptr;
}

b2Vec2 ToB2(const Vector2f& v) { return b2Vec2(v.x, v.y); }
}  // namespace

// ---------------------------------------------------------------- Joint2D

Joint2D::Joint2D(MemoryLabel label) : Behaviour(label) {}

// Calls DestroyJoint2D directly: inside a destructor a virtual DestroyJoint would not reach the
// hinge or slider override, whose members are already gone.
Joint2D::~Joint2D()
{
    DestroyJoint2D(m_Joint);
    m_Joint = nullptr;
}

void Joint2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Joint2D::RegisterClass, nullptr, nullptr, nullptr);
}

// No factory is passed, because Create is pure virtual and a bare Joint2D cannot be instantiated.
// AnchoredJoint2D does the same.
void Joint2D::RegisterClass() { RegisterClassAfterBase<Joint2D, Behaviour>(nullptr, true); }

void Joint2D::ResetToDefaults()
{
    m_CollideConnected = false;
    m_ConnectedRigidBody.SetInstanceID(0);
}

IMPLEMENT_OBJECT_TRANSFER(Joint2D)

template<class TransferFunction>
void Joint2D::TransferFields(TransferFunction& transfer)
{
    // The order of the calls and the Align after the bool define the stored layout; changing
    // either changes how existing data is read.
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_CollideConnected, "m_CollideConnected");
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
}

void Joint2D::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    // Modes 0, 4 and 5 build the joint, for example, while 1, 2 and 8 leave it alone. Passing
    // false keeps a saved reference angle.
    if (awakeMode == 0 || (awakeMode & 4) != 0)
        Recreate(false);
}

void Joint2D::Deactivate(int operation)
{
    // Operations 2 and 3 also make a hinge or slider drop its saved rest angle; after any other
    // operation the angle survives for the next Create.
    DestroyJoint(operation == 2 || operation == 3);
    Behaviour::Deactivate(operation);
}

void Joint2D::AddToManager() { Recreate(false); }

// Passing false makes a hinge or slider save its rest angle here, so that AddToManager can later
// rebuild the joint around the same angle.
void Joint2D::RemoveFromManager() { DestroyJoint(false); }

// The flag matters only to overrides. They must read what they need from m_Joint before calling
// this version, since the joint is gone afterwards; clearing the pointer keeps a second call from
// destroying it twice.
void Joint2D::DestroyJoint(bool)
{
    DestroyJoint2D(m_Joint);
    m_Joint = nullptr;
}

// Destroying first lets an override save state that the following Create reads, and keeps m_Joint
// from being overwritten while it still owns a joint. A disabled or inactive component ends up
// with no joint.
void Joint2D::Recreate(bool forget)
{
    DestroyJoint(forget);
    if (ActiveGameObject(*this) != nullptr && GetEnabled())
        Create();
}

Rigidbody2D* Joint2D::GetConnectedRigidbody() const { return m_ConnectedRigidBody; }

void Joint2D::SetConnectedRigidbody(Rigidbody2D* body) { m_ConnectedRigidBody = PPtr<Rigidbody2D>(body); }

b2Body* Joint2D::GetOwnBody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    auto* body = gameObject != nullptr
                     ? static_cast<Rigidbody2D*>(gameObject->FindComponentOfExactClass(Rigidbody2D::kClassID))
                     : nullptr;
    if (body == nullptr)
        return nullptr;
    // Asking for the body before reading it lets a joint be built even if the rigid body has not
    // made its Box2D body yet.
    body->CreateBody();
    return body->GetBody();
}

b2Body* Joint2D::GetConnectedBody() const
{
    // The ground body is used only when no rigid body is connected. If a connected one yields a
    // null body, that null is returned and the joint is not made, rather than being tied to the
    // ground.
    if (Rigidbody2D* body = m_ConnectedRigidBody)
    {
        body->CreateBody();
        return body->GetBody();
    }
    return GetGroundBody();
}

// No connected rigid body counts as usable, since the ground takes its place. A connected one on
// an inactive game object blocks the joint.
bool Joint2D::ConnectedBodyIsUsable() const
{
    Rigidbody2D* body = m_ConnectedRigidBody;
    return body == nullptr || ActiveGameObject(*body) != nullptr;
}

// Called last by each Create, once the kind's own settings are in the definition. It expects
// m_Joint to be empty, as Recreate leaves it; on an early return m_Joint stays as it was.
void Joint2D::CreateJointFromDefinition(b2JointDef& definition)
{
    GameObject* gameObject = ActiveGameObject(*this);
    b2World* world = GetWorld();
    // Box2D locks the world during a step and cannot add joints then. That test stands last, so it
    // is reached only when the conditions before it hold.
    if (gameObject == nullptr || world == nullptr ||
        gameObject->FindComponentOfExactClass(Rigidbody2D::kClassID) == nullptr ||
        RefuseWhileWorldSteps("create a 2D joint", GetInstanceID()))
        return;
    b2Body* bodyA = GetOwnBody();
    b2Body* bodyB = GetConnectedBody();
    if (bodyA == nullptr || bodyB == nullptr)
        return;
    // Happens when the connected rigid body is the joint's own. Box2D requires two different
    // bodies, so this is reported as a warning and no joint is made.
    if (bodyA == bodyB)
    {
        const std::string message =
            std::string("Cannot create 2D joint on '") + gameObject->GetName() + "' as it connects to itself.\n";
        LogDiagnostic(message.c_str(), 0, "", __LINE__, kLogModeWarning, GetInstanceID(), 0);
        return;
    }
    definition.bodyA = bodyA;
    definition.bodyB = bodyB;
    definition.collideConnected = m_CollideConnected;
    // Lets code holding only the Box2D joint find its way back to this component.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    // Box2D copies what it needs from the definition, so the caller's local variable may go out of
    // scope afterwards.
    m_Joint = world->CreateJoint(&definition);
    // Creating a joint does not wake bodies in Box2D, and two sleeping bodies would ignore the new
    // constraint until something else disturbed them.
    for (b2Body* body : {bodyA, bodyB})
    {
        if (!body->IsAwake())
            body->SetAwake(true);
    }
}

// ---------------------------------------------------------------- AnchoredJoint2D

AnchoredJoint2D::AnchoredJoint2D(MemoryLabel label) : Joint2D(label) {}

void AnchoredJoint2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AnchoredJoint2D::RegisterClass, nullptr, nullptr, nullptr);
}

void AnchoredJoint2D::RegisterClass() { RegisterClassAfterBase<AnchoredJoint2D, Joint2D>(nullptr, true); }

void AnchoredJoint2D::ResetToDefaults()
{
    Joint2D::ResetToDefaults();
    m_Anchor = Physics2DVector(0, 0);
    m_ConnectedAnchor = Physics2DVector(0, 0);
}

void AnchoredJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    // One bad coordinate resets the whole anchor: (NaN, 3) becomes (0, 0), not (0, 3).
    if (!IsFinite2D(m_Anchor))
        m_Anchor = Physics2DVector(0, 0);
    if (!IsFinite2D(m_ConnectedAnchor))
        m_ConnectedAnchor = Physics2DVector(0, 0);
}

IMPLEMENT_OBJECT_TRANSFER(AnchoredJoint2D)

template<class TransferFunction>
void AnchoredJoint2D::TransferFields(TransferFunction& transfer)
{
    Joint2D::TransferFields(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    // Without a live joint the value just waits for the next Create. Passing false keeps the rest
    // angle of a hinge or slider, so moving an anchor does not redefine its zero.
    if (m_Joint != nullptr)
        Recreate(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        Recreate(false);
}

bool AnchoredJoint2D::GetLocalAnchors(Vector2f& anchorA, Vector2f& anchorB) const
{
    // Box2D bodies have no scale, so it has to be multiplied into the anchors. A scale of 1 stands
    // in where there is no transform, which leaves the connected anchor unchanged for the ground
    // body.
    Vector3f scaleA(1, 1, 1), scaleB(1, 1, 1);
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        if (Transform* transform = gameObject->GetTransform())
            scaleA = transform->GetWorldScaleLossy();
    }
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        GameObject* gameObject = connected->GetGameObjectPtr();
        if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
            scaleB = transform->GetWorldScaleLossy();
    }
    // Anchor (0.5, 1) under scale (2, 3) becomes (1, 3). The products are tested below rather than
    // the stored anchors, because a finite anchor times a large scale can overflow to infinity.
    anchorA = Vector2f(m_Anchor.x * scaleA.x, m_Anchor.y * scaleA.y);
    anchorB = Vector2f(m_ConnectedAnchor.x * scaleB.x, m_ConnectedAnchor.y * scaleB.y);
    // Set from a script, an anchor may be anything; Box2D takes finite points only.
    return IsFinite2D(anchorA) && IsFinite2D(anchorB);
}

// Works for any definition type with localAnchorA and localAnchorB, which the b2JointDef base
// lacks. On false the definition is left untouched.
template<class Definition>
bool AnchoredJoint2D::FillLocalAnchors(Definition& definition) const
{
    Vector2f anchorA, anchorB;
    if (ActiveGameObject(*this) == nullptr || !ConnectedBodyIsUsable() || !GetLocalAnchors(anchorA, anchorB))
        return false;
    definition.localAnchorA = ToB2(anchorA);
    definition.localAnchorB = ToB2(anchorB);
    return true;
}

// Kinds call this when they need angles or masses before the joint exists. Both outputs are
// written even on false, and either may then be null.
bool AnchoredJoint2D::GetBodies(b2Body*& bodyA, b2Body*& bodyB) const
{
    bodyA = GetOwnBody();
    bodyB = GetConnectedBody();
    return bodyA != nullptr && bodyB != nullptr;
}

// With bodies at 0.2 and 0.5 radians and nothing saved, the result is 0.3. If 0.3 was saved and
// body B has since swung to 1.0, it is still 0.3, so limits keep their original zero.
float JointReferenceAngle2D::Get(const b2Body& bodyA, const b2Body& bodyB) const
{
    return m_Saved ? m_Angle : bodyB.GetAngle() - bodyA.GetAngle();
}

// ---------------------------------------------------------------- the kinds

#define VORNA_JOINT2D_CLASS(ClassName)                                                                      \
    void ClassName::AddToClassRegistry()                                                                    \
    {                                                                                                       \
        RegisterClassCallbacks(kClassID, &ClassName::RegisterClass, nullptr, nullptr, nullptr);             \
    }                                                                                                       \
    void ClassName::RegisterClass()                                                                         \
    {                                                                                                       \
        RegisterClassAfterBase<ClassName, AnchoredJoint2D>(&ProduceObjectOfClass<ClassName>, false);        \
    }                                                                                                       \
    IMPLEMENT_OBJECT_TRANSFER(ClassName)

// Each use passes a factory, as these classes can be instantiated, and names AnchoredJoint2D as
// the base. The TransferFields template of each kind follows in its own section.
VORNA_JOINT2D_CLASS(DistanceJoint2D)
VORNA_JOINT2D_CLASS(HingeJoint2D)
VORNA_JOINT2D_CLASS(SliderJoint2D)
VORNA_JOINT2D_CLASS(SpringJoint2D)
VORNA_JOINT2D_CLASS(WheelJoint2D)

// Distance

void DistanceJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampJointValue(m_Distance, kJointMinimumDistance, kJointValueLimit);
}

template<class TransferFunction>
void DistanceJoint2D::TransferFields(TransferFunction& transfer)
{
    AnchoredJoint2D::TransferFields(transfer);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
}

void DistanceJoint2D::Create()
{
    b2DistanceJointDef definition;
    if (!FillLocalAnchors(definition))
        return;
    // Limited again here because m_Distance is a public member and may have changed since
    // CheckConsistency ran. No GetBodies call is needed, as nothing here depends on angles or
    // masses.
    const float distance = ClampJointValue(m_Distance, kJointMinimumDistance, kJointValueLimit);
    definition.length = distance;
    // Without stiffness Box2D adds no spring force, and only the length range below acts.
    definition.stiffness = 0.0f;
    definition.damping = 0.0f;
    // A rope only keeps the bodies from parting further; a rod holds them at the distance.
    definition.minLength = m_MaxDistanceOnly ? 0.0f : distance;
    // A distance of 3 gives the range 0 to 3 for a rope and 3 to 3 for a rod; equal lengths make
    // Box2D treat the joint as rigid.
    definition.maxLength = distance;
    CreateJointFromDefinition(definition);
}

// Hinge

void HingeJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_UseMotor = false;
    m_Motor = JointMotor2D{};
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimit2D{};
}

void HingeJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    ClampMotor(m_Motor);
    // Each bound is limited on its own and their order is not checked here; Create sorts them.
    m_AngleLimits.m_LowerAngle = ClampJointValue(m_AngleLimits.m_LowerAngle, -kJointValueLimit, kJointValueLimit);
    m_AngleLimits.m_UpperAngle = ClampJointValue(m_AngleLimits.m_UpperAngle, -kJointValueLimit, kJointValueLimit);
}

template<class TransferFunction>
void HingeJoint2D::TransferFields(TransferFunction& transfer)
{
    AnchoredJoint2D::TransferFields(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

void HingeJoint2D::Create()
{
    b2RevoluteJointDef definition;
    b2Body *bodyA, *bodyB;
    // The bodies must exist before the reference angle can be worked out from them.
    if (!FillLocalAnchors(definition) || !GetBodies(bodyA, bodyB))
        return;
    definition.enableMotor = m_UseMotor;
    // 90 degrees per second becomes about 1.571 radians per second.
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    definition.enableLimit = m_UseLimits;
    definition.lowerAngle = m_AngleLimits.m_LowerAngle * kDegreesToRadians;
    definition.upperAngle = m_AngleLimits.m_UpperAngle * kDegreesToRadians;
    // Box2D expects the lower limit first. Stored limits of 30 and -45 degrees end up as -45 to
    // 30.
    if (definition.lowerAngle > definition.upperAngle)
        std::swap(definition.lowerAngle, definition.upperAngle);
    definition.referenceAngle = m_ReferenceAngle.Get(*bodyA, *bodyB);
    CreateJointFromDefinition(definition);
}

void HingeJoint2D::DestroyJoint(bool forget)
{
    // Must run before the base call, which destroys the joint the angle is read from. The template
    // argument has to match the joint type made in Create, because Keep casts without checking.
    m_ReferenceAngle.Keep<b2RevoluteJoint>(m_Joint, forget);
    Joint2D::DestroyJoint(forget);
}

// Slider

void SliderJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D{};
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D{};
}

void SliderJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    ClampMotor(m_Motor);
    JointTranslationLimits2D& limits = m_TranslationLimits;
    limits.m_LowerTranslation = ClampJointValue(limits.m_LowerTranslation, -kJointValueLimit, kJointValueLimit);
    limits.m_UpperTranslation = ClampJointValue(limits.m_UpperTranslation, -kJointValueLimit, kJointValueLimit);
    // Reversed limits collapse onto the lower one: 5 and 2 become 5 and 5, which holds the slider
    // at a single position.
    if (limits.m_UpperTranslation < limits.m_LowerTranslation)
        limits.m_UpperTranslation = limits.m_LowerTranslation;
    m_Angle = ClampJointValue(m_Angle, -kJointValueLimit, kJointValueLimit);
}

template<class TransferFunction>
void SliderJoint2D::TransferFields(TransferFunction& transfer)
{
    // Marks the slider's own data as type version 2 before any field is transferred.
    transfer.SetVersion(2);
    AnchoredJoint2D::TransferFields(transfer);
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
}

void SliderJoint2D::Create()
{
    b2PrismaticJointDef definition;
    b2Body *bodyA, *bodyB;
    if (!FillLocalAnchors(definition) || !GetBodies(bodyA, bodyB))
        return;
    const float angle = m_Angle * kDegreesToRadians;
    // Already a unit vector and fixed in body A's space, so the axis turns with that body. An
    // angle of 0 gives (1, 0) and 90 gives (0, 1).
    definition.localAxisA.Set(std::cos(angle), std::sin(angle));
    definition.referenceAngle = m_ReferenceAngle.Get(*bodyA, *bodyB);
    definition.enableLimit = m_UseLimits;
    definition.lowerTranslation = m_TranslationLimits.m_LowerTranslation;
    definition.upperTranslation = m_TranslationLimits.m_UpperTranslation;
    // Catches limits put in reverse order after the last CheckConsistency: 5 and 2 give the range
    // 2 to 5.
    if (definition.lowerTranslation > definition.upperTranslation)
        std::swap(definition.lowerTranslation, definition.upperTranslation);
    definition.enableMotor = m_UseMotor;
    definition.maxMotorForce = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    CreateJointFromDefinition(definition);
}

void SliderJoint2D::DestroyJoint(bool forget)
{
    // Same order and type rule as the hinge, here with the prismatic joint that Create makes.
    m_ReferenceAngle.Keep<b2PrismaticJoint>(m_Joint, forget);
    Joint2D::DestroyJoint(forget);
}

// Spring

void SpringJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampJointValue(m_Distance, kJointMinimumDistance, kJointValueLimit);
    m_Frequency = ClampJointValue(m_Frequency, 0.0f, kJointValueLimit);
    // A ratio of 1 is critical damping, where the spring settles without swinging past its rest
    // length; 0 lets it oscillate undamped.
    m_DampingRatio = ClampJointValue(m_DampingRatio, 0.0f, 1.0f);
}

template<class TransferFunction>
void SpringJoint2D::TransferFields(TransferFunction& transfer)
{
    AnchoredJoint2D::TransferFields(transfer);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

void SpringJoint2D::Create()
{
    b2DistanceJointDef definition;
    b2Body *bodyA, *bodyB;
    // The bodies are needed here for their masses, from which the stiffness is derived.
    if (!FillLocalAnchors(definition) || !GetBodies(bodyA, bodyB))
        return;
    const float distance = ClampJointValue(m_Distance, kJointMinimumDistance, kJointValueLimit);
    const float frequency = ClampJointValue(m_Frequency, 0.0f, kJointValueLimit);
    definition.length = distance;
    // Zero stiffness in an open range would leave the bodies unconnected, so a frequency of 0, or
    // one limited to 0 such as NaN, takes the rigid branch instead.
    if (frequency > 0.0f)
    {
        // The open range leaves the spring alone to pull the bodies towards the rest length, with
        // no hard stop.
        definition.minLength = 0.0f;
        definition.maxLength = FLT_MAX;
        // Two bodies of mass 2 have a combined mass of 1; at 1 Hz the stiffness is (2 * pi)^2,
        // about 39.5, and a ratio of 0.5 gives a damping of about 6.28. Masses are read once, so a
        // later mass change takes effect only when the joint is made again.
        b2LinearStiffness(definition.stiffness, definition.damping, frequency,
                          ClampJointValue(m_DampingRatio, 0.0f, 1.0f), bodyA, bodyB);
    }
    else
    {
        // No frequency: a rigid rod at the distance.
        definition.minLength = definition.maxLength = distance;
        definition.stiffness = definition.damping = 0.0f;
    }
    CreateJointFromDefinition(definition);
}

// Wheel

void WheelJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_Suspension = JointSuspension2D{};
    m_UseMotor = false;
    m_Motor = JointMotor2D{};
}

void WheelJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    ClampMotor(m_Motor);
    m_Suspension.m_DampingRatio = ClampJointValue(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = ClampJointValue(m_Suspension.m_Frequency, 0.0f, kJointValueLimit);
    m_Suspension.m_Angle = ClampJointValue(m_Suspension.m_Angle, -kJointValueLimit, kJointValueLimit);
}

template<class TransferFunction>
void WheelJoint2D::TransferFields(TransferFunction& transfer)
{
    AnchoredJoint2D::TransferFields(transfer);
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

void WheelJoint2D::Create()
{
    b2WheelJointDef definition;
    b2Body *bodyA, *bodyB;
    // The connected rigid body is tested first, so without one no Box2D body is requested and the
    // ground is not used.
    if (GetConnectedRigidbody() == nullptr || !FillLocalAnchors(definition) || !GetBodies(bodyA, bodyB))
        return;
    // The default 90 degrees gives 1.571 radians and the axis (0, 1), so the suspension moves
    // along body A's y axis.
    const float angle = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    definition.localAxisA.Set(std::cos(angle), std::sin(angle));
    definition.enableMotor = m_UseMotor;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    // With no travel limit, only the spring holds the wheel near its anchor along the axis.
    definition.enableLimit = false;
    // Uses the same mass-based formula as the spring joint. At frequency 0 both results are 0 and
    // the wheel moves freely along the axis; there is no rigid fallback here.
    b2LinearStiffness(definition.stiffness, definition.damping,
                      ClampJointValue(m_Suspension.m_Frequency, 0.0f, kJointValueLimit),
                      ClampJointValue(m_Suspension.m_DampingRatio, 0.0f, 1.0f), bodyA, bodyB);
    CreateJointFromDefinition(definition);
}

// Base classes come before the kinds derived from them. A new kind needs its own line here besides
// its use of the class macro.
void RegisterJoint2DClasses()
{
    Joint2D::AddToClassRegistry();
    AnchoredJoint2D::AddToClassRegistry();
    DistanceJoint2D::AddToClassRegistry();
    HingeJoint2D::AddToClassRegistry();
    SliderJoint2D::AddToClassRegistry();
    SpringJoint2D::AddToClassRegistry();
    WheelJoint2D::AddToClassRegistry();
}
