#pragma once

// Every one of the six motions free, limited or locked on its own, with soft limits, drives and their
// targets, projection, a world-space frame option and a body swap, over the kit's six-degree joint.

#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/PhysicsClassList.h"

// One drive: mode (bit 0 position, bit 1 velocity), spring, damper and the largest force.
struct JointDrive
{
    int mode = 0;
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = 3.4028235e38f;

    static const char* GetTypeString() { return "JointDrive"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(mode, "mode");
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
    }
    physics::D6DriveDesc ToKit() const { return physics::D6DriveDesc{uint32_t(mode), positionSpring, positionDamper, maximumForce}; }
};

namespace Vorna
{
class ConfigurableJoint : public Joint
{
public:
    VORNA_ENGINE_CLASS(ConfigurableJoint)

    explicit ConfigurableJoint(MemoryLabel label) : Joint(label) {}
    int GetClassID() const override { return kClassID; }
    void ResetToDefaults() override;
    static void AddToClassRegistry();
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER()

    void SetEnableCollision(bool on) override;
    void CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    void Create() override;
    void UpdateFrames(int flags) override;
    virtual void SetSecondaryAxis(const Vector3f& axis);
    void FillConfigurableDesc(physics::D6JointDesc& desc) const;

    int m_XMotion = 2, m_YMotion = 2, m_ZMotion = 2;
    int m_AngularXMotion = 2, m_AngularYMotion = 2, m_AngularZMotion = 2;
    SoftJointLimit m_LinearLimit;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive;
    JointDrive m_AngularYZDrive, m_AngularXDrive, m_SlerpDrive;
    int m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 5.0f;  // degrees
    int m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;
    PhysicsVector3 m_TargetPosition{0, 0, 0};
    Quaternionf m_TargetRotation{0, 0, 0, 1};
    PhysicsVector3 m_TargetVelocity{0, 0, 0};
    PhysicsVector3 m_TargetAngularVelocity{0, 0, 0};
    PhysicsVector3 m_SecondaryAxis{0, 1, 0};

private:
    // With m_SwapBodies the own body sits in slot 1: frames computed for slot 0 move there with it.
    void SwapFramePairs(physics::JointDesc& desc) const;
};
}  // namespace Vorna
using Vorna::ConfigurableJoint;
