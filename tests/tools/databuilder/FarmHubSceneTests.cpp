// The hub of the farm game in the headless player on Mesa against a freshly started tools/farmserver
// whose demo account has a known harvest history: after a login through the player (typed keys, scripted
// touches) the hub's state button opens the state charts, and each daily bar shows its day's harvests
// times 0.2 of its length, filled from its bottom. Nothing in the log raises or reports an error.

#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"
#include "tools/gamecontent/FarmDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace farmhub
{
namespace Literals = FarmGame::Literals;
using Layout = gamecontent::HubLayout;

using HubShot = SceneShot;

std::array<int, 3> AtlasColour(const char* sprite)
{
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
        if (std::strcmp(entry.sprite, sprite) == 0)
            return {entry.r, entry.g, entry.b};
    ADD_FAILURE() << "no sprite " << sprite << " in the atlas";
    return {0, 0, 0};
}

bool Near(const std::array<int, 3>& shown, const std::array<int, 3>& expected, int tolerance = 3)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(shown[i] - expected[i]) > tolerance)
            return false;
    return true;
}

std::string Shown(const std::array<int, 3>& colour)
{
    return "(" + std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " + std::to_string(colour[2]) + ")";
}

// The screen the hub is played on: the iphone4's, 640x960 pixels, two a point.
constexpr int kWidth = 640, kHeight = 960;

// A tap at a place of the interface's reference frame, as the player's command line gives it.
std::string TapAt(int frame, double x, double y)
{
    const farmplay::PlayScreen screen(kWidth, kHeight);
    return " --tap " + std::to_string(frame) + "," + std::to_string(screen.PointX(x)) + "," +
           std::to_string(screen.PointY(y));
}

// The demo account's login through the login window, done by frame 130: its name typed into both fields,
// then the login button touched.
std::string DemoLoginTaps()
{
    using namespace farmplay;
    return TapAt(110, kAccountField.x, kAccountField.y) + " --type 115," + kDemoAccount +
           TapAt(120, kPasswordField.x, kPasswordField.y) + " --type 125," + kDemoAccount +
           TapAt(130, kLoginButton.x, kLoginButton.y);
}

// The login's round trip takes real time (the server hashes the password): the script holds at this frame
// until the login's last package (the state, with the history) has been logged, and touches the hub from
// the later frame on, when the login window has gone.
constexpr int kLoginWaitFrame = 150;
constexpr int kFirstTouchFrame = 170;

std::string LoginWait()
{
    return " --wait '" + std::to_string(kLoginWaitFrame) + "," + farmplay::PlayWaitTexts()[0] + "'";
}

// The server with the demo account's harvests of the seven days before today (yesterday first).
class HarvestedServer
{
public:
    explicit HarvestedServer(const char* daily)
    {
        setenv("FARMSERVER_DEMO_HARVESTS", daily, 1);
        server = std::make_unique<nettest::FarmServerProcess>();
        unsetenv("FARMSERVER_DEMO_HARVESTS");
    }
    int Port() const { return server->Port(); }

private:
    std::unique_ptr<nettest::FarmServerProcess> server;
};

TEST(FarmHub, TheStateButtonOpensTheDailyChartWithEachBarFilledToItsHarvests)
{
    // The chart shows the days from the oldest on the left to yesterday on the right, and stops before
    // the first day without a harvest after yesterday; every day here has some.
    const int harvests[7] = {4, 1, 5, 2, 3, 1, 2};  // yesterday first, as the server counts them
    std::string daily;
    for (int count : harvests)
        daily += (daily.empty() ? "" : ",") + std::to_string(count);
    HarvestedServer server(daily.c_str());
    ASSERT_NE(server.Port(), 0) << "tools/farmserver did not start";
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("farm");
    const std::string failure = farmplay::BuildBundleFor(folder, server.Port(), bundle);
    ASSERT_TRUE(failure.empty()) << failure;

    // The screen-fit camera maps the reference size onto the screen.
    const int width = kWidth, height = kHeight;
    const farmplay::PlayScreen fit(width, height);
    auto pixelX = [&](double x) { return fit.PixelX(x); };
    auto pixelY = [&](double y) { return fit.PixelY(y); };
    // The state button is touched once the login's packages are in; the window's opening tween has ended
    // by the last frame.
    const std::string script = DemoLoginTaps() + LoginWait() + TapAt(kFirstTouchFrame, Layout::ButtonX(0), Layout::kButtonsY);
    const std::string shot = folder.PathTo("state.png");
    const SceneRun run = RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/player --bundle " + bundle + " --container " +
                                         folder.PathTo("container") + " --device iphone4 --headless --scripted-clock" +
                                         " --frames " + std::to_string(kFirstTouchFrame + 100) + " --screenshot " + shot + script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("seconds for"), std::string::npos) << "the login's wait ran out: " << run.output;
    // The login's packages (user information, counters, slots, mode, limits, state) all found their
    // screens; the state reply carried the history.
    EXPECT_NE(run.output.find("Logged in (code 0)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string(Literals::kDailyLogPrefix) + daily), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;

    const HubShot state = ReadSceneShot(shot);
    ASSERT_EQ(state.width, width) << run.output;
    ASSERT_EQ(state.height, height);
    const std::array<int, 3> fill = AtlasColour(Layout::kChartFillSprite);
    const double bottom = Layout::kDayBarsY - Layout::kDayBarHeight / 2.0;
    for (int bar = 0; bar < 7; ++bar)
    {
        const int value = harvests[6 - bar];
        const double end = pixelY(bottom + Layout::kDayBarHeight * value * Literals::kDailyScale);
        // The left part of the bar: the value label stands from the bar's middle to its right.
        const double x = pixelX(Layout::DayBarX(bar) - Layout::kDayBarWidth / 4.0);
        const std::string what = "bar " + std::to_string(bar + 1) + " (value " + std::to_string(value) + ")";
        EXPECT_TRUE(Near(state.At(x, pixelY(bottom) - 3), fill)) << what << " at its bottom: " << Shown(state.At(x, pixelY(bottom) - 3));
        EXPECT_TRUE(Near(state.At(x, end + 2), fill)) << what << " just inside its fill's end: " << Shown(state.At(x, end + 2));
        EXPECT_FALSE(Near(state.At(x, end - 2), fill, 40)) << what << " just outside its fill's end: " << Shown(state.At(x, end - 2));
    }

    // The hub at its place along the top: an untouched button in the button colour, the bar's back dark
    // down to its lower edge and the sky below it.
    const std::array<int, 3> settings = state.At(pixelX(Layout::ButtonX(6) + Layout::kButtonWidth / 2.0 - 4),
                                                 pixelY(Layout::kButtonsY - Layout::kButtonHeight / 2.0 + 4));
    EXPECT_TRUE(Near(settings, AtlasColour("button"))) << "the settings button: " << Shown(settings);
    const double edge = pixelY(Layout::kBarY - Layout::kBackHeight / 2.0);
    // Between the last two buttons, clear of the back's rounded corners.
    const double besideX = pixelX((Layout::ButtonX(5) + Layout::ButtonX(6)) / 2.0);
    const std::array<int, 3> inside = state.At(besideX, edge - 3), outside = state.At(besideX, edge + 3);
    EXPECT_LT(std::max({inside[0], inside[1], inside[2]}), 80) << "the hub's back above its edge: " << Shown(inside);
    EXPECT_GT(outside[2], 150) << "the sky below the hub: " << Shown(outside);
}
}  // namespace farmhub
