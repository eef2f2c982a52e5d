#pragma once

// A window with one text input whose text goes to the server; the hub panel opens it.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class TextSubmitPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(TextSubmitPanel)
public:
    static TextSubmitPanel* Instance;

    VornaEngine::GameObject* panelRoot;
    VornaEngine::GameObject* window;
    Kiru::UIInput* textInput;
    VornaEngine::GameObject* sendButton;

    void Awake() { Instance = this; }
    void Start();
    void Show();
    void Hide();
    // The send button's click: a non-empty text is sent once, the input emptied and the window closed;
    // an empty one shows the empty-text message and keeps the window open.
    void Send(VornaEngine::GameObject* clicked);
};
}  // namespace FarmGame
