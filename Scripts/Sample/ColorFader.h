#pragma once

// A sample script cross-fading a UI graphic: when it starts, the graphic on its game object fades from its
// canvas renderer's colour to `targetColor` over `duration` seconds of unscaled time, so the colour of each
// frame follows from the frame times alone.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaSample
{
class ColorFader : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ColorFader)
public:
    VornaEngine::Color targetColor{1.0f, 1.0f, 1.0f, 1.0f};
    float duration = 1.0f;

    void Start();
};
}  // namespace VornaSample
