#pragma once

// The Video library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Graphics/GraphicsClassList.h"

#define VORNA_VIDEO_CLASS_LIST(X)         \
    X(WebCamTexture, 158, Texture, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_VIDEO_CLASS_LIST)
