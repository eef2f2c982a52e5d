#pragma once

// The Networking library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"
#include "Runtime/Player/PlayerClassList.h"

#define VORNA_NETWORKING_CLASS_LIST(X)                      \
    X(NetworkView, 148, Behaviour, false)                   \
    X(NetworkManager, 149, GlobalGameManager, false)        \
    X(MasterServerInterface, 155, GlobalGameManager, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_NETWORKING_CLASS_LIST)
