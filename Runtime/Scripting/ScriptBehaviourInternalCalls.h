#pragma once

// The managed calls behind coroutines and game-object messages: "VornaEngine.ScriptBehaviour::
// StartCoroutine_Auto", "::StartCoroutine", "::StopCoroutine_Auto", "::StopCoroutineViaEnumerator_Auto",
// "VornaEngine.Coroutine::ReleaseCoroutine" and "VornaEngine.GameObject::SendMessage".

#include "Runtime/Scripting/ScriptingApi.h"

DorvanObject* ScriptBehaviour_CUSTOM_StartCoroutine_Auto(DorvanObject* self, DorvanObject* routine);
DorvanObject* ScriptBehaviour_CUSTOM_StartCoroutine(DorvanObject* self, DorvanString* methodName, DorvanObject* value);
void ScriptBehaviour_CUSTOM_StopCoroutine_Auto(DorvanObject* self, DorvanObject* routine);
void ScriptBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(DorvanObject* self, DorvanObject* routine);
void Coroutine_CUSTOM_ReleaseCoroutine(DorvanObject* self);
// The options are accepted and not used.
void GameObject_CUSTOM_SendMessage(DorvanObject* self, DorvanString* methodName, DorvanObject* value, int32_t options);

// Registers the calls above under their managed names (after RegisterEngineInternalCalls, whose
// stand-ins they replace).
void RegisterScriptBehaviourInternalCalls();
