#pragma once

// The native side of creating game objects and adding components from managed code.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Core/Objects/Object.h"

namespace Vorna { class GameObject; }
using Vorna::GameObject;

// A new active game object with a Transform as its only component, under a run-time instance ID;
// "New Game Object" when name is null.
GameObject* CreateGameObject(const char* name);

// Adds a component of the class the managed type describes and returns its managed wrapper, or null:
// for a type that describes no class (silently), and for a class that cannot be added (logged with the
// game object as context).
DorvanObject* AddComponentOfScriptType(GameObject& gameObject, DorvanReflectionType* type);

// Binds a managed engine-object wrapper to the engine object: the wrapper carries the instance ID and
// the native pointer, and the object keeps the wrapper alive. When the object got a wrapper meanwhile
// (on another thread), that one is kept and returned; otherwise the given one.
DorvanObject* ConnectScriptingWrapperToObject(DorvanObject* wrapper, class Object& object);

// The managed calls "VornaEngine.GameObject::Internal_CreateGameObject" and
// "VornaEngine.GameObject::Internal_AddComponentWithType".
void GameObject_CUSTOM_Internal_CreateGameObject(DorvanObject* self, DorvanString* name);
DorvanObject* GameObject_CUSTOM_Internal_AddComponentWithType(DorvanObject* self, DorvanReflectionType* type);
