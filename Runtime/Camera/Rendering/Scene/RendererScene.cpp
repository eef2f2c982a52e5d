/*
 * Keeps the scene's renderers in parallel arrays of nodes, bounds and visibility states, where a
 * renderer's handle is its index. Removing or reordering nodes changes handles, so the code that
 * moves a node also tells its renderer the new one. While the scene is locked, additions are
 * refused and removals wait for ApplyPendingRemovals. Changed bounds are queued and brought up to
 * date by UpdateDirtyBounds. RebindOcclusionDataIfDirty sorts the nodes so that the occlusion
 * data's objects come first, and the first m_StaticCount nodes then keep their places until the
 * data is unbound.
 */
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"

#include "Platform/Occlusion/OcclusionRuntime.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Camera/Settings/SceneSettings.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/ManagerContext.h"

#include <algorithm>
#include <memory>

namespace
{
// Owns the scene; gRendererScene is given a plain pointer to it.
std::unique_ptr<RendererScene> s_Scene;
}

RendererScene* GetRendererScenePtr()
{
    return s_Scene.get();
}

// Dereferences without a check, so it may be called only between CreateRendererScene and
// ReleaseRendererScene.
RendererScene& GetRendererScene()
{
    return *s_Scene;
}

void CreateRendererScene()
{
    if (s_Scene)
        return;
    s_Scene = std::make_unique<RendererScene>();
    gRendererScene.Install(s_Scene.get());
}

void ReleaseRendererScene()
{
    if (!s_Scene)
        return;
    // Uninstalled first, so that nothing reaches the scene through gRendererScene while it is
    // being destroyed.
    gRendererScene.Install(nullptr);
    s_Scene.reset();
}

// Defined here because the header only declares IntermediateRendererList, and unique_ptr needs the
// full type to create and destroy it.
RendererScene::RendererScene() : m_IntermediateRenderers(std::make_unique<IntermediateRendererList>()) {}

RendererScene::~RendererScene()
{
    Unbind();
}

void RendererScene::ClearIntermediateRenderers()
{
    m_IntermediateRenderers->Clear(0);
}

Renderer* RendererScene::AsRenderer(BaseRenderer* renderer)
{
    // Every node of the scene holds a component renderer; per-frame renderers live in their own lists.
    return static_cast<Renderer*>(renderer);
}

// Appends a dynamic node and returns its index as the handle, or -1 while the scene is locked. The
// LOD fields and willRender keep their defaults until UpdateNode or SetNodeWillRender sets them.
int RendererScene::AddRenderer(Renderer& renderer)
{
    // Growing the vectors could move their storage while a cull still holds raw pointers into it.
    if (IsLocked())
        return -1;
    const TransformInfo& info = renderer.GetTransformInfo();
    SceneNode node;
    node.renderer = &renderer;
    node.layer = static_cast<uint32_t>(renderer.GetLayer());
    m_Nodes.push_back(node);
    m_Bounds.push_back(info.worldAABB);
    m_Visibility.push_back(0);
    return static_cast<int>(m_Nodes.size()) - 1;
}

// Returns the renderer that the handle named, or null for an invalid handle. Under a lock the node
// stays in place, and its pendingRemoval flag makes IsRendererVisible reject it until the removal
// is applied.
BaseRenderer* RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ReportError("Invalid SceneHandle", __LINE__);
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[static_cast<size_t>(handle)].renderer;
    if (IsLocked())
    {
        m_PendingRemovals.push_back(handle);
        m_Nodes[static_cast<size_t>(handle)].pendingRemoval = 1;
        return renderer;
    }
    RemoveUnlocked(handle);
    return renderer;
}

void RendererScene::RemoveUnlocked(int handle)
{
    const auto h = static_cast<size_t>(handle);
    // A static node's index is also its occlusion object index, so the slot is emptied and stays
    // where it is.
    if (handle < m_StaticCount)
    {
        m_Visibility[h] = 0;
        m_Nodes[h].renderer = nullptr;
        m_Nodes[h].boundsDirty = 0;
        m_Nodes[h].pendingRemoval = 0;
        return;
    }
    const size_t last = m_Nodes.size() - 1;
    // The last node fills the hole: with ten nodes, removing 6 moves node 9 to 6. If the last node
    // is empty, only that one is popped and h stays. The sweeps rely on this by calling again for
    // the same index: for A, empty, empty, the first call at 1 drops node 2 and the second drops
    // node 1.
    if (h != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[h] = m_Nodes[last];
        m_Bounds[h] = m_Bounds[last];
        m_Visibility[h] = m_Visibility[last];
        // The entry queued earlier names the old index, which is about to vanish, so the new one
        // is queued too.
        if (m_Nodes[h].boundsDirty)
            m_DirtyBounds.push_back(handle);
        AsRenderer(m_Nodes[h].renderer)->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

// Call it with the scene unlocked, since it moves nodes at once.
void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    std::vector<int> pending;
    pending.swap(m_PendingRemovals);
    std::sort(pending.begin(), pending.end());
    // A handle removed twice under the lock was queued twice; a second removal would hit the node
    // that had moved into its place.
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    // Highest first, so that no node still waiting for removal is moved. With six dynamic nodes
    // and 2 and 5 pending, 5 is popped and then 4 moves into 2. In rising order node 5 would move
    // into 2 and survive.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        if (*it < GetNodeCount())
            RemoveUnlocked(*it);
}

void RendererScene::UpdateNode(int handle, const AABB& worldBounds, int layer, bool willRender, int lodGroupIndex,
                               uint32_t lodMask)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    SceneNode& node = m_Nodes[static_cast<size_t>(handle)];
    m_Bounds[static_cast<size_t>(handle)] = worldBounds;
    // The handle may still be queued in m_DirtyBounds; UpdateDirtyBounds skips it because the flag
    // is clear.
    node.boundsDirty = 0;
    node.layer = static_cast<uint32_t>(layer);
    node.willRender = willRender ? 1 : 0;
    node.lodGroupIndex = static_cast<uint32_t>(lodGroupIndex);
    node.lodMask = lodMask;
}

void RendererScene::MarkBoundsPending(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    SceneNode& node = m_Nodes[static_cast<size_t>(handle)];
    // The flag keeps a node that changes repeatedly from being queued each time.
    if (node.boundsDirty)
        return;
    node.boundsDirty = 1;
    m_DirtyBounds.push_back(handle);
}

void RendererScene::SetNodeLayer(int handle, int layer)
{
    if (handle >= 0 && handle < GetNodeCount())
        m_Nodes[static_cast<size_t>(handle)].layer = static_cast<uint32_t>(layer);
}

void RendererScene::SetNodeWillRender(int handle, bool willRender)
{
    if (handle >= 0 && handle < GetNodeCount())
        m_Nodes[static_cast<size_t>(handle)].willRender = willRender ? 1 : 0;
}

void RendererScene::UpdateDirtyBounds()
{
    for (int handle : m_DirtyBounds)
    {
        if (handle < 0 || handle >= GetNodeCount())
            continue;
        SceneNode& node = m_Nodes[static_cast<size_t>(handle)];
        // Queued handles can be stale after removals or an UpdateNode, so the flag decides, not
        // the queue.
        if (!node.boundsDirty)
            continue;
        if (node.renderer != nullptr)
            node.renderer->GetTransformInfo(&m_Bounds[static_cast<size_t>(handle)]);
        node.boundsDirty = 0;
    }
    m_DirtyBounds.clear();
}

void RendererScene::MarkVisible(const std::vector<int>& staticVisible, const std::vector<int>& dynamicVisible)
{
    for (int index : staticVisible)
        m_Visibility[static_cast<size_t>(index)] |= kVisibleThisFrame;
    // Dynamic indices count from the first dynamic node: with four static nodes, index 2 is node
    // 6.
    for (int index : dynamicVisible)
        m_Visibility[static_cast<size_t>(m_StaticCount + index)] |= kVisibleThisFrame;
    // A callback that removes a renderer would otherwise move nodes under the loop.
    SetLocked(true);
    for (size_t i = 0; i < m_Visibility.size(); ++i)
    {
        // Exact equality picks the newly visible. State 3 was also visible last frame, and state 5
        // was already told by an earlier camera in this frame.
        if (m_Visibility[i] != kVisibleThisFrame || m_Nodes[i].renderer == nullptr)
            continue;
        m_Nodes[i].renderer->BecameVisible();
        m_Visibility[i] |= kBecameVisibleSent;
    }
    SetLocked(false);
}

// Closes the frame, after the last MarkVisible. State 2 means seen last frame but not in this one.
// Afterwards 1, 3 and 5 become 2, and 2 becomes 0.
void RendererScene::NotifyBecameInvisible()
{
    SetLocked(true);
    for (size_t i = 0; i < m_Visibility.size(); ++i)
        if (m_Visibility[i] == kVisibleLastFrame && m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->BecameInvisible();
    SetLocked(false);
    for (uint8_t& state : m_Visibility)
        state = (state & kVisibleThisFrame) ? kVisibleLastFrame : 0;
}

void RendererScene::Unbind()
{
    m_BoundData = nullptr;
    // The query was created in m_QueryBlock and given m_GateStates, so it has to go before either
    // is released.
    if (m_Query != nullptr)
        occlusion::DestroyQuery(m_Query);
    m_Query = nullptr;
    m_QueryBlock.clear();
    m_QueryBlock.shrink_to_fit();
    m_GateStates.clear();
    // Makes the former static nodes dynamic, so that RemoveUnlocked really takes empty slots out.
    m_StaticCount = 0;
}

void RendererScene::InvalidateOcclusionData()
{
    Unbind();
    for (SceneNode& node : m_Nodes)
        node.occlusionObjectIndex = -1;
    // The index stays put after a removal, because another node may have moved into it.
    for (int i = 0; i < GetNodeCount();)
    {
        if (m_Nodes[static_cast<size_t>(i)].renderer == nullptr)
            RemoveUnlocked(i);
        else
            ++i;
    }
    m_RebindNeeded = true;
}

// Handles waiting in m_DirtyBounds or m_PendingRemovals are not renamed, so the dirty bounds must
// be processed before nodes are swapped.
void RendererScene::SwapNodes(int a, int b)
{
    const auto x = static_cast<size_t>(a), y = static_cast<size_t>(b);
    std::swap(m_Nodes[x], m_Nodes[y]);
    std::swap(m_Bounds[x], m_Bounds[y]);
    std::swap(m_Visibility[x], m_Visibility[y]);
    if (m_Nodes[x].renderer != nullptr)
        AsRenderer(m_Nodes[x].renderer)->SetSceneHandle(a);
    if (m_Nodes[y].renderer != nullptr)
        AsRenderer(m_Nodes[y].renderer)->SetSceneHandle(b);
}

void RendererScene::RebindOcclusionDataIfDirty()
{
    if (!m_RebindNeeded)
        return;
    m_RebindNeeded = false;
    UpdateDirtyBounds();
    Unbind();
    for (SceneNode& node : m_Nodes)
        node.occlusionObjectIndex = -1;
    for (int i = 0; i < GetNodeCount();)
    {
        if (m_Nodes[static_cast<size_t>(i)].renderer == nullptr)
            RemoveUnlocked(i);
        else
            ++i;
    }

    SceneSettings* settings = GetManagerOfClass<SceneSettings>(kSceneSettings);
    const occlusion::Data* data = settings != nullptr ? settings->GetOcclusionData() : nullptr;
    if (data == nullptr)
        return;

    const auto& objects = settings->GetPVSObjects();
    const int objectCount = data->GetObjectCount();
    for (int i = 0; i < objectCount; ++i)
    {
        // Every object gets a node, also when its user ID names no renderer (or lies outside the table):
        // the runtime's object indices must stay valid node indices.
        int used = -1;
        const int32_t userID = data->GetObjectUserID(i);
        if (userID >= 0 && static_cast<size_t>(userID) < objects.size())
        {
            Renderer* renderer = objects[static_cast<size_t>(userID)];
            if (renderer != nullptr)
            {
                const int handle = renderer->GetSceneHandle();
                // The handle must still name this renderer, and its node must not be taken by an
                // earlier object with the same user ID. Otherwise the object gets an empty node.
                if (handle >= 0 && handle < GetNodeCount() &&
                    m_Nodes[static_cast<size_t>(handle)].renderer == static_cast<BaseRenderer*>(renderer) &&
                    m_Nodes[static_cast<size_t>(handle)].occlusionObjectIndex == -1)
                    used = handle;
            }
        }
        if (used == -1)
        {
            m_Nodes.emplace_back();
            m_Bounds.push_back(kEmptyAABB);
            m_Visibility.push_back(0);
            used = GetNodeCount() - 1;
        }
        m_Nodes[static_cast<size_t>(used)].occlusionObjectIndex = i;
    }
    // Sends each object to the node with its index. For object indices 2, 0, 1 the first swap
    // gives 1, 0, 2 and the second 0, 1, 2. Each swap puts one object in its final place, so the
    // inner loop ends.
    for (int p = 0; p < GetNodeCount(); ++p)
    {
        for (;;)
        {
            const int target = m_Nodes[static_cast<size_t>(p)].occlusionObjectIndex;
            if (target == -1 || target == p)
                break;
            SwapNodes(p, target);
        }
    }
    m_StaticCount = objectCount;
    m_BoundData = data;

    m_QueryBlock.assign(occlusion::kQueryBlockSize, 0);
    m_Query = occlusion::CreateQuery(m_QueryBlock.data(), m_QueryBlock.size(), *data);

    const int gateCount = data->GetGateCount();
    const auto& portals = settings->GetPVSPortals();
    if (gateCount == 0 || portals.empty())
        return;
    // One bit per gate, rounded up to whole words: 33 gates take two.
    m_GateStates.assign((static_cast<size_t>(gateCount) + 31) / 32, 0u);
    m_Query->SetGateStates(m_GateStates.data());
    for (int g = 0; g < gateCount; ++g)
    {
        // Gate values continue the numbering after the objects: with 100 objects, value 103 is
        // portal 3. The 64-bit difference goes negative for object IDs instead of wrapping.
        const int64_t index = static_cast<int64_t>(data->GetGateUserValue(g)) - static_cast<int64_t>(objects.size());
        if (index < 0 || static_cast<size_t>(index) >= portals.size())
            continue;
        OcclusionPortal* portal = portals[static_cast<size_t>(index)];
        if (portal == nullptr)
            continue;
        portal->SetGateIndex(g);
        SetPortalOpen(g, portal->GetEffectiveOpen());
    }
}

void RendererScene::SetPortalOpen(int gateIndex, bool open)
{
    if (m_Query == nullptr)
        return;
    if (gateIndex < 0 || gateIndex >= m_BoundData->GetGateCount())
    {
        ReportError("Invalid portal index", __LINE__);
        return;
    }
    // The rebind leaves this empty when the data has no gates or the scene has no portals.
    if (m_GateStates.empty())
        return;
    // Gate 37 is bit 5 of word 1.
    const uint32_t bit = 1u << (gateIndex % 32);
    if (open)
        m_GateStates[static_cast<size_t>(gateIndex / 32)] |= bit;
    else
        m_GateStates[static_cast<size_t>(gateIndex / 32)] &= ~bit;
}
