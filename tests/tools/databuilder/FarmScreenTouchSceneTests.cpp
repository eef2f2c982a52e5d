// The farm game's screens touched as a player touches them, in the headless player on Mesa against a
// freshly started tools/farmserver, on a phone and a pad: after the demo account's login through the login
// window, the hub opens a screen and the play touches, drags and reads back what that screen shows. The
// places come from the built scene description, so the touches follow the screens wherever they stand.

#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/Scripts/Network/FarmServerProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"
#include "tools/gamecontent/FarmDescription.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>

namespace farmtouch
{
namespace Literals = FarmGame::Literals;
using Layout = gamecontent::HubLayout;
using farmplay::DescribedPlace;
using farmplay::PlayPlace;
using farmplay::PlayScreen;

// A device and its screen in pixels, upright, and its pixels a point.
struct TouchDevice
{
    const char* profile;
    int width;
    int height;
    int pixelsPerPoint;
};
constexpr TouchDevice kTouchDevices[] = {{"iphone4", 640, 960, 2}, {"ipad2", 768, 1024, 1}};

void PrintTo(const TouchDevice& device, std::ostream* out)
{
    *out << device.profile;
}

std::string Ui(const std::string& path)
{
    return std::string(Literals::kUiRootName) + "/" + path;
}

bool Near(const std::array<int, 3>& shown, const std::array<int, 3>& expected, int tolerance)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(shown[i] - expected[i]) > tolerance)
            return false;
    return true;
}

// The login is over (its last package has come) by this frame; the hub's screens are touched after it.
constexpr int kLoggedInFrame = 150;

class FarmScreenTouch : public testing::TestWithParam<TouchDevice>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(server.Port(), 0) << "tools/farmserver did not start";
        const std::string failure = farmplay::BuildBundleFor(folder, server.Port(), bundle);
        ASSERT_TRUE(failure.empty()) << failure;
    }

    // A place of the interface's reference frame in the player's points.
    int PointX(double x) const { return int(screen.PixelX(x) / GetParam().pixelsPerPoint); }
    int PointY(double y) const { return int(screen.PixelY(y) / GetParam().pixelsPerPoint); }
    // A touch there.
    std::string Point(const PlayPlace& place) const { return std::to_string(PointX(place.x)) + "," + std::to_string(PointY(place.y)); }
    std::string Tap(int frame, const PlayPlace& place) const { return " --tap " + std::to_string(frame) + "," + Point(place); }

    // Plays the demo account's login, then the script, for the frames; the log is checked for raised
    // errors by the caller.
    SceneRun Play(const std::string& script, int frames) const
    {
        using namespace farmplay;
        const std::string login = Tap(110, kAccountField) + " --type 115," + kDemoAccount + Tap(120, kPasswordField) +
                                  " --type 125," + kDemoAccount + Tap(130, kLoginButton) + " --wait '" +
                                  std::to_string(kLoggedInFrame) + ",Server package state'";
        // The first --tap given is the one that may be held and moved: the script's comes first.
        return RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/player --bundle " + bundle + " --container " +
                               folder.PathTo("container") + " --device " + GetParam().profile +
                               " --headless --scripted-clock --frames " + std::to_string(frames) + script + login);
    }

    SceneShot Shot(const std::string& path, const SceneRun& run) const
    {
        SceneShot shot = ReadSceneShot(path);
        EXPECT_EQ(shot.width, screen.width) << path << "\n" << run.output;
        EXPECT_EQ(shot.height, screen.height) << path;
        return shot;
    }
    std::array<int, 3> At(const SceneShot& shot, const PlayPlace& place) const
    {
        return shot.At(int(screen.PixelX(place.x)), int(screen.PixelY(place.y)));
    }

    nettest::FarmServerProcess server;
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("farm");
    const PlayScreen screen{GetParam().width, GetParam().height};
};

std::string Hub(const char* path)
{
    return Ui(std::string(Literals::kHubRootPath) + "/" + path);
}

// The avatar opens the user information, its avatar button the picture chooser; the touch on the first
// picture shows that picture in the preview.
TEST_P(FarmScreenTouch, ThePictureTouchedInTheChooserShowsInThePreview)
{
    const std::string shot = folder.PathTo("pictures.png");
    const std::string script = Tap(200, DescribedPlace(Hub(Literals::kAvatarPath))) +
                               Tap(230, DescribedPlace(Ui("User Info/Window/Change Avatar"))) +
                               Tap(260, DescribedPlace(Ui("Pictures/Window/Grid"))) + " --capture 290," + shot;
    const SceneRun run = Play(script, 300);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    // The first of the chooser's pictures, the avatar picture, at the middle of the preview.
    const SceneShot picture = ReadSceneShot(std::string(VORNA_BINARY_DIR) + "/content/farm/avatar.png");
    ASSERT_GT(picture.width, 0);
    const std::array<int, 3> expected = picture.At(picture.width / 2, picture.height / 2);
    const std::array<int, 3> shown = At(Shot(shot, run), DescribedPlace(Ui("Pictures/Window/Preview/Photo")));
    EXPECT_TRUE(Near(shown, expected, 6)) << "the preview shows " << farmplay::ShownColour(shown) << " for the picture's "
                                          << farmplay::ShownColour(expected);
}

// The setup screen's music slider, full at first, is pressed near its right end and dragged to near its
// left end: its fill is left only at that end.
TEST_P(FarmScreenTouch, TheSetupScreensVolumeSliderFollowsADrag)
{
    const PlayPlace bar = DescribedPlace(Ui(std::string(Literals::kSettingsRootPath) + "/" + Literals::kMusicSliderPath));
    // The bar is 200 wide about its place; the finger moves 180 of them to the left in 20 frames.
    constexpr int kSteps = 20;
    const PlayPlace from = {bar.x + 90, bar.y}, to = {bar.x - 90, bar.y};
    const double step = (PointX(to.x) - PointX(from.x)) / double(kSteps);
    const std::string shot = folder.PathTo("setup.png");
    const std::string script = Tap(260, from) + " --hold " + std::to_string(kSteps) + " --move " + std::to_string(step) +
                               ",0" + Tap(200, DescribedPlace(Hub(Literals::kSettingsButtonPath))) + " --capture 300," + shot;
    const SceneRun run = Play(script, 310);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    const SceneShot setup = Shot(shot, run);
    const std::array<int, 3> fill = farmplay::SpriteColour(Layout::kChartFillSprite);
    const std::array<int, 3> left = At(setup, {bar.x - 96, bar.y}), middle = At(setup, bar),
                             right = At(setup, {bar.x + 60, bar.y});
    EXPECT_TRUE(Near(left, fill, 10)) << "the bar's left end shows " << farmplay::ShownColour(left);
    EXPECT_FALSE(Near(middle, fill, 10)) << "the bar's middle shows " << farmplay::ShownColour(middle);
    EXPECT_FALSE(Near(right, fill, 10)) << "the bar's right part shows " << farmplay::ShownColour(right);
}

// The store's close opens the statistics on their first tab; the second tab's button shows the second
// tab with its own page buttons, the first tab's hidden.
TEST_P(FarmScreenTouch, TheStatisticsSecondTabIsReachedThroughItsButton)
{
    const std::string root = Literals::kEntryListRootPath;
    const std::string shot = folder.PathTo("statistics.png");
    const std::string script = Tap(200, DescribedPlace(Hub(Literals::kDetailButtonPath))) +
                               Tap(230, DescribedPlace(Ui(std::string(Literals::kDetailRootPath) + "/" +
                                                          Literals::kDetailCloseButtonPath))) +
                               Tap(260, DescribedPlace(Ui(root + "/" + Literals::kEntryTabButtonB))) +
                               " --capture 290," + shot;
    const SceneRun run = Play(script, 300);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    const SceneShot statistics = Shot(shot, run);
    const std::array<int, 3> button = farmplay::SpriteColour("button");
    // A page button's lower right corner, clear of its caption (the page buttons are 70 by 28).
    auto corner = [&](const char* path) {
        const PlayPlace place = DescribedPlace(Ui(root + "/" + path));
        return At(statistics, {place.x + 31, place.y - 10});
    };
    for (const char* shown : {Literals::kEntryPreviousB, Literals::kEntryNextB})
        EXPECT_TRUE(Near(corner(shown), button, 3)) << shown << " shows " << farmplay::ShownColour(corner(shown));
    for (const char* hidden : {Literals::kEntryPreviousA, Literals::kEntryNextA})
        EXPECT_FALSE(Near(corner(hidden), button, 20)) << hidden << " shows " << farmplay::ShownColour(corner(hidden));
}

// A touch on an empty part of the store's window, above an empty slot of the field, stays with the window:
// the seed panel does not open beneath it, so a second touch inside the window where a seed button of
// that panel stands plants nothing.
TEST_P(FarmScreenTouch, ATouchOnAnEmptyPartOfAWindowDoesNotReachTheFieldBehindIt)
{
    const PlayPlace window = DescribedPlace(Ui(std::string(Literals::kDetailRootPath) + "/" + Literals::kScreenWindowPath));
    const PlayPlace give = DescribedPlace(Ui(std::string(Literals::kDetailRootPath) + "/" + Literals::kDetailRowsPath +
                                             "/Holding 0/" + Literals::kDetailButtonChildPath));
    // Well inside the window and clear of the rows' give buttons and the close button above them.
    auto emptyPart = [&](const PlayPlace& place) {
        return std::abs(place.x - window.x) < Layout::kScreenWidth / 2.0 - 40 &&
               std::abs(place.y - window.y) < Layout::kScreenHeight / 2.0 - 60 && std::abs(place.x - give.x) > 70;
    };
    int slot = -1;
    for (int i = 0; i < Literals::kSlotCount && slot < 0; ++i)
        if (emptyPart({Literals::SlotX(i), Literals::SlotY(i)}))
            slot = i;
    ASSERT_GE(slot, 0) << "no slot lies behind an empty part of the store's window";
    // A seed button of a kind a new account has.
    std::string seed;
    for (int kind = 1; kind <= 3 && seed.empty(); ++kind)
        if (emptyPart(DescribedPlace("Seed" + std::to_string(kind))))
            seed = "Seed" + std::to_string(kind);
    ASSERT_FALSE(seed.empty()) << "no seed button lies behind an empty part of the store's window";
    const std::string script = Tap(200, DescribedPlace(Hub(Literals::kDetailButtonPath))) +
                               Tap(250, {Literals::SlotX(slot), Literals::SlotY(slot)}) + Tap(280, DescribedPlace(seed));
    const SceneRun run = Play(script, 320);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(Literals::kPlantLogPrefix), std::string::npos) << "slot " << slot << ", " << seed << "\n"
                                                                             << run.output;
    EXPECT_EQ(run.output.find("Send command"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Devices, FarmScreenTouch, testing::ValuesIn(kTouchDevices),
                         [](const testing::TestParamInfo<TouchDevice>& info) { return std::string(info.param.profile); });
}  // namespace farmtouch
