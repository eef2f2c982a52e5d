#pragma once

// The managed calls of VornaEngine.Object and VornaEngine.Behaviour.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

class Object;

// Queues the object's destruction at the next point where delayed destruction runs (after a fixed step
// or after the update lists), after the delay; with a delay of 0 or less, behaviours (a behaviour itself,
// or those of a game object and of its direct children) are disabled at once. An ID with no object does
// nothing.
void ScriptingDestroyObject(int instanceID, float delay);

bool Object_CUSTOM_CompareBaseObjectsInternal(ScriptingObjectPtr lhs, ScriptingObjectPtr rhs);
ScriptingObjectPtr Object_CUSTOM_Internal_CloneSingle(ScriptingObjectPtr data);
ScriptingObjectPtr Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data,
                                                                          const Vector3f* position,
                                                                          const Quaternionf* rotation);
void Object_CUSTOM_Destroy(ScriptingObjectPtr object, float delay);
void Object_CUSTOM_DestroyImmediate(ScriptingObjectPtr object, int32_t allowDestroyingAssets);
ScriptingStringPtr Object_Get_Custom_PropName(ScriptingObjectPtr self);
void Object_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringPtr name);
void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectPtr object);
void Object_Set_Custom_PropHideFlags(ScriptingObjectPtr self, int32_t flags);
ScriptingStringPtr Object_CUSTOM_ToString(ScriptingObjectPtr object);

int32_t Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self);
void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, int32_t enabled);
int32_t Behaviour_Get_Custom_PropIsActiveAndEnabled(ScriptingObjectPtr self);

// The calls above under their managed names.
extern const InternalCallBindings kObjectInternalCalls;
