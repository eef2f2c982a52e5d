#pragma once

// How the game's screens find their objects: the interface root by its one shared name, their parts
// below it by fixed child paths. A missing root or part raises NullReferenceException, which ends the
// screen's handler (the engine logs it and the frame goes on).

#include "Scripts/Engine/Objects/GameObject.h"

#include <string>

namespace FarmGame
{
VornaEngine::GameObject* FindUiRoot();
VornaEngine::GameObject* FindUnderUiRoot(const char* path);
// The game object at the path below the parent's transform.
VornaEngine::GameObject* FindChild(VornaEngine::GameObject* parent, const char* path);
// The same for a part the scene may leave out (a screen's close control): null when it is not there.
VornaEngine::GameObject* FindOptionalChild(VornaEngine::GameObject* parent, const std::string& path);
}  // namespace FarmGame
