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
    Bounds GetWorldBounds() const;
    // The cooked mesh of a convex or triangle-mesh shape; null for the other kinds.
    ConvexMesh* GetConvexMesh() const { return m_Desc.convexMesh; }
    TriangleMesh* GetTriangleMesh() const { return m_Desc.triangleMesh; }
    uint32_t GetMeshFlags() const { return m_Desc.meshFlags; }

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

    Actor* m_Actor;
    ShapeDesc m_Desc;
    std::unique_ptr<Native> m_Native;
};
}
