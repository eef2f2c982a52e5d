// The farm game's screens as a player meets them, each case played with the real player loop in the
// test's own process against a fresh tools/farmserver: after the demo account's login through the login
// window (touched and typed), the play touches the widgets where the running game shows them and reads
// back what the screens then hold. The flows (FarmScreenFlow) are played on the default phone upright and
// on the smaller tablet turned to landscape, the typing case on the small phone turned to landscape, the
// other cases on the default phone.
//
// - Each of the hub's buttons opens its screen and hides the one open before.
// - The connection lost: its page takes every touch, the hub's buttons above it too; its Quit ends the game.
// - The message popup takes a touch on it (and nothing under it does), and hides after its second as ever.
// - The transfer refuses an amount that is no whole number or below zero in words and sends nothing.
// - The notes keep a text the client refused to send.
// - An account name too long to send is told at the login.
// - A locked seed is refused in words and costs nothing; an unlocked one costs its price.
// - The records and the statistics show a harvest just made.
// - The store's Give asks for the amount, refuses nothing in words and gives a holding away.
// - The store's daily gift is claimed once a day.
// - The level icons show the farm's level; the first harvest unlocks the fourth kind.
// - The ticker scrolls the server's news; the setup's button about it tells when it comes.
// - A screen's dialogs go with it when the hub opens another screen; the profile form closes by its Close.
// - The hub's buttons show and act only once the player is logged in.
// - The ranking's and the records' page lines read "Page 1 of 1", under their titles.
// - The user information captions each of its values, and the transfer each of its search results.
// - The message form closes by its own Close without sending.
// - The festival's dialog asks what its OK does.
// - The festival's first tap shows the tip; joining shows the place, then the share, and the days window
//   lists what the farm brings, above the prize, whose icon holds still for a second, then bounces.
// - Tend grows a planted slot to its next stage; Take gives what it grew to the balance.
// - The second view's Ask gets a share of another farm once a day, and says so in words.
// - The registration says "Get code" only on its code button.
// - The statistics' columns stand under their kinds' pictures.
// - The second view's panel leaves the items of the first row whole.
// - The login button under the keyboard's editing bar takes its touch while the password is typed.
// - Help's Verify phone sets a new password for the account of the verified phone.
// - The setup's two tips show their texts through the message trigger.

#include "Classes/Vorna/Keyboard.h"
#include "Platform/Host/DeviceServices.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Platform/Host/DeviceServices.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Game/Accounts/NewsTicker.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Photos/MessageFormPanel.h"
#include "Scripts/Game/Photos/PhotoPanel.h"
#include "Scripts/Game/Screens/ConnectionLostPanel.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Screens/TextSubmitPanel.h"
#include "Scripts/Game/Screens/TransferPanel.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UIPlainSprite.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/NetClient.h"
#include "VornaTestPaths.h"
#include "tests/FarmPlay/InProcessGame.h"
#include "tests/FarmPlay/LayoutCheck.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace farmplay
{
namespace
{
namespace L = FarmGame::Literals;

std::string Ui(const std::string& path)
{
    return std::string(L::kUiRootName) + "/" + path;
}

std::string HubButton(const char* button)
{
    return Ui(std::string(L::kHubRootPath) + "/" + button);
}

std::string Text(dorvan::String* text)
{
    return text == nullptr ? std::string() : dorvan::ToUtf8(text);
}

bool Active(VornaEngine::GameObject* object)
{
    return VornaEngine::Object::IsAlive(object) && object->GetActiveInHierarchy();
}

// The hub's buttons (and its avatar) and the screens they open.
const struct
{
    const char* button;
    const char* screen;
} kHubScreens[] = {{L::kStateButtonPath, L::kStateRootPath},       {L::kPagedListButtonPath, L::kPagedListRoot},
                   {L::kTransferButtonPath, L::kTransferRootPath}, {L::kDetailButtonPath, L::kDetailRootPath},
                   {L::kFeedbackButtonPath, L::kTextPanelPath},    {L::kRecordsButtonPath, L::kRecordRootPath},
                   {L::kSettingsButtonPath, L::kSettingsRootPath}, {L::kAvatarPath, L::kInfoRootPath}};

// A device profile and the turn before the first frame (0 for none, 3 to landscape).
struct ScreenDevice
{
    const char* profile;
    int orientation;
};
// The default phone upright; for the flows, also the smaller tablet turned to landscape.
constexpr ScreenDevice kDefaultPhone = {"iphone6", 0};
constexpr ScreenDevice kFlowDevices[] = {kDefaultPhone, {"ipad2", 3}};

void PrintTo(const ScreenDevice& device, std::ostream* out)
{
    *out << device.profile;
}

// The game on a device against its own server, logged in with the demo account.
class ScreenPlay
{
public:
    explicit ScreenPlay(const ScreenDevice& device) : m_Server("server"), m_Device(device) {}

    // Empty when the game runs, logged in; what went wrong otherwise.
    std::string Start()
    {
        const std::string failure = Launch();
        return failure.empty() ? LogIn() : failure;
    }
    // Empty when the game runs and shows its login window; what went wrong otherwise.
    std::string Launch()
    {
        if (m_Server.Port() == 0)
            return "tools/farmserver did not start";
        std::string failure = BuildBundleFor(m_Folder, m_Server.Port(), m_Folder.PathTo("farm"), m_Server.PhotoPort());
        if (!failure.empty())
            return failure;
        m_Game = std::make_unique<InProcessGame>(m_Folder.PathTo("farm"), m_Folder.PathTo("container"), m_Device.profile,
                                                 m_Device.orientation);
        if (!m_Game->Failure().empty())
            return m_Game->Failure();
        // Through the start-up scene to the login window.
        m_Game->Frames(109);
        return "";
    }
    // The demo account's login through the login window: each field takes the keyboard a few frames
    // after its touch.
    std::string LogIn()
    {
        const std::string window = Ui(L::kLoginWindowPath);
        for (const char* input : {L::kLoginAccountInput, L::kLoginPasswordInput})
        {
            if (!Tap(window + "/" + input))
                return std::string("no ") + input + " to touch";
            Type(kDemoAccount, false);
        }
        if (!Tap(window + "/" + L::kLoginButtons[0]))
            return "no login button to touch";
        if (!m_Game->WaitFor(PlayWaitTexts()[0]))
            return "the login did not end\n" + m_Game->Log().Text();
        m_Game->Frames(20);
        return "";
    }

    bool Started() const { return m_Game != nullptr; }
    InProcessGame& Game() { return *m_Game; }
    nettest::FarmServerProcess& Server() { return m_Server; }
    std::vector<WidgetBox> Widgets() { return WalkWidgets(m_Game->Width(), m_Game->Height()); }

    // The visible widget of the object (its path from the scene root); null when none shows.
    std::unique_ptr<WidgetBox> Shown(const std::string& path)
    {
        for (const WidgetBox& widget : Widgets())
            if (widget.path == path)
                return std::make_unique<WidgetBox>(widget);
        return nullptr;
    }
    // Touches the middle of the object's widget; false when none shows.
    bool Tap(const std::string& path)
    {
        const std::unique_ptr<WidgetBox> widget = Shown(path);
        if (widget == nullptr)
            return false;
        m_Game->TapPixel((widget->box.left + widget->box.right) / 2, (widget->box.top + widget->box.bottom) / 2);
        return true;
    }
    // Types into the input touched last, once it has the keyboard; `done` then ends the edit with the
    // return key (in a one-line input), and the keyboard goes, with the editing bar over the screen's
    // lower part.
    void Type(const std::string& text, bool done = true)
    {
        m_Game->Frames(3);
        m_Game->Type(text);
        m_Game->Frames(5);
        if (!done)
            return;
        m_Game->PressKey(SDLK_RETURN);
        m_Game->Frames(5);
    }
    std::string PopupText()
    {
        FarmGame::MessagePopup* popup = FarmGame::MessagePopup::Instance;
        if (!Active(popup->root))
            return "";
        VornaEngine::Transform* label = popup->root->GetTransform()->Find(dorvan::NewStringUtf8(L::kPopupLabelPath));
        return Text(label->GetGameObject()->GetComponent<Kiru::UILabel>()->get_text());
    }
    // The frame as the player sees it now, written into the test's folder and read back.
    SceneShot Capture(const std::string& name)
    {
        const std::string shot = m_Folder.PathTo(name + ".png");
        m_Game->Capture(shot);
        return ReadSceneShot(shot);
    }
    const TemporaryFolder& Folder() const { return m_Folder; }
    // The part of the frame where the object's widget shows, as the player sees it now, against its
    // reference picture in data/play (at half size, to keep it small).
    void ExpectShownAsBefore(const std::string& path, const std::string& name)
    {
        const std::unique_ptr<WidgetBox> widget = Shown(path);
        ASSERT_NE(widget, nullptr) << path << " does not show";
        ExpectShownAsBefore(widget->box, name);
    }
    void ExpectShownAsBefore(const ScreenBox& box, const std::string& name)
    {
        const std::string frame = m_Folder.PathTo(name + "-frame.png");
        m_Game->Capture(frame);
        const std::string part = m_Folder.PathTo(name + ".png");
        ASSERT_TRUE(WriteHalfSizedPart(frame, box, part)) << frame;
        EXPECT_EQ(DifferenceFromReference(part, "play", name), "");
    }

private:
    nettest::FarmServerProcess m_Server;
    ScreenDevice m_Device;
    TemporaryFolder m_Folder;
    std::unique_ptr<InProcessGame> m_Game;
};

// Readies the server with a second account, "farmer02", for the transfer to find.
std::string RegisterReceiver(int port)
{
    const SceneRun registered = RunSceneCommand(
        "cd " VORNA_SOURCE_DIR " && python3 -c \"from tools.farmserver.tests.test_server import Client; c = Client(" +
        std::to_string(port) + "); print(c.call('register', {'account': 'farmer02', 'password': 'farmer02'})[0].tree['code'])\"");
    return registered.exitCode == 0 ? std::string() : registered.output;
}

// Each value (its path under the screen's root, with its caption) says what it is: a caption on the
// value's line, left of it. A value left empty shows nothing to stand beside; its caption shows all the same.
void ExpectEachValueCaptioned(ScreenPlay& play, const std::string& screen,
                              const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [path, caption] : values)
    {
        SCOPED_TRACE(path);
        const std::string value = Ui(screen + "/" + path);
        const std::unique_ptr<WidgetBox> shownCaption = play.Shown(value + "/" + L::kInfoCaptionPath);
        ASSERT_NE(shownCaption, nullptr) << "no caption";
        EXPECT_EQ(shownCaption->text, caption);
        const std::unique_ptr<WidgetBox> shownValue = play.Shown(value);
        if (shownValue == nullptr)
            continue;
        const double middle = (shownValue->box.top + shownValue->box.bottom) / 2;
        EXPECT_TRUE(shownCaption->printed.top < middle && shownCaption->printed.bottom > middle) << "not on the value's line";
        EXPECT_LE(shownCaption->printed.right, shownValue->box.left) << "not left of the value";
    }
}
}  // namespace

class FarmScreenPlay : public testing::Test
{
protected:
    // Whether the case plays here, logged in (otherwise it ran in a fresh process, or the start failed).
    // `prepare` readies the server before the game starts.
    bool LoggedIn(const std::function<std::string(int port)>& prepare = nullptr)
    {
        return Plays(true, prepare);
    }
    // The same up to the login window.
    bool AtTheLogin() { return Plays(false, nullptr); }
    bool Plays(bool logIn, const std::function<std::string(int port)>& prepare)
    {
        if (!RunAloneOrRerun())
            return false;
        play = std::make_unique<ScreenPlay>(Device());
        const std::string prepared = prepare ? prepare(play->Server().Port()) : "";
        EXPECT_TRUE(prepared.empty()) << prepared;
        const std::string failure = !prepared.empty() ? prepared : logIn ? play->Start() : play->Launch();
        EXPECT_TRUE(failure.empty()) << failure;
        return failure.empty();
    }
    virtual ScreenDevice Device() const { return kDefaultPhone; }
    // The transfer opened from the hub and the second account ("farmer02", RegisterReceiver) found by
    // its search, typed as a player types it.
    void FindTheReceiver()
    {
        InProcessGame& game = play->Game();
        FarmGame::InputFormPanel* panel = FarmGame::InputFormPanel::Instance;
        const std::string transfer = Ui(L::kTransferRootPath);
        ASSERT_TRUE(play->Tap(HubButton(L::kTransferButtonPath)));
        game.Frames(24);
        ASSERT_TRUE(play->Tap(transfer + "/" + L::kSearchInputPath));
        play->Type("farmer02");
        ASSERT_TRUE(play->Tap(transfer + "/" + L::kSearchButtonPath));
        ASSERT_TRUE(game.WaitUntil([&] { return Text(panel->resultAccountLabel->get_text()) == "farmer02"; }))
            << game.Log().Text();
    }
    // A seed of the play's kind planted on the first slot and harvested at once through the level
    // information and its confirmation.
    void PlantAndHarvest()
    {
        InProcessGame& game = play->Game();
        const std::string slot = FirstSlot();
        PlantTheFirstSlot();
        if (HasFatalFailure())
            return;
        game.Frames(10);
        ASSERT_TRUE(play->Tap(slot));
        game.Frames(15);
        ASSERT_TRUE(play->Tap(Ui(std::string("Level Info/") + L::kInfoActionPath)));
        game.Frames(15);
        ASSERT_TRUE(play->Tap(Ui(std::string("Confirm Dialog/") + L::kLevelConfirmButtonPath)));
        ASSERT_TRUE(game.WaitFor("Harvested")) << game.Log().Text();
        game.Frames(10);
    }
    // The first slot of the home field, where the plays plant.
    static std::string FirstSlot()
    {
        return std::string("Root References/") + L::kHomeViewName + "/Field Board/" + L::kSlotNamePrefix + "0";
    }
    // A seed of the play's kind planted on the first slot through the seed panel.
    void PlantTheFirstSlot()
    {
        InProcessGame& game = play->Game();
        ASSERT_TRUE(play->Tap(FirstSlot()));
        game.Frames(40);
        ASSERT_TRUE(play->Tap(Ui(std::string(L::kSeedPanelTweenPath) + "/" + L::kSeedNamePrefix + std::to_string(kPlayKind))));
        ASSERT_TRUE(game.WaitFor(PlaySlotLine() + "1")) << game.Log().Text();
        game.Frames(10);
    }
    // The farm of the ranking's first row opened in the second view, its reply logged with the line that
    // says whether it may be asked for a share.
    void OpenTheFirstRanksFarm(const std::string& askLine)
    {
        InProcessGame& game = play->Game();
        ASSERT_TRUE(play->Tap(HubButton(L::kPagedListButtonPath)));
        ASSERT_TRUE(game.WaitFor("Ranking total")) << game.Log().Text();
        game.Frames(24);
        ASSERT_TRUE(play->Tap(Ui(std::string(L::kPagedListRows) + "/Row0/" + L::kRowSelectButton)));
        ASSERT_TRUE(game.WaitFor(askLine)) << game.Log().Text();
        game.Frames(10);
    }
    // The same, once a harvest is made as PlantAndHarvest makes it.
    bool LoggedInAndHarvested()
    {
        if (!LoggedIn())
            return false;
        PlantAndHarvest();
        return !HasFatalFailure();
    }
    void TearDown() override
    {
        // Nothing the play did raised an error, apart from the format errors the test asked for.
        if (play != nullptr && play->Started())
            EXPECT_EQ(play->Game().Log().LinesContaining("Exception"), formatErrors) << play->Game().Log().Text();
    }

    std::unique_ptr<ScreenPlay> play;
    int formatErrors = 0;
};

// The flows a player goes through, played on each of the flow devices.
class FarmScreenFlow : public FarmScreenPlay, public testing::WithParamInterface<ScreenDevice>
{
protected:
    ScreenDevice Device() const override { return GetParam(); }
};

// Each of the hub's buttons (and its avatar) opens its screen and hides the one open before; the state
// charts open on top of an open screen. A screen is seen open by its own window showing under its root.
TEST_P(FarmScreenFlow, EachHubButtonOpensItsScreenAndHidesTheOthers)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    const auto& hub = kHubScreens;
    const struct
    {
        int first;
        int then;
        int under;  // a screen left open beneath the state charts, -1 for none
    } cases[] = {{1, 2, -1}, {2, 3, -1}, {3, 4, -1}, {4, 5, -1}, {5, 6, -1}, {6, 7, -1}, {7, 1, -1}, {5, 0, 5}};
    // The drawing order of each screen's window that shows, -1 for a screen that does not.
    auto windowsShown = [&] {
        std::vector<long long> order(std::size(hub), -1);
        for (const WidgetBox& widget : play->Widgets())
            for (size_t i = 0; i < std::size(hub); ++i)
                if (widget.path == Ui(std::string(hub[i].screen) + "/" + L::kScreenWindowPath))
                    order[i] = widget.order;
        return order;
    };
    for (const auto& c : cases)
    {
        const std::string what = std::string(hub[c.first].button) + " then " + hub[c.then].button;
        ASSERT_TRUE(play->Tap(HubButton(hub[c.first].button))) << what;
        game.Frames(30);
        ASSERT_TRUE(play->Tap(HubButton(hub[c.then].button))) << what;
        game.Frames(30);
        const std::vector<long long> order = windowsShown();
        for (int i = 0; i < int(std::size(hub)); ++i)
            EXPECT_EQ(order[i] >= 0, i == c.then || i == c.under)
                << what << ": " << hub[i].screen << (order[i] >= 0 ? " shows" : " does not show");
        if (c.under >= 0)
            EXPECT_GT(order[c.then], order[c.under]) << what << ": " << hub[c.then].screen << " is not drawn over "
                                                     << hub[c.under].screen;
    }
}

// Before the login the hub shows none of its buttons, and touches all over it open no screen; the login
// shows them.
TEST_F(FarmScreenPlay, TheHubsButtonsAreThePlayersOnlyOnceLoggedIn)
{
    if (!AtTheLogin())
        return;
    InProcessGame& game = play->Game();
    auto shownButtons = [&] {
        std::string shown;
        for (const auto& entry : kHubScreens)
            if (play->Shown(HubButton(entry.button)) != nullptr)
                shown += std::string(" ") + entry.button;
        return shown;
    };
    auto openScreens = [&] {
        std::string open;
        for (const auto& entry : kHubScreens)
            if (Active(FarmGame::FindUnderUiRoot(entry.screen)))
                open += std::string(" ") + entry.screen;
        return open;
    };
    EXPECT_EQ(shownButtons(), "") << "shown before the login";
    // Touches along the hub's bar, in rows over its upper and its lower half.
    const std::unique_ptr<WidgetBox> bar = play->Shown(HubButton("Back"));
    ASSERT_NE(bar, nullptr);
    for (double row : {0.3, 0.7})
        for (int i = 0; i < 16; ++i)
        {
            game.TapPixel(bar->box.left + (bar->box.right - bar->box.left) * (i + 0.5) / 16,
                          bar->box.top + (bar->box.bottom - bar->box.top) * row);
            game.Frames(3);
        }
    game.Frames(20);
    EXPECT_EQ(openScreens(), "") << "opened before the login";
    EXPECT_TRUE(Active(FarmGame::FindUnderUiRoot(L::kLoginWindowPath))) << "the login window went";

    ASSERT_EQ(play->LogIn(), "");
    std::string all;
    for (const auto& entry : kHubScreens)
        all += std::string(" ") + entry.button;
    EXPECT_EQ(shownButtons(), all) << "the login did not show them";
}

// After the loss the page comes up at the first send that fails (the keepalive's heartbeat), over
// everything below the hub; touches on each of the hub's buttons open none of their screens and send
// nothing; the page's Quit still ends the game.
TEST_P(FarmScreenFlow, TheConnectionLostPageTakesEveryTouchTillItsQuitEndsTheGame)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    play->Server().Stop();
    ASSERT_TRUE(game.WaitFor(GameNet::NetClient::kLostLogLine)) << game.Log().Text();
    game.Frames(5);
    EXPECT_FALSE(Active(FarmGame::ConnectionLostPanel::Instance->root)) << "the page is up before a send failed";
    ASSERT_TRUE(game.WaitFor(GameNet::NetClient::kSendFailedLogLine)) << game.Log().Text();
    game.Frames(5);
    ASSERT_TRUE(Active(FarmGame::ConnectionLostPanel::Instance->root));
    const size_t lost = game.Log().Text().size();

    for (const char* button : {L::kStateButtonPath, L::kPagedListButtonPath, L::kTransferButtonPath,
                               L::kDetailButtonPath, L::kFeedbackButtonPath, L::kRecordsButtonPath,
                               L::kSettingsButtonPath, L::kAvatarPath})
    {
        ASSERT_TRUE(play->Tap(HubButton(button))) << "the hub's " << button << " does not show";
        game.Frames(10);
    }
    play->Capture("lost");
    for (const char* screen : {L::kStateRootPath, L::kPagedListRoot, L::kTransferRootPath, L::kDetailRootPath,
                               L::kTextPanelPath, L::kRecordRootPath, L::kSettingsRootPath, L::kInfoRootPath})
        EXPECT_FALSE(Active(FarmGame::FindUnderUiRoot(screen))) << screen << " opened under the connection-lost page";
    const std::string after = game.Log().Text().substr(lost);
    EXPECT_EQ(after.find("Request "), std::string::npos) << "a touch on the hub sent a request:\n" << after;

    ASSERT_TRUE(play->Tap(Ui(std::string(L::kConnectionLostPath) + "/" + L::kConnectionLostQuitButton)));
    game.Frames(5);
    EXPECT_TRUE(game.Exited()) << "Quit did not end the game";
    EXPECT_TRUE(game.Log().Contains(L::kQuitLogLine));
}

// The popup shown over the field's lowest row: a touch on it, where a slot lies under it, is the popup's
// (the slot's seed panel does not open) and leaves it up; it hides a second after it was shown.
TEST_F(FarmScreenPlay, TheMessagePopupTakesATouchOnItAndHidesAfterItsSecond)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    const std::string slot = std::string("Root References/") + L::kHomeViewName + "/Field Board/" + L::kSlotNamePrefix + "15";

    FarmGame::MessagePopup::Instance->ShowText(dorvan::NewStringUtf8("Wrong password."));
    game.Frames(2);
    const std::unique_ptr<WidgetBox> popup = play->Shown(Ui(L::kPopupWindowPath));
    const std::unique_ptr<WidgetBox> under = play->Shown(slot);
    ASSERT_TRUE(popup != nullptr && under != nullptr);
    // Where the touch lands: the slot's middle.
    const double x = (under->box.left + under->box.right) / 2, y = (under->box.top + under->box.bottom) / 2;
    ASSERT_TRUE(popup->box.Contains({x, y, x, y}, 0)) << "the slot " << under->box.Text() << " is not under the popup "
                                                      << popup->box.Text();
    ASSERT_TRUE(play->Tap(slot));
    game.Frames(5);
    EXPECT_FALSE(Active(FarmGame::FindUnderUiRoot(L::kSeedPanelPath))) << "the touch on the popup reached the slot";
    EXPECT_EQ(play->PopupText(), "Wrong password.") << "the touch put the popup away";
    // A second of frames at sixty a second since it was shown.
    game.Frames(60);
    EXPECT_EQ(play->PopupText(), "");
    // The same slot touched now opens its seeds.
    ASSERT_TRUE(play->Tap(slot));
    game.Frames(5);
    EXPECT_TRUE(Active(FarmGame::FindUnderUiRoot(L::kSeedPanelPath)));
}

// A second account to send to, found through the search; an amount below zero is refused with its
// message, one that is no whole number (or too large for one) ends the check with the format error; the
// confirmation does not open and nothing is sent.
TEST_P(FarmScreenFlow, ATransferOfAnAmountThatIsNoWholeNumberOrBelowZeroIsRefused)
{
    if (!LoggedIn(RegisterReceiver))
        return;
    InProcessGame& game = play->Game();
    FarmGame::InputFormPanel* panel = FarmGame::InputFormPanel::Instance;
    const std::string transfer = Ui(L::kTransferRootPath);
    FindTheReceiver();
    if (HasFatalFailure())
        return;
    const struct
    {
        const char* amount;
        const char* said;
    } amounts[] = {{"-50", L::kAmountNegativeText},
                   {"-5", L::kAmountMissingText},  // cut to tens first: nothing is left
                   {"ten", nullptr},               // no number: the format error, nothing shown
                   {"12.5", nullptr},
                   {"99999999999", nullptr}};
    for (const auto& [amount, said] : amounts)
    {
        SCOPED_TRACE(amount);
        panel->amountInput->SetValue(dorvan::NewStringUtf8(""));
        ASSERT_TRUE(play->Tap(transfer + "/" + L::kAmountInputPath));
        play->Type(amount);
        ASSERT_EQ(Text(panel->amountInput->GetValue()), amount);
        ASSERT_TRUE(play->Tap(transfer + "/" + L::kTransferButtonChildPath));
        game.Frames(5);
        EXPECT_EQ(play->PopupText(), said != nullptr ? said : "");
        EXPECT_FALSE(Active(panel->confirmDialog)) << "the confirmation opened";
        game.Frames(60);
        if (said == nullptr)
            ++formatErrors;
    }
    EXPECT_EQ(game.Log().LinesContaining("FormatException") + game.Log().LinesContaining("OverflowException"),
              formatErrors) << game.Log().Text();
    EXPECT_FALSE(game.Log().Contains("Request transfer")) << game.Log().Text();
}

// The notes with a text longer than a request may carry: Send is refused by the client, which says so,
// and the panel stays open with the text as typed.
TEST_P(FarmScreenFlow, TheNotesKeepATextTheClientRefusedToSend)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    FarmGame::TextSubmitPanel* panel = FarmGame::TextSubmitPanel::Instance;
    const std::string notes = Ui(L::kTextPanelPath);
    const std::string text(GameNet::NetClient::kMaxFrameBody + 100, 'n');

    ASSERT_TRUE(play->Tap(HubButton(L::kFeedbackButtonPath)));
    game.Frames(24);
    ASSERT_TRUE(play->Tap(notes + "/" + L::kTextPanelInput));
    play->Type(text);
    ASSERT_EQ(Text(panel->textInput->GetValue()), text) << "the input did not take the whole text";
    ASSERT_TRUE(play->Tap(notes + "/" + L::kTextPanelSend));
    game.Frames(5);
    EXPECT_EQ(play->PopupText(), L::kRequestTooLongText);
    EXPECT_TRUE(Active(panel->panelRoot)) << "the notes closed";
    EXPECT_EQ(Text(panel->textInput->GetValue()), text) << "the notes lost the text";
}

// The page lines of the ranking and the records, each read left to right as it shows once its first page
// came: its words and the page and page count (the page buttons' captions beside it left out). The demo account has
// one page of ranking and no records, which are one empty page.
TEST_F(FarmScreenPlay, ThePageLinesReadPageOfPages)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    const struct
    {
        const char* button;
        const char* screen;
        std::string page;
        std::string count;
        const char* read;
        std::string title;
        const char* titleText;
    } lines[] = {{L::kPagedListButtonPath, L::kPagedListRoot, L::kPagedListPage, L::kPagedListPageCount, "Page 1 of 1",
                  L::kPagedListThird, L::kRanksTitle},
                 {L::kRecordsButtonPath, L::kRecordRootPath, std::string(L::kRecordRootPath) + "/" + L::kPageLabelPath,
                  std::string(L::kRecordRootPath) + "/" + L::kPageCountLabelPath, "Page 1 of 1",
                  std::string(L::kRecordRootPath) + "/" + L::kRecordTitlePath, L::kRecordsTitle}};
    for (const auto& line : lines)
    {
        SCOPED_TRACE(line.screen);
        auto countText = [&] {
            VornaEngine::GameObject* count = FarmGame::FindUnderUiRoot(line.count.c_str());
            return count == nullptr ? std::string() : Text(count->GetComponent<Kiru::UILabel>()->get_text());
        };
        ASSERT_TRUE(play->Tap(HubButton(line.button)));
        // The page's reply writes the count (the ranking's comes on its opening, the records' with the login).
        const std::string expected(line.read);
        const std::string count = expected.substr(expected.rfind(' ') + 1);
        ASSERT_TRUE(game.WaitUntil([&] { return countText() == count; })) << game.Log().Text();
        game.Frames(24);
        play->Capture(line.screen);

        const std::unique_ptr<WidgetBox> page = play->Shown(Ui(line.page));
        ASSERT_NE(page, nullptr);
        const std::vector<WidgetBox> widgets = play->Widgets();
        const double middle = (page->printed.top + page->printed.bottom) / 2;
        std::vector<WidgetBox> read;
        for (const WidgetBox& widget : widgets)
        {
            if (widget.screen != line.screen || widget.kind != WidgetBox::Kind::kLabel || widget.text.empty() ||
                widget.printed.top > middle || widget.printed.bottom < middle)
                continue;
            const bool onAButton = std::any_of(widgets.begin(), widgets.end(), [&](const WidgetBox& button) {
                return button.button && widget.path.rfind(button.path + "/", 0) == 0;
            });
            if (!onAButton)
                read.push_back(widget);
        }
        std::sort(read.begin(), read.end(), [](const WidgetBox& a, const WidgetBox& b) { return a.printed.left < b.printed.left; });
        std::string text;
        for (const WidgetBox& widget : read)
            text += (text.empty() ? "" : " ") + widget.text;
        EXPECT_EQ(text, line.read);
        // Each screen says what it is.
        const std::unique_ptr<WidgetBox> title = play->Shown(Ui(line.title));
        ASSERT_NE(title, nullptr) << "no title";
        EXPECT_EQ(title->text, line.titleText);
    }
}

// The user information says what each of its values is: a caption on the value's line, left of it.
TEST_F(FarmScreenPlay, TheUserInformationCaptionsEachValue)
{
    if (!LoggedIn())
        return;
    ASSERT_TRUE(play->Tap(HubButton(L::kAvatarPath)));
    play->Game().Frames(30);
    std::vector<std::pair<std::string, std::string>> values;
    for (size_t i = 0; i < std::size(L::kInfoLinePaths); ++i)
        values.emplace_back(L::kInfoLinePaths[i], L::kInfoLineCaptions[i]);
    values.emplace_back(L::kMaskedLinePath, L::kInfoMaskedCaption);
    ExpectEachValueCaptioned(*play, L::kInfoRootPath, values);
}

// The transfer's search results say what each is, as the user information's values do, once a search
// found the second account (its account shown beside its caption).
TEST_F(FarmScreenPlay, TheTransferSearchResultsCaptionEachValue)
{
    if (!LoggedIn(RegisterReceiver))
        return;
    const std::string transfer = Ui(L::kTransferRootPath);
    FindTheReceiver();
    if (HasFatalFailure())
        return;
    play->Game().Frames(5);
    ASSERT_NE(play->Shown(transfer + "/" + L::kResultAccountPath), nullptr) << "the found account does not show";
    const char* const paths[] = {L::kResultNamePath, L::kResultAccountPath, L::kResultLine3Path, L::kResultLine4Path,
                                 L::kResultExtraPath};
    std::vector<std::pair<std::string, std::string>> values;
    for (size_t i = 0; i < std::size(paths); ++i)
        values.emplace_back(paths[i], L::kResultCaptions[i]);
    ExpectEachValueCaptioned(*play, L::kTransferRootPath, values);
}

// The registration window, opened from the login window, says "Get code" once: on its code button, where
// the countdown beside it read the same words before any code was asked for.
TEST_F(FarmScreenPlay, TheRegistrationSaysGetCodeOnlyOnItsButton)
{
    if (!AtTheLogin())
        return;
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kLoginWindowPath) + "/" + L::kLoginButtons[1])));
    play->Game().Frames(20);
    const std::string window = Ui(L::kRegisterWindowPath) + "/";
    std::vector<std::string> saying;
    for (const WidgetBox& widget : play->Widgets())
        if (widget.path.rfind(window, 0) == 0 && widget.text == L::kCountdownDoneText)
            saying.push_back(widget.path.substr(window.size()));
    ASSERT_EQ(saying.size(), 1u) << testing::PrintToString(saying);
    EXPECT_EQ(saying[0].rfind(L::kRegisterButtons[0], 0), 0u) << saying[0];
}

// Help's Verify phone sets a new password for the account whose phone is verified: the code arrives on the
// device as a message, the password page takes the new password, the popup says in words what happened,
// and the login goes through with the new password.
TEST_F(FarmScreenPlay, HelpsVerifyPhoneSetsANewPasswordForTheAccountOfThatPhone)
{
    const auto registerWithPhone = [](int port) {
        const SceneRun registered = RunSceneCommand(
            "cd " VORNA_SOURCE_DIR " && python3 -c \"from tools.farmserver.tests.test_server import Client; c = Client(" +
            std::to_string(port) +
            "); print(c.call('register', {'account': 'farmer02', 'password': 'farmer02', 'phone': '13900000009'})[0].tree['code'])\"");
        return registered.exitCode == 0 ? std::string() : registered.output;
    };
    if (!Plays(false, registerWithPhone))
        return;
    InProcessGame& game = play->Game();
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kLoginWindowPath) + "/" + L::kLoginButtons[3])));
    game.Frames(10);
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kSimplePopupPath) + "/" + L::kSimplePopupButton))) << "no Verify phone";
    game.Frames(10);
    const std::string verify = Ui(L::kSmsFirstPagePath) + "/";
    ASSERT_TRUE(play->Tap(verify + L::kSmsPhoneInput));
    play->Type("13900000009");
    const size_t alertsBefore = host::GetPresentedAlerts().size();
    ASSERT_TRUE(play->Tap(verify + L::kSmsCodeButton));
    ASSERT_TRUE(game.WaitUntil([&] { return host::GetPresentedAlerts().size() > alertsBefore; }))
        << "no code arrived\n" << game.Log().Text();
    const std::string message = host::GetPresentedAlerts().back().message;
    const std::string prefix = "Your verification code is ";
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    const std::string code = message.substr(prefix.size(), message.find(' ', prefix.size()) - prefix.size());

    ASSERT_TRUE(play->Tap(verify + L::kSmsCodeInput));
    play->Type(code);
    ASSERT_TRUE(play->Tap(verify + L::kSmsSubmitButton));
    const std::string page = Ui(L::kSmsPasswordPagePath) + "/";
    ASSERT_TRUE(game.WaitUntil([&] { return play->Shown(page + L::kSmsPasswordInput) != nullptr; }))
        << "the password page does not show\n" << game.Log().Text();
    for (const char* input : {L::kSmsPasswordInput, L::kSmsRepeatInput})
    {
        ASSERT_TRUE(play->Tap(page + input)) << input;
        play->Type("sprout-22");
    }
    ASSERT_TRUE(play->Tap(page + L::kSmsConfirmButton));
    const std::string said = "New password set: log in as farmer02 with it.";
    ASSERT_TRUE(game.WaitUntil([&] { return play->PopupText() == said; })) << play->PopupText() << "\n" << game.Log().Text();
    for (const WidgetBox& widget : play->Widgets())
        if (widget.text == said)
            play->ExpectShownAsBefore(widget.box, "password-reset");
    game.Frames(90);
    // The verification's first page shows again over the login; its Close leaves it.
    ASSERT_TRUE(play->Tap(verify + L::kSmsCloseButton));
    game.Frames(10);
    const std::string window = Ui(L::kLoginWindowPath);
    for (const auto& [input, text] : {std::pair{L::kLoginAccountInput, "farmer02"}, std::pair{L::kLoginPasswordInput, "sprout-22"}})
    {
        ASSERT_TRUE(play->Tap(window + "/" + input)) << input;
        play->Type(text, false);
    }
    ASSERT_TRUE(play->Tap(window + "/" + L::kLoginButtons[0]));
    EXPECT_TRUE(game.WaitFor(PlayWaitTexts()[0])) << game.Log().Text();
}

// The statistics, which the store's close opens, say which kind each of their seven value columns counts:
// the kind's picture stands above the column's total, below the tab buttons.
TEST_F(FarmScreenPlay, TheStatisticsColumnsStandUnderTheirKindsPictures)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    ASSERT_TRUE(play->Tap(HubButton(L::kDetailButtonPath)));
    game.Frames(24);
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kDetailRootPath) + "/" + L::kDetailCloseButtonPath)));
    game.Frames(24);
    const std::string tab = Ui(std::string(L::kEntryListRootPath) + "/" + L::kEntryTabA);
    const std::unique_ptr<WidgetBox> tabButton = play->Shown(Ui(std::string(L::kEntryListRootPath) + "/" + L::kEntryTabButtonA));
    ASSERT_NE(tabButton, nullptr) << "the statistics do not show";
    for (int k = 1; k <= 7; ++k)
    {
        SCOPED_TRACE(k);
        const std::unique_ptr<WidgetBox> header = play->Shown(tab + "/" + L::kEntryColumnHeaderPrefix + std::to_string(k));
        const std::unique_ptr<WidgetBox> total = play->Shown(tab + "/Totals/Total " + std::to_string(k));
        ASSERT_NE(header, nullptr) << "no picture over the column";
        ASSERT_NE(total, nullptr);
        EXPECT_LT(header->box.left, total->printed.right) << "not over its column";
        EXPECT_GT(header->box.right, total->printed.left) << "not over its column";
        EXPECT_GE(header->box.top, tabButton->box.bottom) << "over the tab buttons";
        EXPECT_LT(header->box.bottom, total->box.top);
    }
}

// The festival's button opens its dialog, which asks what its OK does (it showed OK and Cancel under no
// words); Cancel closes it and nothing is joined.
TEST_F(FarmScreenPlay, TheFestivalsDialogAsksWhatItsOKDoes)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    std::string festival;
    for (const WidgetBox& widget : play->Widgets())
        if (widget.path.size() > std::strlen(L::kItemMainButton) &&
            widget.path.compare(widget.path.size() - std::strlen(L::kItemMainButton), std::string::npos, L::kItemMainButton) == 0)
            festival = widget.path;
    ASSERT_FALSE(festival.empty()) << "no festival button shows";
    ASSERT_TRUE(play->Tap(festival));
    game.Frames(10);
    const std::string dialog = Ui(L::kDialogWindowPath);
    const std::unique_ptr<WidgetBox> question = play->Shown(dialog + "/" + L::kDialogMessage);
    ASSERT_NE(question, nullptr) << "the dialog says nothing";
    EXPECT_EQ(question->text, L::kDialogQuestionText);
    ASSERT_TRUE(play->Tap(dialog + "/" + L::kDialogCancel));
    game.Frames(5);
    EXPECT_EQ(play->Shown(dialog + "/" + L::kDialogMessage), nullptr) << "the dialog stays open";
    EXPECT_TRUE(game.Log().Contains(L::kCancelLogLine));
    EXPECT_FALSE(game.Log().Contains(L::kConfirmDialogLogLine));
}

// The festival's first tap opens its dialog with the tip below the button; joining there sends the
// festival's request, whose answer puts the player's place into the dialog, and the result message then
// shows the dialog with the share the balance gained. After it the button opens the days window: the days
// the festival runs and a row (kind and amount) for each holding the farm brings.
TEST_F(FarmScreenPlay, TheFestivalsTipPlaceShareAndRows)
{
    if (!LoggedInAndHarvested())
        return;
    InProcessGame& game = play->Game();
    Kiru::UILabel* balance = dorvan::NullCheck(FarmGame::NoticePanel::Instance)->balanceLabel;
    const std::string bar = Ui("Festival Bar/");
    const std::string dialog = Ui(L::kDialogWindowPath);
    auto status = [&] {
        const std::unique_ptr<WidgetBox> label = play->Shown(bar + L::kItemStatusLabel);
        return label == nullptr ? std::string() : label->text;
    };
    const std::string harvested = Text(balance->get_text());
    ASSERT_TRUE(play->Tap(bar + L::kItemMainButton));
    ASSERT_TRUE(game.WaitUntil([&] { return status() == L::kTipText; })) << status();
    ASSERT_NE(play->Shown(dialog + "/" + L::kDialogConfirm), nullptr) << "the tip shows no dialog to join in";
    // The dialog, and the tip below it, clear of it.
    auto withStatus = [&] {
        const std::unique_ptr<WidgetBox> window = play->Shown(dialog);
        const std::unique_ptr<WidgetBox> label = play->Shown(bar + L::kItemStatusLabel);
        EXPECT_TRUE(window != nullptr && label != nullptr);
        if (window == nullptr || label == nullptr)
            return ScreenBox{};
        EXPECT_GE(label->printed.top, window->box.bottom) << "the message stands on the dialog";
        return ScreenBox{window->box.left, window->box.top, window->box.right, label->box.bottom + 2};
    };
    play->ExpectShownAsBefore(withStatus(), "festival-tip");
    // The tip's two seconds may have run out while the picture was taken: the button opens the dialog again.
    if (play->Shown(dialog) == nullptr)
        ASSERT_TRUE(play->Tap(bar + L::kItemMainButton));
    game.Frames(2);
    ASSERT_TRUE(play->Tap(dialog + "/" + L::kDialogConfirm));
    ASSERT_TRUE(game.WaitFor("Action result 1 1")) << game.Log().Text();
    // The share: 10 coins and one for every ten units held (the harvest's few).
    const std::string share = std::string(L::kValuePrefix) + "10" + L::kItemValueSuffix;
    ASSERT_TRUE(game.WaitUntil([&] { return status() == share; })) << status();
    const std::unique_ptr<WidgetBox> place = play->Shown(dialog + "/" + L::kDialogMessage);
    ASSERT_NE(place, nullptr) << "the result shows no dialog";
    EXPECT_EQ(place->text, std::string(L::kDialogPieces[0]) + "1" + L::kDialogPieces[1] + "50" + L::kDialogPieces[2]);
    EXPECT_EQ(std::stod(Text(balance->get_text())), std::stod(harvested) + 10);
    play->ExpectShownAsBefore(withStatus(), "festival-share");
    // Once the result has gone, the button opens the days window with the rows.
    ASSERT_TRUE(game.WaitUntil([&] { return play->Shown(dialog) == nullptr; }));
    ASSERT_TRUE(play->Tap(bar + L::kItemMainButton));
    game.Frames(10);
    const std::string days = Ui(L::kDaysWindowPath);
    const std::unique_ptr<WidgetBox> count = play->Shown(days + "/" + L::kDaysLabel);
    ASSERT_NE(count, nullptr) << "no days window";
    EXPECT_EQ(count->text, std::string("3") + L::kDayCountSuffix);
    std::vector<std::string> rows;
    for (const WidgetBox& widget : play->Widgets())
        if (widget.path.rfind(days + "/Item Rows/", 0) == 0 && !widget.text.empty())
            rows.push_back(widget.text);
    ASSERT_EQ(rows.size(), 2u) << "one row of two texts for the one kind held";
    EXPECT_EQ(rows[0], L::kKindNames[kPlayKind - 1]);
    EXPECT_NE(rows[1].find(".0"), std::string::npos) << rows[1];
    play->ExpectShownAsBefore(days, "festival-rows");

    // Below them the prize: its icon holds still for its first second, with the picture its name loads
    // at 60 by 60, then bounces.
    const std::string prize = days + "/" + L::kKindNames[L::kKindCount - 1];
    auto pictureTop = [&] {
        const std::unique_ptr<WidgetBox> picture = play->Shown(prize + "/Prize Picture");
        return picture == nullptr ? -1.0 : picture->box.top;
    };
    const std::unique_ptr<WidgetBox> picture = play->Shown(prize + "/Prize Picture");
    ASSERT_NE(picture, nullptr) << "no prize picture";
    EXPECT_EQ(picture->kind, WidgetBox::Kind::kTexture);
    const std::unique_ptr<WidgetBox> caption = play->Shown(days + "/Prize Caption");
    ASSERT_NE(caption, nullptr);
    // The window's 60 reference pixels as wide as the caption's 200 are.
    EXPECT_NEAR((picture->box.right - picture->box.left) / (caption->box.right - caption->box.left), 60.0 / 200.0, 0.02);
    const double held = pictureTop();
    game.Frames(60);
    std::vector<double> tops;
    for (int frame = 0; frame < 24; ++frame)
    {
        game.Frames(1);
        tops.push_back(pictureTop());
    }
    EXPECT_GT(*std::max_element(tops.begin(), tops.end()) - *std::min_element(tops.begin(), tops.end()), 2.0)
        << "the prize does not bounce after its second (held at " << held << ")";
}

// Readies the server with a second account, "farmer02", whose one harvest ranks it first (so that the
// ranking's first row opens its farm).
std::string RankedSecondFarm(int port)
{
    const SceneRun made = RunSceneCommand(
        "cd " VORNA_SOURCE_DIR " && python3 -c \"from tools.farmserver.tests.test_server import Client; c = Client(" +
        std::to_string(port) +
        "); c.call('register', {'account': 'farmer02', 'password': 'farmer02'}); "
        "c.call('login', {'account': 'farmer02', 'password': 'farmer02'}, pushes=7); "
        "c.call('command', {'action': 'plant', 'payload': '[\\\"1\\\",\\\"1\\\"]'}, pushes=2); "
        "print(c.call('command', {'action': 'harvest', 'payload': '[\\\"1\\\"]'})[0].tree['code'])\"");
    return made.exitCode == 0 && made.output.find('0') != std::string::npos ? std::string() : made.output;
}

// The field's two modes act on a planted slot through the server: Tend makes it grow at once (three
// tendings take the seed past its second stage, its item changes), Take gives what it grew to the
// balance and the item starts over; each mode ends with its answer, the slots white again.
TEST_F(FarmScreenPlay, TendGrowsAPlantedSlotAndTakeGivesWhatItGrew)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    Kiru::UILabel* balance = dorvan::NullCheck(FarmGame::NoticePanel::Instance)->balanceLabel;
    const std::string slot = FirstSlot();
    PlantTheFirstSlot();
    if (HasFatalFailure())
        return;
    const std::string planted = Text(balance->get_text());
    auto slotLines = [&](const std::string& amountStart) { return game.Log().LinesContaining(PlaySlotLine() + amountStart); };
    // Three tendings of 50 each (a slot of the seed grows 5 a second besides).
    for (int tending = 1; tending <= 3; ++tending)
    {
        SCOPED_TRACE(tending);
        const int before = game.Log().LinesContaining("Watered");
        ASSERT_TRUE(play->Tap(Ui(L::kModeButtonAPath)));
        game.Frames(5);
        ASSERT_TRUE(play->Tap(slot));
        ASSERT_TRUE(game.WaitUntil([&] { return game.Log().LinesContaining("Watered") > before; })) << game.Log().Text();
        game.Frames(10);
    }
    EXPECT_GT(slotLines("15") + slotLines("16") + slotLines("17") + slotLines("18"), 0)
        << "no push of the tended amount\n" << game.Log().Text();
    const std::unique_ptr<WidgetBox> shown = play->Shown(slot);
    ASSERT_NE(shown, nullptr);
    // The slot and its item, which stands above it (up to the field's edge).
    const ScreenBox around{shown->box.left - 40, shown->box.top - 85, shown->box.right + 40, shown->box.bottom + 10};
    play->ExpectShownAsBefore(around, "tended-slot");
    // Its level information tells the amount tended.
    ASSERT_TRUE(play->Tap(slot));
    game.Frames(15);
    const std::string info = Ui(std::string("Level Info/") + L::kLevelInfoWindowPath);
    const std::unique_ptr<WidgetBox> amount = play->Shown(Ui(std::string("Level Info/") + L::kInfoAmountPath));
    ASSERT_NE(amount, nullptr) << "no level information";
    EXPECT_GE(std::stoi(amount->text), 150) << amount->text;
    play->ExpectShownAsBefore(info, "tended-level-information");
    ASSERT_TRUE(play->Tap(Ui(std::string("Level Info/") + L::kInfoClosePath)));
    game.Frames(10);

    const int pushedBeforeTaking = slotLines("1");
    ASSERT_TRUE(play->Tap(Ui(L::kModeButtonBPath)));
    game.Frames(5);
    ASSERT_TRUE(play->Tap(slot));
    // What it grew (some 150 and more) comes to the balance.
    ASSERT_TRUE(game.WaitUntil([&] { return std::stod(Text(balance->get_text())) >= std::stod(planted) + 150; }))
        << Text(balance->get_text());
    // The item starts over, from 1.
    ASSERT_TRUE(game.WaitUntil([&] { return slotLines("1") > pushedBeforeTaking; })) << game.Log().Text();
    game.Frames(20);
    play->ExpectShownAsBefore(around, "taken-slot");
}

// From the ranking's first row the player opens another farm in the second view; its Ask gets a share of
// that farm (the balance gains it, and the popup says so), and a second Ask the same day is told that it
// is not possible now. The player's own farm cannot be asked at all.
TEST_F(FarmScreenPlay, TheSecondViewsAskGetsAShareOnceADay)
{
    if (!LoggedIn(RankedSecondFarm))
        return;
    InProcessGame& game = play->Game();
    Kiru::UILabel* balance = dorvan::NullCheck(FarmGame::NoticePanel::Instance)->balanceLabel;
    OpenTheFirstRanksFarm("This farm may be asked");
    if (HasFatalFailure())
        return;
    const std::string ask = Ui(std::string(L::kViewPanelPath) + "/" + L::kViewRequestButton);
    ASSERT_TRUE(play->Tap(ask));
    ASSERT_TRUE(game.WaitUntil([&] { return play->PopupText() == "Shared."; })) << game.Log().Text();
    EXPECT_TRUE(game.WaitUntil([&] { return Text(balance->get_text()) == "105.0"; })) << Text(balance->get_text());
    const std::unique_ptr<WidgetBox> popup = play->Shown(Ui(std::string(L::kPopupWindowPath) + "/" + L::kPopupLabelPath));
    const std::unique_ptr<WidgetBox> panel = play->Shown(Ui(L::kViewPanelPath));
    ASSERT_TRUE(popup != nullptr && panel != nullptr);
    play->ExpectShownAsBefore(ScreenBox{panel->box.left, popup->box.top - 20, panel->box.right, popup->box.bottom + 20}, "shared");
    game.Frames(90);
    ASSERT_TRUE(play->Tap(ask));
    EXPECT_TRUE(game.WaitUntil([&] { return play->PopupText() == "Sharing is not possible now."; })) << game.Log().Text();
    game.Frames(10);
    EXPECT_EQ(Text(balance->get_text()), "105.0");
}

// The message form (which the photo screen's write action opens) closes by its own Close and sends
// nothing; the typed text stays for the next opening.
// The game scene's ticker scrolls a broadcast across and goes on to the next after its pause; a photo
// slot shown before its photo has loaded holds the scene's placeholder, which the viewer then shows.
TEST_F(FarmScreenPlay, TheTickerScrollsEachMessageAndAnUnloadedPhotoShowsThePlaceholder)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    FarmGame::NewsTicker* ticker = FarmGame::NewsTicker::Instance;
    ASSERT_NE(ticker, nullptr);
    // The server's welcome first runs out: its repeats are taken off the queue, its scroll and pause end.
    ASSERT_TRUE(game.WaitFor("Server package broadcast")) << game.Log().Text();
    game.Frames(2);
    ticker->queue->Clear();
    ASSERT_TRUE(game.WaitUntil([&] { return ticker->state == FarmGame::NewsTicker::kIdle; }));
    ticker->AddMessage(dorvan::NewStringUtf8("First news"), 1);
    ticker->AddMessage(dorvan::NewStringUtf8("Second news"), 1);
    game.Frames(2);
    EXPECT_EQ(ticker->state, FarmGame::NewsTicker::kScrolling);
    EXPECT_EQ(Text(ticker->label->get_text()), "First news");
    EXPECT_TRUE(game.WaitUntil([&] { return Text(ticker->label->get_text()) == "Second news"; }))
        << "the first message never ended its scroll and pause";
    EXPECT_TRUE(game.WaitUntil([&] { return ticker->queue->Count() == 0; }));

    FarmGame::PhotoPanel* photos = FarmGame::PhotoPanel::Instance;
    ASSERT_NE(photos, nullptr);
    ASSERT_NE(photos->placeholderSprite, nullptr) << "the scene gives the photo panel no placeholder";
    photos->photoA->SetSprite2D(photos->placeholderSprite);
    VornaEngine::GameObject* thumbnail =
        FarmGame::FindUnderUiRoot((std::string(L::kPhotoPanelPath) + "/" + L::kPhotoGroupA + "/" + L::kPhotoThumbnailName).c_str());
    ASSERT_NE(thumbnail, nullptr);
    photos->ShowLarge(thumbnail);
    ASSERT_NE(photos->viewerPhoto->GetSprite2D(), nullptr);
    EXPECT_EQ(photos->viewerPhoto->GetSprite2D()->get_texture(), photos->placeholderSprite->get_texture());
}

TEST_F(FarmScreenPlay, TheMessageFormClosesWithoutSending)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    FarmGame::MessageFormPanel* form = FarmGame::MessageFormPanel::Instance;
    ASSERT_NE(form, nullptr);
    form->Show();
    game.Frames(5);
    const std::string root = L::kMessageFormRootPath;
    ASSERT_TRUE(play->Tap(Ui(root + "/" + L::kMessageInputPath)));
    play->Type("Thanks", false);
    ASSERT_EQ(Text(form->messageInput->GetValue()), "Thanks");
    ASSERT_TRUE(play->Tap(Ui(root + "/" + L::kMessageClosePath))) << "no Close on the form";
    game.Frames(5);
    EXPECT_FALSE(Active(form->root)) << "the form stays open";
    EXPECT_EQ(play->PopupText(), "") << "the form said something";
    EXPECT_EQ(Text(form->messageInput->GetValue()), "Thanks");
    EXPECT_EQ(game.Log().Text().find(L::kMessageSentText), std::string::npos);
}

// --- The photo records and the picture chooser: Mail's photo records open the photo screen, whose
// photos come from the local server's photo store over HTTP.

// The Mail row's icon that opens the record: the newest first, the demo account's own photo record
// (record 2) on the first row and the neighbour's photo (record 1) on the second.
std::string MailRowIcon(int row)
{
    return Ui(std::string(L::kRecordRootPath) + "/" + L::kRowContainerPath + "/Row " + std::to_string(row) + "/" +
              L::kRowIconPath);
}

std::string PhotoButton(const char* group, const char* button)
{
    return Ui(std::string(L::kPhotoPanelPath) + "/" + group + "/" + button);
}

// The texture a photo widget shows; null for none.
VornaEngine::Texture* ShownPhoto(Kiru::UIPlainSprite* photo)
{
    VornaEngine::Sprite* sprite = photo->GetSprite2D();
    return VornaEngine::Object::IsAlive(sprite) ? sprite->get_texture() : nullptr;
}

// Whether the photo widget shows a photo (not the placeholder).
bool ShowsAPhoto(Kiru::UIPlainSprite* photo)
{
    VornaEngine::Texture* shown = ShownPhoto(photo);
    return shown != nullptr && shown != FarmGame::PhotoPanel::Instance->placeholderSprite->get_texture();
}

class FarmPhotoPlay : public FarmScreenPlay
{
protected:
    // Logged in, and the record on Mail's row open on the photo screen, which shows only the group.
    bool AtMailRecord(int row, VornaEngine::GameObject* FarmGame::PhotoPanel::*group)
    {
        if (!LoggedIn())
            return false;
        OpenMailRecord(row);
        if (HasFatalFailure())
            return false;
        FarmGame::PhotoPanel* photos = FarmGame::PhotoPanel::Instance;
        for (auto shown : {&FarmGame::PhotoPanel::groupInfo, &FarmGame::PhotoPanel::groupA, &FarmGame::PhotoPanel::groupB})
            EXPECT_EQ(Active(photos->*shown), shown == group);
        return true;
    }
    // Mail opened from the hub and the record on the row opened by its icon: the photo screen shows.
    void OpenMailRecord(int row)
    {
        InProcessGame& game = play->Game();
        ASSERT_TRUE(play->Tap(HubButton(L::kRecordsButtonPath)));
        ASSERT_TRUE(game.WaitUntil([&] { return play->Shown(MailRowIcon(row)) != nullptr; })) << game.Log().Text();
        game.Frames(24);
        ASSERT_TRUE(play->Tap(MailRowIcon(row)));
        ASSERT_TRUE(game.WaitUntil([&] { return Active(FarmGame::PhotoPanel::Instance->root); })) << game.Log().Text();
        game.Frames(20);
    }
    // The photo screen is drawn over Mail, inside the phone's screen and below the hub's bar.
    void ExpectThePhotoScreenOverMail()
    {
        const std::unique_ptr<WidgetBox> page = play->Shown(Ui(L::kPhotoPanelPath));
        const std::unique_ptr<WidgetBox> mail = play->Shown(Ui(std::string(L::kRecordRootPath) + "/" + L::kScreenWindowPath));
        const std::unique_ptr<WidgetBox> bar = play->Shown(HubButton("Back"));
        ASSERT_TRUE(page != nullptr && bar != nullptr);
        if (mail != nullptr)
            EXPECT_GT(page->order, mail->order) << "the photo screen is drawn under Mail";
        EXPECT_TRUE(page->box.left >= 0 && page->box.right <= play->Game().Width()) << page->box.Text();
        EXPECT_GE(page->box.top, bar->box.bottom - 1) << "the photo screen covers the hub";
        // Every button of the screen's open group shows whole on the page, with its caption.
        for (const WidgetBox& widget : play->Widgets())
        {
            if (!widget.button || widget.path.rfind(Ui(L::kPhotoPanelPath) + "/", 0) != 0)
                continue;
            SCOPED_TRACE(widget.path);
            EXPECT_TRUE(page->box.Contains(widget.box, 0)) << widget.box.Text() << " is cut by the page's edges";
            const std::unique_ptr<WidgetBox> caption = play->Shown(widget.path + "/Caption");
            ASSERT_NE(caption, nullptr) << "no caption";
            EXPECT_FALSE(caption->text.empty());
        }
    }
};

// The neighbour's photo record: the photo screen opens over Mail with slot B, whose photo comes from
// the photo store and is kept in the cache; Enlarge shows it in the large viewer; Message opens the
// message form over the screen, which sends the typed text about the record; Close closes the record.
// Opened again, the photo comes from the cache without asking the store.
TEST_F(FarmPhotoPlay, ANeighboursPhotoComesFromTheStoreShowsLargeAndTakesAMessage)
{
    if (!AtMailRecord(1, &FarmGame::PhotoPanel::groupB))
        return;
    InProcessGame& game = play->Game();
    FarmGame::PhotoPanel* photos = FarmGame::PhotoPanel::Instance;
    ASSERT_TRUE(game.WaitUntil([&] { return ShowsAPhoto(photos->photoB); })) << "the neighbour's photo did not come\n"
                                                                           << game.Log().Text();
    EXPECT_EQ(ShownPhoto(photos->photoB)->get_width(), 240);
    const std::string cached = dorvan::ToUtf8(FarmGame::PhotoPanel::CacheFolder()) + "farm_neighbour.jpg";
    EXPECT_TRUE(game.WaitUntil([&] { return std::filesystem::exists(cached); })) << cached;
    game.Frames(10);
    ExpectThePhotoScreenOverMail();
    play->ExpectShownAsBefore(Ui(L::kPhotoPanelPath), "neighbours-photo");

    ASSERT_TRUE(play->Tap(PhotoButton(L::kPhotoGroupB, L::kPhotoThumbnailName)));
    game.Frames(5);
    ASSERT_TRUE(Active(photos->viewerPhoto->GetGameObject()));
    EXPECT_EQ(ShownPhoto(photos->viewerPhoto), ShownPhoto(photos->photoB));
    play->ExpectShownAsBefore(Ui(L::kPhotoPanelPath), "neighbours-photo-large");

    // The message form over the photo screen; the message goes with the record's number and text.
    FarmGame::MessageFormPanel* form = FarmGame::MessageFormPanel::Instance;
    ASSERT_TRUE(play->Tap(PhotoButton(L::kPhotoGroupB, L::kPhotoMessageName)));
    game.Frames(5);
    ASSERT_TRUE(Active(form->root)) << "Message opened no form";
    const std::unique_ptr<WidgetBox> formWindow = play->Shown(Ui(L::kMessageFormRootPath));
    const std::unique_ptr<WidgetBox> page = play->Shown(Ui(L::kPhotoPanelPath));
    ASSERT_TRUE(formWindow != nullptr && page != nullptr);
    EXPECT_GT(formWindow->order, page->order) << "the message form is drawn under the photo screen";
    EXPECT_EQ(form->recordId, 1);
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kMessageFormRootPath) + "/" + L::kMessageInputPath)));
    play->Type("What a fine barn!", false);
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kMessageFormRootPath) + "/" + L::kMessageSendPath)));
    game.Frames(5);
    EXPECT_EQ(play->PopupText(), L::kMessageSentText);
    EXPECT_FALSE(Active(form->root));
    EXPECT_TRUE(game.WaitFor("Request message")) << game.Log().Text();
    game.Frames(60);

    ASSERT_TRUE(play->Tap(PhotoButton(L::kPhotoGroupB, L::kPhotoCloseName)));
    game.Frames(10);
    EXPECT_FALSE(Active(photos->root)) << "Close left the photo screen open";

    // Again: from the cache, the store not asked.
    const std::string remote = "127.0.0.1:" + std::to_string(play->Server().PhotoPort()) + "/photos/farm_neighbour.jpg";
    const int asked = game.Log().LinesContaining(remote);
    ASSERT_EQ(asked, 1) << game.Log().Text();
    photos->photoB->SetSprite2D(nullptr);
    OpenMailRecord(1);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(game.WaitUntil([&] { return ShowsAPhoto(photos->photoB); })) << game.Log().Text();
    EXPECT_EQ(game.Log().LinesContaining(remote), asked) << "the cached photo was asked of the store again";
}

// The player's own photo record: slot A shows the placeholder (the store has no photo of the farm yet);
// Pick photo takes the picture the device's photo library hands over, scaled to 1024 pixels wide;
// Send photo posts it to the store and closes the record; opened again, the photo comes from the store.
TEST_F(FarmPhotoPlay, APickedPhotoIsScaledAndSentToTheStore)
{
    if (!AtMailRecord(0, &FarmGame::PhotoPanel::groupA))
        return;
    InProcessGame& game = play->Game();
    FarmGame::PhotoPanel* photos = FarmGame::PhotoPanel::Instance;
    ASSERT_TRUE(game.WaitFor(L::kPhotoDownloadFailedLog)) << game.Log().Text();
    EXPECT_EQ(ShownPhoto(photos->photoA), photos->placeholderSprite->get_texture());
    ExpectThePhotoScreenOverMail();

    // The library's picture: 240 x 180 pixels.
    host::SetPickedImageFile(std::string(VORNA_SOURCE_DIR) + "/tools/farmserver/photos/neighbour.jpg");
    ASSERT_TRUE(play->Tap(PhotoButton(L::kPhotoGroupA, L::kPhotoPickName)));
    const bool picked = game.WaitUntil([&] {
        VornaEngine::Texture* shown = ShownPhoto(photos->photoA);
        return shown != nullptr && shown->get_width() == 1024;
    });
    host::SetPickedImageFile(std::nullopt);
    ASSERT_TRUE(picked) << game.Log().Text();
    EXPECT_EQ(ShownPhoto(photos->photoA)->get_height(), 768);
    game.Frames(10);
    play->ExpectShownAsBefore(Ui(L::kPhotoPanelPath), "picked-photo");

    ASSERT_TRUE(play->Tap(PhotoButton(L::kPhotoGroupA, L::kPhotoCloseName)));
    ASSERT_TRUE(game.WaitFor(L::kPhotoUploadedLog)) << game.Log().Text();
    game.Frames(5);
    EXPECT_EQ(play->PopupText(), L::kRecordClosedText);
    EXPECT_FALSE(Active(photos->root));
    game.Frames(60);

    // The store has it now (nothing in the cache: the upload does not write it).
    photos->photoA->SetSprite2D(nullptr);
    OpenMailRecord(0);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(game.WaitUntil([&] {
        VornaEngine::Texture* shown = ShownPhoto(photos->photoA);
        return shown != nullptr && shown->get_width() == 1024;
    })) << game.Log().Text();
    EXPECT_TRUE(game.Log().Contains(L::kPhotoDownloadedLogPrefix));
}

// The picture chooser of the user information: a touch on a picture shows it in the preview; OK sends
// it as the player's avatar and closes the dialog, and the server's answer puts it on the hub and in
// the user information.
TEST_F(FarmPhotoPlay, ThePictureChoosersOKMakesThePictureTheAvatar)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    FarmGame::NoticePanel* hub = dorvan::NullCheck(FarmGame::NoticePanel::Instance);
    auto avatarName = [&] {
        VornaEngine::Texture* shown = hub->avatar->GetMainTexture();
        return VornaEngine::Object::IsAlive(shown) ? Text(shown->GetName()) : std::string();
    };
    // The demo account's own avatar.
    ASSERT_TRUE(game.WaitUntil([&] { return avatarName() == "1"; })) << avatarName();
    ASSERT_TRUE(play->Tap(HubButton(L::kAvatarPath)));
    game.Frames(30);
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kInfoRootPath) + "/" + L::kAvatarButtonPath)));
    game.Frames(20);
    VornaEngine::GameObject* dialog = FarmGame::FindUnderUiRoot(L::kAvatarRootPath);
    ASSERT_TRUE(Active(dialog));
    // The chooser's pictures, left to right.
    const std::string grid = Ui(std::string(L::kAvatarRootPath) + "/" + L::kAvatarListPath) + "/";
    std::vector<WidgetBox> pictures;
    for (const WidgetBox& widget : play->Widgets())
        if (widget.path.rfind(grid, 0) == 0 && widget.kind == WidgetBox::Kind::kTexture)
            pictures.push_back(widget);
    ASSERT_EQ(pictures.size(), 4u) << "the chooser does not show its four pictures";
    std::sort(pictures.begin(), pictures.end(), [](const WidgetBox& a, const WidgetBox& b) { return a.box.left < b.box.left; });
    const WidgetBox third = pictures[2];
    game.TapPixel((third.box.left + third.box.right) / 2, (third.box.top + third.box.bottom) / 2);
    game.Frames(5);
    play->ExpectShownAsBefore(Ui(std::string(L::kAvatarRootPath) + "/" + L::kScreenWindowPath), "picture-chooser");
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kAvatarRootPath) + "/" + L::kAvatarConfirmPath)));
    game.Frames(5);
    EXPECT_FALSE(Active(dialog)) << "OK left the dialog open";
    ASSERT_TRUE(game.WaitUntil([&] { return avatarName() == "3"; })) << "the hub shows avatar " << avatarName() << "\n"
                                                                      << game.Log().Text();
    VornaEngine::Texture* info = FarmGame::UserInfoPanel::Instance->avatar->GetMainTexture();
    ASSERT_TRUE(VornaEngine::Object::IsAlive(info));
    EXPECT_EQ(Text(info->GetName()), "3");
    game.Frames(30);
    play->ExpectShownAsBefore(Ui(std::string(L::kInfoRootPath) + "/" + L::kScreenWindowPath), "new-avatar");
}
// --- end of the photo records and the picture chooser

// A seed planted on the first row's first slot, then the player's own farm opened in the second view from
// the ranking's row: the view's panel is drawn in the hub's stead, the item placed on the second view's
// slot shows whole, clear of the panel, and Home brings the hub back.
TEST_F(FarmScreenPlay, TheSecondViewsPanelLeavesTheFirstRowsItemsWhole)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    PlantTheFirstSlot();
    if (HasFatalFailure())
        return;
    OpenTheFirstRanksFarm("This farm cannot be asked now");
    if (HasFatalFailure())
        return;
    const SceneShot shot = play->Capture("second-view");

    const std::unique_ptr<WidgetBox> panel = play->Shown(Ui(L::kViewPanelPath));
    ASSERT_NE(panel, nullptr) << "the second view's panel does not show";
    // It is drawn: its Home button shows the button sprite (a lower corner, clear of its caption); the
    // way home is there.
    const std::unique_ptr<WidgetBox> home = play->Shown(Ui(std::string(L::kViewPanelPath) + "/" + L::kViewHomeButton));
    ASSERT_NE(home, nullptr);
    const std::array<int, 3> button = SpriteColour("button");
    const std::array<int, 3> corner = shot.At(int(home->box.right) - 10, int(home->box.bottom) - 8);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(corner[c], button[c], 6) << "the Home button is not drawn: " << ShownColour(corner);
    const std::string plot = std::string("Root References/") + L::kSlotViewName + "/" + L::kSecondSlotPrefix + "0/" +
                             L::kItemObjectName;
    std::unique_ptr<WidgetBox> item;
    for (const WidgetBox& widget : play->Widgets())
        if (widget.path.rfind(plot, 0) == 0 && widget.kind == WidgetBox::Kind::kSprite)
            item = std::make_unique<WidgetBox>(widget);
    ASSERT_NE(item, nullptr) << "no item on the second view's first slot";
    EXPECT_FALSE(panel->box.Overlaps(item->box, 0)) << "the panel " << panel->box.Text() << " lies over the item "
                                                     << item->box.Text();
    // While the second view is open its panel stands for the hub, which Home brings back.
    EXPECT_EQ(play->Shown(HubButton(L::kPagedListButtonPath)), nullptr) << "the hub shows in the second view";
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kViewPanelPath) + "/" + L::kViewHomeButton)));
    game.Frames(10);
    EXPECT_EQ(play->Shown(Ui(L::kViewPanelPath)), nullptr) << "the panel stayed after Home";
    EXPECT_NE(play->Shown(HubButton(L::kPagedListButtonPath)), nullptr) << "the hub did not come back";
}
// A dialog opened over a hub screen goes when the hub opens another screen (each stood over every later
// screen): the user information's rename, password and picture dialogs, and the ranking's profile form,
// which also closes by its own Close.
TEST_P(FarmScreenFlow, AScreensDialogGoesWithItWhenTheHubOpensAnotherScreen)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    const std::string info = std::string(L::kInfoRootPath) + "/";
    const struct
    {
        const char* screenButton;
        std::string dialogButton;
        const char* dialog;
        const char* nextButton;
        const char* nextScreen;
    } cases[] = {{L::kAvatarPath, info + L::kRenameButtonPath, L::kRenameRootPath, L::kPagedListButtonPath, L::kPagedListRoot},
                 {L::kAvatarPath, info + L::kPasswordButtonPath, L::kPasswordRootPath, L::kRecordsButtonPath, L::kRecordRootPath},
                 {L::kAvatarPath, info + L::kAvatarButtonPath, L::kAvatarRootPath, L::kSettingsButtonPath, L::kSettingsRootPath},
                 {L::kPagedListButtonPath, L::kPagedListForm, L::kProfileFormRoot, L::kRecordsButtonPath, L::kRecordRootPath}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dialog);
        ASSERT_TRUE(play->Tap(HubButton(c.screenButton)));
        game.Frames(30);
        ASSERT_TRUE(play->Tap(Ui(c.dialogButton)));
        game.Frames(20);
        ASSERT_TRUE(Active(FarmGame::FindUnderUiRoot(c.dialog))) << "the dialog did not open";
        ASSERT_TRUE(play->Tap(HubButton(c.nextButton)));
        game.Frames(30);
        EXPECT_TRUE(Active(FarmGame::FindUnderUiRoot(c.nextScreen)));
        EXPECT_FALSE(Active(FarmGame::FindUnderUiRoot(c.dialog))) << "the dialog stays over " << c.nextScreen;
    }
    ASSERT_TRUE(play->Tap(HubButton(L::kPagedListButtonPath)));
    game.Frames(30);
    ASSERT_TRUE(play->Tap(Ui(L::kPagedListForm)));
    game.Frames(20);
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kProfileFormRoot) + "/" + L::kScreenClosePath))) << "no Close on the profile form";
    game.Frames(5);
    EXPECT_FALSE(Active(FarmGame::FindUnderUiRoot(L::kProfileFormRoot))) << "the profile form stays after its Close";
    EXPECT_TRUE(Active(FarmGame::FindUnderUiRoot(L::kPagedListRoot))) << "the ranking went with the form";
}

// At the login, an account name of 2 800 characters makes a request longer than a frame may carry: the
// player is told in words, the login window stays for another try and nothing is sent.
TEST_P(FarmScreenFlow, AnAccountNameTooLongToSendIsToldAtTheLogin)
{
    if (!AtTheLogin())
        return;
    InProcessGame& game = play->Game();
    const std::string window = Ui(L::kLoginWindowPath);
    const std::string name(2800, 'a');
    ASSERT_TRUE(play->Tap(window + "/" + L::kLoginAccountInput));
    play->Type(name, false);
    ASSERT_TRUE(play->Tap(window + "/" + L::kLoginPasswordInput));
    play->Type(kDemoAccount, false);
    const size_t before = game.Log().Text().size();
    ASSERT_TRUE(play->Tap(window + "/" + L::kLoginButtons[0]));
    game.Frames(5);
    EXPECT_EQ(play->PopupText(), L::kRequestTooLongText);
    EXPECT_TRUE(Active(FarmGame::FindUnderUiRoot(L::kLoginWindowPath))) << "the login window went";
    EXPECT_FALSE(Active(FarmGame::FindUnderUiRoot(L::kWaitingIndicatorPath))) << "the game waits for a reply";
    const std::string after = game.Log().Text().substr(before);
    EXPECT_EQ(after.find("Send command"), std::string::npos) << after;
}

// The seed of a kind the new account has not unlocked is refused by the server: it plants nothing and
// costs nothing, and the refusal only ends the wait; an unlocked kind's seed then plants and its price is
// taken from the balance the hub shows.
TEST_P(FarmScreenFlow, ALockedSeedIsRefusedAndAnUnlockedOneCostsItsPrice)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    Kiru::UILabel* balance = dorvan::NullCheck(FarmGame::NoticePanel::Instance)->balanceLabel;
    ASSERT_EQ(Text(balance->get_text()), "100.0");
    const std::string slot = std::string("Root References/") + L::kHomeViewName + "/Field Board/" + L::kSlotNamePrefix + "0";
    auto seed = [](int kind) {
        return Ui(std::string(L::kSeedPanelTweenPath) + "/" + L::kSeedNamePrefix + std::to_string(kind));
    };
    // A new account has the first three kinds.
    constexpr int kLockedKind = 4;
    ASSERT_TRUE(play->Tap(slot));
    game.Frames(40);
    ASSERT_TRUE(play->Tap(seed(kLockedKind)));
    game.Frames(10);
    EXPECT_EQ(Text(balance->get_text()), "100.0") << "the refused seed was charged";

    // The server answers in order: once the second seed's slot is pushed, the first one's refusal came.
    ASSERT_TRUE(play->Tap(slot));
    game.Frames(40);
    ASSERT_TRUE(play->Tap(seed(kPlayKind)));
    ASSERT_TRUE(game.WaitFor(PlaySlotLine() + "1")) << game.Log().Text();
    ASSERT_TRUE(game.WaitUntil([&] { return Text(balance->get_text()) == std::to_string(100 - kPlayKindPrice) + ".0"; }))
        << "the balance reads " << Text(balance->get_text());
    EXPECT_FALSE(game.Log().Contains("Slot 1 kind " + std::to_string(kLockedKind))) << game.Log().Text();
    EXPECT_EQ(play->PopupText(), "") << "the refusal is not shown";
}

// A seed planted and harvested at once through the level information and its confirmation: the records
// then list the harvest, and the statistics (which the store's close opens) show a row on each tab.
TEST_P(FarmScreenFlow, TheRecordsAndTheStatisticsShowAHarvestJustMade)
{
    if (!LoggedInAndHarvested())
        return;
    InProcessGame& game = play->Game();

    // The texts of the labels a screen shows.
    auto shownTexts = [&](const char* screen) {
        std::vector<std::string> texts;
        for (const WidgetBox& widget : play->Widgets())
            if (widget.screen == screen && widget.kind == WidgetBox::Kind::kLabel && !widget.text.empty())
                texts.push_back(widget.text);
        return texts;
    };
    auto joined = [](const std::vector<std::string>& texts) {
        std::string all;
        for (const std::string& text : texts)
            all += " [" + text + "]";
        return all;
    };
    // The record names the kind as the game does.
    const std::string harvest = std::string("Harvest of ") + L::kKindNames[kPlayKind - 1] + ": ";
    ASSERT_TRUE(play->Tap(HubButton(L::kRecordsButtonPath)));
    std::string record;
    ASSERT_TRUE(game.WaitUntil([&] {
        for (const std::string& text : shownTexts(L::kRecordRootPath))
            if (text.rfind(harvest, 0) == 0)
                record = text;
        return !record.empty();
    })) << "the records show no harvest:" << joined(shownTexts(L::kRecordRootPath));
    const std::string amount = record.substr(harvest.size());
    ASSERT_FALSE(amount.empty());
    EXPECT_GT(std::stoi(amount), 0) << record;

    ASSERT_TRUE(play->Tap(HubButton(L::kDetailButtonPath)));
    game.Frames(30);
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kDetailRootPath) + "/" + L::kDetailCloseButtonPath)));
    game.Frames(30);
    const std::vector<std::string> statistics = shownTexts(L::kEntryListRootPath);
    EXPECT_NE(std::find(statistics.begin(), statistics.end(), amount), statistics.end())
        << "the holdings do not show the harvested " << amount << ":" << joined(statistics);
}

// The store's Give on a row opens the amount dialog for the row's holding: for a kind of which nothing is
// held its confirmation is refused in words and the dialog stays until its Cancel; for the kind just
// harvested it gives the whole holding away, a coin a unit, and the store's row then holds nothing.
TEST_F(FarmScreenPlay, TheStoresGiveAsksForTheAmountAndGivesTheHoldingAway)
{
    if (!LoggedInAndHarvested())
        return;
    InProcessGame& game = play->Game();
    Kiru::UILabel* balance = dorvan::NullCheck(FarmGame::NoticePanel::Instance)->balanceLabel;
    const std::string rows = Ui(std::string(L::kDetailRootPath) + "/" + L::kDetailRowsPath + "/Holding ");
    auto held = [&](int kind) {
        VornaEngine::GameObject* amount = FarmGame::FindUnderUiRoot(
            (std::string(L::kDetailRootPath) + "/" + L::kDetailRowsPath + "/Holding " + std::to_string(kind - 1) + "/" +
             L::kDetailValuePath).c_str());
        return amount == nullptr ? std::string() : Text(amount->GetComponent<Kiru::UILabel>()->get_text());
    };
    ASSERT_TRUE(play->Tap(HubButton(L::kDetailButtonPath)));
    ASSERT_TRUE(game.WaitUntil([&] { return !held(kPlayKind).empty() && held(kPlayKind) != "0"; })) << game.Log().Text();
    game.Frames(24);
    const int harvested = std::stoi(held(kPlayKind));
    const int before = std::stoi(Text(balance->get_text()));
    const std::string dialog = Ui(L::kAmountDialogPath);
    VornaEngine::GameObject* dialogRoot = FarmGame::FindUnderUiRoot(L::kAmountDialogPath);

    // Kind 1: none held.
    ASSERT_EQ(held(1), "0");
    ASSERT_TRUE(play->Tap(rows + "0/" + L::kDetailButtonChildPath));
    game.Frames(5);
    ASSERT_TRUE(Active(dialogRoot)) << "Give opened no dialog";
    ASSERT_TRUE(play->Tap(dialog + "/" + L::kAmountConfirmPath));
    game.Frames(5);
    EXPECT_EQ(play->PopupText(), L::kAmountRefusedText);
    EXPECT_TRUE(Active(dialogRoot)) << "the refused dialog closed";
    game.Frames(60);
    ASSERT_TRUE(play->Tap(dialog + "/" + L::kAmountCancelPath));
    game.Frames(5);
    EXPECT_FALSE(Active(dialogRoot)) << "Cancel left the dialog open";
    EXPECT_FALSE(game.Log().Contains("Request give")) << game.Log().Text();

    // The harvested kind: its whole holding.
    ASSERT_TRUE(play->Tap(rows + std::to_string(kPlayKind - 1) + "/" + L::kDetailButtonChildPath));
    game.Frames(10);
    ASSERT_TRUE(Active(dialogRoot));
    play->ExpectShownAsBefore(dialog + "/Back", "amount-dialog");
    ASSERT_TRUE(play->Tap(dialog + "/" + L::kAmountConfirmPath));
    game.Frames(5);
    EXPECT_FALSE(Active(dialogRoot)) << "the dialog stays after the gift";
    EXPECT_TRUE(game.WaitUntil([&] { return held(kPlayKind) == "0"; })) << "the store still holds " << held(kPlayKind);
    EXPECT_TRUE(game.WaitUntil([&] { return Text(balance->get_text()) == std::to_string(before + harvested) + ".0"; }))
        << "the balance reads " << Text(balance->get_text()) << " after giving " << harvested << " from " << before;
}

// A new farm shows its first level icon; its first harvest unlocks the fourth kind, whose seed the seed
// panel then offers without its lock and which plants, and the second level icon shows beside the first.
TEST_F(FarmScreenPlay, TheFirstHarvestUnlocksTheFourthKindAndShowsTheSecondLevel)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    auto icon = [](int level) { return FarmGame::FindUnderUiRoot(("Tool Panel/Icon" + std::to_string(level)).c_str()); };
    auto iconsShown = [&] {
        std::string shown;
        for (int level = 1; level <= 4; ++level)
            shown += Active(icon(level)) ? std::to_string(level) : "";
        return shown;
    };
    ASSERT_TRUE(game.WaitUntil([&] { return iconsShown() == "1"; })) << iconsShown();
    PlantAndHarvest();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(game.WaitUntil([&] { return iconsShown() == "12"; })) << iconsShown();
    const std::unique_ptr<WidgetBox> first = play->Shown(Ui("Tool Panel/Icon1"));
    const std::unique_ptr<WidgetBox> second = play->Shown(Ui("Tool Panel/Icon2"));
    ASSERT_TRUE(first != nullptr && second != nullptr) << "the level icons do not show";
    ScreenBox icons = first->box;
    icons.bottom = second->box.bottom;
    play->ExpectShownAsBefore(ScreenBox{icons.left - 8, icons.top - 8, icons.right + 8, icons.bottom + 8}, "level-icons");

    const std::string slot = std::string("Root References/") + L::kHomeViewName + "/Field Board/" + L::kSlotNamePrefix + "0";
    ASSERT_TRUE(play->Tap(slot));
    game.Frames(40);
    EXPECT_FALSE(Active(FarmGame::FindUnderUiRoot(L::kLockLabelPaths[2]))) << "the fourth kind is still locked";
    EXPECT_TRUE(Active(FarmGame::FindUnderUiRoot(L::kKindObjectPaths[3])));
    EXPECT_TRUE(Active(FarmGame::FindUnderUiRoot(L::kLockLabelPaths[3]))) << "the fifth kind is open already";
    play->ExpectShownAsBefore(Ui(L::kSeedPanelTweenPath), "unlocked-seeds");
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kSeedPanelTweenPath) + "/" + L::kSeedNamePrefix + "4")));
    EXPECT_TRUE(game.WaitFor("Slot 1 kind 4 count 1")) << game.Log().Text();
}

// The farm's news runs through the ticker between the hub and the field: the server's welcome comes with
// the login, and every harvest is news for every player logged in.
TEST_F(FarmScreenPlay, TheTickerScrollsTheFarmsNews)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    FarmGame::NewsTicker* ticker = dorvan::NullCheck(FarmGame::NewsTicker::Instance);
    const std::string welcome = "Welcome to the farm, farmer01! The ticker brings the farm's news.";
    ASSERT_TRUE(game.WaitUntil([&] { return Text(ticker->label->get_text()) == welcome; })) << game.Log().Text();
    // Three seconds on, the news has scrolled in from the right.
    game.Frames(180);
    const std::unique_ptr<WidgetBox> news =
        play->Shown(Ui(std::string(L::kTickerRootPath) + "/" + L::kTickerLabelPath));
    ASSERT_NE(news, nullptr) << "the ticker shows nothing";
    play->ExpectShownAsBefore(ScreenBox{0, news->box.top - 6, double(game.Width()), news->box.bottom + 6}, "ticker");

    PlantAndHarvest();
    if (HasFatalFailure())
        return;
    const std::string harvest = "farmer01 harvested ";
    auto heard = [&] {
        for (int32_t i = 0; i < ticker->queue->Count(); ++i)
            if (Text(ticker->queue->Get(i)).rfind(harvest, 0) == 0)
                return true;
        return Text(ticker->label->get_text()).rfind(harvest, 0) == 0;
    };
    EXPECT_TRUE(game.WaitUntil(heard)) << "no news of the harvest";
}

// The setup screen's button about the news tells the player, in the message popup, when the news comes.
TEST_F(FarmScreenPlay, TheSetupsNewsButtonTellsWhenTheNewsComes)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    ASSERT_TRUE(play->Tap(HubButton(L::kSettingsButtonPath)));
    game.Frames(24);
    ASSERT_TRUE(play->Tap(Ui(std::string(L::kSettingsRootPath) + "/" + gamecontent::SceneControls::kNoticeButtonName)))
        << "no button about the news";
    game.Frames(5);
    EXPECT_EQ(play->PopupText(), L::kNoticeText);
    play->ExpectShownAsBefore(Ui(std::string(L::kSettingsRootPath) + "/" + L::kScreenWindowPath), "news-notice");
}

// The setup screen's two tips go through the message trigger: each shows its text in the popup, and the
// trigger's target object is left inactive.
TEST_F(FarmScreenPlay, TheSetupsTipsShowTheirTextsThroughTheMessageTrigger)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    ASSERT_TRUE(play->Tap(HubButton(L::kSettingsButtonPath)));
    game.Frames(24);
    const std::string settings = Ui(std::string(L::kSettingsRootPath) + "/");
    ASSERT_TRUE(play->Tap(settings + gamecontent::SceneControls::kPlantingTipButtonName)) << "no planting tip";
    game.Frames(5);
    EXPECT_EQ(play->PopupText(), L::kFirstMessageText);
    for (const WidgetBox& widget : play->Widgets())
        if (widget.text == L::kFirstMessageText)
            play->ExpectShownAsBefore(widget.box, "planting-tip");
    VornaEngine::GameObject* target = FarmGame::FindUnderUiRoot(L::kTriggerTargetPath);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->GetActiveSelf());
    game.Frames(90);
    EXPECT_EQ(play->PopupText(), "") << "the popup hides after its second";
    ASSERT_TRUE(play->Tap(settings + gamecontent::SceneControls::kHarvestTipButtonName)) << "no harvest tip";
    game.Frames(5);
    EXPECT_EQ(play->PopupText(), L::kSecondMessageText);
}

// The store's daily gift: its button claims it, the server's notice says what it gave and the balance
// rises by it; a second claim the same day is told it is taken and gives nothing.
TEST_F(FarmScreenPlay, TheStoresDailyGiftIsClaimedOnceADay)
{
    if (!LoggedIn())
        return;
    InProcessGame& game = play->Game();
    Kiru::UILabel* balance = dorvan::NullCheck(FarmGame::NoticePanel::Instance)->balanceLabel;
    ASSERT_EQ(Text(balance->get_text()), "100.0");
    ASSERT_TRUE(play->Tap(HubButton(L::kDetailButtonPath)));
    game.Frames(24);
    const std::string claim = Ui(gamecontent::SceneControls::kClaimButtonPath);
    ASSERT_TRUE(play->Tap(claim)) << "no daily gift to claim";
    ASSERT_TRUE(game.WaitUntil([&] { return play->PopupText() == "Your daily gift: 20 coins."; })) << game.Log().Text();
    EXPECT_TRUE(game.WaitUntil([&] { return Text(balance->get_text()) == "120.0"; })) << Text(balance->get_text());
    play->ExpectShownAsBefore(Ui(std::string(L::kDetailRootPath) + "/" + L::kDetailWindowPath), "daily-gift");
    game.Frames(60);
    ASSERT_TRUE(play->Tap(claim));
    EXPECT_TRUE(game.WaitUntil([&] { return play->PopupText() == "Today's gift is taken. Come back tomorrow."; }))
        << game.Log().Text();
    game.Frames(10);
    EXPECT_EQ(Text(balance->get_text()), "120.0");
}

// The login on the small phone turned to landscape, where the keyboard's editing bar comes up over the
// lower half of the screen.
class FarmScreenTyping : public FarmScreenPlay
{
protected:
    ScreenDevice Device() const override { return {"iphone4", 3}; }
};

// While the password is typed, the editing bar above the keyboard (which nothing draws on these hosts)
// lies over the login button; the touch on the button reaches it all the same, and the login goes
// through.
TEST_F(FarmScreenTyping, TheButtonUnderTheEditingBarTakesItsTouch)
{
    if (!AtTheLogin())
        return;
    const std::string window = Ui(L::kLoginWindowPath);
    for (const char* input : {L::kLoginAccountInput, L::kLoginPasswordInput})
    {
        ASSERT_TRUE(play->Tap(window + "/" + input)) << input;
        play->Type(kDemoAccount, false);
    }
    const KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    ASSERT_FALSE(keyboard.IsEditViewHidden()) << "no editing bar while the password is typed";
    const std::unique_ptr<WidgetBox> button = play->Shown(window + "/" + L::kLoginButtons[0]);
    ASSERT_NE(button, nullptr);
    // The bar's frame is in points, the widgets' boxes in pixels (two a point on this phone).
    const Rectf bar = keyboard.GetEditViewFrame();
    const double x = (button->box.left + button->box.right) / 4, y = (button->box.top + button->box.bottom) / 4;
    ASSERT_TRUE(x >= bar.x && x < bar.GetXMax() && y >= bar.y && y < bar.y + bar.height)
        << "the bar (" << bar.x << ", " << bar.y << ", " << bar.width << " x " << bar.height
        << ") does not cover the login button's middle (" << x << ", " << y << ")";
    ASSERT_TRUE(play->Tap(window + "/" + L::kLoginButtons[0]));
    EXPECT_TRUE(play->Game().WaitFor(PlayWaitTexts()[0])) << play->Game().Log().Text();
}

INSTANTIATE_TEST_SUITE_P(Devices, FarmScreenFlow, testing::ValuesIn(kFlowDevices),
                         [](const testing::TestParamInfo<ScreenDevice>& info) { return std::string(info.param.profile); });
}  // namespace farmplay
