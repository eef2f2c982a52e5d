/*
 * Collects eight text inputs, checks the third against the fourth and for length, and sends them
 * in one server request. Start finds the widgets and must run before Open or Send, which raise on
 * a null root or input. Open shows the form with the stored account in the first input, and Send
 * stops at the first failed check with a message, leaving the inputs as they are. Send does not
 * close the form itself; Close does that.
 */
#include "Scripts/Game/Accounts/ProfileFormPanel.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Game/Accounts/LoginPanel.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Network/Client/NetManager.h"

#include <string>

namespace FarmGame
{
using VornaEngine::GameObject;
using Click = Kiru::UIEventRelay::GameObjectHandler;

ProfileFormPanel* ProfileFormPanel::Instance = nullptr;

void ProfileFormPanel::Ctor()
{
    ScriptBehaviour::Ctor();
    countdownLength = Literals::kCodeCountdownSeconds;
}

void ProfileFormPanel::Start()
{
    root = FindUnderUiRoot(Literals::kProfileFormRoot);
    window = FindChild(root, Literals::kProfileFormWindow);
    sendButton = FindChild(root, Literals::kProfileFormSend);
    // Input n is paired with path n - 1 of kProfileFormInputs. Send picks values by the same
    // positions, so a change of order here changes what is sent.
    Kiru::UIInput** inputs[8] = {&input1, &input2, &input3, &input4, &input5, &input6, &input7, &input8};
    for (int i = 0; i < 8; ++i)
        *inputs[i] = InputAt(root, Literals::kProfileFormInputs[i]);
    caption = LabelAt(root, Literals::kProfileFormLabel);
    countdownLabel = LabelAt(root, Literals::kProfileFormCountdown);
    AddClick(sendButton, Click::Bind<&ProfileFormPanel::Send>(this));
}

void ProfileFormPanel::Update()
{
    // Like the login screen's countdown; nothing in this form starts it.
    if (!countdownRunning)
        return;
    // With a length of 60, a start at 100 and the clock at 112.4, 47.6 is left and the label shows
    // 48. Below half a second it shows 0, and the done text replaces it once nothing is left.
    countdownLeft = countdownLength - (VornaEngine::Time::GetRealtimeSinceStartup() - countdownStart);
    SetLabelText(countdownLabel, countdownLeft <= 0.0f ? std::string(Literals::kCountdownDoneText)
                                                       : WholeSeconds(countdownLeft));
}

void ProfileFormPanel::Open()
{
    dorvan::NullCheck(root)->SetActive(true);
    ReplayTween(window);
    dorvan::String* account = UserInfoPanel::storedAccount;
    // Only the first input is refilled on opening; the other seven keep what was typed before. A
    // null account becomes an empty text.
    dorvan::NullCheck(input1)->SetValue(account != nullptr ? account : dorvan::NewString(u""));
}

void ProfileFormPanel::Close()
{
    dorvan::NullCheck(root)->SetActive(false);
}

void ProfileFormPanel::Send(GameObject*)
{
    // All eight are read before any check, so the checks and the request work on the same values.
    const std::string values[8] = {InputText(input1), InputText(input2), InputText(input3), InputText(input4),
                                   InputText(input5), InputText(input6), InputText(input7), InputText(input8)};
    // Two empty entries are equal and pass this test; the length check below is the one that
    // judges them.
    if (values[2] != values[3])
    {
        ShowMessage(Literals::kFormMismatchMessage);
        return;
    }
    // Testing one of the two is enough, since they are known to be equal here.
    if (!LongEnough(values[2], Literals::kMinCredentialLength))
    {
        ShowMessage(Literals::kFormTooShortMessage);
        return;
    }
    // The arguments do not follow the order of the form: inputs 1, 6, 3, 2, 7, then the fixed
    // kProfileFormValue, then 5 and 8. Input 4 serves only for the comparison and is not sent.
    dorvan::NullCheck(GameNet::NetManager::s_Instance)
        ->Request07(values[0], values[5], values[2], values[1], values[6], Literals::kProfileFormValue, values[4],
                    values[7]);
    // Reached only when the request was made; the early returns above leave the indicator as it
    // was.
    dorvan::NullCheck(WaitingIndicator::Instance)->Hide();
}

DORVAN_DEFINE_CLASS(ProfileFormPanel, "", "ProfileFormPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ProfileFormPanel::Ctor>();
    c.StaticField("Instance", &ProfileFormPanel::Instance);
    c.Field("root", &ProfileFormPanel::root);
    c.Field("window", &ProfileFormPanel::window);
    c.Field("sendButton", &ProfileFormPanel::sendButton);
    c.Field("input1", &ProfileFormPanel::input1);
    c.Field("input2", &ProfileFormPanel::input2);
    c.Field("caption", &ProfileFormPanel::caption);
    c.Field("input3", &ProfileFormPanel::input3);
    c.Field("input4", &ProfileFormPanel::input4);
    c.Field("input5", &ProfileFormPanel::input5);
    c.Field("input6", &ProfileFormPanel::input6);
    c.Field("input7", &ProfileFormPanel::input7);
    c.Field("input8", &ProfileFormPanel::input8);
    c.Field("countdownLabel", &ProfileFormPanel::countdownLabel);
    c.Field("countdownStart", &ProfileFormPanel::countdownStart);
    c.Field("countdownLeft", &ProfileFormPanel::countdownLeft);
    c.Field("countdownLength", &ProfileFormPanel::countdownLength);
    c.Field("countdownRunning", &ProfileFormPanel::countdownRunning);
    c.Method<&ProfileFormPanel::Awake>("Awake");
    c.Method<&ProfileFormPanel::Start>("Start");
    c.Method<&ProfileFormPanel::Update>("Update");
    c.Method<&ProfileFormPanel::Open>("Open");
    c.Method<&ProfileFormPanel::Close>("Close");
    c.Method<&ProfileFormPanel::Send>("Send");
}
}  // namespace FarmGame
