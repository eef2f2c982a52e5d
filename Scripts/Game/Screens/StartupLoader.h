#pragma once

// The start-up scene's wait: three seconds of game time, then the next scene (levelName) loads.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class StartupLoader : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(StartupLoader)
public:
    static StartupLoader* Instance;
    dorvan::String* levelName;

    void Awake() { Instance = this; }
    // Waits 3 seconds of game time, then loads levelName.
    dorvan::Object* Start();
};
}  // namespace FarmGame
