/*
 * Shows a player's details and lets them be edited through three dialogs. Start finds the widgets
 * by path and wires the clicks, so it has to run before the other methods touch them. Incoming
 * values arrive through the SetLine methods, SetMaskedValue and AddEntry, which write to the
 * widgets and in some cases also keep the text in a static. Edits leave the other way: a dialog's
 * input is read, checked where needed and passed to SendProfileUpdate. RequestCode hands the phone
 * number to SmsVerifyPanel and starts a countdown that Update redraws on later frames.
 */
#include "Scripts/Game/Accounts/UserInfoPanel.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerApi.h"

namespace FarmGame
{
using VornaEngine::GameObject;
using Click = Kiru::UIEventRelay::GameObjectHandler;

// Set by Awake, which lets other code reach the panel; a later panel's Awake replaces it.
UserInfoPanel* UserInfoPanel::Instance = nullptr;
// These three are static, so they outlast the panel object. They stay null until SetMaskedValue,
// SetLine2 and SetLine3 respectively have run.
dorvan::String* UserInfoPanel::storedPassword = nullptr;
dorvan::String* UserInfoPanel::storedAccount = nullptr;
dorvan::String* UserInfoPanel::storedLine3 = nullptr;

namespace
{
// A profile update: the field's prefix, the value and the value suffix, the value escaped so that quotes
// or backslashes in a name stay inside it.
void SendProfileUpdate(const char* prefix, const std::string& value)
{
    // All updates end in the same suffix, so the prefix alone tells which field changes. An avatar
    // numbered 12, for example, goes out as kAvatarPrefix, then 12, then kProfileValueSuffix.
    dorvan::NullCheck(GameNet::NetManager::s_Instance)
        ->Request16(prefix + GameNet::EscapePayloadText(value) + Literals::kProfileValueSuffix);
}

Kiru::UITextureWidget* TextureWidgetAt(GameObject* parent, const char* path)
{
    return dorvan::NullCheck(FindChild(parent, path)->GetComponent<Kiru::UITextureWidget>());
}
}  // namespace

void UserInfoPanel::Ctor()
{
    ScriptBehaviour::Ctor();
    countdownSeconds = Literals::kCodeCountdownSeconds;
}

// Looks everything up once and keeps the pointers. The order matters: each root must be found
// before the lookups that search beneath it, and the buttons before AddClick gets them.
void UserInfoPanel::Start()
{
    window = FindUnderUiRoot(Literals::kInfoWindowPath);
    root = FindUnderUiRoot(Literals::kInfoRootPath);
    avatar = TextureWidgetAt(root, Literals::kInfoAvatarPath);
    line1Label = LabelAt(root, Literals::kLine1Path);
    line2Label = LabelAt(root, Literals::kLine2Path);
    line3Label = LabelAt(root, Literals::kLine3Path);
    maskedLabel = LabelAt(root, Literals::kMaskedLinePath);
    line5Label = LabelAt(root, Literals::kLine5Path);
    line4Label = LabelAt(root, Literals::kLine4Path);
    line6Label = LabelAt(root, Literals::kLine6Path);
    line7Label = LabelAt(root, Literals::kLine7Path);
    renameButton = FindChild(root, Literals::kRenameButtonPath);
    passwordButton = FindChild(root, Literals::kPasswordButtonPath);
    avatarButton = FindChild(root, Literals::kAvatarButtonPath);
    // Each dialog has a root, which is switched on and off, and a window inside it, on which the
    // opening tween is replayed.
    renameRoot = FindUnderUiRoot(Literals::kRenameRootPath);
    passwordRoot = FindUnderUiRoot(Literals::kPasswordRootPath);
    avatarRoot = FindUnderUiRoot(Literals::kAvatarRootPath);
    renameWindow = FindChild(renameRoot, Literals::kRenameWindowPath);
    passwordWindow = FindChild(passwordRoot, Literals::kPasswordWindowPath);
    avatarWindow = FindChild(avatarRoot, Literals::kAvatarWindowPath);
    renameInput = InputAt(renameRoot, Literals::kRenameInputPath);
    renameSendButton = FindChild(renameRoot, Literals::kRenameSendPath);
    phoneInput = InputAt(passwordRoot, Literals::kPhoneInputPath);
    codeInput = InputAt(passwordRoot, Literals::kCodeInputPath);
    newPasswordInput = InputAt(passwordRoot, Literals::kNewPasswordInputPath);
    codeButton = FindChild(passwordRoot, Literals::kCodeButtonPath);
    countdownLabel = LabelAt(passwordRoot, Literals::kCountdownLabelPath);
    avatarConfirmButton = FindChild(avatarRoot, Literals::kAvatarConfirmPath);
    avatarPreview = TextureWidgetAt(avatarRoot, Literals::kAvatarPreviewPath);
    avatarList = FindChild(avatarRoot, Literals::kAvatarListPath)->GetComponent<Kiru::UIGrid>();

    AddClick(renameButton, Click::Bind<&UserInfoPanel::OpenRenameDialog>(this));
    AddClick(passwordButton, Click::Bind<&UserInfoPanel::OpenPasswordDialog>(this));
    AddClick(avatarButton, Click::Bind<&UserInfoPanel::OpenAvatarDialog>(this));
    AddClick(renameSendButton, Click::Bind<&UserInfoPanel::SendNewName>(this));
    AddClick(codeButton, Click::Bind<&UserInfoPanel::RequestCode>(this));
    AddClick(avatarConfirmButton, Click::Bind<&UserInfoPanel::SendAvatar>(this));
    // Each dialog's close control, where the scene gives it one.
    const std::pair<GameObject*, Click*> closes[] = {{renameRoot, Click::Bind<&UserInfoPanel::OnRenameCloseClick>(this)},
                                                      {passwordRoot, Click::Bind<&UserInfoPanel::OnPasswordCloseClick>(this)},
                                                      {avatarRoot, Click::Bind<&UserInfoPanel::OnAvatarCloseClick>(this)}};
    // A dialog without the close path is skipped, so it gets no close handler and the others are
    // still wired.
    for (const auto& [dialog, handler] : closes)
        if (GameObject* close = FindOptionalChild(dialog, Literals::kScreenClosePath))
            AddClick(close, handler);
}

void UserInfoPanel::Show()
{
    dorvan::NullCheck(root)->SetActive(true);
    ReplayTween(window);
}

// Hides the panel's own root only; the dialogs have separate roots, which CloseDialogs takes care
// of.
void UserInfoPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

void UserInfoPanel::OpenRenameDialog(GameObject*)
{
    ReplayTween(renameWindow);
    dorvan::NullCheck(renameRoot)->SetActive(true);
}

void UserInfoPanel::CloseRenameDialog()
{
    dorvan::NullCheck(renameRoot)->SetActive(false);
    ClearInput(renameInput);
}

void UserInfoPanel::OpenPasswordDialog(GameObject*)
{
    dorvan::NullCheck(passwordRoot)->SetActive(true);
    ReplayTween(passwordWindow);
}

// Empties all three inputs, so no phone number, code or password typed earlier is there at the
// next opening. The countdown's counting and countdownStart are not touched.
void UserInfoPanel::ClosePasswordDialog()
{
    dorvan::NullCheck(passwordRoot)->SetActive(false);
    ClearInput(phoneInput);
    ClearInput(codeInput);
    ClearInput(newPasswordInput);
}

void UserInfoPanel::OpenAvatarDialog(GameObject*)
{
    dorvan::NullCheck(avatarRoot)->SetActive(true);
    ReplayTween(avatarWindow);
}

void UserInfoPanel::CloseAvatarDialog()
{
    dorvan::NullCheck(avatarRoot)->SetActive(false);
}

void UserInfoPanel::CloseDialogs()
{
    // A scene without one of them has none of it to close.
    if (renameRoot != nullptr)
        CloseRenameDialog();
    if (passwordRoot != nullptr)
        ClosePasswordDialog();
    if (avatarRoot != nullptr)
        CloseAvatarDialog();
}

// An empty name sends nothing, yet the dialog closes either way. The name is copied into a local
// string first, since closing clears the input.
void UserInfoPanel::SendNewName(GameObject*)
{
    const std::string name = InputText(renameInput);
    if (!name.empty())
        SendProfileUpdate(Literals::kRenamePrefix, name);
    CloseRenameDialog();
}

// Asks for a text-message code and starts the countdown. Both checks return before anything is
// sent, so a rejected number leaves a running countdown as it was.
void UserInfoPanel::RequestCode(GameObject*)
{
    const std::string phone = InputText(phoneInput);
    if (phone.empty())
    {
        ShowMessage(Literals::kPhoneMissingText);
        return;
    }
    if (!IsPhoneNumber(phone))
    {
        ShowMessage(Literals::kPhoneInvalidText);
        return;
    }
    dorvan::NullCheck(SmsVerifyPanel::Instance)->RequestCode(dorvan::NewStringUtf8(phone));
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(std::string(Literals::kCodeRequestLogPrefix) + phone));
    // The clock starts at once, without looking at a reply. A further accepted request overwrites
    // the start time, which gives the full countdown again.
    countdownStart = VornaEngine::Time::GetRealtimeSinceStartup();
    counting = true;
}

// Runs the code countdown and returns at once while counting is false. The time left is worked out
// afresh from the clock, not added up per frame, so uneven frames cause no drift.
void UserInfoPanel::Update()
{
    if (!counting)
        return;
    // If countdownSeconds were 60, a start at 100.0 and a clock at 112.5 would give 60 - 12.5 =
    // 47.5, which WholeSeconds turns into the label's text.
    remaining = countdownSeconds - (VornaEngine::Time::GetRealtimeSinceStartup() - countdownStart);
    SetLabelText(countdownLabel, WholeSeconds(remaining));
    // Replaces the number just written, so zero or a negative count is not left on the label.
    if (remaining <= 0.0f)
        SetLabelText(countdownLabel, Literals::kCountdownDoneText);
}

// A password that LongEnough rejects leaves the dialog open with its text in place, so it can be
// corrected. An accepted one is sent, and only the root is hidden; clearing the inputs is up to
// ClosePasswordDialog.
void UserInfoPanel::SubmitNewPassword()
{
    const std::string password = InputText(newPasswordInput);
    if (!LongEnough(password, Literals::kMinCredentialLength))
    {
        ShowMessage(Literals::kPasswordTooShortText);
        return;
    }
    SendProfileUpdate(Literals::kPasswordPrefix, password);
    dorvan::NullCheck(passwordRoot)->SetActive(false);
}

// The choice is carried by the preview's texture, whose name is the avatar number. A texture named
// 12 sends 12, and one with a null name sends 0. Renaming these textures would therefore change
// what is sent.
void UserInfoPanel::SendAvatar(GameObject*)
{
    VornaEngine::Texture* texture = dorvan::NullCheck(dorvan::NullCheck(avatarPreview)->GetMainTexture());
    dorvan::String* name = texture->GetName();
    const int32_t number = name == nullptr ? 0 : dorvan::ParseInt32(name);
    SendProfileUpdate(Literals::kAvatarPrefix, std::to_string(number));
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(std::string(Literals::kAvatarLogPrefix) + std::to_string(number)));
    CloseAvatarDialog();
}

// Puts one texture on both the panel's avatar and the dialog's preview, so confirming straight
// afterwards sends the avatar already shown.
void UserInfoPanel::AddEntry(VornaEngine::Texture* texture)
{
    dorvan::NullCheck(avatar)->SetMainTexture(texture);
    dorvan::NullCheck(avatarPreview)->SetMainTexture(texture);
}

void UserInfoPanel::SetLine1(dorvan::String* text)
{
    dorvan::NullCheck(line1Label)->set_text(text);
}

// Besides the label, the text goes to storedAccount, where it can still be read after the panel is
// gone. The static holds the same string object, not a copy.
void UserInfoPanel::SetLine2(dorvan::String* text)
{
    dorvan::NullCheck(line2Label)->set_text(text);
    storedAccount = text;
}

void UserInfoPanel::SetLine3(dorvan::String* text)
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(std::string(Literals::kLine3LogPrefix) + dorvan::ToUtf8(text)));
    dorvan::NullCheck(line3Label)->set_text(text);
    storedLine3 = text;
}

void UserInfoPanel::SetLine4(dorvan::String* text)
{
    dorvan::NullCheck(line4Label)->set_text(text);
}

void UserInfoPanel::SetLine5(dorvan::String* text)
{
    dorvan::NullCheck(line5Label)->set_text(text);
}

void UserInfoPanel::SetLine6(dorvan::String* text)
{
    dorvan::NullCheck(line6Label)->set_text(text);
}

void UserInfoPanel::SetLine7(dorvan::String* text)
{
    dorvan::NullCheck(line7Label)->set_text(text);
}

// Shows the password as mask text and keeps the real one. The label gets one kMaskText for each
// unit of Length, so a password of length 8 shows eight of them: its length stays visible, its
// content does not.
void UserInfoPanel::SetMaskedValue(dorvan::String* password)
{
    // Emptied before the null check, so a null password does not leave the previous mask on
    // display.
    dorvan::NullCheck(maskedLabel)->set_text(dorvan::NewString(u""));
    dorvan::NullCheck(password);
    std::u16string masked;
    for (int32_t i = 0; i < password->Length(); ++i)
        masked += Kiru::UIInput::kMaskText;
    maskedLabel->set_text(dorvan::NewString(masked));
    storedPassword = password;
    RememberCredential(Literals::kPasswordKey, dorvan::ToUtf8(password));
}

// Makes the class known to the runtime by name, with the fields in the header's order. The names
// are plain strings, so renaming a member leaves its string as it was. CloseDialogs has no entry.
DORVAN_DEFINE_CLASS(UserInfoPanel, "", "UserInfoPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&UserInfoPanel::Ctor>();
    c.StaticField("Instance", &UserInfoPanel::Instance);
    c.StaticField("storedPassword", &UserInfoPanel::storedPassword);
    c.StaticField("storedAccount", &UserInfoPanel::storedAccount);
    c.StaticField("storedLine3", &UserInfoPanel::storedLine3);
    c.Field("window", &UserInfoPanel::window);
    c.Field("root", &UserInfoPanel::root);
    c.Field("avatar", &UserInfoPanel::avatar);
    c.Field("line1Label", &UserInfoPanel::line1Label);
    c.Field("line2Label", &UserInfoPanel::line2Label);
    c.Field("line3Label", &UserInfoPanel::line3Label);
    c.Field("maskedLabel", &UserInfoPanel::maskedLabel);
    c.Field("line5Label", &UserInfoPanel::line5Label);
    c.Field("line4Label", &UserInfoPanel::line4Label);
    c.Field("line6Label", &UserInfoPanel::line6Label);
    c.Field("line7Label", &UserInfoPanel::line7Label);
    c.Field("renameButton", &UserInfoPanel::renameButton);
    c.Field("passwordButton", &UserInfoPanel::passwordButton);
    c.Field("avatarButton", &UserInfoPanel::avatarButton);
    c.Field("renameWindow", &UserInfoPanel::renameWindow);
    c.Field("passwordWindow", &UserInfoPanel::passwordWindow);
    c.Field("avatarWindow", &UserInfoPanel::avatarWindow);
    c.Field("renameRoot", &UserInfoPanel::renameRoot);
    c.Field("renameInput", &UserInfoPanel::renameInput);
    c.Field("renameSendButton", &UserInfoPanel::renameSendButton);
    c.Field("passwordRoot", &UserInfoPanel::passwordRoot);
    c.Field("phoneInput", &UserInfoPanel::phoneInput);
    c.Field("codeInput", &UserInfoPanel::codeInput);
    c.Field("newPasswordInput", &UserInfoPanel::newPasswordInput);
    c.Field("codeButton", &UserInfoPanel::codeButton);
    c.Field("countdownLabel", &UserInfoPanel::countdownLabel);
    c.Field("avatarRoot", &UserInfoPanel::avatarRoot);
    c.Field("avatarConfirmButton", &UserInfoPanel::avatarConfirmButton);
    c.Field("avatarPreview", &UserInfoPanel::avatarPreview);
    c.Field("avatarList", &UserInfoPanel::avatarList);
    c.Field("counting", &UserInfoPanel::counting);
    c.Field("countdownStart", &UserInfoPanel::countdownStart);
    c.Field("remaining", &UserInfoPanel::remaining);
    c.Field("countdownSeconds", &UserInfoPanel::countdownSeconds);
    c.Method<&UserInfoPanel::Awake>("Awake");
    c.Method<&UserInfoPanel::Start>("Start");
    c.Method<&UserInfoPanel::Update>("Update");
    c.Method<&UserInfoPanel::Show>("Show");
    c.Method<&UserInfoPanel::Hide>("Hide");
    c.Method<&UserInfoPanel::OpenRenameDialog>("OpenRenameDialog");
    c.Method<&UserInfoPanel::CloseRenameDialog>("CloseRenameDialog");
    c.Method<&UserInfoPanel::OpenPasswordDialog>("OpenPasswordDialog");
    c.Method<&UserInfoPanel::ClosePasswordDialog>("ClosePasswordDialog");
    c.Method<&UserInfoPanel::OpenAvatarDialog>("OpenAvatarDialog");
    c.Method<&UserInfoPanel::CloseAvatarDialog>("CloseAvatarDialog");
    c.Method<&UserInfoPanel::OnRenameCloseClick>("OnRenameCloseClick");
    c.Method<&UserInfoPanel::OnPasswordCloseClick>("OnPasswordCloseClick");
    c.Method<&UserInfoPanel::OnAvatarCloseClick>("OnAvatarCloseClick");
    c.Method<&UserInfoPanel::SendNewName>("SendNewName");
    c.Method<&UserInfoPanel::RequestCode>("RequestCode");
    c.Method<&UserInfoPanel::SubmitNewPassword>("SubmitNewPassword");
    c.Method<&UserInfoPanel::SendAvatar>("SendAvatar");
    c.Method<&UserInfoPanel::AddEntry>("AddEntry");
    c.Method<&UserInfoPanel::SetLine1>("SetLine1");
    c.Method<&UserInfoPanel::SetLine2>("SetLine2");
    c.Method<&UserInfoPanel::SetLine3>("SetLine3");
    c.Method<&UserInfoPanel::SetLine4>("SetLine4");
    c.Method<&UserInfoPanel::SetLine5>("SetLine5");
    c.Method<&UserInfoPanel::SetLine6>("SetLine6");
    c.Method<&UserInfoPanel::SetLine7>("SetLine7");
    c.Method<&UserInfoPanel::SetMaskedValue>("SetMaskedValue");
}
}  // namespace FarmGame
