/*
 * Translates the stored motions, limits, drives and targets into a six-degree kit joint and keeps
 * that joint up to date. Create fills a whole description and either loads it into the existing
 * joint or has the scene make a new one. UpdateFrames reads the live joint's description back,
 * reworks only the frames and loads it again. With m_SwapBodies set, both exchange the two slots'
 * frame pairs, because frames are computed with the own body in slot 0.
 */
#include "Runtime/Physics/ConfigurableJoint.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <utility>

namespace
{
    constexpr float kConfigurableDegreesToRadians = 2.0f * 3.14159265358979f / 360.0f;
}

void ConfigurableJoint::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ConfigurableJoint::RegisterClass, nullptr, nullptr, nullptr);
}

void ConfigurableJoint::RegisterClass()
{
    RegisterClassAfterBase<ConfigurableJoint, Joint>(&ProduceObjectOfClass<ConfigurableJoint>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ConfigurableJoint)

template<class TransferFunction>
void ConfigurableJoint::TransferFields(TransferFunction& transfer)
{
    // The calls below set the order in which the fields are read and written, and the strings are
    // their stored names, so changing either affects existing data.
    TransferJointPrefix(transfer, true, false);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    transfer.Transfer(m_XMotion, "m_XMotion");
    transfer.Transfer(m_YMotion, "m_YMotion");
    transfer.Transfer(m_ZMotion, "m_ZMotion");
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion");
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion");
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion");
    transfer.Transfer(m_LinearLimit, "m_LinearLimit");
    transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
    transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
    transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
    transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    SerializedVector<Quaternionf> targetRotation{m_TargetRotation};
    transfer.Transfer(targetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // The two flags above may leave the stream unaligned, so it is aligned before the shared
    // suffix.
    transfer.Align();
    TransferJointSuffix(transfer);
}

void ConfigurableJoint::ResetToDefaults()
{
    Joint::ResetToDefaults();
    // These values repeat the member initializers in the header; change both together, or a reset
    // component will differ from a newly constructed one.
    m_XMotion = m_YMotion = m_ZMotion = 2;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = 2;
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_XDrive = m_YDrive = m_ZDrive = m_AngularYZDrive = m_AngularXDrive = m_SlerpDrive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 5.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = PhysicsVector3(0, 0, 0);
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_SecondaryAxis = PhysicsVector3(0, 1, 0);
}

// Works on copies of the two axes, so the stored values stay as they were set.
void ConfigurableJoint::CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    Vector3f a = m_Axis;
    // The test is on the squared length, so an axis shorter than about 0.0032 counts as zero and X
    // takes its place.
    if (SqrMagnitude(a) < 1e-5f)
        a = Vector3f(1, 0, 0);
    Vector3f n = m_SecondaryAxis;
    OrthoNormalize(a, n);
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The anchor goes through the transform even when the joint is configured in world space; that
    // option affects only the two axes below.
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : Vector3f(m_Anchor);
    const bool local = !m_ConfiguredInWorldSpace && transform != nullptr;
    axis = local ? transform->TransformDirection(a) : a;
    normal = local ? transform->TransformDirection(n) : n;
}

// Writes only the six-degree settings. Bodies and frames are left to FillJointDesc, so this can
// run on a description saved from a live joint.
void ConfigurableJoint::FillConfigurableDesc(physics::D6JointDesc& desc) const
{
    desc.xMotion = physics::D6Motion(m_XMotion);
    desc.yMotion = physics::D6Motion(m_YMotion);
    desc.zMotion = physics::D6Motion(m_ZMotion);
    // The kit names rotations by role: twist is about the joint's X axis, swing1 about Y and
    // swing2 about Z. The limits and drives below follow the same mapping.
    desc.swing1Motion = physics::D6Motion(m_AngularYMotion);
    desc.swing2Motion = physics::D6Motion(m_AngularZMotion);
    desc.twistMotion = physics::D6Motion(m_AngularXMotion);
    desc.linearLimit = m_LinearLimit.ToKit(false);
    desc.swing1Limit = m_AngularYLimit.ToKit(true);
    desc.swing2Limit = m_AngularZLimit.ToKit(true);
    physics::D6LimitDesc low = m_LowAngularXLimit.ToKit(true);
    physics::D6LimitDesc high = m_HighAngularXLimit.ToKit(true);
    // The kit gets its twist limits in ascending order. A low value of 0.5 with a high of -0.3 is
    // exchanged to -0.3 and 0.5, and the other settings of each limit move with its value.
    if (low.value > high.value)
        std::swap(low, high);
    desc.twistLimitLow = low;
    desc.twistLimitHigh = high;
    desc.xDrive = m_XDrive.ToKit();
    desc.yDrive = m_YDrive.ToKit();
    desc.zDrive = m_ZDrive.ToKit();
    // One stored drive serves both swing directions; twist has its own.
    desc.swingDrive = m_AngularYZDrive.ToKit();
    desc.twistDrive = m_AngularXDrive.ToKit();
    desc.slerpDrive = m_SlerpDrive.ToKit();
    desc.projectionMode = m_ProjectionMode;
    desc.projectionDistance = m_ProjectionDistance;
    // Stored in degrees, handed over in radians: the default 5 becomes about 0.087. The projection
    // distance above needs no conversion.
    desc.projectionAngle = m_ProjectionAngle * kConfigurableDegreesToRadians;
    // Plain assignment also drops flags that came from a saved live joint, so going back to mode 0
    // clears the slerp flag. The swing, twist and slerp drives are all filled in whichever mode is
    // chosen.
    desc.flags = m_RotationDriveMode != 0 ? physics::kD6SlerpDrive : 0u;
    desc.drivePosition = ToKit(m_TargetPosition);
    desc.driveOrientation = ToKit(m_TargetRotation);
    desc.driveLinearVelocity = ToKit(m_TargetVelocity);
    desc.driveAngularVelocity = ToKit(m_TargetAngularVelocity);
}

// Exchanges normals, axes and anchors but not the bodies. A second call undoes the first, which
// UpdateFrames relies on.
void ConfigurableJoint::SwapFramePairs(physics::JointDesc& desc) const
{
    std::swap(desc.localNormal[0], desc.localNormal[1]);
    std::swap(desc.localAxis[0], desc.localAxis[1]);
    std::swap(desc.localAnchor[0], desc.localAnchor[1]);
}

void ConfigurableJoint::Create()
{
    physics::D6JointDesc desc;
    // Starting from a simulating joint's own description keeps whatever the fills below do not
    // overwrite.
    if (m_Joint != nullptr && m_Joint->GetState() == physics::kJointSimulating)
        m_Joint->SaveToDesc(desc);
    FillConfigurableDesc(desc);
    // The second argument is the slot of the own body. On failure nothing is loaded and no joint
    // is made.
    if (!FillJointDesc(desc, m_SwapBodies ? 1 : 0))
        return;
    // Fresh frames were written for the own body in slot 0; kept frames already follow the actors.
    if (m_SwapBodies && m_FramesFresh)
        SwapFramePairs(desc);
    if (m_Joint != nullptr)
    {
        m_Joint->LoadFromDesc(desc);
        // A joint that is still broken after loading cannot be reused, so it is cleaned up and a
        // new one is made from the same description.
        if (m_Joint->GetState() != physics::kJointBroken)
            return;
        Cleanup();
    }
    // Without a scene no joint is made.
    if (physics::Scene* scene = GetPhysicsScene())
        m_Joint = scene->CreateJoint(desc);
}

// Changes the frames of an existing joint without rebuilding it; does nothing when there is no
// joint or the own object is inactive.
void ConfigurableJoint::UpdateFrames(int flags)
{
    if (m_Joint == nullptr || !IsOwnObjectActive())
        return;
    physics::D6JointDesc desc;
    // Loading takes a full description, so the current one is read first; a default one would
    // reset limits, drives and targets.
    m_Joint->SaveToDesc(desc);
    // SetupFrames writes the own body into slot 0: with the bodies swapped, bring the live pairs into
    // that order first and back after.
    if (m_SwapBodies)
        SwapFramePairs(desc);
    SetupFrames(desc, flags);
    if (m_SwapBodies)
        SwapFramePairs(desc);
    m_Joint->LoadFromDesc(desc);
}

void ConfigurableJoint::SetEnableCollision(bool on) { SetKitCollision<physics::D6JointDesc>(on); }

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = PhysicsVector3(axis.x, axis.y, axis.z);
    // Only the axes are asked for. Without a live joint this returns early and the new value just
    // stays in the field.
    UpdateFrames(kUpdateAxes);
}
