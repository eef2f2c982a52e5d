/*
 * Applies four stored vectors to the Rigidbody on the same game object. AddToManager and
 * RemoveFromManager put the node in and out of the fixed behaviour manager, which drives
 * FixedUpdate. The body is looked up on each step and not cached, so it may be added, replaced or
 * removed in between.
 */
#include "Runtime/Physics/ConstantForce.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/GameObject.h"

ConstantForce::ConstantForce(MemoryLabel label)
    : Behaviour(label), m_Force(0, 0, 0), m_RelativeForce(0, 0, 0), m_Torque(0, 0, 0), m_RelativeTorque(0, 0, 0)
{
}

ConstantForce::~ConstantForce()
{
    // The node is a member and dies with this object, so it must leave its list first.
    m_FixedUpdateNode.Unlink();
}

void ConstantForce::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ConstantForce::RegisterClass, nullptr, nullptr, nullptr);
}

void ConstantForce::RegisterClass()
{
    RegisterClassAfterBase<ConstantForce, Behaviour>(&ProduceObjectOfClass<ConstantForce>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ConstantForce)

template<class TransferFunction>
void ConstantForce::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}

void ConstantForce::ResetToDefaults()
{
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = PhysicsVector3(0, 0, 0);
}

void ConstantForce::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::RemoveFromManager()
{
    // Takes the same node that AddToManager passed in.
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

void ConstantForce::FixedUpdate()
{
    GameObject* gameObject = GetGameObjectPtr();
    // The lookup is by the Rigidbody class ID, which is what makes the static cast valid.
    auto* body = gameObject != nullptr ? static_cast<Rigidbody*>(gameObject->FindComponentDerivedFrom(Rigidbody::kClassID))
                                       : nullptr;
    if (body == nullptr)
    {
        // Reported on every step without a body, not just once.
        LogDiagnostic("ConstantForce requires a Rigidbody component, but non is present.", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID(), 0);
        return;
    }
    // World-space and body-space parts are added separately, so their effects sum.
    body->AddForce(m_Force, physics::kForce);
    body->AddRelativeForce(m_RelativeForce, physics::kForce);
    body->AddTorque(m_Torque, physics::kForce);
    body->AddRelativeTorque(m_RelativeTorque, physics::kForce);
}
