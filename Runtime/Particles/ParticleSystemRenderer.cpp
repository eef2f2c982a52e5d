/*
 * Draws the particles of a system, together with those of child systems that have no renderer of
 * their own, as camera-facing quads or as one mesh per particle. A draw first waits for the
 * particle jobs, then gathers and sorts the particles, evaluates their colours and sizes, and
 * fills dynamic vertex chunks. Several renderers can share one quad chunk: the batcher entry
 * splits them into runs, and each run hands its renderers a place in the chunk. Meshes come from a
 * cache built after loading, which must be dropped when a mesh is deleted. The local box is merged
 * from the simulated systems' bounds.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterBatcher.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/ParticleSorting.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleVertices.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label)
    : Renderer(kRendererParticleSystem, label),
      m_MeshUserNodes{MeshUserNode(this), MeshUserNode(this), MeshUserNode(this), MeshUserNode(this)}
{
    // The per-frame renderer update makes it visible once its game object has a particle system.
    SetVisible(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // Takes this renderer's nodes out of the meshes' user lists while its members still exist, so
    // that no mesh keeps a link to it.
    ClearMeshCache();
}

void ParticleSystemRenderer::PostLoad(int awakeMode)
{
    // The base goes first; the cache is built from the mesh references that loading has filled in,
    // so it has to follow them.
    Renderer::PostLoad(awakeMode);
    RebuildMeshCache();
}

void ParticleSystemRenderer::ClearMeshCache()
{
    // Walks all slots rather than the first m_CachedMeshCount, so the result does not depend on
    // the count. Swapping with an empty vector gives the index memory back, which clear() would
    // not do.
    for (int slot = 0; slot < kMeshSlots; ++slot)
    {
        m_MeshUserNodes[slot].Unlink();
        m_CachedMeshes[slot] = nullptr;
        std::vector<uint16_t>().swap(m_CachedIndices[slot]);
    }
    m_CachedMeshCount = 0;
}

void ParticleSystemRenderer::RebuildMeshCache()
{
    // Starting from an empty cache keeps the call repeatable: the slot nodes are unlinked before
    // they are linked again below.
    ClearMeshCache();
    for (PPtr<Mesh>& reference : meshes)
    {
        Mesh* mesh = reference;
        // Skipped references leave no gap, because slots are handed out in order of acceptance.
        // With references {none, A, none, B}, A gets slot 0, B gets slot 1 and the count is 2, so
        // each is chosen for about half of the particles.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        const int slot = m_CachedMeshCount++;
        m_CachedMeshes[slot] = mesh;
        const int topology = mesh->GetSubMeshes()[0].topology;
        // A mesh of another topology, such as lines, still takes its slot but has no indices.
        // Particles that choose it add no triangles.
        if (topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStrip)
        {
            std::vector<int32_t> triangles;
            mesh->GetTriangles(triangles, 0);
            // Triangles naming a vertex the mesh does not have are left out.
            const size_t vertexCount = mesh->GetVertexCount();
            std::vector<uint16_t>& indices = m_CachedIndices[slot];
            indices.reserve(triangles.size());
            // The condition t + 2 < size drops an incomplete last triple and also holds for an
            // empty list, where size - 2 would wrap around.
            for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            {
                const int32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
                // The negative test has to come before the cast to size_t. For a mesh of 24
                // vertices, (0, 5, 23) is kept and (0, 5, 24) is dropped.
                if (std::min({a, b, c}) < 0 || static_cast<size_t>(std::max({a, b, c})) >= vertexCount)
                    continue;
                // The narrowing to 16 bits keeps the value for meshes of up to 65536 vertices;
                // DrawMeshes refuses larger ones, so a wrapped index is not drawn.
                indices.push_back(static_cast<uint16_t>(a));
                indices.push_back(static_cast<uint16_t>(b));
                indices.push_back(static_cast<uint16_t>(c));
            }
        }
        // Each slot links its own node, so one mesh may fill several slots and be unlinked from
        // each separately.
        mesh->GetObjectUsers().PushBack(m_MeshUserNodes[slot]);
    }
}

// Empties the slots that hold the deleted mesh but leaves m_CachedMeshCount as it is. The other
// meshes therefore keep their slot numbers and their share of particles, and DrawMeshes draws
// nothing for particles that choose an emptied slot.
void ParticleSystemRenderer::OnMeshDeleted(Object* receiver, int, MessageData& data)
{
    auto& renderer = *static_cast<ParticleSystemRenderer*>(receiver);
    const Mesh* deleted = data.GetPointer<Mesh>();
    // The loop does not stop at the first match, since the same mesh can be cached in more than
    // one slot.
    for (int slot = 0; slot < kMeshSlots; ++slot)
    {
        if (renderer.m_CachedMeshes[slot] != deleted || deleted == nullptr)
            continue;
        renderer.m_CachedMeshes[slot] = nullptr;
        renderer.m_MeshUserNodes[slot].Unlink();
        std::vector<uint16_t>().swap(renderer.m_CachedIndices[slot]);
    }
}

namespace
{
    // Runs of particle-system renderers drawn by the render loops' batcher.
    class ParticleSystemRendererBatching final : public ParticleRendererBatching
    {
    public:
        // Mesh mode writes whole meshes with their own indices, which do not fit the shared chunk
        // of plain quads, so those renderers are kept out of runs.
        bool CanBatch(const BaseRenderer& renderer) const override
        {
            return static_cast<const ParticleSystemRenderer&>(renderer).renderMode != ParticleSystemRenderer::kRenderMesh;
        }
        void RenderMultiple(const BatchInstanceData* entries, size_t count, const ChannelAssignments& channels) override
        {
            std::vector<ParticleSystemRenderer*> renderers(count);
            for (size_t i = 0; i < count; ++i)
                renderers[i] = static_cast<ParticleSystemRenderer*>(entries[i].renderer);
            ParticleSystemRenderer::RenderMultiple(renderers.data(), count, channels);
        }
    };

    ParticleSystemRendererBatching s_ParticleSystemRendererBatching;
}

void ParticleSystemRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ParticleSystemRenderer::RegisterClass, &ParticleSystemRenderer::InitializeClass,
                           nullptr, &ParticleSystemRenderer::CleanupClass);
}

void ParticleSystemRenderer::InitializeClass()
{
    // The delete callback keeps m_CachedMeshes from holding a pointer to a destroyed mesh. The
    // batcher installed next is a static object, so it outlives its registration, which
    // CleanupClass ends by installing null.
    RegisterMessageCallback(kClassID, kDidDeleteMesh, &ParticleSystemRenderer::OnMeshDeleted, kClassIDMesh);
    gParticleRendererBatching.Install(&s_ParticleSystemRendererBatching);
}

void ParticleSystemRenderer::CleanupClass()
{
    gParticleRendererBatching.Install(nullptr);
}

void ParticleSystemRenderer::RegisterClass()
{
    RegisterClassAfterBase<ParticleSystemRenderer, Renderer>(&ProduceObjectOfClass<ParticleSystemRenderer>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ParticleSystemRenderer)

template<class TransferFunction>
void ParticleSystemRenderer::TransferFields(TransferFunction& transfer)
{
    // The base fields go first. The strings name the fields in the serialized form, so they have
    // to stay as they are even if a member is renamed; the four meshes have a name each instead of
    // being stored as an array.
    Renderer::TransferFields(transfer);
    transfer.Transfer(renderMode, "m_RenderMode");
    transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(velocityScale, "m_VelocityScale");
    transfer.Transfer(lengthScale, "m_LengthScale");
    transfer.Transfer(sortingFudge, "m_SortingFudge");
    transfer.Transfer(normalDirection, "m_NormalDirection");
    transfer.Transfer(sortMode, "m_SortMode");
    transfer.Transfer(meshes[0], "m_Mesh");
    transfer.Transfer(meshes[1], "m_Mesh1");
    transfer.Transfer(meshes[2], "m_Mesh2");
    transfer.Transfer(meshes[3], "m_Mesh3");
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // std::max and std::clamp keep a stored NaN; the comparisons below replace it.
    if (!(maxParticleSize >= 0.0f))
        maxParticleSize = 0.0f;
    // Written as a negated comparison because each comparison with NaN is false: NaN and -0.5 both
    // become 0, while 3 passes this test and is cut to 1 by the next.
    if (!(normalDirection >= 0.0f))
        normalDirection = 0.0f;
    else if (normalDirection > 1.0f)
        normalDirection = 1.0f;
}

void ParticleSystemRenderer::ResetToDefaults()
{
    renderMode = kRenderBillboard;
    sortMode = kSortNone;
    maxParticleSize = 0.5f;
    cameraVelocityScale = 0.0f;
    velocityScale = 0.0f;
    lengthScale = 2.0f;
    sortingFudge = 0.0f;
    normalDirection = 1.0f;
    for (PPtr<Mesh>& mesh : meshes)
        mesh = PPtr<Mesh>();
    // An empty box at the origin stands in until TakeBoundsFrom or SetLocalBounds supplies a real
    // one.
    m_LocalBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// Looks the system up on each call instead of keeping a pointer, so a component added or removed
// later is noticed. Gives null without a game object or without a system on it, and callers have
// to check for that.
ParticleSystem* ParticleSystemRenderer::FindSystem() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr
               ? static_cast<ParticleSystem*>(gameObject->FindComponentOfExactClass(ParticleSystem::kClassID))
               : nullptr;
}

void ParticleSystemRenderer::OnBecameVisibleEvent()
{
    Renderer::OnBecameVisibleEvent();
    if (ParticleSystem* system = FindSystem())
        system->OnBecameVisible();
}

void ParticleSystemRenderer::OnBecameInvisibleEvent()
{
    Renderer::OnBecameInvisibleEvent();
    // Leaving the scene also reports invisibility; only a renderer that the scene still culls may stop
    // its system, or a renderer that was switched off would leave its system culled for good.
    if (GetSceneHandle() == -1)
        return;
    if (ParticleSystem* system = FindSystem())
        system->OnBecameInvisible();
}

namespace
{
    // Walks the children depth first and appends their systems. A child with its own renderer is
    // left out with its whole subtree, because that renderer gathers the subtree itself and the
    // particles would otherwise be drawn twice. With A above B above C above D, where A and C have
    // renderers, A draws A and B, and C draws C and D. A child with neither a renderer nor a
    // system is still descended into.
    void CollectRendererlessChildSystems(Transform& transform, std::vector<ParticleSystem*>& systems)
    {
        for (int i = 0; i < transform.GetChildCount(); ++i)
        {
            Transform* child = transform.GetChild(i);
            GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr || gameObject->FindComponentOfExactClass(ParticleSystemRenderer::kClassID) != nullptr)
                continue;
            if (auto* system = static_cast<ParticleSystem*>(gameObject->FindComponentOfExactClass(ParticleSystem::kClassID)))
                systems.push_back(system);
            CollectRendererlessChildSystems(*child, systems);
        }
    }
}

// The object's own system comes first, ahead of its children, and the gathered copy in
// DrawParticles keeps that order.
void ParticleSystemRenderer::CollectCombinedSystems(GameObject& gameObject, std::vector<ParticleSystem*>& systems)
{
    if (auto* system = static_cast<ParticleSystem*>(gameObject.FindComponentOfExactClass(ParticleSystem::kClassID)))
        systems.push_back(system);
    if (Transform* transform = gameObject.GetTransform())
        CollectRendererlessChildSystems(*transform, systems);
}

// Merges the boxes of the system and of the renderer-less children below it, the same set that
// DrawParticles draws, so culling covers those children too. The system's state must hold finished
// bounds when this is called.
void ParticleSystemRenderer::TakeBoundsFrom(ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    std::vector<ParticleSystem*> systems;
    CollectCombinedSystems(*gameObject, systems);
    Transform* transform = GetRenderTransform();
    Vector3f position(0, 0, 0);
    Quaternionf rotation = Quaternionf::Identity();
    if (transform != nullptr)
        transform->GetPositionAndRotation(position, rotation);
    const float inf = std::numeric_limits<float>::infinity();
    // The box starts inverted, so the first member's corners replace both ends. The given system's
    // own object supplies at least one member, which keeps the result finite.
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    for (ParticleSystem* member : systems)
    {
        const ParticleSystemRuntimeState& state = member->GetState();
        AABB box((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
        // Local-space boxes are merged as they stand; world-space ones are brought into the renderer's frame.
        if (!member->GetSettings().moveWithTransform)
            InverseTransformAABB(AABB(box), position, rotation, box);
        lo = Min(lo, box.GetMin());
        hi = Max(hi, box.GetMax());
    }
    // Turns the corners back into centre and half size: corners at x = -1 and x = 3 give centre 1
    // and extent 2.
    m_LocalBounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    BoundsChanged();
    SetQueuedForUpdate(true);
}

void ParticleSystemRenderer::SetLocalBounds(const AABB& bounds)
{
    m_LocalBounds = bounds;
    BoundsChanged();
}

void ParticleSystemRenderer::UpdateLocalBounds()
{
    m_TransformInfo.localAABB = m_LocalBounds;
}

// Applies position and rotation but no scale, matching the inverse in TakeBoundsFrom; using scale
// in one of them alone would make the box disagree with the particles. Without a transform the
// local box is returned as it stands.
AABB ParticleSystemRenderer::GetWorldBounds()
{
    Transform* transform = GetRenderTransform();
    if (transform == nullptr)
        return m_LocalBounds;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    AABB world;
    TransformAABB(m_LocalBounds, position, rotation, world);
    return world;
}

// Settles visibility before the base handles the scene registration, which is why the base call
// comes last. Without a system the renderer is taken off the update queue and its visibility is
// left alone.
void ParticleSystemRenderer::UpdateSceneHandle()
{
    if (FindSystem() != nullptr)
    {
        // Becoming visible queues the renderer again; this pass is that update already.
        const bool wasQueued = IsQueuedForUpdate();
        SetVisible(true);
        if (!wasQueued)
            SetQueuedForUpdate(false);
        BoundsChanged();
    }
    else
        SetQueuedForUpdate(false);
    Renderer::UpdateSceneHandle();
}

namespace
{
    // Position, normal, colour, texture coordinate 0 and tangent: the 52-byte quad vertex.
    constexpr uint32_t kParticleQuadChannels = (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelColor) |
                                               (1u << kChannelTexCoord0) | (1u << kChannelTangent);
}

void ParticleSystemRenderer::Render(int, const ChannelAssignments& channels)
{
    // The jobs write the particle storages that the draw reads and may even reorder, so they have
    // to be finished first.
    ParticleSystem::SyncAllJobs();
    DrawParticles(channels, nullptr);
}

// Counts the quads this renderer will add to a shared chunk, children included. It is 0 in mesh
// mode, whose particles take no room there, and 0 when there is nothing to draw from.
size_t ParticleSystemRenderer::GetBatchParticleCount() const
{
    GameObject* gameObject = GetGameObjectPtr();
    ParticleSystem* system = FindSystem();
    if (gameObject == nullptr || system == nullptr || renderMode == kRenderMesh)
        return 0;
    return static_cast<size_t>(system->GetCombinedParticleCount());
}

// Groups neighbouring renderers greedily, in the given order, into runs whose totals stay below
// kBatchParticleLimit. If the limit were 100, counts of 40, 50 and 30 would make a run of 90, and
// the 30 would start the next one. A renderer that reaches the limit by itself is drawn as a run
// of one.
void ParticleSystemRenderer::RenderMultiple(ParticleSystemRenderer* const* renderers, size_t count,
                                            const ChannelAssignments& channels)
{
    ParticleSystem::SyncAllJobs();
    size_t runStart = 0, runTotal = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t c = renderers[i]->GetBatchParticleCount();
        if (runTotal + c < kBatchParticleLimit)
        {
            runTotal += c;
            continue;
        }
        // The entry does not fit behind the ones already collected. They are drawn, and the same
        // entry is looked at again with an empty run; i is at least 1 here, so stepping back
        // cannot wrap. On the second visit i equals runStart, so this branch is not taken twice
        // for one entry.
        if (i > runStart)
        {
            DrawRun(renderers + runStart, i - runStart, runTotal, channels);
            runStart = i;
            runTotal = 0;
            --i; // this entry starts the next run
            continue;
        }
        DrawRun(renderers + i, 1, c, channels);
        runStart = i + 1;
        runTotal = 0;
    }
    if (runTotal > 0)
        DrawRun(renderers + runStart, count - runStart, runTotal, channels);
}

// Draws a run with one chunk and one draw call. The total must be the sum of the renderers' batch
// counts, because the chunk is sized from it.
void ParticleSystemRenderer::DrawRun(ParticleSystemRenderer* const* renderers, size_t count, size_t total,
                                     const ChannelAssignments& channels)
{
    // One chunk cannot hold that many quads, so each renderer draws separately and splits its
    // particles into chunks itself.
    if (total > kMaxQuadsPerChunk)
    {
        for (size_t i = 0; i < count; ++i)
            renderers[i]->DrawParticles(channels, nullptr);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    DynamicVBO& buffer = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t vertexCount = 4u * static_cast<uint32_t>(total);
    if (!buffer.BeginChunk(kParticleQuadChannels, vertexCount, 0, DynamicVBO::kChunkQuads, &vertices, &indices))
        return;
    auto* out = static_cast<ParticleQuadVertex*>(vertices);
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // A renderer's count cannot have grown since it was counted (the jobs are done), but the run's
        // chunk is never written past its end.
        if (renderers[i]->GetBatchParticleCount() > total - written)
            continue;
        // Each renderer writes right behind the previous one, four vertices per quad. One that
        // returns 0 leaves no gap, and the chunk is closed with the number really written.
        written += renderers[i]->DrawParticles(channels, out + 4 * written);
    }
    buffer.EndChunk(4u * static_cast<uint32_t>(written), 0);
    // The view matrix may be replaced only after the loop above, since DrawParticles reads the
    // camera's view from the device for each renderer. The finished quads are already in view
    // space, so both matrices become identity for the draw.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    // One draw call can carry one set of properties, so the first renderer's block serves the
    // whole run.
    if (count > 0 && renderers[0]->GetPropertyBlock() != nullptr)
        renderers[0]->ApplyCustomProperties();
    buffer.DrawChunk(channels);
    // A quad is two triangles and four vertices: 10 particles from 3 renderers are reported as 20,
    // 40 and 3. A single renderer saves no draw call and is not counted.
    if (count >= 2)
        device.AddBatchingStats(static_cast<int>(2 * total), static_cast<int>(4 * total), static_cast<int>(count));
    device.SetViewMatrix(savedView);
    // Mesh-mode renderers of the run draw their meshes themselves.
    for (size_t i = 0; i < count; ++i)
        if (renderers[i]->renderMode == kRenderMesh)
            renderers[i]->DrawParticles(channels, nullptr);
}

// Draws this renderer's particles, or with shared set only writes their quads there and leaves the
// drawing to DrawRun. The shared memory must have room for four vertices per combined particle.
// Returns the number of particles gathered, by which DrawRun advances its write position, or 0
// when nothing was written.
size_t ParticleSystemRenderer::DrawParticles(const ChannelAssignments& channels, ParticleQuadVertex* shared)
{
    ParticleSystem* system = FindSystem();
    GameObject* gameObject = GetGameObjectPtr();
    LegacyParticleCamera camera;
    LegacyParticleCameraQuery* query = gLegacyParticleCamera.Get();
    if (system == nullptr || gameObject == nullptr || query == nullptr || !query(camera))
        return 0;
    // Meshes per particle never go into a shared chunk.
    const bool meshMode = renderMode == kRenderMesh;
    if (renderMode < kRenderBillboard || renderMode > kRenderMesh || (meshMode && shared != nullptr))
        return 0;
    std::vector<ParticleSystem*> systems;
    CollectCombinedSystems(*gameObject, systems);
    // Mesh mode turns particles about their stored axis, so a storage without that array gets one
    // before it is drawn from or copied into the snapshot.
    if (meshMode)
        for (ParticleSystem* member : systems)
            if (!member->GetParticles().hasRotationAxis)
                member->GetParticles().EnableRotationAxis();
    size_t total = 0;
    for (ParticleSystem* member : systems)
        total += static_cast<size_t>(member->GetParticleCount());
    if (total == 0)
        return 0;

    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    Matrix4x4f particleToWorld;
    particleToWorld.SetIdentity();
    // Runs parallel to the particle arrays: entry i belongs to particle i, so the two must be kept
    // in the same order from here on.
    ParticleRenderAttributes attributes(total);
    ParticleArrays snapshot;
    std::unique_ptr<uint8_t[]> snapshotBuffer;
    ParticleArrays* particles = &system->GetParticles();
    // The comparison is by count, so a system whose children currently hold no particles also
    // takes this path and avoids the copy.
    if (total == system->GetParticleCount())
    {
        // One system: drawn from its own storage, which the sort reorders for good.
        if (system->GetSettings().moveWithTransform)
            particleToWorld = system->GetState().localToWorld;
        Matrix4x4f particleToView;
        MultiplyMatrices4x4(savedView, particleToWorld, particleToView);
        // Sorting comes before evaluation here, so there are no attributes yet to move along and
        // an empty set of arrays is passed. The particles may be in the system's own space, hence
        // the combined matrix.
        SortParticles(*particles, sortMode, particleToView, ParticleRenderArrays());
        system->EvaluateRenderAttributes(*particles, attributes, 0, total);
    }
    else
    {
        // The system and its renderer-less children gathered into one world-space copy.
        snapshot.hasRotationAxis = meshMode;
        // The size is asked for after hasRotationAxis is set, so that the buffer includes the axis
        // array when mesh mode needs it.
        snapshotBuffer.reset(new uint8_t[snapshot.GetBufferSize(total)]);
        snapshot.AttachToBuffer(snapshotBuffer.get(), total);
        size_t at = 0;
        for (ParticleSystem* member : systems)
        {
            const ParticleArrays& source = member->GetParticles();
            const size_t n = static_cast<size_t>(source.GetParticleCount());
            snapshot.AppendFrom(source, at, meshMode, false);
            Transform* transform = member->GetGameObjectPtr() != nullptr ? member->GetGameObjectPtr()->GetTransform() : nullptr;
            if (member->GetSettings().moveWithTransform && transform != nullptr)
            {
                // Positions take the full matrix, while velocities and axes are directions and
                // must not pick up the translation.
                const Matrix4x4f toWorld = transform->GetLocalToWorldMatrixNoScale();
                for (size_t i = at; i < at + n; ++i)
                {
                    snapshot.position[i] = toWorld.MultiplyPoint3(snapshot.position[i]);
                    snapshot.velocity[i] = toWorld.MultiplyVector3(snapshot.velocity[i]);
                    snapshot.stepVelocity[i] = toWorld.MultiplyVector3(snapshot.stepVelocity[i]);
                    if (meshMode)
                        snapshot.rotationAxis[i] = toWorld.MultiplyVector3(snapshot.rotationAxis[i]);
                }
            }
            // Evaluated member by member because each system has its own modules; the range [at,
            // at + n) is the part just appended.
            member->EvaluateRenderAttributes(snapshot, attributes, at, at + n);
            at += n;
        }
        particles = &snapshot;
        // The attributes already exist here, so the sort has to reorder them with the particles.
        // The snapshot is in world space, which makes the view matrix alone sufficient.
        SortParticles(snapshot, sortMode, savedView, ParticleRenderArrays(attributes));
    }

    if (meshMode)
    {
        DrawMeshes(*particles, attributes, particleToWorld, channels);
        return total;
    }

    int32_t tilesX = 1, tilesY = 1;
    if (system->uvModule.enabled)
        system->uvModule.GetTiles(tilesX, tilesY);
    ParticleQuadParameters parameters =
        ParticleQuadParameters::Prepare(renderMode, savedView, particleToWorld, normalDirection, tilesX, tilesY);
    // Without perspective the view is equally wide at each depth, so the size limit is a constant
    // with no slope.
    if (camera.orthographic)
    {
        parameters.sizeLimitIntercept = maxParticleSize * camera.farPlaneWorldWidth;
        parameters.sizeLimitSlope = 0.0f;
    }
    else if (camera.farClip > 0.0f)
    {
        // Drawn size at most maxParticleSize of the view width at the particle's depth (-z in view space).
        parameters.sizeLimitIntercept = 0.0f;
        parameters.sizeLimitSlope = -maxParticleSize * camera.farPlaneWorldWidth / camera.farClip;
    }
    parameters.velocityScale = velocityScale;
    parameters.lengthScale = lengthScale;
    // Multiplied as a vector, so the camera's velocity is turned into view space without its
    // position being added.
    parameters.cameraVelocity = savedView.MultiplyVector3(camera.velocity) * cameraVelocityScale;

    const float* sheet = attributes.sheet.empty() ? nullptr : attributes.sheet.data();
    // The shared path ends before any matrix or property is set on the device, which DrawRun
    // relies on while it goes through its renderers.
    if (shared != nullptr)
    {
        WriteParticleQuads(parameters, *particles, attributes.color.data(), attributes.size.data(), sheet, 0, total,
                           shared);
        return total;
    }
    DynamicVBO& buffer = device.GetDynamicVBO();
    Matrix4x4f identity;
    identity.SetIdentity();
    // Splits the particles into consecutive ranges. If a chunk held 1000 quads, 2500 particles
    // would go out as [0, 1000), [1000, 2000) and [2000, 2500).
    for (size_t first = 0; first < total; first += kMaxQuadsPerChunk)
    {
        const size_t end = std::min(total, first + kMaxQuadsPerChunk);
        const uint32_t vertexCount = 4u * static_cast<uint32_t>(end - first);
        void* vertices = nullptr;
        void* indices = nullptr;
        // Without memory for a chunk, the rest of this renderer waits for the next frame.
        if (!buffer.BeginChunk(kParticleQuadChannels, vertexCount, 0, DynamicVBO::kChunkQuads, &vertices, &indices))
            break;
        WriteParticleQuads(parameters, *particles, attributes.color.data(), attributes.size.data(), sheet, first, end,
                           static_cast<ParticleQuadVertex*>(vertices));
        buffer.EndChunk(vertexCount, 0);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        ApplyCustomProperties();
        buffer.DrawChunk(channels);
        // Restored in each pass rather than after the loop, so a failed chunk in a later pass
        // leaves the camera's view in place.
        device.SetViewMatrix(savedView);
    }
    return total;
}

namespace
{
    // One cached mesh as the mesh mode reads it for a draw: absent channels stay empty.
    struct ParticleMeshSource
    {
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        std::vector<ColorRGBA32> colors;
        std::vector<Vector2f> uvs;
        std::vector<Vector4f> tangents;
        const std::vector<uint16_t>* indices = nullptr;
    };

    // Copies one channel into a plain vector. The result is empty when the channel is absent or
    // has another format or dimension, and DrawMeshes then writes a default; a dimension of 0
    // accepts any.
    template<class T>
    std::vector<T> ReadMeshChannel(const VertexData& data, int channel, int format, int dimension, size_t count)
    {
        std::vector<T> values;
        const ChannelInfo& info = data.GetChannel(channel);
        if (!data.HasChannel(channel) || info.format != format || (dimension > 0 && info.dimension != dimension))
            return values;
        StrideIterator<T> it = data.MakeStrideIterator<T>(channel);
        if (it.IsNull())
            return values;
        values.resize(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = it[i];
        return values;
    }

    // The module constant of the mesh choice.
    constexpr uint32_t kParticleMeshChoiceConstant = 0xBC524E5Fu;
    // A chunk indexes 16-bit vertex numbers and holds at most this many indices.
    constexpr uint32_t kMeshChunkVertexLimit = 65536;
    constexpr uint32_t kMeshChunkIndexLimit = 32000;
}

// Writes a transformed copy of a cached mesh for each particle and packs the copies into as few
// chunks as their order allows. The particles and attributes must be in the same order, and
// particleToWorld must match the space the particles are in.
void ParticleSystemRenderer::DrawMeshes(const ParticleArrays& particles, const ParticleRenderAttributes& attributes,
                                        const Matrix4x4f& particleToWorld, const ChannelAssignments& channels)
{
    const int meshCount = m_CachedMeshCount;
    if (meshCount == 0)
        return;
    // A deleted mesh, and one too big for a chunk of its own, draws nothing.
    ParticleMeshSource sources[kMeshSlots];
    bool usable[kMeshSlots] = {};
    for (int slot = 0; slot < meshCount; ++slot)
    {
        const Mesh* mesh = m_CachedMeshes[slot];
        if (mesh == nullptr)
            continue;
        ParticleMeshSource& source = sources[slot];
        source.positions = mesh->GetVertices();
        source.indices = &m_CachedIndices[slot];
        const size_t n = source.positions.size();
        // A mesh over either limit could not join even an empty chunk, and the packing loop below
        // would then stop advancing.
        if (n == 0 || n > kMeshChunkVertexLimit || source.indices->size() > kMeshChunkIndexLimit)
            continue;
        const VertexData& data = mesh->GetVertexData();
        source.normals = ReadMeshChannel<Vector3f>(data, kChannelNormal, kChannelFormatFloat, 3, n);
        source.colors = ReadMeshChannel<ColorRGBA32>(data, kChannelColor, kChannelFormatColor, 0, n);
        source.uvs = ReadMeshChannel<Vector2f>(data, kChannelTexCoord0, kChannelFormatFloat, 2, n);
        source.tangents = ReadMeshChannel<Vector4f>(data, kChannelTangent, kChannelFormatFloat, 4, n);
        usable[slot] = true;
    }

    // The shader's channels decide the vertex layout. Asking for tangents brings normals in as
    // well, while position, colour and texture coordinate are written in each case.
    const uint32_t needed = channels.GetSourceMask();
    const bool withTangents = (needed & (1u << kChannelTangent)) != 0;
    const bool withNormals = withTangents || (needed & (1u << kChannelNormal)) != 0;
    uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
    if (withNormals)
        mask |= 1u << kChannelNormal;
    if (withTangents)
        mask |= 1u << kChannelTangent;

    const size_t count = attributes.count;
    std::vector<int8_t> choice(count);
    for (size_t i = 0; i < count; ++i)
    {
        // The choice depends on the particle's seed and not on its index, so sorting does not
        // change a particle's mesh. The range 0 to 1 is cut into equal parts: with four meshes,
        // 0.6 lies between 0.5 and 0.75 and picks slot 2. A value on a border goes to the lower
        // slot, so 0.5 picks slot 1.
        const float r = ParticleRandomFactor(particles.seed[i], kParticleMeshChoiceConstant);
        int chosen = 0;
        for (int j = 0; j < meshCount; ++j)
            if (float(j) / float(meshCount) <= r && r <= float(j + 1) / float(meshCount))
            {
                chosen = j;
                break;
            }
        // The value -1 marks a particle that draws nothing. Its share is not passed to the other
        // meshes, so they do not change on the remaining particles when one mesh is deleted.
        choice[i] = static_cast<int8_t>(usable[chosen] ? chosen : -1);
    }

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& buffer = device.GetDynamicVBO();
    size_t first = 0;
    while (first < count)
    {
        // Particles join the chunk while their meshes fit its 16-bit vertex numbers and its index room.
        uint32_t vertexTotal = 0, indexTotal = 0;
        size_t end = first;
        for (; end < count; ++end)
        {
            if (choice[end] < 0)
                continue;
            const ParticleMeshSource& source = sources[choice[end]];
            const uint32_t vertices = static_cast<uint32_t>(source.positions.size());
            const uint32_t indices = static_cast<uint32_t>(source.indices->size());
            if (vertexTotal + vertices > kMeshChunkVertexLimit || indexTotal + indices > kMeshChunkIndexLimit)
                break;
            vertexTotal += vertices;
            indexTotal += indices;
        }
        // Nothing in this range yields a triangle, so it is skipped without opening a chunk.
        if (vertexTotal == 0 || indexTotal == 0)
        {
            first = end;
            continue;
        }
        void* vertexMemory = nullptr;
        void* indexMemory = nullptr;
        // Without memory for a chunk, the rest of the system waits for the next frame.
        if (!buffer.BeginChunk(mask, vertexTotal, indexTotal, 0, &vertexMemory, &indexMemory))
            return;
        auto* out = static_cast<uint8_t*>(vertexMemory);
        auto* outIndices = static_cast<uint16_t*>(indexMemory);
        uint32_t base = 0;
        for (size_t i = first; i < end; ++i)
        {
            if (choice[i] < 0)
                continue;
            const ParticleMeshSource& source = sources[choice[i]];
            Vector3f axis = particles.hasRotationAxis ? particles.rotationAxis[i] : Vector3f(0.0f, 1.0f, 0.0f);
            const float length = Magnitude(axis);
            // The quaternion below has unit length only for a unit axis. An axis too short to be
            // normalised reliably is replaced by the Y axis.
            axis = length > 1e-5f ? axis / length : Vector3f(0.0f, 1.0f, 0.0f);
            const float half = particles.rotation[i] * 0.5f;
            const float sine = std::sin(half);
            // A turn by an angle about an axis is stored as the axis times the sine of half the
            // angle, plus the cosine of that half. Half a turn about Y gives (0, 1, 0, 0).
            const Quaternionf rotation(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
            const Vector3f position = particles.position[i];
            const float scale = attributes.size[i];
            const ColorRGBA32 tint = attributes.color[i];
            const size_t vertices = source.positions.size();
            for (size_t v = 0; v < vertices; ++v)
            {
                const Vector3f placed = RotateVectorByQuat(rotation, source.positions[v] * scale) + position;
                std::memcpy(out, &placed, 12);
                out += 12;
                if (withNormals)
                {
                    const Vector3f normal =
                        source.normals.empty() ? Vector3f(0, 0, 0) : RotateVectorByQuat(rotation, source.normals[v]);
                    std::memcpy(out, &normal, 12);
                    out += 12;
                }
                const ColorRGBA32 meshColor = source.colors.empty() ? ColorRGBA32(255, 255, 255, 255) : source.colors[v];
                // Multiplies two 0 to 255 colours with a shift instead of a division. The + 1 lets
                // a white mesh colour keep the tint exactly: 200 * 256 >> 8 is 200, and a mesh
                // value of 127 gives 200 * 128 >> 8 = 100.
                const ColorRGBA32 color(static_cast<uint8_t>((tint.r * (meshColor.r + 1)) >> 8),
                                        static_cast<uint8_t>((tint.g * (meshColor.g + 1)) >> 8),
                                        static_cast<uint8_t>((tint.b * (meshColor.b + 1)) >> 8),
                                        static_cast<uint8_t>((tint.a * (meshColor.a + 1)) >> 8));
                std::memcpy(out, &color, 4);
                out += 4;
                const Vector2f uv = source.uvs.empty() ? Vector2f(0, 0) : source.uvs[v];
                std::memcpy(out, &uv, 8);
                out += 8;
                // The tangent's w is copied unrotated, as it holds a sign rather than part of the
                // direction. With all channels a vertex takes 12 + 12 + 4 + 8 + 16 = 52 bytes, and
                // without normals and tangents 24; the write order has to follow the chunk's
                // channel layout.
                if (withTangents)
                {
                    const Vector4f t = source.tangents.empty() ? Vector4f(0, 0, 0, 0) : source.tangents[v];
                    const Vector3f turned = RotateVectorByQuat(rotation, Vector3f(t.x, t.y, t.z));
                    const float tangent[4] = {turned.x, turned.y, turned.z, t.w};
                    std::memcpy(out, tangent, 16);
                    out += 16;
                }
            }
            // Shifts the mesh's indices to where its copy starts in the chunk. The packing keeps
            // the vertex total within 65536, so the highest number is 65535 and still fits 16
            // bits.
            for (uint16_t index : *source.indices)
                *outIndices++ = static_cast<uint16_t>(base + index);
            base += static_cast<uint32_t>(vertices);
        }
        buffer.EndChunk(vertexTotal, indexTotal);
        // The vertices are in the particles' space, unlike the quads, so the world matrix brings
        // them out and the camera's view stays set.
        device.SetWorldMatrix(particleToWorld);
        ApplyCustomProperties();
        buffer.DrawChunk(channels);
        first = end;
    }
}
