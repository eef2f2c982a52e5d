#pragma once

// The help popup: its closing opens the verification screen.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class SimplePopup : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SimplePopup)
public:
    static SimplePopup* Instance;

    VornaEngine::GameObject* root;

    void Awake() { Instance = this; }
    void Start();
    void Show();
    // Opens the verification screen and hides the popup (the scene wires the popup's button to it).
    void Hide();
};
}  // namespace FarmGame
