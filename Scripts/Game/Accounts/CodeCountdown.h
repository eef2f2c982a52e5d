#pragma once

// The resend countdown of the verification screen's code button: started after a code request, it
// disables the button, counts the seconds down on its own label (real time, so the game's time scale
// does not change it) and, once they are up, puts the idle caption back and enables the button. It is
// never stopped: past zero each frame writes the negative seconds and the idle caption again, so where it
// sits on the button's caption label, the caption shows the idle text.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class CodeCountdown : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(CodeCountdown)
public:
    float startTime;
    float remaining;
    float duration;
    Kiru::UILabel* countdownLabel;
    bool running;
    VornaEngine::GameObject* codeGroup;
    Kiru::UIButton* codeButton;
    Kiru::UILabel* buttonLabel;

    void Ctor();
    void Start();
    void Update();
    // Restarts the full duration and disables the code button.
    void StartCountdown();
};
}  // namespace FarmGame
