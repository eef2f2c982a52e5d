// The kit's typewriter effect in the headless player: the text sample's top-left label gets ten block-font
// characters and a typewriter at 20 characters a second. Screenshots on the player's scripted clock (one
// thirtieth of a second a frame) show the characters appearing from the left, all ten within half a second.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kittypewriter
{
const std::string kTypewriterSample = VORNA_SOURCE_DIR "/tools/databuilder/samples/kittext.json";

constexpr int kTypedLength = 10;

// The text sample with its "Left" label made ten characters long and typed out; with a fade duration each
// character fades in over that time, and with a time scale of 0 the game itself stands still.
nlohmann::json TypewriterScene(double fadeDuration = 0, bool gamePaused = false)
{
    std::ifstream file(kTypewriterSample);
    nlohmann::json description = nlohmann::json::parse(file);
    nlohmann::json& scene = description["scenes"][0];
    scene["assets"].push_back({{"class", "ScriptAsset"},
                               {"name", "UITypewriterEffect"},
                               {"fields", {{"m_ClassName", "UITypewriterEffect"}, {"m_Namespace", ""}, {"m_AssemblyName", "Kiru.dll"}}}});
    for (nlohmann::json& object : scene["objects"])
        if (object["name"] == "Left")
        {
            nlohmann::json& label = object["components"][1]["fields"];
            label["mText"] = "ABCDABCDAB";
            label["mWidth"] = 8 * kTypedLength;
            object["components"].push_back(
                {{"class", "ScriptBehaviour"},
                 {"fields", {{"m_Script", "UITypewriterEffect"}, {"charactersPerSecond", 20}, {"fadeDuration", fadeDuration}}}});
        }
    if (gamePaused)
    {
        description["managers"]["TimeManager"] = {{"m_TimeScale", 0}};
        // A tween on the game's own time would take the label 50 units down in 0.2 s from 0.1 s of game
        // time on; with the game paused its start never comes, so the typing seen in place runs on the kit's
        // real time alone.
        scene["assets"].push_back({{"class", "ScriptAsset"},
                                   {"name", "TweenPosition"},
                                   {"fields", {{"m_ClassName", "TweenPosition"}, {"m_Namespace", ""}, {"m_AssemblyName", "Kiru.dll"}}}});
        for (nlohmann::json& object : scene["objects"])
            if (object["name"] == "Left")
            {
                const nlohmann::json at = object["components"][0]["fields"]["m_LocalPosition"];
                nlohmann::json below = at;
                below["y"] = at["y"].get<double>() - 50;
                object["components"].push_back({{"class", "ScriptBehaviour"},
                                                 {"fields",
                                                  {{"m_Script", "TweenPosition"}, {"from", at}, {"to", below}, {"duration", 0.2},
                                                   {"delay", 0.1}, {"ignoreTimeScale", false}}}});
            }
    }
    return description;
}

// The RGB of the middle of each of the label's glyph blocks, from the left; empty when the screenshot
// cannot be read.
std::vector<std::vector<int>> GlyphMiddles(const std::string& path, const nlohmann::json& scene)
{
    const SceneShot image = ReadSceneShot(path);
    if (image.rgba.empty())
        return {};
    double orthographic = 0, left = 0, top = 0;
    for (const nlohmann::json& object : scene["objects"])
        for (const nlohmann::json& c : object["components"])
        {
            if (c["class"] == "Camera")
                orthographic = c["fields"]["orthographic size"].get<double>();
            if (object["name"] == "Left" && c["class"] == "Transform")
            {
                left = c["fields"]["m_LocalPosition"]["x"].get<double>();
                top = c["fields"]["m_LocalPosition"]["y"].get<double>();
            }
        }
    const double scale = image.height / (2.0 * orthographic);
    std::vector<std::vector<int>> middles;
    for (int k = 0; k < kTypedLength; ++k)
    {
        // The middle of glyph k: a 6 x 8 block at (1, 1) inside an 8-unit advance, below the label's top.
        const double x = left + 8.0 * k + 4.0;
        const double y = top - 5.0;
        const std::array<int, 3> rgb = image.At(std::floor(image.width / 2.0 + x * scale), std::floor(image.height / 2.0 - y * scale));
        middles.push_back({rgb[0], rgb[1], rgb[2]});
    }
    return middles;
}

bool TypedWhite(const std::vector<int>& rgb)
{
    return rgb[0] > 240 && rgb[1] > 240 && rgb[2] > 240;
}

// How many of the label's glyph blocks are drawn, counted from the left; -1 when a later block is drawn
// after a missing one or the screenshot cannot be read.
int TypedGlyphs(const std::string& path, const nlohmann::json& scene)
{
    const std::vector<std::vector<int>> middles = GlyphMiddles(path, scene);
    if (middles.empty())
        return -1;
    int shown = 0;
    bool gap = false;
    for (const std::vector<int>& middle : middles)
    {
        const bool white = TypedWhite(middle);
        if (white && gap)
            return -1;
        if (white)
            ++shown;
        else
            gap = true;
    }
    return shown;
}

TEST(KitTypewriterScene, TenCharactersAtTwentyASecondAppearFromTheLeftWithinHalfASecond)
{
    TemporaryFolder folder;
    const nlohmann::json description = TypewriterScene();
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, description.dump(1), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct Shot
    {
        int frame;
        int least, most;  // glyphs shown
    };
    // One character every 1.5 frames from the effect's first update: about five by frame 8, all ten by 0.5 s.
    const Shot shots[] = {{8, 4, 6}, {16, kTypedLength, kTypedLength}, {30, kTypedLength, kTypedLength}};
    for (const char* device : {"iphone6", "iphone4"})
        for (const Shot& shot : shots)
        {
            SCOPED_TRACE(std::string(device) + " frame " + std::to_string(shot.frame));
            const std::string screenshot = folder.PathTo(std::string(device) + "-" + std::to_string(shot.frame) + ".png");
            const SceneRun played = PlayHeadless(bundle, folder, device, "--scripted-clock --frames " + std::to_string(shot.frame) +
                                                 " --screenshot " + screenshot);
            ASSERT_EQ(0, played.exitCode) << played.output;
            EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
            const int shown = TypedGlyphs(screenshot, description["scenes"][0]);
            EXPECT_GE(shown, shot.least);
            EXPECT_LE(shown, shot.most);
        }
}

// With a fade of 0.3 s, while the game's time scale is 0 (the effect runs on the kit's real time): half a
// second in, the first characters are fully drawn and the last ones typed are still fading in, lighter than
// the white of the finished ones but no longer the background; a second in, all ten are white.
TEST(KitTypewriterScene, TypedCharactersFadeInWhileTheGameIsPaused)
{
    TemporaryFolder folder;
    const nlohmann::json description = TypewriterScene(0.3, true);
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, description.dump(1), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    std::vector<std::vector<int>> background;
    for (int frame : {1, 16, 30})
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::string screenshot = folder.PathTo(std::to_string(frame) + ".png");
        const SceneRun played = PlayHeadless(bundle, folder, "iphone4", "--scripted-clock --frames " + std::to_string(frame) +
                                             " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        const std::vector<std::vector<int>> middles = GlyphMiddles(screenshot, description["scenes"][0]);
        ASSERT_EQ(middles.size(), static_cast<size_t>(kTypedLength));
        std::string seen;
        for (size_t k = 0; k < middles.size(); ++k)
            seen += TypedWhite(middles[k]) ? 'W' : (frame > 1 && middles[k] == background[k] ? '.' : 'f');
        if (frame == 1)
        {
            background = middles;
            EXPECT_EQ(seen.find('W'), std::string::npos) << "nothing typed yet: " << seen;
        }
        else if (frame == 16)
        {
            // Fully drawn ones first, then fading ones, and nothing left untyped.
            EXPECT_EQ(seen.find('.'), std::string::npos) << seen;
            const size_t firstFading = seen.find('f');
            ASSERT_NE(firstFading, std::string::npos) << seen;
            EXPECT_GE(firstFading, 2u) << seen;
            EXPECT_EQ(seen.find('W', firstFading), std::string::npos) << seen;
        }
        else
            EXPECT_EQ(seen, std::string(kTypedLength, 'W'));
    }
}
}  // namespace kittypewriter
