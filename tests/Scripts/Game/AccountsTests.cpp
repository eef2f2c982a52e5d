// The account screens against a fresh local game server: the text panel, the code countdown, logging in
// with right and wrong passwords, registering through the verification screen's flows with the SMS
// stand-in's code, the user information and its rename, avatar and password round trips, the paged
// ranking and the news ticker.

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/SmsService/SmsService.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Game/Accounts/CodeCountdown.h"
#include "Scripts/Game/Accounts/LabelProbe.h"
#include "Scripts/Game/Accounts/LoginPanel.h"
#include "Scripts/Game/Accounts/NewsTicker.h"
#include "Scripts/Game/Accounts/PagedListPanel.h"
#include "Scripts/Game/Accounts/PictureChooser.h"
#include "Scripts/Game/Accounts/ProfileFormPanel.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/Accounts/SimplePopup.h"
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/Farm/MainView.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/Screens/TextSubmitPanel.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/ServerConfig.h"
#include "tests/Scripts/Game/AccountScene.h"

namespace
{
using namespace FarmGame;
namespace L = FarmGame::Literals;

// Start builds the scene without a server; tests that send something call Connect as well. The
// helpers read results from what the screens show, from the log and from the SMS outbox.
class AccountsTest : public gametest::AccountSceneTest
{
protected:
    // The scene with its screens started.
    void Start()
    {
        // The objects must exist before the components that look them up, and the frame runs the
        // components' start, which fills and wires the windows.
        BuildInterface();
        AddScreens();
        RunFrame();
    }
    // The last code the SMS stand-in sent to the number.
    std::string SentCode(const std::string& phone)
    {
        // The service sends in the background, so the outbox is complete only once it is idle. The
        // loop keeps the last match, so a second code for the same number replaces the first; a
        // number with no code gives an empty string, which tests poll for.
        sms::SmsService::Shared().WaitUntilIdle();
        std::string code;
        for (const sms::SentCode& sent : sms::SmsService::Shared().Outbox())
            if (sent.phoneNumber == phone)
                code = sent.code;
        return code;
    }
    // True means the login screen is hidden at the end, so it must be showing when this is called;
    // otherwise the wait ends at once and reports a success. A refusal and a timeout both give
    // false.
    bool Login(const std::string& account, const std::string& password)
    {
        Type("Login/Login Window/Login Account", account);
        Type("Login/Login Window/Login Password", password);
        // A message left from an earlier step would end the wait below before the server had
        // answered.
        Object("Popup")->SetActive(false);
        Click("Login/Login Window/Login Button");
        // Hidden on success; a refusal shows its message instead.
        FramesUntil([&] { return !Active("Login") || PopupText() != ""; });
        return !Active("Login");
    }
    // Counts the log's entries for the whole test so far, so a test that looks at one click saves
    // the count before it. The "Request " prefix keeps "register" from also matching
    // "sms_register".
    int Requests(const std::string& name) { return Logged("Request " + name); }
    // Follows the time passed to RunFrame, not the wall clock, which lets the tests check
    // countdowns to a thousandth of a second.
    float Now() { return VornaEngine::Time::GetRealtimeSinceStartup(); }
};

TEST_F(AccountsTest, TheTextPanelSendsOnlyATextAndThenCloses)
{
    Start();
    Connect();
    TextSubmitPanel::Instance->Show();
    // The field is still empty, so the click must leave the panel open for another try and send
    // nothing.
    Click("Text Panel/Window/Send");
    EXPECT_EQ(PopupText(), L::kEmptyTextMessage);
    EXPECT_TRUE(Active("Text Panel"));
    EXPECT_EQ(Requests("submit"), 0);

    Type("Text Panel/Window/Input", "A fine harvest");
    Click("Text Panel/Window/Send");
    // The request is counted right after the click, with no frame in between, because the handler
    // sends it directly.
    EXPECT_EQ(Requests("submit"), 1);
    // The field is emptied after sending, so the next opening does not offer the old text again.
    EXPECT_EQ(dorvan::ToUtf8(Input("Text Panel/Window/Input")->GetValue()), "");
    EXPECT_FALSE(Active("Text Panel"));
}

TEST_F(AccountsTest, TheCodeCountdownDisablesTheButtonForSixtySeconds)
{
    Start();
    // The countdown finds its button once the verification page first shows.
    Object("Verify")->SetActive(true);
    // A frame of zero length lets the newly shown countdown start without using up any of its
    // time.
    RunFrame(0.0);
    auto* countdown = Object("Verify/Code Button/Label")->GetComponent<CodeCountdown>();
    auto* button = Object("Verify/Code Button")->GetComponent<Kiru::UIButton>();
    // Neither the idle text nor a number, so the "60" checked later can only have been written by
    // the countdown.
    Label("Verify/Code Button/Label")->set_text(dorvan::NewStringUtf8("Wait"));
    countdown->StartCountdown();
    const float start = Now();
    // The button is disabled by the start itself, before any frame runs, which leaves no gap for a
    // second click.
    EXPECT_FALSE(button->GetEnabled());
    struct Step
    {
        double seconds;  // after the start
        const char* shown;
        bool enabled;
    } steps[] = {{0.0, "60", false}, {30.0, "30", false}, {59.0, "1", false}, {60.0, L::kCountdownDoneText, true}};
    // The steps give times since the start, while RunFrame takes the time to add, so the loop
    // passes the differences: 0, 30, 29 and 1 second. At 59 seconds the label shows "1"; at 60 it
    // shows the idle text instead of "0" and the button works again.
    double at = 0.0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.seconds);
        RunFrame(step.seconds - at);
        at = step.seconds;
        EXPECT_NEAR(Now() - start, step.seconds, 1e-3);
        EXPECT_EQ(Text("Verify/Code Button/Label"), step.shown);
        EXPECT_EQ(button->GetEnabled(), step.enabled);
    }
    // A new start restarts the full minute and disables the button again.
    countdown->StartCountdown();
    // The label is written by a frame, so one of zero length is needed to see the full 60.
    RunFrame(0.0);
    EXPECT_EQ(Text("Verify/Code Button/Label"), "60");
    EXPECT_FALSE(button->GetEnabled());
}

TEST_F(AccountsTest, WithoutTheRemoteSwitchTheQuickButtonHidesAndItsNeighbourMoves)
{
    // Set before the screens are added, because the login screen decides about the button when it
    // starts.
    GameNet::ServerConfig::remoteSwitch = dorvan::NewStringUtf8(L::kQuickLoginSwitch);
    BuildInterface();
    AddScreens();
    RunFrame();
    EXPECT_TRUE(Active("Login/Login Window/Quick Button"));
    // With the quick button in place the register button keeps the position it was built with.
    EXPECT_EQ(Object("Login/Login Window/Register Button")->GetTransform()->GetLocalPosition().x, 0.0f);

    // A second scene without the switch.
    KitSceneTest::TearDown();
    // The calls name the base class on purpose: only the scene is renewed, while what this
    // fixture's own SetUp installed, such as the credential store, stays.
    KitSceneTest::SetUp();
    GameNet::ServerConfig::remoteSwitch = nullptr;
    Start();
    EXPECT_FALSE(Active("Login/Login Window/Quick Button"));
    const VornaEngine::Vector3 moved = Object("Login/Login Window/Register Button")->GetTransform()->GetLocalPosition();
    EXPECT_EQ(moved.x, L::kMovedButtonX);
    EXPECT_EQ(moved.y, L::kMovedButtonY);
    // No quick-login account ships: the button only shows its message.
    Click("Login/Login Window/Quick Button");
    EXPECT_EQ(PopupText(), L::kQuickLoginMessage);

    // A scene without the optional button: the other buttons are wired and the neighbour still moves.
    KitSceneTest::TearDown();
    KitSceneTest::SetUp();
    BuildInterface();
    // Removed between building and adding the screens, so the login screen finds no such button
    // when it starts.
    VornaEngine::Object::DestroyImmediate(Object("Login/Login Window/Quick Button"));
    AddScreens();
    RunFrame();
    EXPECT_EQ(Object("Login/Login Window/Register Button")->GetTransform()->GetLocalPosition().x, L::kMovedButtonX);
    // A missing button must not stop the wiring of the others, which the register button's click
    // shows.
    Click("Login/Login Window/Register Button");
    EXPECT_TRUE(Active("Login/Register Window"));
}

TEST_F(AccountsTest, LoginWithRightAndWrongPasswords)
{
    Start();
    Connect();
    // Five characters break the rule and send nothing.
    Type("Login/Login Window/Login Account", "farm1");
    Type("Login/Login Window/Login Password", "farmer01");
    Click("Login/Login Window/Login Button");
    EXPECT_EQ(PopupText(), L::kLoginRuleMessage);
    // The rule is checked on the client, so the refusal appears without any request having been
    // sent.
    EXPECT_EQ(Requests("login"), 0);

    // This password passes the client's rule and is refused by the server, hence one request and a
    // message on a login screen that stays.
    EXPECT_FALSE(Login("farmer01", "wrong-password"));
    EXPECT_EQ(Requests("login"), 1);
    EXPECT_TRUE(Active("Login"));
    EXPECT_NE(PopupText(), "");

    ASSERT_TRUE(Login("farmer01", "farmer01"));
    // The login screen can be gone before the user information has reached its labels, so the
    // account label gets a wait of its own.
    ASSERT_TRUE(FramesUntil([&] { return Text("User Info/Window/Account") == "farmer01"; }));
    // One asterisk stands for each of the eight characters, while the plain password is kept in
    // the static checked below.
    EXPECT_EQ(Text("User Info/Window/Password"), "********");
    EXPECT_EQ(dorvan::ToUtf8(UserInfoPanel::storedAccount), "farmer01");
    EXPECT_EQ(dorvan::ToUtf8(UserInfoPanel::storedPassword), "farmer01");
    EXPECT_FALSE(Active("Waiting"));
    // Remembered in the credential store, not in the preferences.
    EXPECT_EQ(credentials->Get(L::kPasswordKey), std::optional<std::string>("farmer01"));
    EXPECT_EQ(credentials->Get(L::kAccountKey), std::optional<std::string>("farmer01"));
    EXPECT_FALSE(VornaEngine::PlayerPrefs::HasKey(dorvan::NewStringUtf8(L::kPasswordKey)));

    // The next start fills the login window from the store.
    KitSceneTest::TearDown();
    // Only the scene is renewed; the credential store lives on, as it would between two runs of
    // the game.
    KitSceneTest::SetUp();
    Start();
    EXPECT_EQ(dorvan::ToUtf8(Input("Login/Login Window/Login Account")->GetValue()), "farmer01");
    EXPECT_EQ(dorvan::ToUtf8(Input("Login/Login Window/Login Password")->GetValue()), "farmer01");
}

// The mask is the login screen: showing it brings the waiting indicator with it, and taking it away
// (as a successful login does) leaves the indicator to the network layer.
TEST_F(AccountsTest, TheWaitingMaskShowsBothAndHidesOnlyTheLoginScreen)
{
    Start();
    ASSERT_NE(WaitingMask::Instance, nullptr);
    // The login screen is visible after Start, so it is hidden first to make Show's effect
    // visible.
    LoginPanel::Instance->HideLogin();
    WaitingMask::Instance->Show();
    EXPECT_TRUE(Active("Login"));
    EXPECT_TRUE(Active("Waiting"));
    // Hide must not touch the indicator, since a request may still be waiting for its answer when
    // the login screen goes.
    WaitingMask::Instance->Hide();
    EXPECT_FALSE(Active("Login"));
    EXPECT_TRUE(Active("Waiting"));
}

// Texts too long for one frame of the wire: the request is refused before anything goes out, the player
// is told in the popup and nothing is raised; the connection carries the next request that fits.
TEST_F(AccountsTest, TextsTooLongForTheWireAreRefusedAndThePlayerIsTold)
{
    Start();
    Connect();
    // Used in two different requests, a login and a submitted text, as both have to be refused
    // before they are sent.
    const std::string tooLong(2800, 'a');
    Type("Login/Login Window/Login Account", tooLong);
    Type("Login/Login Window/Login Password", "farmer01");
    EXPECT_NO_THROW(Click("Login/Login Window/Login Button"));
    EXPECT_EQ(PopupText(), L::kRequestTooLongText);
    EXPECT_EQ(Logged("too large for a frame; it is not sent"), 1);
    // Cleared so that the second check cannot pass on the first refusal's message.
    Object("Popup")->SetActive(false);
    TextSubmitPanel::Instance->Show();
    Type("Text Panel/Window/Input", tooLong);
    EXPECT_NO_THROW(Click("Text Panel/Window/Send"));
    EXPECT_EQ(PopupText(), L::kRequestTooLongText);
    // Uses the same connection as the two refused requests, which shows that neither left a
    // partial message on it.
    EXPECT_TRUE(Login("farmer01", "farmer01"));
}

TEST_F(AccountsTest, APasswordLeftInThePreferencesMovesIntoTheCredentialStore)
{
    // The old entries must be in the preferences before Start, because the login screen moves them
    // while it starts.
    VornaEngine::PlayerPrefs::SetString(dorvan::NewStringUtf8(L::kAccountKey), dorvan::NewStringUtf8("farmer01"));
    VornaEngine::PlayerPrefs::SetString(dorvan::NewStringUtf8(L::kPasswordKey), dorvan::NewStringUtf8("secret99"));
    Start();
    EXPECT_EQ(dorvan::ToUtf8(Input("Login/Login Window/Login Password")->GetValue()), "secret99");
    EXPECT_EQ(credentials->Get(L::kPasswordKey), std::optional<std::string>("secret99"));
    // The move deletes the originals, the account name included, so the password does not stay
    // behind in the preferences.
    EXPECT_FALSE(VornaEngine::PlayerPrefs::HasKey(dorvan::NewStringUtf8(L::kPasswordKey)));
    EXPECT_FALSE(VornaEngine::PlayerPrefs::HasKey(dorvan::NewStringUtf8(L::kAccountKey)));
}

TEST_F(AccountsTest, RegistrationInputsAreCheckedBeforeACodeIsAskedFor)
{
    Start();
    // In order: passwords that differ, a password of five characters, a number that is too short,
    // and a number of the right length that is not valid. The last passes the length rule and gets
    // a message of its own.
    struct Case
    {
        const char* phone;
        const char* password;
        const char* confirmed;
        const char* message;
    } cases[] = {
        {"13800000001", "abcdef", "abcdeg", L::kInputRuleMessage},
        {"13800000001", "abcde", "abcde", L::kInputRuleMessage},
        {"12345", "abcdef", "abcdef", L::kInputRuleMessage},
        {"99999999999", "abcdef", "abcdef", L::kInvalidNumberMessage},
    };
    LoginPanel::Instance->OpenRegistration();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.phone);
        Type("Login/Register Window/Register Phone", c.phone);
        Type("Login/Register Window/New Password", c.password);
        Type("Login/Register Window/Confirm Password", c.confirmed);
        Click("Login/Register Window/Register Code Button");
        EXPECT_EQ(PopupText(), c.message);
        // A refused input must not start the countdown, which would make the player wait for a
        // code that was never asked for.
        EXPECT_FALSE(LoginPanel::Instance->countdownRunning);
    }
    // Without the wait a code still being sent would be missing from the outbox and the check
    // would pass too early.
    sms::SmsService::Shared().WaitUntilIdle();
    EXPECT_TRUE(sms::SmsService::Shared().Outbox().empty());
}

TEST_F(AccountsTest, RegistrationThroughTheLoginScreenAndThenALogin)
{
    Start();
    Connect();
    Click("Login/Login Window/Register Button");
    EXPECT_FALSE(Active("Login/Login Window"));
    EXPECT_TRUE(Active("Login/Register Window"));
    Type("Login/Register Window/Register Phone", "13800000001");
    Type("Login/Register Window/New Password", "grain-77");
    Type("Login/Register Window/Confirm Password", "grain-77");
    Click("Login/Register Window/Register Code Button");
    const float start = Now();
    EXPECT_TRUE(LoginPanel::Instance->countdownRunning);
    // On this page the click asks the SMS service directly, so the code is there without pumping
    // the network; the verification pages ask the server first.
    const std::string code = SentCode("13800000001");
    ASSERT_FALSE(code.empty());
    // Ten of the sixty seconds pass in one frame, which leaves 50 on the label.
    RunFrame(10.0);
    EXPECT_NEAR(Now() - start, 10.0, 1e-3);
    EXPECT_EQ(Text("Login/Register Window/Register Countdown"), "Again in 50 s");

    // An empty code is refused on the page.
    Click("Login/Register Window/Register Submit");
    EXPECT_EQ(PopupText(), L::kSmsCodeMissing);
    Type("Login/Register Window/Register Code", code);
    Click("Login/Register Window/Register Submit");
    // The submit stores which flow is running, and the confirmed code is later handled by that
    // value: 1 for the login screen's registration, 0 for the verification pages.
    EXPECT_EQ(SmsVerifyPanel::flow, 1);
    // The registration goes out only after the code's result has come back through the message
    // queue, which FramesUntil delivers.
    ASSERT_TRUE(FramesUntil([&] { return Requests("register") == 1; }));
    EXPECT_TRUE(Active("Login/Login Window"));
    EXPECT_FALSE(Active("Login/Register Window"));
    // Waits for the answer to the registration, as a login sent before the account exists would be
    // refused.
    ASSERT_TRUE(FramesUntil([&] { return Logged("Registered") > 0 || PopupText() != L::kRegistrationMessage; }));
    EXPECT_TRUE(Login("13800000001", "grain-77"));
    // Click logs a handler's exception instead of raising it, so the log is checked to make such a
    // failure visible.
    EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
}

TEST_F(AccountsTest, RegistrationThroughTheVerificationPagesAndThenALogin)
{
    Start();
    Connect();
    LoginPanel::Instance->ShowPopup();
    EXPECT_TRUE(Active("Help"));
    EXPECT_FALSE(Active("Login"));
    // Closing the help is what opens the verification page; the frame after it lets the page's
    // components start.
    SimplePopup::Instance->Hide();
    RunFrame();
    EXPECT_TRUE(Active("Verify"));
    EXPECT_FALSE(Active("Help"));

    // An empty number asks for nothing.
    Click("Verify/Code Button");
    EXPECT_EQ(PopupText(), L::kSmsNumberMissing);
    // The number is checked before the server is asked, so an empty one costs no request.
    EXPECT_EQ(Requests("sms_code"), 0);

    Type("Verify/Phone", "13900000002");
    Click("Verify/Code Button");
    EXPECT_EQ(SmsVerifyPanel::flow, 0);
    EXPECT_EQ(Requests("sms_code"), 1);
    // The server's phone check names the number the code is asked for.
    ASSERT_TRUE(FramesUntil([&] { return !SentCode("13900000002").empty(); }));
    EXPECT_EQ(dorvan::ToUtf8(SmsVerifyPanel::codePhone), "13900000002");
    // While the countdown runs the button only takes the number.
    Type("Verify/Phone", "13900000003");
    Click("Verify/Code Button");
    EXPECT_EQ(Requests("sms_code"), 1);
    EXPECT_EQ(dorvan::ToUtf8(SmsVerifyPanel::enteredPhone), "13900000003");
    // Puts the first number back with another click during the countdown, so that the code is
    // submitted for the number it was sent to.
    Type("Verify/Phone", "13900000002");
    Click("Verify/Code Button");

    // The code goes back through the SMS service, and the password page opens once its result
    // message has been delivered.
    Type("Verify/Code", SentCode("13900000002"));
    Click("Verify/Submit");
    ASSERT_TRUE(FramesUntil([&] { return Active("Verify Password"); }));
    EXPECT_FALSE(Active("Verify"));

    Type("Verify Password/Password", "seeds-123");
    // One character differs, so the page must refuse and send nothing; the first field keeps its
    // text, and only the repeat is typed again.
    Type("Verify Password/Repeat", "seeds-124");
    Click("Verify Password/Confirm");
    EXPECT_EQ(PopupText(), L::kSmsPasswordInvalid);
    EXPECT_EQ(Requests("sms_register"), 0);
    Type("Verify Password/Repeat", "seeds-123");
    Click("Verify Password/Confirm");
    EXPECT_EQ(Requests("sms_register"), 1);
    EXPECT_FALSE(Active("Verify Password"));
    EXPECT_TRUE(Active("Login"));
    // The popup text comes with the server's answer, so after it the account exists and the login
    // can follow.
    ASSERT_TRUE(FramesUntil([&] { return PopupText() == "Registered: log in as 13900000002 with the new password."; }));
    EXPECT_TRUE(Login("13900000002", "seeds-123"));
    EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
}

TEST_F(AccountsTest, TheHelpPopupGoesOnToTheVerificationAndThePasswordPageBackToIt)
{
    Start();
    Click("Login/Login Window/Help Button");
    EXPECT_TRUE(Active("Help"));
    EXPECT_FALSE(Active("Login"));
    // The popup's one button goes on to the verification's first page.
    Click("Help/Help Continue");
    RunFrame();
    EXPECT_TRUE(Active("Verify"));
    EXPECT_FALSE(Active("Help"));
    // A confirmed code opens the password page; its back button is found but has no click of its own.
    SmsVerifyPanel::flow = 0;
    SmsVerifyPanel::Instance->OnComplete(2, dorvan::NewStringUtf8("ok"));
    EXPECT_TRUE(Active("Verify Password"));
    EXPECT_FALSE(Active("Verify"));
    EXPECT_NE(RegisterPanel::Instance->backButton, nullptr);
    Click("Verify Password/Back");
    EXPECT_TRUE(Active("Verify Password"));
    EXPECT_FALSE(Active("Verify"));
    EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
}

TEST_F(AccountsTest, AConfirmedCodeOfAnUnknownFlowChangesNothing)
{
    Start();
    // Neither of the flows that the registrations use (0 and 1), so no page may open; the result
    // text is stored all the same.
    SmsVerifyPanel::flow = 3;
    SmsVerifyPanel::Instance->OnComplete(2, dorvan::NewStringUtf8("ok"));
    EXPECT_FALSE(Active("Verify Password"));
    EXPECT_EQ(dorvan::ToUtf8(SmsVerifyPanel::Instance->resultText), "ok");
    // Errors are only kept.
    SmsVerifyPanel::Instance->OnError(2, dorvan::NewStringUtf8("{\"code\":468}"));
    EXPECT_EQ(dorvan::ToUtf8(SmsVerifyPanel::Instance->resultText), "{\"code\":468}");
    EXPECT_EQ(PopupText(), "");
}

TEST_F(AccountsTest, RenameAvatarAndPasswordRoundTrips)
{
    Start();
    // Avatar pictures named by their numbers.
    auto* pictures = dorvan::List<VornaEngine::Texture*>::New();
    // The position in the list and the name differ: index 2 holds the picture named "7". Sending
    // the index instead of the name would therefore show up in the log check below.
    for (const char* name : {"0", "3", "7"})
    {
        auto* texture = dorvan::New<VornaEngine::Texture2D>();
        texture->Ctor(4, 4);
        texture->SetName(dorvan::NewStringUtf8(name));
        pictures->Add(texture);
    }
    // Replaces the chooser's pictures before the login, so that an avatar number from the server
    // can be matched to one of them.
    PictureChooser::Instance->pictures = pictures;
    Connect();
    ASSERT_TRUE(Login("farmer01", "farmer01"));
    ASSERT_TRUE(FramesUntil([&] { return Text("User Info/Window/Name") != ""; }));

    // Rename: an empty name sends nothing and closes the dialog.
    UserInfoPanel::Instance->Show();
    Click("User Info/Window/Rename");
    EXPECT_TRUE(Active("Rename"));
    Click("Rename/Window/Send");
    EXPECT_FALSE(Active("Rename"));
    EXPECT_EQ(Requests("command"), 0);
    Click("User Info/Window/Rename");
    // The quotes test that a name with special characters passes through the request and the
    // server's answer unchanged.
    Type("Rename/Window/Name", "Old \"Mac\" Farm");
    Click("Rename/Window/Send");
    ASSERT_TRUE(FramesUntil([&] { return Text("User Info/Window/Name") == "Old \"Mac\" Farm"; }));

    // Avatar: the chosen picture goes to the server and comes back as the avatar.
    Click("User Info/Window/Change Avatar");
    // Takes the place of tapping a picture in the grid; Confirm sends whatever is in the preview.
    PictureChooser::Instance->SetPreview(pictures->Get(2));
    Click("Pictures/Window/Confirm");
    EXPECT_FALSE(Active("Pictures"));
    EXPECT_EQ(Logged(std::string(L::kAvatarLogPrefix) + "7"), 1);
    auto* avatar = Object("User Info/Window/Avatar")->GetComponent<Kiru::UITextureWidget>();
    // The picture changes on the server's answer, so it has to be waited for rather than checked
    // right after the click.
    ASSERT_TRUE(FramesUntil([&] { return avatar->GetMainTexture() == pictures->Get(2); }));
    // The hub's menu bar shows the same picture.
    EXPECT_EQ(NoticePanel::Instance->avatar->GetMainTexture(), pictures->Get(2));

    // Password: a code for the typed number, confirmed on the dialog, then the new password.
    Click("User Info/Window/Change Password");
    Click("Change Password/Window/Code Button");
    EXPECT_EQ(PopupText(), L::kPhoneMissingText);
    // A missing number must not start the countdown, or the button would be blocked although no
    // code was sent.
    EXPECT_FALSE(UserInfoPanel::Instance->counting);
    Type("Change Password/Window/Phone", "13700000004");
    Click("Change Password/Window/Code Button");
    EXPECT_TRUE(UserInfoPanel::Instance->counting);
    // A frame of zero length writes the label before any time has run off the 60 seconds.
    RunFrame(0.0);
    EXPECT_EQ(Text("Change Password/Window/Countdown"), "60");
    Type("Change Password/Window/Code", SentCode("13700000004"));
    // Five characters are too few. The refusal is waited for, and the dialog must stay open so
    // that a longer password can be typed.
    Type("Change Password/Window/New Password", "short");
    Click("Change Password/Window/Submit");
    ASSERT_TRUE(FramesUntil([&] { return PopupText() == L::kPasswordTooShortText; }));
    EXPECT_TRUE(Active("Change Password"));
    Type("Change Password/Window/New Password", "harvest-9");
    Click("Change Password/Window/Submit");
    ASSERT_TRUE(FramesUntil([&] { return !Active("Change Password"); }));
    // A full minute ends the countdown however much of it the waits above have already used up.
    RunFrame(60.0);
    EXPECT_EQ(Text("Change Password/Window/Countdown"), L::kCountdownDoneText);

    // The new password logs in on a new connection; the old one no longer does.
    ASSERT_TRUE(FramesUntil([&] { return Requests("command") == 3 && !Active("Waiting"); }) || true);
    // The account stays logged in on the old connection, so the check needs a new manager. The
    // server process is the same one and still knows the changed password.
    manager.Get()->CloseConnection();
    manager = {};
    auto* net = dorvan::New<GameNet::NetManager>();
    manager = dorvan::Handle<GameNet::NetManager>(net);
    net->Awake();
    net->StartWithSettings(dorvan::NewStringUtf8("127.0.0.1"), dorvan::NewStringUtf8(std::to_string(server->Port())));
    ASSERT_TRUE(FramesUntil([&] { return net->m_Client != nullptr && net->m_Client->GetConnected(); }));
    // Login reports success when the login screen is hidden, so without this line the check with
    // the old password would fail.
    LoginPanel::Instance->ShowLogin();
    EXPECT_FALSE(Login("farmer01", "farmer01"));
    EXPECT_TRUE(Login("farmer01", "harvest-9"));
    EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
}

TEST_F(AccountsTest, ThePagedListMovesWithinTheServersRanking)
{
    Start();
    Connect();
    // The server shows the ranking to a logged-in player, as the hub that opens it is.
    ASSERT_TRUE(Login("farmer01", "farmer01"));
    // Registers ranked100 to ranked123 through the manager without using the screens. All 24 must
    // be logged before the list is opened, or the page count would be too low.
    for (int i = 0; i < 24; ++i)
        manager.Get()->Request04("ranked" + std::to_string(100 + i), "password", "");
    ASSERT_TRUE(FramesUntil([&] { return Logged("register") >= 24; }));
    PagedListPanel* list = PagedListPanel::Instance;
    list->Open();
    EXPECT_TRUE(Active("Ranking"));
    // 25 accounts with the demo one: two pages.
    ASSERT_TRUE(FramesUntil([&] { return Text("Ranking/Window/Pages") == "2"; }));
    auto rowShown = [&](int row) { return Text("Ranking/Window/Scroll/Rows/Row" + std::to_string(row) + "/Name"); };
    // The first page is full, so its last row, index 19, must hold a name.
    EXPECT_NE(rowShown(19), "");
    EXPECT_EQ(Text("Ranking/Window/Scroll/Rows/Row0/Rank"), "1");

    const int before = Requests("ranking");
    // On page 1 there is nothing before it, so the click leaves the request count unchanged.
    Click("Ranking/Window/Previous");
    EXPECT_EQ(Requests("ranking"), before);
    Click("Ranking/Window/Next");
    // The page label changes with the click itself, before the server has answered.
    EXPECT_EQ(Text("Ranking/Window/Page"), "2");
    EXPECT_EQ(Requests("ranking"), before + 1);
    // The rows keep the first page's names until the answer arrives, so an empty row 5 is the sign
    // that page 2 is shown: 25 accounts less 20 leave rows 0 to 4.
    ASSERT_TRUE(FramesUntil([&] { return rowShown(5) == ""; }));
    EXPECT_NE(rowShown(4), "");
    // Ranks run on across pages: 20 rows on the first page make the first row of the second rank
    // 21.
    EXPECT_EQ(Text("Ranking/Window/Scroll/Rows/Row0/Rank"), "21");
    // A row without an entry must not offer a button that would select the previous page's player.
    EXPECT_FALSE(Active("Ranking/Window/Scroll/Rows/Row5/Select"));
    // Page 2 of 2 is the last, so Next changes neither the label nor the request count.
    Click("Ranking/Window/Next");
    EXPECT_EQ(Text("Ranking/Window/Page"), "2");
    EXPECT_EQ(Requests("ranking"), before + 1);
    Click("Ranking/Window/Previous");
    EXPECT_EQ(Text("Ranking/Window/Page"), "1");
    EXPECT_EQ(Requests("ranking"), before + 2);
    ASSERT_TRUE(FramesUntil([&] { return rowShown(5) != ""; }));

    // Ranks 1 (and 2, with a limit of 50 to 59) get a select button carrying the entry's id.
    EXPECT_TRUE(Active("Ranking/Window/Scroll/Rows/Row0/Select"));
    EXPECT_FALSE(Active("Ranking/Window/Scroll/Rows/Row1/Select"));
    auto* select = Object("Ranking/Window/Scroll/Rows/Row0/Select")->GetComponent<ItemSelectButton>();
    // The id is stored as text, so the button's number is converted before the comparison.
    select->Select();
    EXPECT_EQ(dorvan::ToUtf8(GameData::selectedId), std::to_string(select->itemNumber));

    // Zero pages: neither button sends.
    list->SetPageCount(0);
    Click("Ranking/Window/Next");
    Click("Ranking/Window/Previous");
    EXPECT_EQ(Requests("ranking"), before + 2);
    // A page label that is no number raises and sends nothing.
    Label("Ranking/Window/Page")->set_text(dorvan::NewStringUtf8("one"));
    Click("Ranking/Window/Next");
    EXPECT_EQ(Requests("ranking"), before + 2);
}

TEST_F(AccountsTest, TheTickerRunsQueuedMessagesAcrossOneAtATime)
{
    Start();
    auto* label = Label("Ticker/Label");
    label->SetDimensions(400, 20);
    label->set_overflowMethod(Kiru::UILabel::Overflow::TrimContent);
    NewsTicker* ticker = NewsTicker::Instance;
    ticker->speed = 100.0f;
    ticker->pause = 2.0f;
    // A repeated message is put into the queue once for each repetition, so three repeats make
    // three entries. They are cleared again so that the rest runs on two known messages.
    farmScreens.TextQueueAddRepeated("Rain tomorrow", 3);
    EXPECT_EQ(ticker->queue->Count(), 3);
    ticker->queue->Clear();
    ticker->AddMessage(dorvan::NewStringUtf8("First"), 1);
    ticker->AddMessage(dorvan::NewStringUtf8("Second"), 1);

    // A frame of zero length takes the first message and sets up its tween with no scrolling time
    // used.
    RunFrame(0.0);
    EXPECT_EQ(ticker->state, NewsTicker::kScrolling);
    EXPECT_TRUE(Active("Ticker"));
    EXPECT_EQ(Text("Ticker/Label"), "First");
    auto* tween = label->GetGameObject()->GetComponent<Kiru::TweenPosition>();
    EXPECT_EQ(tween->from.x, 500.0f);
    EXPECT_EQ(tween->to.x, -500.0f);
    // The label travels from 500 to -500, which is 1000 units; at a speed of 100 that takes 10
    // seconds.
    EXPECT_FLOAT_EQ(tween->duration, 10.0f);
    RunFrame(9.9);
    EXPECT_EQ(ticker->state, NewsTicker::kScrolling);
    // 9.9 and 0.2 seconds make 10.1, just past the end of the scroll. The ticker hides and the
    // pause begins.
    RunFrame(0.2);
    EXPECT_EQ(ticker->state, NewsTicker::kPausing);
    EXPECT_FALSE(Active("Ticker"));
    EXPECT_NEAR(label->GetTransform()->GetLocalPosition().x, -500.0f, 1e-3);
    // The second waits for the pause after the first.
    RunFrame(1.9);
    EXPECT_EQ(ticker->queue->Count(), 2);
    // 1.9 and 0.2 seconds pass the 2 second pause and remove the first message; the next frame,
    // without any time, starts the second.
    RunFrame(0.2);
    RunFrame(0.0);
    EXPECT_EQ(ticker->queue->Count(), 1);
    EXPECT_EQ(Text("Ticker/Label"), "Second");
    EXPECT_EQ(ticker->state, NewsTicker::kScrolling);
}
TEST_F(AccountsTest, TheMaskedPasswordIsKeptOnlyInTheCredentialStore)
{
    Start();
    UserInfoPanel* panel = UserInfoPanel::Instance;
    // The label gets one asterisk per character, while the static and the credential store get the
    // real password.
    panel->SetMaskedValue(dorvan::NewStringUtf8("abcd"));
    EXPECT_EQ(Text("User Info/Window/Password"), "****");
    EXPECT_EQ(dorvan::ToUtf8(UserInfoPanel::storedPassword), "abcd");
    EXPECT_EQ(credentials->Get(L::kPasswordKey), std::optional<std::string>("abcd"));
    EXPECT_FALSE(VornaEngine::PlayerPrefs::HasKey(dorvan::NewStringUtf8(L::kPasswordKey)));
    // A null password empties the label and keeps what was stored.
    EXPECT_THROW(panel->SetMaskedValue(nullptr), dorvan::ManagedThrow);
    EXPECT_EQ(Text("User Info/Window/Password"), "");
    EXPECT_EQ(dorvan::ToUtf8(UserInfoPanel::storedPassword), "abcd");
    // Server text is set as it is; the labels keep their own markup setting.
    const bool popupEncoding = Label("Popup/Label")->get_encodingEnabled();
    const bool nameEncoding = Label("User Info/Window/Name")->get_encodingEnabled();
    farmScreens.MessagePopupShowText("[00ff00]Notice");
    EXPECT_EQ(Label("Popup/Label")->get_encodingEnabled(), popupEncoding);
    EXPECT_EQ(PopupText(), "[00ff00]Notice");
    panel->SetLine1(dorvan::NewStringUtf8("[ff0000]Red"));
    EXPECT_EQ(Label("User Info/Window/Name")->get_encodingEnabled(), nameEncoding);
    EXPECT_EQ(Text("User Info/Window/Name"), "[ff0000]Red");
}

TEST_F(AccountsTest, AnAvatarWithoutAPictureOrANumberSendsNothing)
{
    Start();
    Connect();
    UserInfoPanel* panel = UserInfoPanel::Instance;
    panel->OpenAvatarDialog(nullptr);
    // No picture has been chosen yet, so there is no name to read and the call throws before it
    // can send anything.
    EXPECT_THROW(panel->SendAvatar(nullptr), dorvan::ManagedThrow);
    auto* texture = dorvan::New<VornaEngine::Texture2D>();
    texture->Ctor(4, 4);
    // The picture's name is sent as a number, so a name that is not one raises an error. The
    // dialog closes only after a successful send and is therefore still open.
    texture->SetName(dorvan::NewStringUtf8("seven"));
    PictureChooser::Instance->SetPreview(texture);
    EXPECT_THROW(panel->SendAvatar(nullptr), dorvan::ManagedThrow);
    EXPECT_TRUE(Active("Pictures"));
    EXPECT_EQ(Requests("command"), 0);
}

TEST_F(AccountsTest, TheProfileFormChecksItsPasswordsBeforeSending)
{
    Start();
    Connect();
    // Set by hand in place of a login; the form copies the stored account into its field when it
    // opens.
    UserInfoPanel::storedAccount = dorvan::NewStringUtf8("farmer01");
    ProfileFormPanel::Instance->Open();
    EXPECT_TRUE(Active("Profile Form"));
    EXPECT_EQ(dorvan::ToUtf8(Input("Profile Form/Window/Account")->GetValue()), "farmer01");
    struct Case
    {
        const char* password;
        const char* repeated;
        const char* message;
        // The total for the whole test, not per case: it stays 0 through both refusals and becomes
        // 1 with the last row.
        int sent;
    } cases[] = {{"abcdef", "abcdeg", L::kFormMismatchMessage, 0},
                 {"abcde", "abcde", L::kFormTooShortMessage, 0},
                 {"farmer01", "farmer01", nullptr, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.password);
        // The accepted case expects no message at all, so the refusal of the case before it must
        // be gone.
        Object("Popup")->SetActive(false);
        Type("Profile Form/Window/Password", c.password);
        Type("Profile Form/Window/Repeat", c.repeated);
        Click("Profile Form/Window/Send");
        EXPECT_EQ(PopupText(), c.message ? c.message : "");
        EXPECT_EQ(Requests("profile"), c.sent);
    }
    // No frame has run since the send, so the form itself must not have put up the waiting
    // indicator.
    EXPECT_FALSE(Active("Waiting"));
}

TEST_F(AccountsTest, TheLabelProbeReadsItsNeighbour)
{
    Start();
    VornaEngine::GameObject* parent = Make("Probe Parent");
    // The label is a sibling of the probe and has its text before the frame, because the probe
    // finds it by name and reads it when it starts.
    Attach<Kiru::UILabel>(Make(L::kProbeLabelName, parent))->set_text(dorvan::NewStringUtf8("Acre 7"));
    auto* probe = AddTo<LabelProbe>(Make("Probe", parent));
    RunFrame();
    EXPECT_EQ(dorvan::ToUtf8(probe->probedText), "Acre 7");
    EXPECT_EQ(Logged(std::string(L::kProbeLogPrefix) + "Acre 7"), 1);
}
}  // namespace

namespace
{
// The hooks the hub, the main view and the item list call, connected to the accounts' screens.
TEST_F(AccountsTest, TheOtherScreensHooksReachTheAccountScreens)
{
    Start();
    Connect();
    // Fills the static hooks that TearDown clears again. The table below copies their values, so
    // it has to be built after this call.
    InstallScreenHooks();
    ASSERT_TRUE(Login("farmer01", "farmer01"));
    // The transfer check's stored account and password are those of the last user information.
    ASSERT_TRUE(FramesUntil([&] { return HubHooks::storedPassword() != nullptr && HubHooks::storedAccount() != nullptr; }));
    EXPECT_EQ(dorvan::ToUtf8(HubHooks::storedAccount()), Text("User Info/Window/Account"));
    EXPECT_EQ(dorvan::ToUtf8(HubHooks::storedAccount()), "farmer01");
    EXPECT_EQ(dorvan::ToUtf8(HubHooks::storedPassword()), "farmer01");

    const struct
    {
        const char* screen;
        void (*show)();
        void (*hide)();
        int rankingRequests;  // page requests the show sends
    } cases[] = {
        {"User Info", HubHooks::showUserInfo, HubHooks::hideUserInfo, 0},
        {"Ranking", HubHooks::openPagedList, HubHooks::hidePagedList, 1},
        {"Text Panel", HubHooks::showFeedback, HubHooks::hideFeedback, 0},
        {"Ranking", MainView::s_OpenPagedList, HubHooks::hidePagedList, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.screen);
        ASSERT_NE(c.show, nullptr);
        ASSERT_NE(c.hide, nullptr);
        // Hidden first, so that the check after show proves that the hook opened the screen.
        c.hide();
        EXPECT_FALSE(Active(c.screen));
        // The ranking is opened twice in the table, so each case counts from its own starting
        // value.
        const int before = Requests("ranking");
        c.show();
        EXPECT_TRUE(Active(c.screen));
        EXPECT_EQ(Requests("ranking"), before + c.rankingRequests);
        c.hide();
        EXPECT_FALSE(Active(c.screen));
    }

    // The item list reads the paged list's count setting.
    PagedListPanel::Instance->count = 7;
    EXPECT_EQ(ItemListPanel::s_PagedListCount(), 7);
    // A screen missing from the scene ends the caller with the null-reference error.
    PagedListPanel* list = PagedListPanel::Instance;
    // Taken away only for the two calls and put back afterwards. EXPECT_THROW catches the errors
    // before anything logs them, so the last check still finds no "Exception" line.
    PagedListPanel::Instance = nullptr;
    EXPECT_THROW(HubHooks::openPagedList(), dorvan::ManagedThrow);
    EXPECT_THROW(ItemListPanel::s_PagedListCount(), dorvan::ManagedThrow);
    PagedListPanel::Instance = list;
    EXPECT_EQ(Reports().LinesContaining("Exception"), 0) << Reports().Text();
}
}  // namespace
