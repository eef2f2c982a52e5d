#pragma once

#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Meshes/Renderers/Renderer.h"

#include <cstdint>
#include <vector>

class ChannelAssignments;
class GPUSkinningInfo;
class SkinnedMeshRenderer;
class VBO;
struct AnimatorSkinMatricesJob;
struct SkinningJobData;

// The cloth simulation driving a skinned renderer: the cloth pass hands it the skinned vertices of the
// renderer's CPU buffer (positions, and normals and tangents when they are skinned, at the stride).
class SkinnedCloth
{
public:
    virtual void SetSkinnedVertexBuffers(const uint8_t* positions, const uint8_t* normals, const uint8_t* tangents,
                                         int stride, int vertexCount) = 0;

protected:
    ~SkinnedCloth() = default;
};

// Renderers whose skinned vertices went to their CPU buffers (the cloth pass's output).
using SkinnedMeshRendererList = std::vector<SkinnedMeshRenderer*>;

// Draws a mesh deformed every frame by bones (the mesh's skin and bind poses, the bones' transforms or
// an animator's skeleton) and blend shapes (the weights kept here), from a vertex buffer of its own.
// While visible, enabled and active it is in the list of renderers that the per-frame skinning pass
// (UpdateAllSkinning) deforms; a renderer drawn before the pass reached it is deformed at once.
class SkinnedMeshRenderer : public Renderer
{
public:
    VORNA_ENGINE_CLASS(SkinnedMeshRenderer)

    // Preparation flags.
    static constexpr uint32_t kSkinToCPUBuffer = 2;
    static constexpr uint32_t kRootIsTranslation = 4;
    static constexpr uint32_t kAllowGPUSkinning = 8;
    // Pass kinds of UpdateAllSkinning.
    static constexpr int kClothPass = 0;
    static constexpr int kNormalPass = 1;

    explicit SkinnedMeshRenderer(MemoryLabel label);
    ~SkinnedMeshRenderer() override;

    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()
    void RemoveFromScene() override;
    void UpdateTransformInfo() override;
    void UpdateSceneHandle() override;
    void OnBecameVisibleEvent() override;
    void OnBecameInvisibleEvent() override;
    void Render(int subsetIndex, const ChannelAssignments& channels) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    // References.
    Mesh* GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    const std::vector<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const std::vector<PPtr<Transform>>& bones);
    PPtr<Transform> GetRootBone() const { return m_RootBone; }
    void SetRootBone(PPtr<Transform> root);
    // The root bone when it resolves, else the render transform.
    Transform* GetActualRootBone();

    // Settings.
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    // Bones per vertex: 1, 2 or 4 (a stored 0 takes the quality settings', anything else counts as 4).
    int GetBonesPerVertex() const;
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);
    const AABB& GetLocalAABB() const { return m_AABB; }
    void SetLocalAABB(const AABB& bounds);
    bool IsAABBDirty() const { return m_DirtyAABB; }

    // Blend shapes.
    uint32_t GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }
    const std::vector<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    float GetBlendShapeWeight(uint32_t index) const;
    void SetBlendShapeWeight(uint32_t index, float value);

    // Skinned-list membership and state.
    void UpdateSkinnedListMembership(bool gameObjectActive);
    bool IsInSkinnedList() const { return m_SkinnedListLink.IsLinked(); }
    bool IsSkinOnRenderPending() const { return m_SkinOnRender; }
    bool IsMeshDirty() const { return m_MeshDirty; }
    VBO* GetSkinnedVBO() const { return m_VBO; }
    GPUSkinningInfo* GetGPUSkinningInfo() const { return m_GPUSkinningInfo; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const std::vector<uint8_t>& GetCPUVertexBuffer() const { return m_CPUVertexBuffer; }
    void SetCloth(SkinnedCloth* cloth) { m_Cloth = cloth; }
    SkinnedCloth* GetCloth() const { return m_Cloth; }

    // The animator whose skeleton provides the bones when the renderer has none of its own.
    void BindToAnimator();
    void ReleaseAnimatorBinding();
    const std::vector<uint16_t>& GetSkeletonIndices() const { return m_SkeletonIndices; }

    // The skinning pass (see SkinnedMeshSkinning.cpp).
    static void UpdateAllSkinning(int passKind, SkinnedMeshRendererList* output);
    static bool SkinNow(SkinnedMeshRenderer& renderer, uint32_t channelMask);
    static bool PrepareSkin(SkinnedMeshRenderer& renderer, uint32_t channelMask, uint32_t flags, SkinningJobData& job,
                            AnimatorSkinMatricesJob* animatorJob);
    static bool PrepareSkinWithGPU(SkinnedMeshRenderer& renderer, uint32_t channelMask, uint32_t flags,
                                   SkinningJobData& job, AnimatorSkinMatricesJob* animatorJob);
    static void SkinPrepared(SkinnedMeshRenderer& renderer, SkinningJobData& job, bool lastGPUJob, uint32_t cpuFence,
                             uint32_t flags);
    bool GetBoneWorldMatrices(Matrix4x4f* output, int count);
    bool CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* output, int count);
    bool EnsureVertexBuffer(bool skinned, bool blendShapesInUse, bool gpu, uint32_t flags);

    // The renderers the pass visits, in list order.
    static size_t GetSkinnedListCount();
    // Empties the list (every node unlinked); run at exit.
    static void ClearSkinnedList();

private:
    static void OnMeshDeletedMessage(Object* receiver, int messageIndex, MessageData& data);
    static void OnMeshChangedMessage(Object* receiver, int messageIndex, MessageData& data);
    static void OnAnimatorEvent(void* userData, Object* sender, int eventKind);
    bool ComputeBoundsFromBones(const Matrix4x4f* relative, int boneCount, const Matrix4x4f* bones, AABB& out);

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    std::vector<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    std::vector<uint16_t> m_SkeletonIndices;
    Object* m_Animator = nullptr;
    uint32_t m_BlendShapeChannelCount = 0;
    std::vector<float> m_BlendShapeWeights;
    AABB m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_DirtyAABB = true;
    bool m_Visible = false;
    VBO* m_VBO = nullptr;
    std::vector<uint8_t> m_CPUVertexBuffer;
    uint32_t m_ChannelMask = 0;
    bool m_MeshDirty = false;
    bool m_SkinOnRender = false;
    SkinnedCloth* m_Cloth = nullptr;
    GPUSkinningInfo* m_GPUSkinningInfo = nullptr;
    MeshUserNode m_MeshNode;
    IntrusiveListNode<SkinnedMeshRenderer> m_SkinnedListLink;

    friend IntrusiveList<SkinnedMeshRenderer>& SkinnedRendererList();
};

// The global list the skinning pass walks.
IntrusiveList<SkinnedMeshRenderer>& SkinnedRendererList();

// Copies each listed renderer's CPU buffer into its vertex buffer.
void UploadSkinnedVertices(const SkinnedMeshRendererList& list);
