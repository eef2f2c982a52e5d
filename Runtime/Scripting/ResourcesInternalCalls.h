#pragma once

// The native side of the managed resource lookups.

#include "Runtime/Scripting/ScriptingApi.h"

#include <string>

// The engine's built-in resource of the name whose class is the one the managed type stands for, as a
// managed object; null when the table has no such resource or its wrapper is not of the type. An empty
// name raises ArgumentException "Invalid path".
ScriptingObjectPtr GetBuiltinResourceByType(ScriptingObjectPtr reflectionType, const std::string& name);

// The managed call "VornaEngine.Resources::GetBuiltinResource".
DorvanObject* Resources_CUSTOM_GetBuiltinResource(DorvanReflectionType* type, DorvanString* path);
