#pragma once

// The native side of the managed resource lookups.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <string>

// The engine's built-in resource of the name whose class is the one the managed type stands for, as a
// managed object; null when the table has no such resource or its wrapper is not of the type. An empty
// name raises ArgumentException "Invalid path".
ScriptingObjectPtr GetBuiltinResourceByType(ScriptingObjectPtr reflectionType, const std::string& name);

// The managed call "VornaEngine.Resources::GetBuiltinResource"; a null type raises
// NullReferenceException "(null)".
DorvanObject* Resources_CUSTOM_GetBuiltinResource(DorvanReflectionType* type, DorvanString* path);

// Find modes of FindAllObjectsOfType.
enum FindObjectsMode
{
    kFindObjectsInScenes = 1,  // no hidden objects, no assets, only what is active in the hierarchy
    kFindAllObjects = 2
};
// A managed array of the type's class with the wrappers of the live objects of the type (ascending
// instance ID); null, with an error report, for a type that is not an engine-object class.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr reflectionType, FindObjectsMode mode);

// "VornaEngine.Object::FindObjectsOfType" (mode 1) and "VornaEngine.Resources::FindObjectsOfTypeAll" (mode 2).
ScriptingArrayPtr Object_CUSTOM_FindObjectsOfType(ScriptingObjectPtr type);
ScriptingArrayPtr Resources_CUSTOM_FindObjectsOfTypeAll(ScriptingObjectPtr type);
class Object;
// What a lookup by managed type finds in a loaded object: the object itself when its wrapper is of the
// class (or derived), else, for a game object, its first component of the type; null otherwise.
Object* ObjectOrComponentOfType(Object& object, ScriptingClassPtr klass, ScriptingObjectPtr reflectionType);

// "VornaEngine.Resources::Load": the first object filed under the lower-cased path whose wrapper is of the
// type, or the first component of the type on a game object filed there (its dependencies loaded first);
// null when none. A null type raises NullReferenceException "(null)".
ScriptingObjectPtr Resources_CUSTOM_Load(ScriptingStringPtr path, ScriptingObjectPtr type);

// The calls above under their managed names.
extern const InternalCallBindings kResourcesInternalCalls;
