#pragma once

// Locks the two bodies together over the kit's six-degree-of-freedom joint with every motion locked.

#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsClassList.h"

namespace Vorna
{
class FixedJoint : public Joint
{
public:
    VORNA_ENGINE_CLASS(FixedJoint)

    explicit FixedJoint(MemoryLabel label) : Joint(label) {}
    int GetClassID() const override { return kClassID; }
    static void AddToClassRegistry();
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER()

    void SetEnableCollision(bool on) override;
    void Create() override;
    void UpdateFrames(int flags) override;
    static void LockAllMotions(physics::D6JointDesc& desc);
};
}  // namespace Vorna
using Vorna::FixedJoint;
