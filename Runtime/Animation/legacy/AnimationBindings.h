#pragma once

// The managed calls of "VornaEngine.AnimationEvent", "VornaEngine.AnimationCurve",
// "VornaEngine.Animation" and "VornaEngine.AnimationState". Events, curves and states are managed
// objects that keep the address of their native record in their first field; an Animation is an engine
// object wrapper, resolved by AnimationFromScriptingOrThrow. Failures raise managed exceptions and leave
// native state unchanged.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

class Animation;
namespace Vorna { class GameObject; }
class Transform;

// Managed engine objects to native ones, one family: a wrapper without a live object of the class
// raises NullReferenceException without a message.
::Vorna::GameObject& GameObjectFromScriptingOrThrow(ScriptingObjectPtr object);
::Animation& AnimationFromScriptingOrThrow(ScriptingObjectPtr object);
::Transform& TransformFromScriptingOrThrow(ScriptingObjectPtr object);

void AnimationEvent_CUSTOM_Create(ScriptingObjectPtr self);
void AnimationEvent_CUSTOM_Destroy(ScriptingObjectPtr self);
ScriptingStringPtr AnimationEvent_Get_Custom_PropData(ScriptingObjectPtr self);
void AnimationEvent_Set_Custom_PropData(ScriptingObjectPtr self, ScriptingStringPtr value);
ScriptingStringPtr AnimationEvent_Get_Custom_PropStringParameter(ScriptingObjectPtr self);
void AnimationEvent_Set_Custom_PropStringParameter(ScriptingObjectPtr self, ScriptingStringPtr value);
float AnimationEvent_Get_Custom_PropFloatParameter(ScriptingObjectPtr self);
void AnimationEvent_Set_Custom_PropFloatParameter(ScriptingObjectPtr self, float value);
int32_t AnimationEvent_Get_Custom_PropIntParameter(ScriptingObjectPtr self);
void AnimationEvent_Set_Custom_PropIntParameter(ScriptingObjectPtr self, int32_t value);
ScriptingObjectPtr AnimationEvent_Get_Custom_PropObjectReferenceParameter(ScriptingObjectPtr self);
void AnimationEvent_Set_Custom_PropObjectReferenceParameter(ScriptingObjectPtr self, ScriptingObjectPtr value);
ScriptingStringPtr AnimationEvent_Get_Custom_PropFunctionName(ScriptingObjectPtr self);
void AnimationEvent_Set_Custom_PropFunctionName(ScriptingObjectPtr self, ScriptingStringPtr value);
float AnimationEvent_Get_Custom_PropTime(ScriptingObjectPtr self);
void AnimationEvent_Set_Custom_PropTime(ScriptingObjectPtr self, float value);
int32_t AnimationEvent_Get_Custom_PropMessageOptions(ScriptingObjectPtr self);
void AnimationEvent_Set_Custom_PropMessageOptions(ScriptingObjectPtr self, int32_t value);
ScriptingObjectPtr AnimationEvent_Get_Custom_PropAnimationState(ScriptingObjectPtr self);

void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectPtr self);
float AnimationCurve_CUSTOM_Evaluate(ScriptingObjectPtr self, float time);
void AnimationCurve_CUSTOM_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys);

void Animation_CUSTOM_INTERNAL_CALL_Sample(ScriptingObjectPtr self);
bool Animation_Get_Custom_PropIsPlaying(ScriptingObjectPtr self);
bool Animation_CUSTOM_IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name);
bool Animation_CUSTOM_Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode);
bool Animation_CUSTOM_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode);
ScriptingObjectPtr Animation_CUSTOM_GetStateAtIndex(ScriptingObjectPtr self, int32_t index);
int32_t Animation_CUSTOM_GetStateCount(ScriptingObjectPtr self);

float AnimationState_Get_Custom_PropTime(ScriptingObjectPtr self);
void AnimationState_Set_Custom_PropTime(ScriptingObjectPtr self, float value);
float AnimationState_Get_Custom_PropSpeed(ScriptingObjectPtr self);
void AnimationState_Set_Custom_PropSpeed(ScriptingObjectPtr self, float value);
float AnimationState_Get_Custom_PropLength(ScriptingObjectPtr self);
ScriptingStringPtr AnimationState_Get_Custom_PropName(ScriptingObjectPtr self);

// The 35 calls above under their managed names.
extern const InternalCallBindings kAnimationInternalCalls;
