// The farm game's layout, screen by screen, on every device profile upright and turned to landscape:
// the game plays in the test's own process against a fresh tools/farmserver (whose slots do not grow, so
// every text is the same in every run), walks through the login, the field, the seed panel, the level
// information and its confirmation, the hub and each screen it opens, the account screens and dialogs,
// and the message popup over each of them, and checks every visible widget as a person would see it
// (LayoutCheck.h). On the default phone upright each screen's frame is also compared with its reference
// picture in data/layout (within a tolerance); VORNA_WRITE_LAYOUT_PICTURES=1 writes them anew.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Accounts/NewsTicker.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "tests/FarmPlay/InProcessGame.h"
#include "tests/FarmPlay/LayoutCheck.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace farmplay
{
namespace
{
namespace L = FarmGame::Literals;

struct LayoutDevice
{
    const char* profile;
    int orientation;  // 0 upright, 3 landscape
};

void PrintTo(const LayoutDevice& device, std::ostream* out)
{
    *out << device.profile << (device.orientation == 0 ? " upright" : " landscape");
}

// The profile whose screens have reference pictures.
constexpr const char* kReferenceProfile = "iphone6";
const char* const kProfiles[] = {"iphone4", "iphone5s", "iphone6", "iphone6plus", "ipad2", "ipadair", "iphone6s", "ipadair2"};

std::vector<LayoutDevice> LayoutDevices()
{
    std::vector<LayoutDevice> devices;
    for (const char* profile : kProfiles)
        for (int orientation : {0, 3})
            devices.push_back({profile, orientation});
    return devices;
}

VornaEngine::GameObject* Object(const std::string& path)
{
    VornaEngine::GameObject* root = VornaEngine::GameObject::Find(dorvan::NewStringUtf8(L::kUiRootName));
    if (!VornaEngine::Object::IsAlive(root))
        return nullptr;
    VornaEngine::Transform* found = root->GetTransform()->Find(dorvan::NewStringUtf8(path));
    return VornaEngine::Object::IsAlive(found) ? found->GetGameObject() : nullptr;
}

void Show(const std::string& path, bool shown)
{
    VornaEngine::GameObject* object = Object(path);
    ASSERT_NE(object, nullptr) << "no " << path << " below the interface root";
    object->SetActive(shown);
}

// The game on one device against its own server, with the walk's helpers.
class LayoutPlay
{
public:
    explicit LayoutPlay(const LayoutDevice& device)
        : m_Device(device), m_Server("server", {"--growth-rate", "0"})
    {
        if (m_Server.Port() == 0)
        {
            m_Failure = "tools/farmserver did not start";
            return;
        }
        m_Failure = BuildBundleFor(m_Folder, m_Server.Port(), m_Folder.PathTo("farm"));
        if (!m_Failure.empty())
            return;
        m_Game = std::make_unique<InProcessGame>(m_Folder.PathTo("farm"), m_Folder.PathTo("container"), device.profile,
                                                 device.orientation);
        m_Failure = m_Game->Failure();
    }

    const std::string& Failure() const { return m_Failure; }
    InProcessGame& Game() { return *m_Game; }
    const TemporaryFolder& Folder() const { return m_Folder; }

    std::vector<WidgetBox> Widgets() { return WalkWidgets(m_Game->Width(), m_Game->Height()); }
    std::vector<std::string> Faults() { return LayoutFaults(Widgets(), m_Game->Width(), m_Game->Height()); }

    // Touches the middle of the widget of the object (below the scene root, '/' between names).
    bool Tap(const std::string& path)
    {
        for (const WidgetBox& widget : Widgets())
            if (widget.path == path)
            {
                m_Game->TapPixel((widget.box.left + widget.box.right) / 2, (widget.box.top + widget.box.bottom) / 2);
                return true;
            }
        ADD_FAILURE() << "nothing shown at " << path << " to touch";
        return false;
    }
    bool TapUi(const std::string& path) { return Tap(std::string(L::kUiRootName) + "/" + path); }

    // The screen as it stands now: its faults, then the same with the popup over it, and on the
    // reference profile upright its frame against the reference picture.
    void Check(const std::string& state)
    {
        m_Game->Frames(2);
        for (const std::string& fault : Faults())
            m_Faults.push_back(state + ": " + fault);
        if (std::string(m_Device.profile) == kReferenceProfile && m_Device.orientation == 0)
            ComparePicture(state);
        FarmGame::MessagePopup::Instance->ShowText(dorvan::NewStringUtf8("Wrong password."));
        m_Game->Frames(2);
        for (const std::string& fault : Faults())
            m_Faults.push_back(state + " with the popup: " + fault);
        Show(L::kPopupWindowPath, false);
        m_Game->Frames(1);
    }

    const std::vector<std::string>& AllFaults() const { return m_Faults; }

private:
    void ComparePicture(const std::string& state)
    {
        std::string name = state;
        for (char& c : name)
            c = c == ' ' || c == '/' ? '-' : c;
        const std::string shot = m_Folder.PathTo(name + ".png");
        m_Game->Capture(shot);
        m_Game->Frames(2);
        const std::string difference = DifferenceFromReference(shot, "layout", name);
        if (!difference.empty())
            m_Faults.push_back(state + ": " + difference);
    }

    LayoutDevice m_Device;
    nettest::FarmServerProcess m_Server;
    TemporaryFolder m_Folder;
    std::unique_ptr<InProcessGame> m_Game;
    std::string m_Failure;
    std::vector<std::string> m_Faults;
};

// Through the start-up scene to the login window.
constexpr int kStartupFrames = 109;

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The login window, the registration window and the help popup.
void CheckTheLoginScreens(LayoutPlay& play)
{
    InProcessGame& game = play.Game();
    play.Check("login");
    Show("Login/Login Window", false);
    Show("Login/Register Window", true);
    game.Frames(20);
    play.Check("registration");
    Show("Login/Register Window", false);
    Show("Login/Login Window", true);
    Show(L::kSimplePopupPath, true);
    game.Frames(2);
    play.Check("help");
    Show(L::kSimplePopupPath, false);
}

// The login with the demo account, its inputs filled directly: the typing is the play tests' (on a
// small phone turned to landscape the keyboard's editing bar lies over the second input).
void LogIn(LayoutPlay& play)
{
    InProcessGame& game = play.Game();
    const std::string window = L::kLoginWindowPath;
    for (const char* input : {L::kLoginAccountInput, L::kLoginPasswordInput})
    {
        VornaEngine::GameObject* field = Object(window + "/" + input);
        ASSERT_NE(field, nullptr) << input;
        field->GetComponent<Kiru::UIInput>()->SetValue(dorvan::NewStringUtf8(kDemoAccount));
    }
    game.Frames(3);
    ASSERT_TRUE(play.TapUi(window + "/" + L::kLoginButtons[0]));
    ASSERT_TRUE(game.WaitFor("Server package state")) << game.Log().Text();
    // The server's welcome scrolls through the ticker, across the screen's edges and at a place that
    // depends on how long the server took: the walk looks at the screens with the ticker put away
    // (the play tests look at the ticker).
    ASSERT_TRUE(game.WaitFor("Server package broadcast")) << game.Log().Text();
    game.Frames(2);
    FarmGame::NewsTicker* ticker = dorvan::NullCheck(FarmGame::NewsTicker::Instance);
    ticker->queue->Clear();
    dorvan::NullCheck(ticker->root)->SetActive(false);
    game.Frames(20);
}

// The README's flow: a slot's seeds (the panel closed and opened again) and the planting, then the level
// information and its confirmation, which is cancelled, and the level information closed.
void PlayTheField(LayoutPlay& play)
{
    InProcessGame& game = play.Game();
    play.Check("field");
    const std::string slot = std::string("Root References/") + L::kHomeViewName + "/Field Board/" + L::kSlotNamePrefix + "0";
    ASSERT_TRUE(play.Tap(slot));
    game.Frames(24);
    play.Check("seed panel");
    // The panel closes by its own control, and the slot opens it again.
    ASSERT_TRUE(play.TapUi(L::kSeedCloseButtonPath));
    game.Frames(2);
    VornaEngine::GameObject* seeds = Object(L::kSeedPanelPath);
    ASSERT_NE(seeds, nullptr);
    EXPECT_FALSE(seeds->GetActiveSelf()) << "the seed panel stays open after its Close";
    ASSERT_TRUE(play.Tap(slot));
    game.Frames(24);
    ASSERT_TRUE(play.TapUi(std::string(L::kSeedPanelTweenPath) + "/" + L::kSeedNamePrefix + std::to_string(kPlayKind)));
    ASSERT_TRUE(game.WaitFor(PlaySlotLine() + "1")) << game.Log().Text();
    game.Frames(20);
    play.Check("planted");
    ASSERT_TRUE(play.Tap(slot));
    game.Frames(15);
    play.Check("level information");
    ASSERT_TRUE(play.TapUi(std::string("Level Info/") + L::kInfoActionPath));
    game.Frames(15);
    play.Check("confirmation");
    ASSERT_TRUE(play.TapUi(std::string("Confirm Dialog/") + L::kCancelButtonPath));
    game.Frames(10);
    ASSERT_TRUE(play.TapUi(std::string("Level Info/") + L::kInfoClosePath));
    game.Frames(2);
    VornaEngine::GameObject* info = Object(std::string("Level Info/") + L::kLevelInfoWindowPath);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->GetActiveSelf()) << "the level information stays open after its Close";
}

struct HubScreen
{
    const char* button;
    const char* screen;
    std::vector<const char*> dialogs;
};

// A hub screen or a dialog closes by the close control on its window (the state panel's stands beside
// its window).
void CloseByItsControl(LayoutPlay& play, const std::string& screen)
{
    const std::string close = Object(screen + "/" + L::kScreenClosePath) != nullptr ? screen + "/" + L::kScreenClosePath
                                                                                    : screen + "/" + L::kStateCloseButton;
    ASSERT_TRUE(play.TapUi(close));
    play.Game().Frames(2);
    VornaEngine::GameObject* root = Object(screen);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->GetActiveSelf()) << screen << " stays open after its Close";
}

// The hub's screens, each opened by its button, and the dialogs they open over them.
void CheckTheHubScreens(LayoutPlay& play, const std::vector<HubScreen>& screens)
{
    InProcessGame& game = play.Game();
    for (const HubScreen& hubScreen : screens)
    {
        ASSERT_TRUE(play.TapUi(std::string(L::kHubRootPath) + "/" + hubScreen.button));
        game.Frames(24);
        play.Check(hubScreen.screen);
        for (const char* dialog : hubScreen.dialogs)
        {
            Show(dialog, true);
            game.Frames(16);
            play.Check(std::string(hubScreen.screen) + " and " + dialog);
            if (Object(std::string(dialog) + "/" + L::kScreenClosePath) != nullptr)
                CloseByItsControl(play, dialog);
            else
                Show(dialog, false);
        }
        CloseByItsControl(play, hubScreen.screen);
        // The store's close opens the statistics, which close by their own control.
        VornaEngine::GameObject* statistics = Object(L::kEntryListRootPath);
        if (statistics != nullptr && statistics->GetActiveSelf())
        {
            game.Frames(24);
            play.Check("statistics");
            CloseByItsControl(play, L::kEntryListRootPath);
        }
    }
}

// The user information from the hub's avatar, and its three dialogs over it.
void CheckTheUserInformation(LayoutPlay& play)
{
    InProcessGame& game = play.Game();
    ASSERT_TRUE(play.TapUi(std::string(L::kHubRootPath) + "/" + L::kAvatarPath));
    game.Frames(24);
    play.Check("user information");
    // Each dialog opens by its button on the user information and closes by its own control.
    const std::pair<const char*, const char*> dialogs[] = {{L::kRenameButtonPath, L::kRenameRootPath},
                                                           {L::kPasswordButtonPath, L::kPasswordRootPath},
                                                           {L::kAvatarButtonPath, L::kAvatarRootPath}};
    for (const auto& [button, dialog] : dialogs)
    {
        ASSERT_TRUE(play.TapUi(std::string(L::kInfoRootPath) + "/" + button));
        game.Frames(16);
        play.Check(std::string("user information and ") + dialog);
        CloseByItsControl(play, dialog);
    }
    CloseByItsControl(play, L::kInfoRootPath);
}

// Screens the server's replies or the game's own events open.
void CheckTheEventScreens(LayoutPlay& play, const std::vector<const char*>& screens)
{
    InProcessGame& game = play.Game();
    for (const char* screen : screens)
    {
        const std::string path = screen;
        const std::string parent = path.find('/') == std::string::npos ? "" : path.substr(0, path.find('/'));
        if (!parent.empty())
            Show(parent, true);
        Show(path, true);
        game.Frames(16);
        play.Check(path);
        Show(path, false);
        if (!parent.empty())
            Show(parent, false);
    }
}
}  // namespace

class FarmLayout : public testing::TestWithParam<LayoutDevice>
{
};

// One game session on the device walks through every screen: the start-up and the login are most of
// the cost on the largest screens, so they are paid once per device.
TEST_P(FarmLayout, EveryScreenIsOnTheScreenApartCaptionedLabelledAndUnderThePopup)
{
    if (!RunAloneOrRerun())
        return;
    LayoutPlay play(GetParam());
    ASSERT_TRUE(play.Failure().empty()) << play.Failure();
    InProcessGame& game = play.Game();

    game.Frames(kStartupFrames);
    CheckTheLoginScreens(play);
    LogIn(play);
    if (!testing::Test::HasFatalFailure())
        PlayTheField(play);
    if (!testing::Test::HasFatalFailure())
        CheckTheHubScreens(play, {{L::kStateButtonPath, L::kStateRootPath, {}},
                                  {L::kPagedListButtonPath, L::kPagedListRoot, {L::kProfileFormRoot}},
                                  {L::kTransferButtonPath, L::kTransferRootPath, {"Transfer/Confirm"}},
                                  {L::kDetailButtonPath, L::kDetailRootPath, {L::kAmountDialogPath}},
                                  {L::kFeedbackButtonPath, L::kTextPanelPath, {}},
                                  {L::kRecordsButtonPath, L::kRecordRootPath, {}},
                                  {L::kSettingsButtonPath, L::kSettingsRootPath, {}}});
    if (!testing::Test::HasFatalFailure())
        CheckTheUserInformation(play);
    if (!testing::Test::HasFatalFailure())
        CheckTheEventScreens(play, {L::kSmsFirstPagePath, L::kSmsPasswordPagePath, L::kConnectionLostPath, L::kViewPanelPath,
                                    L::kDialogWindowPath, L::kDaysWindowPath, L::kMessageFormRootPath,
                                    "Photo Panel/Info", "Photo Panel/Slot A", "Photo Panel/Slot B"});
    game.Terminate();
    EXPECT_TRUE(play.AllFaults().empty()) << play.AllFaults().size() << " faults:\n" << Joined(play.AllFaults());
}

INSTANTIATE_TEST_SUITE_P(Devices, FarmLayout, testing::ValuesIn(LayoutDevices()),
                         [](const testing::TestParamInfo<LayoutDevice>& info) {
                             return std::string(info.param.profile) + (info.param.orientation == 0 ? "Upright" : "Landscape");
                         });

// The check itself sees the faults it is for: the login button moved off the screen and the password's
// caption put onto the account's.
TEST(FarmLayoutCheck, SeesAControlOffTheScreenAndTwoTextsOnOneSpot)
{
    if (!RunAloneOrRerun())
        return;
    LayoutPlay play({kReferenceProfile, 0});
    ASSERT_TRUE(play.Failure().empty()) << play.Failure();
    InProcessGame& game = play.Game();
    game.Frames(kStartupFrames);
    const std::string window = L::kLoginWindowPath;
    const std::string button = window + "/" + L::kLoginButtons[0];
    const std::string account = window + "/" + L::kLoginAccountInput + "/Caption";
    const std::string password = window + "/" + L::kLoginPasswordInput + "/Caption";
    auto faultsNaming = [&](const std::string& what, const std::string& name) {
        int count = 0;
        for (const std::string& fault : play.Faults())
            count += fault.rfind(what, 0) == 0 && fault.find(name + " ") != std::string::npos ? 1 : 0;
        return count;
    };
    EXPECT_EQ(faultsNaming("off the screen", button), 0) << Joined(play.Faults());
    EXPECT_EQ(faultsNaming("two texts on one another", password), 0) << Joined(play.Faults());

    VornaEngine::GameObject* moved = Object(button);
    VornaEngine::GameObject* first = Object(account);
    VornaEngine::GameObject* second = Object(password);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    moved->GetTransform()->SetLocalPosition(VornaEngine::Vector3(2000, 0, 0));
    second->GetTransform()->SetPosition(first->GetTransform()->GetPosition());
    game.Frames(2);
    EXPECT_EQ(faultsNaming("off the screen", button), 1) << Joined(play.Faults());
    EXPECT_EQ(faultsNaming("two texts on one another", password), 1) << Joined(play.Faults());
    game.Terminate();
}
}  // namespace farmplay
