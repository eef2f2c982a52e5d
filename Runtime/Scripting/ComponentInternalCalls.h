#pragma once

// The managed calls of VornaEngine.GameObject and VornaEngine.Component besides those GameObjectCreation,
// GameObjectInternalCalls and ScriptBehaviourInternalCalls register: searches by name, tag and type,
// layers, tags, activity and messages. Every Component call but InternalGetGameObject raises
// VornaException "The component is not attached to any game object!" for a component without one.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>
#include <vector>

namespace Vorna { class Component; }
using Vorna::Component;
namespace Vorna { class GameObject; }
using Vorna::GameObject;

// What a managed type finds among components: an engine class (by class ID; Camera and Animation match
// only exactly, the others also derived classes) or a script class (script components whose instance
// is of that class or derives from it). A null type raises ArgumentException "Type cannot be null.".
struct ComponentFilter
{
    int classID = -1;
    ScriptingClassPtr scriptClass = nullptr;
};
ComponentFilter ComponentFilterForType(ScriptingObjectPtr type);
bool ComponentMatches(const Component& component, const ComponentFilter& filter);
// The matches on the game object (and its children depth first, or its parents up to the root, when
// recursive); a game object is searched only when includeInactive is set or it is active in the hierarchy.
void CollectComponents(GameObject& gameObject, const ComponentFilter& filter, bool recursive, bool includeInactive,
                       bool towardsParents, std::vector<Component*>& result);

ScriptingObjectPtr GameObject_CUSTOM_Find(ScriptingStringPtr name);
ScriptingObjectPtr GameObject_CUSTOM_FindGameObjectWithTag(ScriptingStringPtr tag);
ScriptingArrayPtr GameObject_CUSTOM_FindGameObjectsWithTag(ScriptingStringPtr tag);
ScriptingArrayPtr GameObject_CUSTOM_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                          int32_t useSearchTypeAsArrayReturnType, int32_t recursive,
                                                          int32_t includeInactive, int32_t reverse);
void GameObject_CUSTOM_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr searchType,
                                                    ScriptingObjectPtr listType, int32_t recursive,
                                                    int32_t includeInactive, int32_t reverse,
                                                    ScriptingObjectPtr resultList);
ScriptingObjectPtr GameObject_Get_Custom_PropLight(ScriptingObjectPtr self);
ScriptingObjectPtr GameObject_Get_Custom_PropRenderer(ScriptingObjectPtr self);
ScriptingObjectPtr GameObject_Get_Custom_PropAudio(ScriptingObjectPtr self);
int32_t GameObject_Get_Custom_PropLayer(ScriptingObjectPtr self);
void GameObject_Set_Custom_PropLayer(ScriptingObjectPtr self, int32_t layer);
void GameObject_CUSTOM_SetActive(ScriptingObjectPtr self, int32_t active);
int32_t GameObject_Get_Custom_PropActiveSelf(ScriptingObjectPtr self);
void GameObject_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringPtr tag);
void GameObject_Set_Custom_PropIsStatic(ScriptingObjectPtr self, bool isStatic);

ScriptingObjectPtr Component_CUSTOM_InternalGetTransform(ScriptingObjectPtr self);
ScriptingObjectPtr Component_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type);
ScriptingArrayPtr Component_CUSTOM_GetComponentsWithCorrectReturnType(ScriptingObjectPtr self, ScriptingObjectPtr type);
void Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr searchType,
                                                   ScriptingObjectPtr listType, int32_t recursive,
                                                   int32_t includeInactive, ScriptingObjectPtr resultList);
ScriptingStringPtr Component_Get_Custom_PropTag(ScriptingObjectPtr self);
void Component_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringPtr tag);
void Component_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName,
                                       ScriptingObjectPtr value, int32_t options);

// The calls above under their managed names.
extern const InternalCallBindings kComponentInternalCalls;
