#pragma once

#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Meshes/Renderers/BaseRenderer.h"
#include "Runtime/Player/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

class Renderer;
class Transform;

// What renderers ask of the LOD group that claimed them (the LOD groups of the camera subsystem install
// it): the group's manager index and the mask of its levels that list the renderer, and the group's
// release of a renderer that is being destroyed.
class RendererLODGroups
{
public:
    virtual void FindRenderer(int groupID, const Renderer& renderer, int& groupIndex, uint32_t& mask) = 0;
    virtual void RemoveRendererFromGroup(int groupID, Renderer& renderer) = 0;

protected:
    ~RendererLODGroups() = default;
};
extern InstallSlot<RendererLODGroups> gRendererLODGroups;

// The component base of every drawable component on a game object. It keeps the materials (one per
// submesh), the static-batch subset indices, sorting layer and order, and the renderer's membership in
// the renderer scene: changes only mark flags and queue the renderer; the queued renderers join,
// refresh or leave the scene once per frame (UpdateAllSceneBounds).
class Renderer : public Component, public BaseRenderer
{
public:
    VORNA_ENGINE_CLASS(Renderer)

    Renderer(uint8_t rendererType, MemoryLabel label);
    ~Renderer() override;

    // Object and component operations.
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetFromContext() override;
    int GetClassID() const override { return kClassID; }
    void SetCallbackMask(uint32_t mask) override;
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // Renderer operations that derived classes extend.
    virtual void RemoveFromScene();
    virtual void OnBecameVisibleEvent();
    virtual void OnBecameInvisibleEvent();
    // Recomputes m_TransformInfo.localAABB; the base has no geometry.
    virtual void UpdateLocalBounds() {}
    virtual void SetSubsetIndex(int index, int value);
    // Joins, refreshes or leaves the scene; run from the update queue.
    virtual void UpdateSceneHandle();

    // BaseRenderer operations.
    void UpdateTransformInfo() override;
    void BecameVisible() override { OnBecameVisibleEvent(); }
    void BecameInvisible() override { OnBecameInvisibleEvent(); }
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override { return m_Materials[static_cast<size_t>(index)]; }
    int GetSubsetIndex(int index) const override
    {
        return m_SubsetIndices.empty() ? index : static_cast<int>(m_SubsetIndices[static_cast<size_t>(index)]);
    }

    // Materials. SetMaterialAt does not check the index: the caller sizes the list first.
    void SetMaterialCount(int count);
    void SetMaterialAt(int index, PPtr<Material> material) { m_Materials[static_cast<size_t>(index)] = material; }
    const std::vector<PPtr<Material>>& GetMaterials() const { return m_Materials; }
    // Static batching.
    const std::vector<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    bool IsStaticBatched() const { return !m_SubsetIndices.empty(); }
    void ClearSubsetIndices();
    void SetStaticBatchRoot(Transform* root);

    // Change notifications: mark what must be recomputed before the next use.
    void BoundsChanged();
    void TransformChanged();

    // Scene membership.
    void SetVisible(bool visible);
    bool GetVisible() const { return m_SceneVisible; }
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    bool ShouldBeInScene();
    void SetQueuedForUpdate(bool queued);
    bool IsQueuedForUpdate() const;
    void LeaveScene();
    int GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(int handle) { m_SceneHandle = handle; }
    bool IsVisible() const { return m_IsVisible; }
    // The LOD group that claimed this renderer (instance ID, 0 for none); set and cleared by the group.
    int GetLODGroupID() const { return m_LODGroup; }
    void SetLODGroupID(int groupID) { m_LODGroup = groupID; }
    // Empties the update queue from its head, running each renderer's UpdateSceneHandle; then queues
    // again the renderers that asked for it during the pass (RequeueAfterSceneUpdate).
    static void UpdateAllSceneBounds();

    // The transform the renderer is drawn with: the static batch root when statically batched (a
    // hidden identity transform when the root is gone), else the game object's.
    Transform* GetRenderTransform();
    Vector3f GetLightProbeAnchorPosition(const Vector3f& defaultPosition) const;
    int GetLightProbeAnchorReference() const { return m_LightProbeAnchor.GetInstanceID(); }
    bool GetUseLightProbes() const { return m_UseLightProbes; }
    void SetUseLightProbes(bool value) { m_UseLightProbes = value; }
    // The probe cell the renderer's last probe lookup ended in; where its next lookup starts.
    int GetLightProbeSearchHint() const { return m_LightProbeSearchHint; }
    void SetLightProbeSearchHint(int cell) { m_LightProbeSearchHint = cell; }

    // The renderer's own copy of material index (the default material when the entry is empty), made on
    // first use and stored in the list in place of the shared one. quiet keeps the copy from being
    // reported.
    Material* GetMaterialInstance(int index, bool quiet);

    // Per-renderer property overrides, made on first request; the hash follows their values.
    MaterialPropertyBlock& GetOrCreatePropertyBlock();
    MaterialPropertyBlock* GetPropertyBlock() const { return m_PropertyBlock.get(); }
    void ClearPropertyBlock();
    // An Animator that animated this renderer's material properties is done with it: the block its
    // values went into is released.
    void ReleaseAnimationBindings() { ClearPropertyBlock(); }
    // Call after every change of the block's values.
    void UpdatePropertyBlockHash();

    // Sorting.
    uint32_t GetSortingLayerID() const;
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingLayerValue() const { return m_SortingLayerValue; }

protected:
    // From UpdateSceneHandle: the renderer rejoins the update queue once the current pass has ended, so
    // that its UpdateSceneHandle runs on every pass (renderers with a per-frame update).
    void RequeueAfterSceneUpdate();

private:
    static IntrusiveList<Renderer>& UpdateQueue();
    static std::vector<Renderer*>& RequeueList();
    void UpdateSceneInfo();
    void ResizeSubsetIndices(size_t count);
    void UpdateSortingKey();
    static void OnTransformChangedMessage(Object* receiver, int messageIndex, MessageData& data);
    static void OnLayersChangedMessage(Object* receiver, int messageIndex, MessageData& data);

    int m_SceneHandle = -1;
    int m_LODGroup = 0;
    IntrusiveListNode<Renderer> m_QueueLink{this};
    std::vector<PPtr<Material>> m_Materials;
    std::vector<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    std::unique_ptr<MaterialPropertyBlock> m_PropertyBlock;
    bool m_Enabled = true;
    bool m_SceneVisible = true;
    bool m_UseLightProbes = false;
    PPtr<Transform> m_LightProbeAnchor;
    int m_LightProbeSearchHint = -1;
    uint32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayerValue = 0;
};
