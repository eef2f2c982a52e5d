/*
 * Sets up a ball joint on the kit's six-degree joint and keeps it in step with the component's
 * fields. Create builds the kit joint from a description filled by FillCharacterDesc, then aims
 * its drive with the frame rotation that CalculateGlobalFrame stores in m_FrameRotation. Later
 * changes go through UpdateFrames or SetEnableCollision, which work on an existing joint's
 * description and force its three rotations back to limited. Limits stay in degrees in the fields
 * and turn into radians on their way to the kit.
 */
#include "Runtime/Physics/CharacterJoint.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    constexpr float kCharacterDegreesToRadians = 2.0f * 3.14159265358979f / 360.0f;

    Transform* CharacterTransform(const Component& component)
    {
        GameObject* gameObject = component.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }

    // The rotations of a ball joint are limited, whatever a read-back description says.
    void LimitRotations(physics::D6JointDesc& desc)
    {
        desc.swing1Motion = desc.swing2Motion = desc.twistMotion = physics::kD6MotionLimited;
    }
}

// Only the limit itself changes unit: 70 degrees become about 1.222 radians, while bounce, spring
// and damper go through as they are. A linear limit passes false and keeps its distance.
physics::D6LimitDesc SoftJointLimit::ToKit(bool angular) const
{
    return physics::D6LimitDesc{angular ? limit * kCharacterDegreesToRadians : limit, bounciness, spring, damper};
}

void CharacterJoint::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &CharacterJoint::RegisterClass, nullptr, nullptr, nullptr);
}

void CharacterJoint::RegisterClass()
{
    RegisterClassAfterBase<CharacterJoint, Joint>(&ProduceObjectOfClass<CharacterJoint>, false);
}

IMPLEMENT_OBJECT_TRANSFER(CharacterJoint)

template<class TransferFunction>
void CharacterJoint::TransferFields(TransferFunction& transfer)
{
    TransferJointPrefix(transfer, true, false);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
    transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
    transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
    transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    TransferJointSuffix(transfer);
}

void CharacterJoint::ResetToDefaults()
{
    Joint::ResetToDefaults();
    m_DriveSpring = 50.0f;
    m_DriveDamper = 5.0f;
    m_DriveMaximumForce = 20.0f;
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0, 0, 0};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0, 0, 0};
    m_Swing1Limit = SoftJointLimit{40.0f, 0, 0, 0};
    m_Swing2Limit = SoftJointLimit{0.0f, 0, 0, 0};
}

void CharacterJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    // Twist is signed, so both ends may lie on either side of zero; a swing limit is a single
    // deflection and starts at 0. Nothing here orders low against high, which FillCharacterDesc
    // does for the kit.
    m_LowTwistLimit.limit = std::clamp(m_LowTwistLimit.limit, -180.0f, 180.0f);
    m_HighTwistLimit.limit = std::clamp(m_HighTwistLimit.limit, -180.0f, 180.0f);
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
}

void CharacterJoint::CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    Vector3f a = m_Axis;
    // An axis shorter than about 0.003 has no usable direction, so the object's x axis stands in
    // for it.
    if (SqrMagnitude(a) < 1e-5f)
        a = Vector3f(1, 0, 0);
    Vector3f swing = m_SwingAxis;
    // The swing axis need not be entered perpendicular to the primary one; this makes the pair
    // orthonormal, as the cross product below needs to complete a proper frame.
    OrthoNormalize(a, swing);
    Transform* transform = CharacterTransform(*this);
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : Vector3f(m_Anchor);
    axis = transform != nullptr ? transform->TransformDirection(a) : a;
    normal = transform != nullptr ? transform->TransformDirection(swing) : swing;
    // The frame's axes are its matrix's columns; SetAxes fills rows, hence the transpose.
    Matrix3x3f frame;
    frame.SetAxes(axis, normal, Cross(axis, normal)).Transpose();
    Quaternionf q;
    MatrixToQuaternion(frame, q);
    const Quaternionf r = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
    // The conjugate takes the object's rotation out of the joint's world frame, which leaves q
    // itself for an unrotated object. Create relies on this value for the drive orientation.
    m_FrameRotation = q * Conjugate(r);
}

void CharacterJoint::FillCharacterDesc(physics::D6JointDesc& desc) const
{
    desc.xMotion = desc.yMotion = desc.zMotion = physics::kD6MotionLocked;
    physics::D6LimitDesc low = m_LowTwistLimit.ToKit(true);
    physics::D6LimitDesc high = m_HighTwistLimit.ToKit(true);
    // The kit gets the limits in ascending order, each with its own spring and damper: a low of 30
    // and a high of -10 are sent as -10 to 30. The fields keep what was entered.
    if (low.value > high.value)
        std::swap(low, high);
    desc.twistLimitLow = low;
    desc.twistLimitHigh = high;
    desc.swing1Limit = m_Swing1Limit.ToKit(true);
    desc.swing2Limit = m_Swing2Limit.ToKit(true);
    LimitRotations(desc);
    desc.driveAngularVelocity = ToKit(m_DriveAngularVelocity);
    // One slerp drive turns all rotation axes together; the swing and twist drives are still given
    // the same values.
    desc.flags = physics::kD6SlerpDrive;
    const physics::D6DriveDesc drive{m_RotationDriveType, m_DriveSpring, m_DriveDamper, m_DriveMaximumForce};
    desc.swingDrive = desc.twistDrive = desc.slerpDrive = drive;
}

void CharacterJoint::Create()
{
    CreateKitJoint<physics::D6JointDesc>([this](physics::D6JointDesc& desc) { FillCharacterDesc(desc); });
    if (m_Joint == nullptr)
        return;
    Transform* transform = CharacterTransform(*this);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
    const float length = Magnitude(rotation);
    // Dividing by the length gives a unit quaternion, for which the conjugate below is the
    // inverse. A rotation of almost no length would divide by nearly zero, so the identity
    // replaces it.
    m_StartRotation = length < 1e-5f ? Quaternionf(0, 0, 0, 1) : rotation / length;
    // This is the inverse of the start rotation, carried over into the joint's frame by
    // m_FrameRotation on the left and its conjugate on the right. An unrotated object gives the
    // identity.
    m_Joint->SetDriveOrientation(ToKit(m_FrameRotation * Conjugate(m_StartRotation) * Conjugate(m_FrameRotation)));
}

void CharacterJoint::UpdateFrames(int flags)
{
    if (m_Joint == nullptr || !IsOwnObjectActive())
        return;
    physics::D6JointDesc desc;
    // Starting from the kit's own description keeps the live limits and drives, so that only the
    // frames chosen by the flags change.
    m_Joint->SaveToDesc(desc);
    SetupFrames(desc, flags);
    LimitRotations(desc);
    m_Joint->LoadFromDesc(desc);
}

void CharacterJoint::SetEnableCollision(bool on) { SetKitCollision<physics::D6JointDesc>(on, &LimitRotations); }

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    // The field is stored before the update because CalculateGlobalFrame reads it. Without a live
    // joint the axis still waits there for the next Create.
    m_SwingAxis = PhysicsVector3(axis.x, axis.y, axis.z);
    UpdateFrames(kUpdateAxes);
}
