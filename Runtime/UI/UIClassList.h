#pragma once

// The UI library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Player/PlayerClassList.h"

#define VORNA_UI_CLASS_LIST(X)               \
    X(CanvasRenderer, 222, Component, false) \
    X(Canvas, 223, Behaviour, false)         \
    X(CanvasGroup, 225, Behaviour, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_UI_CLASS_LIST)
