#pragma once

// Plays a clip (the chime unless the scene names another) through the sound manager when its scene
// starts, at the effect volume kept in the player preferences.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class MusicStarter : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(MusicStarter)
public:
    dorvan::String* clipName;

    void Ctor();
    void Start();
};
}  // namespace FarmGame
