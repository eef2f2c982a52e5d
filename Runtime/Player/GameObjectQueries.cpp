/*
 * Answers searches by tag and by component class, and broadcasts messages, over the active lists
 * and the transform hierarchy. The tag searches walk list 0 from the front, and the main camera
 * search builds on them. The class searches go down through ForEachChildGameObject, calling
 * themselves for each child, or up from parent to parent in a loop. The broadcast works on a
 * snapshot of instance IDs, because receivers can change the scene while it runs.
 */
#include "Runtime/Player/GameObjectQueries.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/HeldClassIDs.h"
#include "Runtime/Player/Transform.h"

#include <set>

namespace
{
constexpr int kTaggedList = 0;
constexpr int kMainCameraTag = 5;

// The transform is fetched once, so a visit must not destroy it. A game object without a transform
// has no children here, and a child without a game object is passed over.
template<class Visit>
void ForEachChildGameObject(GameObject& gameObject, Visit visit)
{
    Transform* transform = gameObject.GetTransform();
    // By index, re-reading the count.
    for (int i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr)
            visit(*childObject);
    }
}
}  // namespace

GameObject* FindGameObjectWithTag(int tag)
{
    const IntrusiveList<GameObject>& tagged = GetActiveGameObjectLists()[kTaggedList];
    // With several matches, the game object activated last wins, as the list starts with the
    // newest.
    for (IntrusiveListNode<GameObject>* node = tagged.Front(); node != nullptr; node = tagged.After(*node))
    {
        if (node->GetOwner()->GetTag() == tag)
            return node->GetOwner();
    }
    return nullptr;
}

void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& result)
{
    const IntrusiveList<GameObject>& tagged = GetActiveGameObjectLists()[kTaggedList];
    for (IntrusiveListNode<GameObject>* node = tagged.Front(); node != nullptr; node = tagged.After(*node))
    {
        if (node->GetOwner()->GetTag() == tag)
            result.push_back(node->GetOwner());
    }
}

Behaviour* FindMainCamera()
{
    std::vector<GameObject*> candidates;
    FindGameObjectsWithTag(kMainCameraTag, candidates);
    for (GameObject* gameObject : candidates)
    {
        // Camera is a Behaviour: its enabled flag decides.
        Behaviour* camera = static_cast<Behaviour*>(gameObject->FindComponentOfExactClass(kHeldClassIDCamera));
        // A game object whose camera is disabled does not end the search; the next candidate is
        // tried.
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, int classID, std::vector<Component*>& result)
{
    // The test covers this game object's own components only. The descent below happens either
    // way, and each child makes its own test.
    if (includeInactive || gameObject.IsActiveInHierarchy())
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), classID))
                result.push_back(gameObject.GetComponentAtIndex(i));
        }
    }
    ForEachChildGameObject(gameObject, [&](GameObject& child) {
        GetComponentsInChildren(child, includeInactive, classID, result);
    });
}

void CollectComponentsInHierarchy(GameObject& gameObject, int classID, std::vector<Component*>& result)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // Plain equality: unlike GetComponentsInChildren, a search for a base class ID finds no
        // component of a derived class.
        if (gameObject.GetComponentClassIDAtIndex(i) == classID)
            result.push_back(gameObject.GetComponentAtIndex(i));
    }
    ForEachChildGameObject(gameObject, [&](GameObject& child) { CollectComponentsInHierarchy(child, classID, result); });
}

Component* GetComponentInParent(GameObject& gameObject, int classID)
{
    for (GameObject* current = &gameObject; current != nullptr;)
    {
        if (Component* component = current->FindComponentOfExactClass(classID))
            return component;
        Transform* transform = current->GetTransform();
        Transform* father = transform != nullptr ? transform->GetParent() : nullptr;
        // Null ends the climb: at a root, at a missing transform, or at a parent transform without
        // a game object.
        current = father != nullptr ? father->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, MessageData& data)
{
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, &gameObjects, false);
    // IDs are kept because a pointer to a game object destroyed by a receiver would dangle, while
    // its ID can be looked up again. With 12, 18 and 30 active, 12 receives first; if that
    // destroys 18, its lookup gives null and 30 is next. Game objects activated during the sending
    // are not in the set and receive nothing.
    std::set<int> activeIDs;
    for (Object* object : gameObjects)
    {
        if (static_cast<GameObject*>(object)->IsActiveInHierarchy())
            activeIDs.insert(object->GetInstanceID());
    }
    for (int instanceID : activeIDs)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindObjectInRegistry(instanceID));
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
            gameObject->SendMessage(message, data);
    }
}
