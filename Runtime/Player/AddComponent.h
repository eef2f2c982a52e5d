#pragma once

#include <initializer_list>
#include <string>

class Component;
class GameObject;

// Adding components to game objects under the rules of ComponentRequirements.h. Every refusal leaves
// the game object unchanged: all checks run before the first component is created, and the reasons
// go into the caller's error text (nothing is logged here).

// Adds a component of the class, first creating the components it requires (recursively, required
// ones first). Null on refusal or when the requested component could not be created.
Component* AddComponent(GameObject& gameObject, int classID, std::string& error);
// The same by class name; a leading "VornaEngine." is dropped.
Component* AddComponentByName(GameObject& gameObject, const char* className, std::string& error);
// Adds each class by name and logs every failure as an error.
void AddComponentsByName(GameObject& gameObject, std::initializer_list<const char*> classNames);

// A new, active game object with the named components; returned even when some of them fail.
GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> classNames);
// The same with hide flags, activated only when activate is set.
GameObject* CreateGameObjectWithFlags(const char* name, bool activate, int hideFlags,
                                      std::initializer_list<const char*> classNames);
