#pragma once

// A wheel on the Rigidbody of its game object or of an ancestor: the kit's ray-cast wheel shape with a
// sprung suspension and tire functions along the rolling and sideways directions. It only suspends and
// grips: nothing drives, brakes or steers it. Its measures follow the y component of the world scale.

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsClassList.h"

struct WheelFrictionCurve
{
    float extremumSlip = 1.0f;
    float extremumValue = 20000.0f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 10000.0f;
    float stiffnessFactor = 1.0f;

    static const char* GetTypeString() { return "WheelFrictionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(extremumSlip, "extremumSlip");
        transfer.Transfer(extremumValue, "extremumValue");
        transfer.Transfer(asymptoteSlip, "asymptoteSlip");
        transfer.Transfer(asymptoteValue, "asymptoteValue");
        transfer.Transfer(stiffnessFactor, "stiffnessFactor");
    }
    bool operator==(const WheelFrictionCurve&) const = default;
};

class WheelCollider : public Collider
{
public:
    VORNA_ENGINE_CLASS(WheelCollider)
    // The wheel's inverse mass for a mass below this.
    static constexpr float kMinimumMass = 1e-5f;

    explicit WheelCollider(MemoryLabel label);
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    void ResetFromContext() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    bool SupportsMaterial() const override { return false; }
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    bool ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose) override;
    void TransformChanged(int changeMask) override;
    void SetStaticPose() override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);

    // Measures for the kit: |value × world scale y|, at least 1e-5.
    float GetScaledRadius();
    float GetScaledSuspensionDistance();
    // 100000 for a stored mass below 1e-5, else 1 / mass.
    float GetInverseWheelMass() const;

    // Fields set directly by tests and loading tools (the setters also push them into the shape).
    void SetMassInternal(float mass) { m_Mass = mass; }

private:
    void WakeActor();

    PhysicsVector3 m_Center;
    JointSpring m_SuspensionSpring;
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    float m_Radius;
    float m_SuspensionDistance;
    float m_Mass;
};
