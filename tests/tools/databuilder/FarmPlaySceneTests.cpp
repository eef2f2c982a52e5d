// The farm game played in the headless player on Mesa against a freshly started tools/farmserver whose
// slots grow fast: the farm bundle is built again with a configuration that names the test's server (the
// description reads the configuration text from a file), then scripted touches and typed keys, at the
// places the scene description gives, log in with the server's demo account, plant a seed on an empty
// slot, let the frames run until the server's push of the slot's next growth stage has come, and harvest
// the slot through the level information window and its confirmation. Frames written after the login,
// the planting, the stage push and the harvest show the slot's sprite and the item above it in their
// generated colours; a second login through the server's own client finds the slot empty and the
// harvested amount in the holding and the balance. Both OpenGL ES devices play it.

#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"
#include "tools/gamecontent/FarmDescription.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace farmplay
{
namespace Literals = FarmGame::Literals;

struct PlayShot
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    std::array<int, 3> At(int x, int y) const
    {
        const uint8_t* p = &rgba[4 * (size_t(y) * size_t(width) + size_t(x))];
        return {p[0], p[1], p[2]};
    }
};

PlayShot ReadPlayShot(const std::string& path)
{
    PlayShot shot;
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

void ExpectShown(const std::array<int, 3>& shown, const Literals::FieldColour& expected, const std::string& what)
{
    const std::array<int, 3> colour = {expected.r, expected.g, expected.b};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(shown[i], colour[i], 3) << what << " component " << i;
}

std::array<int, 3> SpriteColour(const char* sprite, int* alpha = nullptr)
{
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
        if (std::strcmp(entry.sprite, sprite) == 0)
        {
            if (alpha != nullptr)
                *alpha = entry.a;
            return {entry.r, entry.g, entry.b};
        }
    ADD_FAILURE() << "no sprite " << sprite << " in the atlas";
    return {0, 0, 0};
}

std::string ShownColour(const std::array<int, 3>& colour)
{
    return "(" + std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " + std::to_string(colour[2]) + ")";
}

// The hub's menu bar at its place along the top of the interface, where the scene description puts it:
// each of its buttons in the button colour (a lower corner, clear of the caption), and the bar's back,
// the translucent popup sprite, blended over what lies behind it in the strip between the buttons' lower
// edge and its own, with the backdrop showing unblended just below that edge. The larger device turned
// to landscape shows only the bar's lower part; these places are all within it.
void ExpectHubAtItsPlace(const PlayShot& shot, const std::function<double(double)>& pixelX,
                         const std::function<double(double)>& pixelY, const std::string& what)
{
    using Layout = gamecontent::HubLayout;
    const std::array<int, 3> button = SpriteColour("button");
    int alpha = 255;
    const std::array<int, 3> back = SpriteColour(Layout::kBackSprite, &alpha);
    const double buttonsBottom = Layout::kButtonsY - Layout::kButtonHeight / 2.0;
    const double backBottom = Layout::kBarY - Layout::kBackHeight / 2.0;
    for (int i = 0; i < 7; ++i)
    {
        const double x = Layout::ButtonX(i);
        const std::array<int, 3> corner =
            shot.At(int(pixelX(x + Layout::kButtonWidth / 2.0 - 4)), int(pixelY(buttonsBottom + 4)));
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(corner[c], button[c], 3) << what << ": hub button " << i << " shows " << ShownColour(corner);
        const std::array<int, 3> behind = shot.At(int(pixelX(x)), int(pixelY(backBottom - 6)));
        const std::array<int, 3> strip = shot.At(int(pixelX(x)), int(pixelY((backBottom + buttonsBottom) / 2.0)));
        std::array<int, 3> blended{};
        for (size_t c = 0; c < 3; ++c)
            blended[c] = int((back[c] * alpha + behind[c] * (255 - alpha)) / 255.0 + 0.5);
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(strip[c], blended[c], 4) << what << ": the hub's back under button " << i << " shows "
                                                 << ShownColour(strip) << " over " << ShownColour(behind);
        EXPECT_GT(std::abs(strip[0] - behind[0]) + std::abs(strip[1] - behind[1]) + std::abs(strip[2] - behind[2]), 60)
            << what << ": the hub's back must stand out from the backdrop under button " << i;
    }
}

// The configuration text the game reads: the labels of the game's table, each with its value.
std::string ConfigText(int port)
{
    const std::string base = "http://127.0.0.1:8642/";
    const std::string values[5] = {"127.0.0.1", std::to_string(port), base + "photos/", base + "upload", "farm"};
    std::string text;
    for (int line = 0; line < 5; ++line)
        text += std::string(Literals::kConfigLabels[line]) + " " + values[line] + "\n";
    return text;
}

// The farm bundle's description with its configuration resource read from the folder's own text;
// answers the builder's output (empty when it built).
std::string BuildBundleFor(const TemporaryFolder& folder, int port, const std::string& bundle)
{
    std::ifstream in(VORNA_BINARY_DIR "/content/farm/farm.json");
    nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    if (description.is_discarded())
        return "no farm description in the build";
    folder.WriteFile("farmconfig.txt", ConfigText(port));
    for (nlohmann::json& resource : description["resources"])
        if (resource["path"] == Literals::kConfigResourcePath)
            resource["fields"]["m_Script"]["file"] = folder.PathTo("farmconfig.txt");
    folder.WriteFile("farm.json", description.dump());
    const SceneRun built = RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/databuilder " + folder.PathTo("farm.json") +
                                           " " + bundle);
    return built.exitCode == 0 ? std::string() : built.output + " (exit " + std::to_string(built.exitCode) + ")";
}

// The demo account as tools/farmserver's own client reads it after a new login: the first slot as
// "kind:count", the holding of the kind and the balance (the user information's value), separated by
// spaces.
std::string ServerState(int port, int kind)
{
    const std::string script =
        "from tools.farmserver.tests.test_server import Client\n"
        "c = Client(" + std::to_string(port) + ")\n"
        "reply, (user, _, _, mode, _, _) = c.call('login', {'account': 'farmer01', 'password': 'farmer01'}, pushes=6)\n"
        "farm, _ = c.call('farm', {'id': 1})\n"
        "first = farm.tree['list'][0]\n"
        "held = [e['value'] for e in mode.tree['list'] if e['number'] == " + std::to_string(kind) + "]\n"
        "print('%d:%d %s %s' % (first['kind'], first['count'], held[0].split('.')[0], user.tree['value'].split('.')[0]))\n";
    std::string quoted;
    for (char c : script)
    {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            quoted += '\\';
        quoted += c;
    }
    const SceneRun run = RunSceneCommand("cd " VORNA_SOURCE_DIR " && python3 -c \"" + quoted + "\"");
    return run.exitCode == 0 ? run.output : "failed: " + run.output;
}

// The growth stage an amount shows for a kind (the game's threshold table).
int StageOf(int kind, int amount)
{
    int stage = 0;
    for (int threshold : Literals::kStageThresholds[kind - 1])
        stage += amount >= threshold ? 1 : 0;
    return stage;
}

// A device profile with the OpenGL ES version it renders with, the orientation the device is turned to
// before the first frame (0 for none) and its screen in pixels then (two a point).
struct PlayDevice
{
    const char* profile;
    const char* deviceLine;
    int orientation;
    int width;
    int height;
};

class FarmPlay : public testing::TestWithParam<PlayDevice>
{
};

// The play's script, on the scripted clock: the login's touches and typing, a wait for the last package
// of the login, the slot and the seed, a wait for the slot's push, a wait for the push of its next
// growth stage (the server grows kGrowthRate a second, so it comes about one and a half seconds after the
// planting, and the stage after it two and a half seconds later), then the slot, the level information's
// action and the confirmation, and a wait for the harvest's reply. The captures come a few frames after
// each wait; no scripted frame follows a tap directly with a wait, so that no finger stays down while it
// holds.
constexpr int kLoginWaitFrame = 150;
constexpr int kLoginShotFrame = 155;
constexpr int kSlotFrame = 160;
constexpr int kSeedFrame = 200;
constexpr int kPlantedWaitFrame = 210;
constexpr int kPlantedShotFrame = 215;
constexpr int kGrownWaitFrame = 220;
constexpr int kGrownShotFrame = 225;
constexpr int kInfoFrame = 230;
constexpr int kActionFrame = 245;
constexpr int kConfirmFrame = 260;
constexpr int kHarvestWaitFrame = 270;
constexpr int kHarvestedShotFrame = 290;
constexpr int kLastFrame = 300;
constexpr const char* kGrowthRate = "100";

TEST_P(FarmPlay, LogInPlantWaitForTheStagePushThenHarvestThroughTheLevelInformation)
{
    const PlayDevice& device = GetParam();
    nettest::FarmServerProcess server("server", {"--growth-rate", kGrowthRate});
    ASSERT_NE(server.Port(), 0) << "tools/farmserver did not start";
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("farm");
    const std::string failure = BuildBundleFor(folder, server.Port(), bundle);
    ASSERT_TRUE(failure.empty()) << failure;

    // The screen-fit camera maps the reference size onto the device's pixels, so a place of the description
    // is a fixed point on the screen; touches are given in points, two pixels each.
    const int width = device.width, height = device.height;
    const float factor = FarmGame::ScreenFitCamera::FitFactor(0, float(width), float(height), Literals::kReferenceWidth,
                                                              Literals::kReferenceHeight, 1.0f);
    auto pixelX = [&](double x) { return width / 2.0 + x * factor; };
    auto pixelY = [&](double y) { return height / 2.0 - y * factor; };
    auto touch = [&](int frame, double x, double y) {
        return " --tap " + std::to_string(frame) + "," + std::to_string(int(pixelX(x) / 2.0)) + "," +
               std::to_string(int(pixelY(y) / 2.0));
    };
    const double windowX = Literals::kLoginWindowX, windowY = Literals::kLoginWindowY;
    const int slot = 0;
    // Unlocked for a new account, its seed button on both screens, and below the account's unlocked kinds,
    // the level information offers its action (the harvest).
    const int kind = 2;
    const double slotX = Literals::SlotX(slot), slotY = Literals::SlotY(slot);
    std::string script;
    script += touch(110, windowX, windowY + 45) + " --type 115,farmer01";
    script += touch(120, windowX, windowY + 17) + " --type 125,farmer01";
    script += touch(130, windowX - 62, windowY - 22);
    script += touch(kSlotFrame, slotX, slotY);
    script += touch(kSeedFrame, (kind - 4) * 100.0, 40);
    // The level information window stands at the slot (lifted by kInfoWindowLift), its action button 60
    // below it; the confirmation dialog's button is at the interface's centre, 60 left and 30 down.
    script += touch(kInfoFrame, slotX, slotY);
    script += touch(kActionFrame, slotX, slotY + Literals::kInfoWindowLift - 60);
    script += touch(kConfirmFrame, -60, -30);
    const std::string slotLine = "Slot " + std::to_string(slot + 1) + " kind " + std::to_string(kind) + " count 1 ";
    const std::string nextStage = std::to_string(Literals::kStageThresholds[kind - 1][1]);
    const std::pair<int, std::string> waits[4] = {{kLoginWaitFrame, "Server package state"},
                                                  {kPlantedWaitFrame, slotLine + "1"},
                                                  {kGrownWaitFrame, slotLine + nextStage},
                                                  {kHarvestWaitFrame, "Harvested"}};
    for (const auto& [frame, text] : waits)
        script += " --wait '" + std::to_string(frame) + "," + text + "'";
    const std::string shots[4] = {folder.PathTo("login.png"), folder.PathTo("planted.png"), folder.PathTo("grown.png"),
                                  folder.PathTo("harvested.png")};
    const int shotFrames[4] = {kLoginShotFrame, kPlantedShotFrame, kGrownShotFrame, kHarvestedShotFrame};
    for (int i = 0; i < 4; ++i)
        script += " --capture " + std::to_string(shotFrames[i]) + "," + shots[i];
    const SceneRun run = RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/player --bundle " + bundle + " --container " +
                                         folder.PathTo("container") + " --device " + device.profile + " --headless --scripted-clock" +
                                         (device.orientation != 0 ? " --rotate 1," + std::to_string(device.orientation) : "") +
                                         " --frames " + std::to_string(kLastFrame) + script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(device.deviceLine), std::string::npos) << run.output;

    // No wait ran out; the log: the plant request, the server's push of the next stage (the amount at the
    // kind's second threshold), then the confirmed harvest of the slot.
    EXPECT_EQ(run.output.find("seconds for"), std::string::npos) << run.output;
    const size_t planted = run.output.find("Plant " + std::to_string(slot + 1) + " " + std::to_string(kind));
    const size_t pushed = run.output.find(slotLine + nextStage + "\n");
    const size_t confirmed = run.output.find(Literals::kConfirmLogLine);
    const size_t harvested = run.output.find("Harvest " + std::to_string(slot + 1));
    ASSERT_NE(planted, std::string::npos) << run.output;
    ASSERT_NE(pushed, std::string::npos) << run.output;
    ASSERT_NE(confirmed, std::string::npos) << run.output;
    ASSERT_NE(harvested, std::string::npos) << run.output;
    EXPECT_LT(planted, pushed);
    EXPECT_LT(pushed, confirmed);
    EXPECT_LT(confirmed, harvested);
    EXPECT_NE(run.output.find("Harvested", harvested), std::string::npos) << run.output;
    // Nothing reports an error and nothing raises: every package of the login finds its screen.
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;

    // The server, through a second login: the slot empty, the harvested amount (at least the second
    // threshold, at most the last) in the holding of the kind and added to the starting balance of 100.
    std::istringstream state(ServerState(server.Port(), kind));
    std::string first;
    int holding = -1, balance = -1;
    state >> first >> holding >> balance;
    EXPECT_EQ(first, "0:0") << state.str();
    EXPECT_GE(holding, Literals::kStageThresholds[kind - 1][1]) << state.str();
    EXPECT_LE(holding, Literals::kStageThresholds[kind - 1][3]) << state.str();
    EXPECT_EQ(balance, 100 + holding) << state.str();

    PlayShot frames[4];
    for (int i = 0; i < 4; ++i)
    {
        frames[i] = ReadPlayShot(shots[i]);
        ASSERT_EQ(frames[i].width, width) << shots[i] << "\n" << run.output;
        ASSERT_EQ(frames[i].height, height) << shots[i];
    }
    // The slot's own sprite at its centre: empty, occupied, occupied, empty. The item's place above it:
    // the field's background (as the login shows it), the kind's stage for the planted amount of one, the
    // next stage, the background again.
    const int x = int(pixelX(slotX)), y = int(pixelY(slotY));
    const int itemY = int(pixelY(slotY + Literals::kItemOffsetY));
    const std::array<int, 3> background = frames[0].At(x, itemY);
    const Literals::FieldColour firstStage = Literals::GrowthColour(kind, StageOf(kind, 1));
    const Literals::FieldColour secondStage = Literals::GrowthColour(kind, StageOf(kind, Literals::kStageThresholds[kind - 1][1]));
    ASSERT_EQ(StageOf(kind, 1) + 1, StageOf(kind, Literals::kStageThresholds[kind - 1][1]));
    ExpectShown(frames[0].At(x, y), Literals::kEmptySlotColour, "the slot after the login");
    ExpectShown(frames[1].At(x, y), Literals::kOccupiedSlotColour, "the slot after planting");
    ExpectShown(frames[2].At(x, y), Literals::kOccupiedSlotColour, "the slot after the stage push");
    ExpectShown(frames[3].At(x, y), Literals::kEmptySlotColour, "the slot after the harvest");
    EXPECT_GT(std::abs(background[0] - firstStage.r) + std::abs(background[1] - firstStage.g) +
                  std::abs(background[2] - firstStage.b), 30)
        << "the background must differ from the item";
    ExpectShown(frames[1].At(x, itemY), firstStage, "the item after planting");
    ExpectShown(frames[2].At(x, itemY), secondStage, "the item after the stage push");
    EXPECT_EQ(frames[3].At(x, itemY), background) << "the item's place after the harvest";
    // The next slot stays empty throughout, and the hub stands at its place in every frame.
    for (int i = 0; i < 4; ++i)
    {
        ExpectShown(frames[i].At(int(pixelX(Literals::SlotX(slot + 1))), int(pixelY(Literals::SlotY(slot + 1)))),
                    Literals::kEmptySlotColour, "the next slot in frame " + std::to_string(i));
        ExpectHubAtItsPlace(frames[i], pixelX, pixelY, shots[i]);
    }
}

// Whether something accepts connections on the loopback port.
bool LoopbackAnswers(int port)
{
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool answered = connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(socketFd);
    return answered;
}

// A loopback port that was free a moment ago (the system's pick for port 0).
int FreeLoopbackPort()
{
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socketFd);
    return port;
}

// run.sh on a build folder of the test's own (the player, the farm bundle and its configuration naming a
// free port, where no server runs): it starts the game server there, the player plays the farm headless
// and connects, and when the player has quit no server is left on the port.
TEST(FarmRunScript, PlaysTheFarmAgainstTheServerItStartsAndLeavesNoneRunning)
{
    TemporaryFolder folder;
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    ASSERT_FALSE(LoopbackAnswers(port));
    const std::string build = folder.PathTo("build");
    std::filesystem::create_directories(build + "/content/farm");
    std::filesystem::create_directories(build + "/bundles");
    std::filesystem::create_symlink(VORNA_BINARY_DIR "/player", build + "/player");
    const std::string failure = BuildBundleFor(folder, port, build + "/bundles/farm");
    ASSERT_TRUE(failure.empty()) << failure;
    std::filesystem::copy_file(folder.PathTo("farmconfig.txt"), build + "/content/farm/farmconfig.txt");

    const std::string shot = folder.PathTo("farm.png");
    const std::string log = folder.PathTo("run.log");
    // The output goes to a file, so that a server left running could not hold the test's pipe open.
    const SceneRun run = RunSceneCommand("VORNA_SKIP_BUILD=1 VORNA_BUILD_DIR=" + build + " " VORNA_SOURCE_DIR
                                         "/run.sh --headless --device iphone4 --container " + folder.PathTo("container") +
                                         " --frames 150 --screenshot " + shot + " > " + log + " 2>&1");
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(run.exitCode, 0) << output;
    EXPECT_NE(output.find("farmserver listening on 127.0.0.1:" + std::to_string(port)), std::string::npos) << output;
    // The server's log (its standard error is run.sh's) shows the player's connection.
    EXPECT_NE(output.find(" connected\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Not connected to the game server"), std::string::npos) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    const PlayShot frame = ReadPlayShot(shot);
    EXPECT_EQ(frame.width, 640) << output;
    EXPECT_EQ(frame.height, 960);
    EXPECT_FALSE(LoopbackAnswers(port)) << "the server run.sh started is still running";
}

INSTANTIATE_TEST_SUITE_P(Devices, FarmPlay,
                         // The larger phone is turned to landscape: upright, its height fits the reference
                         // height and the first kinds' seed buttons would be beyond its sides.
                         testing::Values(PlayDevice{"iphone4", "Creating OpenGLES2.0 graphics device", 0, 640, 960},
                                         PlayDevice{"iphone6", "Creating OpenGL ES 3.0 graphics device", 3, 1334, 750}),
                         [](const testing::TestParamInfo<PlayDevice>& info) { return std::string(info.param.profile); });
}  // namespace farmplay
