// The farm game played in the headless player on Mesa against a freshly started tools/farmserver: the
// farm bundle is built again with a configuration that names the test's server (the description reads
// the configuration text from a file), then scripted touches and typed keys, at the places the scene
// description gives, log in with the server's demo account, open the seed panel on an empty slot and
// plant a seed. The screenshot shows the slot occupied and the item above it in its growth stage's
// generated colour; the server's own client sees the slot planted.

#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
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

// The slots of the demo account as tools/farmserver's own client reads them after a login: "kind:count"
// for each slot, separated by spaces.
std::string ServerSlots(int port)
{
    const std::string script =
        "import sys\n"
        "from tools.farmserver.tests.test_server import Client\n"
        "c = Client(" + std::to_string(port) + ")\n"
        "reply, _ = c.call('login', {'account': 'farmer01', 'password': 'farmer01'}, pushes=6)\n"
        "farm, _ = c.call('farm', {'id': 1})\n"
        "print(' '.join('%d:%d' % (s['kind'], s['count']) for s in farm.tree['list']))\n";
    const SceneRun run = RunSceneCommand("cd " VORNA_SOURCE_DIR " && python3 -c \"" + [&] {
        std::string quoted;
        for (char c : script)
        {
            if (c == '"' || c == '\\' || c == '$' || c == '`')
                quoted += '\\';
            quoted += c;
        }
        return quoted;
    }() + "\"");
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

TEST(FarmPlay, ALoginWithTypedKeysThenASeedPlantedOnAnEmptySlotShowsOnTheFieldAndTheServer)
{
    nettest::FarmServerProcess server;
    ASSERT_NE(server.Port(), 0) << "tools/farmserver did not start";
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("farm");
    const std::string failure = BuildBundleFor(folder, server.Port(), bundle);
    ASSERT_TRUE(failure.empty()) << failure;

    // The device (iphone4) shows 640x960 pixels, two a point; the screen-fit camera maps the reference
    // size onto it, so a place of the description is a fixed point on the screen.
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
    const int slot = 0;
    const int kind = 3;  // unlocked for a new account, its seed button on the portrait screen
    std::string script;
    script += touch(110, windowX, windowY + 45) + " --type 115,farmer01";
    script += touch(120, windowX, windowY + 17) + " --type 125,farmer01";
    script += touch(130, windowX - 62, windowY - 22);
    // The login's round trip (the server hashes the password) takes real time: the slot is touched
    // well after it, then the seed button of the panel it opens.
    script += touch(600, Literals::SlotX(slot), Literals::SlotY(slot));
    script += touch(640, (kind - 4) * 100.0, 40);
    const std::string shot = std::getenv("FARM_PLAY_SHOT") != nullptr ? std::string(std::getenv("FARM_PLAY_SHOT")) : folder.PathTo("planted.png");
    const SceneRun run = RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/player --bundle " + bundle + " --container " +
                                         folder.PathTo("container") + " --device iphone4 --headless --scripted-clock" +
                                         " --frames 1000 --screenshot " + shot + script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The login's packages find their screens, and the seed's choice (the plant request and the slot
    // package) goes through: nothing raises.
    const size_t chosen = run.output.find("Seed chosen: " + std::to_string(kind));
    ASSERT_NE(chosen, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Plant " + std::to_string(slot + 1) + " " + std::to_string(kind)), std::string::npos)
        << run.output;

    // The server planted the seed (one unit, as planting gives) on the slot.
    std::istringstream slots(ServerSlots(server.Port()));
    std::string first;
    slots >> first;
    EXPECT_EQ(first, std::to_string(kind) + ":1");

    const PlayShot planted = ReadPlayShot(shot);
    ASSERT_EQ(planted.width, width) << run.output;
    ASSERT_EQ(planted.height, height);
    // The slot shows the occupied sprite, the item its kind's stage for one unit, above the slot; the
    // next slot stays empty.
    const double x = pixelX(Literals::SlotX(slot)), y = pixelY(Literals::SlotY(slot));
    ExpectShown(planted.At(int(x), int(y)), Literals::kOccupiedSlotColour, "the planted slot");
    ExpectShown(planted.At(int(x), int(pixelY(Literals::SlotY(slot) + Literals::kItemOffsetY))),
                Literals::GrowthColour(kind, StageOf(kind, 1)), "the item above the planted slot");
    ExpectShown(planted.At(int(pixelX(Literals::SlotX(slot + 1))), int(pixelY(Literals::SlotY(slot + 1)))),
                Literals::kEmptySlotColour, "the next slot");
}
}  // namespace farmplay
