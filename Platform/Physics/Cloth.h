#pragma once

// A cloth of a physics scene: the particles and triangles of a cooked cloth mesh, simulated by the
// scene's step. After each step the cloth writes its particle positions, normals and triangles into the
// receive buffers its description names, within their maximums.

#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

namespace physics
{
class ClothMesh;

enum ClothFlag : uint32_t
{
    kClothPressure = 0x1,
    // Not simulated: the particles keep their places.
    kClothStatic = 0x2,
    kClothDisableCollision = 0x4,
    // Particles keep the self-collision thickness apart, except those that lie closer in the mesh.
    kClothSelfCollision = 0x8,
    kClothGravity = 0x20,
    kClothBending = 0x40,
    kClothDamping = 0x100,
    kClothTwoWayCollision = 0x200,
    kClothTearable = 0x1000,
};

enum ClothAttachmentFlag : uint32_t
{
    kClothAttachmentTwoWay = 1,
    kClothAttachmentTearable = 2,
};

// Where the cloth writes after each step. Counts are written through the pointers; null buffers or
// counts are skipped.
struct ClothMeshData
{
    Vec3* positions = nullptr;
    Vec3* normals = nullptr;
    uint32_t maxVertices = 0;
    uint32_t* numVertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t maxIndices = 0;
    uint32_t* numIndices = nullptr;
    uint16_t* parentIndices = nullptr;
    uint32_t maxParentIndices = 0;
    uint32_t* numParentIndices = nullptr;
};

// How far a particle may stray from its constraint position, and the sphere it stays out of: its
// centre lies collisionSphereDistance + collisionSphereRadius behind the constraint position along
// the negative constraint normal, so that its surface passes collisionSphereDistance behind it. A
// maximum distance or radius of 0 or less switches that limit off.
struct ClothConstraintCoefficient
{
    float maxDistance = 0.0f;
    float maxDistanceBias = 0.0f;
    float collisionSphereRadius = 0.0f;
    float collisionSphereDistance = 0.0f;
};

struct ClothDesc
{
    ClothMesh* clothMesh = nullptr;
    // Places the mesh's points in the world.
    Pose globalPose;
    float thickness = 0.01f;
    float selfCollisionThickness = 0.2f;
    float density = 1.0f;
    float bendingStiffness = 1.0f;
    float stretchingStiffness = 1.0f;
    float dampingCoefficient = 0.5f;
    float friction = 0.5f;
    float pressure = 1.0f;
    float tearFactor = 1.5f;
    float collisionResponseCoefficient = 0.2f;
    float attachmentResponseCoefficient = 0.2f;
    float attachmentTearFactor = 1.5f;
    uint32_t flags = kClothGravity;
    uint16_t collisionGroup = 0;
    void* userData = nullptr;
    ClothMeshData meshData;
};

// Whether the description's values are in their ranges (the mesh is checked by the scene).
bool IsValidClothDesc(const ClothDesc& desc);

class Cloth
{
public:
    void* userData = nullptr;
    Scene& GetScene() const { return *m_Scene; }
    ClothMesh& GetClothMesh() const { return *m_Mesh; }

    // Setters refuse values outside their range (reported) and keep the previous one: thickness,
    // density and stretching above 0, bending, damping, friction and the response coefficients 0-1,
    // pressure 0 or more, tear factors above 1.
    float GetThickness() const { return m_Desc.thickness; }
    void SetThickness(float thickness);
    float GetSelfCollisionThickness() const { return m_Desc.selfCollisionThickness; }
    void SetSelfCollisionThickness(float thickness);
    float GetBendingStiffness() const { return m_Desc.bendingStiffness; }
    void SetBendingStiffness(float stiffness);
    float GetStretchingStiffness() const { return m_Desc.stretchingStiffness; }
    void SetStretchingStiffness(float stiffness);
    float GetDampingCoefficient() const { return m_Desc.dampingCoefficient; }
    void SetDampingCoefficient(float damping);
    float GetFriction() const { return m_Desc.friction; }
    void SetFriction(float friction);
    float GetPressure() const { return m_Desc.pressure; }
    void SetPressure(float pressure);
    float GetTearFactor() const { return m_Desc.tearFactor; }
    void SetTearFactor(float factor);
    float GetCollisionResponseCoefficient() const { return m_Desc.collisionResponseCoefficient; }
    void SetCollisionResponseCoefficient(float coefficient);
    float GetAttachmentResponseCoefficient() const { return m_Desc.attachmentResponseCoefficient; }
    void SetAttachmentResponseCoefficient(float coefficient);
    float GetAttachmentTearFactor() const { return m_Desc.attachmentTearFactor; }
    void SetAttachmentTearFactor(float factor);
    float GetDensity() const { return m_Desc.density; }
    uint32_t GetFlags() const { return m_Desc.flags; }
    void SetFlags(uint32_t flags);
    uint16_t GetGroup() const { return m_Desc.collisionGroup; }
    void SetGroup(uint16_t group);

    // Pins the particles inside the shape's bounds to the shape: to a static shape in place, to a body's
    // shape so that they move with it; with kClothAttachmentTwoWay they hang from it by anchors that
    // also pull the body, as strongly as the attachment response coefficient says. With
    // kClothAttachmentTearable a particle comes loose once a link from it stretches beyond the attachment
    // tear factor times its rest length.
    void AttachToShape(const Shape& shape, uint32_t attachmentFlags);
    void PutToSleep();
    void WakeUp(float wakeCounter);
    bool IsSleeping() const { return m_Sleeping; }
    // Added to every particle's acceleration each step, until changed.
    Vec3 GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetExternalAcceleration(const Vec3& acceleration);

    // Per-particle limits, kept after every substep; each call copies the first particle-count entries
    // (fewer entries than particles, or null, clears them). Values that are not finite are refused.
    void SetConstraintPositions(const Vec3* positions, uint32_t count);
    void SetConstraintNormals(const Vec3* normals, uint32_t count);
    void SetConstraintCoefficients(const ClothConstraintCoefficient* coefficients, uint32_t count);

    // Moves the first count particles (at most the particle count) to the positions, at rest. Values
    // that are not finite are refused.
    void SetPositions(const Vec3* positions, uint32_t count);
    uint32_t GetNumberOfParticles() const;
    Vec3 GetPosition(uint32_t particle) const;

    ~Cloth();

private:
    friend class Scene;
    friend void SceneSubstepStarting(Scene& scene, float dt);
    friend void SceneSubstepDone(Scene& scene, float dt);
    struct Native;
    Cloth(Scene& scene, const ClothDesc& desc);
    bool Build();
    // In the world while awake and not static.
    void UpdateSimulated();
    void ApplyMaterial();
    void ApplyFlags();
    void WriteMeshData();
    // Splits particles where a link stretches beyond the tear factor, while the receive buffer has room.
    void Tear();
    void ReleaseStrainedAttachments();
    void CarryAttachedParticles();
    void CollideWithItself();
    void SplitParticle(int split, int other);
    void ApplyExternalAcceleration(float dt);
    void ForgetActor(const Actor& actor);
    // Pulls the particles back within their constraints.
    void KeepConstraints();
    bool Refuse(bool refused, const char* message) const;

    Scene* m_Scene;
    ClothMesh* m_Mesh;
    ClothDesc m_Desc;
    Vec3 m_ExternalAcceleration;
    std::vector<Vec3> m_ConstraintPositions;
    std::vector<Vec3> m_ConstraintNormals;
    std::vector<ClothConstraintCoefficient> m_ConstraintCoefficients;
    bool m_Sleeping = false;
    bool m_InWorld = false;
    std::unique_ptr<Native> m_Native;
};
}
