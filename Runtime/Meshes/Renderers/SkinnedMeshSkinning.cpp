// The per-frame skinning pass of the skinned mesh renderers, and the skinning of one renderer at once.

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GPUSkinningInfo.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Transform.h"

#include <cstring>

namespace
{
    // A weight must exceed this to count as active. Weights at or below it, negative ones
    // included, do not extend the range of channels that PrepareSkin passes on.
    constexpr float kActiveBlendShapeWeight = 1e-4f;
    // Other channels in stream 0 only make PrepareSkin report an error. The skinning still goes
    // ahead.
    constexpr uint32_t kSkinnableStreamChannels =
        (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelTangent);

    // Without player settings the answer is no, which leaves the skinning on the CPU path.
    bool IsGPUSkinningEnabled()
    {
        const PlayerSettings* settings = GetPlayerSettings();
        return settings != nullptr && settings->gpuSkinning;
    }

    // What one pass keeps per prepared renderer.
    struct PreparedSkin
    {
        SkinnedMeshRenderer* renderer = nullptr;
        SkinningJobData job;
        // A non-null avatarData marks a job still to be run. Its output points at the bone
        // matrices of the job above, so both belong to the same slot and must stay in place until
        // it has run.
        AnimatorSkinMatricesJob animatorJob;
    };
}

// Makes m_VBO fit the way this renderer is about to be skinned and refills it from the mesh when
// needed. False means that nothing deforms the mesh. True does not promise a buffer: with
// kSkinToCPUBuffer none is created and m_VBO may stay null.
bool SkinnedMeshRenderer::EnsureVertexBuffer(bool skinned, bool blendShapesInUse, bool gpu, uint32_t flags)
{
    if (!skinned && !blendShapesInUse)
        return false;
    GfxDevice& device = GetGfxDevice();
    const bool toCPU = (flags & kSkinToCPUBuffer) != 0;
    bool created = false;
    if (blendShapesInUse)
    {
        if (!toCPU && m_VBO == nullptr)
        {
            m_VBO = device.CreateVBO();
            m_VBO->SetStreamMode(0, kStreamModeDynamic);
            m_VBO->SetIndexDataDynamic(false);
            created = true;
        }
    }
    else
    {
        // A CPU target is written through a dynamic stream 0; a GPU target is written by the GPU.
        if (m_VBO != nullptr && (m_VBO->GetStreamMode(0) == kStreamModeDynamic) == gpu)
        {
            // The mode of stream 0 tells which path the buffer was made for. Dynamic while the GPU
            // is wanted, or not dynamic while the CPU is wanted, is a mismatch, so the buffer is
            // dropped and made again below.
            device.DeleteVBO(m_VBO);
            m_VBO = nullptr;
            // The skinning info would otherwise keep a pointer to the deleted buffer. The null
            // also makes PrepareSkinWithGPU set the info up again.
            if (m_GPUSkinningInfo != nullptr)
                m_GPUSkinningInfo->SetDestVBO(nullptr);
        }
        if (m_VBO == nullptr && !toCPU)
        {
            m_VBO = device.CreateVBO();
            if (!gpu)
            {
                m_VBO->SetStreamMode(0, kStreamModeDynamic);
                m_VBO->SetIndexDataDynamic(false);
            }
            created = true;
        }
    }
    if (m_VBO == nullptr)
        return true;
    if (gpu)
    {
        // m_MeshDirty stays set here, because PrepareSkinWithGPU still has to see it to refresh
        // the skin source data. It clears the flag itself.
        if (created || m_MeshDirty)
            m_CachedMesh->CopyToVBO(m_ChannelMask, *m_VBO);
    }
    else if (created || m_MeshDirty || m_VBO->HasLostVertexBuffer())
    {
        // Without cloth the skinning writes the device's buffer itself, so a threaded buffer needs no
        // CPU copy; cloth vertices are written through a mapping of that copy.
        m_VBO->SetDiscardCPUCopy(m_Cloth == nullptr);
        m_CachedMesh->CopyToVBO(m_ChannelMask, *m_VBO);
        m_MeshDirty = false;
    }
    return true;
}

// Fills the job for one renderer and returns false when there is nothing to skin or a step fails;
// once the buffers are allocated, a later failure frees them first. With an animatorJob the bone
// matrices may be left for that job to compute, so the caller has to run it before using them.
// With null they are computed before this returns.
bool SkinnedMeshRenderer::PrepareSkin(SkinnedMeshRenderer& renderer, uint32_t channelMask, uint32_t flags,
                                      SkinningJobData& job, AnimatorSkinMatricesJob* animatorJob)
{
    // Cleared ahead of every check, so a renderer that fails to prepare is no longer pending
    // either.
    renderer.m_SkinOnRender = false;
    Mesh* mesh = renderer.m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return false;
    const int boneCount = static_cast<int>(mesh->GetBindPoses().size());
    // The mesh's channel count and the stored weights can differ in length. The smaller one keeps
    // the scan below inside the weights.
    const uint32_t usable = std::min<uint32_t>(renderer.m_BlendShapeChannelCount,
                                               static_cast<uint32_t>(renderer.m_BlendShapeWeights.size()));
    int blendShapeCount = 0;
    // Scans from the end for the last active weight. The count covers everything up to it,
    // inactive channels included, because weights are matched to channels by position: weights 0,
    // 40, 0, 25, 0 give a count of 4.
    for (uint32_t i = usable; i > 0; --i)
        if (renderer.m_BlendShapeWeights[i - 1] > kActiveBlendShapeWeight)
        {
            blendShapeCount = static_cast<int>(i);
            break;
        }
    bool skinned = false;
    bool blendShapesInUse = renderer.m_BlendShapeChannelCount > 0;
    if (boneCount > 0)
    {
        // Indices start at zero, so 20 bind poses allow bone indices 0 to 19. A larger one would
        // reach past the matrices computed for this mesh.
        if (mesh->GetMaxBoneIndex() >= boneCount)
        {
            ReportError("Bone influences do not match bones.", __LINE__, renderer.GetInstanceID());
            return false;
        }
        skinned = !mesh->GetSkin().empty();
        // A skinned mesh drops its blend shapes while no weight is active, which opens the GPU
        // path to it. A mesh without skin counts as using them whenever it has channels, so it
        // keeps its own vertex buffer even with all weights at zero.
        blendShapesInUse = skinned ? blendShapeCount > 0 : renderer.m_BlendShapeChannelCount > 0;
    }
    // Cloth needs the vertices in CPU memory and blend shapes are applied on the CPU path only, so
    // either one rules the GPU out. The caller must also allow it through the flags.
    const bool gpu = renderer.m_Cloth == nullptr && renderer.m_GPUSkinningInfo != nullptr &&
                     (flags & kAllowGPUSkinning) != 0 && skinned && !blendShapesInUse && IsGPUSkinningEnabled();

    // The mask is read after this call so that it includes a colour channel the call may have
    // added. EnsureVertexBuffer then copies the mesh with that mask.
    mesh->EnsureColorChannel(channelMask);
    renderer.m_ChannelMask = mesh->GetAvailableChannels();
    if (!renderer.EnsureVertexBuffer(skinned, blendShapesInUse, gpu, flags))
        return false;

    // AllocateBuffers takes no arguments, so the counts must be in the job before it is called.
    // Unused parts get a count of zero.
    job.boneCount = skinned ? boneCount : 0;
    job.blendShapeCount = blendShapesInUse ? blendShapeCount : 0;
    job.vertexCount = static_cast<int32_t>(mesh->GetVertexCount());
    job.gpuSkinning = gpu;
    if (!job.AllocateBuffers())
        return false;

    if (skinned)
    {
        job.bonesPerVertex = renderer.GetBonesPerVertex();
        job.boneInfluences = mesh->GetSkinInfluence(job.bonesPerVertex);
        Transform* root = renderer.GetActualRootBone();
        Matrix4x4f rootMatrix;
        // Only the root's position is taken off here, so its rotation stays in the skinned
        // vertices. The other branch also removes the rotation, but in both cases the scale stays
        // in.
        if ((flags & kRootIsTranslation) != 0)
            rootMatrix.SetTranslate(root != nullptr ? -root->GetPosition() : Vector3f(0, 0, 0));
        else if (root != nullptr)
            rootMatrix = root->GetWorldToLocalMatrixNoScale();
        else
            rootMatrix.SetIdentity();
        auto* matrices = reinterpret_cast<Matrix4x4f*>(job.boneMatrices);
        bool computed = false;
        if (animatorJob != nullptr && renderer.m_Bones.empty() && !mesh->GetBindPoses().empty())
        {
            // The binding is made on first need. If it yields no indices, there is no skeleton to
            // take the bones from and the renderer is not skinned in this pass.
            if (renderer.m_SkeletonIndices.empty())
                renderer.BindToAnimator();
            if (renderer.m_SkeletonIndices.empty())
            {
                job.FreeBuffers();
                return false;
            }
            IAnimation* animation = GetIAnimation();
            const void* avatar = animation != nullptr && renderer.m_Animator != nullptr
                                     ? animation->GetAnimatorAvatarData(*renderer.m_Animator)
                                     : nullptr;
            // One index per bone is needed. With fewer, or without avatar data, the matrices come
            // from CalculateSkinMatrices below.
            if (avatar != nullptr && renderer.m_SkeletonIndices.size() >= static_cast<size_t>(boneCount))
            {
                // The job receives pointers into the renderer's indices, the mesh's bind poses and
                // the skinning job's matrices. None of these may be resized or freed before it has
                // run.
                animatorJob->rootMatrix = rootMatrix;
                animatorJob->avatarData = avatar;
                animatorJob->skeletonIndices = renderer.m_SkeletonIndices.data();
                animatorJob->boneCount = boneCount;
                animatorJob->bindPoses = mesh->GetBindPoses().data();
                animatorJob->output = matrices;
                // Here this means that the job will provide the matrices. They are not filled in
                // yet.
                computed = true;
            }
        }
        if (!computed && !renderer.CalculateSkinMatrices(rootMatrix, matrices, boneCount))
        {
            job.FreeBuffers();
            return false;
        }
    }
    else
    {
        job.boneInfluences = nullptr;
    }
    if (blendShapesInUse)
    {
        for (int i = 0; i < job.blendShapeCount; ++i)
            job.blendShapeWeights[i] = renderer.m_BlendShapeWeights[static_cast<size_t>(i)];
        job.blendShapeData = &mesh->GetBlendShapeData();
    }

    const VertexData& vertices = mesh->GetVertexData();
    const StreamInfo& stream = vertices.GetStream(0);
    job.sourceVertices = vertices.GetDataPtr() + stream.offset;
    // Source and destination share one stride, so the channel offsets of the mesh hold for the
    // output as well.
    job.sourceStride = stream.stride;
    job.destinationStride = stream.stride;
    if ((stream.channelMask & ~kSkinnableStreamChannels) != 0)
        ReportError(FormatToString("Skinned mesh stream should contain only positions, normals and tangents. "
                                   "channelMask was %x",
                                   stream.channelMask)
                        .c_str(),
                    __LINE__, renderer.GetInstanceID());
    // The rest describes the CPU work. The GPU path gets its channels and stride through
    // GPUSkinningInfo.
    if (gpu)
        return true;
    job.skinNormals = vertices.HasChannel(kChannelNormal);
    job.normalOffset = vertices.GetChannel(kChannelNormal).offset;
    job.skinTangents = vertices.HasChannel(kChannelTangent);
    job.tangentOffset = vertices.GetChannel(kChannelTangent).offset;
    if ((flags & kSkinToCPUBuffer) != 0)
    {
        // The vector belongs to the renderer and the job only points into it, so it must not be
        // resized until the cloth has been given the result. With a stride of 40 and 1000 vertices
        // it holds 40000 bytes.
        renderer.m_CPUVertexBuffer.resize(static_cast<size_t>(job.destinationStride) * mesh->GetVertexCount());
        job.destinationVertices = renderer.m_CPUVertexBuffer.data();
    }
    return true;
}

// Prepares a renderer for either path. For the GPU it also sends the source vertices and
// influences, but only on first use or after a mesh change; on other frames just the bone matrices
// are sent.
bool SkinnedMeshRenderer::PrepareSkinWithGPU(SkinnedMeshRenderer& renderer, uint32_t channelMask, uint32_t flags,
                                             SkinningJobData& job, AnimatorSkinMatricesJob* animatorJob)
{
    if (!PrepareSkin(renderer, channelMask, flags, job, animatorJob))
        return false;
    if (!job.gpuSkinning)
        return true;
    // PrepareSkin chooses the GPU only when the info exists, so it can be dereferenced here.
    GPUSkinningInfo& info = *renderer.m_GPUSkinningInfo;
    Mesh& mesh = *renderer.m_CachedMesh;
    if (info.GetDestVBO() == nullptr || renderer.m_MeshDirty)
    {
        VertexBufferData data;
        mesh.GetVertexBufferData(data, renderer.m_ChannelMask);
        info.SetVertexCount(mesh.GetVertexCount());
        info.SetChannelMap(data.streams[0].channelMask);
        info.SetStride(static_cast<uint32_t>(job.destinationStride));
        info.SetDestVBO(renderer.m_VBO);
        info.SetBonesPerVertex(job.bonesPerVertex);
        GetGfxDevice().UpdateSkinSourceData(&info, &mesh.GetVertexData(), job.boneInfluences, renderer.m_MeshDirty);
    }
    job.gpuSkinningInfo = &info;
    renderer.m_MeshDirty = false;
    return true;
}

// Issues the device work of one prepared job. Both callers place it between BeginSkinning and
// EndSkinning, after the bone matrices are complete.
void SkinnedMeshRenderer::SkinPrepared(SkinnedMeshRenderer& renderer, SkinningJobData& job, bool lastGPUJob,
                                       uint32_t cpuFence, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    if (job.gpuSkinning)
    {
        // The matrices live in the job's buffers, so they have to be handed over before
        // FreeBuffers.
        device.UpdateSkinBonePoses(job.gpuSkinningInfo, job.boneCount,
                                   reinterpret_cast<const Matrix4x4f*>(job.boneMatrices));
        job.FreeBuffers();
        device.SkinOnGPU(job.gpuSkinningInfo, lastGPUJob);
        device.GetFrameStats().AddSkinnedMesh(job.vertexCount);
        return;
    }
    // Every later change of the mesh waits until the device is done reading it.
    renderer.m_CachedMesh->SetRenderFence(cpuFence);
    // A null buffer leaves the result in job.destinationVertices, which PrepareSkin pointed at the
    // renderer's CPU buffer.
    device.SkinMesh(job, (flags & kSkinToCPUBuffer) != 0 ? nullptr : renderer.m_VBO);
}

// Skins one renderer outside the pass. Zero flags keep it on the CPU path with the vertex buffer
// as target, and the null animator job has the bone matrices computed on the spot.
bool SkinnedMeshRenderer::SkinNow(SkinnedMeshRenderer& renderer, uint32_t channelMask)
{
    GfxDevice& device = GetGfxDevice();
    // Taken before the work and inserted after it, so that a wait on this fence covers all reading
    // of the mesh in between.
    const uint32_t fence = device.GetNextCPUFence();
    device.BeginSkinning(1);
    SkinningJobData job;
    const bool prepared = PrepareSkinWithGPU(renderer, channelMask, 0, job, nullptr);
    if (prepared)
        SkinPrepared(renderer, job, false, fence, 0);
    device.EndSkinning();
    device.InsertCPUFence();
    return prepared;
}

// Works in stages over the whole list: prepare every renderer of this pass kind, run the animator
// jobs, submit the skinning, then give cloth its vertices. Preparing first lets the animator jobs
// run in parallel and tells which GPU job is the last.
void SkinnedMeshRenderer::UpdateAllSkinning(int passKind, SkinnedMeshRendererList* output)
{
    const bool playing = IsPlayMode();
    const uint32_t flags = passKind == kNormalPass ? kAllowGPUSkinning : (playing ? kSkinToCPUBuffer | kRootIsTranslation
                                                                                 : kSkinToCPUBuffer);
    const size_t count = GetSkinnedListCount();
    if (count == 0)
    {
        // Cleared so that the caller does not go on with the renderers of an earlier pass.
        if (output != nullptr)
            output->clear();
        return;
    }
    // Once per frame for every visible renderer: the records come from the thread's temporary memory.
    std::vector<PreparedSkin, StlLabelAllocator<PreparedSkin, kMemTempAlloc>> prepared(count);
    // The vector already has a slot for every listed renderer and never grows, so pointers to its
    // jobs stay valid through the stages below.
    size_t preparedCount = 0;
    size_t animatorJobs = 0;
    int lastGPU = -1;
    SkinnedRendererList().ForEach([&](SkinnedMeshRenderer& renderer) {
        // Cloth counts only in play mode. Otherwise its renderers are skinned by the normal pass
        // and the cloth pass prepares nothing.
        const bool cloth = renderer.m_Cloth != nullptr && playing;
        if (cloth != (passKind == kClothPass))
            return;
        PreparedSkin& slot = prepared[preparedCount];
        // A failed renderer leaves its slot to the next one, so the slot is reset first. If the
        // third of five fails, the fourth takes slot 2 and four are prepared.
        slot.job = SkinningJobData();
        slot.animatorJob = AnimatorSkinMatricesJob();
        if (!PrepareSkinWithGPU(renderer, renderer.m_ChannelMask, flags, slot.job, &slot.animatorJob))
            return;
        slot.renderer = &renderer;
        if (slot.animatorJob.avatarData != nullptr)
            ++animatorJobs;
        if (slot.job.gpuSkinning)
            lastGPU = static_cast<int>(preparedCount);
        ++preparedCount;
    });

    IAnimation* animation = GetIAnimation();
    if (animatorJobs > 0 && animation != nullptr)
        if (IAnimation::SkinMatricesJobFunction function = animation->GetSkinMatricesJob())
        {
            JobScheduler* scheduler = GetJobScheduler();
            const JobScheduler::JobGroupID group =
                scheduler != nullptr ? scheduler->BeginGroup(static_cast<int>(animatorJobs)) : -1;
            for (size_t i = 0; i < preparedCount; ++i)
            {
                AnimatorSkinMatricesJob& job = prepared[i].animatorJob;
                if (job.avatarData == nullptr)
                    continue;
                // Without a scheduler the group is -1 and the job runs right here, as it does when
                // the scheduler does not accept it.
                if (group < 0 || !scheduler->SubmitJob(group, function, &job, nullptr))
                    function(&job);
            }
            if (group >= 0)
                scheduler->WaitForGroup(group);
        }

    if (preparedCount > 0)
    {
        GfxDevice& device = GetGfxDevice();
        const uint32_t fence = device.GetNextCPUFence();
        device.BeginSkinning(static_cast<int>(preparedCount));
        for (size_t i = 0; i < preparedCount; ++i)
            SkinPrepared(*prepared[i].renderer, prepared[i].job, static_cast<int>(i) == lastGPU, fence, flags);
        device.EndSkinning();
        device.InsertCPUFence();
    }

    if (IPhysics* physics = GetIPhysics(); passKind == kClothPass && physics != nullptr)
        for (size_t i = 0; i < preparedCount; ++i)
        {
            SkinnedMeshRenderer& renderer = *prepared[i].renderer;
            const SkinningJobData& job = prepared[i].job;
            if (renderer.m_Cloth == nullptr || renderer.m_CPUVertexBuffer.empty())
                continue;
            const uint8_t* base = renderer.m_CPUVertexBuffer.data();
            // The channels are interleaved, so each pointer starts at its channel's offset and all
            // advance by the same stride. With a tangent offset of 24 and a stride of 40, the
            // first two tangents lie at base + 24 and base + 64.
            physics->SetSkinnedClothVertexBuffers(*renderer.m_Cloth, base, job.skinNormals ? base + job.normalOffset : nullptr,
                                                  job.skinTangents ? base + job.tangentOffset : nullptr,
                                                  job.destinationStride, job.vertexCount);
        }

    if (output != nullptr)
    {
        // Only renderers that were prepared are listed, in list order. The pointers are plain
        // ones, so the list must be used before any of those renderers is destroyed.
        output->clear();
        for (size_t i = 0; i < preparedCount; ++i)
            output->push_back(prepared[i].renderer);
    }
}

void UploadSkinnedVertices(const SkinnedMeshRendererList& list)
{
    for (SkinnedMeshRenderer* renderer : list)
    {
        const std::vector<uint8_t>& source = renderer->GetCPUVertexBuffer();
        VBO* buffer = renderer->GetSkinnedVBO();
        // Skinning to the CPU buffer never creates a vertex buffer, so a listed renderer may have
        // none.
        if (source.empty() || buffer == nullptr)
            continue;
        VertexStreamMapping mapping;
        if (!buffer->MapVertexStream(mapping, 0))
            continue;
        // The buffer's stream may be shorter than the CPU copy after a mesh change; only what fits is copied.
        const size_t room = static_cast<size_t>(mapping.stride) * mapping.vertexCount;
        if (mapping.address != nullptr)
            std::memcpy(mapping.address, source.data(), std::min(room, source.size()));
        // Every successful mapping is ended, even one that gave no address.
        buffer->UnmapVertexStream(0);
    }
}
