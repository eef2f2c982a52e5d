#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Renderers/RendererSceneAccess.h"

#include <cstdint>
#include <memory>
#include <vector>

class BaseRenderer;
class IntermediateRendererList;
class Renderer;
namespace occlusion
{
class Data;
class Query;
}

// One node per renderer in the scene, indexed by the renderer's scene handle.
struct SceneNode
{
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    int32_t occlusionObjectIndex = -1;
    uint32_t lodGroupIndex = 0;
    uint32_t lodMask = 0;
    uint8_t willRender = 0;
    uint8_t boundsDirty = 0;
    uint8_t pendingRemoval = 0;
};

// Visibility state bits of a node.
enum : uint8_t
{
    kVisibleThisFrame = 1,
    kVisibleLastFrame = 2,
    kBecameVisibleSent = 4,
};

// The registry of every renderer that cameras cull: nodes, world bounds and visibility states in
// parallel arrays. With occlusion data bound the first N nodes are the data's objects in its order
// (static nodes), so the runtime's object indices are node indices; all others are dynamic.
class RendererScene : public RendererSceneAccess
{
public:
    RendererScene();
    ~RendererScene() override;

    // RendererSceneAccess.
    int AddRenderer(Renderer& renderer) override;
    BaseRenderer* RemoveRenderer(int handle) override;
    void UpdateNode(int handle, const AABB& worldBounds, int layer, bool willRender, int lodGroupIndex,
                    uint32_t lodMask) override;
    void MarkBoundsPending(int handle) override;
    void SetNodeLayer(int handle, int layer) override;
    void SetNodeWillRender(int handle, bool willRender) override;

    void ApplyPendingRemovals();
    void UpdateDirtyBounds();
    void SetLocked(bool lock) { m_LockCount += lock ? 1 : -1; }
    bool IsLocked() const { return m_LockCount > 0; }

    // Static and dynamic visible index lists of one culling pass (dynamic indices count from N).
    void MarkVisible(const std::vector<int>& staticVisible, const std::vector<int>& dynamicVisible);
    void NotifyBecameInvisible();

    void InvalidateOcclusionData();
    void RebindOcclusionDataIfDirty();
    void SetPortalOpen(int gateIndex, bool open);
    const occlusion::Data* GetBoundOcclusionData() const { return m_BoundData; }
    const occlusion::Query* GetOcclusionQuery() const { return m_Query; }

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    int GetStaticNodeCount() const { return m_StaticCount; }
    int GetDynamicNodeCount() const { return GetNodeCount() - m_StaticCount; }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    SceneNode* GetNodes() { return m_Nodes.data(); }
    const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + m_StaticCount; }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + m_StaticCount; }
    const uint8_t* GetVisibilityStates() const { return m_Visibility.data(); }
    size_t GetPendingBoundsCount() const { return m_DirtyBounds.size(); }

    // The renderers queued for this frame without a camera; every camera culls them.
    IntermediateRendererList& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    // Destroys them; once per frame after the cameras rendered.
    void ClearIntermediateRenderers();

private:
    void RemoveUnlocked(int handle);
    void SwapNodes(int a, int b);
    void Unbind();
    static Renderer* AsRenderer(BaseRenderer* renderer);

    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<uint8_t> m_Visibility;
    std::vector<int> m_DirtyBounds;
    std::vector<int> m_PendingRemovals;
    int m_LockCount = 0;
    int m_StaticCount = 0;
    bool m_RebindNeeded = false;
    const occlusion::Data* m_BoundData = nullptr;
    occlusion::Query* m_Query = nullptr;
    std::vector<uint8_t> m_QueryBlock;
    std::vector<uint32_t> m_GateStates;
    std::unique_ptr<IntermediateRendererList> m_IntermediateRenderers;
};

// Created by the scene-settings class hook; null before.
RendererScene* GetRendererScenePtr();
RendererScene& GetRendererScene();
void CreateRendererScene();
void ReleaseRendererScene();
