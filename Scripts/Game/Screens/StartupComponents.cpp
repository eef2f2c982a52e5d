/*
 * Holds small, separate behaviours: a timed level load, quitting by a key, a connection lost
 * panel, a sound played on start and a text check. They share no state with each other; they meet
 * the rest of the game through the instances of the network manager, sound manager and popup. Only
 * the connection lost panel needs an order of calls, as its Start finds the root that Show and
 * Hide switch.
 */
#include "Scripts/Game/Screens/StartupComponents.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Screens/WaitSteps.h"
#include "Scripts/Game/Sound/SoundManager.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/NetManager.h"

#include <regex>

namespace FarmGame
{
using VornaEngine::GameObject;

StartupLoader* StartupLoader::Instance = nullptr;
ConnectionLostPanel* ConnectionLostPanel::Instance = nullptr;
bool ConnectionLostPanel::s_Shown = false;

// Returns the waiting steps as a coroutine instead of loading directly; levelName is handed over
// at this point, so it must be set before Start runs.
dorvan::Object* StartupLoader::Start()
{
    return WaitSteps::ThenLoadLevel(Literals::kStartupWaitSeconds, levelName);
}

void BackKeyQuit::DisconnectAndQuit()
{
    GameNet::NetManager* manager = GameNet::NetManager::s_Instance;
    // Quitting has to work before any connection exists, so a missing manager or client only skips
    // the close. An existing client is closed before the application quits.
    if (manager != nullptr && manager->m_Client != nullptr)
        manager->m_Client->CloseOnRequest();
    VornaEngine::Application::Quit();
}

// Each of the two platforms reacts to its own key only; on other platforms neither branch runs.
void BackKeyQuit::Update()
{
    const int32_t platform = VornaEngine::Application::GetPlatform();
    if (platform == 11 && VornaEngine::Input::GetKeyDown(kEscapeKey))
        DisconnectAndQuit();
    else if (platform == VornaEngine::Application::kPlatformIPhonePlayer && VornaEngine::Input::GetKeyDown(kHomeKey))
        DisconnectAndQuit();
}

void ConnectionLostPanel::Start()
{
    Instance = this;
    // The flag is static and outlives a single panel, so a new panel has to clear what an earlier
    // one left.
    s_Shown = false;
    root = FindUnderUiRoot(Literals::kConnectionLostPath);
    quitButton = FindChild(root, Literals::kConnectionLostQuitButton);
    Kiru::UIEventRelay* relay = Kiru::UIEventRelay::Get(quitButton);
    // Combine adds the quit handler to those already on the button; a plain assignment would drop
    // them.
    relay->onClick = dorvan::Combine(relay->onClick,
                                     Kiru::UIEventRelay::GameObjectHandler::Bind<&ConnectionLostPanel::OnQuitClicked>(this));
}

void ConnectionLostPanel::Show()
{
    // Show sets the flag and Hide leaves it set, so it tells that the panel was shown since the
    // last Start, not that it is visible now.
    s_Shown = true;
    dorvan::NullCheck(root)->SetActive(true);
}

void ConnectionLostPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

// Hides the panel through root first, so Start must have found it.
void ConnectionLostPanel::Quit()
{
    Hide();
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(Literals::kQuitLogLine));
    VornaEngine::Application::Quit();
}

void MusicStarter::Ctor()
{
    ScriptBehaviour::Ctor();
    // Gives the clip a default, so Start has a name to play when nothing else sets one.
    clipName = dorvan::NewStringUtf8(Literals::kChimeClip);
}

void MusicStarter::Start()
{
    // A disabled starter stays silent. Despite the class name, the clip is played as an effect, at
    // the saved effect volume and not the music volume.
    if (!GetEnabled())
        return;
    const float volume = VornaEngine::PlayerPrefs::GetFloat(dorvan::NewStringUtf8(Literals::kEffectVolumeKey));
    dorvan::NullCheck(SoundManager::Instance)->PlayEffectAtVolume(clipName, volume);
}

void NoticeButton::ShowNotice()
{
    dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(Literals::kNoticeText));
}

// Null is invalid, while an empty text is still put to the pattern.
bool TextValidator::IsValid(dorvan::String* text)
{
    if (text == nullptr)
        return false;
    // Built once, at the first call with a text, and kept for later calls, because compiling a
    // regular expression is costly.
    static const std::regex kPattern(Literals::kValidationPattern);
    const std::string utf8 = dorvan::ToUtf8(text);
    // regex_search accepts a match anywhere in the text unless the pattern anchors itself. It
    // works on UTF-8 bytes, so a letter such as é counts as two characters for a length limit in
    // the pattern.
    return std::regex_search(utf8, kPattern);
}

DORVAN_DEFINE_CLASS(StartupLoader, "", "StartupLoader", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&StartupLoader::Ctor>();
    c.StaticField("Instance", &StartupLoader::Instance);
    c.Field("levelName", &StartupLoader::levelName);
    c.Method<&StartupLoader::Awake>("Awake");
    c.MethodReturning<&StartupLoader::Start, dorvan::IEnumerator>("Start");
}

DORVAN_DEFINE_CLASS(BackKeyQuit, "", "BackKeyQuit", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&BackKeyQuit::Ctor>();
    c.Method<&BackKeyQuit::Update>("Update");
}

DORVAN_DEFINE_CLASS(ConnectionLostPanel, "", "ConnectionLostPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ConnectionLostPanel::Ctor>();
    c.StaticField("Instance", &ConnectionLostPanel::Instance);
    // Registered as shown, without the prefix of the C++ name, so a lookup by name has to use
    // shown.
    c.StaticField("shown", &ConnectionLostPanel::s_Shown, dorvan::kFieldPrivate);
    c.Field("root", &ConnectionLostPanel::root);
    c.Field("quitButton", &ConnectionLostPanel::quitButton);
    c.Method<&ConnectionLostPanel::Start>("Start");
    c.Method<&ConnectionLostPanel::Show>("Show");
    c.Method<&ConnectionLostPanel::Hide>("Hide");
    c.Method<&ConnectionLostPanel::Quit>("Quit");
    c.Method<&ConnectionLostPanel::OnQuitClicked>("OnQuitClicked");
}

DORVAN_DEFINE_CLASS(MusicStarter, "", "MusicStarter", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&MusicStarter::Ctor>();
    c.Field("clipName", &MusicStarter::clipName);
    c.Method<&MusicStarter::Start>("Start");
}

DORVAN_DEFINE_CLASS(NoticeButton, "", "NoticeButton", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&NoticeButton::Ctor>();
    c.Method<&NoticeButton::ShowNotice>("ShowNotice");
}

DORVAN_DEFINE_CLASS(TextValidator, "", "TextValidator", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&TextValidator::Ctor>();
    c.Method<&TextValidator::IsValid>("IsValid");
}
}  // namespace FarmGame
