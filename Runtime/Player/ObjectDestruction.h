#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Vorna { class GameObject; }
using Vorna::GameObject;
class Object;

// Immediate destruction of engine objects. A refusal (an operation under way that destroying would
// break) is reported as an error and leaves the object as it was. Main thread only.

// Destroys a component (taking it out of its game object), a game object with its whole hierarchy,
// or any other object. skipRemovalCheck lets a component go although others on its game object
// require it. Null is ignored.
void DestroyObjectImmediate(Object* object, bool skipRemovalCheck = false);
// Destroys the object (none for null) at once when the delayed calls next run at a fixed step or after
// the update lists, delaySeconds from now; nothing happens without a delayed-call manager.
void DestroyObjectDelayed(Object* object, float delaySeconds);
// Deactivates the hierarchy, tells every object of it that it will be destroyed, takes the root out of
// its father and frees everything together: the deepest descendants first, each game object's
// components before the game object, the root last.
void DestroyGameObjectHierarchy(GameObject& root);

// Objects freed together, under one registry lock. Null entries are skipped.
struct DestroyList
{
    std::vector<Object*> objects;
};
DestroyList CreateDestroyList(size_t capacity);
// Detaches a persistent object from its file first.
void AddToDestroyList(Object* object, DestroyList& list);
// Frees every object of the list, in order, and empties it.
void DestroyListedObjects(DestroyList& list);
// Frees the live objects of the instance IDs; an ID with no live object is skipped.
void DestroyObjectsByInstanceID(const int* instanceIDs, int count);

// "name (type)": the type is the script's class for a script component, else "VornaEngine." and the
// class name; "null" for no object.
std::string ObjectToString(const Object* object);
