#pragma once

// How the game's screens find their objects: the interface root by its one shared name, their parts
// below it by fixed child paths. A missing root or part raises NullReferenceException, which ends the
// screen's handler (the engine logs it and the frame goes on).

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
VornaEngine::GameObject* FindUiRoot();
VornaEngine::GameObject* FindUnderUiRoot(const char* path);
// The game object at the path below the parent's transform.
VornaEngine::GameObject* FindChild(VornaEngine::GameObject* parent, const char* path);
}  // namespace FarmGame
