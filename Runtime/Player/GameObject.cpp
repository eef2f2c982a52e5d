/*
 * Manages a game object's component list and carries activation, messages and the union of
 * callback masks through it. Activation is a cached answer that depends on the parents; a change
 * walks the subtree, refreshes the caches, tells components that go inactive at once and queues
 * the others to be awakened after the walk. An active object is linked into one of two shared
 * lists, chosen by its tag. The consistency check drops or repairs bad entries first, then reduces
 * several transforms to one in slot 0, unless the object is persistent.
 */
#include "Runtime/Player/GameObject.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/ComponentRequirements.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"

#include <cstring>

namespace
{
const int kHideFlagsForeignComponent = 13;
const uint32_t kComponentListMetaFlags = 0x10041;


bool IsTransformClass(int classID)
{
    return classID == Transform::kClassID || classID == RectTransform::kClassID;
}

void ReportForGameObject(const std::string& message, int line, int instanceID)
{
    ReportError(message.c_str(), line, instanceID);
}
}

IntrusiveList<GameObject>* GetActiveGameObjectLists()
{
    // Never destroyed: game objects may outlive the static destructors.
    static auto* const lists = new IntrusiveList<GameObject>[2];
    // List 0 holds active game objects with a tag other than 0, list 1 the active untagged ones.
    return lists;
}

GameObject::GameObject(MemoryLabel label)
    : EditorExtension(label)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(false)
    , m_ActiveCache(kActiveCacheUnknown)
    , m_IsBeingDestroyed(false)
    , m_IsActivating(false)
    , m_CallbackMask(0)
{
}

GameObject::~GameObject()
{
    UnlinkFromActiveList();
}

void GameObject::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &GameObject::RegisterClass, &GameObject::InitializeClass, nullptr,
                           &GameObject::CleanupClass);
}

void GameObject::RegisterClass()
{
    RegisterClassAfterBase<GameObject, EditorExtension>(&ProduceObjectOfClass<GameObject>, false);
}

void GameObject::InitializeClass()
{
    IntrusiveList<GameObject>* lists = GetActiveGameObjectLists();
    lists[0].Clear();
    lists[1].Clear();
}

void GameObject::CleanupClass()
{
    // The active lists go first: nothing is linked into them once the registry is gone.
    IntrusiveList<GameObject>* lists = GetActiveGameObjectLists();
    lists[0].Clear();
    lists[1].Clear();
    DestroyMessageHandler();
}

void GameObject::PostLoad(int)
{
    UpdateCallbackMask();
    UpdateActiveListMembership();
}

void GameObject::ResetToDefaults()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name, GetMemoryLabel());
}

void GameObject::SetHideFlags(int flags)
{
    Object::SetHideFlags(flags);
    for (ComponentPair& entry : m_Components)
    {
        if (Component* component = entry.second.Get())
            component->SetHideFlags(flags);
    }
}

// ---------------------------------------------------------------------------------------------------
// Component list

void GameObject::AddComponentInternal(Component* component)
{
    // The entry and the back reference come before PostLoad and the message, so both already find
    // the component attached, and the new component can receive kDidAddComponent itself. The mask
    // update is last and takes in the new component's wishes.
    m_Components.emplace_back(component->GetCachedClassID(), ImmediatePtr<Component>(component));
    component->SetHideFlags(GetHideFlags());
    component->SetGameObjectInternal(this);
    component->PostLoad(IsActiveInHierarchy() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);

    MessageData data;
    data.SetPointer(kDidAddComponent.parameterType, component);
    SendMessage(kDidAddComponent, data);
    UpdateCallbackMask();
}

// Sets just the two halves of the link: hide flags, PostLoad, the message and the mask update are
// left to the caller.
void GameObject::AppendComponentNoChecks(Component* component)
{
    m_Components.emplace_back(component->GetCachedClassID(), ImmediatePtr<Component>(component));
    component->SetGameObjectInternal(this);
}

// The index must be valid. The component is detached, not destroyed; its pointer is read first
// because the erase takes the entry away.
void GameObject::RemoveComponentAtIndex(int index)
{
    Component* component = m_Components[static_cast<size_t>(index)].second.Get();
    m_Components.erase(m_Components.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    UpdateCallbackMask();
}

Component* GameObject::GetComponentAtIndex(int index) const
{
    return m_Components[static_cast<size_t>(index)].second.Get();
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (m_Components[i].second.Get() == component)
            return static_cast<int>(i);
    }
    return -1;
}

void GameObject::SwapComponents(int a, int b)
{
    std::swap(m_Components[static_cast<size_t>(a)], m_Components[static_cast<size_t>(b)]);
}

Transform* GameObject::GetTransform() const
{
    for (const ComponentPair& entry : m_Components)
    {
        // The transform normally stands in slot 0, where EnsureUniqueTransform puts it, so the
        // walk usually ends at once.
        if (IsTransformClass(entry.first))
            return static_cast<Transform*>(entry.second.Get());
    }
    return nullptr;
}

Component* GameObject::FindComponentOfExactClass(int classID) const
{
    for (const ComponentPair& entry : m_Components)
    {
        if (entry.first == classID)
            return entry.second.Get();
    }
    return nullptr;
}

Component* GameObject::FindComponentDerivedFrom(int classID) const
{
    for (const ComponentPair& entry : m_Components)
    {
        if (IsDerivedFromClassID(entry.first, classID))
            return entry.second.Get();
    }
    return nullptr;
}

int GameObject::CountComponentsDerivedFrom(int classID) const
{
    int count = 0;
    for (const ComponentPair& entry : m_Components)
    {
        if (IsDerivedFromClassID(entry.first, classID))
            ++count;
    }
    return count;
}

// The list is the conflict list of classID: for MeshFilter it holds SpriteRenderer, so a game
// object with a SpriteRenderer returns that component. The rows may name base classes, hence the
// derivation test; for Collider they name Rigidbody2D, Collider2D and Joint2D. Null means no
// conflict.
Component* GameObject::FindComponentOfListedClass(int classID) const
{
    const std::vector<int>& listed = FindConflictingComponents(classID);
    for (const ComponentPair& entry : m_Components)
    {
        for (int listedClass : listed)
        {
            if (IsDerivedFromClassID(entry.first, listedClass))
                return entry.second.Get();
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Activation

bool GameObject::IsActiveInHierarchy()
{
    // The cache holds 0, 1 or unknown. A parent's change is seen only after ActivateRecursiveStep
    // has set it back to unknown.
    if (m_ActiveCache != kActiveCacheUnknown)
        return m_ActiveCache != 0;
    // An object that belongs to a serialized file is never active.
    m_ActiveCache = m_IsActive && !IsPersistent() ? 1 : 0;
    if (Transform* transform = GetTransform())
    {
        Transform* parent = transform->GetParent();
        // The parent matters only to an object that is active by itself. The recursion fills the
        // caches of the ancestors it asks: an active child below an inactive parent gets 0
        // although its own m_IsActive is true.
        if (parent != nullptr && m_ActiveCache == 1)
        {
            GameObject* parentObject = parent->GetGameObjectPtr();
            m_ActiveCache = parentObject != nullptr && parentObject->IsActiveInHierarchy() ? 1 : 0;
        }
    }
    return m_ActiveCache != 0;
}

void GameObject::Activate()
{
    if (IsActiveInHierarchy())
        return;
    // The wish is kept even when a parent is inactive: the cache then stays 0 and no component is
    // awakened, but the object becomes active when the parent does.
    m_IsActive = true;
    ApplyActivationRecursively(0);
}

void GameObject::Deactivate(int operation)
{
    if (!IsActiveInHierarchy())
    {
        // Already inactive, by itself or through a parent: only the own flag changes, and no
        // component needs telling.
        m_IsActive = false;
        return;
    }
    m_IsActive = false;
    ApplyActivationRecursively(operation);
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

void GameObject::ReapplyActivation()
{
    if (m_ActiveCache != kActiveCacheUnknown)
        ApplyActivationRecursively(0);
}

void GameObject::ApplyActivationRecursively(int operation)
{
    ObjectAwakeQueue queue;
    queue.Init(kMemTempAlloc);
    ActivateRecursiveStep(operation, queue);
    // Components are awakened after the walk, when the caches of the whole subtree are settled.
    queue.AwakeAll(kActivateAwakeFromLoad);
}

void GameObject::ActivateRecursiveStep(int operation, ObjectAwakeQueue& queue)
{
    // Component Deactivate calls run inside the walk and may come back to this game object. The
    // nested call ends here and leaves the flag for the outer one to clear.
    if (m_IsActivating)
    {
        ReportForGameObject("GameObject is already being activated or deactivated.", __LINE__, GetInstanceID());
        return;
    }
    m_IsActivating = true;

    bool changed;
    // An unknown cache has no earlier answer to compare with, so it counts as a change and the
    // components are told.
    if (m_ActiveCache == kActiveCacheUnknown)
    {
        IsActiveInHierarchy();
        changed = true;
    }
    else
    {
        // Reset, recompute, compare. After SetActive(false) on an active parent, the parent goes
        // from 1 to 0 first; the child then asks the parent's fresh cache and goes from 1 to 0 as
        // well. That is why this comes before the children.
        const uint8_t before = m_ActiveCache;
        m_ActiveCache = kActiveCacheUnknown;
        IsActiveInHierarchy();
        changed = before != m_ActiveCache;
    }

    // Children first, whether or not this game object changed: their caches must be recomputed.
    if (Transform* transform = GetTransform())
    {
        for (int i = 0; i < transform->GetChildCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (childObject != nullptr)
                childObject->ActivateRecursiveStep(operation, queue);
        }
    }

    // The children's components have been told or queued by now, so Deactivate reaches the bottom
    // of the hierarchy first.
    if (changed)
    {
        const bool active = m_ActiveCache != 0;
        // By index: a component's Deactivate may change the list.
        for (size_t i = 0; i < m_Components.size(); ++i)
        {
            Component* component = m_Components[i].second.Get();
            if (component == nullptr)
                continue;
            if (active)
            {
                component->SetGameObjectInternal(this);
                queue.Add(*component);
            }
            else
                component->Deactivate(operation);
        }
        if (active)
            UpdateActiveListMembership();
        else
            UnlinkFromActiveList();
    }
    m_IsActivating = false;
}

// ---------------------------------------------------------------------------------------------------
// Layer, tag, active lists

void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= 32)
    {
        ReportForGameObject("A game object can only be in one layer. The layer needs to be in the range [0...31]",
                            __LINE__, 0);
        return;
    }
    m_Layer = layer;
    MessageData data;
    SendMessage(kLayerChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // The tag decides the list: going from 0 to 7 moves an active object from list 1 to list 0.
    UpdateActiveListMembership();
    MessageData data;
    SendMessage(kLayerChanged, data);
}

void GameObject::UnlinkFromActiveList()
{
    m_ActiveNode.Unlink();
}

void GameObject::UpdateActiveListMembership()
{
    // A node can be in one list at a time, so it leaves the old list before the new one is chosen.
    // The relinked object goes to the front even if the list is the same.
    UnlinkFromActiveList();
    if (!IsActiveInHierarchy())
        return;
    GetActiveGameObjectLists()[m_Tag != 0 ? 0 : 1].PushFront(m_ActiveNode);
}

void GameObject::UpdateCallbackMask()
{
    const uint32_t oldMask = m_CallbackMask;
    m_CallbackMask = 0;
    // While the object is being destroyed the mask stays 0 and the components are not told.
    if (m_IsBeingDestroyed)
        return;
    uint32_t mask = 0;
    for (ComponentPair& entry : m_Components)
    {
        if (Component* component = entry.second.Get())
            mask |= component->GetCallbackMask();
    }
    m_CallbackMask = mask;
    // Masks 0x1 and 0x4 give 0x5. When the second component goes, the union falls to 0x1 and the
    // rest are told; an unchanged union ends here.
    if (mask == oldMask)
        return;
    for (ComponentPair& entry : m_Components)
    {
        if (Component* component = entry.second.Get())
            component->SetCallbackMask(mask);
    }
}

void GameObject::WillDestroyGameObject()
{
    // Set before the callbacks, so a removal inside one of them no longer sends masks around.
    m_IsBeingDestroyed = true;
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (Component* component = m_Components[i].second.Get())
            component->WillDestroyComponent();
    }
}

// ---------------------------------------------------------------------------------------------------
// Messages

void GameObject::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandlerTable();
    // A game object outside the registry (made by hand) cannot be looked up again.
    const int self = GetInstanceID();
    const bool registered = self != 0 && FindObjectInRegistry(self) == this;
    // By index, re-reading the size: a handler may add or remove components.
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        // Copied, because the handler may change the list the entry lives in. Testing class
        // support first avoids resolving components that do not take the message.
        const int classID = m_Components[i].first;
        if (!handler.HasMessageSupport(classID, message.messageID))
            continue;
        if (Component* component = m_Components[i].second.Get())
        {
            handler.HandleMessage(component, classID, message, data);
            // A handler may have destroyed this game object (scripts can, at once): nothing of it is left
            // to walk.
            if (registered && FindObjectInRegistry(self) != this)
                return;
        }
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler& handler = GetMessageHandlerTable();
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        const int classID = m_Components[i].first;
        if (!handler.HasMessageSupport(classID, message.messageID))
            continue;
        Component* component = m_Components[i].second.Get();
        if (component != nullptr && handler.WillHandleMessage(component, classID, message.messageID))
            return true;
    }
    return false;
}

void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data)
{
    GetMessageHandlerTable().HandleMessage(&object, object.GetCachedClassID(), message, data);
}

// ---------------------------------------------------------------------------------------------------
// Repair

void GameObject::ReplaceTransform(Transform& from, Transform& to, bool withLocalValues)
{
    to.SetSendsChangeMessage(from.GetSendsChangeMessage());

    if (Transform* parent = from.GetParent())
    {
        // Clears the upward link only; the parent's child list still holds from, so its slot can
        // be found.
        from.SetParentInternal(nullptr);
        const int slot = parent->FindChildSlot(&from);
        if (slot < parent->GetChildCount())
        {
            // If to already has a parent, from simply leaves. Otherwise to takes over the same
            // slot, which keeps the order of the siblings.
            if (to.GetParent() != nullptr)
                parent->RemoveChild(&from);
            else
            {
                parent->SetChildInternal(slot, &to);
                to.SetParentInternal(parent);
            }
        }
    }

    for (int i = 0; i < from.GetChildCount(); ++i)
    {
        Transform* child = from.GetChild(i);
        if (child == nullptr || to.FindChildSlot(child) < to.GetChildCount())
            continue;
        child->SetParentInternal(&to);
        to.AppendChildInternal(child);
    }
    from.ClearChildrenInternal();

    if (!withLocalValues)
        return;
    const Vector3f& position = from.GetLocalPosition();
    to.SetLocalPositionInternal(position);
    // A RectTransform has an anchored position besides the local one: local (3, 5, 2) also sets
    // anchored (3, 5).
    if (to.GetCachedClassID() == RectTransform::kClassID)
        static_cast<RectTransform&>(to).SetAnchoredPositionInternal(position.x, position.y);
    to.SetLocalRotationInternal(from.GetLocalRotation());
    to.SetLocalScaleInternal(from.GetLocalScale());
    to.AddPendingChanges(kPositionRotationScaleChanged);
    to.UpdateScaleKind();
}

void GameObject::EnsureUniqueTransform(GameObject& gameObject, bool alsoWhenPersistent)
{
    const char* const kMissingTransform = "Transform component could not be found on game object. Adding one!";
    ComponentList& components = gameObject.m_Components;
    if (components.empty())
    {
        ReportForGameObject(kMissingTransform, __LINE__, gameObject.GetInstanceID());
        AddComponentWithScriptClass(gameObject, Transform::kClassID);
        return;
    }

    // kept is the transform that survives so far. pairSettled turns true once a Transform and a
    // RectTransform have met; from then on kept is a RectTransform, and further transforms give up
    // their children but not their values.
    Transform* kept = nullptr;
    bool pairSettled = false;
    for (size_t i = 0; i < components.size();)
    {
        Component* component = components[i].second.Get();
        if (component == nullptr || !IsTransformClass(component->GetCachedClassID()))
        {
            ++i;
            continue;
        }
        Transform* transform = static_cast<Transform*>(component);
        if (kept == nullptr)
        {
            kept = transform;
            ++i;
            continue;
        }
        // CheckConsistency passes false: a game object in a serialized file keeps its transforms
        // as they are.
        if (!alsoWhenPersistent && gameObject.IsPersistent())
            return;

        const bool sameClass = transform->GetCachedClassID() == kept->GetCachedClassID();
        if (sameClass || pairSettled || kept->GetCachedClassID() == RectTransform::kClassID)
        {
            // The later transform goes; a RectTransform met first keeps the later Transform's values.
            const bool withLocalValues = !sameClass && !pairSettled;
            if (!sameClass)
                pairSettled = true;
            ReplaceTransform(*transform, *kept, withLocalValues);
            // No step forward after this: the erase moves the next entry to i.
            gameObject.RemoveComponentAtIndex(static_cast<int>(i));
            DestroySingleObject(transform);
            continue;
        }

        // A Transform kept, then a RectTransform: the RectTransform survives with the Transform's values.
        pairSettled = true;
        // In [Transform, RectTransform, Renderer] the RectTransform takes the values, slot 0 is
        // erased, the RectTransform lands at 0 and the walk goes on at 1 with the Renderer.
        ReplaceTransform(*kept, *transform, true);
        const int keptIndex = gameObject.GetComponentIndex(kept);
        gameObject.RemoveComponentAtIndex(keptIndex);
        DestroySingleObject(kept);
        kept = transform;
        // The removal moved this entry down by one.
        i = static_cast<size_t>(gameObject.GetComponentIndex(transform)) + 1;
    }

    if (kept == nullptr)
    {
        ReportForGameObject(kMissingTransform, __LINE__, gameObject.GetInstanceID());
        kept = static_cast<Transform*>(AddComponentWithScriptClass(gameObject, Transform::kClassID));
        if (kept == nullptr)
            return;
    }
    // Puts the survivor first, and whatever stood there takes its old place: [MeshFilter,
    // Transform] becomes [Transform, MeshFilter].
    gameObject.SwapComponents(gameObject.GetComponentIndex(kept), 0);
}

void GameObject::CheckConsistency()
{
    const int instanceID = GetInstanceID();
    // The first pass drops entries whose object is not available, judged by instance ID and before
    // the references are resolved.
    for (size_t i = 0; i < m_Components.size();)
    {
        if (!IsObjectAvailable(m_Components[i].second.GetInstanceID()))
        {
            ReportForGameObject(FormatToString("Component %s could not be loaded when loading game object. Cleaning up!",
                                               ClassIDToString(m_Components[i].first)),
                                __LINE__, instanceID);
            m_Components.erase(m_Components.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    // The results are dropped: the calls resolve the references before the next pass compares
    // owners.
    for (ComponentPair& entry : m_Components)
        entry.second.Get();

    for (size_t i = 0; i < m_Components.size();)
    {
        Component* component = m_Components[i].second.Get();
        if (component == nullptr)
        {
            ReportForGameObject(std::string("Failed to load component (") + ClassIDToString(m_Components[i].first) +
                                    ")! Removing it!",
                                __LINE__, instanceID);
            m_Components.erase(m_Components.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The stored class ID steers casts in lookups and message dispatch: a file must not be able to
        // make one class's handler run on another class's object.
        m_Components[i].first = component->GetCachedClassID();
        // Three outcomes: this object's own component stays, one without an owner is adopted, one
        // owned elsewhere is dropped from this list but not destroyed.
        GameObject* owner = component->GetGameObjectPtr();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            component->SetGameObjectInternal(this);
            ReportForGameObject(std::string("Component (") + component->GetClassName() +
                                    ") has a broken GameObject reference. Fixing!",
                                __LINE__, instanceID);
            ++i;
            continue;
        }
        // The component belongs to another game object, which keeps it.
        ReportForGameObject(std::string("Failed to load component (") + component->GetClassName() + ")! Removing it!",
                            __LINE__, instanceID);
        component->SetHideFlags(kHideFlagsForeignComponent);
        m_Components.erase(m_Components.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Runs last, on entries that are resolved and carry their true class IDs.
    EnsureUniqueTransform(*this, false);
}

// ---------------------------------------------------------------------------------------------------
// Serialized form

IMPLEMENT_OBJECT_TRANSFER(GameObject)

template<class TransferFunction>
void GameObject::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    // A clone gets no component entries from here, since they would refer to the original's
    // components.
    if (!transfer.IsCloning())
        transfer.Transfer(m_Components, "m_Component", kComponentListMetaFlags);
    // Remapping touches references, and the fields below hold none.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        transfer.Transfer(m_Layer, "m_Layer");
        std::string name = m_Name.c_str();
        transfer.Transfer(name, "m_Name");
        // m_Name goes through a temporary string; only a read copies it back, with this object's
        // memory label.
        if constexpr (TransferFunction::IsReading())
            m_Name.Assign(name.c_str(), GetMemoryLabel());
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Transfer(m_IsActive, "m_IsActive");
    }
}

void RegisterGameObjectClasses()
{
    // For GameObject and Component this hands over callbacks; the classes themselves are
    // registered when RegisterClass runs.
    GameObject::AddToClassRegistry();
    Component::AddToClassRegistry();
    Transform::AddToClassRegistry();
    RectTransform::AddToClassRegistry();
    NamedObject::AddToClassRegistry();
    TagManager::AddToClassRegistry();
}
