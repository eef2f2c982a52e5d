#pragma once

#include <vector>

class Behaviour;
namespace Vorna { class Component; }
using Vorna::Component;
namespace Vorna { class GameObject; }
using Vorna::GameObject;
class MessageIdentifier;
struct MessageData;

// Queries over game objects and their components. Only active game objects are in the lists that the
// tag queries walk, so tag queries find active game objects only.

// The first active game object of the tagged list with the tag; tag 0 (untagged) finds nothing.
GameObject* FindGameObjectWithTag(int tag);
// Appends every active game object with the tag, in list order.
void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& result);
// The first enabled Camera of the game objects tagged "MainCamera", or null.
Behaviour* FindMainCamera();

// Appends the components derived from the class of the game object and all its descendants (parents
// before children, children in transform order); inactive game objects only with includeInactive.
void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, int classID, std::vector<Component*>& result);
// Appends the components of exactly the class of the game object and all its descendants, active or not.
void CollectComponentsInHierarchy(GameObject& gameObject, int classID, std::vector<Component*>& result);
// The first component of exactly the class on the game object or its nearest ancestor that has one.
Component* GetComponentInParent(GameObject& gameObject, int classID);

// Sends the message to every game object active in the hierarchy, in ascending instance ID. A game
// object that an earlier receiver destroyed or deactivated receives nothing.
void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, MessageData& data);
