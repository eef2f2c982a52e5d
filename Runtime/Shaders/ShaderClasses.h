#pragma once

// Registers the engine classes of the shader system: Shader, CGProgram, Material, ComputeShader and the
// ScriptMapper manager.
void RegisterShaderClasses();

// The module at start-up: its classes (as above) and its managed calls (kShaderInternalCalls).
void InstallShaderModule();

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// The managed calls of "VornaEngine.Shader" and "VornaEngine.Material" (below) under their managed names.
extern const InternalCallBindings kShaderInternalCalls;

// A managed string as a shader property name: the interned id of its UTF-8 text, -1 for null.
int32_t ScriptingStringToPropertyName(ScriptingStringPtr name);
// "VornaEngine.Shader::PropertyToID": the interned id of the name.
int32_t Shader_CUSTOM_PropertyToID(ScriptingStringPtr name);
// "VornaEngine.Shader::Find".
ScriptingObjectPtr Shader_CUSTOM_Find(ScriptingStringPtr name);
