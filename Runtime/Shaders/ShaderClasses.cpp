#include "Runtime/Shaders/ShaderClasses.h"

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

void RegisterShaderClasses()
{
    Shader::AddToClassRegistry();
    CGProgram::AddToClassRegistry();
    Material::AddToClassRegistry();
    ComputeShader::AddToClassRegistry();
    ScriptMapper::AddToClassRegistry();
}

// A null string gives -1 without touching the name table.
int32_t Shader_CUSTOM_PropertyToID(ScriptingStringPtr name)
{
    if (name == nullptr)
        return FastPropertyName::kNone;
    const std::string text = ScriptingStringToUTF8(name);
    return FastPropertyName(text.c_str()).GetId();
}

// The shader of that name as a managed object, or null.
ScriptingObjectPtr Shader_CUSTOM_Find(ScriptingStringPtr name)
{
    if (name == nullptr)
        return nullptr;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(ScriptingStringToUTF8(name)) : nullptr;
    return shader != nullptr ? GetOrCreateScriptingWrapper(shader) : nullptr;
}

void RegisterShaderInternalCalls()
{
    ScriptingRegisterInternalCall("VornaEngine.Shader::PropertyToID",
                                  reinterpret_cast<const void*>(&Shader_CUSTOM_PropertyToID));
    ScriptingRegisterInternalCall("VornaEngine.Shader::Find", reinterpret_cast<const void*>(&Shader_CUSTOM_Find));
}
