// The farm bundle's login screen in the headless player on Mesa: once the game scene is up, the login
// window shows in its generated colour at the centre the screen-fit camera computes for the screenshot's
// size; a scripted touch on its help button runs the screen's action through the kit's event camera and
// hides the login screen.

#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace farmlogin
{
namespace Literals = FarmGame::Literals;

using LoginShot = SceneShot;

SceneRun RunLogin(const TemporaryFolder& folder, int frames, const std::string& screenshot, const std::string& extra = "")
{
    return RunSceneCommand(std::string(VORNA_BINARY_DIR) + "/player --bundle " VORNA_BINARY_DIR "/bundles/farm --container " +
                           folder.Path() + " --device iphone4 --headless --scripted-clock --frames " +
                           std::to_string(frames) + " --screenshot " + screenshot + extra);
}

// The window's sprite over the sky (the field camera's clear colour), blended by the sprite's alpha.
std::array<int, 3> PanelOverSky()
{
    const std::array<int, 3> sky = {64, 128, 191};
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
        if (std::strcmp(entry.sprite, "panel") == 0)
        {
            const double a = entry.a / 255.0;
            return {int(entry.r * a + sky[0] * (1 - a) + 0.5), int(entry.g * a + sky[1] * (1 - a) + 0.5),
                    int(entry.b * a + sky[2] * (1 - a) + 0.5)};
        }
    return sky;
}

void ExpectNear(const std::array<int, 3>& shown, const std::array<int, 3>& expected, const std::string& what)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(shown[i], expected[i], 4) << what << " component " << i;
}

TEST(FarmLogin, TheLoginWindowShowsAndItsHelpButtonHidesIt)
{
    TemporaryFolder folder;
    const std::string first = folder.PathTo("login.png");
    const SceneRun shown = RunLogin(folder, 120, first);
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_EQ(shown.output.find("Exception"), std::string::npos) << shown.output;
    const LoginShot shot = ReadSceneShot(first);
    ASSERT_FALSE(shot.rgba.empty()) << shown.output;
    const float factor = FarmGame::ScreenFitCamera::FitFactor(0, float(shot.width), float(shot.height),
                                                              Literals::kReferenceWidth, Literals::kReferenceHeight, 1.0f);
    auto pixelX = [&](double x) { return shot.width / 2.0 + x * factor; };
    auto pixelY = [&](double y) { return shot.height / 2.0 - y * factor; };  // the picture's rows run downwards
    const int centreX = int(pixelX(Literals::kLoginWindowX));
    const int centreY = int(pixelY(Literals::kLoginWindowY));
    ExpectNear(shot.At(centreX, centreY), PanelOverSky(), "the login window's centre");
    // Left of the window: the sky.
    ExpectNear(shot.At(int(pixelX(Literals::kLoginWindowX - Literals::kLoginWindowWidth / 2.0) - 4), centreY),
               {64, 128, 191}, "left of the login window");
    // The entry sprite above is still uncovered.
    ExpectNear(shot.At(int(pixelX(Literals::kEntryX)), int(pixelY(Literals::kEntryY))), {46, 139, 87}, "the entry sprite");

    // The help button (its place in the window as the description lays it out); the device shows two
    // pixels a point.
    const double helpX = pixelX(Literals::kLoginWindowX + 62) / 2.0;
    const double helpY = pixelY(Literals::kLoginWindowY - 50) / 2.0;
    const std::string second = folder.PathTo("help.png");
    const SceneRun tapped = RunLogin(folder, 110, second,
                                     " --tap 100," + std::to_string(int(helpX)) + "," + std::to_string(int(helpY)));
    ASSERT_EQ(tapped.exitCode, 0) << tapped.output;
    EXPECT_EQ(tapped.output.find("Exception"), std::string::npos) << tapped.output;
    const LoginShot after = ReadSceneShot(second);
    ASSERT_FALSE(after.rgba.empty()) << tapped.output;
    ExpectNear(after.At(centreX, centreY), {64, 128, 191}, "where the hidden login window was");
}
}  // namespace farmlogin
