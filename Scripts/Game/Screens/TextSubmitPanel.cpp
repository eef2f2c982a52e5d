/*
 * Runs a small window that sends one typed text to the server. Start finds the parts and wires the
 * button, so it has to run before Show or Hide. Send reads the input and, once the client accepts
 * the text, empties the input and hides the panel.
 */
#include "Scripts/Game/Screens/TextSubmitPanel.h"

#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Network/Client/NetManager.h"

namespace FarmGame
{
TextSubmitPanel* TextSubmitPanel::Instance = nullptr;

// The window and the input are looked up below panelRoot, so the root has to be found first.
void TextSubmitPanel::Start()
{
    panelRoot = FindUnderUiRoot(Literals::kTextPanelPath);
    window = FindChild(panelRoot, Literals::kTextPanelWindow);
    textInput = InputAt(panelRoot, Literals::kTextPanelInput);
    sendButton = FindChild(panelRoot, Literals::kTextPanelSend);
    AddClick(sendButton, Kiru::UIEventRelay::GameObjectHandler::Bind<&TextSubmitPanel::Send>(this));
}

// Leaves the input untouched, so a text kept after a failed send is still there when the panel
// opens again.
void TextSubmitPanel::Show()
{
    dorvan::NullCheck(panelRoot)->SetActive(true);
    ReplayTween(window);
}

void TextSubmitPanel::Hide()
{
    dorvan::NullCheck(panelRoot)->SetActive(false);
}

void TextSubmitPanel::Send(VornaEngine::GameObject*)
{
    const std::string text = InputText(textInput);
    if (text.empty())
    {
        ShowMessage(Literals::kEmptyTextMessage);
        return;
    }
    // A text that did not go out (too long for the server, or no connection) stays for the player to
    // shorten or send again; the client has told why.
    if (!dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request17(text))
        return;
    // Reached only when Request17 returned true; clearing any earlier would lose a text that still
    // has to be sent.
    ClearInput(textInput);
    Hide();
}

DORVAN_DEFINE_CLASS(TextSubmitPanel, "", "TextSubmitPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&TextSubmitPanel::Ctor>();
    c.StaticField("Instance", &TextSubmitPanel::Instance);
    c.Field("panelRoot", &TextSubmitPanel::panelRoot);
    c.Field("window", &TextSubmitPanel::window);
    c.Field("textInput", &TextSubmitPanel::textInput);
    c.Field("sendButton", &TextSubmitPanel::sendButton);
    c.Method<&TextSubmitPanel::Awake>("Awake");
    c.Method<&TextSubmitPanel::Start>("Start");
    c.Method<&TextSubmitPanel::Show>("Show");
    c.Method<&TextSubmitPanel::Hide>("Hide");
    c.Method<&TextSubmitPanel::Send>("Send");
}
}  // namespace FarmGame
