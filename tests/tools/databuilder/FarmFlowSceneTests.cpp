// The farm game's account flows and its connection-lost panel, played by the player program (scripted on
// its command line) against a freshly started tools/farmserver, on a phone upright and on the larger
// tablet turned to landscape. Touches go to the places the built bundle's description gives its objects,
// and the frames written between them show which screen is up: a button counts as shown where its
// corner has the button sprite's colour.
//
// - The connection lost: the server stops after the login; the panel comes up at once, on-screen, with
//   its text, and its Quit ends the game.
// - The login's help: the help popup, its button on to the SMS verification screen, whose Close leads
//   back to the login; the registration button (moved to its fixed place, as no remote switch is
//   served) opens the registration window, whose Back leads back to the login.

#include "Scripts/Network/Client/NetClient.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>

namespace farmflow
{
using farmplay::PlayScreen;
using nlohmann::json;
namespace Literals = FarmGame::Literals;

// A widget of the game scene as the description places it, in reference pixels under the interface
// root: its rectangle and its sprite.
struct Placed
{
    double left = 0, right = 0, bottom = 0, top = 0;
    std::string sprite;
    bool found = false;

    double MiddleX() const { return (left + right) / 2.0; }
    double MiddleY() const { return (bottom + top) / 2.0; }
};

class GameSceneLayout
{
public:
    GameSceneLayout()
    {
        std::ifstream in(VORNA_BINARY_DIR "/content/farm/farm.json");
        const json description = json::parse(in, nullptr, false);
        if (description.is_discarded())
            return;
        for (const json& scene : description["scenes"])
            if (scene["name"] == Literals::kGameLevel)
                for (const json& object : scene["objects"])
                    m_Objects[object.value("key", object["name"].get<std::string>())] = object;
    }

    // The widget on the object of the key (an object's name, or its path in the interface tree).
    Placed Widget(const std::string& key) const
    {
        Placed placed;
        const auto object = m_Objects.find(key);
        if (object == m_Objects.end())
            return placed;
        double x = 0, y = 0;
        Place(key, x, y);
        for (const json& component : object->second["components"])
        {
            const json& fields = component["fields"];
            if (!fields.contains("mWidth") || !fields.contains("spriteName"))
                continue;
            const double width = fields["mWidth"].get<double>(), height = fields["mHeight"].get<double>();
            // Pivot 1 hangs the sprite below its place; every other sprite of the scene is centred.
            const double middleY = fields.value("mPivot", 4) == 1 ? y - height / 2.0 : y;
            placed = {x - width / 2.0, x + width / 2.0, middleY - height / 2.0, middleY + height / 2.0,
                      fields["spriteName"].get<std::string>(), true};
        }
        return placed;
    }

private:
    void Place(const std::string& key, double& x, double& y) const
    {
        const auto object = m_Objects.find(key);
        if (object == m_Objects.end())
            return;
        const json& transform = object->second["components"][0]["fields"];
        x += transform["m_LocalPosition"]["x"].get<double>();
        y += transform["m_LocalPosition"]["y"].get<double>();
        if (transform.contains("m_Father"))
        {
            const std::string father = transform["m_Father"].get<std::string>();
            Place(father.substr(0, father.rfind(':')), x, y);
        }
    }

    std::map<std::string, json> m_Objects;
};

// The interface tree's objects are keyed by their path under the interface root.
std::string TreeKey(const std::string& path)
{
    return std::string(Literals::kUiRootName) + "/" + path;
}

// The player run as the scene tests run it, its output read as it comes: the first line holding the
// trigger text runs the action once (while the player goes on).
SceneRun RunWatching(const std::string& command, const std::string& trigger, const std::function<void()>& action)
{
    SceneRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    bool acted = false;
    std::array<char, 4096> line;
    while (std::fgets(line.data(), int(line.size()), pipe) != nullptr)
    {
        run.output += line.data();
        if (!acted && run.output.find(trigger) != std::string::npos)
        {
            acted = true;
            action();
        }
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct FlowDevice
{
    const char* profile;
    int orientation;  // the turn before the first frame, 0 for none
    int width;        // the screen in pixels after it
    int height;
    int pixelsPerPoint;
};
// A phone upright (the narrowest screen) and the larger tablet turned to landscape.
constexpr FlowDevice kFlowDevices[] = {{"iphone6", 0, 750, 1334, 2}, {"ipad2", 3, 1024, 768, 1}};

class FarmFlow : public testing::TestWithParam<FlowDevice>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(m_Server.Port(), 0) << "tools/farmserver did not start";
        const std::string failure = farmplay::BuildBundleFor(m_Folder, m_Server.Port(), m_Folder.PathTo("farm"));
        ASSERT_TRUE(failure.empty()) << failure;
    }

    const FlowDevice& Device() const { return GetParam(); }
    PlayScreen Screen() const { return PlayScreen(Device().width, Device().height); }

    std::string Tap(int frame, double x, double y) const
    {
        const PlayScreen screen = Screen();
        const int scale = Device().pixelsPerPoint;
        return " --tap " + std::to_string(frame) + "," + std::to_string(int(screen.PixelX(x) / scale)) + "," +
               std::to_string(int(screen.PixelY(y) / scale));
    }
    std::string Tap(int frame, const Placed& widget) const { return Tap(frame, widget.MiddleX(), widget.MiddleY()); }
    std::string Capture(int frame, const std::string& name) const
    {
        return " --capture " + std::to_string(frame) + "," + m_Folder.PathTo(name + ".png");
    }
    // The login with the server's demo account, then a wait for its last package.
    std::string LogIn() const
    {
        const std::string account = farmplay::kDemoAccount;
        return Tap(110, farmplay::kAccountField.x, farmplay::kAccountField.y) + " --type 115," + account +
               Tap(120, farmplay::kPasswordField.x, farmplay::kPasswordField.y) + " --type 125," + account +
               Tap(130, farmplay::kLoginButton.x, farmplay::kLoginButton.y) + " --wait '150," +
               farmplay::PlayWaitTexts()[0] + "'";
    }
    std::string Command(int frames, const std::string& script) const
    {
        return std::string(VORNA_BINARY_DIR) + "/player --bundle " + m_Folder.PathTo("farm") + " --container " +
               m_Folder.PathTo("container") + " --device " + Device().profile + " --headless --scripted-clock" +
               (Device().orientation != 0 ? " --rotate 1," + std::to_string(Device().orientation) : "") + " --frames " +
               std::to_string(frames) + script;
    }
    SceneShot Shot(const std::string& name) const { return ReadSceneShot(m_Folder.PathTo(name + ".png")); }

    // Whether the button's lower right corner (clear of its caption) shows the button sprite.
    bool ShowsButton(const SceneShot& shot, const Placed& button) const
    {
        const PlayScreen screen = Screen();
        const std::array<int, 3> colour = farmplay::SpriteColour(button.sprite.c_str());
        const std::array<int, 3> shown = shot.At(int(screen.PixelX(button.right - 4)), int(screen.PixelY(button.bottom + 4)));
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(shown[c] - colour[c]) > 6)
                return false;
        return true;
    }
    // Whether the rectangle lies wholly on the screen.
    bool OnScreen(const Placed& widget) const
    {
        const PlayScreen screen = Screen();
        return screen.PixelX(widget.left) >= 0 && screen.PixelX(widget.right) <= screen.width &&
               screen.PixelY(widget.top) >= 0 && screen.PixelY(widget.bottom) <= screen.height;
    }
    // Whether its middle, where a touch lands, is on the screen.
    bool MiddleOnScreen(const Placed& widget) const
    {
        const PlayScreen screen = Screen();
        const double x = screen.PixelX(widget.MiddleX()), y = screen.PixelY(widget.MiddleY());
        return x >= 0 && x < screen.width && y >= 0 && y < screen.height;
    }

    TemporaryFolder m_Folder;
    nettest::FarmServerProcess m_Server{"server"};
    GameSceneLayout m_Layout;
};

TEST_P(FarmFlow, ALostConnectionBringsUpThePanelAtTheNextFailedSendAndItsQuitEndsTheGame)
{
    const Placed panel = m_Layout.Widget(Literals::kConnectionLostPath);
    const Placed quit = m_Layout.Widget(Literals::kConnectionLostQuitButton);
    ASSERT_TRUE(panel.found && quit.found) << "the description has no connection-lost panel with its button";
    EXPECT_TRUE(OnScreen(panel)) << Device().profile << ": the panel reaches beyond the screen";

    // Frame 105 comes before the login (the server stops only once the login's last package has come,
    // which the wait at 150 holds for). Then the server stops; frame 160 waits for the client to see its
    // connection end (the receive's end, on the client's own thread), which shows nothing yet (frame 162);
    // frame 165 waits for a send to fail (the keepalive's heartbeats go on until one does), frame 170
    // shows the panel it brought up, and the tap at 180 on Quit ends the game before the capture at 200.
    const std::string script = Capture(105, "before") + LogIn() + " --wait '160," + GameNet::NetClient::kLostLogLine + "'" +
                               Capture(162, "ended") + " --wait '165," + GameNet::NetClient::kSendFailedLogLine + "'" +
                               Capture(170, "lost") + Tap(180, quit) + Capture(200, "after");
    const SceneRun run = RunWatching(Command(240, script), farmplay::PlayWaitTexts()[0], [this] { m_Server.Stop(); });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("seconds for"), std::string::npos) << "a wait ran out\n" << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(Literals::kQuitLogLine), std::string::npos) << "Quit did not quit\n" << run.output;
    EXPECT_FALSE(std::filesystem::exists(m_Folder.PathTo("after.png"))) << "the game went on after Quit";

    const SceneShot before = Shot("before"), ended = Shot("ended"), lost = Shot("lost");
    ASSERT_FALSE(before.rgba.empty() || ended.rgba.empty() || lost.rgba.empty()) << run.output;
    const PlayScreen screen = Screen();
    EXPECT_FALSE(ShowsButton(before, quit)) << "the panel shows before the loss";
    EXPECT_FALSE(ShowsButton(ended, quit)) << "the panel shows before a send failed";
    EXPECT_TRUE(ShowsButton(lost, quit)) << "no Quit button after the loss";
    // The panel's frame is opaque: below its Quit, clear of its rounded corners, it shows its own colour
    // only, nothing of what lies behind; and its text stands out on it: along the text's rows many
    // pixels differ from the frame's colour.
    const std::array<int, 3> frame = lost.At(int(screen.PixelX(panel.MiddleX())), int(screen.PixelY(panel.bottom + 12)));
    const auto differs = [&frame](const std::array<int, 3>& shown, int by) {
        return std::abs(shown[0] - frame[0]) + std::abs(shown[1] - frame[1]) + std::abs(shown[2] - frame[2]) > by;
    };
    int seen = 0, other = 0;
    for (double y = panel.bottom + 12; y < quit.bottom - 6; y += 4)
        for (double x = panel.left + 12; x < panel.right - 12; x += 4, ++seen)
            other += differs(lost.At(int(screen.PixelX(x)), int(screen.PixelY(y))), 30) ? 1 : 0;
    EXPECT_GT(seen, 100);
    EXPECT_LT(other, seen / 50) << "what lies behind shows through the panel";
    int text = 0;
    for (double y = quit.top + 6; y < panel.top - 6; y += 1)
        for (double x = panel.left + 6; x < panel.right - 6; x += 1)
        {
            const std::array<int, 3> shown = lost.At(int(screen.PixelX(x)), int(screen.PixelY(y)));
            text += differs(shown, 80) ? 1 : 0;
        }
    EXPECT_GT(text, 200) << "the panel says nothing";
}

TEST_P(FarmFlow, TheHelpLeadsToTheVerificationAndTheRegistrationOpensEachWithItsWayBack)
{
    const Placed help = m_Layout.Widget("Help Button"), register_ = m_Layout.Widget("Register Button");
    const Placed next = m_Layout.Widget(Literals::kSimplePopupButton);
    const Placed close = m_Layout.Widget(TreeKey(std::string(Literals::kSmsFirstPagePath) + "/" + Literals::kSmsCloseButton));
    const Placed back = m_Layout.Widget(Literals::kRegisterButtons[1]);
    const Placed login = m_Layout.Widget(Literals::kLoginButtons[0]);
    for (const Placed* widget : {&help, &register_, &next, &close, &back, &login})
        ASSERT_TRUE(widget->found);
    // No remote switch is served here: the quick-login button hides and the registration button takes
    // its fixed place, which the window holds.
    const Placed loginWindow = m_Layout.Widget("Login Window");
    const double movedX = Literals::kLoginWindowX + Literals::kMovedButtonX, movedY = Literals::kLoginWindowY + Literals::kMovedButtonY;
    const double halfWidth = (register_.right - register_.left) / 2, halfHeight = (register_.top - register_.bottom) / 2;
    EXPECT_TRUE(movedX - halfWidth > loginWindow.left && movedX + halfWidth < loginWindow.right &&
                movedY - halfHeight > loginWindow.bottom && movedY + halfHeight < loginWindow.top)
        << "the registration button's moved place lies outside the login window";
    Placed moved = register_;
    moved.left += movedX - register_.MiddleX();
    moved.right += movedX - register_.MiddleX();
    moved.bottom += movedY - register_.MiddleY();
    moved.top += movedY - register_.MiddleY();

    const std::string script = Capture(105, "login") + Tap(110, help) + Capture(118, "help") + Tap(125, next) +
                               Capture(133, "verify") + Tap(140, close) + Capture(148, "closed") + Tap(155, moved) +
                               Capture(163, "register") + Tap(170, back) + Capture(178, "back");
    const SceneRun run = RunSceneCommand(Command(185, script));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;

    struct Step
    {
        const char* shot;
        const Placed* shown;
        const Placed* hidden;
    } const steps[] = {{"login", &help, &next},    {"help", &next, &help},      {"verify", &close, &next},
                       {"closed", &help, &close},  {"register", &back, &login}, {"back", &login, nullptr}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.shot);
        const SceneShot shot = Shot(step.shot);
        ASSERT_FALSE(shot.rgba.empty()) << run.output;
        EXPECT_TRUE(MiddleOnScreen(*step.shown));
        EXPECT_TRUE(ShowsButton(shot, *step.shown));
        if (step.hidden != nullptr)
            EXPECT_FALSE(ShowsButton(shot, *step.hidden));
    }
    EXPECT_TRUE(ShowsButton(Shot("login"), moved)) << "the registration button does not show at its place";
    EXPECT_TRUE(OnScreen(moved));
}

INSTANTIATE_TEST_SUITE_P(Devices, FarmFlow, testing::ValuesIn(kFlowDevices),
                         [](const testing::TestParamInfo<FlowDevice>& info) { return std::string(info.param.profile); });
}  // namespace farmflow
