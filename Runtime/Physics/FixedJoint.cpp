/*
 * Builds a rigid connection from a six-degree kit joint, leaving bodies, frames and lifetime to
 * the templates of the Joint base. Create, UpdateFrames and SetEnableCollision must name the same
 * description type, since they all work on the one kit joint.
 */
#include "Runtime/Physics/FixedJoint.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void FixedJoint::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &FixedJoint::RegisterClass, nullptr, nullptr, nullptr);
}

void FixedJoint::RegisterClass() { RegisterClassAfterBase<FixedJoint, Joint>(&ProduceObjectOfClass<FixedJoint>, false); }

IMPLEMENT_OBJECT_TRANSFER(FixedJoint)

// Only the connected body is stored; anchor, axis and connected anchor keep their construction values.
template<class TransferFunction>
void FixedJoint::TransferFields(TransferFunction& transfer)
{
    TransferJointPrefix(transfer, false, true);
    TransferJointSuffix(transfer);
}

// Touches only the six motions; everything else in the description stays as the caller passed it.
void FixedJoint::LockAllMotions(physics::D6JointDesc& desc)
{
    desc.xMotion = desc.yMotion = desc.zMotion = physics::kD6MotionLocked;
    desc.swing1Motion = desc.swing2Motion = desc.twistMotion = physics::kD6MotionLocked;
}

void FixedJoint::Create()
{
    CreateKitJoint<physics::D6JointDesc>([](physics::D6JointDesc& desc) { LockAllMotions(desc); });
}

void FixedJoint::UpdateFrames(int flags) { UpdateKitFrames<physics::D6JointDesc>(flags); }

void FixedJoint::SetEnableCollision(bool on) { SetKitCollision<physics::D6JointDesc>(on); }
