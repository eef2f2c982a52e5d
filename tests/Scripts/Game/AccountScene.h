#pragma once

// The account screens' scene: the interface root with every object the login, verification, user info,
// paged list, ticker, picture chooser and form screens look up, built the way the game scene has it;
// a local game server with a network manager connected to it; the SMS plug-in over the stand-in with
// its result messages delivered to the verification screen; the credential store in a temporary
// folder.

#include "Platform/Host/CredentialStore.h"
#include "Scripts/Game/FarmScreens.h"
#include "tests/Scripts/Game/SceneScreens.h"
#include "Scripts/Network/Client/NetManager.h"
#include "tests/Scripts/Game/GameSceneTest.h"
#include "tests/Scripts/Network/FarmServerProcess.h"

#include <functional>
#include <memory>

namespace Kiru
{
class UIInput;
class UILabel;
}  // namespace Kiru

namespace gametest
{
class AccountSceneTest : public GameSceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The interface root and the screens' objects below it (the screens' components not yet added).
    void BuildInterface();
    // The screens' components on their own objects; their start runs in the next frame.
    void AddScreens();
    // A fresh farmserver and a network manager connected to it.
    void Connect();
    // Runs frames (20 ms of scripted time each) while pumping the network and the SMS plug-in's results,
    // until the condition holds; false after five seconds of real time.
    bool FramesUntil(const std::function<bool()>& condition);

    VornaEngine::GameObject* Object(const std::string& path);
    Kiru::UIInput* Input(const std::string& path);
    Kiru::UILabel* Label(const std::string& path);
    void Type(const std::string& path, const std::string& text);
    // The click through the object's event relay, as the event camera delivers it.
    void Click(const std::string& path);
    std::string Text(const std::string& path);
    std::string PopupText();
    bool Active(const std::string& path);

    VornaEngine::GameObject* uiRoot = nullptr;
    VornaEngine::GameObject* screens = nullptr;
    AccountSceneScreens farmScreens;
    GameNet::GameScreens* previousScreens = nullptr;
    std::unique_ptr<nettest::FarmServerProcess> server;
    dorvan::Handle<GameNet::NetManager> manager;
    std::unique_ptr<host::CredentialStore> credentials;
    std::optional<ScopedInstall<host::CredentialStore>> installCredentials;
};
}  // namespace gametest
