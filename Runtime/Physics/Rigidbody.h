#pragma once

// A dynamic kit actor for a game object. The body owns the actor; the colliders of its game object
// and of the children below it put their shapes on it. Transform changes move the actor, the world
// writes simulated poses back. While the game object is inactive the actor waits in the inactive
// scene with its state. Main thread only.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Player/Component.h"

#include <cstdint>

namespace physics
{
class Actor;
struct Pose;
}

class PhysicsManager;
struct RigidbodyInterpolationNode;

class Rigidbody : public Component
{
public:
    VORNA_ENGINE_CLASS(Rigidbody)
    // The kit's frozen-axis body flags.
    static constexpr int kConstraintBits = 126;
    // Which part of the actor's pose a placement sets.
    enum { kPosePart, kOrientationPart, kPositionPart };

    explicit Rigidbody(MemoryLabel label);
    ~Rigidbody() override;
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    void SetCallbackMask(uint32_t mask) override;
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    // Puts the actor in the main scene (active) or the inactive one, carrying its state over.
    void CreateActor(bool active);
    // Releases the actor; with reattach the colliders that were on it find a new place.
    void ReleaseActor(bool reattach);
    physics::Actor* GetActor() const { return m_Actor; }
    // At physics shutdown: the kit is going with everything it made, so the actor is dropped unreleased.
    void ForgetActor();
    bool IsInMainScene() const { return m_InMainScene; }

    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool useGravity);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);

    void UpdateMassFromColliders();
    void TeleportToTransform();
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();
    // Nothing for a kinematic body; otherwise wakes it. Modes are the kit's force modes.
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);

    // Set by transform-driven kinematic moves; while set the world leaves the transform alone.
    bool GetKinematicDrive() const { return m_KinematicDrive; }
    void ClearKinematicDrive() { m_KinematicDrive = false; }

    void HandleTransformChanged(int changeMask);

    // Links of the world's depth list (PhysicsManager::SetBodyDepth) and the interpolation node, with
    // the manager that holds each (it may have left its slot before the body goes).
    Rigidbody* m_DepthNext = nullptr;
    Rigidbody* m_DepthPrevious = nullptr;
    int m_Depth = -1;
    PhysicsManager* m_DepthOwner = nullptr;
    RigidbodyInterpolationNode* m_InterpolationNode = nullptr;
    PhysicsManager* m_InterpolationOwner = nullptr;

private:
    void UpdateInterpolationNode();
    void UnlinkDepth();
    void ApplyFields();
    // Sets the part of the actor's pose; a kinematic actor also moves there (and stops following its
    // transform), a dynamic one is not interpolated until the next step.
    void PlaceActor(int part, const physics::Pose& pose);

    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_UseGravity;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    int m_Constraints;
    int m_CollisionDetection;

    physics::Actor* m_Actor = nullptr;
    bool m_InMainScene = false;
    int m_AppliedCollisionDetection = 0;
    bool m_KinematicDrive = false;
};
