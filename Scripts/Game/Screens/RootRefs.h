#pragma once

// The scene's root references: the interface root and its fixed child, kept for the other screens; its
// start plays the main music and then lets the main view set itself up.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class RootRefs : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(RootRefs)
public:
    static RootRefs* Instance;
    // Set up by the main view once it exists: RootRefs' start calls it after starting the music.
    static void (*s_MainViewInit)();

    VornaEngine::GameObject* uiRoot;
    VornaEngine::GameObject* ownObject;
    VornaEngine::GameObject* rootChild;

    void Awake();
    void Start();
};
}  // namespace FarmGame
