/*
 * Draws a mesh deformed by bones or blend shapes and keeps its bounds in step with the bones.
 * Setters and mesh messages mark cached state as stale, and UpdateTransformInfo and Render do the
 * work later. Bone matrices come from the listed bone transforms or, when none are listed, from an
 * animator's skeleton that is bound on first need. UpdateTransformInfo turns them into world and
 * local boxes, and Render skins when needed before drawing the vertex buffer. A shared list holds
 * the renderers that are visible, enabled and active. Most methods use m_CachedMesh, so
 * UpdateCachedMesh must follow a change of m_Mesh.
 */
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"

#include "Runtime/Core/GfxKernels/MatrixKernels.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GPUSkinningInfo.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Meshes/Renderers/BlendshapePropertyBinding.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/HeldClassIDs.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <algorithm>
#include <limits>

namespace
{
    // Tolerance for ClassifyScale when UpdateTransformInfo sorts the root's scale.
    constexpr float kScaleEpsilon = 1e-5f;
    // Bit 2 of a transform kind asks the device to renormalize blended normals.
    constexpr int kRenormalizeNormalsBit = 2;
    // Bone matrices of one bounds update whose block (with 16 bytes of alignment room) fits in this
    // many bytes live on the stack; more take a block of the calling thread's temporary memory.
    constexpr size_t kStackBoneMatrixBytes = 2000;

    // The bone matrices of one bounds update, which runs for every such renderer every frame and so
    // must not reach the heap.
    class BoneMatrixScratch
    {
    public:
        explicit BoneMatrixScratch(int count)
        {
            // With 64-byte matrices, 31 bones need 31 x 64 + 16 = 2000 bytes and stay on the
            // stack, filling m_Stack exactly; 32 need 2064 and take a temporary block.
            const size_t bytes = static_cast<size_t>(count) * sizeof(Matrix4x4f) + 16;
            if (bytes <= kStackBoneMatrixBytes)
                m_Matrices = reinterpret_cast<Matrix4x4f*>(m_Stack);
            else
                m_Matrices = m_Block = static_cast<Matrix4x4f*>(AllocateWithLabel(
                    bytes, alignof(Matrix4x4f), kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        }
        ~BoneMatrixScratch()
        {
            // m_Block is set on the temporary-memory path alone, so the stack buffer is never
            // passed to the allocator.
            if (m_Block != nullptr)
                FreeWithLabel(m_Block, kMemTempAlloc);
        }
        // A copy would point into the other object's stack buffer or free its block a second time.
        BoneMatrixScratch(const BoneMatrixScratch&) = delete;
        BoneMatrixScratch& operator=(const BoneMatrixScratch&) = delete;

        // Callers test this for null before use, which covers a failed allocation.
        Matrix4x4f* Get() const { return m_Matrices; }

    private:
        alignas(Matrix4x4f) unsigned char m_Stack[kStackBoneMatrixBytes - 16];
        Matrix4x4f* m_Block = nullptr;
        Matrix4x4f* m_Matrices = nullptr;
    };
}

IntrusiveList<SkinnedMeshRenderer>& SkinnedRendererList()
{
    // Never destroyed: renderers may outlive the static destructors.
    static auto* const list = new IntrusiveList<SkinnedMeshRenderer>;
    return *list;
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label)
    : Renderer(kRendererSkinnedMesh, label), m_MeshNode(this), m_SkinnedListLink(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The animator holds this object as callback data, so the callback has to go before the
    // renderer does.
    ReleaseAnimatorBinding();
    // Device objects can be handed back only while a device exists; otherwise the pointers are
    // just dropped.
    if (IsGfxDevicePresent())
    {
        GfxDevice& device = GetGfxDevice();
        if (m_GPUSkinningInfo != nullptr)
            device.DeleteGPUSkinningInfo(m_GPUSkinningInfo);
        if (m_VBO != nullptr)
            device.DeleteVBO(m_VBO);
    }
    m_GPUSkinningInfo = nullptr;
    m_VBO = nullptr;
    // Both links sit inside this object, so they leave the mesh's user list and the shared list
    // before its memory goes.
    m_MeshNode.Unlink();
    m_SkinnedListLink.Unlink();
}

void SkinnedMeshRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &SkinnedMeshRenderer::RegisterClass, &SkinnedMeshRenderer::InitializeClass,
                           nullptr, &SkinnedMeshRenderer::CleanupClass);
}

void SkinnedMeshRenderer::RegisterClass()
{
    RegisterClassAfterBase<SkinnedMeshRenderer, Renderer>(&ProduceObjectOfClass<SkinnedMeshRenderer>, false);
}

void SkinnedMeshRenderer::InitializeClass()
{
    RegisterMessageCallback(kClassID, kDidDeleteMesh, &SkinnedMeshRenderer::OnMeshDeletedMessage, kClassIDMesh);
    RegisterMessageCallback(kClassID, kDidModifyMesh, &SkinnedMeshRenderer::OnMeshChangedMessage,
                            kMessageParameterNone);
    RegisterFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    BlendshapePropertyBinding::Register();
}

void SkinnedMeshRenderer::CleanupClass()
{
    BlendshapePropertyBinding::Unregister();
    ClearSkinnedList();
}

void SkinnedMeshRenderer::OnMeshDeletedMessage(Object* receiver, int, MessageData&)
{
    // Drops the raw pointer before it can dangle. The stored weights stay, but with a channel
    // count of 0 GetBlendShapeWeight returns 0 for every index.
    auto& renderer = *static_cast<SkinnedMeshRenderer*>(receiver);
    renderer.m_CachedMesh = nullptr;
    renderer.m_BlendShapeChannelCount = 0;
    renderer.m_MeshNode.Unlink();
}

void SkinnedMeshRenderer::OnMeshChangedMessage(Object* receiver, int, MessageData&)
{
    // Only a mark: the next Render sees it and skins again before drawing.
    static_cast<SkinnedMeshRenderer*>(receiver)->m_MeshDirty = true;
}

size_t SkinnedMeshRenderer::GetSkinnedListCount()
{
    size_t count = 0;
    SkinnedRendererList().ForEach([&](SkinnedMeshRenderer&) { ++count; });
    return count;
}

void SkinnedMeshRenderer::ClearSkinnedList()
{
    SkinnedRendererList().Clear();
}

// ---------------------------------------------------------------------------------------------------
// Serialized form

IMPLEMENT_OBJECT_TRANSFER(SkinnedMeshRenderer)

template<class TransferFunction>
void SkinnedMeshRenderer::TransferFields(TransferFunction& transfer)
{
    // The order of these calls and the Align calls between them are the stored layout, so moving
    // one changes how existing data is read. m_DirtyAABB is stored with the box, so a box saved as
    // valid is not recomputed after loading.
    Renderer::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", 0x800);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", 1);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    SerializedBounds bounds{m_AABB};
    transfer.Transfer(bounds, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", 1);
    transfer.Align();
}

void SkinnedMeshRenderer::ResetToDefaults()
{
    Renderer::ResetToDefaults();
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // 0 means no choice of its own: GetBonesPerVertex then asks the quality settings.
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
}

void SkinnedMeshRenderer::PostLoad(int awakeMode)
{
    // The null test keeps a second PostLoad from replacing, and so leaking, the device object.
    if (m_GPUSkinningInfo == nullptr && IsGfxDevicePresent())
        m_GPUSkinningInfo = GetGfxDevice().CreateGPUSkinningInfo();
    Renderer::PostLoad(awakeMode);
    UpdateCachedMesh();
    GameObject* gameObject = GetGameObjectPtr();
    UpdateSkinnedListMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy());
    TransformChanged();
    // Needs the channel count that UpdateCachedMesh has just set. With 5 channels, 2 stored
    // weights gain three zeros and 7 stored weights are cut to 5.
    m_BlendShapeWeights.resize(m_BlendShapeChannelCount, 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// References and settings

void SkinnedMeshRenderer::SetMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    // A different mesh has other bounds; a stored box read with the mesh is kept (UpdateCachedMesh).
    if (static_cast<Mesh*>(m_Mesh) != m_CachedMesh)
        m_DirtyAABB = true;
    // Has to follow the comparison above, because it overwrites m_CachedMesh, and precede the
    // resize, which uses the new channel count.
    UpdateCachedMesh();
    m_BlendShapeWeights.resize(m_BlendShapeChannelCount, 0.0f);
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        m_MeshDirty = true;
        m_CachedMesh = mesh;
        TransformChanged();
        // The node leaves the old mesh's user list before it joins the new one; with a null mesh
        // it stays unlinked.
        m_MeshNode.Unlink();
        if (mesh != nullptr)
            mesh->GetObjectUsers().PushBack(m_MeshNode);
    }
    // Outside the test above, so the count is refreshed even when the mesh pointer is unchanged.
    m_BlendShapeChannelCount = mesh != nullptr ? mesh->GetBlendShapeChannelCount() : 0;
    // The skeleton indices were made from the mesh's bone name hashes. GetBoneWorldMatrices binds
    // again when it next needs them.
    ReleaseAnimatorBinding();
}

void SkinnedMeshRenderer::SetBones(const std::vector<PPtr<Transform>>& bones)
{
    m_Bones = bones;
    // The stored box was merged from the former bones, so UpdateTransformInfo must compute it
    // anew.
    m_DirtyAABB = true;
    TransformChanged();
}

void SkinnedMeshRenderer::SetRootBone(PPtr<Transform> root)
{
    m_RootBone = root;
    // m_AABB is kept in the root bone's space, so a box made for another root no longer fits.
    m_DirtyAABB = true;
    TransformChanged();
    // A root bone makes the bounds follow the bones: the next scene update starts refreshing them.
    SetQueuedForUpdate(true);
    GameObject* gameObject = GetGameObjectPtr();
    UpdateSkinnedListMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy());
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    TransformChanged();
    SetQueuedForUpdate(true);
    GameObject* gameObject = GetGameObjectPtr();
    UpdateSkinnedListMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy());
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& bounds)
{
    m_AABB = bounds;
    // Makes the given box count as valid: UpdateTransformInfo keeps it until another mesh, new
    // bones or a new root bone marks it dirty. While m_UpdateWhenOffscreen is set, bounds taken
    // from the live bones can still take its place.
    m_DirtyAABB = false;
    TransformChanged();
}

Transform* SkinnedMeshRenderer::GetActualRootBone()
{
    // Without a root bone the renderer's own transform serves. The result can still be null, and
    // UpdateTransformInfo handles that.
    Transform* root = m_RootBone;
    return root != nullptr ? root : GetRenderTransform();
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    int bones = m_Quality;
    // 0 defers to the current quality level, or to 1 bone when there are no settings. A setting of
    // 3 ends up as 4 below.
    if (bones == 0)
    {
        const QualitySettings* settings = GetQualitySettings();
        bones = settings != nullptr ? settings->GetCurrent().blendWeights : 1;
    }
    // The skinning kernels know 1, 2 and 4 bones; anything else would draw the bind pose.
    return bones == 1 || bones == 2 ? bones : 4;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // The two sizes can differ, for instance after the mesh was deleted and the count fell to 0
    // while the weights stayed. The smaller one bounds the read.
    const size_t limit = std::min<size_t>(m_BlendShapeChannelCount, m_BlendShapeWeights.size());
    return index < limit ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float value)
{
    if (index >= m_BlendShapeChannelCount)
    {
        ReportError(FormatToString("Array index (%d) is out of bounds (size=%d)", static_cast<int>(index),
                                   static_cast<int>(m_BlendShapeWeights.size()))
                        .c_str(),
                    __LINE__, GetInstanceID());
        return;
    }
    // The weights can be shorter than the channel count, so they grow with zeros before the write.
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize(m_BlendShapeChannelCount, 0.0f);
    m_BlendShapeWeights[index] = value;
}

// ---------------------------------------------------------------------------------------------------
// Scene and list membership

void SkinnedMeshRenderer::UpdateSkinnedListMembership(bool gameObjectActive)
{
    const bool wanted = m_Visible && GetEnabled() && gameObjectActive;
    // Returning when nothing changes keeps a linked node from being pushed twice and leaves its
    // place in the list alone.
    if (wanted == m_SkinnedListLink.IsLinked())
        return;
    if (wanted)
        SkinnedRendererList().PushBack(m_SkinnedListLink);
    else
        m_SkinnedListLink.Unlink();
}

void SkinnedMeshRenderer::OnBecameVisibleEvent()
{
    Renderer::OnBecameVisibleEvent();
    m_Visible = true;
    // Bounds that follow bones may have gone stale while the renderer was hidden. The root bone is
    // tested by its stored id rather than by resolving the object.
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        TransformChanged();
    GameObject* gameObject = GetGameObjectPtr();
    UpdateSkinnedListMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy());
    // Makes the next Render skin first, even if a vertex buffer from before the renderer was
    // hidden still exists.
    m_SkinOnRender = true;
}

void SkinnedMeshRenderer::OnBecameInvisibleEvent()
{
    Renderer::OnBecameInvisibleEvent();
    // Cleared before the membership update, which reads it and so takes the renderer off the list.
    m_Visible = false;
    GameObject* gameObject = GetGameObjectPtr();
    UpdateSkinnedListMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy());
}

void SkinnedMeshRenderer::UpdateSceneHandle()
{
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    // Bones move without a transform message reaching the renderer: bounds that follow them are
    // recomputed at every scene update.
    if (GetEnabled() && active && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0))
    {
        // Queues the renderer again from inside the update, so the refresh repeats until it is
        // disabled, made inactive or no longer follows bones.
        RequeueAfterSceneUpdate();
        TransformChanged();
    }
    UpdateSkinnedListMembership(active);
    Renderer::UpdateSceneHandle();
}

void SkinnedMeshRenderer::RemoveFromScene()
{
    Renderer::RemoveFromScene();
    // Unlinked directly, because m_Visible may still be true and UpdateSkinnedListMembership would
    // then keep the renderer listed.
    m_SkinnedListLink.Unlink();
    ReleaseAnimatorBinding();
}

// ---------------------------------------------------------------------------------------------------
// Animator binding

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int eventKind)
{
    // The animator is going away or dropped its skeleton: the indices no longer name its nodes.
    if (eventKind == kObjectEventWillDestroy || eventKind == kObjectEventAnimatorClearedData)
        static_cast<SkinnedMeshRenderer*>(userData)->ReleaseAnimatorBinding();
}

void SkinnedMeshRenderer::BindToAnimator()
{
    // Starting from a released state means the callback is not added twice to the same animator.
    ReleaseAnimatorBinding();
    if (m_CachedMesh == nullptr)
        return;
    const Mesh& mesh = *m_CachedMesh;
    // The two arrays run in parallel, entry i of both describing bone i, so unequal sizes make the
    // mapping meaningless.
    if (mesh.GetBoneNameHashes().size() != mesh.GetBindPoses().size())
    {
        ReportError("Bones do not match bindpose.", __LINE__, mesh.GetInstanceID());
        return;
    }
    IAnimation* animation = GetIAnimation();
    Object* animator = nullptr;
    // Climbs from the renderer's own transform towards the root and stops at the first animator,
    // so the nearest one wins.
    for (Transform* transform = GetRenderTransform(); transform != nullptr && animator == nullptr;
         transform = transform->GetParent())
        if (GameObject* owner = transform->GetGameObjectPtr())
            animator = owner->FindComponentDerivedFrom(kHeldClassIDAnimator);
    // m_Animator stays null here, so GetBoneWorldMatrices fails for this call and tries to bind
    // again on the next.
    if (animator == nullptr || animation == nullptr)
        return;
    const std::vector<uint32_t>& hashes = mesh.GetBoneNameHashes();
    m_SkeletonIndices.assign(hashes.size(), 0);
    if (!animation->MapBonesToSkeleton(*animator, hashes.data(), static_cast<int>(hashes.size()),
                                       m_SkeletonIndices.data()))
        std::vector<uint16_t>().swap(m_SkeletonIndices);
    // Recorded even when the mapping failed. The empty index array then makes GetBoneWorldMatrices
    // return false, and the callback still clears the pointer if the animator goes away.
    m_Animator = animator;
    animator->AddEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
}

void SkinnedMeshRenderer::ReleaseAnimatorBinding()
{
    if (m_Animator != nullptr)
        m_Animator->RemoveEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    m_Animator = nullptr;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint16_t>().swap(m_SkeletonIndices);
}

// ---------------------------------------------------------------------------------------------------
// Bones and bounds

bool SkinnedMeshRenderer::GetBoneWorldMatrices(Matrix4x4f* output, int count)
{
    // A mesh with bind poses but no listed bones takes its pose from the animator's skeleton;
    // otherwise the listed transforms are used.
    if (m_Bones.empty() && m_CachedMesh != nullptr && !m_CachedMesh->GetBindPoses().empty())
    {
        if (m_SkeletonIndices.empty())
            BindToAnimator();
        IAnimation* animation = GetIAnimation();
        // An index array shorter than count would be read past its end, and an unbound or unmapped
        // skeleton has size 0.
        if (animation == nullptr || m_Animator == nullptr || m_SkeletonIndices.size() < static_cast<size_t>(count))
            return false;
        return animation->CalculateSkinMatrices(*m_Animator, m_SkeletonIndices.data(), count, output);
    }
    if (count <= 0 || static_cast<size_t>(count) > m_Bones.size())
        return false;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[static_cast<size_t>(i)];
        if (bone == nullptr)
        {
            // A missing bone gets the identity so that its slot holds defined values, but it does
            // not count as found. With one of four bones missing the result is true; with all four
            // missing it is false.
            output[i].SetIdentity();
            continue;
        }
        output[i] = bone->GetLocalToWorldMatrix();
        any = true;
    }
    return any;
}

// Needs a cached mesh and a count no larger than its number of bind poses, since the kernel reads
// one bind pose for each matrix.
bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* output, int count)
{
    if (!GetBoneWorldMatrices(output, count))
        return false;
    const std::vector<Matrix4x4f>& bindPoses = m_CachedMesh->GetBindPoses();
    // root x bone x bind pose, in place over the bone matrices.
    if (count > 0)
        MultiplyMatrixArrayWithBase4x4(root.m_Data, output[0].m_Data, bindPoses[0].m_Data, output[0].m_Data, count);
    return true;
}

// Merges the per-bone boxes of the mesh, each moved by relative x bone matrix (or the bone matrix
// alone), into out; false when there is nothing to merge.
bool SkinnedMeshRenderer::ComputeBoundsFromBones(const Matrix4x4f* relative, int boneCount, const Matrix4x4f* bones,
                                                 AABB& out)
{
    const std::vector<MinMaxBox>& boxes = m_CachedMesh->GetCachedBonesBounds();
    if (boxes.size() < static_cast<size_t>(boneCount))
        return false;
    const float infinity = std::numeric_limits<float>::infinity();
    // An inside-out box to start from: the first real box replaces both corners, whatever its
    // values.
    Vector3f low(infinity, infinity, infinity), high(-infinity, -infinity, -infinity);
    for (int i = 0; i < boneCount; ++i)
    {
        const MinMaxBox& box = boxes[static_cast<size_t>(i)];
        // An empty box has no volume to move, and its corners would spoil the merged result.
        if (box.IsEmpty())
            continue;
        Matrix4x4f matrix = bones[i];
        if (relative != nullptr)
            MultiplyMatrices4x4(*relative, bones[i], matrix);
        AABB moved;
        // TransformAABB takes centre and half size: corners (0,0,0) and (2,4,6) become centre
        // (1,2,3) and extents (1,2,3).
        TransformAABB(AABB((box.minimum + box.maximum) * 0.5f, (box.maximum - box.minimum) * 0.5f), matrix, moved);
        const Vector3f a = moved.m_Center - moved.m_Extents, b = moved.m_Center + moved.m_Extents;
        low = Vector3f(std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z));
        high = Vector3f(std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z));
    }
    // If every box was empty, low is still plus infinity and high minus infinity, and out is left
    // untouched.
    if (low.x > high.x)
        return false;
    out = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    return true;
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_TransformInfo;
    Transform* root = GetActualRootBone();
    Matrix4x4f rootFull, rootTR;
    int rootKind = 0;
    if (root != nullptr)
    {
        // The kind holds the scale flags of the root's matrix. 0 means position and rotation
        // alone, so rootFull and rootTR place a box alike.
        rootKind = root->CalculateTransformMatrix(rootFull);
        rootTR.SetTR(root->GetPosition(), root->GetRotation());
    }
    else
    {
        rootFull.SetIdentity();
        rootTR.SetIdentity();
    }
    Mesh* mesh = m_CachedMesh;
    // A missing mesh counts as skinned. Unskinned mode therefore implies a mesh, one that has no
    // skin weights.
    const bool skinnedMode = mesh == nullptr || !mesh->GetSkin().empty();
    info.invScale = 1.0f;
    if (skinnedMode || (rootKind & (kUniformScaleTransform | kNonUniformScaleTransform)) == 0)
    {
        // The bones' own world matrices carry the scale in skinned mode, so the root adds only
        // position and rotation. Of its kind, just the mirroring flag is kept.
        info.worldMatrix = rootTR;
        info.transformType = rootKind & kOddNegativeScaleTransform;
    }
    else
    {
        info.worldMatrix = rootFull;
        float uniformScale = 1.0f;
        info.transformType = rootFull.ClassifyScale(uniformScale, kScaleEpsilon);
        // A uniform scale of 2 gives 0.5; a scale of 0 keeps 1 and avoids the division.
        info.invScale = uniformScale != 0.0f ? 1.0f / uniformScale : 1.0f;
    }
    // Blending shortens normals: two unit normals at right angles, mixed half and half, have a
    // length of about 0.71. With one bone there is nothing to blend.
    if (GetBonesPerVertex() != 1)
        info.transformType |= kRenormalizeNormalsBit;

    const int boneCount = mesh != nullptr ? static_cast<int>(mesh->GetBindPoses().size()) : 0;
    // Bounds from the current pose, made anew at each call. If a step fails, control falls through
    // to the stored box, and neither m_AABB nor its dirty flag has changed.
    if (m_UpdateWhenOffscreen && skinnedMode && mesh != nullptr && boneCount > 0)
    {
        BoneMatrixScratch bones(boneCount);
        AABB world;
        if (bones.Get() != nullptr && GetBoneWorldMatrices(bones.Get(), boneCount) &&
            mesh->GetMaxBoneIndex() < boneCount && ComputeBoundsFromBones(nullptr, boneCount, bones.Get(), world))
        {
            info.worldAABB = world;
            // The merged box is in world space, so the local one is found by undoing the root's
            // position and rotation, or nothing when there is no root.
            Matrix4x4f inverseTR;
            inverseTR.SetTRInverse(root != nullptr ? root->GetPosition() : Vector3f(0, 0, 0),
                                   root != nullptr ? root->GetRotation() : Quaternionf::Identity());
            TransformAABB(world, inverseTR, info.localAABB);
            return;
        }
    }
    if (m_DirtyAABB)
    {
        bool computed = false;
        // Without skin weights no bone moves the vertices, so the mesh's own bounds serve.
        if (!skinnedMode && mesh != nullptr)
        {
            m_AABB = mesh->GetBounds();
            computed = true;
        }
        else if (mesh != nullptr && boneCount > 0 && root != nullptr)
        {
            BoneMatrixScratch bones(boneCount);
            // Puts the bone boxes into the root's space, so the stored box can move with the root
            // without being merged again.
            const Matrix4x4f worldToRoot = root->GetWorldToLocalMatrix();
            computed = bones.Get() != nullptr && GetBoneWorldMatrices(bones.Get(), boneCount) &&
                       ComputeBoundsFromBones(&worldToRoot, boneCount, bones.Get(), m_AABB);
        }
        // On failure the flag stays set, so the next call tries again; until then the box is a
        // point at the origin.
        if (computed)
            m_DirtyAABB = false;
        else
            m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    // A null root also comes this way, as its kind is 0, so the other branch can use root without
    // a test.
    if (rootKind == 0)
    {
        info.localAABB = m_AABB;
        TransformAABB(m_AABB, rootTR, info.worldAABB);
    }
    else
    {
        TransformAABB(m_AABB, rootFull, info.worldAABB);
        Matrix4x4f inverseTR, relative;
        inverseTR.SetTRInverse(root->GetPosition(), root->GetRotation());
        // Cancels the root's position and rotation and leaves its scale. With a uniform scale of
        // 2, stored extents of (1,1,1) become local extents of (2,2,2), matching a world matrix
        // without scale.
        MultiplyMatrices4x4(inverseTR, rootFull, relative);
        TransformAABB(m_AABB, relative, info.localAABB);
    }
}

// ---------------------------------------------------------------------------------------------------
// Drawing

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssignments& channels)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    // Either skin weights or blend shapes will do; a mesh with neither is reported and not drawn.
    if (mesh->GetSkin().empty() && m_BlendShapeChannelCount == 0)
    {
        ReportError("SkinnedMeshRenderer requires a mesh with skinning or blendshape information.", __LINE__,
                    GetInstanceID());
        return;
    }
    uint32_t wanted = channels.GetSourceMask();
    // Cloth needs normals in the skinned buffer even when the shader does not read them.
    if (m_Cloth != nullptr)
        wanted |= 1u << kChannelNormal;
    // Skins when a request or mesh change is pending, or when the buffer is missing or lost. The
    // null test must come before the call on m_VBO. If skinning fails, nothing is drawn.
    if (m_SkinOnRender || m_MeshDirty || m_VBO == nullptr || m_VBO->HasLostVertexBuffer())
        if (!SkinNow(*this, wanted))
            return;
    // Still null here only if SkinNow reported success without leaving a buffer.
    if (m_VBO == nullptr)
        return;
    // The renderer's custom properties have to be applied before the draw call that uses them.
    ApplyCustomProperties();
    DrawVBOSubset(channels, *m_VBO, *mesh, subsetIndex);
}
