#pragma once

// The Procedural library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Graphics/GraphicsClassList.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Shaders/ShadersClassList.h"

#define VORNA_PROCEDURAL_CLASS_LIST(X)           \
    X(SubstanceArchive, 184, NamedObject, false) \
    X(ProceduralMaterial, 185, Material, false)  \
    X(ProceduralTexture, 186, Texture, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_PROCEDURAL_CLASS_LIST)
