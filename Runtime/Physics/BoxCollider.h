#pragma once

// A box collider: size and center in the game object's local space; the kit sees half extents
// scaled per axis by the transform's world scale.

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsClassList.h"

class BoxCollider : public Collider
{
public:
    VORNA_ENGINE_CLASS(BoxCollider)

    explicit BoxCollider(MemoryLabel label);
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    void ResetFromContext() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void InitializeClass();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    bool ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose) override;
    void TransformChanged(int changeMask) override;
    void SetStaticPose() override;
    physics::CCDSkeleton* CreateCCDSkeleton(float scale) override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    Vector3f GetGlobalExtents();

private:
    PhysicsVector3 m_Size;
    PhysicsVector3 m_Center;
};
