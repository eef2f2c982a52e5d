#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Particles/ParticlesClassList.h"

#include <vector>

class ChannelAssignments;
namespace Vorna { class GameObject; }
using Vorna::GameObject;
class MessageData;
class ParticleArrays;
struct ParticleRenderAttributes;
struct ParticleQuadVertex;
class ParticleSystem;

// The renderer of the particle system on its game object. It holds the drawing settings (render mode,
// sort mode, size limit, stretching, the meshes of the mesh mode) and the local bounds the system hands
// over after every update; it tells the system when it enters or leaves the view, which is what culls
// an invisible system on the analytic path. It draws its system, with the renderer-less systems below it,
// as quads streamed into the device's dynamic buffer in view space, sorted when asked; the mesh mode
// draws one of its cached meshes at every particle, in indexed chunks of its own.
class ParticleSystemRenderer : public Renderer
{
public:
    VORNA_ENGINE_CLASS(ParticleSystemRenderer)
    static constexpr int kMeshSlots = 4;
    // Quads per chunk of the dynamic buffer: 21332 vertices.
    static constexpr size_t kMaxQuadsPerChunk = 5333;
    // Consecutive renderers share one chunk while their particles stay below this.
    static constexpr size_t kBatchParticleLimit = 5334;

    enum RenderMode
    {
        kRenderBillboard = 0,
        kRenderStretched = 1,
        kRenderHorizontal = 2,
        kRenderVertical = 3,
        kRenderMesh = 4,
    };
    enum SortMode
    {
        kSortNone = 0,
        kSortByDepth = 1,
        kSortYoungestFirst = 2,
        kSortOldestFirst = 3,
    };

    explicit ParticleSystemRenderer(MemoryLabel label);
    ~ParticleSystemRenderer() override;

    void CheckConsistency() override;
    void ResetToDefaults() override;
    // The Renderer part, then the mesh cache is rebuilt.
    void PostLoad(int awakeMode) override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    // Install and remove the batch draw of particle renderers in the render loops' batcher.
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    void OnBecameVisibleEvent() override;
    void OnBecameInvisibleEvent() override;
    void UpdateLocalBounds() override;
    void UpdateSceneHandle() override;
    void Render(int subsetIndex, const ChannelAssignments& channels) override;
    // Draws consecutive particle renderers, those of a run below kBatchParticleLimit particles into one
    // shared chunk with one draw.
    static void RenderMultiple(ParticleSystemRenderer* const* renderers, size_t count, const ChannelAssignments& channels);
    // The particles this renderer writes into a shared chunk: 0 without a system or in mesh mode.
    size_t GetBatchParticleCount() const;
    float GetSortingFudge() const override { return sortingFudge; }

    // Set by the particle system after its update.
    void SetLocalBounds(const AABB& bounds);
    const AABB& GetLocalBounds() const { return m_LocalBounds; }
    // The systems one renderer draws: the system on gameObject, then, depth first through the transform's
    // children, every child's system that has no renderer of its own (a child with its own renderer is
    // left to it, with its subtree).
    static void CollectCombinedSystems(GameObject& gameObject, std::vector<ParticleSystem*>& systems);
    // Merges the bounds of the combined systems into the local bounds and queues the renderer's update.
    void TakeBoundsFrom(ParticleSystem& system);

    // The local bounds carried into world space by the render transform's position and rotation (no scale).
    AABB GetWorldBounds();

    // The mesh mode's meshes: the usable ones among the four references (exactly one submesh), packed
    // from slot 0, with their triangle-list indices. Rebuilt after load only; a deleted mesh empties
    // its slot.
    void RebuildMeshCache();
    int GetCachedMeshCount() const { return m_CachedMeshCount; }
    Mesh* GetCachedMesh(int slot) const { return slot >= 0 && slot < kMeshSlots ? m_CachedMeshes[slot] : nullptr; }

    int renderMode = kRenderBillboard;
    int sortMode = kSortNone;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    PPtr<Mesh> meshes[kMeshSlots];

private:
    static void OnMeshDeleted(Object* receiver, int, MessageData& data);
    void ClearMeshCache();
    // Mode 4: one cached mesh per particle, written in indexed chunks and drawn with particleToWorld.
    void DrawMeshes(const ParticleArrays& particles, const ParticleRenderAttributes& attributes,
                    const Matrix4x4f& particleToWorld, const ChannelAssignments& channels);
    ParticleSystem* FindSystem() const;
    // Writes the quads into shared when given (returning how many), else draws them in chunks of its own.
    size_t DrawParticles(const ChannelAssignments& channels, ParticleQuadVertex* shared);
    static void DrawRun(ParticleSystemRenderer* const* renderers, size_t count, size_t total,
                        const ChannelAssignments& channels);

    AABB m_LocalBounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    Mesh* m_CachedMeshes[kMeshSlots] = {};
    MeshUserNode m_MeshUserNodes[kMeshSlots];
    std::vector<uint16_t> m_CachedIndices[kMeshSlots];
    int m_CachedMeshCount = 0;
};
