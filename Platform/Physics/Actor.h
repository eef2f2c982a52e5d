#pragma once

// A static or dynamic body of a physics scene, with its shapes.

#include "Platform/Physics/PhysicsTypes.h"
#include "Platform/Physics/Shape.h"

#include <memory>
#include <vector>

class btTransform;

namespace physics
{
class Actor
{
public:
    Scene& GetScene() const { return *m_Scene; }
    void* userData = nullptr;

    bool IsDynamic() const { return m_IsDynamic; }
    uint16_t GetGroup() const { return m_Group; }
    void SetGroup(uint16_t group) { m_Group = group; }

    // Null with an invalid description (reported).
    Shape* CreateShape(const ShapeDesc& desc);
    void ReleaseShape(Shape& shape);
    size_t GetShapeCount() const
    {
        CloseShapeGaps();
        return m_Shapes.size();
    }
    Shape* GetShape(size_t index) const
    {
        CloseShapeGaps();
        return m_Shapes[index].get();
    }

    Vec3 GetGlobalPosition() const;
    Quat GetGlobalOrientation() const;
    Pose GetGlobalPose() const;
    // Teleports the actor.
    void SetGlobalPosition(const Vec3& position);
    void SetGlobalOrientation(const Quat& orientation);
    void SetGlobalPose(const Pose& pose);
    // A kinematic actor reaches the pose at the end of the next step, moving with the velocity that
    // takes it there, so that it pushes what lies in its way.
    void MoveGlobalPose(const Pose& pose);
    void MoveGlobalPosition(const Vec3& position);
    void MoveGlobalOrientation(const Quat& orientation);

    // The rest are for dynamic actors; a static actor ignores setters and answers zero.
    Vec3 GetLinearVelocity() const;
    Vec3 GetAngularVelocity() const;
    void SetLinearVelocity(const Vec3& velocity);
    void SetAngularVelocity(const Vec3& velocity);
    float GetMass() const;
    void SetMass(float mass);
    Vec3 GetMassSpaceInertiaTensor() const;
    void SetMassSpaceInertiaTensor(const Vec3& inertia);
    // The centre of mass in the actor's frame.
    Vec3 GetCenterOfMassLocalPosition() const;
    void SetCenterOfMassOffsetLocalPosition(const Vec3& position);
    // Mass and inertia from the shapes: with totalMass > 0 that mass spread by volume, else density
    // times volume.
    void UpdateMassFromShapes(float density, float totalMass);
    // How often mass and inertia were computed from the shapes.
    size_t GetMassUpdateCount() const { return m_MassUpdates; }
    float GetLinearDamping() const;
    float GetAngularDamping() const;
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    void RaiseBodyFlag(uint32_t flag);
    void ClearBodyFlag(uint32_t flag);
    bool ReadBodyFlag(uint32_t flag) const { return (m_BodyFlags & flag) != 0; }
    uint32_t GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(uint32_t count) { m_SolverIterationCount = count; }
    void SetSleepLinearVelocity(float velocity);
    void SetSleepAngularVelocity(float velocity);
    void WakeUp(float wakeCounter);
    void PutToSleep();
    bool IsSleeping() const;
    void AddForce(const Vec3& force, ForceMode mode);
    void AddTorque(const Vec3& torque, ForceMode mode);
    void AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode);

private:
    friend class Scene;
    friend class Shape;
    friend class Joint;
    friend class Controller;
    friend class Cloth;
    friend struct std::default_delete<Actor>;
    struct Native;
    Actor(Scene& scene, const ActorDesc& desc);
    ~Actor();
    // What changed in the shapes since the compound was last brought in line: anything (refilled), nothing
    // but flags or groups, the last shape made, the native shape of `shape` (child `child`) made anew, or
    // the shape that was child `child` released.
    enum class ChildEdit { kRefill, kNone, kAppend, kReplace, kRemove };
    void RebuildBody(ChildEdit edit = ChildEdit::kRefill, const Shape* shape = nullptr, int child = -1);
    void EditChildren(ChildEdit edit, const Shape* shape, int child);
    // Adds the shape's native shape as the compound's last child (a wheel has none).
    void AddChild(Shape& shape);
    btTransform ChildTransform(const Shape& shape) const;
    // Puts the object back into the world at the pose (the body's frame) and applies the body flags.
    void ReturnToWorld(const btTransform& bodyPose);
    // Filters the object's pairs anew: its shapes and flags stay as they are.
    void RefilterPairs();
    // Whether one of the shapes is in one of the groups of the mask.
    bool HasShapeInGroups(uint32_t groups) const;
    void ApplyBodyFlags();
    // Moves the shape's child of the compound to the shape's local pose; the bounds follow later.
    void PlaceShape(const Shape& shape);
    void RefreshMovedBounds();
    // A released shape leaves a gap (null) in m_Shapes and a placeholder child in the compound, so
    // that releasing is not a walk over the other shapes. The gaps are closed, keeping the order of
    // the shapes and children, before anything reads the shapes by place or the solver reads the
    // children: the shape getters, a measure of the compound, the scene's next step or query.
    void CloseShapeGaps() const;
    // Whether the shape makes contacts when the actor's shapes are not all triggers (a wheel does not).
    static bool MakesContacts(const Shape& shape);

    Scene* m_Scene;
    bool m_IsDynamic;
    uint16_t m_Group;
    uint32_t m_BodyFlags = 0;
    uint32_t m_SolverIterationCount = 4;
    float m_Density;
    float m_Mass = 0.0f;
    Vec3 m_Inertia;
    size_t m_MassUpdates = 0;
    mutable std::vector<std::unique_ptr<Shape>> m_Shapes;
    mutable size_t m_ShapeGaps = 0;
    // The shapes for which MakesContacts holds; with none, the body makes no contact response.
    size_t m_ContactShapes = 0;
    std::unique_ptr<Native> m_Native;
};
}
