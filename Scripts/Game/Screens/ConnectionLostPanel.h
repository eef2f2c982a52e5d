#pragma once

// The connection-lost panel: shown when the network client loses the server, its one button quits.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class ConnectionLostPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ConnectionLostPanel)
public:
    static ConnectionLostPanel* Instance;
    static bool s_Shown;

    VornaEngine::GameObject* root;
    VornaEngine::GameObject* quitButton;

    void Start();
    void Show();
    void Hide();
    void Quit();
    void OnQuitClicked(VornaEngine::GameObject*) { Quit(); }
};
}  // namespace FarmGame
