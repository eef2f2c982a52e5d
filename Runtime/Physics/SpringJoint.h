#pragma once

// Keeps the two anchors within a distance range and pulls them together with a spring, over the kit's
// distance joint. Distances are in world units.

#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsClassList.h"

namespace Vorna
{
class SpringJoint : public Joint
{
public:
    VORNA_ENGINE_CLASS(SpringJoint)

    explicit SpringJoint(MemoryLabel label) : Joint(label) {}
    int GetClassID() const override { return kClassID; }
    void ResetToDefaults() override;
    static void AddToClassRegistry();
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER()

    void SetEnableCollision(bool on) override;
    void Create() override;
    void UpdateFrames(int flags) override;
    void FillDistanceDesc(physics::DistanceJointDesc& desc) const;

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.5f;
    float m_Spring = 2.0f;
    float m_Damper = 0.2f;
};
}  // namespace Vorna
using Vorna::SpringJoint;
