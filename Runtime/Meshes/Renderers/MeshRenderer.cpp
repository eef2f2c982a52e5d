#include "Runtime/Meshes/Renderers/MeshRenderer.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Meshes/SkinningJob.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Player/Loading/UnusedAssetCollector.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Transform.h"

#include <bit>
#include <limits>
#include <vector>

namespace
{
    constexpr uint32_t kDynamicBatchMaxSubmeshVertices = 300;
    constexpr uint32_t kDynamicBatchMaxVertexChannels = 900;
    constexpr uint32_t kDynamicBatchIndexLimit = 32000;
    constexpr uint32_t kDynamicBatchVertexLimit = 65536;

    // A renderer with a property block hands it to the device for the next draw; one without leaves the
    // device's queue alone.
    void QueuePropertyBlock(const BaseRenderer& renderer)
    {
        if (renderer.GetCustomProperties() != nullptr)
            renderer.ApplyCustomProperties();
    }

    BatchSourceVertices GetBatchSource(const Mesh& mesh, uint32_t channelMask)
    {
        BatchSourceVertices source;
        const VertexData& data = mesh.GetVertexData();
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((channelMask & (1u << c)) == 0 || !data.HasChannel(c))
                continue;
            StrideIterator<uint8_t> channel = data.MakeStrideIterator<uint8_t>(c);
            source.channels[c] = channel.GetPointer();
            source.strides[c] = static_cast<uint32_t>(channel.GetStride());
        }
        return source;
    }

    const uint16_t* GetIndexBase(const Mesh& mesh)
    {
        return mesh.GetIndexBuffer().empty() ? nullptr : reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data());
    }

    // Indices a submesh adds to a dynamic batch: strips are joined by degenerate indices.
    uint32_t DynamicBatchIndexCount(const SubMesh& submesh, bool firstInRun)
    {
        if (submesh.topology != kPrimitiveTriangleStrip)
            return submesh.indexCount;
        return submesh.indexCount + (firstInRun ? 1 : 3);
    }

    bool IsDynamicBatchingEnabled()
    {
        const BuildSettings* settings = GetBuildSettingsIfExists();
        return settings == nullptr || settings->enableDynamicBatching;
    }
}

const SubMesh& GetSubMeshClamped(const Mesh& mesh, int index)
{
    const uint32_t last = mesh.GetSubMeshCount() - 1;
    return mesh.GetSubMeshes()[std::min(static_cast<uint32_t>(index), last)];
}

void SetupObjectMatrix(const Matrix4x4f& matrix, int transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformType);
}

void DrawVBOSubset(const ChannelAssignments& channels, VBO& buffer, const Mesh& mesh, int subsetIndex)
{
    if (mesh.GetSubMeshCount() == 0)
        return;
    const SubMesh& submesh = GetSubMeshClamped(mesh, subsetIndex);
    buffer.Draw(channels, submesh.firstByte, submesh.indexCount, submesh.topology, submesh.firstVertex,
                submesh.vertexCount);
}

void DrawMeshSubset(const ChannelAssignments& channels, Mesh& mesh, int subsetIndex)
{
    if (VBO* buffer = mesh.GetUploadedVBO(channels.GetSourceMask()))
        DrawVBOSubset(channels, *buffer, mesh, subsetIndex);
}

namespace
{
// The frame's skinning pass, when there is a device to skin for.
void UpdateFrameSkinning()
{
    if (IsGfxDevicePresent())
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
}
}  // namespace

void RegisterMeshRendererClasses()
{
    Renderer::AddToClassRegistry();
    MeshFilter::AddToClassRegistry();
    MeshRenderer::AddToClassRegistry();
    SpriteRenderer::AddToClassRegistry();
    SkinnedMeshRenderer::AddToClassRegistry();
    gPlayerLoopHooks.UpdateSkinning.Install(&UpdateFrameSkinning);
}

// ---------------------------------------------------------------------------------------------------

MeshRenderer::MeshRenderer(MemoryLabel label) : Renderer(kRendererMesh, label), m_MeshNode(this) {}

MeshRenderer::~MeshRenderer()
{
    ReleaseScaledMesh();
    m_MeshNode.Unlink();
}

void MeshRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &MeshRenderer::RegisterClass, &MeshRenderer::InitializeClass, nullptr,
                           [] { gBatchVertexTransform.Install(nullptr); });
}

void MeshRenderer::RegisterClass()
{
    RegisterClassAfterBase<MeshRenderer, Renderer>(&ProduceObjectOfClass<MeshRenderer>, false);
}

void MeshRenderer::InitializeClass()
{
    // The unused-asset collector follows the game object, the materials and the light probe anchor (not
    // the static batch root).
    RegisterUnusedAssetReferenceReader(kClassID, [](Object& object, UnusedAssetMarkFunction* mark, void* collector) {
        const MeshRenderer& renderer = static_cast<const MeshRenderer&>(object);
        mark(collector, renderer.GetGameObjectInstanceID());
        for (const auto& material : renderer.GetMaterials())
            mark(collector, material.GetInstanceID());
        mark(collector, renderer.GetLightProbeAnchorReference());
    });
    RegisterMessageCallback(kClassID, kTransformChanged, &MeshRenderer::OnTransformChangedMessage, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kDidModifyBounds, &MeshRenderer::OnMeshBoundsChangedMessage, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kDidDeleteMesh, &MeshRenderer::OnMeshDeletedMessage, kClassIDMesh);
    RegisterMessageCallback(kClassID, kDidModifyMesh, &MeshRenderer::OnMeshChangedMessage, kMessageParameterNone);
    gBatchVertexTransform.Install(&TransformMeshChannelsForBatch);
}

void MeshRenderer::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto& renderer = *static_cast<MeshRenderer*>(receiver);
    if ((data.GetInt() & kScaleChanged) != 0)
        renderer.m_ScaledMeshDirty = true;
    renderer.TransformChanged();
}

void MeshRenderer::OnMeshBoundsChangedMessage(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->TransformChanged();
}

void MeshRenderer::OnMeshDeletedMessage(Object* receiver, int, MessageData&)
{
    auto& renderer = *static_cast<MeshRenderer*>(receiver);
    renderer.m_CachedMesh = nullptr;
    renderer.m_MeshNode.Unlink();
}

void MeshRenderer::OnMeshChangedMessage(Object* receiver, int, MessageData&)
{
    auto& renderer = *static_cast<MeshRenderer*>(receiver);
    renderer.m_SourceMeshModified = true;
    renderer.m_ScaledMeshDirty = true;
    renderer.TransformChanged();
}

void MeshRenderer::PostLoad(int awakeMode)
{
    Renderer::PostLoad(awakeMode);
    UpdateCachedMesh();
}

void MeshRenderer::RemoveFromScene()
{
    Renderer::RemoveFromScene();
    ReleaseScaledMesh();
}

void MeshRenderer::SetSubsetIndex(int index, int value)
{
    Renderer::SetSubsetIndex(index, value);
    ReleaseScaledMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh == m_CachedMesh)
        return;
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    m_ScaledMeshDirty = true;
    m_SourceMeshModified = true;
    m_CachedMesh = mesh;
    TransformChanged();
    m_MeshNode.Unlink();
    if (mesh != nullptr)
        mesh->GetObjectUsers().PushBack(m_MeshNode);
}

void MeshRenderer::UpdateLocalBounds()
{
    AABB& bounds = m_TransformInfo.localAABB;
    if (m_CachedMesh == nullptr)
    {
        bounds = kEmptyAABB;
        return;
    }
    const std::vector<uint32_t>& subsets = GetSubsetIndices();
    if (subsets.empty())
    {
        bounds = m_CachedMesh->GetBounds();
        return;
    }
    const std::vector<SubMesh>& submeshes = m_CachedMesh->GetSubMeshes();
    if (GetMaterialCount() == 1)
    {
        // Subset indices come from the static batcher and name existing submeshes; a corrupt one is
        // not read.
        bounds = subsets[0] < submeshes.size() ? submeshes[subsets[0]].localAABB : kEmptyAABB;
        return;
    }
    const float infinity = std::numeric_limits<float>::infinity();
    Vector3f minimum(infinity, infinity, infinity), maximum(-infinity, -infinity, -infinity);
    for (int m = 0; m < GetMaterialCount() && static_cast<size_t>(m) < subsets.size(); ++m)
    {
        if (subsets[m] >= submeshes.size())
            continue;
        const AABB& box = submeshes[subsets[m]].localAABB;
        const Vector3f low = box.m_Center - box.m_Extents, high = box.m_Center + box.m_Extents;
        minimum = Vector3f(std::min(minimum.x, low.x), std::min(minimum.y, low.y), std::min(minimum.z, low.z));
        maximum = Vector3f(std::max(maximum.x, high.x), std::max(maximum.y, high.y), std::max(maximum.z, high.z));
    }
    bounds = minimum.x <= maximum.x ? AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f) : kEmptyAABB;
}

Mesh* MeshRenderer::GetMeshForRendering()
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    if (!m_ScaledMeshDirty || IsStaticBatched())
        return m_ScaledMesh != nullptr ? m_ScaledMesh : m_CachedMesh;
    m_ScaledMeshDirty = false;
    Transform* transform = GetRenderTransform();
    Matrix4x4f world, scale;
    float uniformScale = 1.0f;
    const int kind = transform != nullptr ? transform->CalculateTransformMatrixSplitScale(world, scale, uniformScale) : 0;
    if ((kind & kNonUniformScaleTransform) == 0 || m_CachedMesh->GetVertexData().GetDataPtr() == nullptr)
    {
        ReleaseScaledMesh();
        m_ScaledMeshDirty = false;
        m_SourceMeshModified = false;
        return m_CachedMesh;
    }
    if (m_ScaledMesh != nullptr && CompareApproximately(m_ScaledMeshMatrix, scale, 1e-5f) && !m_SourceMeshModified)
        return m_ScaledMesh;
    if (m_ScaledMesh == nullptr)
    {
        m_ScaledMesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_ScaledMesh->ResetToDefaults();
        m_ScaledMesh->PostLoad(4);
        m_ScaledMesh->SetHideFlags(kHideFlagsHideAndDontSave);
    }
    m_SourceMeshModified = false;
    m_ScaledMeshMatrix = scale;
    m_ScaledMesh->CopyTransformedFrom(*m_CachedMesh, scale);
    return m_ScaledMesh;
}

void MeshRenderer::ReleaseScaledMesh()
{
    if (m_ScaledMesh != nullptr)
    {
        DestroySingleObject(m_ScaledMesh);
        m_ScaledMesh = nullptr;
    }
    // The next draw looks at the scale again: a renderer that leaves the scene and comes back under the
    // same non-uniform scale gets no scale message, yet needs its copy.
    m_ScaledMeshDirty = true;
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssignments& channels)
{
    Mesh* mesh = GetMeshForRendering();
    if (mesh == nullptr)
        return;
    QueuePropertyBlock(*this);
    DrawMeshSubset(channels, *mesh, subsetIndex);
}

int MeshRenderer::GetStaticBatchIndex() const
{
    return IsStaticBatched() && m_CachedMesh != nullptr ? m_CachedMesh->GetInstanceID() : 0;
}

uint32_t MeshRenderer::GetMeshSortKey() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetSortID() : 0;
}

// ---------------------------------------------------------------------------------------------------
// Batching

bool MeshRenderer::CanDynamicBatch(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount)
{
    if (mesh.GetStreamCompression() != 0 || mesh.GetIndexBuffer().empty() || vertexCount > kDynamicBatchMaxSubmeshVertices)
        return false;
    return vertexCount * static_cast<uint32_t>(std::popcount(channelMask)) <= kDynamicBatchMaxVertexChannels;
}

namespace
{
    // One entry resolved for batching: its mesh to draw, that mesh's buffer and the submesh drawn.
    struct ResolvedEntry
    {
        MeshRenderer* renderer = nullptr;
        Mesh* mesh = nullptr;
        VBO* buffer = nullptr;
        const SubMesh* submesh = nullptr;
        uint32_t channelMask = 0;
    };

    ResolvedEntry Resolve(const BatchInstanceData& instance, uint32_t wanted)
    {
        ResolvedEntry entry;
        entry.renderer = static_cast<MeshRenderer*>(instance.renderer);
        entry.mesh = entry.renderer->GetMeshForRendering();
        if (entry.mesh == nullptr || entry.mesh->GetSubMeshCount() == 0)
        {
            entry.mesh = nullptr;
            return entry;
        }
        entry.buffer = entry.mesh->GetUploadedVBO(wanted);
        entry.submesh = &GetSubMeshClamped(*entry.mesh, instance.subsetIndex);
        entry.channelMask = entry.mesh->GetUploadedChannels() & wanted;
        return entry;
    }
}

void MeshRenderer::RenderBatch(const BatchInstanceData* instances, size_t count, const ChannelAssignments& channels)
{
    GfxDevice& device = GetGfxDevice();
    const float inverseScale = device.GetInverseScale().w;
    const uint32_t wanted = channels.GetSourceMask();

    size_t i = 0;
    while (i < count)
    {
        const BatchInstanceData& first = instances[i];
        const ResolvedEntry head = Resolve(first, wanted);
        if (head.mesh == nullptr || head.buffer == nullptr)
        {
            ++i;
            continue;
        }
        const int topology = head.submesh->topology;
        size_t end = i + 1;
        bool drawn = false;

        if (head.renderer->IsStaticBatched())
        {
            const int key = head.renderer->GetStaticBatchIndex();
            uint32_t indexTotal = head.submesh->indexCount;
            for (; end < count; ++end)
            {
                const BatchInstanceData& next = instances[end];
                auto* renderer = static_cast<MeshRenderer*>(next.renderer);
                if (next.transformType != first.transformType || !renderer->IsStaticBatched() ||
                    renderer->GetStaticBatchIndex() != key)
                    break;
                const ResolvedEntry entry = Resolve(next, wanted);
                if (entry.mesh == nullptr || entry.submesh->topology != topology || entry.buffer != head.buffer ||
                    entry.channelMask != head.channelMask || indexTotal + entry.submesh->indexCount > uint32_t(GetDynamicBatchIndexCapacity()))
                    break;
                indexTotal += entry.submesh->indexCount;
            }
            const uint16_t* indices = GetIndexBase(*head.mesh);
            if (end - i >= 2 && indices != nullptr)
            {
                device.BeginStaticBatching(channels, static_cast<GfxPrimitiveType>(topology));
                for (size_t k = i; k < end; ++k)
                {
                    const ResolvedEntry entry = Resolve(instances[k], wanted);
                    device.StaticBatchMesh(entry.submesh->firstVertex, entry.submesh->vertexCount, indices,
                                           entry.submesh->firstByte, entry.submesh->indexCount);
                }
                QueuePropertyBlock(*head.renderer);
                device.EndStaticBatching(*head.buffer, first.matrix, first.transformType, head.channelMask);
                head.mesh->SetRenderFence(device.InsertCPUFence());
                drawn = true;
            }
        }
        else if (IsDynamicBatchingEnabled() && CanDynamicBatch(*head.mesh, head.channelMask, head.submesh->vertexCount) &&
                 DynamicBatchIndexCount(*head.submesh, true) <= kDynamicBatchIndexLimit - 1 &&
                 topology != kPrimitiveLineStrip)
        {
            uint32_t vertexTotal = head.submesh->vertexCount;
            uint32_t indexTotal = DynamicBatchIndexCount(*head.submesh, true);
            // The run's entries as resolved while it is gathered, for its draw (drawing runs on the main
            // thread only).
            static std::vector<ResolvedEntry> run;
            run.assign(1, head);
            for (; end < count; ++end)
            {
                const BatchInstanceData& next = instances[end];
                auto* renderer = static_cast<MeshRenderer*>(next.renderer);
                if (next.transformType != first.transformType || renderer->IsStaticBatched())
                    break;
                const ResolvedEntry entry = Resolve(next, wanted);
                if (entry.mesh == nullptr || entry.submesh->topology != topology ||
                    !CanDynamicBatch(*entry.mesh, entry.channelMask, entry.submesh->vertexCount))
                    break;
                const uint32_t vertices = vertexTotal + entry.submesh->vertexCount;
                const uint32_t indices = indexTotal + DynamicBatchIndexCount(*entry.submesh, false);
                if (vertices >= kDynamicBatchVertexLimit || indices > kDynamicBatchIndexLimit ||
                    entry.buffer == nullptr || entry.channelMask != head.channelMask)
                    break;
                vertexTotal = vertices;
                indexTotal = indices;
                run.push_back(entry);
            }
            const bool tangentsRefused =
                gGraphicsCaps.noDynamicBatchingOfTangentPasses && (wanted & (1u << kChannelTangent)) != 0;
            if (end - i >= 2 && !tangentsRefused)
            {
                if (vertexTotal == 0 || indexTotal == 0)
                {
                    i = end;
                    continue;
                }
                const uint32_t fence = device.GetNextCPUFence();
                if (device.BeginDynamicBatching(channels, head.channelMask, vertexTotal, indexTotal,
                                                static_cast<GfxPrimitiveType>(topology)))
                {
                    int transformType = -1;
                    for (size_t k = i; k < end; ++k)
                    {
                        const ResolvedEntry& entry = run[k - i];
                        const uint16_t* indices = GetIndexBase(*entry.mesh);
                        if (entry.mesh->GetVertexData().GetDataPtr() == nullptr || indices == nullptr ||
                            entry.submesh->vertexCount == 0 || entry.submesh->indexCount == 0)
                            continue;
                        entry.mesh->SetRenderFence(fence);
                        device.DynamicBatchMesh(instances[k].matrix, GetBatchSource(*entry.mesh, head.channelMask),
                                                entry.submesh->firstVertex, entry.submesh->vertexCount, indices,
                                                entry.submesh->firstByte, entry.submesh->indexCount);
                        transformType = instances[k].transformType;
                    }
                    // The vertices are transformed with their scale, so the batch is drawn as scaled
                    // non-uniformly: normals get renormalized.
                    if ((transformType & kUniformScaleTransform) != 0)
                        transformType = (transformType & ~3) | kNonUniformScaleTransform;
                    device.SetInverseScale(1.0f);
                    QueuePropertyBlock(*head.renderer);
                    device.EndDynamicBatching(transformType);
                    device.InsertCPUFence();
                    drawn = true;
                }
                else
                {
                    // The device refused the topology: nothing was gathered; draw the run one by one.
                    device.EndDynamicBatching(first.transformType);
                }
            }
        }

        if (!drawn)
        {
            for (size_t k = i; k < end; ++k)
            {
                const ResolvedEntry entry = Resolve(instances[k], wanted);
                if (entry.mesh == nullptr || entry.buffer == nullptr)
                    continue;
                // Each entry's own block: a run need not share one.
                QueuePropertyBlock(*entry.renderer);
                device.SetInverseScale(inverseScale);
                SetupObjectMatrix(instances[k].matrix, instances[k].transformType);
                DrawVBOSubset(channels, *entry.buffer, *entry.mesh, instances[k].subsetIndex);
            }
        }
        i = end;
    }
}
