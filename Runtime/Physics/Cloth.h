#pragma once

// The behaviour behind the cloth components: the shared simulation parameters with their range checks,
// a mesh turned into particles and triangles, the cooked kit cloth mesh, the buffers the kit writes
// after every step, the random wind-like acceleration and the pause rules (disabled, not visible).

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/Behaviour.h"

#include <cstdint>
#include <vector>

class Mesh;

namespace physics
{
class Cloth;
class ClothMesh;
struct ClothDesc;
struct ClothMeshData;
class Scene;
}

namespace Vorna
{
class Cloth : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Cloth)

    explicit Cloth(MemoryLabel label);
    ~Cloth() override;
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    void Deactivate(int operation) override;
    void FixedUpdate() override;
    void SetEnabled(bool enabled) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // The cloth classes' random sequence starts again from its seed (program start, every level load).
    static void ResetRandomGenerator();
    // The next value of the sequence, in [0, 1).
    static float NextRandom();

    void SetThickness(float value);
    void SetBendingStiffness(float value);
    void SetStretchingStiffness(float value);
    void SetDamping(float value);
    void SetUseGravity(bool value);
    void SetSelfCollision(bool value);
    float GetThickness() const { return m_Thickness; }
    float GetBendingStiffness() const { return m_BendingStiffness; }
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    float GetDamping() const { return m_Damping; }
    bool GetUseGravity() const { return m_UseGravity; }
    bool GetSelfCollision() const { return m_SelfCollision; }
    void SetExternalAcceleration(const Vector3f& value) { m_ExternalAcceleration = value; }
    void SetRandomAcceleration(const Vector3f& value) { m_RandomAcceleration = value; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }

    // One more (true) or one fewer (false) reason to keep the cloth asleep; the renderer calls it when
    // no camera sees the cloth.
    void SetVisibilityPause(bool paused);
    int GetPauseCount() const { return m_PauseCount; }
    bool IsPutToSleep() const { return m_PutToSleep; }
    bool IsDirty() const { return m_Dirty; }

    // Brings the drawn buffers up to date after a step.
    virtual void UpdateMeshData();
    virtual void Sleep();
    virtual void WakeUp();
    virtual void Create() = 0;
    virtual void Cleanup();
    // After the step of a cloth scene, on the job that stepped it: the owner takes the results.
    virtual void ClothSceneStepped() {}

    physics::Cloth* GetKitCloth() const { return m_Cloth; }
    int GetMeshReference() const { return m_Mesh.GetInstanceID(); }

    // Counts: the engine's particles, the kit's last written vertices (0 once consumed), the drawn
    // vertices, the indices already taken over, the kit's last written indices, the drawn indices.
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    uint32_t GetSdkVertexCount() const { return m_SdkVertexCount; }
    void SetSdkVertexCount(uint32_t count) { m_SdkVertexCount = count; }
    uint32_t GetRenderVertexCount() const { return m_RenderVertexCount; }
    uint32_t GetProcessedIndexCount() const { return m_ProcessedIndexCount; }
    uint32_t GetSdkIndexCount() const { return m_SdkIndexCount; }
    uint32_t GetRenderIndexCount() const { return m_RenderIndexCount; }

    // The buffers that are drawn: the particle buffers, or the render buffers of a split cloth.
    const std::vector<Vector3f>& GetActivePositions() const { return m_Split ? m_RenderPositions : m_Positions; }
    const std::vector<Vector3f>& GetActiveNormals() const { return m_Split ? m_RenderNormals : m_Normals; }
    const std::vector<uint16_t>& GetActiveIndices() const { return m_Split ? m_RenderIndices : m_Indices; }
    const std::vector<Vector3f>& GetParticlePositions() const { return m_Positions; }
    const std::vector<uint16_t>& GetParticleIndices() const { return m_Indices; }
    const std::vector<uint16_t>& GetParentIndices() const { return m_Parents; }
    const std::vector<uint16_t>& GetVertexRemap() const { return m_Remap; }
    bool IsSplit() const { return m_Split; }
    const std::vector<float>& GetUV0() const { return m_UV0; }
    const std::vector<float>& GetUV1() const { return m_UV1; }
    std::vector<uint32_t>& GetColors() { return m_Colors; }
    const std::vector<float>& GetTangents() const { return m_Tangents; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

    // The mesh as particles (welded positions) and triangles; false when the mesh cannot be extracted.
    bool SetupMeshData(bool toWorldSpace, bool keepParticles, int bufferFactor);
    physics::ClothMesh* CookClothMesh(bool tearable);
    void FillMeshData(physics::ClothMeshData& data);
    physics::ClothMesh* FillClothDesc(physics::ClothDesc& desc, bool tearable);
    void RetargetTornRenderIndices();
    // Applies the flag to the kit cloth.
    void SetKitFlag(uint32_t flag, bool on);
    Mesh* GetMesh() const;
    void MarkDirty() { m_Dirty = true; }
    std::vector<Vector3f>& ParticlePositionsForWriting() { return m_Positions; }
    std::vector<Vector3f>& ParticleNormalsForWriting() { return m_Normals; }
    // The kit cloth was created or refused; a refused one gives the cooked mesh back.
    void AdoptKitCloth(physics::Cloth* cloth, physics::Scene* scene, physics::ClothMesh* mesh);

    PPtr<Mesh> m_Mesh;
    physics::Cloth* m_Cloth = nullptr;
    physics::Scene* m_Scene = nullptr;
    uint32_t m_ParticleCount = 0;
    uint32_t m_SdkVertexCount = 0;
    uint32_t m_RenderVertexCount = 0;
    uint32_t m_ProcessedIndexCount = 0;
    uint32_t m_SdkIndexCount = 0;
    uint32_t m_RenderIndexCount = 0;
    uint32_t m_SdkParentCount = 0;

private:
    float m_BendingStiffness;
    float m_StretchingStiffness;
    float m_Damping;
    float m_Thickness;
    bool m_UseGravity;
    bool m_SelfCollision;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;

    int m_PauseCount = 0;
    // Whether being disabled is among the pause reasons.
    bool m_DisabledCounted = false;
    bool m_PutToSleep = false;
    bool m_Dirty = false;
    bool m_Split = false;
    std::vector<Vector3f> m_Positions;
    std::vector<Vector3f> m_Normals;
    std::vector<uint16_t> m_Indices;
    std::vector<uint16_t> m_Parents;
    std::vector<Vector3f> m_RenderPositions;
    std::vector<Vector3f> m_RenderNormals;
    std::vector<uint16_t> m_RenderIndices;
    std::vector<uint16_t> m_Remap;
    std::vector<float> m_Tangents;  // four per drawn vertex
    std::vector<float> m_UV0;       // two per drawn vertex
    std::vector<float> m_UV1;
    std::vector<uint32_t> m_Colors;
    BehaviourListNode m_FixedUpdateNode{this};
};

// In the header: the cloth components transfer the base's fields first.
template<class TransferFunction>
inline void Cloth::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_SelfCollision, "m_SelfCollision");
    transfer.Align();
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
}
}
