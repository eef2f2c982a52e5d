#pragma once

// A collider that moves its game object as an upright capsule through the 3D world without a rigid
// body: a move sweeps and slides, climbs steps and refuses steep slopes, and what it touched is sent to
// the game object as "OnControllerColliderHit". Its shape is the only shape of the kit controller's own
// kinematic actor. Root motion drives it through "OnAnimatorMoveBuiltin". Main thread only.

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsClassList.h"

#include <cstdint>

namespace physics
{
class Controller;
}

class CharacterController : public Collider
{
public:
    VORNA_ENGINE_CLASS(CharacterController)

    explicit CharacterController(MemoryLabel label);
    // Releases the controller through the manager: the Collider's destructor would release its actor
    // behind the manager's back.
    ~CharacterController() override;
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    void ResetFromContext() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    void SetIsTrigger(bool trigger) override;
    AABB GetBounds() override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void CleanupShape() override;
    void TransformChanged(int changeMask) override;
    void ForgetShape() override;

    // Moves by a world displacement; answers the collision flags (bit 4: something below). Without a
    // controller nothing changes and the answer is 0.
    uint32_t Move(const Vector3f& displacement);
    void SetRadius(float radius);
    void SetHeight(float height);
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    // The kit's capsule radius and cylinder height.
    void GetGlobalRadiusAndHeight(float& radius, float& height);
    Vector3f GetWorldCenterPosition();
    // What "OnAnimatorMoveBuiltin" carries.
    struct RootMotionRecord
    {
        Vector3f deltaPosition;
        Quaternionf rotation;
        float gravityWeight;
        bool consumed;
    };
    // The "OnAnimatorMoveBuiltin" step, while enabled: gravity into the vertical speed, the move, the
    // rotation; the record is then consumed.
    void ApplyRootMotion(RootMotionRecord& record);

    physics::Controller* GetController() const { return m_Controller; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    uint32_t GetCollisionFlags() const { return m_CollisionFlags; }

    float m_Height;
    float m_Radius;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_SkinWidth;
    float m_MinMoveDistance;
    PhysicsVector3 m_Center;

private:
    void PushDimensions();

    physics::Controller* m_Controller = nullptr;
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity{0, 0, 0};
    uint32_t m_CollisionFlags = 0;
};

// The process-wide controller manager, made by the physics start-up after its scenes and released by
// its shutdown before them.
void InitializeControllerManager();
void CleanupControllerManager();
