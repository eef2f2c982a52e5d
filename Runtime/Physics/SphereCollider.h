/*
 * Declares a collider that holds an unscaled radius and center and overrides the Collider hooks
 * for creation, scale, pose and transform changes, so that the base class can drive the sphere's
 * kit shape.
 */
#pragma once

// A sphere collider: radius and center in the game object's local space; the kit's radius follows
// the largest axis of the world scale.

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsClassList.h"

class SphereCollider : public Collider
{
public:
    VORNA_ENGINE_CLASS(SphereCollider)

    explicit SphereCollider(MemoryLabel label);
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

    // Returns the stored radius without the world scale; GetGlobalRadius is a separate query.
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetGlobalRadius();
    Vector3f GetGlobalCenter();

private:
    float m_Radius;
    // GetCenter returns a reference rather than a copy, so copy the value first if the old center
    // is still needed after SetCenter.
    PhysicsVector3 m_Center;
};
