/*
 * Keeps a wheel's settings and mirrors them into a kit wheel shape while one exists. Create builds
 * the whole description from the fields and needs a Rigidbody to attach to. After that a setter
 * stores its value and, if m_Shape is set, passes the result on and wakes the actor; without a
 * shape it only stores, and the next Create picks the value up. Radius and suspension distance are
 * stored unscaled and scaled each time they are sent, so a scale change has to send them again.
 */
#include "Runtime/Physics/WheelCollider.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

namespace
{
// The float one step below 0.4: how long a woken body stays awake.
constexpr float kWheelWakeCounter = 0.39999998f;
// The scene material the physics world makes for wheels with every main scene.
constexpr uint16_t kWheelMaterialIndex = 2;
// Rolling and sideways tire functions read slip velocities.
constexpr uint32_t kWheelShapeFlags = physics::kWheelInputLateralSlipVelocity | physics::kWheelInputLongitudalSlipVelocity;

// The friction curve at construction; reset gives the struct's own values.
constexpr WheelFrictionCurve kConstructedCurve{1.0f, 0.02f, 2.0f, 0.01f, 1000000.0f};

physics::TireFunctionDesc ToTireFunction(const WheelFrictionCurve& curve)
{
    // The values go in by position, so their order here must match the members of
    // TireFunctionDesc.
    return physics::TireFunctionDesc{curve.extremumSlip, curve.extremumValue, curve.asymptoteSlip, curve.asymptoteValue,
                                     curve.stiffnessFactor};
}

physics::SpringDesc ToSuspension(const JointSpring& spring)
{
    return physics::SpringDesc{spring.spring, spring.damper, spring.targetPosition};
}
}

// Radius, suspension distance, spring and mass have no constructed values of their own; they start at
// the reset values so that nothing reads undefined memory.
WheelCollider::WheelCollider(MemoryLabel label)
    : Collider(label), m_Center(0, 0, 0), m_ForwardFriction(kConstructedCurve), m_SidewaysFriction(kConstructedCurve),
      m_Radius(1.0f), m_SuspensionDistance(0.1f), m_Mass(1.0f)
{
    m_SuspensionSpring.spring = 1.0f;
}

void WheelCollider::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &WheelCollider::RegisterClass, nullptr, nullptr, nullptr);
}

void WheelCollider::RegisterClass()
{
    RegisterClassAfterBase<WheelCollider, Collider>(&ProduceObjectOfClass<WheelCollider>, false);
}

IMPLEMENT_OBJECT_TRANSFER(WheelCollider)

template<class TransferFunction>
void WheelCollider::TransferFields(TransferFunction& transfer)
{
    // Neither the material nor the trigger flag is stored for a wheel.
    Component::TransferFields(transfer);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
    // The base call goes to Component and passes over Collider's own transfer, so the enabled flag
    // is listed here.
    transfer.Transfer(EnabledField(), "m_Enabled");
    transfer.Align();
}

void WheelCollider::ResetToDefaults()
{
    // Only the fields change here; an existing shape is not told, unlike in ResetFromContext.
    m_Center = PhysicsVector3(0, 0, 0);
    m_SuspensionSpring = JointSpring{1.0f, 0.0f, 0.0f};
    // The numbers differ from the constructed curve, but value times stiffness agrees: 20000 × 1
    // here and 0.02 × 1000000 there.
    m_ForwardFriction = WheelFrictionCurve{};
    m_SidewaysFriction = WheelFrictionCurve{};
    m_Radius = 1.0f;
    m_SuspensionDistance = 0.1f;
    m_Mass = 1.0f;
}

void WheelCollider::ResetFromContext()
{
    Vector3f centre, extents;
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
    {
        // Extents are half sizes, so a renderer 1 unit high gives radius 0.5 and suspension
        // distance 0.05. Going through the setters updates a live shape as well. Spring and mass
        // keep their values.
        SetCenter(centre);
        SetRadius(extents.y);
        SetSuspensionDistance(extents.y * 0.1f);
    }
    else
    {
        SetCenter(Vector3f(0, 0, 0));
        SetRadius(1.0f);
        SetSuspensionDistance(0.1f);
    }
    SetForwardFriction(WheelFrictionCurve{});
    SetSidewaysFriction(WheelFrictionCurve{});
}

void WheelCollider::PostLoad(int awakeMode)
{
    // Loading can change the fields behind an existing shape, so each one is run through its
    // setter again. This works because the setters push to the shape even when the value equals
    // the stored one.
    if (m_Shape != nullptr)
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionDistance(m_SuspensionDistance);
        SetSuspensionSpring(m_SuspensionSpring);
        SetForwardFriction(m_ForwardFriction);
        SetSidewaysFriction(m_SidewaysFriction);
        SetMass(m_Mass);
    }
    Collider::PostLoad(awakeMode);
}

float WheelCollider::GetScaledRadius()
{
    const float scale = GetGameObjectPtr()->GetTransform()->GetWorldScaleLossy().y;
    // The result is positive for a mirrored or zero scale too: radius 0.5 at scale -2 gives 1, and
    // at scale 0 gives 1e-5.
    return std::max(std::fabs(m_Radius * scale), 1e-5f);
}

float WheelCollider::GetScaledSuspensionDistance()
{
    const float scale = GetGameObjectPtr()->GetTransform()->GetWorldScaleLossy().y;
    return std::max(std::fabs(m_SuspensionDistance * scale), 1e-5f);
}

// A stored mass below the minimum can only come from loaded data; it gives the same inverse mass as
// the minimum on every path.
float WheelCollider::GetInverseWheelMass() const
{
    // The isfinite test catches NaN, which slips past the comparison, and infinity, which would
    // give an inverse of 0. A mass of 20 gives 0.05.
    return m_Mass < kMinimumMass || !std::isfinite(m_Mass) ? 1.0f / kMinimumMass : 1.0f / m_Mass;
}

void WheelCollider::WakeActor()
{
    // A sleeping body is not simulated, so without this a changed setting would have no effect
    // until something else woke the body.
    if (m_Shape != nullptr)
        m_Shape->GetActor().WakeUp(kWheelWakeCounter);
}

void WheelCollider::Create(Rigidbody* ignoreRigidbody)
{
    // A second call replaces the shape. The old one goes before the Rigidbody test, so a wheel
    // that has lost its body does not keep a stale shape.
    if (m_Shape != nullptr)
        CleanupShape();
    physics::ShapeDesc desc;
    desc.type = physics::kShapeWheel;
    desc.radius = GetScaledRadius();
    desc.suspensionTravel = GetScaledSuspensionDistance();
    desc.suspension = ToSuspension(m_SuspensionSpring);
    desc.longitudalTireForceFunction = ToTireFunction(m_ForwardFriction);
    desc.lateralTireForceFunction = ToTireFunction(m_SidewaysFriction);
    desc.inverseWheelMass = GetInverseWheelMass();
    desc.wheelFlags = kWheelShapeFlags;
    desc.materialIndex = kWheelMaterialIndex;
    ClearTriggerFlag();
    if (FindNewAttachedRigidbody(ignoreRigidbody) == nullptr)
    {
        ReportError("WheelCollider requires an attached Rigidbody to function.", __LINE__, GetInstanceID());
        return;
    }
    FinalizeCreate(desc, false, ignoreRigidbody);
}

void WheelCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    // The scaled values are computed from the stored ones each time, so repeated scale changes do
    // not build up.
    m_Shape->SetRadius(GetScaledRadius());
    m_Shape->SetSuspensionTravel(GetScaledSuspensionDistance());
    WakeActor();
}

bool WheelCollider::ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose)
{
    return ComputeLocalPoseWithCenter(collider, body, m_Center, pose);
}

void WheelCollider::SetStaticPose() { SetStaticPoseWithCenter(m_Center); }

// A parent change leaves the wheel on its body until it is created again.
void WheelCollider::TransformChanged(int changeMask)
{
    if (m_Shape == nullptr)
        return;
    if (Rigidbody* body = GetRigidbody())
        PlaceShapeOnBody(*body);
    else
        SetStaticPose();
    // ScaleChanged wakes the actor itself; the call at the end covers moves and turns that do not
    // come here.
    if ((changeMask & kScaleChanged) != 0)
        ScaleChanged();
    WakeActor();
}

void WheelCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = PhysicsVector3(center.x, center.y, center.z);
    // The shape is placed again even if the center is unchanged, which PostLoad relies on. The
    // mask leaves out kScaleChanged, so the scaled measures are not sent again.
    if (m_Shape != nullptr)
        TransformChanged(kPositionChanged | kRotationChanged);
}

void WheelCollider::SetRadius(float radius)
{
    // The value is stored as given; sign and minimum are dealt with in GetScaledRadius.
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    m_Shape->SetRadius(GetScaledRadius());
    WakeActor();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    m_SuspensionDistance = distance;
    if (m_Shape == nullptr)
        return;
    m_Shape->SetSuspensionTravel(GetScaledSuspensionDistance());
    WakeActor();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    m_SuspensionSpring = spring;
    if (m_Shape == nullptr)
        return;
    m_Shape->SetSuspension(ToSuspension(m_SuspensionSpring));
    WakeActor();
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    // The comparison saves only the assignment, not the push to the shape below.
    if (!(curve == m_ForwardFriction))
        m_ForwardFriction = curve;
    if (m_Shape == nullptr)
        return;
    m_Shape->SetLongitudalTireForceFunction(ToTireFunction(m_ForwardFriction));
    WakeActor();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    if (!(curve == m_SidewaysFriction))
        m_SidewaysFriction = curve;
    if (m_Shape == nullptr)
        return;
    m_Shape->SetLateralTireForceFunction(ToTireFunction(m_SidewaysFriction));
    WakeActor();
}

void WheelCollider::SetMass(float mass)
{
    // A new mass of 0 is stored as 1e-5. PostLoad passes m_Mass itself, so a smaller loaded mass
    // takes the equal path and stays as loaded, and GetInverseWheelMass covers it.
    if (mass != m_Mass)
        m_Mass = std::max(mass, kMinimumMass);
    if (m_Shape == nullptr)
        return;
    m_Shape->SetInverseWheelMass(GetInverseWheelMass());
    WakeActor();
}
