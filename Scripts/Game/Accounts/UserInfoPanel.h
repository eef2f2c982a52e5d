#pragma once

// The player's own information, filled by the server's user-info and single-field update packages:
// name, account, phone, the password masked, further lines and the balance, with the avatar. Three
// dialogs change the name, the password (through the verification screen's flow 2) and the avatar (the
// picture chooser's window), each sent as a profile update; the server pushes the changed field back.
// The account and the password are kept for the running game, the password also remembered in the
// credential store (never in the player preferences).

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace VornaEngine
{
class Texture;
}

namespace FarmGame
{
class UserInfoPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UserInfoPanel)
public:
    static UserInfoPanel* Instance;
    static dorvan::String* storedPassword;
    static dorvan::String* storedAccount;
    static dorvan::String* storedLine3;

    VornaEngine::GameObject* window;
    VornaEngine::GameObject* root;
    Kiru::UITextureWidget* avatar;
    Kiru::UILabel* line1Label;
    Kiru::UILabel* line2Label;
    Kiru::UILabel* line3Label;
    Kiru::UILabel* maskedLabel;
    Kiru::UILabel* line5Label;
    Kiru::UILabel* line4Label;
    Kiru::UILabel* line6Label;
    Kiru::UILabel* line7Label;
    VornaEngine::GameObject* renameButton;
    VornaEngine::GameObject* passwordButton;
    VornaEngine::GameObject* avatarButton;
    VornaEngine::GameObject* renameWindow;
    VornaEngine::GameObject* passwordWindow;
    VornaEngine::GameObject* avatarWindow;
    VornaEngine::GameObject* renameRoot;
    Kiru::UIInput* renameInput;
    VornaEngine::GameObject* renameSendButton;
    VornaEngine::GameObject* passwordRoot;
    Kiru::UIInput* phoneInput;
    Kiru::UIInput* codeInput;
    Kiru::UIInput* newPasswordInput;
    VornaEngine::GameObject* codeButton;
    Kiru::UILabel* countdownLabel;
    VornaEngine::GameObject* avatarRoot;
    VornaEngine::GameObject* avatarConfirmButton;
    Kiru::UITextureWidget* avatarPreview;
    Kiru::UIGrid* avatarList;
    bool counting;
    float countdownStart;
    float remaining;
    float countdownSeconds;

    void Ctor();
    void Awake() { Instance = this; }
    void Start();
    void Update();

    void Show();
    void Hide();
    void OpenRenameDialog(VornaEngine::GameObject* clicked);
    void CloseRenameDialog();
    void OpenPasswordDialog(VornaEngine::GameObject* clicked);
    void ClosePasswordDialog();
    void OpenAvatarDialog(VornaEngine::GameObject* clicked);
    void CloseAvatarDialog();
    // The dialogs' own close controls.
    // The three dialogs closed, as each closes by its own control; they go with the screen they stand on.
    void CloseDialogs();
    void OnRenameCloseClick(VornaEngine::GameObject*) { CloseRenameDialog(); }
    void OnPasswordCloseClick(VornaEngine::GameObject*) { ClosePasswordDialog(); }
    void OnAvatarCloseClick(VornaEngine::GameObject*) { CloseAvatarDialog(); }
    void SendNewName(VornaEngine::GameObject* clicked);
    void RequestCode(VornaEngine::GameObject* clicked);
    void SubmitNewPassword();
    void SendAvatar(VornaEngine::GameObject* clicked);

    void AddEntry(VornaEngine::Texture* texture);
    void SetLine1(dorvan::String* text);
    void SetLine2(dorvan::String* text);
    void SetLine3(dorvan::String* text);
    void SetLine4(dorvan::String* text);
    void SetLine5(dorvan::String* text);
    void SetLine6(dorvan::String* text);
    void SetLine7(dorvan::String* text);
    void SetMaskedValue(dorvan::String* password);
};
}  // namespace FarmGame
