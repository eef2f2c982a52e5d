// The farm bundle (build/bundles/farm) in the headless player on Mesa: the start-up scene reads the
// configuration from the resources, tries the configured server and keeps its camera for 3 seconds;
// then the game scene's frame shows the entry sprite in its generated colour at the centre the screen-fit
// camera computes for the screenshot's size.

#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <png.h>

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

struct FarmShot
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

FarmShot ReadFarmShot(const std::string& path)
{
    FarmShot shot;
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

void ExpectColour(const std::array<int, 3>& shown, const std::array<int, 3>& expected, const std::string& what)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(shown[i], expected[i], 3) << what << " component " << i;
}

const Literals::AtlasColour& EntryColour()
{
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
        if (std::strcmp(entry.sprite, "entry") == 0)
            return entry;
    return Literals::kAtlasColours[0];
}

SceneRun RunFarm(const TemporaryFolder& folder, int frames, const std::string& screenshot)
{
    return RunSceneCommand(kFarmPlayer + " --bundle " + kFarmBundle + " --container " + folder.Path() +
                           " --headless --scripted-clock --frames " + std::to_string(frames) + " --screenshot " +
                           screenshot);
}

TEST(FarmBundle, TheStartupSceneHoldsForThreeSecondsThenTheFrameShowsTheEntrySprite)
{
    TemporaryFolder folder;
    // The headless player's scripted clock steps 1/30 s a frame. After 2.9 s: still the start-up scene,
    // its camera's dark clear colour everywhere.
    const std::string early = folder.PathTo("early.png");
    const SceneRun first = RunFarm(folder, 87, early);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find(std::string(Literals::kSummaryPrefixes[0]) + Literals::kDefaultServerHost),
              std::string::npos)
        << "the configuration comes from the bundle's resources\n"
        << first.output;
    EXPECT_NE(first.output.find(std::string(Literals::kSummaryPrefixes[4]) + "farm"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("Exception"), std::string::npos) << first.output;
    const FarmShot startup = ReadFarmShot(early);
    ASSERT_FALSE(startup.rgba.empty()) << first.output;
    ExpectColour(startup.At(startup.width / 2, startup.height / 2), {26, 26, 26}, "the start-up camera");

    // 4 s: the game scene. The fit camera shows one reference pixel as `factor` screen pixels.
    const std::string late = folder.PathTo("late.png");
    const SceneRun second = RunFarm(folder, 120, late);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output.find("Exception"), std::string::npos) << second.output;
    const FarmShot game = ReadFarmShot(late);
    ASSERT_FALSE(game.rgba.empty()) << second.output;
    const float factor = FarmGame::ScreenFitCamera::FitFactor(0, float(game.width), float(game.height),
                                                              Literals::kReferenceWidth, Literals::kReferenceHeight, 1.0f);
    const double centreX = game.width / 2.0 + Literals::kEntryX * factor;
    const double centreY = game.height / 2.0 - Literals::kEntryY * factor;  // the picture's rows run downwards
    const Literals::AtlasColour& entry = EntryColour();
    ExpectColour(game.At(int(centreX), int(centreY)), {entry.r, entry.g, entry.b}, "the entry sprite's centre");
    // Just outside its right and top edges: the game camera's clear colour.
    const std::array<int, 3> background = {64, 128, 191};
    ExpectColour(game.At(int(centreX + (Literals::kEntryWidth / 2.0) * factor + 4), int(centreY)), background,
                 "right of the entry sprite");
    ExpectColour(game.At(int(centreX), int(centreY - (Literals::kEntryHeight / 2.0) * factor - 4)), background,
                 "above the entry sprite");
}
}  // namespace farmbundle
