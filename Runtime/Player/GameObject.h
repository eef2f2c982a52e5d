#pragma once

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Player/InternedName.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Vorna { class GameObject; }
using Vorna::GameObject;
class MessageIdentifier;
class ObjectAwakeQueue;
class Transform;
struct MessageData;

// The two active lists: 0 holds the active game objects with a tag, 1 the untagged ones, the most
// recently activated first.
IntrusiveList<GameObject>* GetActiveGameObjectLists();

namespace Vorna
{
// A node of the scene: an ordered list of components (the first is its transform), a layer, a tag and
// its own active flag. Whether it is active in the hierarchy also depends on its ancestors; the answer
// is cached (255 = not yet computed) and recomputed along the subtree an activation change visits.
class GameObject : public EditorExtension
{
public:
    VORNA_ENGINE_CLASS(GameObject)

    // The class ID beside the reference lets searches and message dispatch skip unresolved components.
    typedef std::pair<int32_t, ImmediatePtr<Component>> ComponentPair;
    typedef std::vector<ComponentPair, StlLabelAllocator<ComponentPair, kMemBaseObject>> ComponentList;

    enum { kActiveCacheUnknown = 255 };

    explicit GameObject(MemoryLabel label);
    // Unlinks from the active list; the components are not destroyed here.
    ~GameObject() override;

    void PostLoad(int awakeMode) override;
    // Repairs the component list after loading. Each entry must hold an instance ID (as the read pass
    // leaves it) or a live component: a resolved pointer to a destroyed component cannot be told from
    // a live one, so whoever destroys a component removes it from the list first.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Also gives every component the flags.
    void SetHideFlags(int flags) override;
    int GetClassID() const override { return kClassID; }

    // Component list.
    void AddComponentInternal(Component* component);
    void AppendComponentNoChecks(Component* component);
    // Detaches the entry's component (it is not destroyed).
    void RemoveComponentAtIndex(int index);
    int GetComponentCount() const { return static_cast<int>(m_Components.size()); }
    Component* GetComponentAtIndex(int index) const;
    int GetComponentClassIDAtIndex(int index) const { return m_Components[static_cast<size_t>(index)].first; }
    int GetComponentIndex(const Component* component) const;
    const ComponentList& GetComponentList() const { return m_Components; }
    void SwapComponents(int a, int b);
    // The first Transform or RectTransform.
    Transform* GetTransform() const;
    Component* FindComponentOfExactClass(int classID) const;
    Component* FindComponentDerivedFrom(int classID) const;
    int CountComponentsDerivedFrom(int classID) const;
    // The first component whose class derives from a class that the class ID's entry of the component
    // rules lists as excluded beside it (FindConflictingComponents).
    Component* FindComponentOfListedClass(int classID) const;

    // Activation.
    bool IsActive() const { return m_IsActive; }
    bool IsActiveInHierarchy();
    void Activate();
    void Deactivate(int operation);
    void SetActive(bool active);
    void ApplyActivationRecursively(int operation);
    // After a parent change: recompute what was computed before.
    void ReapplyActivation();
    uint8_t GetActiveCache() const { return m_ActiveCache; }

    // Layer, tag and flags.
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    void SetIsStatic(bool) {}
    uint32_t GetCallbackMask() const { return m_CallbackMask; }
    void UpdateCallbackMask();
    void UpdateActiveListMembership();
    bool IsInActiveList() const { return m_ActiveNode.IsLinked(); }
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }
    // Set while the game object is being activated or deactivated.
    bool IsActivating() const { return m_IsActivating; }
    void WillDestroyGameObject();

    // Messages to the components whose class handles them.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);

    // The one-transform rule: exactly one Transform or RectTransform, first in the list.
    static void EnsureUniqueTransform(GameObject& gameObject, bool alsoWhenPersistent);
    // Moves from's place in the hierarchy (parent slot, children) to to.
    static void ReplaceTransform(Transform& from, Transform& to, bool withLocalValues);

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

private:
    void ActivateRecursiveStep(int operation, ObjectAwakeQueue& queue);
    void UnlinkFromActiveList();

    ComponentList m_Components;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    uint8_t m_ActiveCache;
    bool m_IsBeingDestroyed;
    bool m_IsActivating;
    uint32_t m_CallbackMask;
    InternedName m_Name;
    IntrusiveListNode<GameObject> m_ActiveNode{this};
};
}  // namespace Vorna
using Vorna::GameObject;

// Delivery to one object when its class handles the message.
void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data);

// Creates a component of the class and attaches it, without the requirement and conflict rules of
// AddComponent (AddComponent.h). The class must be registered, non-abstract and derived from Component
// (class IDs can come from scripts), and a game object holds one Transform; otherwise null is returned
// with the reason in error, or reported when error is null. Adding a RectTransform replaces the game
// object's Transform.
Component* AddComponentWithScriptClass(GameObject& gameObject, int classID, std::string* error = nullptr);
// The same for a script component of the script class (opaque here; see AddComponent.h).
Component* AddComponentWithScriptClass(GameObject& gameObject, int classID, void* scriptClass, std::string* error);

// The class hooks and registrations of game objects, components, transforms, named objects and the tag
// manager; the class hook of the player library's record (InstallPlayerModule).
void RegisterGameObjectClasses();
