#pragma once

// The component that makes a game object a moving body of the 2D world. It owns one Box2D body,
// dynamic or kinematic; the colliders of its game object and of its descendants put their fixtures on
// it. The world writes the body's pose back to the transform after each step and interpolates or
// extrapolates it per frame; when scripts or the animator move the transform, the body follows.
// Main thread only.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Physics2D/Physics2DClassList.h"
#include "Runtime/Player/Component.h"

#include <cstdint>
#include <vector>

class b2Body;
namespace Vorna { class GameObject; }
using Vorna::GameObject;
class Joint2D;

// A position and rotation the module wrote or will write to a transform.
struct Rigidbody2DPose
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::Identity();
};

class Rigidbody2D : public Component
{
public:
    VORNA_ENGINE_CLASS(Rigidbody2D)

    explicit Rigidbody2D(MemoryLabel label);
    ~Rigidbody2D() override;
    void ResetToDefaults() override;
    void CheckConsistency() override;
    void PostLoad(int awakeMode) override;
    void Deactivate(int operation) override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    // Creates the body when none exists.
    void CreateBody();
    b2Body* GetBody() const { return m_Body; }
    // Destroys the body alone, its fixtures already gone (the world is going).
    void ReleaseBody();

    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    bool GetFixedAngle() const { return m_FixedAngle; }
    void SetFixedAngle(bool fixedAngle);
    int GetSleepingMode() const { return m_SleepingMode; }
    void SetSleepingMode(int mode);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode) { m_Interpolate = static_cast<uint8_t>(mode > 2 ? 0 : mode); }

    // Recreate on every enabled collider of the game object and its active descendants.
    void RecreateColliders();
    // Rotates the body to the angle (radians) within the next fixed step.
    void MoveRotation(float angle);
    void FinishPendingRotation();
    // On a dynamic, awake body: a force into the accumulated force, or an impulse at the centre of mass.
    void AddForce(const Vector2f& force, bool impulse);
    // Back to the origin with angle 0 and, unless static, no velocity; the joints are made anew there.
    void ResetInvalidPose();
    // Every joint attached to the body made anew at the body's present pose, keeping its saved state.
    void RecreateJoints();
    // The engine's mass rule on the body: the mass is m_Mass whatever the fixtures' areas, the centre
    // and the inertia come from the non-trigger fixtures (scaled to the mass), no inertia with a fixed
    // angle, inertia 1 without fixture area. Run after every Box2D call that resets the mass.
    void UpdateMassData();

    void OnTransformChanged(int changeMask);
    // The root-motion record of the animator (delta position, target rotation, gravity weight, handled).
    void OnAnimatorMoveBuiltin(void* record);

    // The pose records of the write-back and the per-frame poses.
    Rigidbody2DPose& GetPreviousPose() { return m_PreviousPose; }
    Rigidbody2DPose& GetCurrentPose() { return m_CurrentPose; }
    Rigidbody2DPose& GetLastWrittenPose() { return m_LastWrittenPose; }
    bool GetPreviousPoseValid() const { return m_PreviousPoseValid; }
    void SetPreviousPoseValid(bool valid) { m_PreviousPoseValid = valid; }
    bool IsRotationMovePending() const { return m_RotationMovePending; }
    float GetSavedAngularVelocity() const { return m_SavedAngularVelocity; }
    // Writes a pose to the transform as the module (the body ignores the change it causes) and keeps
    // it as the last-written pose, and with asCurrent as the current pose too.
    void WritePose(const Vector3f& position, const Quaternionf& rotation, bool asCurrent);

    // While false (the module writing per-frame poses), bodies ignore transform changes.
    static void SetTransformChangesHandled(bool handled);

    IntrusiveListNode<Rigidbody2D> m_DepthNode{this};
    IntrusiveListNode<Rigidbody2D> m_InterpolationNode{this};

private:
    void ApplyFields();
    void DestroyBody(int operation);

    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_FixedAngle;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    uint8_t m_SleepingMode;
    uint8_t m_CollisionDetection;

    b2Body* m_Body = nullptr;
    Rigidbody2DPose m_PreviousPose;
    Rigidbody2DPose m_LastWrittenPose;
    Rigidbody2DPose m_CurrentPose;
    float m_SavedAngularVelocity = 0.0f;
    bool m_Writing = false;
    bool m_PreviousPoseValid = false;
    bool m_RotationMovePending = false;
};

// The Rigidbody2D of the game object or, failing that, of its nearest ancestor, that is not the
// excluded one and whose game object is active in the hierarchy (and, with requireBody, that has its
// Box2D body); null when none qualifies.
Rigidbody2D* FindAttachedRigidbody2D(GameObject& gameObject, const Rigidbody2D* excluded, bool requireBody = false);

// Box2D recomputes a body's mass from its fixtures in CreateFixture, DestroyFixture, SetType and
// SetFixedRotation, and aborts when rounding leaves a shape far from the body's origin without inertia.
// The engine's mass rule follows each of these calls, so they run between these two: every fixture's
// density at 0 meanwhile, back to the colliders' 1 after.
void SuspendFixtureMass(b2Body& body);
void RestoreFixtureMass(b2Body& body);

// The joint components whose Box2D joints are attached to the body.
std::vector<Joint2D*> AttachedJoints2D(b2Body& body);

// The twist of a rotation about z: 2 atan2(q.z, q.w).
float ZAngleOfRotation(const Quaternionf& q);
