#pragma once

// The first screen: a login window (account and password) and a registration window (phone number,
// new password twice, a text-message code). Logins and registrations go to the game server; the code is
// asked for and checked by the verification screen, which calls CompleteRegistration once it is
// confirmed. The network layer hides the screen when a login succeeds. WaitingIndicator is the small
// blocking indicator shown while a request is outstanding.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class LoginPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(LoginPanel)
public:
    static LoginPanel* Instance;

    VornaEngine::GameObject* root;
    VornaEngine::GameObject* loginWindow;
    Kiru::UIInput* accountInput;
    Kiru::UIInput* passwordInput;
    VornaEngine::GameObject* loginButton;
    VornaEngine::GameObject* registerButton;
    VornaEngine::GameObject* quickButton;
    VornaEngine::GameObject* helpButton;
    VornaEngine::GameObject* registerWindow;
    Kiru::UIInput* phoneInput;
    Kiru::UIInput* newPasswordInput;
    Kiru::UIInput* confirmPasswordInput;
    Kiru::UIInput* codeInput;
    Kiru::UIInput* nameInput;
    VornaEngine::GameObject* codeButton;
    VornaEngine::GameObject* backButton;
    Kiru::UILabel* countdownLabel;
    bool countdownRunning;
    float countdownStart;
    float countdownLeft;
    float countdownLength;

    void Ctor();
    void Awake() { Instance = this; }
    void Start();
    void Update();

    void ShowLogin();
    void HideLogin();
    void Login();
    void QuickLogin();
    void OpenRegistration();
    void CloseRegistration();
    void ShowPopup();
    void RequestCode();
    void CompleteRegistration();

    // The click forms of the actions.
    void OnLoginClicked(VornaEngine::GameObject*) { Login(); }
    void OnQuickClicked(VornaEngine::GameObject*) { QuickLogin(); }
    void OnRegisterClicked(VornaEngine::GameObject*) { OpenRegistration(); }
    void OnHelpClicked(VornaEngine::GameObject*) { ShowPopup(); }
    void OnCodeClicked(VornaEngine::GameObject*) { RequestCode(); }
    void OnBackClicked(VornaEngine::GameObject*) { CloseRegistration(); }
};

class WaitingIndicator : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(WaitingIndicator)
public:
    static WaitingIndicator* Instance;

    VornaEngine::GameObject* root;

    void Awake();
    void Show();
    void Hide();
};

// The mask over the game until the player is logged in (the login screen) and the waiting indicator
// with it. A successful login takes the mask away; the indicator is the network layer's to hide.
class WaitingMask : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(WaitingMask)
public:
    static WaitingMask* Instance;

    VornaEngine::GameObject* mask;
    VornaEngine::GameObject* indicator;

    void Awake();
    // Shows both objects.
    void Show();
    // Hides the mask only.
    void Hide();
};
}  // namespace FarmGame
