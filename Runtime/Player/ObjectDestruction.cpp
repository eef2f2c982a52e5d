/*
 * Decides whether an object may be destroyed now, lets it react, and only then frees it. A
 * component is checked, disabled, told and taken out of its game object on its own; a game object
 * has its hierarchy deactivated, prepared and collected into one list that is freed under the
 * registry lock; other objects are freed singly. Callbacks run in the early steps and may destroy
 * objects themselves, so pointers, counts and indices are read again after them. Delayed
 * destruction comes back through the same immediate path.
 */
#include "Runtime/Player/ObjectDestruction.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/ObjectLoader.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/ComponentRequirements.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/HeldClassIDs.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Transform.h"

namespace
{
// Component::Deactivate operations.
constexpr int kDeactivateForComponentDestruction = 2;
constexpr int kDeactivateForGameObjectDestruction = 3;

const char* const kDestroyedTwice =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kGameObjectActivating = "Cannot destroy GameObject while it is being activated or deactivated.";

void ReportRefusal(const std::string& message, int line, const Object* context)
{
    // The report carries ID 0 when there is no object to point at.
    ReportError(message.c_str(), line, context != nullptr ? context->GetInstanceID() : 0);
}

// Whether the instance ID still names this object: callbacks may have destroyed it.
bool StillExists(int instanceID, const Object& object)
{
    // Compares addresses and never reads through the reference, so the test works after the object
    // has been freed. An ID that now names a different object fails it too.
    return FindObjectInRegistry(instanceID) == &object;
}

// The checks that can refuse all stand before Deactivate, so a refused component has been neither
// disabled nor told of its destruction. A new check belongs above that point as well.
void DestroyComponentImmediate(Component& component, bool skipRemovalCheck)
{
    if (component.IsDestroying())
    {
        ReportRefusal(kDestroyedTwice, __LINE__, nullptr);
        return;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    // Without a game object there is no activation to wait for and no component list to leave, so
    // the component is told and freed right away.
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        DestroySingleObject(&component);
        return;
    }
    if (IsImmediateDestroyForbidden())
    {
        ReportRefusal("Destroying components immediately is not permitted during physics trigger/contact, animation "
                      "event callbacks or OnValidate. You must use Destroy instead.",
                      __LINE__, &component);
        return;
    }
    if (gameObject->IsBeingDestroyed())
    {
        ReportRefusal(kDestroyedTwice, __LINE__, nullptr);
        return;
    }
    if (gameObject->IsActivating())
    {
        ReportRefusal("Cannot destroy Component while GameObject is being activated or deactivated.", __LINE__,
                      gameObject);
        return;
    }
    // A Transform holds the hierarchy together: it goes only with its game object, even when the
    // removal check is skipped.
    std::string error;
    const bool checkRemoval = !skipRemovalCheck || component.GetClassID() == Transform::kClassID;
    if (checkRemoval && !CanRemoveComponent(component, error))
    {
        // CanRemoveComponent can refuse without giving a text; the component then stays and
        // nothing is reported.
        if (!error.empty())
            ReportRefusal(error, __LINE__, &component);
        return;
    }
    // Class IDs are compared exactly here, so a RectTransform does not match the Transform test
    // above. This separate test refuses it even when skipRemovalCheck has bypassed
    // CanRemoveComponent.
    if (component.GetClassID() == RectTransform::kClassID)
    {
        ReportRefusal(FormatToString("Can't destroy RectTransform component of '%s'. If you want to destroy the game "
                                     "object, please call 'Destroy' on the game object instead. Destroying the "
                                     "RectTransform component is not allowed.",
                                     gameObject->GetName()),
                      __LINE__, &component);
        return;
    }

    // A script may destroy the component while it is disabled or told; that destruction did the work.
    const int instanceID = component.GetInstanceID();
    if (gameObject->IsActiveInHierarchy())
    {
        component.Deactivate(kDeactivateForComponentDestruction);
        if (!StillExists(instanceID, component))
            return;
    }
    component.WillDestroyComponent();
    if (!StillExists(instanceID, component))
        return;
    // Looked up only now, because the callbacks above may have added or removed components and
    // shifted the position. A missing entry is reported, but the component is freed all the same.
    const int index = gameObject->GetComponentIndex(&component);
    if (index < 0)
        ReportRefusal("Component Removing internal failure", __LINE__, nullptr);
    else
        gameObject->RemoveComponentAtIndex(index);
    DestroySingleObject(&component);
}

GameObject* ChildGameObject(Transform& transform, int index)
{
    Transform* child = transform.GetChild(index);
    return child != nullptr ? child->GetGameObjectPtr() : nullptr;
}

// Parents before children. Returns the number of objects prepared (components and game objects).
size_t PrepareHierarchyForDestruction(GameObject& gameObject)
{
    // Answering 0 leaves this game object and everything below it unprepared. The sum only sizes
    // the destroy list, so a count that turns out low costs a reallocation and nothing else.
    if (gameObject.IsActivating())
    {
        ReportRefusal(kGameObjectActivating, __LINE__, &gameObject);
        return 0;
    }
    gameObject.WillDestroyGameObject();
    // The extra one is the game object itself. A root with 3 components and two children with 1
    // component each gives 4 + 2 + 2 = 8.
    size_t total = static_cast<size_t>(gameObject.GetComponentCount()) + 1;
    // By index, re-reading the count: the components' OnDestroy may destroy game objects below.
    Transform* transform = gameObject.GetTransform();
    for (int i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
    {
        if (GameObject* child = ChildGameObject(*transform, i))
            total += PrepareHierarchyForDestruction(*child);
    }
    return total;
}

// Children first (each child's subtree completely), then the game object's components, then itself.
void CollectHierarchy(GameObject& gameObject, DestroyList& list)
{
    if (Transform* transform = gameObject.GetTransform())
    {
        // The index advances only past a child that stays in the child list, since detaching one
        // closes the gap. With children A, B and C and B activating, B leaves at index 1 and C is
        // then read at index 1; advancing there would skip C.
        for (int i = 0; i < transform->GetChildCount();)
        {
            Transform* childTransform = transform->GetChild(i);
            GameObject* child = childTransform != nullptr ? childTransform->GetGameObjectPtr() : nullptr;
            if (child != nullptr && child->IsActivating())
            {
                // It stays, as a root of its own.
                childTransform->RemoveFromParent(true);
                childTransform->SetParentInternal(nullptr);
                ReportRefusal(kGameObjectActivating, __LINE__, child);
                continue;
            }
            if (child != nullptr)
                CollectHierarchy(*child, list);
            ++i;
        }
    }
    // A null component goes in as a null entry, which DestroyListedObjects passes over.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        AddToDestroyList(gameObject.GetComponentAtIndex(i), list);
    AddToDestroyList(&gameObject, list);
}
}  // namespace

void DestroyObjectImmediate(Object* object, bool skipRemovalCheck)
{
    if (object == nullptr)
        return;
    const int classID = object->GetCachedClassID();
    if (IsDerivedFromClassID(classID, Component::kClassID))
    {
        // Only this branch passes on skipRemovalCheck; requirements between components do not
        // matter when their game object goes as a whole.
        DestroyComponentImmediate(static_cast<Component&>(*object), skipRemovalCheck);
        return;
    }
    if (IsDerivedFromClassID(classID, GameObject::kClassID))
    {
        GameObject& gameObject = static_cast<GameObject&>(*object);
        if (IsImmediateDestroyForbidden())
        {
            ReportRefusal("Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                          "animation event callbacks or OnValidate. You must use Destroy instead.",
                          __LINE__, &gameObject);
            return;
        }
        if (gameObject.IsBeingDestroyed())
        {
            ReportRefusal(kDestroyedTwice, __LINE__, nullptr);
            return;
        }
        Transform* transform = gameObject.GetTransform();
        Transform* father = transform != nullptr ? transform->GetParent() : nullptr;
        // Destroying the object also changes its father's child list, so a father in the middle of
        // activation blocks it just as the object's own activation does.
        GameObject* fatherObject = father != nullptr ? father->GetGameObjectPtr() : nullptr;
        if (gameObject.IsActivating() || (fatherObject != nullptr && fatherObject->IsActivating()))
        {
            ReportRefusal(kGameObjectActivating, __LINE__, &gameObject);
            return;
        }
        DestroyGameObjectHierarchy(gameObject);
        return;
    }
    if (IsDerivedFromClassID(classID, kClassIDAssetBundle))
    {
        ReportRefusal("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
                      "asset bundle.",
                      __LINE__, object);
        return;
    }
    DestroySingleObject(object);
}

void DestroyGameObjectHierarchy(GameObject& root)
{
    // Deactivation and preparation run callbacks, so they come while the hierarchy is still whole
    // and attached to its father. Nothing is freed until both are through.
    root.Deactivate(kDeactivateForGameObjectDestruction);
    const size_t total = PrepareHierarchyForDestruction(root);
    // Detaching before the objects are freed keeps the father from holding a pointer to a dead
    // child. The transform is fetched after the callbacks, not carried across them.
    if (Transform* transform = root.GetTransform())
        transform->RemoveFromParent(true);
    DestroyList list = CreateDestroyList(total);
    CollectHierarchy(root, list);
    DestroyListedObjects(list);
}

DestroyList CreateDestroyList(size_t capacity)
{
    DestroyList list;
    list.objects.reserve(capacity);
    return list;
}

void AddToDestroyList(Object* object, DestroyList& list)
{
    // Done while the list is being filled, before DestroyListedObjects takes the registry lock.
    if (object != nullptr && object->IsPersistent())
        gObjectLoader.Get()->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    list.objects.push_back(object);
}

void DestroyListedObjects(DestroyList& list)
{
    // Taken once for the whole batch instead of once per object. No return may be added between
    // here and the unlock, or the registry would stay locked.
    LockObjectRegistry();
    for (Object* object : list.objects)
    {
        if (object == nullptr)
            continue;
        // The destroy event has to go out while the object is still intact. After the delete, the
        // list holds a dangling pointer until it is cleared below.
        object->InvokeDestroyEventAndClear();
        DeleteObjectWithLabel(object);
    }
    UnlockObjectRegistry();
    list.objects.clear();
}

void DestroyObjectsByInstanceID(const int* instanceIDs, int count)
{
    // A negative count means none. Without the clamp, -1 would convert to the largest size_t and
    // reserve would throw.
    DestroyList list = CreateDestroyList(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        list.objects.push_back(FindObjectInRegistry(instanceIDs[i]));
    DestroyListedObjects(list);
}

std::string ObjectToString(const Object* object)
{
    if (object == nullptr)
        return "null";
    // A game object named Door gives "Door (VornaEngine.GameObject)". A script component shows its
    // script's full class name instead, with no prefix added.
    const std::string type = object->GetClassID() == kHeldClassIDScriptBehaviour
                                 ? static_cast<const Component*>(object)->GetScriptFullClassName()
                                 : std::string("VornaEngine.") + object->GetClassName();
    return std::string(object->GetName()) + " (" + type + ")";
}

namespace
{
// Uses the immediate path with the removal check on, so the object is judged by its state when the
// call runs, not when it was requested. A component that others still require at that moment is
// refused then.
void DestroyDelayedObject(Object* object, void*)
{
    DestroyObjectImmediate(object, false);
}
} // namespace

void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    DelayedCallManager* delayedCalls = GetDelayedCallManager();
    if (delayedCalls == nullptr)
        return;
    delayedCalls->CallDelayed(&DestroyDelayedObject, object, nullptr, nullptr,
                              DelayedCallManager::kAfterFixedStep | DelayedCallManager::kAfterUpdateLists,
                              delaySeconds, 0.0f);
}
