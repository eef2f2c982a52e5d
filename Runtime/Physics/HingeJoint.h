#pragma once

// Rotation about one axis, with an optional angle limit pair, motor and spring, over the kit's revolute
// joint. Angles and speeds are stored in degrees.

#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsClassList.h"

struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;  // degrees

    static const char* GetTypeString() { return "JointSpring"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
        transfer.Transfer(targetPosition, "targetPosition");
    }
};

struct JointMotor
{
    float targetVelocity = 0.0f;  // degrees per second
    float force = 0.0f;
    int freeSpin = 0;

    static const char* GetTypeString() { return "JointMotor"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity");
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin");
    }
};

// The hardness values are not stored and stay 0.
struct JointLimits
{
    float min = 0.0f;  // degrees
    float minBounce = 0.0f;
    float minHardness = 0.0f;
    float max = 0.0f;  // degrees
    float maxBounce = 0.0f;
    float maxHardness = 0.0f;

    static const char* GetTypeString() { return "JointLimits"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(minBounce, "minBounce");
        transfer.Transfer(maxBounce, "maxBounce");
    }
};

namespace Vorna
{
class HingeJoint : public Joint
{
public:
    VORNA_ENGINE_CLASS(HingeJoint)

    explicit HingeJoint(MemoryLabel label) : Joint(label) {}
    int GetClassID() const override { return kClassID; }
    static void AddToClassRegistry();
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER()

    void SetEnableCollision(bool on) override;
    void Create() override;
    void UpdateFrames(int flags) override;

    // The revolute description the component's values give (the kind's own fields only).
    void FillRevoluteDesc(physics::RevoluteJointDesc& desc) const;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
};
}  // namespace Vorna
using Vorna::HingeJoint;
