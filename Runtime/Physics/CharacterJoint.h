#pragma once

// A ball joint over the kit's six-degree joint: linear motions locked, the twist about the primary axis
// between a low and a high limit, the swing about each other axis within one limit. Angles in degrees.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsClassList.h"

// One soft limit: the limit (degrees, or a distance for a linear limit), its bounce, spring and damper.
struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;

    static const char* GetTypeString() { return "SoftJointLimit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
    // The kit's limit, an angle converted to radians when `angular`.
    physics::D6LimitDesc ToKit(bool angular) const;
};

namespace Vorna
{
class CharacterJoint : public Joint
{
public:
    VORNA_ENGINE_CLASS(CharacterJoint)

    explicit CharacterJoint(MemoryLabel label) : Joint(label) {}
    int GetClassID() const override { return kClassID; }
    void ResetToDefaults() override;
    void CheckConsistency() override;
    static void AddToClassRegistry();
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER()

    void SetEnableCollision(bool on) override;
    void CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    void Create() override;
    void UpdateFrames(int flags) override;
    virtual void SetSwingAxis(const Vector3f& axis);
    void FillCharacterDesc(physics::D6JointDesc& desc) const;
    const Quaternionf& GetFrameRotation() const { return m_FrameRotation; }

    uint8_t m_RotationDriveType = 0;
    Quaternionf m_StartRotation{0, 0, 0, 1};
    Vector3f m_DriveAngularVelocity{0, 0, 0};
    Quaternionf m_FrameRotation{0, 0, 0, 1};
    PhysicsVector3 m_SwingAxis{0, 1, 0};
    float m_DriveSpring = 50.0f;
    float m_DriveDamper = 5.0f;
    float m_DriveMaximumForce = 20.0f;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
};
}  // namespace Vorna
using Vorna::CharacterJoint;
