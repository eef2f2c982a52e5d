#pragma once

// The farm game played on Mesa against a freshly started tools/farmserver whose slots grow fast, by the
// player program (scripted on its command line) and by the player loop in the test's own process: the
// farm bundle built for the test's server, the places the scene description gives for the play's
// touches, the texts of the log the play waits for, and the checks of what the play leaves behind (the
// log, the server's state through a second login, the four frames written through the engine's
// capture).

#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"
#include "tools/gamecontent/FarmDescription.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace farmplay
{
namespace Literals = FarmGame::Literals;

using PlayShot = SceneShot;

inline void ExpectShown(const std::array<int, 3>& shown, const Literals::FieldColour& expected, const std::string& what)
{
    const std::array<int, 3> colour = {expected.r, expected.g, expected.b};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(shown[i], colour[i], 3) << what << " component " << i;
}

inline std::array<int, 3> SpriteColour(const char* sprite, int* alpha = nullptr)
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

inline std::string ShownColour(const std::array<int, 3>& colour)
{
    return "(" + std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " + std::to_string(colour[2]) + ")";
}

// The hub's menu bar at its place along the top of the interface, where the scene description puts it:
// each of its buttons in the button colour (a lower corner, clear of the caption), and the bar's back,
// the translucent popup sprite, blended over what lies behind it in the strip between the buttons' lower
// edge and its own, with the backdrop showing unblended just below that edge. The larger device turned
// to landscape shows only the bar's lower part; these places are all within it.
inline void ExpectHubAtItsPlace(const PlayShot& shot, const std::function<double(double)>& pixelX,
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

// The configuration text the game reads: the labels of the game's table, each with its value; the photo
// store on the given port (the one the shipped configuration names by default).
inline std::string ConfigText(int port, int photoPort = 8642)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(photoPort) + "/";
    const std::string values[5] = {"127.0.0.1", std::to_string(port), base + "photos/", base + "upload", "farm"};
    std::string text;
    for (int line = 0; line < 5; ++line)
        text += std::string(Literals::kConfigLabels[line]) + " " + values[line] + "\n";
    return text;
}

// The farm bundle's description with its configuration resource read from the folder's own text;
// answers the builder's output (empty when it built).
inline std::string BuildBundleFor(const TemporaryFolder& folder, int port, const std::string& bundle, int photoPort = 8642)
{
    std::ifstream in(VORNA_BINARY_DIR "/content/farm/farm.json");
    nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    if (description.is_discarded())
        return "no farm description in the build";
    folder.WriteFile("farmconfig.txt", ConfigText(port, photoPort));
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
inline std::string ServerState(int port, int kind)
{
    const std::string script =
        "from tools.farmserver.tests.test_server import Client\n"
        "c = Client(" + std::to_string(port) + ")\n"
        "reply, (user, _, _, mode, _, _, _) = c.call('login', {'account': 'farmer01', 'password': 'farmer01'}, pushes=7)\n"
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
inline int StageOf(int kind, int amount)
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
// The larger phone is turned to landscape: upright, its height fits the reference height and the first
// kinds' seed buttons would be beyond its sides.
inline constexpr PlayDevice kPlayDevices[] = {{"iphone4", "Creating OpenGLES2.0 graphics device", 0, 640, 960},
                                              {"iphone6", "Creating OpenGL ES 3.0 graphics device", 3, 1334, 750}};

// The server's growth, amount per second: the planted amount of one reaches the kind's second stage
// about one and a half seconds after the planting, and its last stage (where it stops growing) eight
// seconds after it.
constexpr const char* kGrowthRate = "100";
// The slot the play plants on, and the kind it plants: unlocked for a new account, its seed button on
// both screens, and below the account's unlocked kinds, so that the level information offers its action
// (the harvest).
constexpr int kPlaySlot = 0;
constexpr int kPlayKind = 2;
// What the server takes for a seed of that kind.
constexpr int kPlayKindPrice = 10;

// A device's screen as the play sees it, in pixels: the screen-fit camera maps the reference size onto
// it, so a place of the description is a fixed point on the screen. Touches are given in points, two
// pixels each.
struct PlayScreen
{
    int width;
    int height;
    float factor;

    PlayScreen(int screenWidth, int screenHeight)
        : width(screenWidth),
          height(screenHeight),
          factor(FarmGame::ScreenFitCamera::FitFactor(0, float(screenWidth), float(screenHeight),
                                                      Literals::kReferenceWidth, Literals::kReferenceHeight, 1.0f))
    {
    }
    double PixelX(double x) const { return width / 2.0 + x * factor; }
    double PixelY(double y) const { return height / 2.0 - y * factor; }
    int PointX(double x) const { return int(PixelX(x) / 2.0); }
    int PointY(double y) const { return int(PixelY(y) / 2.0); }
};

// The places the play touches, in the interface's reference frame.
struct PlayPlace
{
    double x;
    double y;
};
// The login window's account and password fields and its login button.
using Login = gamecontent::LoginLayout;
using Field = gamecontent::FieldLayout;
constexpr PlayPlace kAccountField = {Literals::kLoginWindowX + Login::kInputX, Literals::kLoginWindowY + Login::kAccountY};
constexpr PlayPlace kPasswordField = {Literals::kLoginWindowX + Login::kInputX, Literals::kLoginWindowY + Login::kPasswordY};
constexpr PlayPlace kLoginButton = {Literals::kLoginWindowX + Login::ButtonX(0), Literals::kLoginWindowY + Login::ButtonY(0)};
constexpr PlayPlace kPlaySlotPlace = {Literals::SlotX(kPlaySlot), Literals::SlotY(kPlaySlot)};
constexpr PlayPlace kSeedButton = {Field::SeedX(kPlayKind), Field::SeedY(kPlayKind)};
// The level information window stands at the slot (lifted by kInfoWindowLift), its action button below
// its left half; the confirmation's button is on its page.
constexpr PlayPlace kInfoAction = {Literals::SlotX(kPlaySlot) + Field::kInfoActionX,
                                   Literals::SlotY(kPlaySlot) + Literals::kInfoWindowLift + Field::kInfoActionY};
constexpr PlayPlace kConfirmButton = {Field::kConfirmX, Field::kConfirmY};
// The demo account's name, which is its password too.
constexpr const char* kDemoAccount = "farmer01";

// Where the built scene description puts an object of the game scene (by its key, e.g. "UI Root/Settings/
// Window"), in the interface's reference frame: its local place and its parents' added up, as it stands
// once a window's opening tween has ended. An object the description lacks fails the test.
inline PlayPlace DescribedPlace(const std::string& key)
{
    static const nlohmann::json description = [] {
        std::ifstream in(VORNA_BINARY_DIR "/content/farm/farm.json");
        return nlohmann::json::parse(in, nullptr, false);
    }();
    const nlohmann::json* objects = nullptr;
    if (!description.is_discarded())
        for (const nlohmann::json& scene : description["scenes"])
            if (scene["name"] == Literals::kGameLevel)
                objects = &scene["objects"];
    PlayPlace place = {0, 0};
    std::string at = key;
    while (objects != nullptr && at != Literals::kUiRootName)
    {
        const nlohmann::json* found = nullptr;
        for (const nlohmann::json& object : *objects)
            if (object.value("key", object.value("name", std::string())) == at)
                found = &object;
        if (found == nullptr)
            break;
        std::string father;
        for (const nlohmann::json& component : (*found)["components"])
            if (component["class"] == "Transform")
            {
                const nlohmann::json& fields = component["fields"];
                if (fields.contains("m_LocalPosition"))
                {
                    place.x += fields["m_LocalPosition"]["x"].get<double>();
                    place.y += fields["m_LocalPosition"]["y"].get<double>();
                }
                father = fields.value("m_Father", std::string());
            }
        at = father.substr(0, father.rfind(':'));
    }
    EXPECT_EQ(at, Literals::kUiRootName) << key << " is not in the game scene's interface";
    return place;
}

// The log line of the server's push for the planted slot, without its amount.
inline std::string PlaySlotLine()
{
    return "Slot " + std::to_string(kPlaySlot + 1) + " kind " + std::to_string(kPlayKind) + " count 1 ";
}
// The amount the server pushes with the slot's last growth stage: the kind's last threshold. The push of
// a stage comes when the server's growth watcher wakes, at the threshold's moment or, on a loaded
// machine, later, with what the slot has grown by then; only at the last stage, where the slot stops
// growing, is that amount always the threshold itself.
inline std::string LastStageAmount()
{
    return std::to_string(Literals::kStageThresholds[kPlayKind - 1][3]);
}
// What the play waits for in the log, in order: the last package of the login, the slot's push after
// the planting, the push of its last growth stage, and the harvest's reply.
inline std::array<std::string, 4> PlayWaitTexts()
{
    return {"Server package state", PlaySlotLine() + "1", PlaySlotLine() + LastStageAmount(), "Harvested"};
}

// What a finished play leaves behind. `log` is all the player printed and `shots` the four frames written
// after the login, the planting, the stage push and the harvest.
inline void ExpectTheFarmPlayed(const std::string& log, int port, const std::array<std::string, 4>& shots,
                                const PlayScreen& screen)
{
    const int slot = kPlaySlot, kind = kPlayKind;
    // The log: the plant request, the server's push of the last stage (the kind's last threshold), then
    // the confirmed harvest of the slot.
    const std::string slotLine = PlaySlotLine();
    const size_t planted = log.find("Plant " + std::to_string(slot + 1) + " " + std::to_string(kind));
    const size_t pushed = log.find(slotLine + LastStageAmount() + "\n");
    const size_t confirmed = log.find(Literals::kConfirmLogLine);
    const size_t harvested = log.find("Harvest " + std::to_string(slot + 1));
    ASSERT_NE(planted, std::string::npos) << log;
    ASSERT_NE(pushed, std::string::npos) << log;
    ASSERT_NE(confirmed, std::string::npos) << log;
    ASSERT_NE(harvested, std::string::npos) << log;
    EXPECT_LT(planted, pushed);
    EXPECT_LT(pushed, confirmed);
    EXPECT_LT(confirmed, harvested);
    EXPECT_NE(log.find("Harvested", harvested), std::string::npos) << log;
    // Nothing reports an error and nothing raises: every package of the login finds its screen.
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    // The balance the server sent after the planting (the seed's price taken) and after the harvest
    // reached the hub.
    const size_t charged = log.find("Profile value updated", planted);
    ASSERT_NE(charged, std::string::npos) << log;
    EXPECT_LT(charged, pushed);
    EXPECT_NE(log.find("Profile value updated", log.find("Harvested", harvested)), std::string::npos) << log;
    // No start-up line tells of a missing type or texture data. The one sound missing is the music the root
    // references start before the slot field's start has loaded the clips (the sound manager's Awake only
    // makes itself the instance), once.
    for (const char* missing : {"Unable to find", "No Texture memory"})
        EXPECT_EQ(log.find(missing), std::string::npos) << missing << "\n" << log;
    const std::string musicMissing = std::string("No sound named ") + Literals::kMainMusicClip + " to play";
    const size_t missingSound = log.find("No sound named");
    if (missingSound != std::string::npos)
    {
        EXPECT_EQ(log.compare(missingSound, musicMissing.size(), musicMissing), 0) << log;
        EXPECT_EQ(log.find("No sound named", missingSound + 1), std::string::npos) << log;
    }

    // The server, through a second login: the slot empty, the harvested amount (the last threshold, where
    // the slot stopped growing) in the holding of the kind and added to the starting balance of 100 less
    // the seed's price.
    std::istringstream state(ServerState(port, kind));
    std::string first;
    int holding = -1, balance = -1;
    state >> first >> holding >> balance;
    EXPECT_EQ(first, "0:0") << state.str();
    EXPECT_EQ(holding, Literals::kStageThresholds[kind - 1][3]) << state.str();
    EXPECT_EQ(balance, 100 - kPlayKindPrice + holding) << state.str();

    PlayShot frames[4];
    for (int i = 0; i < 4; ++i)
    {
        frames[i] = ReadSceneShot(shots[i]);
        ASSERT_EQ(frames[i].width, screen.width) << shots[i] << "\n" << log;
        ASSERT_EQ(frames[i].height, screen.height) << shots[i];
    }
    const auto pixelX = [&screen](double x) { return screen.PixelX(x); };
    const auto pixelY = [&screen](double y) { return screen.PixelY(y); };
    // The slot's own sprite at its centre: empty, occupied, occupied, empty. The item's place above it:
    // the field's background (as the login shows it), the kind's stage for the planted amount of one, its
    // last stage, the background again.
    const int x = int(pixelX(kPlaySlotPlace.x)), y = int(pixelY(kPlaySlotPlace.y));
    // The item stands kItemOffsetY above the slot in the slot's scaled frame.
    const int itemY = int(pixelY(kPlaySlotPlace.y + Literals::kItemOffsetY * Literals::kSlotScale));
    const std::array<int, 3> background = frames[0].At(x, itemY);
    const Literals::FieldColour firstStage = Literals::GrowthColour(kind, StageOf(kind, 1));
    const Literals::FieldColour lastStage = Literals::GrowthColour(kind, StageOf(kind, Literals::kStageThresholds[kind - 1][3]));
    ASSERT_LT(StageOf(kind, 1), StageOf(kind, Literals::kStageThresholds[kind - 1][3]));
    ExpectShown(frames[0].At(x, y), Literals::kEmptySlotColour, "the slot after the login");
    ExpectShown(frames[1].At(x, y), Literals::kOccupiedSlotColour, "the slot after planting");
    ExpectShown(frames[2].At(x, y), Literals::kOccupiedSlotColour, "the slot after the stage push");
    ExpectShown(frames[3].At(x, y), Literals::kEmptySlotColour, "the slot after the harvest");
    EXPECT_GT(std::abs(background[0] - firstStage.r) + std::abs(background[1] - firstStage.g) +
                  std::abs(background[2] - firstStage.b), 30)
        << "the background must differ from the item";
    ExpectShown(frames[1].At(x, itemY), firstStage, "the item after planting");
    ExpectShown(frames[2].At(x, itemY), lastStage, "the item after the stage push");
    EXPECT_EQ(frames[3].At(x, itemY), background) << "the item's place after the harvest";
    // The next slot stays empty throughout, and the hub stands at its place in every frame.
    for (int i = 0; i < 4; ++i)
    {
        ExpectShown(frames[i].At(int(pixelX(Literals::SlotX(slot + 1))), int(pixelY(Literals::SlotY(slot + 1)))),
                    Literals::kEmptySlotColour, "the next slot in frame " + std::to_string(i));
        ExpectHubAtItsPlace(frames[i], pixelX, pixelY, shots[i]);
    }
}
}  // namespace farmplay
