#pragma once

// Small components of the game's scenes: the start-up wait that loads the next scene, the back or home
// key that quits, the connection-lost panel, the music starter, the notice button and the text check.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class StartupLoader : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(StartupLoader)
public:
    static StartupLoader* Instance;
    dorvan::String* levelName;

    void Awake() { Instance = this; }
    // Waits 3 seconds of game time, then loads levelName.
    dorvan::Object* Start();
};

class BackKeyQuit : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(BackKeyQuit)
public:
    static constexpr int32_t kEscapeKey = 27;
    static constexpr int32_t kHomeKey = 278;

    void Update();
    // Disconnects the network client when there is one, then quits.
    static void DisconnectAndQuit();
};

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

class MusicStarter : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(MusicStarter)
public:
    dorvan::String* clipName;

    void Ctor();
    void Start();
};

class NoticeButton : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(NoticeButton)
public:
    void ShowNotice();
};

class TextValidator : public dorvan::Object
{
    DORVAN_CLASS(TextValidator)
public:
    // The text matches the account-name pattern somewhere; null does not.
    static bool IsValid(dorvan::String* text);
    void Ctor() {}
};
}  // namespace FarmGame
