#pragma once

// The Input library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"

#define VORNA_INPUT_CLASS_LIST(X)                 \
    X(InputManager, 13, GlobalGameManager, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_INPUT_CLASS_LIST)
