#pragma once

// The Graphics library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Player/PlayerClassList.h"

#define VORNA_GRAPHICS_CLASS_LIST(X)      \
    X(Texture, 27, NamedObject, true)     \
    X(Texture2D, 28, Texture, false)      \
    X(RenderTexture, 84, Texture, false)  \
    X(Cubemap, 89, Texture2D, false)      \
    X(Texture3D, 117, Texture, false)     \
    X(SparseTexture, 171, Texture, false) \
    X(Sprite, 213, NamedObject, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_GRAPHICS_CLASS_LIST)
