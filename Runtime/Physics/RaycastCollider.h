#pragma once

// A ray-shaped collider: a segment from the local center down the local -y axis over its length,
// made as a capsule of almost no radius. It collides with its body's shapes but adds no mass, and it is
// not moved to another body when its parent changes.

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsClassList.h"

class RaycastCollider : public Collider
{
public:
    VORNA_ENGINE_CLASS(RaycastCollider)

    explicit RaycastCollider(MemoryLabel label);
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    void ResetFromContext() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    bool ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose) override;
    void TransformChanged(int changeMask) override;
    void SetStaticPose() override;

    float GetLength() const { return m_Length; }
    void SetLength(float length);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetGlobalLength();
    // The capsule's world matrix as its translation (the segment's middle) and rotation (its y axis down
    // the local -y); it carries no scale.
    void CalculateWorldMatrix(Vector3f& position, Quaternionf& rotation);

private:
    PhysicsVector3 m_Center;
    float m_Length;
};
