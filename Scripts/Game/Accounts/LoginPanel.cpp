/*
 * Drives the login and registration windows and two small helpers that show waiting graphics.
 * LoginPanel::Start finds the controls, binds the clicks, fills in remembered credentials and lays
 * out the buttons by a server switch; the other methods rely on those lookups. Login and
 * registration read the input fields when they are called and pass the texts to the NetManager
 * instance, while code requests go through SmsVerifyPanel. RequestCode also starts the countdown
 * that Update draws. WaitingIndicator and WaitingMask find their objects in Awake and switch them
 * on and off.
 */
#include "Scripts/Game/Accounts/LoginPanel.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"
#include "Scripts/Game/Accounts/SimplePopup.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerConfig.h"

namespace FarmGame
{
using VornaEngine::GameObject;
using Click = Kiru::UIEventRelay::GameObjectHandler;

// Each class is reached through one static pointer. The two waiting classes set theirs in Awake,
// so it is null until then, and a later instance replaces an earlier one.
LoginPanel* LoginPanel::Instance = nullptr;
WaitingIndicator* WaitingIndicator::Instance = nullptr;
WaitingMask* WaitingMask::Instance = nullptr;

void LoginPanel::Ctor()
{
    ScriptBehaviour::Ctor();
    countdownLength = Literals::kCodeCountdownSeconds;
}

void LoginPanel::Start()
{
    // The windows are found before their contents, since each input, button and label is searched
    // for under its window.
    root = FindUnderUiRoot(Literals::kLoginRootPath);
    loginWindow = FindUnderUiRoot(Literals::kLoginWindowPath);
    accountInput = InputAt(loginWindow, Literals::kLoginAccountInput);
    passwordInput = InputAt(loginWindow, Literals::kLoginPasswordInput);
    // The indices fix the order of the name table: login, register, quick login, help. Reordering
    // the table would bind clicks to the wrong buttons.
    loginButton = FindChild(loginWindow, Literals::kLoginButtons[0]);
    registerButton = FindChild(loginWindow, Literals::kLoginButtons[1]);
    // The quick-login button is the optional one: a scene without it has the other three.
    quickButton = FindOptionalChild(loginWindow, Literals::kLoginButtons[2]);
    helpButton = FindChild(loginWindow, Literals::kLoginButtons[3]);
    registerWindow = FindUnderUiRoot(Literals::kRegisterWindowPath);
    // The same holds for this table: phone, new password, confirmation, code, name.
    phoneInput = InputAt(registerWindow, Literals::kRegisterInputs[0]);
    newPasswordInput = InputAt(registerWindow, Literals::kRegisterInputs[1]);
    confirmPasswordInput = InputAt(registerWindow, Literals::kRegisterInputs[2]);
    codeInput = InputAt(registerWindow, Literals::kRegisterInputs[3]);
    nameInput = InputAt(registerWindow, Literals::kRegisterInputs[4]);
    codeButton = FindChild(registerWindow, Literals::kRegisterButtons[0]);
    backButton = FindChild(registerWindow, Literals::kRegisterButtons[1]);
    countdownLabel = LabelAt(registerWindow, Literals::kRegisterCountdownLabel);

    AddClick(loginButton, Click::Bind<&LoginPanel::OnLoginClicked>(this));
    // A missing quick button is skipped here and again at both places below that switch it on or
    // off; the other buttons are used without such a test.
    if (quickButton != nullptr)
        AddClick(quickButton, Click::Bind<&LoginPanel::OnQuickClicked>(this));
    AddClick(registerButton, Click::Bind<&LoginPanel::OnRegisterClicked>(this));
    AddClick(helpButton, Click::Bind<&LoginPanel::OnHelpClicked>(this));
    AddClick(codeButton, Click::Bind<&LoginPanel::OnCodeClicked>(this));
    AddClick(backButton, Click::Bind<&LoginPanel::OnBackClicked>(this));

    const std::string account = RememberedCredential(Literals::kAccountKey);
    const std::string password = RememberedCredential(Literals::kPasswordKey);
    // Both values must be present. If only the account is remembered, neither field is filled, so
    // the player does not see half a login.
    if (!account.empty() && !password.empty())
    {
        accountInput->SetValue(dorvan::NewStringUtf8(account));
        passwordInput->SetValue(dorvan::NewStringUtf8(password));
    }

    // The switch is read at this point only, so it must have its value before Start runs. A null
    // switch counts as off.
    dorvan::String* remote = GameNet::ServerConfig::remoteSwitch;
    if (remote != nullptr && dorvan::ToUtf8(remote) == Literals::kQuickLoginSwitch)
    {
        if (quickButton != nullptr)
            quickButton->SetActive(true);
    }
    else
    {
        if (quickButton != nullptr)
            quickButton->SetActive(false);
        // With quick login off, the register button moves to its other position, also in a scene
        // that has no quick button at all.
        registerButton->GetTransform()->SetLocalPosition({Literals::kMovedButtonX, Literals::kMovedButtonY, 0.0f});
    }
}

// Both levels are switched on: the root may have been turned off by HideLogin or ShowPopup, and
// the window by OpenRegistration.
void LoginPanel::ShowLogin()
{
    dorvan::NullCheck(root)->SetActive(true);
    dorvan::NullCheck(loginWindow)->SetActive(true);
}

// Turns off the root alone; the windows beneath keep their own active flags.
void LoginPanel::HideLogin()
{
    dorvan::NullCheck(root)->SetActive(false);
}

// Both texts must reach the minimum length before a request goes out. If either is too short, the
// rule message appears and nothing is sent.
void LoginPanel::Login()
{
    const std::string account = InputText(accountInput);
    const std::string password = InputText(passwordInput);
    if (LongEnough(account, Literals::kMinCredentialLength) && LongEnough(password, Literals::kMinCredentialLength))
        dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request03(account, password);
    else
        ShowMessage(Literals::kLoginRuleMessage);
}

// Takes the same path as Login but with two fixed texts, so the input fields are neither read nor
// changed. It has its own message for a failed length test.
void LoginPanel::QuickLogin()
{
    const std::string account = Literals::kQuickLoginAccount;
    const std::string password = Literals::kQuickLoginPassword;
    if (LongEnough(account, Literals::kMinCredentialLength) && LongEnough(password, Literals::kMinCredentialLength))
        dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request03(account, password);
    else
        ShowMessage(Literals::kQuickLoginMessage);
}

// Swaps the two windows under the same root, and CloseRegistration swaps them back. The tween is
// replayed once the window is active, so the opening animation runs on each visit.
void LoginPanel::OpenRegistration()
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(Literals::kRegistrationLogLine));
    dorvan::NullCheck(loginWindow)->SetActive(false);
    dorvan::NullCheck(registerWindow)->SetActive(true);
    ReplayTween(registerWindow);
}

void LoginPanel::CloseRegistration()
{
    dorvan::NullCheck(loginWindow)->SetActive(true);
    dorvan::NullCheck(registerWindow)->SetActive(false);
}

// The popup is shown first: if there is no instance the call raises before the root is hidden, and
// the panel stays on screen.
void LoginPanel::ShowPopup()
{
    dorvan::NullCheck(SimplePopup::Instance)->Show();
    dorvan::NullCheck(root)->SetActive(false);
}

// Runs its tests in order and stops at the first failure with one message, before any request is
// sent or the countdown starts. The first test joins three rules, so a phone and password of
// sufficient length with a differing confirmation still give the input rule message. Texts that
// pass it must then also form a valid phone number.
void LoginPanel::RequestCode()
{
    const std::string phone = InputText(phoneInput);
    const std::string password = InputText(newPasswordInput);
    const std::string confirmed = InputText(confirmPasswordInput);
    if (!LongEnough(phone, Literals::kMinCredentialLength) || !LongEnough(password, Literals::kMinCredentialLength) ||
        password != confirmed)
    {
        ShowMessage(Literals::kInputRuleMessage);
        return;
    }
    if (phone.empty())
    {
        ShowMessage(Literals::kMissingNumberMessage);
        return;
    }
    if (!IsPhoneNumber(phone))
    {
        ShowMessage(Literals::kInvalidNumberMessage);
        return;
    }
    // Comes before the countdown fields are set, so a missing SmsVerifyPanel raises and leaves the
    // countdown as it was.
    dorvan::NullCheck(SmsVerifyPanel::Instance)->RequestCode(dorvan::NewStringUtf8(phone));
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(std::string(Literals::kCodeRequestLogPrefix) + phone));
    // Asking again while a countdown runs moves the start to now, which gives the full length
    // again.
    countdownStart = VornaEngine::Time::GetRealtimeSinceStartup();
    countdownRunning = true;
}

void LoginPanel::CompleteRegistration()
{
    // The server takes the number as the account and again as the phone.
    const std::string phone = InputText(phoneInput);
    // The password that is sent is taken from the confirmation field.
    const std::string confirmed = InputText(confirmPasswordInput);
    dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request04(phone, confirmed, phone);
    // The message and the return to the login window follow directly; no result of the request is
    // looked at here.
    ShowMessage(Literals::kRegistrationMessage);
    CloseRegistration();
}

void LoginPanel::Update()
{
    if (!countdownRunning)
        return;
    // The time left is derived from the real-time clock: a length of 60 started at 200 leaves 15
    // at 245. Nothing is drawn until RequestCode has set countdownRunning.
    countdownLeft = countdownLength - (VornaEngine::Time::GetRealtimeSinceStartup() - countdownStart);
    // At exactly zero the done text already replaces the seconds, so no negative number reaches
    // this label.
    SetLabelText(countdownLabel, countdownLeft <= 0.0f
                                     ? std::string(Literals::kCountdownDoneText)
                                     : Literals::kRegisterCountdownPrefix + WholeSeconds(countdownLeft) +
                                           Literals::kRegisterCountdownSuffix);
}

// The lookup happens here rather than in Start, so Show and Hide can be used by the Start methods
// of other objects once Awake has run.
void WaitingIndicator::Awake()
{
    Instance = this;
    root = FindUnderUiRoot(Literals::kWaitingIndicatorPath);
}

void WaitingIndicator::Show()
{
    dorvan::NullCheck(root)->SetActive(true);
}

void WaitingIndicator::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

void WaitingMask::Awake()
{
    Instance = this;
    // This is the path LoginPanel uses for its root, so showing the mask switches on the same
    // object that HideLogin switches off.
    mask = FindUnderUiRoot(Literals::kLoginRootPath);
    // Found by the same path as WaitingIndicator's root, so both classes act on one shared object
    // and the last call decides its state.
    indicator = FindUnderUiRoot(Literals::kWaitingIndicatorPath);
}

void WaitingMask::Show()
{
    dorvan::NullCheck(mask)->SetActive(true);
    dorvan::NullCheck(indicator)->SetActive(true);
}

void WaitingMask::Hide()
{
    dorvan::NullCheck(mask)->SetActive(false);
}

// Lists the members under the names the runtime knows them by; a field or method added to the
// class needs its own entry here to be reachable by name.
DORVAN_DEFINE_CLASS(LoginPanel, "", "LoginPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&LoginPanel::Ctor>();
    c.StaticField("Instance", &LoginPanel::Instance);
    c.Field("root", &LoginPanel::root);
    c.Field("loginWindow", &LoginPanel::loginWindow);
    c.Field("accountInput", &LoginPanel::accountInput);
    c.Field("passwordInput", &LoginPanel::passwordInput);
    c.Field("loginButton", &LoginPanel::loginButton);
    c.Field("registerButton", &LoginPanel::registerButton);
    c.Field("quickButton", &LoginPanel::quickButton);
    c.Field("helpButton", &LoginPanel::helpButton);
    c.Field("registerWindow", &LoginPanel::registerWindow);
    c.Field("phoneInput", &LoginPanel::phoneInput);
    c.Field("newPasswordInput", &LoginPanel::newPasswordInput);
    c.Field("confirmPasswordInput", &LoginPanel::confirmPasswordInput);
    c.Field("codeInput", &LoginPanel::codeInput);
    c.Field("nameInput", &LoginPanel::nameInput);
    c.Field("codeButton", &LoginPanel::codeButton);
    c.Field("backButton", &LoginPanel::backButton);
    c.Field("countdownLabel", &LoginPanel::countdownLabel);
    c.Field("countdownRunning", &LoginPanel::countdownRunning);
    c.Field("countdownStart", &LoginPanel::countdownStart);
    c.Field("countdownLeft", &LoginPanel::countdownLeft);
    c.Field("countdownLength", &LoginPanel::countdownLength);
    c.Method<&LoginPanel::Awake>("Awake");
    c.Method<&LoginPanel::Start>("Start");
    c.Method<&LoginPanel::Update>("Update");
    c.Method<&LoginPanel::ShowLogin>("ShowLogin");
    c.Method<&LoginPanel::HideLogin>("HideLogin");
    c.Method<&LoginPanel::Login>("Login");
    c.Method<&LoginPanel::QuickLogin>("QuickLogin");
    c.Method<&LoginPanel::OpenRegistration>("OpenRegistration");
    c.Method<&LoginPanel::CloseRegistration>("CloseRegistration");
    c.Method<&LoginPanel::ShowPopup>("ShowPopup");
    c.Method<&LoginPanel::RequestCode>("RequestCode");
    c.Method<&LoginPanel::CompleteRegistration>("CompleteRegistration");
    c.Method<&LoginPanel::OnLoginClicked>("OnLoginClicked");
    c.Method<&LoginPanel::OnQuickClicked>("OnQuickClicked");
    c.Method<&LoginPanel::OnRegisterClicked>("OnRegisterClicked");
    c.Method<&LoginPanel::OnHelpClicked>("OnHelpClicked");
    c.Method<&LoginPanel::OnCodeClicked>("OnCodeClicked");
    c.Method<&LoginPanel::OnBackClicked>("OnBackClicked");
}

DORVAN_DEFINE_CLASS(WaitingIndicator, "", "WaitingIndicator", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&WaitingIndicator::Ctor>();
    c.StaticField("Instance", &WaitingIndicator::Instance);
    c.Field("root", &WaitingIndicator::root);
    c.Method<&WaitingIndicator::Awake>("Awake");
    c.Method<&WaitingIndicator::Show>("Show");
    c.Method<&WaitingIndicator::Hide>("Hide");
}

DORVAN_DEFINE_CLASS(WaitingMask, "", "WaitingMask", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&WaitingMask::Ctor>();
    c.StaticField("Instance", &WaitingMask::Instance);
    c.Field("mask", &WaitingMask::mask);
    c.Field("indicator", &WaitingMask::indicator);
    c.Method<&WaitingMask::Awake>("Awake");
    c.Method<&WaitingMask::Show>("Show");
    c.Method<&WaitingMask::Hide>("Hide");
}
}  // namespace FarmGame
