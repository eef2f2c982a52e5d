#pragma once

// The game's one place for short messages: ShowText shows the popup window with the text at once and
// hides it 1.0 second of game time later. Every call starts a hide of its own, so a later text is hidden
// by the earliest hide still pending. MessageTrigger shows one of two fixed texts through the popup from the scene's buttons.

#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class MessagePopup : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(MessagePopup)
public:
    static MessagePopup* Instance;

    VornaEngine::GameObject* root;
    int32_t remainingCount;

    void Ctor();
    void Awake();
    void ShowText(dorvan::String* text);
    // The hide coroutine, started by its name.
    dorvan::Object* HideLater();
    void RemoveEntry(VornaEngine::GameObject* source);
};

class MessageTrigger : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(MessageTrigger)
public:
    static MessageTrigger* Instance;

    VornaEngine::GameObject* target;

    void Awake() { Instance = this; }
    void Start();
    void ShowFirstMessage();
    void ShowSecondMessage();
    // Nothing starts it: waits the popup's seconds, then hides the target.
    dorvan::Object* HideLater();

private:
    void Show(const char* text);
};
}  // namespace FarmGame
