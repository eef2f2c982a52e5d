/*
 * Verifies a phone number by text message for three flows, and runs the password page that ends
 * the first. In flow 0, GetCode has the server check the typed number, RequestCode then asks the
 * service for a code, and SubmitCode commits what the user typed; success opens the password page,
 * where RegisterPanel::Confirm sends the password. Flows 1 and 2 commit a code from another page
 * and on success call back into LoginPanel or UserInfoPanel. The service answers through
 * OnComplete and OnError, and the static flow tells OnComplete where to go, so it has to be right
 * when the answer arrives.
 */
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Accounts/CodeCountdown.h"
#include "Scripts/Game/Accounts/LoginPanel.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/Accounts/SimplePopup.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Sound/SoundManager.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Network/Client/ServerApi.h"
#include "Scripts/Network/Json/JsonCodec.h"

#include <cctype>
#include <string>

namespace FarmGame
{
using VornaEngine::GameObject;
using Click = Kiru::UIEventRelay::GameObjectHandler;

SmsVerifyPanel* SmsVerifyPanel::Instance = nullptr;
// Which page the pending code belongs to: 0 for the first page, 1 for page1 (registration), 2 for
// page2 (the password dialog). OnComplete reads it when a code has been accepted.
int32_t SmsVerifyPanel::flow = 0;
// The number a code was last requested for, as passed to RequestCode. It is kept apart from
// enteredPhone, the text the user typed, because Confirm sends both.
dorvan::String* SmsVerifyPanel::codePhone = nullptr;
dorvan::String* SmsVerifyPanel::enteredPhone = nullptr;
dorvan::String* SmsVerifyPanel::extraText = nullptr;
RegisterPanel* RegisterPanel::Instance = nullptr;

namespace
{
dorvan::String* SmsZone()
{
    return dorvan::NewStringUtf8(Literals::kSmsZone);
}

// A service result as text: texts as they are, tables and lists in their JSON form.
dorvan::String* SmsTextForm(dorvan::Object* value)
{
    dorvan::NullCheck(value);
    if (auto* text = dorvan::As<dorvan::String>(value))
        return text;
    dorvan::String* json = GameNet::JsonCodec::Encode(value);
    // A value that has no JSON form becomes empty text, so resultText can be converted and logged
    // without a null test.
    return json != nullptr ? json : dorvan::NewString(u"");
}

void SmsLogLine(const char* prefix, dorvan::String* text)
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(std::string(prefix) + dorvan::ToUtf8(text)));
}

bool IsEmptyText(dorvan::String* text)
{
    return text == nullptr || text->Length() == 0;
}
}  // namespace

void SmsVerifyPanel::Awake()
{
    Instance = this;
    // The three texts are created together, so codePhone stands for all of them. A panel created
    // later finds it set and keeps the earlier numbers.
    if (codePhone == nullptr)
        StaticCtor();
}

void SmsVerifyPanel::StaticCtor()
{
    codePhone = dorvan::NewString(u"");
    enteredPhone = dorvan::NewString(u"");
    extraText = dorvan::NewString(u"");
}

dorvan::String* SmsVerifyPanel::GetScreenName()
{
    return GetGameObject()->GetName();
}

void SmsVerifyPanel::Start()
{
    GameObject* first = FindUnderUiRoot(Literals::kSmsFirstPagePath);
    firstPage = first->GetTransform();
    passwordPage = FindUnderUiRoot(Literals::kSmsPasswordPagePath)->GetTransform();
    closeButton = FindChild(first, Literals::kSmsCloseButton);
    codeButton = FindChild(first, Literals::kSmsCodeButton);
    submitButton = FindChild(first, Literals::kSmsSubmitButton);
    codeButtonLabel = LabelAt(first, Literals::kSmsCodeButtonLabel);
    // The countdown component sits on the code button's label object, so the same path finds both.
    countdown = dorvan::NullCheck(FindChild(first, Literals::kSmsCodeButtonLabel)->GetComponent<CodeCountdown>());
    codeInput = InputAt(first, Literals::kSmsCodeInput);
    phoneInput = InputAt(first, Literals::kSmsPhoneInput);
    SetClick(closeButton, Click::Bind<&SmsVerifyPanel::Close>(this));
    SetClick(codeButton, Click::Bind<&SmsVerifyPanel::GetCode>(this));
    SetClick(submitButton, Click::Bind<&SmsVerifyPanel::SubmitCode>(this));

    page1 = FindUnderUiRoot(Literals::kSmsPage1Path);
    // Page1 shares the path table of the register inputs; index 0 is used for its phone box and
    // index 3 for its code box. Reordering that table would break this lookup.
    page1PhoneInput = InputAt(page1, Literals::kRegisterInputs[0]);
    page1CodeInput = InputAt(page1, Literals::kRegisterInputs[3]);
    page1Button = FindChild(page1, Literals::kSmsPage1Button);
    AddClick(page1Button, Click::Bind<&SmsVerifyPanel::SubmitCode1>(this));

    // The user information's password dialog is the flow-2 page.
    page2 = FindUnderUiRoot(Literals::kPasswordRootPath);
    page2PhoneInput = InputAt(page2, Literals::kPhoneInputPath);
    page2CodeInput = InputAt(page2, Literals::kCodeInputPath);
    InputAt(page2, Literals::kNewPasswordInputPath);
    page2Button = FindChild(page2, Literals::kPasswordSubmitButton);
    AddClick(page2Button, Click::Bind<&SmsVerifyPanel::SubmitCode2>(this));

    // The verification component has to be on the same object as this panel.
    sms = dorvan::NullCheck(GetComponent<GameNet::SmsVerification>());
    sms->Init(sms->appKey, sms->appSecret, false);
    // Registered last, when the pages and inputs above have been found, because OnComplete uses
    // them without looking them up again.
    sms->SetHandler(this);
}

// Needs Start to have run, since firstPage is found there. The boxes keep whatever was typed
// before.
void SmsVerifyPanel::Show()
{
    dorvan::NullCheck(firstPage)->GetGameObject()->SetActive(true);
}

// The second half of what GetCode begins. The number is stored as well as sent, because SubmitCode
// has to commit the code against the same number it was requested for.
void SmsVerifyPanel::RequestCode(dorvan::String* phone)
{
    codePhone = phone;
    dorvan::NullCheck(sms)->GetVerificationCode(0, codePhone, SmsZone());
}

void SmsVerifyPanel::GetCode(GameObject*)
{
    // SubmitCode does not set the flow itself, so this is what makes a code accepted on the first
    // page lead to the password page.
    flow = 0;
    enteredPhone = dorvan::NullCheck(phoneInput)->GetValue();
    // The button's caption doubles as the countdown's state: only while it shows the done text can
    // another code be asked for. The scene's starting caption has to match that literal, or the
    // button does nothing.
    if (dorvan::ToUtf8(dorvan::NullCheck(codeButtonLabel)->get_text()) != Literals::kCountdownDoneText)
        return;
    if (IsEmptyText(enteredPhone))
    {
        ShowMessage(Literals::kSmsNumberMissing);
        return;
    }
    // The code itself is asked for when the server's phone check answers with the number it accepts
    // (RequestCode), so no code goes out for a number the server refused.
    GameNet::ServerApi::GetInstance()->Request08(dorvan::ToUtf8(enteredPhone));
    // Starts as soon as the check is sent, without waiting for the answer. Once the countdown has
    // changed the caption, further clicks stop at the test above.
    dorvan::NullCheck(countdown)->StartCountdown();
}

// Shared by the three submit buttons. Only an empty code is refused here; whether it is the right
// one is decided by the service, whose answer comes later through OnComplete or OnError. The phone
// number is passed on unchecked.
void SmsVerifyPanel::Commit(Kiru::UIInput* codeField, dorvan::String* phone)
{
    dorvan::String* code = dorvan::NullCheck(codeField)->GetValue();
    if (IsEmptyText(code))
    {
        ShowMessage(Literals::kSmsCodeMissing);
        return;
    }
    dorvan::NullCheck(sms)->CommitVerificationCode(code, phone, SmsZone());
}

// Takes codePhone and not the phone box, so editing the box after asking for a code does not
// change which number is verified.
void SmsVerifyPanel::SubmitCode(GameObject*)
{
    Commit(codeInput, codePhone);
}

// Unlike the first page, this one reads the number from its phone box at the moment of the click.
// The flow is set before the commit, so it is in place however soon the answer comes.
void SmsVerifyPanel::SubmitCode1(GameObject*)
{
    flow = 1;
    Commit(page1CodeInput, dorvan::NullCheck(page1PhoneInput)->GetValue());
}

// The same steps as SubmitCode1 for the password dialog; on success OnComplete hands over to
// UserInfoPanel::SubmitNewPassword.
void SmsVerifyPanel::SubmitCode2(GameObject*)
{
    flow = 2;
    Commit(page2CodeInput, dorvan::NullCheck(page2PhoneInput)->GetValue());
}

// Goes back to the login screen. The typed texts, the flow and the stored numbers are left as they
// are.
void SmsVerifyPanel::Close(GameObject*)
{
    dorvan::NullCheck(SoundManager::Instance)->PlayEffect(dorvan::NewStringUtf8(Literals::kClickClip));
    dorvan::NullCheck(firstPage)->GetGameObject()->SetActive(false);
    dorvan::NullCheck(LoginPanel::Instance)->ShowLogin();
}

void SmsVerifyPanel::OnComplete(int32_t action, dorvan::Object* result)
{
    // Stored before the action is examined, so resultText holds the latest answer even for an
    // action the switch does not handle.
    resultText = SmsTextForm(result);
    switch (action)
    {
    case 1:
    {
        // Only a boolean answer is logged (either case, surrounding blanks allowed); any other text ends
        // the call here.
        std::string text = dorvan::ToUtf8(resultText);
        // Trims and lowers a copy for the comparison, while the log gets the answer as it came: "
        // True" is compared as "true" but logged with its blank. A text of blanks only has no
        // first character to keep and becomes empty, so it is not logged.
        const size_t first = text.find_first_not_of(" \t\r\n");
        const size_t last = text.find_last_not_of(" \t\r\n");
        text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which UTF-8 bytes above 127 would be where char is signed.
        for (char& ch : text)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (text == "true" || text == "false")
            SmsLogLine(Literals::kSmsResultPrefixes[0], resultText);
        break;
    }
    // The one action that moves the screens on; the others log or do nothing. A flow other than 0,
    // 1 or 2 has no effect.
    case 2:
        if (flow == 0)
        {
            dorvan::NullCheck(firstPage)->GetGameObject()->SetActive(false);
            dorvan::NullCheck(passwordPage)->GetGameObject()->SetActive(true);
        }
        else if (flow == 1)
            dorvan::NullCheck(LoginPanel::Instance)->CompleteRegistration();
        else if (flow == 2)
            dorvan::NullCheck(UserInfoPanel::Instance)->SubmitNewPassword();
        break;
    case 3:
    case 4:
    case 5:
        // Action 2 logs nothing, so the prefixes run two behind: actions 3, 4 and 5 use indexes 1,
        // 2 and 3.
        SmsLogLine(Literals::kSmsResultPrefixes[action - 2], resultText);
        break;
    case 6:
        // This action logs the same text under two prefixes, 4 and 5. That shifts the ones after
        // it, so actions 7 and 8 use indexes 6 and 7, one behind instead of two.
        SmsLogLine(Literals::kSmsResultPrefixes[4], resultText);
        SmsLogLine(Literals::kSmsResultPrefixes[5], resultText);
        break;
    case 7:
    case 8:
        SmsLogLine(Literals::kSmsResultPrefixes[action - 1], resultText);
        break;
    default:
        break;
    }
}

// Keeps the error's text and changes no screen, so the user stays on the page the code was entered
// on. The action number is ignored.
void SmsVerifyPanel::OnError(int32_t, dorvan::Object* error)
{
    resultText = SmsTextForm(error);
}

void RegisterPanel::Start()
{
    // The same path SmsVerifyPanel::Start uses for its passwordPage, so the page OnComplete
    // switches on is the one this panel reads and closes.
    GameObject* pageObject = FindUnderUiRoot(Literals::kSmsPasswordPagePath);
    page = pageObject->GetTransform();
    confirmButton = FindChild(pageObject, Literals::kSmsConfirmButton);
    backButton = FindChild(pageObject, Literals::kSmsBackButton);
    passwordInput = InputAt(pageObject, Literals::kSmsPasswordInput);
    repeatInput = InputAt(pageObject, Literals::kSmsRepeatInput);
    // The back button is only looked up; nothing is bound to it here.
    SetClick(confirmButton, Click::Bind<&RegisterPanel::Confirm>(this));
}

void RegisterPanel::Show()
{
    dorvan::NullCheck(page)->GetGameObject()->SetActive(true);
}

void RegisterPanel::Confirm(GameObject*)
{
    const std::string password = InputText(passwordInput);
    // A short password and a mismatch share one message. Either way nothing is sent and the page
    // stays open for another try.
    if (!LongEnough(password, Literals::kMinCredentialLength) || password != InputText(repeatInput))
    {
        ShowMessage(Literals::kSmsPasswordInvalid);
        return;
    }
    // Needed for its screen name, which is the name of the panel's game object. Fetched before the
    // request, so a missing panel stops the method with nothing sent.
    SmsVerifyPanel* screen = dorvan::NullCheck(SmsVerifyPanel::Instance);
    GameNet::ServerApi::GetInstance()->Request09(dorvan::ToUtf8(SmsVerifyPanel::enteredPhone), password,
                                                 dorvan::ToUtf8(SmsVerifyPanel::codePhone),
                                                 dorvan::ToUtf8(screen->GetScreenName()),
                                                 dorvan::ToUtf8(SmsVerifyPanel::extraText));
    // The page closes right after the request is made, without waiting for the server's answer.
    dorvan::NullCheck(page)->GetGameObject()->SetActive(false);
    dorvan::NullCheck(SimplePopup::Instance)->Hide();
    dorvan::NullCheck(LoginPanel::Instance)->ShowLogin();
}

DORVAN_DEFINE_CLASS(SmsVerifyPanel, "", "SmsVerifyPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SmsVerifyPanel::Ctor>();
    // Records the handler interface for the runtime, matching the SetHandler(this) call in Start.
    c.Implements<GameNet::SmsVerificationHandler>();
    c.StaticField("Instance", &SmsVerifyPanel::Instance);
    c.StaticField("flow", &SmsVerifyPanel::flow);
    c.StaticField("codePhone", &SmsVerifyPanel::codePhone);
    c.StaticField("enteredPhone", &SmsVerifyPanel::enteredPhone);
    c.StaticField("extraText", &SmsVerifyPanel::extraText);
    c.Field("firstPage", &SmsVerifyPanel::firstPage);
    c.Field("passwordPage", &SmsVerifyPanel::passwordPage);
    c.Field("closeButton", &SmsVerifyPanel::closeButton);
    c.Field("codeButton", &SmsVerifyPanel::codeButton);
    c.Field("submitButton", &SmsVerifyPanel::submitButton);
    c.Field("codeButtonLabel", &SmsVerifyPanel::codeButtonLabel);
    c.Field("countdown", &SmsVerifyPanel::countdown);
    c.Field("codeInput", &SmsVerifyPanel::codeInput);
    c.Field("phoneInput", &SmsVerifyPanel::phoneInput);
    c.Field("sms", &SmsVerifyPanel::sms);
    c.Field("resultText", &SmsVerifyPanel::resultText);
    c.Field("page1", &SmsVerifyPanel::page1);
    c.Field("page1PhoneInput", &SmsVerifyPanel::page1PhoneInput);
    c.Field("page1CodeInput", &SmsVerifyPanel::page1CodeInput);
    c.Field("page1Button", &SmsVerifyPanel::page1Button);
    c.Field("page2", &SmsVerifyPanel::page2);
    c.Field("page2PhoneInput", &SmsVerifyPanel::page2PhoneInput);
    c.Field("page2CodeInput", &SmsVerifyPanel::page2CodeInput);
    c.Field("page2Button", &SmsVerifyPanel::page2Button);
    c.Method<&SmsVerifyPanel::GetCodePhone>("GetCodePhone");
    c.Method<&SmsVerifyPanel::GetEnteredPhone>("GetEnteredPhone");
    c.Method<&SmsVerifyPanel::GetExtraText>("GetExtraText");
    c.Method<&SmsVerifyPanel::GetScreenName>("GetScreenName");
    c.Method<&SmsVerifyPanel::Awake>("Awake");
    c.Method<&SmsVerifyPanel::Start>("Start");
    c.Method<&SmsVerifyPanel::Show>("Show");
    c.Method<&SmsVerifyPanel::RequestCode>("RequestCode");
    c.Method<&SmsVerifyPanel::GetCode>("GetCode");
    c.Method<&SmsVerifyPanel::SubmitCode>("SubmitCode");
    c.Method<&SmsVerifyPanel::SubmitCode1>("SubmitCode1");
    c.Method<&SmsVerifyPanel::SubmitCode2>("SubmitCode2");
    c.Method<&SmsVerifyPanel::Close>("Close");
    c.Method<&SmsVerifyPanel::OnComplete>("OnComplete");
    c.Method<&SmsVerifyPanel::OnError>("OnError");
}

DORVAN_DEFINE_CLASS(RegisterPanel, "", "RegisterPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&RegisterPanel::Ctor>();
    c.StaticField("Instance", &RegisterPanel::Instance);
    c.Field("page", &RegisterPanel::page);
    c.Field("confirmButton", &RegisterPanel::confirmButton);
    c.Field("backButton", &RegisterPanel::backButton);
    c.Field("passwordInput", &RegisterPanel::passwordInput);
    c.Field("repeatInput", &RegisterPanel::repeatInput);
    c.Method<&RegisterPanel::Awake>("Awake");
    c.Method<&RegisterPanel::Start>("Start");
    c.Method<&RegisterPanel::Show>("Show");
    c.Method<&RegisterPanel::Confirm>("Confirm");
}
}  // namespace FarmGame
