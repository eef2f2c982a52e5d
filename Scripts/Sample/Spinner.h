#pragma once

// The sample bundle's script: turns its game object about its local z axis by a fixed angle on every
// frame (the same angle whatever the frame time, so a given frame shows a known rotation) and logs one
// line when it starts.

#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaSample
{
class Spinner : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Spinner)
public:
    static constexpr float kDegreesPerFrame = 5.0f;
    static constexpr const char* kStartMessage = "Spinner started";

    void Start();
    void Update();
};
}  // namespace VornaSample
