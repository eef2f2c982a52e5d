/*
 * Turns the stored spring, motor and limits into a revolute kit joint, converting angles from
 * degrees to radians. The base's templates handle bodies, frames and lifetime, and Create hands
 * them FillRevoluteDesc to add the hinge's own settings.
 */
#include "Runtime/Physics/HingeJoint.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
    constexpr float kHingeDegreesToRadians = 2.0f * 3.14159265358979f / 360.0f;

    // A limit beyond ±360 degrees is brought back, with the message, each time the hinge is made.
    float ClampHingeLimit(float degrees)
    {
        // Both bounds are allowed. NaN fails the test too, so it is reported and comes back as
        // 360.
        if (degrees >= -360.0f && degrees <= 360.0f)
            return degrees;
        LogDiagnostic("Joint limits for hinge joint out of bounds. Limits need to be between -360 and 360 degrees.", 0, __FILE__, __LINE__,
                      kLogModeError, 0, 0);
        return degrees < -360.0f ? -360.0f : 360.0f;
    }
}

void HingeJoint::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &HingeJoint::RegisterClass, nullptr, nullptr, nullptr);
}

void HingeJoint::RegisterClass() { RegisterClassAfterBase<HingeJoint, Joint>(&ProduceObjectOfClass<HingeJoint>, false); }

IMPLEMENT_OBJECT_TRANSFER(HingeJoint)

template<class TransferFunction>
void HingeJoint::TransferFields(TransferFunction& transfer)
{
    TransferJointPrefix(transfer, true, false);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    // Each flag is followed by an align, so the structure after it starts on an aligned position.
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferJointSuffix(transfer);
}

void HingeJoint::FillRevoluteDesc(physics::RevoluteJointDesc& desc) const
{
    // Degrees per second become radians per second: 90 gives about 1.57. The force is passed
    // unchanged.
    desc.motor.velocityTarget = m_Motor.targetVelocity * kHingeDegreesToRadians;
    desc.motor.maxForce = m_Motor.force;
    desc.motor.freeSpin = m_Motor.freeSpin != 0;
    // Only the description gets the clamped angles; m_Limits keeps what was set.
    const float minimum = ClampHingeLimit(m_Limits.min);
    const float maximum = ClampHingeLimit(m_Limits.max);
    // The smaller (clamped) angle is the low limit; each side keeps its own bounce and hardness.
    physics::JointLimitDesc fromMin{minimum * kHingeDegreesToRadians, m_Limits.minBounce, m_Limits.minHardness};
    physics::JointLimitDesc fromMax{maximum * kHingeDegreesToRadians, m_Limits.maxBounce, m_Limits.maxHardness};
    // With min 45 and max -45 the low limit becomes -45 degrees with the max side's bounce and
    // hardness, and the high limit 45 with the min side's.
    const bool ordered = minimum <= maximum;
    desc.limit.low = ordered ? fromMin : fromMax;
    desc.limit.high = ordered ? fromMax : fromMin;
    desc.spring.spring = m_Spring.spring;
    desc.spring.damper = m_Spring.damper;
    desc.spring.targetValue = m_Spring.targetPosition * kHingeDegreesToRadians;
    // Limits, motor and spring are filled in above even when unused; these flags alone tell the
    // kit which are on.
    desc.flags = (m_UseLimits ? physics::kRevoluteLimitEnabled : 0u) | (m_UseMotor ? physics::kRevoluteMotorEnabled : 0u) |
                 (m_UseSpring ? physics::kRevoluteSpringEnabled : 0u);
}

void HingeJoint::Create()
{
    CreateKitJoint<physics::RevoluteJointDesc>([this](physics::RevoluteJointDesc& desc) { FillRevoluteDesc(desc); });
}

// Uses the same description type as Create, as SetEnableCollision does.
void HingeJoint::UpdateFrames(int flags) { UpdateKitFrames<physics::RevoluteJointDesc>(flags); }

void HingeJoint::SetEnableCollision(bool on) { SetKitCollision<physics::RevoluteJointDesc>(on); }
