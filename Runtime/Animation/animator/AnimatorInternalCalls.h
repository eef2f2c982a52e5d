#pragma once

// The managed calls of "VornaEngine.Animator": parameters by name, state jumps and state records, speed,
// the controller and the manual update. The managed Animator is an engine object wrapper; a destroyed
// or null one raises the managed exception of ScriptingObjectToObjectOrThrow.

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

AnimatorStateInfo Animator_CUSTOM_GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer);
float Animator_Get_Custom_PropSpeed(ScriptingObjectPtr self);
void Animator_Set_Custom_PropSpeed(ScriptingObjectPtr self, float value);
void Animator_CUSTOM_Play(ScriptingObjectPtr self, int32_t stateNameHash, int32_t layer, float normalizedTime);
ScriptingObjectPtr Animator_Get_Custom_PropRuntimeAnimatorController(ScriptingObjectPtr self);
int32_t Animator_CUSTOM_StringToHash(ScriptingStringPtr name);
void Animator_CUSTOM_SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value);
void Animator_CUSTOM_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name);
void Animator_CUSTOM_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name);
void Animator_CUSTOM_Update(ScriptingObjectPtr self, float deltaTime);

extern const InternalCallBindings kAnimatorInternalCalls;
