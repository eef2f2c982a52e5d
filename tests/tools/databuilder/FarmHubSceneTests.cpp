// The hub of the farm game in the headless player on Mesa against a freshly started tools/farmserver
// whose demo account has a known harvest history: after a login through the player (typed keys, scripted
// touches) the hub's state button opens the state charts, and each daily bar shows its day's harvests
// times 0.2 of its length, filled from its bottom. Nothing in the log raises or reports an error.

#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"
#include "tools/gamecontent/FarmDescription.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace farmhub
{
namespace Literals = FarmGame::Literals;
using Layout = gamecontent::HubLayout;

struct HubShot
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    std::array<int, 3> At(double x, double y) const
    {
        const uint8_t* p = &rgba[4 * (size_t(y) * size_t(width) + size_t(x))];
        return {p[0], p[1], p[2]};
    }
};

HubShot ReadHubShot(const std::string& path)
{
    HubShot shot;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return shot;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return shot;
    shot.width = int(image.width);
    shot.height = int(image.height);
    shot.rgba = std::move(rgba);
    return shot;
}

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

// The farm bundle for the server on the port: the build's description with its configuration resource
// read from a text of the folder; answers the builder's output (empty when it built).
std::string BuildHubBundle(const TemporaryFolder& folder, int port, const std::string& bundle)
{
    std::ifstream in(VORNA_BINARY_DIR "/content/farm/farm.json");
    nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    if (description.is_discarded())
        return "no farm description in the build";
    const std::string base = "http://127.0.0.1:8642/";
    const std::string values[5] = {"127.0.0.1", std::to_string(port), base + "photos/", base + "upload", "farm"};
    std::string config;
    for (int line = 0; line < 5; ++line)
        config += std::string(Literals::kConfigLabels[line]) + " " + values[line] + "\n";
    folder.WriteFile("farmconfig.txt", config);
    for (nlohmann::json& resource : description["resources"])
        if (resource["path"] == Literals::kConfigResourcePath)
            resource["fields"]["m_Script"]["file"] = folder.PathTo("farmconfig.txt");
    folder.WriteFile("farm.json", description.dump());
    const SceneRun built = RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/databuilder " + folder.PathTo("farm.json") +
                                           " " + bundle);
    return built.exitCode == 0 ? std::string() : built.output + " (exit " + std::to_string(built.exitCode) + ")";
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
    const std::string failure = BuildHubBundle(folder, server.Port(), bundle);
    ASSERT_TRUE(failure.empty()) << failure;

    // iphone4: 640x960 pixels, two a point; the screen-fit camera maps the reference size onto it.
    const int width = 640, height = 960;
    const float factor = FarmGame::ScreenFitCamera::FitFactor(0, float(width), float(height), Literals::kReferenceWidth,
                                                              Literals::kReferenceHeight, 1.0f);
    auto pixelX = [&](double x) { return width / 2.0 + x * factor; };
    auto pixelY = [&](double y) { return height / 2.0 - y * factor; };
    auto touch = [&](int frame, double x, double y) {
        return " --tap " + std::to_string(frame) + "," + std::to_string(int(pixelX(x) / 2.0)) + "," +
               std::to_string(int(pixelY(y) / 2.0));
    };
    const double windowX = Literals::kLoginWindowX, windowY = Literals::kLoginWindowY;
    std::string script;
    script += touch(110, windowX, windowY + 45) + " --type 115,farmer01";
    script += touch(120, windowX, windowY + 17) + " --type 125,farmer01";
    script += touch(130, windowX - 62, windowY - 22);
    // The login's round trip takes real time (the server hashes the password); the state button is
    // touched well after it, and the window's opening tween has ended by the last frame.
    script += touch(700, Layout::ButtonX(0), Layout::kButtonsY);
    const std::string shot = folder.PathTo("state.png");
    const SceneRun run = RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/player --bundle " + bundle + " --container " +
                                         folder.PathTo("container") + " --device iphone4 --headless --scripted-clock" +
                                         " --frames 800 --screenshot " + shot + script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The login's packages (user information, counters, slots, mode, limits, state) all found their
    // screens; the state reply carried the history.
    EXPECT_NE(run.output.find("Logged in (code 0)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string(Literals::kDailyLogPrefix) + daily), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;

    const HubShot state = ReadHubShot(shot);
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
    const double besideX = pixelX(Layout::ButtonX(6) + Layout::kButtonWidth / 2.0 + 3);
    const std::array<int, 3> inside = state.At(besideX, edge - 3), outside = state.At(besideX, edge + 3);
    EXPECT_LT(std::max({inside[0], inside[1], inside[2]}), 80) << "the hub's back above its edge: " << Shown(inside);
    EXPECT_GT(outside[2], 150) << "the sky below the hub: " << Shown(outside);
}

// Each of the hub's buttons (and its avatar) opens its screen and hides the one open before; the state
// charts open on top of an open screen. A screen is seen open by its window's colour mark.
TEST(FarmHub, EachButtonOpensItsScreenAndHidesTheOthers)
{
    nettest::FarmServerProcess server;
    ASSERT_NE(server.Port(), 0) << "tools/farmserver did not start";
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("farm");
    const std::string failure = BuildHubBundle(folder, server.Port(), bundle);
    ASSERT_TRUE(failure.empty()) << failure;

    const int width = 640, height = 960;
    const float factor = FarmGame::ScreenFitCamera::FitFactor(0, float(width), float(height), Literals::kReferenceWidth,
                                                              Literals::kReferenceHeight, 1.0f);
    auto pixelX = [&](double x) { return width / 2.0 + x * factor; };
    auto pixelY = [&](double y) { return height / 2.0 - y * factor; };
    // Marks 0-6 belong to the hub's buttons in order, mark 7 to the avatar (the user information).
    auto touch = [&](int frame, int mark) {
        const double x = mark < 7 ? Layout::ButtonX(mark) : -190.0;
        const double y = mark < 7 ? Layout::kButtonsY : Layout::kBarY + 18.0;
        return " --tap " + std::to_string(frame) + "," + std::to_string(int(pixelX(x) / 2.0)) + "," +
               std::to_string(int(pixelY(y) / 2.0));
    };
    // A login first: the holdings need the limits its packages bring.
    auto at = [&](int frame, double x, double y) {
        return " --tap " + std::to_string(frame) + "," + std::to_string(int(pixelX(x) / 2.0)) + "," +
               std::to_string(int(pixelY(y) / 2.0));
    };
    const double windowX = Literals::kLoginWindowX, windowY = Literals::kLoginWindowY;
    const std::string login = at(110, windowX, windowY + 45) + " --type 115,farmer01" + at(120, windowX, windowY + 17) +
                              " --type 125,farmer01" + at(130, windowX - 62, windowY - 22);
    struct Case
    {
        int first;
        int then;
        std::vector<int> open;
        int under;  // a screen left open beneath the state charts, -1 for none
    };
    const Case cases[] = {{1, 2, {2}, -1}, {2, 3, {3}, -1}, {3, 4, {4}, -1}, {4, 5, {5}, -1}, {5, 6, {6}, -1},
                          {6, 7, {7}, -1},  {7, 1, {1}, -1}, {5, 0, {0}, 5}};
    // A mark seen through the state window: the window's panel colour blended over it.
    auto throughPanel = [](const std::array<int, 3>& mark) {
        const Literals::AtlasColour* panel = nullptr;
        for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
            if (std::strcmp(entry.sprite, "panel") == 0)
                panel = &entry;
        const double alpha = panel->a / 255.0;
        const int colour[3] = {panel->r, panel->g, panel->b};
        std::array<int, 3> blended{};
        for (size_t i = 0; i < 3; ++i)
            blended[i] = int(colour[i] * alpha + mark[i] * (1.0 - alpha) + 0.5);
        return blended;
    };
    for (const Case& c : cases)
    {
        const std::string what = "mark " + std::to_string(c.first) + " then " + std::to_string(c.then);
        const std::string shot = folder.PathTo("screen.png");
        std::filesystem::remove_all(folder.PathTo("container"));
        const SceneRun run = RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/player --bundle " + bundle +
                                             " --container " + folder.PathTo("container") +
                                             " --device iphone4 --headless --scripted-clock --frames 690 --screenshot " +
                                             shot + login + touch(600, c.first) + touch(630, c.then));
        ASSERT_EQ(run.exitCode, 0) << what << run.output;
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << what << run.output;
        const HubShot screen = ReadHubShot(shot);
        ASSERT_EQ(screen.width, width) << what;
        for (int mark = 0; mark < Layout::kMarkCount; ++mark)
        {
            const std::array<int, 3> shown = screen.At(pixelX(Layout::MarkX(mark)), pixelY(Layout::kMarkY - 2.0));
            const bool open = std::find(c.open.begin(), c.open.end(), mark) != c.open.end();
            const std::array<int, 3> colour = AtlasColour(Layout::kMarkSprites[mark]);
            if (mark == c.under)
                EXPECT_TRUE(Near(shown, throughPanel(colour), 5)) << what << ": mark " << mark << " not beneath the charts, "
                                                                  << Shown(shown) << " for " << Shown(throughPanel(colour));
            else
                EXPECT_EQ(open, Near(shown, colour, open ? 3 : 20))
                    << what << ": mark " << mark << (open ? " hidden" : " shown") << ", " << Shown(shown);
        }
    }
}
}  // namespace farmhub
