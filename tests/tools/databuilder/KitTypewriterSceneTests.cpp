// The kit's typewriter effect in the headless player: the text sample's top-left label gets ten block-font
// characters and a typewriter at 20 characters a second. Screenshots on the player's scripted clock (one
// thirtieth of a second a frame) show the characters appearing from the left, all ten within half a second.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kittypewriter
{
const std::string kTypewriterPlayer = VORNA_BINARY_DIR "/player";
const std::string kTypewriterBuilder = VORNA_BINARY_DIR "/databuilder";
const std::string kTypewriterSample = VORNA_SOURCE_DIR "/tools/databuilder/samples/kittext.json";

constexpr int kTypedLength = 10;

// The text sample with its "Left" label made ten characters long and typed out.
nlohmann::json TypewriterScene()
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
                {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UITypewriterEffect"}, {"charactersPerSecond", 20}}}});
        }
    return description;
}

// How many of the label's glyph blocks are drawn, counted from the left; -1 when a later block is drawn
// after a missing one or the screenshot cannot be read.
int TypedGlyphs(const std::string& path, const nlohmann::json& scene)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return -1;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return -1;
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
    int shown = 0;
    bool gap = false;
    for (int k = 0; k < kTypedLength; ++k)
    {
        // The middle of glyph k: a 6 x 8 block at (1, 1) inside an 8-unit advance, below the label's top.
        const double x = left + 8.0 * k + 4.0;
        const double y = top - 5.0;
        const size_t px = static_cast<size_t>(std::floor(image.width / 2.0 + x * scale));
        const size_t py = static_cast<size_t>(std::floor(image.height / 2.0 - y * scale));
        const uint8_t* pixel = &rgba[4 * (py * image.width + px)];
        const bool white = pixel[0] > 240 && pixel[1] > 240 && pixel[2] > 240;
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
    if (!std::filesystem::exists(kTypewriterPlayer) || !std::filesystem::exists(kTypewriterBuilder))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    TemporaryFolder folder;
    const nlohmann::json description = TypewriterScene();
    folder.WriteFile("typewriter.json", description.dump(1));
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = RunSceneCommand(kTypewriterBuilder + " " + folder.PathTo("typewriter.json") + " " + bundle);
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
            const SceneRun played = RunSceneCommand(kTypewriterPlayer + " --bundle " + bundle + " --container " + folder.Path() +
                                                    " --device " + device + " --headless --scripted-clock --frames " +
                                                    std::to_string(shot.frame) + " --screenshot " + screenshot);
            ASSERT_EQ(0, played.exitCode) << played.output;
            EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
            const int shown = TypedGlyphs(screenshot, description["scenes"][0]);
            EXPECT_GE(shown, shot.least);
            EXPECT_LE(shown, shot.most);
        }
}
}  // namespace kittypewriter
