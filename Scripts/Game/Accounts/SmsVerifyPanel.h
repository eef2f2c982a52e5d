#pragma once

// The text-message verification screen. Three flows ask the service for a code and have it checked:
// its own first page followed by the password page (flow 0), the login screen's registration (flow 1)
// and the user information's password change (flow 2). A confirmed code is handed to the flow's next
// step. RegisterPanel is the password page of flow 0.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Network/Sms/SmsVerification.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class CodeCountdown;

class SmsVerifyPanel : public VornaEngine::ScriptBehaviour, public GameNet::SmsVerificationHandler
{
    DORVAN_CLASS(SmsVerifyPanel)
public:
    static SmsVerifyPanel* Instance;
    static int32_t flow;
    static dorvan::String* codePhone;
    static dorvan::String* enteredPhone;
    static dorvan::String* extraText;

    VornaEngine::Transform* firstPage;
    VornaEngine::Transform* passwordPage;
    VornaEngine::GameObject* closeButton;
    VornaEngine::GameObject* codeButton;
    VornaEngine::GameObject* submitButton;
    Kiru::UILabel* codeButtonLabel;
    CodeCountdown* countdown;
    Kiru::UIInput* codeInput;
    Kiru::UIInput* phoneInput;
    GameNet::SmsVerification* sms;
    dorvan::String* resultText;
    VornaEngine::GameObject* page1;
    Kiru::UIInput* page1PhoneInput;
    Kiru::UIInput* page1CodeInput;
    VornaEngine::GameObject* page1Button;
    VornaEngine::GameObject* page2;
    Kiru::UIInput* page2PhoneInput;
    Kiru::UIInput* page2CodeInput;
    VornaEngine::GameObject* page2Button;

    static void StaticCtor();
    static dorvan::String* GetCodePhone() { return codePhone; }
    static dorvan::String* GetEnteredPhone() { return enteredPhone; }
    static dorvan::String* GetExtraText() { return extraText; }
    dorvan::String* GetScreenName();

    // Also gives the class-wide texts their empty start the first time.
    void Awake();
    void Start();
    void Show();
    void RequestCode(dorvan::String* phone);
    void GetCode(VornaEngine::GameObject* clicked);
    void SubmitCode(VornaEngine::GameObject* clicked);
    void SubmitCode1(VornaEngine::GameObject* clicked);
    void SubmitCode2(VornaEngine::GameObject* clicked);
    void Close(VornaEngine::GameObject* clicked);
    void OnComplete(int32_t action, dorvan::Object* result) override;
    void OnError(int32_t action, dorvan::Object* error) override;

private:
    void Commit(Kiru::UIInput* codeField, dorvan::String* phone);
};

class RegisterPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(RegisterPanel)
public:
    static RegisterPanel* Instance;

    VornaEngine::Transform* page;
    VornaEngine::GameObject* confirmButton;
    VornaEngine::GameObject* backButton;
    Kiru::UIInput* passwordInput;
    Kiru::UIInput* repeatInput;

    void Awake() { Instance = this; }
    void Start();
    void Show();
    void Confirm(VornaEngine::GameObject* clicked);
};
}  // namespace FarmGame
