#pragma once

// Registers the engine classes of the shader system: Shader, CGProgram, Material, ComputeShader and the
// ScriptMapper manager.
void RegisterShaderClasses();

// Registers the managed calls of "VornaEngine.Shader" and "VornaEngine.Material", replacing the stand-ins of the engine's table.
// Runs after RegisterEngineInternalCalls.
void RegisterShaderInternalCalls();

#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// "VornaEngine.Shader::PropertyToID": the interned id of the name.
int32_t Shader_CUSTOM_PropertyToID(ScriptingStringPtr name);
// "VornaEngine.Shader::Find".
ScriptingObjectPtr Shader_CUSTOM_Find(ScriptingStringPtr name);
