#pragma once

// The core's engine classes: X(name, class ID, base class name, abstract). The class ID is what
// serialized files store for each object, so a class keeps its ID. Object's base is NoBase (no class;
// ID -1). See EngineClassIdentity.h.

#include "Runtime/Core/Objects/EngineClassIdentity.h"

#define VORNA_CORE_CLASS_LIST(X)               \
    X(Object, 0, NoBase, true)                 \
    X(LevelGameManager, 3, GameManager, true)  \
    X(GlobalGameManager, 6, GameManager, true) \
    X(GameManager, 9, Object, true)            \
    X(EditorExtension, 18, Object, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_CORE_CLASS_LIST)
