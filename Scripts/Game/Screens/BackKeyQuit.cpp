/*
 * Tests the platform and its key in every Update and, on a match, goes through the static
 * DisconnectAndQuit, which needs no component instance.
 */
#include "Scripts/Game/Screens/BackKeyQuit.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/NetManager.h"

namespace FarmGame
{
void BackKeyQuit::DisconnectAndQuit()
{
    GameNet::NetManager* manager = GameNet::NetManager::s_Instance;
    // A game without a network manager, or a manager without a client, has nothing to disconnect
    // and still goes on to quit.
    if (manager != nullptr && manager->m_Client != nullptr)
        manager->m_Client->Disconnect();
    VornaEngine::Application::Quit();
}

void BackKeyQuit::Update()
{
    const int32_t platform = VornaEngine::Application::GetPlatform();
    if (platform == 11 && VornaEngine::Input::GetKeyDown(kEscapeKey))
        DisconnectAndQuit();
    else if (platform == VornaEngine::Application::kPlatformIPhonePlayer && VornaEngine::Input::GetKeyDown(kHomeKey))
        DisconnectAndQuit();
}

DORVAN_DEFINE_CLASS(BackKeyQuit, "", "BackKeyQuit", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&BackKeyQuit::Ctor>();
    c.Method<&BackKeyQuit::Update>("Update");
}
}  // namespace FarmGame
