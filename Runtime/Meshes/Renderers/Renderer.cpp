/*
 * Keeps a renderer's materials, static-batch indices, sorting data and place in the renderer scene
 * up to date. Setters and messages mark bounds or transform as dirty, or put the renderer in a
 * shared update queue; UpdateAllSceneBounds drains that queue, and UpdateSceneHandle then adds,
 * refreshes or removes the scene node. Joining is thus deferred, while SetVisible and
 * RemoveFromScene leave the scene at once. A scene handle of -1 means the renderer is not in the
 * scene. A non-empty subset index list marks a statically batched renderer and is resized along
 * with the material list.
 */
#include "Runtime/Meshes/Renderers/Renderer.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/Renderers/RendererAnimationBinding.h"
#include "Runtime/Meshes/Renderers/RendererMaterialAnimationBinding.h"
#include "Runtime/Meshes/Renderers/RendererSceneAccess.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <algorithm>

constinit InstallSlot<RendererSceneAccess> gRendererScene;

namespace
{
    constexpr uint32_t kWillRenderCallbackBit = 0x10;
    constexpr uint32_t kPropertyBlockHashSeed = 0x9747b28c;

    // Stands in for a static batch root that no longer exists: an identity transform on a hidden game
    // object, made on first need and kept for the rest of the run.
    PPtr<Transform> s_DefaultTransform;

    // Resolves the stored reference on each call, so the object is created again if it has been
    // destroyed. Returns null when the game object cannot be created; UpdateTransformInfo then
    // uses an identity matrix.
    Transform* GetSharedDefaultTransform()
    {
        Transform* transform = s_DefaultTransform;
        if (transform != nullptr)
            return transform;
        GameObject* gameObject = CreateGameObjectWithFlags("", false, kHideFlagsHideAndDontSave, {"Transform"});
        if (gameObject == nullptr)
            return nullptr;
        transform = gameObject->GetTransform();
        s_DefaultTransform = transform;
        return transform;
    }
}

Renderer::Renderer(uint8_t rendererType, MemoryLabel label) : Component(label), BaseRenderer(rendererType) {}

constinit InstallSlot<RendererLODGroups> gRendererLODGroups;

// The update queue and the requeue list refer to this renderer by plain pointer, so both must drop
// it here, or UpdateAllSceneBounds would reach freed memory. m_CustomProperties is cleared because
// it points at the block that m_PropertyBlock is about to free.
Renderer::~Renderer()
{
    if (m_LODGroup != 0)
        if (RendererLODGroups* groups = gRendererLODGroups.Get())
            groups->RemoveRendererFromGroup(m_LODGroup, *this);
    m_CustomProperties = nullptr;
    SetQueuedForUpdate(false);
    std::vector<Renderer*>& requeue = RequeueList();
    requeue.erase(std::remove(requeue.begin(), requeue.end(), this), requeue.end());
}

void Renderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Renderer::RegisterClass, &Renderer::InitializeClass, nullptr,
                           &Renderer::CleanupClass);
}

void Renderer::RegisterClass()
{
    RegisterClassAfterBase<Renderer, Component>(nullptr, true);
}

void Renderer::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &Renderer::OnTransformChangedMessage, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kLayerChanged, &Renderer::OnLayersChangedMessage, kMessageParameterNone);
    RendererAnimationBinding::Register();
    RendererMaterialAnimationBinding::Register();
}

void Renderer::CleanupClass()
{
    s_DefaultTransform = PPtr<Transform>();
    RendererAnimationBinding::Unregister();
    RendererMaterialAnimationBinding::Unregister();
}

void Renderer::OnTransformChangedMessage(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->TransformChanged();
}

// Passes the layer straight to the scene node without queueing the renderer. Outside the scene
// nothing is needed, because UpdateSceneInfo reads the current layer when the renderer joins.
void Renderer::OnLayersChangedMessage(Object* receiver, int, MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    RendererSceneAccess* scene = gRendererScene.Get();
    if (renderer.m_SceneHandle != -1 && scene != nullptr)
        scene->SetNodeLayer(renderer.m_SceneHandle, renderer.GetLayer());
}

// ---------------------------------------------------------------------------------------------------
// Serialized form

IMPLEMENT_OBJECT_TRANSFER(Renderer)

template<class TransferFunction>
void Renderer::TransferFields(TransferFunction& transfer)
{
    // The order of these calls, with the Align calls between them, fixes the binary layout; moving
    // a field changes how existing data is read.
    Component::TransferFields(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 0x800001);
    SerializedVector<Vector4f> tilingOffset{m_LightmapTilingOffset};
    transfer.Transfer(tilingOffset, "m_LightmapTilingOffset",
                      TransferFunction::IsTypeTree() ? 0x800001 | kVectorValueNodeFlag : 0x800001);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
    transfer.Transfer(m_UseLightProbes, "m_UseLightProbes");
    transfer.Align();
    transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
    transfer.Align();
    // The layer value is not stored but derived from the ID after reading. PostLoad later packs it
    // into the sorting key.
    if constexpr (TransferFunction::IsReading())
        m_SortingLayerValue = static_cast<int16_t>(GetSortingLayerValueFromUniqueID(m_SortingLayerID));
}

// Derived renderers transfer these fields first, from their own files.
template void Renderer::TransferFields(BinaryWriteTransfer&);
template void Renderer::TransferFields(BinaryReadTransfer&);
template void Renderer::TransferFields(ReferenceRemapTransfer&);
template void Renderer::TransferFields(TypeTreeTransfer&);

// ---------------------------------------------------------------------------------------------------
// Object and component operations

void Renderer::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    // A file may hold fewer or more subset indices than materials; the draws index both lists alike.
    if (!m_SubsetIndices.empty() && m_SubsetIndices.size() != m_Materials.size())
        ResizeSubsetIndices(m_Materials.size());
    if ((awakeMode & 1) == 0)
        SetVisible(m_SceneVisible);
    GameObject* gameObject = GetGameObjectPtr();
    // Queues by activity alone, so a disabled renderer on an active object is queued too;
    // UpdateSceneHandle then finds that it does not belong in the scene and leaves it out.
    SetQueuedForUpdate(gameObject != nullptr && gameObject->IsActiveInHierarchy());
    UpdateSortingKey();
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    if (!m_SubsetIndices.empty() && m_SubsetIndices.size() != m_Materials.size())
    {
        ResizeSubsetIndices(m_Materials.size());
        BoundsChanged();
    }
}

void Renderer::ResetFromContext()
{
    SetMaterialCount(1);
}

void Renderer::SetCallbackMask(uint32_t mask)
{
    RendererSceneAccess* scene = gRendererScene.Get();
    if (m_SceneHandle == -1 || scene == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    const uint32_t combined = gameObject != nullptr ? gameObject->GetCallbackMask() : mask;
    scene->SetNodeWillRender(m_SceneHandle, (combined & kWillRenderCallbackBit) != 0);
}

void Renderer::Deactivate(int operation)
{
    Component::Deactivate(operation);
    RemoveFromScene();
}

void Renderer::RemoveFromScene()
{
    // Leaving the queue matters as well: a queued renderer that still passes ShouldBeInScene would
    // be added again by the next pass.
    LeaveScene();
    SetQueuedForUpdate(false);
}

void Renderer::OnBecameVisibleEvent()
{
    m_IsVisible = true;
    InvokeEvent(kObjectEventBecameVisible);
    MessageData data;
    SendMessage(kBecameVisible, data);
}

void Renderer::OnBecameInvisibleEvent()
{
    m_IsVisible = false;
    MessageData data;
    SendMessage(kBecameInvisible, data);
    InvokeEvent(kObjectEventBecameInvisible);
}

int Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<int>(gameObject->GetLayer()) : 0;
}

// ---------------------------------------------------------------------------------------------------
// Transform info

Transform* Renderer::GetRenderTransform()
{
    // The subset list, not the root reference, decides whether the renderer counts as statically
    // batched; a root set while the list is empty is ignored.
    if (!m_SubsetIndices.empty())
    {
        Transform* root = m_StaticBatchRoot;
        return root != nullptr ? root : GetSharedDefaultTransform();
    }
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void Renderer::UpdateTransformInfo()
{
    TransformInfo& info = m_TransformInfo;
    Transform* transform = GetRenderTransform();
    // The full matrix is taken whenever anything is dirty, not only the transform: a bounds-only change
    // would otherwise map the new local bounds with the matrix that had its scale split off.
    info.invScale = 1.0f;
    if (transform != nullptr)
        info.transformType = transform->CalculateTransformMatrix(info.worldMatrix);
    else
    {
        info.worldMatrix.SetIdentity();
        info.transformType = 0;
    }
    if (m_BoundsDirty)
        UpdateLocalBounds();
    // The world box must be computed here, while worldMatrix still holds the full scale; the split
    // below overwrites that matrix.
    TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
    if (info.transformType != 0 && transform != nullptr)
    {
        Matrix4x4f scaleMatrix;
        float uniformScale = 1.0f;
        const int type = transform->CalculateTransformMatrixSplitScale(info.worldMatrix, scaleMatrix, uniformScale);
        // A uniform scale of 2 gives an invScale of 0.5; a scale of zero falls back to 1 to avoid
        // dividing by zero.
        info.invScale = uniformScale != 0.0f ? 1.0f / uniformScale : 1.0f;
        if ((type & kNonUniformScaleTransform) != 0)
        {
            // Starts again from a freshly computed local box, then stretches it by the scale that
            // was split off, so that localAABB matches the new worldMatrix.
            UpdateLocalBounds();
            AABB scaled;
            TransformAABB(info.localAABB, scaleMatrix, scaled);
            info.localAABB = scaled;
        }
    }
}

Vector3f Renderer::GetLightProbeAnchorPosition(const Vector3f& defaultPosition) const
{
    Transform* anchor = m_LightProbeAnchor;
    return anchor != nullptr ? anchor->GetPosition() : defaultPosition;
}

// ---------------------------------------------------------------------------------------------------
// Materials and static batching

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || static_cast<size_t>(count) == m_Materials.size())
        return;
    m_Materials.resize(static_cast<size_t>(count));
    // Materials and subset indices are read with the same index, so a batched renderer must have
    // both lists resized together.
    if (!m_SubsetIndices.empty())
        ResizeSubsetIndices(m_Materials.size());
    BoundsChanged();
}

// Keeps the existing entries and gives each added slot its own index: {4, 5} resized to 4 becomes
// {4, 5, 2, 3}. Resizing to 0 leaves the list empty, so the renderer no longer counts as
// statically batched.
void Renderer::ResizeSubsetIndices(size_t count)
{
    const size_t oldSize = m_SubsetIndices.size();
    m_SubsetIndices.resize(count);
    for (size_t i = oldSize; i < count; ++i)
        m_SubsetIndices[i] = static_cast<uint32_t>(i);
}

// The first call on an unbatched renderer fills the list with 0, 1, 2 and so on, which makes it
// count as statically batched. With three materials, SetSubsetIndex(1, 7) then gives {0, 7, 2}. An
// index out of range stores nothing, though the list has still been filled.
void Renderer::SetSubsetIndex(int index, int value)
{
    if (m_SubsetIndices.empty())
        ResizeSubsetIndices(m_Materials.size());
    if (index >= 0 && static_cast<size_t>(index) < m_SubsetIndices.size())
        m_SubsetIndices[static_cast<size_t>(index)] = static_cast<uint32_t>(value);
    BoundsChanged();
}

void Renderer::ClearSubsetIndices()
{
    std::vector<uint32_t>().swap(m_SubsetIndices);
    BoundsChanged();
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    m_StaticBatchRoot = root;
    TransformChanged();
}

// ---------------------------------------------------------------------------------------------------
// Scene membership

void Renderer::BoundsChanged()
{
    m_BoundsDirty = true;
    RendererSceneAccess* scene = gRendererScene.Get();
    if (m_SceneHandle != -1 && scene != nullptr)
        scene->MarkBoundsPending(m_SceneHandle);
}

void Renderer::TransformChanged()
{
    m_TransformDirty = true;
    BoundsChanged();
}

bool Renderer::ShouldBeInScene()
{
    if (!m_Enabled || !m_SceneVisible)
        return false;
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void Renderer::SetVisible(bool visible)
{
    m_SceneVisible = visible;
    const bool should = ShouldBeInScene();
    const bool in = m_SceneHandle != -1;
    // A renderer that is queued but not yet added counts as out, so hiding it returns here and
    // leaves it in the queue. UpdateSceneHandle tests ShouldBeInScene again and does not add it.
    if (should == in)
        return;
    if (should)
    {
        SetQueuedForUpdate(true);
        return;
    }
    LeaveScene();
    SetQueuedForUpdate(false);
    InvokeEvent(kObjectEventBecameInvisible);
}

void Renderer::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    SetVisible(m_SceneVisible);
}

IntrusiveList<Renderer>& Renderer::UpdateQueue()
{
    // Never destroyed: renderers may outlive the static destructors.
    static auto* const queue = new IntrusiveList<Renderer>;
    return *queue;
}

bool Renderer::IsQueuedForUpdate() const
{
    return m_QueueLink.IsLinked();
}

void Renderer::SetQueuedForUpdate(bool queued)
{
    if (queued == IsQueuedForUpdate())
        return;
    if (queued)
        UpdateQueue().PushBack(m_QueueLink);
    else
        m_QueueLink.Unlink();
}

void Renderer::UpdateAllSceneBounds()
{
    IntrusiveList<Renderer>& queue = UpdateQueue();
    // Takes the front anew each round and unlinks it before the update, so renderers may enter or
    // leave the queue during UpdateSceneHandle. One that queued itself again on every update would
    // keep this loop running forever; the requeue list holds such renderers back until the queue
    // is empty.
    while (IntrusiveListNode<Renderer>* front = queue.Front())
    {
        Renderer* renderer = front->GetOwner();
        renderer->SetQueuedForUpdate(false);
        renderer->UpdateSceneHandle();
    }
    std::vector<Renderer*>& requeue = RequeueList();
    for (Renderer* renderer : requeue)
        renderer->SetQueuedForUpdate(true);
    requeue.clear();
}

std::vector<Renderer*>& Renderer::RequeueList()
{
    // Never destroyed, like the queue.
    static auto* const list = new std::vector<Renderer*>;
    return *list;
}

void Renderer::RequeueAfterSceneUpdate()
{
    std::vector<Renderer*>& requeue = RequeueList();
    if (std::find(requeue.begin(), requeue.end(), this) == requeue.end())
        requeue.push_back(this);
}

void Renderer::UpdateSceneHandle()
{
    if (!ShouldBeInScene())
    {
        LeaveScene();
        return;
    }
    RendererSceneAccess* scene = gRendererScene.Get();
    if (scene == nullptr)
        return;
    if (m_SceneHandle == -1)
        m_SceneHandle = scene->AddRenderer(*this);
    if (m_SceneHandle != -1)
        UpdateSceneInfo();
}

// The scene must be installed and the handle valid; UpdateSceneHandle checks both before calling,
// and neither is tested here. Without a LOD group the node gets group index 0 and mask 0.
void Renderer::UpdateSceneInfo()
{
    RendererSceneAccess* scene = gRendererScene.Get();
    const TransformInfo& info = GetTransformInfo();
    GameObject* gameObject = GetGameObjectPtr();
    const bool willRender = gameObject != nullptr && (gameObject->GetCallbackMask() & kWillRenderCallbackBit) != 0;
    int lodGroupIndex = 0;
    uint32_t lodMask = 0;
    if (m_LODGroup != 0)
        if (RendererLODGroups* groups = gRendererLODGroups.Get())
            groups->FindRenderer(m_LODGroup, *this, lodGroupIndex, lodMask);
    scene->UpdateNode(m_SceneHandle, info.worldAABB, GetLayer(), willRender, lodGroupIndex, lodMask);
}

void Renderer::LeaveScene()
{
    if (m_SceneHandle == -1)
        return;
    const bool wasVisible = m_IsVisible;
    RendererSceneAccess* scene = gRendererScene.Get();
    if (scene != nullptr)
        scene->RemoveRenderer(m_SceneHandle);
    // The handle is cleared before the event, so a handler already sees the renderer as out of the
    // scene and a nested LeaveScene returns at once. Visibility was read before RemoveRenderer, so
    // the event follows the state before the removal.
    m_SceneHandle = -1;
    if (wasVisible)
        OnBecameInvisibleEvent();
}

Material* Renderer::GetMaterialInstance(int index, bool quiet)
{
    Material* material = index >= 0 && index < GetMaterialCount() ? static_cast<Material*>(GetMaterial(index)) : nullptr;
    Material* instance = Material::GetInstantiatedMaterial(material, this, quiet);
    if (instance != material && index >= 0)
    {
        // The list grows first because SetMaterialAt does not check the index. With one material
        // and index 2 it is resized to 3: slot 1 stays empty and slot 2 takes the instance. For a
        // negative index the instance is returned but not stored.
        SetMaterialCount(std::max(GetMaterialCount(), index + 1));
        SetMaterialAt(index, PPtr<Material>(instance));
    }
    return instance;
}

// ---------------------------------------------------------------------------------------------------
// Property block

MaterialPropertyBlock& Renderer::GetOrCreatePropertyBlock()
{
    if (m_PropertyBlock == nullptr)
    {
        m_PropertyBlock = std::make_unique<MaterialPropertyBlock>();
        m_CustomProperties = m_PropertyBlock.get();
    }
    return *m_PropertyBlock;
}

void Renderer::ClearPropertyBlock()
{
    m_PropertyBlock.reset();
    m_CustomProperties = nullptr;
    UpdatePropertyBlockHash();
}

void Renderer::UpdatePropertyBlockHash()
{
    // Without a block the hash is 0. Otherwise the raw bytes of the values are hashed, so 8 values
    // cover 32 bytes.
    m_CustomPropertiesHash =
        m_PropertyBlock != nullptr
            ? MurmurHash2A(m_PropertyBlock->GetValues(), m_PropertyBlock->GetValueCount() * sizeof(float), kPropertyBlockHashSeed)
            : 0;
}

// ---------------------------------------------------------------------------------------------------
// Sorting

void Renderer::UpdateSortingKey()
{
    // The order fills the high half and the layer value the low half: order 2 with layer 3 gives
    // 0x00020003, and order -1 with layer 3 gives 0xFFFF0003. The layer's cast to uint16_t matters
    // when it is negative, as its sign bits would otherwise overwrite the order.
    m_SortingKey = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(m_SortingOrder)) << 16) |
                                        static_cast<uint16_t>(m_SortingLayerValue));
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateSortingKey();
}

uint32_t Renderer::GetSortingLayerID() const
{
    // Reads the ID back from the layer value rather than from m_SortingLayerID; value 0 gives ID 0
    // without a lookup.
    return m_SortingLayerValue == 0 ? 0 : GetSortingLayerUniqueIDFromValue(m_SortingLayerValue);
}
