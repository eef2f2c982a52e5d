#pragma once

// The help popup: its one button closes it, and its closing opens the verification screen.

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
    // Opens the verification screen and hides the popup.
    void Hide();
    void OnCloseClicked(VornaEngine::GameObject*) { Hide(); }
};
}  // namespace FarmGame
