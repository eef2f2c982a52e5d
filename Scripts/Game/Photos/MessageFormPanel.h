#pragma once

// The form in which the player writes a note on the record the photo panel shows: the panel copies the
// record's number and text in and shows the form; Send sends the typed text with them as one request,
// empties the field, confirms in the message popup and closes; its Close leaves without sending. Main
// thread only.

#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Kit/KitForward.h"

namespace VornaEngine
{
class GameObject;
}

namespace FarmGame
{
class MessageFormPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(MessageFormPanel)
public:
    static MessageFormPanel* Instance;

    VornaEngine::GameObject* root;
    Kiru::UIInput* messageInput;
    VornaEngine::GameObject* sendButton;
    int32_t recordId;
    dorvan::String* recordText;

    void Awake() { Instance = this; }
    void Start();
    void Show();
    void Hide();
    // An empty text shows the empty-text message and sends nothing. Without a network manager or client
    // it raises NullReferenceException and the form stays open with its text.
    void Send(VornaEngine::GameObject* clicked);
    // The form's own close control: hides the form and sends nothing; the typed text stays for the next
    // opening, as the notes keep theirs.
    void OnCloseClick(VornaEngine::GameObject*) { Hide(); }
};
}  // namespace FarmGame
