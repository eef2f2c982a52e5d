#pragma once

// A collision shape of an actor of the physics kit.

#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

namespace physics
{
class Shape
{
public:
    ShapeType GetType() const { return m_Desc.type; }
    Actor& GetActor() const { return *m_Actor; }
    void* userData = nullptr;

    uint16_t GetGroup() const { return m_Desc.group; }
    void SetGroup(uint16_t group);
    uint32_t GetFlags() const { return m_Desc.flags; }
    void SetFlag(uint32_t flag, bool value);
    uint16_t GetMaterial() const { return m_Desc.materialIndex; }
    void SetMaterial(uint16_t materialIndex) { m_Desc.materialIndex = materialIndex; }
    Pose GetLocalPose() const { return m_Desc.localPose; }
    void SetLocalPose(const Pose& pose);
    Pose GetGlobalPose() const;
    // The box's, sphere's and capsule's own measures; changing them keeps the shape.
    Vec3 GetDimensions() const { return m_Desc.halfExtents; }
    void SetDimensions(const Vec3& halfExtents);
    float GetRadius() const { return m_Desc.radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Desc.height; }
    void SetHeight(float height);
    uint32_t GetCapsuleFlags() const { return m_Desc.capsuleFlags; }
    Bounds GetWorldBounds() const;
    // Wheel shapes only; the others refuse (reported). Values that are not finite, a negative travel
    // and an inverse mass that is not positive are refused too.
    float GetSuspensionTravel() const { return m_Desc.suspensionTravel; }
    void SetSuspensionTravel(float travel);
    SpringDesc GetSuspension() const { return m_Desc.suspension; }
    void SetSuspension(const SpringDesc& spring);
    TireFunctionDesc GetLongitudalTireForceFunction() const { return m_Desc.longitudalTireForceFunction; }
    void SetLongitudalTireForceFunction(const TireFunctionDesc& function);
    TireFunctionDesc GetLateralTireForceFunction() const { return m_Desc.lateralTireForceFunction; }
    void SetLateralTireForceFunction(const TireFunctionDesc& function);
    float GetInverseWheelMass() const { return m_Desc.inverseWheelMass; }
    void SetInverseWheelMass(float inverseMass);
    uint32_t GetWheelFlags() const { return m_Desc.wheelFlags; }
    float GetMotorTorque() const { return m_Desc.motorTorque; }
    void SetMotorTorque(float torque);
    float GetBrakeTorque() const { return m_Desc.brakeTorque; }
    void SetBrakeTorque(float torque);
    float GetSteerAngle() const { return m_Desc.steerAngle; }
    void SetSteerAngle(float angle);
    float GetAxleSpeed() const;
    // The shape the wheel stood on in the last substep (its contact filled in), or null in the air.
    Shape* GetContact(WheelContactData& contact) const;
    // The cooked mesh of a convex or triangle-mesh shape; null for the other kinds.
    ConvexMesh* GetConvexMesh() const { return m_Desc.convexMesh; }
    TriangleMesh* GetTriangleMesh() const { return m_Desc.triangleMesh; }
    uint32_t GetMeshFlags() const { return m_Desc.meshFlags; }
    // The continuous-collision skeleton, or null. Setting one moves the shape's use from the old
    // skeleton (which its owner may then release) to the new one.
    CCDSkeleton* GetCCDSkeleton() const { return m_Desc.ccdSkeleton; }
    void SetCCDSkeleton(CCDSkeleton* skeleton);

private:
    friend class Actor;
    friend class Scene;
    friend struct std::default_delete<Shape>;
    struct Native;
    Shape(Actor& actor, const ShapeDesc& desc);
    ~Shape();
    void Rebuild();
    // Takes the new measures when the shape's kind has them and they are valid; reports otherwise.
    void ApplyMeasures(const ShapeDesc& desc, bool kindHasMeasure, const char* refusal);
    void ApplyWheelSetting(const ShapeDesc& desc, const char* refusal);

    Actor* m_Actor;
    ShapeDesc m_Desc;
    std::unique_ptr<Native> m_Native;
};
}
