#pragma once

// The base of the 3D colliders. An enabled collider on an active game object owns one kit shape,
// hung on the actor of the nearest active Rigidbody on its game object or up its parents, or else on
// a static actor of its own in the main scene. The shape's user data is the collider; a body actor's
// user data is its Rigidbody, a static actor's is null. Main thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/Component.h"

#include <cstdint>

struct MessageData;
class Rigidbody;
class Transform;

namespace physics
{
class CCDSkeleton;
class Shape;
struct ShapeDesc;
struct Pose;
}

// The actor group that asks the scene for the contact reports a game object's components want: 2 for
// enter, stay and exit (mask bit 0), else 1 for enter and exit (bit 1), else 0 for none.
uint16_t GroupFromCallbackMask(uint32_t mask);

// Transform change bit of the colliders' own geometry setters (never sent by transforms).
constexpr int kColliderGeometryChanged = static_cast<int>(0x80000000u);

class Collider : public Component
{
public:
    VORNA_ENGINE_CLASS(Collider)

    explicit Collider(MemoryLabel label);
    ~Collider() override;
    void PostLoad(int awakeMode) override;
    int GetClassID() const override { return kClassID; }
    void SetCallbackMask(uint32_t mask) override;
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    // "OnLayersChanged": the shape's group follows the game object's layer.
    static void OnLayersChanged(Object* receiver, int, MessageData&);
    // "ForceRecreateCollider": a body below or on the game object takes the shape.
    static void OnForceRecreateCollider(Object* receiver, int, MessageData&);

    DECLARE_OBJECT_TRANSFER()

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    virtual bool SupportsMaterial() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    virtual AABB GetBounds();
    // Makes the shape; releases an existing one first.
    virtual void Create(Rigidbody* ignoreRigidbody) = 0;
    virtual void ScaleChanged() = 0;
    virtual void CleanupShape();
    virtual void Recreate();
    // The collider's pose in the body's frame (no scale); false when it is not finite (reported).
    virtual bool ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose);
    virtual void TransformChanged(int changeMask);
    virtual void SetStaticPose();
    // A coarse closed mesh inside the shape, at `scale` times its measures, for continuous collision
    // detection; null for classes without one (and when the kit refuses it).
    virtual physics::CCDSkeleton* CreateCCDSkeleton(float scale);

    void EnsureCreated();
    // Refuses (with a report) on a class without material support. The reference is kept even when it
    // names nothing loaded (the shape then takes the default material, index 0).
    void SetMaterial(PPtr<PhysicMaterial> material);
    int GetMaterialReference() const { return m_Material.GetInstanceID(); }
    int GetMaterialIndex() const;
    Rigidbody* GetRigidbody() const;
    void RecreateIgnoringRigidbody(Rigidbody* ignore);
    // Mass and inertia of the body the shape hangs on follow the colliders.
    void UpdateRigidbodyMass();
    // After a change of measures: a shape on a body with continuous collision detection gets a new
    // skeleton, and the old one is released.
    void UpdateCCDSkeleton();
    Rigidbody* FindNewAttachedRigidbody(Rigidbody* ignore);
    physics::Shape* GetShape() const { return m_Shape; }
    // At physics shutdown: the kit is going with everything it made, so the shape is dropped unreleased.
    virtual void ForgetShape() { m_Shape = nullptr; }

    // While false (the world writing simulated poses back), colliders ignore transform changes.
    static void SetTransformChangesHandled(bool handled);

protected:
    void FinalizeCreate(physics::ShapeDesc& desc, bool setMaterial, Rigidbody* ignoreRigidbody);
    bool ComputeLocalPoseWithCenter(Transform& collider, Transform& body, const Vector3f& center,
                                    physics::Pose& pose);
    void SetStaticPoseWithCenter(const Vector3f& center);
    // Places the shape on the collider's own static actor at a world pose; reports a pose that is not
    // finite and keeps the old one.
    void SetStaticWorldPose(const Vector3f& position, const Quaternionf& rotation);
    // The world point of a local center.
    Vector3f GetWorldCenter(const Vector3f& center);
    // A skeleton from points and triangles (three indices each) in the shape's own frame.
    static physics::CCDSkeleton* CreateSkeletonFromMesh(const Vector3f* points, uint32_t pointCount,
                                                        const uint32_t* triangles, uint32_t triangleCount);
    bool IsActiveAndEnabled();
    // The transform-change handling of the box, sphere and capsule: the base part, then the pose on
    // the body (and its mass) or on the static actor, then the dimensions on a scale change.
    void PrimitiveTransformChanged(int changeMask);
    // Sets the shape's pose on the body from ComputeLocalPose; a pose that cannot be computed leaves the old one.
    void PlaceShapeOnBody(Rigidbody& body);

    // For classes that store the base's fields their own way or refuse triggers.
    bool& EnabledField() { return m_Enabled; }
    void ClearTriggerFlag() { m_IsTrigger = false; }

    physics::Shape* m_Shape = nullptr;

private:
    DefaultPhysicMaterialReference m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
};

// A local pose from world position and rotation into the body's frame; false (reported) when not finite.
bool ComputeBodyLocalPose(Transform& body, const Vector3f& position, const Quaternionf& rotation,
                          physics::Pose& pose);
