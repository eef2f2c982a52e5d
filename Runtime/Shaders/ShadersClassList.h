#pragma once

// The Shaders library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Scripting/ScriptingClassList.h"

#define VORNA_SHADERS_CLASS_LIST(X)               \
    X(Material, 21, NamedObject, false)           \
    X(Shader, 48, TextAsset, false)               \
    X(ComputeShader, 72, NamedObject, false)      \
    X(ScriptMapper, 94, GlobalGameManager, false) \
    X(CGProgram, 109, TextAsset, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_SHADERS_CLASS_LIST)
