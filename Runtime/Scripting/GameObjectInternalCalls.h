#pragma once

// The managed calls behind the component searches of game objects: "VornaEngine.GameObject::
// GetComponent", "::get_activeInHierarchy", "::get_transform", "VornaEngine.Component::
// InternalGetGameObject", and "VornaEngine.Transform::get_parentInternal", "::get_childCount",
// "::GetChild". A null or destroyed object raises the
// null-reference exception.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

// The first component of the game object that the type finds (ComponentFilterForType); null when none.
// A null type raises ArgumentException "Type cannot be null.".
DorvanObject* GameObject_CUSTOM_GetComponent(DorvanObject* self, DorvanReflectionType* type);
bool GameObject_Get_Custom_PropActiveInHierarchy(DorvanObject* self);
DorvanObject* GameObject_Get_Custom_PropTransform(DorvanObject* self);
DorvanObject* Transform_Get_Custom_PropParentInternal(DorvanObject* self);
int32_t Transform_Get_Custom_PropChildCount(DorvanObject* self);
// An index outside the children raises the engine exception "Transform child out of bounds".
DorvanObject* Transform_CUSTOM_GetChild(DorvanObject* self, int32_t index);

// The component's game object.
DorvanObject* Component_CUSTOM_InternalGetGameObject(DorvanObject* self);

// The calls above under their managed names.
extern const InternalCallBindings kGameObjectInternalCalls;
