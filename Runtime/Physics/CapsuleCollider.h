#pragma once

// A capsule collider: radius, full height, axis (0 x, 1 y, 2 z) and center in the game object's
// local space. The kit's capsule stands on its own y axis with the cylinder's length as its height;
// its radius follows the x and z scales and its length the y scale, whatever the axis.

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsClassList.h"

class CapsuleCollider : public Collider
{
public:
    VORNA_ENGINE_CLASS(CapsuleCollider)

    explicit CapsuleCollider(MemoryLabel label);
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    void ResetFromContext() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    AABB GetBounds() override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    bool ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose) override;
    void TransformChanged(int changeMask) override;
    void SetStaticPose() override;
    physics::CCDSkeleton* CreateCCDSkeleton(float scale) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirectionInternal(int direction) { m_Direction = direction; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The kit's radius and cylinder height.
    void GetGlobalRadiusAndHeight(float& radius, float& height);
    // The capsule's world matrix as its translation and rotation (the kit's y axis along the chosen
    // axis); it carries no scale.
    void CalculateWorldMatrix(Vector3f& position, Quaternionf& rotation);

private:
    float m_Radius;
    float m_Height;
    int m_Direction;
    PhysicsVector3 m_Center;
};
