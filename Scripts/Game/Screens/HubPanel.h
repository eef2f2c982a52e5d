#pragma once

// The hub (the game's menu bar, NoticePanel): the player's avatar, balance and name, and the buttons that
// open the game's screens; with the hooks to the screens of its set that live elsewhere and the two
// helpers every screen it opens uses. Each screen is a singleton component reached through its Instance
// field, finds its parts below the interface root in its start hook and is filled from the network
// client's replies (FarmScreens). Everything runs on the main thread.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace VornaEngine
{
class Texture;
}

namespace FarmGame
{
using VornaEngine::GameObject;

// Screens of the hub's set that live elsewhere in the game: each is called when installed and skipped
// while it is null (the game installs them together with those screens).
struct HubHooks
{
    static void (*showUserInfo)();
    static void (*hideUserInfo)();
    static void (*openPagedList)();
    static void (*hidePagedList)();
    static void (*showFeedback)();
    static void (*hideFeedback)();
    // The account and the password of the last user information (null before the first).
    static dorvan::String* (*storedAccount)();
    static dorvan::String* (*storedPassword)();
};

// Adds the handler to the click delegate of the object's event relay (handlers already there stay).
void AddClickHandler(GameObject* button, dorvan::DelegateOf<void(GameObject*)>* handler);
// Activates the screen's root and replays its window's opening tween from the start (a window without
// a tween only shows).
void ShowWithTween(GameObject* root, GameObject* window);

class NoticePanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(NoticePanel)
public:
    static NoticePanel* Instance;

    GameObject* root;
    Kiru::UITextureWidget* avatar;
    Kiru::UILabel* balanceLabel;
    Kiru::UILabel* nameLabel;
    GameObject* stateButton;
    GameObject* pagedListButton;
    GameObject* transferButton;
    GameObject* detailButton;
    GameObject* feedbackButton;
    GameObject* recordsButton;
    GameObject* badge;
    GameObject* settingsButton;
    float balance;

    void Awake() { Instance = this; }
    void Start();
    void OpenUserInfo(GameObject* clicked);
    void OpenState(GameObject* clicked);
    void OpenPagedList(GameObject* clicked);
    void OpenTransfer(GameObject* clicked);
    void OpenDetail(GameObject* clicked);
    void OpenRecords(GameObject* clicked);
    void OpenFeedback(GameObject* clicked);
    void OpenSettings(GameObject* clicked);
    void CloseScreens(GameObject* clicked);
    void HideAll();
    // The avatar and the buttons, hidden in the scene until the player is logged in: the login shows
    // them (before it they would open screens of no account over the login window).
    void ShowButtons();
    void AddEntry(VornaEngine::Texture* texture);
    void SetTextAndValue(dorvan::String* text);
    void SetText(dorvan::String* text);
};
}  // namespace FarmGame
