#pragma once

// The Terrain library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Player/PlayerClassList.h"

#define VORNA_TERRAIN_CLASS_LIST(X)          \
    X(TerrainCollider, 154, Collider, false) \
    X(TerrainData, 156, NamedObject, false)  \
    X(Tree, 193, Component, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_TERRAIN_CLASS_LIST)
