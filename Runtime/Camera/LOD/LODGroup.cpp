/*
 * Keeps a component's levels of detail, their entry in the LOD group manager and the scene nodes
 * of the listed renderers in step. Loading on an active object leads to Register, which first
 * obtains a manager index and then writes it, with a level mask, into the nodes of the renderers
 * it claims; Unregister takes both back. m_ManagerIndex ties the two sides together, and the
 * manager rewrites it when it moves an entry. Transform messages refresh the entry, while
 * renderers reach their group by instance ID through a hook installed with the class.
 */
#include "Runtime/Camera/LOD/LODGroup.h"

#include "Runtime/Camera/LOD/LODGroupManager.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>

template<> struct SerializeTraits<LODGroup::LODRenderer> : RecordSerializeTraits<LODGroup::LODRenderer, 8, true> {};
template<> struct SerializeTraits<LODGroup::LOD> : RecordSerializeTraits<LODGroup::LOD, 8, true> {};

namespace
{
// The renderers' side of their LOD group, installed with the group class.
class GroupsOfRenderers final : public RendererLODGroups
{
public:
    // When the ID no longer resolves to a group, groupIndex and mask keep the values the caller
    // put in them.
    void FindRenderer(int groupID, const Renderer& renderer, int& groupIndex, uint32_t& mask) override
    {
        if (LODGroup* group = PPtr<LODGroup>::Resolve(groupID))
            group->FindRenderer(renderer, groupIndex, mask);
    }
    void RemoveRendererFromGroup(int groupID, Renderer& renderer) override
    {
        if (LODGroup* group = PPtr<LODGroup>::Resolve(groupID))
            group->RemoveRendererFromList(renderer);
    }
};
GroupsOfRenderers s_GroupsOfRenderers;

// The renderer's node in the renderer scene, or null when it is not in the scene.
SceneNode* NodeOf(const Renderer& renderer)
{
    RendererScene* scene = GetRendererScenePtr();
    const int handle = renderer.GetSceneHandle();
    // A negative handle or one past the node array counts as not being in the scene.
    if (scene == nullptr || handle < 0 || handle >= scene->GetNodeCount())
        return nullptr;
    return &scene->GetNodes()[handle];
}
}

template<class TransferFunction>
void LODGroup::LODRenderer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
}

template<class TransferFunction>
void LODGroup::LOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(renderers, "renderers");
}

LODGroup::~LODGroup()
{
    Unregister();
}

void LODGroup::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &LODGroup::RegisterClass, &LODGroup::InitializeClass, nullptr,
                           &LODGroup::CleanupClass);
}

void LODGroup::RegisterClass()
{
    RegisterClassAfterBase<LODGroup, Component>(&ProduceObjectOfClass<LODGroup>, false);
}

void LODGroup::InitializeClass()
{
    // The handler moves the manager entry along with the object, so a moved group needs no new
    // registration.
    RegisterMessageCallback(kClassID, kTransformChanged, &LODGroup::OnTransformChangedMessage, kMessageParameterInt);
    CreateLODGroupManager();
    gRendererLODGroups.Install(&s_GroupsOfRenderers);
}

void LODGroup::CleanupClass()
{
    // The hook goes first, so renderers stop reaching groups before the manager is destroyed.
    gRendererLODGroups.Install(nullptr);
    ReleaseLODGroupManager();
}

IMPLEMENT_OBJECT_TRANSFER(LODGroup)

template<class TransferFunction>
void LODGroup::TransferFields(TransferFunction& transfer)
{
    // The manager index and the claimed renderers are not transferred: they are runtime state that
    // Register rebuilds.
    Component::TransferFields(transfer);
    SerializedVector<Vector3f> point{m_LocalReferencePoint};
    transfer.Transfer(point, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_ScreenRelativeTransitionHeight, "m_ScreenRelativeTransitionHeight");
    transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

void LODGroup::ResetToDefaults()
{
    Component::ResetToDefaults();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_ScreenRelativeTransitionHeight = 0.0f;
    m_LODs.clear();
}

// Starts with three levels that list no renderers. With the default size of 1 their distances in
// the manager become 1 / 0.6 = 1.67, 1 / 0.3 = 3.33 and 10.
void LODGroup::ResetFromContext()
{
    Component::ResetFromContext();
    m_LODs.clear();
    for (float height : {0.6f, 0.3f, 0.1f})
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

// Cuts surplus levels because a manager entry has room for eight distances and the selection mask
// is one byte. SetLODs does not pass through here, so the loops over levels clamp the count again.
void LODGroup::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_LODs.size() > static_cast<size_t>(kMaxLODLevels))
        m_LODs.resize(static_cast<size_t>(kMaxLODLevels));
}

void LODGroup::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    // A second load would otherwise add a second entry for the same group and leave old level
    // masks in the nodes.
    Unregister();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        Register();
}

void LODGroup::Deactivate(int operation)
{
    Component::Deactivate(operation);
    Unregister();
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

// Absolute values keep a mirrored object from getting a negative size: m_Size 2 with scale (1, -3,
// 2) gives 6. Without a transform the size is used unscaled.
float LODGroup::GetWorldSize() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return m_Size;
    const Vector3f scale = transform->GetWorldScaleLossy();
    return m_Size * std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
}

// Expects a group that is not registered, as PostLoad ensures by calling Unregister first. A
// disabled group takes index 0 but still claims its renderers.
void LODGroup::Register()
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    // The index has to be settled before the loop below, which copies it into the scene nodes.
    if (m_Enabled && manager != nullptr)
        manager->AddGroup(*this, GetWorldReferencePoint(), GetWorldSize());
    else
        m_ManagerIndex = 0;

    const int levels = std::min(static_cast<int>(m_LODs.size()), kMaxLODLevels);
    for (int i = 0; i < levels; ++i)
    {
        for (const LODRenderer& entry : m_LODs[static_cast<size_t>(i)].renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            const int owner = renderer->GetLODGroupID();
            // Owner 0 means unclaimed. The claim is made even when the renderer has no scene node
            // yet; only the node's values are then left out.
            if (owner == 0)
            {
                renderer->SetLODGroupID(GetInstanceID());
                m_ClaimedRenderers.push_back(renderer->GetInstanceID());
                if (SceneNode* node = NodeOf(*renderer))
                {
                    node->lodGroupIndex = static_cast<uint32_t>(m_ManagerIndex);
                    // The first level that lists the renderer overwrites the mask and later ones
                    // add to it: levels 0 and 2 give 1, then 1 | 4 = 5.
                    node->lodMask = 1u << i;
                }
            }
            else if (owner != GetInstanceID())
            {
                // The first group to claim a renderer keeps it; this group only warns and leaves
                // the owner and the node as they are.
                const LODGroup* other = PPtr<LODGroup>::Resolve(owner);
                ReportWarning(FormatToString("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                             renderer->GetName(), GetName(), other != nullptr ? other->GetName() : "")
                                  .c_str(),
                              __LINE__, renderer->GetInstanceID());
            }
            else if (SceneNode* node = NodeOf(*renderer))
            {
                node->lodMask |= 1u << i;
            }
        }
    }
}

// Can be called repeatedly: at index -1 it returns at once, which the destructor relies on after
// Deactivate.
void LODGroup::Unregister()
{
    if (m_ManagerIndex == -1)
        return;
    // Claims are kept as instance IDs, so a renderer that has since been destroyed simply fails to
    // resolve and is skipped.
    for (int id : m_ClaimedRenderers)
    {
        Renderer* renderer = PPtr<Renderer>::Resolve(id);
        if (renderer == nullptr)
            continue;
        // Clearing the owner lets another group claim the renderer.
        renderer->SetLODGroupID(0);
        if (SceneNode* node = NodeOf(*renderer))
        {
            node->lodGroupIndex = 0;
            node->lodMask = 0;
        }
    }
    m_ClaimedRenderers.clear();
    LODGroupManager* manager = GetLODGroupManagerPtr();
    // Index 0 has no entry of its own, so a disabled group has nothing to remove.
    if (m_ManagerIndex > 0 && manager != nullptr)
        manager->RemoveGroup(*this);
    // RemoveGroup already does this for an enabled group; a disabled one depends on this line.
    m_ManagerIndex = -1;
}

// The manager calls this after moving the group to another slot. Level masks stay untouched, since
// a move changes only the index.
void LODGroup::UpdateRendererNodeIndices()
{
    for (int id : m_ClaimedRenderers)
        if (Renderer* renderer = PPtr<Renderer>::Resolve(id))
            if (SceneNode* node = NodeOf(*renderer))
                node->lodGroupIndex = static_cast<uint32_t>(m_ManagerIndex);
}

// Reads the level lists and not the claims, so the mask is also filled for a renderer that another
// group owns. The index is written even when the mask is 0, and may be 0 or -1.
void LODGroup::FindRenderer(const Renderer& renderer, int& groupIndex, uint32_t& mask) const
{
    mask = 0;
    const int id = renderer.GetInstanceID();
    const int levels = std::min(static_cast<int>(m_LODs.size()), kMaxLODLevels);
    for (int i = 0; i < levels; ++i)
        for (const LODRenderer& entry : m_LODs[static_cast<size_t>(i)].renderers)
            if (entry.renderer.GetInstanceID() == id)
                mask |= 1u << i;
    groupIndex = m_ManagerIndex;
}

void LODGroup::RemoveRendererFromList(Renderer& renderer)
{
    // A renderer is claimed at most once per registration, so the first match is enough. The level
    // lists keep their reference to it.
    auto found = std::find(m_ClaimedRenderers.begin(), m_ClaimedRenderers.end(), renderer.GetInstanceID());
    if (found == m_ClaimedRenderers.end())
        return;
    *found = m_ClaimedRenderers.back();
    m_ClaimedRenderers.pop_back();
}

void LODGroup::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto* group = static_cast<LODGroup*>(receiver);
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (manager == nullptr || group->m_ManagerIndex <= 0)
        return;
    // Distances depend on the world size, so a scale change rebuilds the whole entry; a plain move
    // needs just the new reference point.
    if ((data.GetInt() & kScaleChanged) != 0)
        manager->UpdateGroup(group->m_ManagerIndex, *group, group->GetWorldReferencePoint(), group->GetWorldSize());
    else
        manager->SetReferencePoint(group->m_ManagerIndex, group->GetWorldReferencePoint());
}
