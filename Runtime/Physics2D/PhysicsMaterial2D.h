#pragma once

// The surface of 2D colliders: friction and bounciness. Colliders copy them into their fixtures when
// they build them, so a change reaches existing fixtures at their next rebuild.

#include "Runtime/Physics2D/Physics2DClassList.h"
#include "Runtime/Player/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(PhysicsMaterial2D)

    explicit PhysicsMaterial2D(MemoryLabel label);
    ~PhysicsMaterial2D() override {}
    void ResetToDefaults() override;
    // Friction and bounciness into [0, 100000].
    void CheckConsistency() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    float GetFriction() const { return m_Friction; }
    void SetFriction(float friction) { m_Friction = friction; }
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness) { m_Bounciness = bounciness; }

private:
    float m_Friction;
    float m_Bounciness;
};
