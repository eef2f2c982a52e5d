#pragma once

// A script that paints its renderer's material at start: a new 2 x 2 texture with one colour per texel
// (row 0 at the bottom), applied and set as the shared material's main texture.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaSample
{
class TexturePainter : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(TexturePainter)
public:
    // Bottom left, bottom right, top left, top right.
    static constexpr VornaEngine::Color kTexels[4] = {
        VornaEngine::Color(1.0f, 0.0f, 0.0f, 1.0f), VornaEngine::Color(0.0f, 1.0f, 0.0f, 1.0f),
        VornaEngine::Color(0.0f, 0.0f, 1.0f, 1.0f), VornaEngine::Color(1.0f, 1.0f, 0.0f, 1.0f)};

    void Start();
};
}  // namespace VornaSample
