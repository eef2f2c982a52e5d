#pragma once

// The first screen: it waits for its intro tween, then shows its next object; its other operations are
// wired to the scene's buttons and animation events.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class EntryScreen : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(EntryScreen)
public:
    dorvan::Object* loadOperation;
    dorvan::Array<VornaEngine::GameObject*>* shownObjects;
    VornaEngine::GameObject* nextObject;
    VornaEngine::GameObject* introObject;
    VornaEngine::GameObject* startButton;

    // The intro wait: (the tween's duration + delay - 0.3) seconds, then nextObject shows.
    dorvan::Object* Start();
    void StartLoading();
    dorvan::Object* LoadLevel();
    void DisableStartButton();
    void EnableStartCollider();
    void ShowAll();
};
}  // namespace FarmGame
