/*
 * Wires up the message form and turns a click on its send button into one server request. Start
 * finds the form's objects and hooks the click handlers, so it must run before Show, Hide or Send,
 * which rely on what it found. Send reads the input, leaves early if the text is empty or the
 * request does not go out, and otherwise clears the field, confirms and hides the form.
 */
#include "Scripts/Game/Photos/MessageFormPanel.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerApi.h"

#include <string>

namespace FarmGame
{
// Awake sets this, so with several panels the last one to wake is the one reached here.
MessageFormPanel* MessageFormPanel::Instance = nullptr;

void MessageFormPanel::Start()
{
    root = FindUnderUiRoot(Literals::kMessageFormRootPath);
    messageInput = dorvan::NullCheck(FindChild(root, Literals::kMessageInputPath)->GetComponent<Kiru::UIInput>());
    sendButton = FindChild(root, Literals::kMessageSendPath);
    Kiru::UIEventRelay* relay = Kiru::UIEventRelay::Get(sendButton);
    // Combining keeps handlers already attached to the button; plain assignment would drop them.
    relay->onClick = dorvan::Combine(relay->onClick,
                                     Kiru::UIEventRelay::GameObjectHandler::Bind<&MessageFormPanel::Send>(this));
    // The form's close control, where the scene gives it one: the way out without sending.
    if (VornaEngine::GameObject* close = FindOptionalChild(root, Literals::kMessageClosePath))
    {
        Kiru::UIEventRelay* closeRelay = Kiru::UIEventRelay::Get(close);
        closeRelay->onClick = dorvan::Combine(
            closeRelay->onClick, Kiru::UIEventRelay::GameObjectHandler::Bind<&MessageFormPanel::OnCloseClick>(this));
    }
}

void MessageFormPanel::Show()
{
    dorvan::NullCheck(root)->SetActive(true);
}

void MessageFormPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

void MessageFormPanel::Send(VornaEngine::GameObject*)
{
    dorvan::String* text = dorvan::NullCheck(messageInput)->GetValue();
    // Only null or zero-length text counts as empty; a text of spaces is sent.
    if (dorvan::IsNullOrEmpty(text))
    {
        dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(Literals::kMessageEmptyText));
        return;
    }
    // A text that did not go out (too long for a frame, no connection) stays for the player to shorten
    // or send again; the client has told why.
    dorvan::NullCheck(GameNet::NetManager::s_Instance);
    if (!GameNet::SendRequest(Literals::kMessageRequestName,
                              {{Literals::kRecordIdArgKey, recordId},
                               {Literals::kRecordTextArgKey, static_cast<dorvan::Object*>(recordText)},
                               {Literals::kMessageArgKey, static_cast<dorvan::Object*>(text)}}))
        return;
    // Reached only once the request has gone out. The field is cleared before the popup is looked
    // up, so if there is no popup the call raises with the text already gone and the form still
    // open.
    messageInput->SetValue(dorvan::NewStringUtf8(""));
    dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(Literals::kMessageSentText));
    Hide();
}

DORVAN_DEFINE_CLASS(MessageFormPanel, "", "MessageFormPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.StaticField("Instance", &MessageFormPanel::Instance);
    c.Field("root", &MessageFormPanel::root);
    c.Field("messageInput", &MessageFormPanel::messageInput);
    c.Field("sendButton", &MessageFormPanel::sendButton);
    // Send only reads recordId and recordText, so whoever opens the form must set both first, or
    // the message goes out with the previous record's values.
    c.Field("recordId", &MessageFormPanel::recordId);
    c.Field("recordText", &MessageFormPanel::recordText);
    c.Method<&MessageFormPanel::Awake>("Awake");
    c.Method<&MessageFormPanel::Start>("Start");
    c.Method<&MessageFormPanel::Show>("Show");
    c.Method<&MessageFormPanel::Hide>("Hide");
    c.Method<&MessageFormPanel::Send>("Send");
    c.Method<&MessageFormPanel::OnCloseClick>("OnCloseClick");
}
}  // namespace FarmGame
