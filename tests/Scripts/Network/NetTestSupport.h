#pragma once

// What the network client's tests share: the game's schema installed, a resolver behind the client's
// host resolution (the shell's resolver is not linked here), and a client on a server started for
// the test, pumped until a condition holds.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerApi.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/Scripts/Network/RecordingScreens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nettest
{
// The resolver's answer while set (nullopt: resolve for real; an empty optional text: no answer).
struct ScriptedResolver
{
    bool active = false;
    bool answers = false;
    std::string answer;
};
ScriptedResolver& Resolver();
void InstallGameSchemaAndResolver();

class NetClientTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A server of the mode and a network manager whose client connected to it.
    void StartServer(const std::string& mode = "server");
    GameNet::NetManager* StartManager();
    GameNet::GameNetClient* Client() const;
    // Pumps the client until the condition holds; false after the timeout.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void PumpFor(std::chrono::milliseconds duration);
    // Logs in with a fresh account and waits for the packages that follow.
    void RegisterAndLogIn(const std::string& account, const std::string& credential);

    RecordingScreens m_Screens;
    GameNet::GameScreens* m_PreviousScreens = nullptr;
    std::unique_ptr<FarmServerProcess> m_Server;
    dorvan::Handle<GameNet::NetManager> m_Manager;
};
}  // namespace nettest
