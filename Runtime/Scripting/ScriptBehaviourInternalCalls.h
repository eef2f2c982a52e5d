#pragma once

// The managed calls behind coroutines and game-object messages: "VornaEngine.ScriptBehaviour::
// StartCoroutine_Auto", "::StartCoroutine", "::StopCoroutine_Auto", "::StopCoroutineViaEnumerator_Auto",
// "VornaEngine.Coroutine::ReleaseCoroutine" and "VornaEngine.GameObject::SendMessage".

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <string>

namespace Vorna { class GameObject; }
using Vorna::GameObject;
class ScriptBehaviour;

DorvanObject* ScriptBehaviour_CUSTOM_StartCoroutine_Auto(DorvanObject* self, DorvanObject* routine);
DorvanObject* ScriptBehaviour_CUSTOM_StartCoroutine(DorvanObject* self, DorvanString* methodName, DorvanObject* value);
void ScriptBehaviour_CUSTOM_StopCoroutine_Auto(DorvanObject* self, DorvanObject* routine);
void ScriptBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(DorvanObject* self, DorvanObject* routine);
void Coroutine_CUSTOM_ReleaseCoroutine(DorvanObject* self);
// Calls the method of the name on every script of the game object that has one, in component order,
// while the game object lives; nothing when it is not active in the hierarchy. True when a script had it.
bool SendMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value);
// SendMessageToScripts on the game object, then, while it lives, on the subtree of each of its children as
// they were after that delivery (children destroyed meanwhile are skipped). True when a script had it.
bool BroadcastMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value);
// The options are accepted and not used.
void GameObject_CUSTOM_SendMessage(DorvanObject* self, DorvanString* methodName, DorvanObject* value, int32_t options);

// Queues a call of the behaviour's parameterless method of the name after the delay (mode: after a fixed
// step or after the update lists), repeated every repeatRate seconds unless it is 0; the call does
// nothing once the behaviour has lost its script instance. A repeat rate that is neither 0 nor above
// 0.00001 raises VornaException "Invoke repeat rate has to be larger than 0.00001F)" before anything is
// queued.
void InvokeDelayed(ScriptBehaviour* behaviour, const std::string& methodName, float delay, float repeatRate);

// "VornaEngine.ScriptBehaviour::.ctor" does nothing; "::Invoke" is InvokeDelayed without repeat.
void ScriptBehaviour_CUSTOM__ctor(DorvanObject* self);
void ScriptBehaviour_CUSTOM_Invoke(DorvanObject* self, DorvanString* methodName, float delay);
// "VornaEngine.Debug::INTERNAL_CALL_DrawLine" draws nothing in the player; "::Internal_LogException"
// logs the exception with the context's instance ID (0 for null, not resolved).
void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const void* start, const void* end, const void* color, float duration,
                                         int32_t depthTest);
void Debug_CUSTOM_Internal_LogException(DorvanException* exception, DorvanObject* context);

// The calls above under their managed names.
extern const InternalCallBindings kScriptBehaviourInternalCalls;
