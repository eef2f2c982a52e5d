// The farm bundle's login screen in the headless player on Mesa: once the game scene is up, the login
// window shows in its generated colour at the place the screen-fit camera computes for the screenshot's
// size, under the hub; a scripted touch on its help button runs the screen's action through the kit's
// event camera and hides the login screen. Text typed into the login fields stays inside them, on one
// line, at its size.

#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/FarmPlaySupport.h"
#include "tests/tools/databuilder/SceneRunSupport.h"
#include "tools/gamecontent/FarmDescription.h"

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
std::array<int, 3> WindowOverSky()
{
    const std::array<int, 3> sky = {64, 128, 191};
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
        if (std::strcmp(entry.sprite, Literals::kWindowSprite) == 0)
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
    // A place of the window over the sky beside the field (the window is the page below the hub).
    const int centreX = int(pixelX(Literals::kLoginWindowX + 150));
    const int centreY = int(pixelY(Literals::kLoginWindowY));
    ExpectNear(shot.At(centreX, centreY), WindowOverSky(), "the login window");
    // Left of the window: the sky.
    ExpectNear(shot.At(int(pixelX(Literals::kLoginWindowX - Literals::kLoginWindowWidth / 2.0) - 4), centreY),
               {64, 128, 191}, "left of the login window");
    // The hub above it is uncovered: its bar where its first button's lower corner stands once the login
    // shows its buttons (the bar's own colour, "popup" of the atlas).
    using Hub = gamecontent::HubLayout;
    ExpectNear(shot.At(int(pixelX(Hub::ButtonX(0) + Hub::kButtonWidth / 2.0 - 4)),
                       int(pixelY(Hub::kButtonsY - Hub::kButtonHeight / 2.0 + 4))),
               {34, 38, 52}, "the hub's bar under its first button");

    // The help button (its place in the window as the description lays it out); the device shows two
    // pixels a point.
    using Login = gamecontent::LoginLayout;
    const double helpX = pixelX(Literals::kLoginWindowX + Login::ButtonX(3)) / 2.0;
    const double helpY = pixelY(Literals::kLoginWindowY + Login::ButtonY(3)) / 2.0;
    const std::string second = folder.PathTo("help.png");
    const SceneRun tapped = RunLogin(folder, 110, second,
                                     " --tap 100," + std::to_string(int(helpX)) + "," + std::to_string(int(helpY)));
    ASSERT_EQ(tapped.exitCode, 0) << tapped.output;
    EXPECT_EQ(tapped.output.find("Exception"), std::string::npos) << tapped.output;
    const LoginShot after = ReadSceneShot(second);
    ASSERT_FALSE(after.rgba.empty()) << tapped.output;
    ExpectNear(after.At(centreX, centreY), {64, 128, 191}, "where the hidden login window was");
}

// Long text typed into the account field and the password field keeps to the field: its first character
// at the field's left, one line scrolled to the caret while editing and cut at the field's end after, at
// the label's size in both (not shrunk to fit when editing ends). Nothing of it shows on the window beside
// the field: along the field's rows, left of it (where its caption stands) and right of it, the window
// looks as it did before anything was typed.
TEST(FarmLogin, LongTextTypedIntoTheFieldsStaysInsideThemOnOneLineAtItsSize)
{
    TemporaryFolder folder;
    const farmplay::PlayScreen screen(640, 960);  // the iphone4's, two pixels a point
    auto tapAt = [&screen](int frame, double x, double y) {
        return " --tap " + std::to_string(frame) + "," + std::to_string(screen.PointX(x)) + "," + std::to_string(screen.PointY(y));
    };
    const std::string typed = "farmer01farmer01farmer01farmer01farmer01";
    const std::string before = folder.PathTo("before.png"), editing = folder.PathTo("editing.png"),
                      after = folder.PathTo("after.png");
    const SceneRun run = RunLogin(folder, 136, after,
                                  " --capture 105," + before +
                                      tapAt(110, farmplay::kAccountField.x, farmplay::kAccountField.y) + " --type 115," + typed +
                                      tapAt(120, farmplay::kPasswordField.x, farmplay::kPasswordField.y) + " --type 125," +
                                      typed + " --capture 129," + editing +
                                      // On the sky beside the window: the password's editing ends.
                                      tapAt(131, Literals::kLoginWindowX + 200, Literals::kLoginWindowY));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    const auto differs = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 80;
    };
    struct Case
    {
        const char* shot;
        double fieldY;
        const char* what;
        bool letters;  // the account's text (the password shows stars)
    } const cases[] = {{"editing", farmplay::kAccountField.y, "the account after its editing", true},
                       {"editing", farmplay::kPasswordField.y, "the password while editing", false},
                       {"after", farmplay::kAccountField.y, "the account after its editing", true},
                       {"after", farmplay::kPasswordField.y, "the password after its editing", false}};
    const LoginShot untyped = ReadSceneShot(before);
    const LoginShot shots[2] = {ReadSceneShot(editing), ReadSceneShot(after)};
    ASSERT_FALSE(untyped.rgba.empty()) << run.output;
    ASSERT_FALSE(shots[0].rgba.empty()) << run.output;
    ASSERT_FALSE(shots[1].rgba.empty()) << run.output;
    using Login = gamecontent::LoginLayout;
    const double fieldLeft = farmplay::kAccountField.x - Login::kInputWidth / 2.0;
    const double fieldRight = farmplay::kAccountField.x + Login::kInputWidth / 2.0;
    const double windowLeft = Literals::kLoginWindowX - Literals::kLoginWindowWidth / 2.0;
    const double windowRight = Literals::kLoginWindowX + Literals::kLoginWindowWidth / 2.0;
    for (const Case& c : cases)
    {
        const LoginShot& shot = shots[std::string(c.shot) == "editing" ? 0 : 1];
        const std::string what = std::string(c.what) + " (" + c.shot + ")";
        // Beside the field on the window, along the field's rows: as before the typing.
        for (double y = c.fieldY - 8; y <= c.fieldY + 8; y += 1)
            for (const auto& [from, to] : {std::pair{windowLeft + 7, fieldLeft - 2}, std::pair{fieldRight + 2, windowRight - 7}})
                for (double x = from; x <= to; x += 1)
                {
                    const int px = int(screen.PixelX(x)), py = int(screen.PixelY(y));
                    ASSERT_FALSE(differs(shot.At(px, py), untyped.At(px, py))) << what << ": text beside the field at " << x << "," << y;
                }
        // Inside the field: the text, its rows as tall as the label's size makes its letters and digits.
        int top = 1 << 20, bottom = -1, leftmost = 1 << 20;
        const int rowsFrom = int(screen.PixelY(c.fieldY + 10)), rowsTo = int(screen.PixelY(c.fieldY - 10));
        for (int py = rowsFrom; py <= rowsTo; ++py)
            for (int px = int(screen.PixelX(fieldLeft + 4)); px <= int(screen.PixelX(fieldRight - 4)); ++px)
                if (differs(shot.At(px, py), untyped.At(px, py)))
                {
                    top = std::min(top, py);
                    bottom = std::max(bottom, py);
                    leftmost = std::min(leftmost, px);
                }
        ASSERT_GE(bottom, 0) << what << ": no text in the field";
        if (c.letters)
        {
            // The account label's 16-pixel font: its letters and digits stand about 12 pixels tall.
            EXPECT_GE((bottom - top + 1) / screen.factor, 0.55 * 16) << what << ": the text shrank";
            // Shown from its first character, which stands at the field's left.
            EXPECT_LT((leftmost - screen.PixelX(fieldLeft)) / screen.factor, 12.0) << what;
        }
    }
}
}  // namespace farmlogin
