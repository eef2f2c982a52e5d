#pragma once

// The Navigation library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"
#include "Runtime/Player/PlayerClassList.h"

#define VORNA_NAVIGATION_CLASS_LIST(X)               \
    X(NavMeshLayers, 126, GlobalGameManager, false)  \
    X(OffMeshLink, 191, Behaviour, false)            \
    X(NavMesh, 194, NamedObject, false)              \
    X(NavMeshAgent, 195, Behaviour, false)           \
    X(NavMeshSettings, 196, LevelGameManager, false) \
    X(NavMeshObstacle, 208, Behaviour, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_NAVIGATION_CLASS_LIST)
