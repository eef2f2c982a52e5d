#pragma once

// The Meshes library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Player/PlayerClassList.h"

#define VORNA_MESHES_CLASS_LIST(X)               \
    X(MeshRenderer, 23, Renderer, false)         \
    X(Renderer, 25, Component, true)             \
    X(MeshFilter, 33, Component, false)          \
    X(Mesh, 43, NamedObject, false)              \
    X(TextMesh, 102, Component, false)           \
    X(Font, 128, NamedObject, false)             \
    X(SkinnedMeshRenderer, 137, Renderer, false) \
    X(SpriteRenderer, 212, Renderer, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_MESHES_CLASS_LIST)
