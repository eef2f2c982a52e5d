/*
 * Start looks up the panel and its button and binds the click; Show and Hide then switch the root
 * object, and a click passes through OnQuitClicked to Quit. Start has to run first, since it sets
 * Instance and root, and showing or hiding with a null root raises.
 */
#include "Scripts/Game/Screens/ConnectionLostPanel.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Events/UIEventRelay.h"

namespace FarmGame
{
ConnectionLostPanel* ConnectionLostPanel::Instance = nullptr;
bool ConnectionLostPanel::s_Shown = false;

void ConnectionLostPanel::Start()
{
    Instance = this;
    // The flag is static and outlives the component, so a new panel clears what an earlier one
    // left.
    s_Shown = false;
    root = FindUnderUiRoot(Literals::kConnectionLostPath);
    quitButton = FindChild(root, Literals::kConnectionLostQuitButton);
    Kiru::UIEventRelay* relay = Kiru::UIEventRelay::Get(quitButton);
    // Combine keeps the handlers already on the relay, and its result has to be stored back to
    // take effect.
    relay->onClick = dorvan::Combine(relay->onClick,
                                     Kiru::UIEventRelay::GameObjectHandler::Bind<&ConnectionLostPanel::OnQuitClicked>(this));
}

void ConnectionLostPanel::Show()
{
    s_Shown = true;
    dorvan::NullCheck(root)->SetActive(true);
}

void ConnectionLostPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

void ConnectionLostPanel::Quit()
{
    // A null root raises here, before the log line and the quit.
    Hide();
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(Literals::kQuitLogLine));
    VornaEngine::Application::Quit();
}

DORVAN_DEFINE_CLASS(ConnectionLostPanel, "", "ConnectionLostPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ConnectionLostPanel::Ctor>();
    c.StaticField("Instance", &ConnectionLostPanel::Instance);
    c.StaticField("shown", &ConnectionLostPanel::s_Shown, dorvan::kFieldPrivate);
    c.Field("root", &ConnectionLostPanel::root);
    c.Field("quitButton", &ConnectionLostPanel::quitButton);
    c.Method<&ConnectionLostPanel::Start>("Start");
    c.Method<&ConnectionLostPanel::Show>("Show");
    c.Method<&ConnectionLostPanel::Hide>("Hide");
    c.Method<&ConnectionLostPanel::Quit>("Quit");
    c.Method<&ConnectionLostPanel::OnQuitClicked>("OnQuitClicked");
}
}  // namespace FarmGame
