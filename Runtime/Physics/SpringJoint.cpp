/*
 * Feeds the stored distance limits, spring and damper into the kit's distance joint. Create gives
 * CreateKitJoint a callback that runs FillDistanceDesc on the description, while frame and
 * collision changes go through the Joint helpers for the same description type.
 */
#include "Runtime/Physics/SpringJoint.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <algorithm>

void SpringJoint::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &SpringJoint::RegisterClass, nullptr, nullptr, nullptr);
}

void SpringJoint::RegisterClass() { RegisterClassAfterBase<SpringJoint, Joint>(&ProduceObjectOfClass<SpringJoint>, false); }

IMPLEMENT_OBJECT_TRANSFER(SpringJoint)

template<class TransferFunction>
void SpringJoint::TransferFields(TransferFunction& transfer)
{
    TransferJointPrefix(transfer, false, false);
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_Damper, "m_Damper");
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    TransferJointSuffix(transfer);
}

void SpringJoint::ResetToDefaults()
{
    Joint::ResetToDefaults();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.5f;
    m_Spring = 2.0f;
    m_Damper = 0.2f;
}

void SpringJoint::FillDistanceDesc(physics::DistanceJointDesc& desc) const
{
    // The spring's target keeps the description's value: 0 for a new joint, the live one otherwise.
    desc.spring.spring = m_Spring;
    desc.spring.damper = m_Damper;
    // The limits may be stored in either order: m_MinDistance 3 with m_MaxDistance 1 gives the kit
    // a range of 1 to 3, and the fields stay as they are.
    desc.minDistance = std::min(m_MinDistance, m_MaxDistance);
    desc.maxDistance = std::max(m_MinDistance, m_MaxDistance);
    // Or-ing keeps flags that the description already carries.
    desc.flags |= physics::kDistanceMaxEnabled | physics::kDistanceMinEnabled | physics::kDistanceSpringEnabled;
}

void SpringJoint::Create()
{
    CreateKitJoint<physics::DistanceJointDesc>([this](physics::DistanceJointDesc& desc) { FillDistanceDesc(desc); });
}

void SpringJoint::UpdateFrames(int flags) { UpdateKitFrames<physics::DistanceJointDesc>(flags); }

void SpringJoint::SetEnableCollision(bool on) { SetKitCollision<physics::DistanceJointDesc>(on); }
