#pragma once

// The Scripting library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"
#include "Runtime/Player/PlayerClassList.h"

#define VORNA_SCRIPTING_CLASS_LIST(X)               \
    X(TextAsset, 49, NamedObject, false)            \
    X(ScriptBehaviour, 114, Behaviour, false)       \
    X(ScriptAsset, 115, TextAsset, false)           \
    X(DorvanManager, 116, GlobalGameManager, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_SCRIPTING_CLASS_LIST)
