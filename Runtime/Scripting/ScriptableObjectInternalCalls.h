#pragma once

// Script-only objects (ScriptableObjects) made from scripts, and their managed calls.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <string>

// A new scriptable object of the type's class with its managed instance, awoken as objects made from
// code are; null for a null or unknown type.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type);
// The same from the script registered under the class name; null with an error report when there is no
// such script, it is not a ScriptableObject script, or its class did not compile.
ScriptingObjectPtr CreateScriptableObjectWithName(const std::string& className);
// The native side of a scriptable object its managed constructor made with "new": a warning that
// CreateInstance is the way, then the object is made around the given managed instance. Nothing when the
// managed object already has its native side.
void CreateScriptableObjectForWrapper(ScriptingObjectPtr wrapper);

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectPtr self);
ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstance(ScriptingStringPtr className);
ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObjectPtr type);

// The calls above under their managed names.
extern const InternalCallBindings kScriptableObjectInternalCalls;
