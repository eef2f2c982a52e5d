// The farm bundle (build/bundles/farm) in the headless player on Mesa: the start-up scene reads the
// configuration from the resources, tries the configured server and shows its picture for 3 seconds;
// then the game scene's frame (its login page hidden by its help button) shows the entry sprite in its
// generated colour at the centre the screen-fit camera computes for the screenshot's size, on the field;
// a scripted touch dragged down over the field scrolls the field (not the interface) until the
// scroller's bound.

#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"
#include "tools/gamecontent/FarmDescription.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace farmbundle
{
namespace Literals = FarmGame::Literals;

const std::string kFarmPlayer = VORNA_BINARY_DIR "/player";
const std::string kFarmBundle = VORNA_BINARY_DIR "/bundles/farm";

using FarmShot = SceneShot;

void ExpectColour(const std::array<int, 3>& shown, const std::array<int, 3>& expected, const std::string& what)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(shown[i], expected[i], 3) << what << " component " << i;
}

SceneRun RunFarm(const TemporaryFolder& folder, int frames, const std::string& screenshot, const std::string& extra = "")
{
    return RunSceneCommand(kFarmPlayer + " --bundle " + kFarmBundle + " --container " + folder.Path() +
                           " --headless --scripted-clock --frames " + std::to_string(frames) + " --screenshot " +
                           screenshot + extra);
}

// The login page covers the field below the hub until its help button hides it: a touch on that button
// (the default device, iphone6 upright: two pixels a point) at the frame, near its right end, where no
// slot lies under it. A later tap than the first on the command line: it is a plain one.
std::string HideTheLogin(int frame)
{
    using Login = gamecontent::LoginLayout;
    const farmplay::PlayScreen screen(750, 1334);
    return " --tap " + std::to_string(frame) + "," +
           std::to_string(screen.PointX(Literals::kLoginWindowX + Login::ButtonX(3) + 57)) + "," +
           std::to_string(screen.PointY(Literals::kLoginWindowY + Login::ButtonY(3)));
}

const Literals::AtlasColour& AtlasColour(const char* sprite)
{
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
        if (std::strcmp(entry.sprite, sprite) == 0)
            return entry;
    return Literals::kAtlasColours[0];
}

std::array<int, 3> Rgb(const Literals::AtlasColour& colour)
{
    return {colour.r, colour.g, colour.b};
}

// The field background's top edge above the centre in reference pixels (the description's field sprite)
// and the sky around it (the field camera's clear colour).
constexpr double kFieldHalfHeight = 160.0;
const std::array<int, 3> kSky = {64, 128, 191};

TEST(FarmBundle, TheStartupSceneHoldsForThreeSecondsThenTheFrameShowsTheEntrySpriteOverTheField)
{
    TemporaryFolder folder;
    // The headless player's scripted clock steps 1/30 s a frame. After 2.9 s: still the start-up scene,
    // its picture over the whole screen, the picture's middle at the screen's.
    const std::string early = folder.PathTo("early.png");
    const SceneRun first = RunFarm(folder, 87, early);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find(std::string(Literals::kSummaryPrefixes[0]) + Literals::kDefaultServerHost),
              std::string::npos)
        << "the configuration comes from the bundle's resources\n"
        << first.output;
    EXPECT_NE(first.output.find(std::string(Literals::kSummaryPrefixes[4]) + "farm"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("Exception"), std::string::npos) << first.output;
    const FarmShot startup = ReadSceneShot(early);
    ASSERT_FALSE(startup.rgba.empty()) << first.output;
    const SceneShot picture = ReadSceneShot(VORNA_BINARY_DIR "/content/farm/" + std::string(Literals::kStartupPictureFile));
    ASSERT_EQ(picture.width, Literals::kStartupPictureSize);
    ExpectColour(startup.At(startup.width / 2, startup.height / 2), picture.At(picture.width / 2, picture.height / 2),
                 "the start-up picture's middle");
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{startup.width - 3, 2}, std::pair{2, startup.height - 3},
                               std::pair{startup.width - 3, startup.height - 3}})
    {
        const std::array<int, 3> corner = startup.At(x, y);
        EXPECT_GT(std::abs(corner[0] - 26) + std::abs(corner[1] - 26) + std::abs(corner[2] - 26), 60)
            << "the picture covers the screen's corner " << x << "," << y;
    }

    // 4 s: the game scene. The fit camera shows one reference pixel as `factor` screen pixels.
    const std::string late = folder.PathTo("late.png");
    const SceneRun second = RunFarm(folder, 120, late, HideTheLogin(100));
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output.find("Exception"), std::string::npos) << second.output;
    const FarmShot game = ReadSceneShot(late);
    ASSERT_FALSE(game.rgba.empty()) << second.output;
    const float factor = FarmGame::ScreenFitCamera::FitFactor(0, float(game.width), float(game.height),
                                                              Literals::kReferenceWidth, Literals::kReferenceHeight, 1.0f);
    const double centreX = game.width / 2.0 + Literals::kEntryX * factor;
    const double centreY = game.height / 2.0 - Literals::kEntryY * factor;  // the picture's rows run downwards
    ExpectColour(game.At(int(centreX), int(centreY)), Rgb(AtlasColour(Literals::kEntrySprite)), "the entry sprite's centre");
    // Right of it: the field; the field's top edge lies kFieldHalfHeight reference pixels above the centre.
    ExpectColour(game.At(int(centreX + (Literals::kEntryWidth / 2.0) * factor + 4), int(centreY)),
                 Rgb(AtlasColour("background")), "right of the entry sprite");
    const int x = game.width * 3 / 4;
    const double edge = game.height / 2.0 - kFieldHalfHeight * factor;
    ExpectColour(game.At(x, int(edge - 4)), kSky, "above the field");
    ExpectColour(game.At(x, int(edge + 4)), Rgb(AtlasColour("background")), "the field's top");
}

TEST(FarmBundle, DraggingDownOverTheFieldScrollsItToTheBound)
{
    TemporaryFolder folder;
    // In the game scene, a finger lands on the field and moves 10 points down each frame for 25 frames:
    // the field follows it until the anchor's bound of 160 reference pixels, which puts the field's top
    // edge on the screen's centre line. The interface stays.
    const std::string shot = folder.PathTo("dragged.png");
    const SceneRun run = RunFarm(folder, 140, shot, " --tap 110,315,300 --hold 25 --move 0,10" + HideTheLogin(100));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const FarmShot game = ReadSceneShot(shot);
    ASSERT_FALSE(game.rgba.empty()) << run.output;
    const float factor = FarmGame::ScreenFitCamera::FitFactor(0, float(game.width), float(game.height),
                                                              Literals::kReferenceWidth, Literals::kReferenceHeight, 1.0f);
    const int x = game.width * 3 / 4;
    ExpectColour(game.At(x, game.height / 2 - 4), kSky, "above the scrolled field");
    ExpectColour(game.At(x, game.height / 2 + 4), Rgb(AtlasColour("background")), "the scrolled field's top");
    // The entry on the field scrolled with it; the hub's bar stayed (its buttons are hidden until the login).
    const double centreX = game.width / 2.0 + Literals::kEntryX * factor;
    const double centreY = game.height / 2.0 - (Literals::kEntryY - kFieldHalfHeight) * factor;
    ExpectColour(game.At(int(centreX), int(centreY)), Rgb(AtlasColour(Literals::kEntrySprite)), "the entry sprite, scrolled");
    using Hub = gamecontent::HubLayout;
    ExpectColour(game.At(int(game.width / 2.0 + (Hub::ButtonX(0) + Hub::kButtonWidth / 2.0 - 4) * factor),
                         int(game.height / 2.0 - (Hub::kButtonsY - Hub::kButtonHeight / 2.0 + 4) * factor)),
                 Rgb(AtlasColour(Hub::kBackSprite)), "the hub's bar under its first button, not scrolled");
}

// The farm field in the game scene: every home slot shows the empty-slot sprite in the field atlas's
// generated colour at its centre, and the scene starts without an exception.
TEST(FarmBundle, TheHomeFieldShowsItsTwentySlots)
{
    TemporaryFolder folder;
    const std::string shot = folder.PathTo("field.png");
    const SceneRun run = RunFarm(folder, 120, shot, HideTheLogin(100));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    const FarmShot game = ReadSceneShot(shot);
    ASSERT_FALSE(game.rgba.empty()) << run.output;
    const float factor = FarmGame::ScreenFitCamera::FitFactor(0, float(game.width), float(game.height),
                                                              Literals::kReferenceWidth, Literals::kReferenceHeight, 1.0f);
    const Literals::FieldColour empty = Literals::kEmptySlotColour;
    // The help popup that replaces the login window stands over the middle rows: the slots there show it.
    const auto underTheHelp = [](int slot) {
        return std::abs(Literals::SlotX(slot)) < Literals::kHelpPopupWidth / 2.0 &&
               std::abs(Literals::SlotY(slot) - Literals::kHelpPopupY) < Literals::kHelpPopupHeight / 2.0;
    };
    int shown = 0;
    for (int slot = 0; slot < Literals::kSlotCount; ++slot)
    {
        const double x = game.width / 2.0 + Literals::SlotX(slot) * factor;
        const double y = game.height / 2.0 - Literals::SlotY(slot) * factor;
        if (underTheHelp(slot))
            ExpectColour(game.At(int(x), int(y)), Rgb(AtlasColour("popup")), "slot " + std::to_string(slot) + " under the help");
        else
        {
            ExpectColour(game.At(int(x), int(y)), {empty.r, empty.g, empty.b}, "slot " + std::to_string(slot));
            ++shown;
        }
    }
    EXPECT_GE(shown, Literals::kSlotCount / 2) << "the help covers most of the field";
}
}  // namespace farmbundle
