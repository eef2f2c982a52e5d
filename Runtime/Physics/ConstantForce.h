/*
 * Holds the four vectors and the list node that links the component to the fixed behaviour
 * manager. The setters only store a value; the body feels it from the next FixedUpdate on, and it
 * keeps acting until it is changed.
 */
#pragma once

// Pushes the Rigidbody of its game object on every fixed step with a world force and torque and a
// force and torque in the body's own frame.

#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/Behaviour.h"

class ConstantForce : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(ConstantForce)

    explicit ConstantForce(MemoryLabel label);
    ~ConstantForce() override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    void FixedUpdate() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    void SetForce(const Vector3f& force) { m_Force = PhysicsVector3(force.x, force.y, force.z); }
    // Given in the body's own frame, so the push turns with the body.
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = PhysicsVector3(force.x, force.y, force.z); }
    void SetTorque(const Vector3f& torque) { m_Torque = PhysicsVector3(torque.x, torque.y, torque.z); }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = PhysicsVector3(torque.x, torque.y, torque.z); }
    const Vector3f& GetForce() const { return m_Force; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    const Vector3f& GetTorque() const { return m_Torque; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }

protected:
    // Links the node into the fixed-step list; RemoveFromManager is its counterpart.
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The plain force and torque are in world space, the relative pair in the body's frame.
    PhysicsVector3 m_Force;
    PhysicsVector3 m_RelativeForce;
    PhysicsVector3 m_Torque;
    PhysicsVector3 m_RelativeTorque;
    // Points back to this component, so it must not stay linked after the component is gone; the
    // destructor unlinks it.
    BehaviourListNode m_FixedUpdateNode{this};
};
