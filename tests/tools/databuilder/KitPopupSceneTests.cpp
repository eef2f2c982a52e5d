// The kit's popup list in the headless player: a wide black button opens a drop-down of three block-font
// items ("A", "BB", "CCC") on a red background with a green highlight. Scripted taps and keys and
// screenshots show where the list opens, which row is highlighted, the chosen item in a label, and the
// list gone after escape.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/KitSceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kitpopup
{
const std::string kPopupPlayer = VORNA_BINARY_DIR "/player";
const std::string kPopupBuilder = VORNA_BINARY_DIR "/databuilder";
const std::string kPopupTextSample = VORNA_SOURCE_DIR "/tools/databuilder/samples/kittext.json";

constexpr double kPopupOrthographicSize = 100.0;
const std::vector<int> kBackgroundRgb = {255, 0, 0};
const std::vector<int> kHighlightRgb = {0, 255, 0};
const std::vector<int> kWhiteRgb = {255, 255, 255};
const std::vector<int> kClearRgb = {64, 128, 191};

nlohmann::json PopupScriptAsset(const std::string& name)
{
    return {{"class", "ScriptAsset"},
            {"name", name},
            {"fields", {{"m_ClassName", name}, {"m_Namespace", ""}, {"m_AssemblyName", "Kiru.dll"}}}};
}

nlohmann::json PopupColor(double r, double g, double b)
{
    return {{"r", r}, {"g", g}, {"b", b}, {"a", 1}};
}

// The text sample's camera, block font and its texture, with a white-sprite atlas, a 100 x 20 popup at the
// x centre and height `y` placed `position` (0 automatic, 1 above, 2 below) and a "Choice" label at
// (-50, 80) the popup shows its value in.
std::string PopupSceneText(int position, double y)
{
    std::ifstream file(kPopupTextSample);
    const nlohmann::json sample = nlohmann::json::parse(file);
    const nlohmann::json& sampleScene = sample["scenes"][0];
    nlohmann::json assets = {PopupScriptAsset("UIPanel"),     PopupScriptAsset("UISpriteAtlas"), PopupScriptAsset("UISpriteWidget"),
                             PopupScriptAsset("UICamera"),    PopupScriptAsset("UIFont"),        PopupScriptAsset("UILabel"),
                             PopupScriptAsset("UIPopupList")};
    for (const nlohmann::json& asset : sampleScene["assets"])
        if (asset["name"] == "Font Texture" || asset["name"] == "Font Material")
            assets.push_back(asset);
    AddKitWhiteAssets(assets);
    const nlohmann::json atlasSprites = KitWhiteAtlasSprites();
    nlohmann::json objects = nlohmann::json::array();
    for (const nlohmann::json& object : sampleScene["objects"])
        if (object["name"] == "Main Camera" || object["name"] == "Block Font")
            objects.push_back(object);
    objects[0]["components"].push_back({{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UICamera"}}}});
    objects.push_back({{"name", "White Atlas"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UISpriteAtlas"}, {"material", "White Material"}, {"pixelSize", 1}, {"sprites", atlasSprites}}}}}}});
    objects.push_back({{"name", "UI"},
                       {"components",
                        {{{"class", "Transform"},
                          {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Children", {"Popup:Transform", "Choice:Transform"}}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIPanel"}, {"mDepth", 0}, {"mClipping", 0}}}}}}});
    objects.push_back({{"name", "Choice"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", -50}, {"y", 80}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UILabel"}, {"mBitmapFont", "Block Font:ScriptBehaviour"}, {"mText", ""}, {"mFontSize", 10},
                            {"mColor", PopupColor(1, 1, 1)}, {"mPivot", 0}, {"mWidth", 40}, {"mHeight", 12}, {"mDepth", 0}}}}}}});
    objects.push_back(
        {{"name", "Popup"},
         {"components",
          {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", y}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
           {{"class", "BoxCollider"}, {"fields", {{"m_Size", {{"x", 100}, {"y", 20}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
           {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UISpriteWidget"}, {"atlas", "White Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
              {"mColor", PopupColor(0, 0, 0)}, {"mWidth", 100}, {"mHeight", 20}, {"mDepth", 1}}}},
           {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UIPopupList"}, {"atlas", "White Atlas:ScriptBehaviour"}, {"bitmapFont", "Block Font:ScriptBehaviour"},
              {"fontSize", 10}, {"backgroundSprite", "w"}, {"highlightSprite", "w"}, {"position", position},
              {"items", {"A", "BB", "CCC"}}, {"textColor", PopupColor(1, 1, 1)}, {"backgroundColor", PopupColor(1, 0, 0)},
              {"highlightColor", PopupColor(0, 1, 0)}, {"isAnimated", false}, {"textLabel", "Choice:ScriptBehaviour"}}}}}}});
    const nlohmann::json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "Kiru.dll"}}}}}},
        {"scenes", {{{"name", "Kit Popup"}, {"assets", assets}, {"objects", objects}}}}};
    return description.dump(1);
}

// The RGB of the screenshot at world point (x, y) of the orthographic camera; empty when unreadable.
std::vector<int> PopupPixel(const std::string& path, double x, double y)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return {};
    const double scale = image.height / (2.0 * kPopupOrthographicSize);
    const size_t px = static_cast<size_t>(std::floor(image.width / 2.0 + x * scale));
    const size_t py = static_cast<size_t>(std::floor(image.height / 2.0 - y * scale));
    const uint8_t* pixel = &rgba[4 * (py * image.width + px)];
    return {pixel[0], pixel[1], pixel[2]};
}

// How many glyph blocks the "Choice" label shows, counted from the left.
int ChoiceGlyphs(const std::string& path)
{
    int shown = 0;
    while (shown < 4 && PopupPixel(path, -50 + 8.0 * shown + 4.0, 80 - 5.0) == kWhiteRgb)
        ++shown;
    return shown;
}

struct PopupRun
{
    const char* what;
    int position;
    double y;           // the popup's height in the view, which runs from -100 to 100
    bool placedAbove;   // where the list is expected
    const char* input;  // scripted input after the tap on the popup before frame 3
    int frames;
    // The expected colours of the first, second and third item row (right of the text), and a point on
    // either side of the popup beyond the list's reach.
    std::vector<std::vector<int>> rows;
    std::vector<int> above;
    std::vector<int> below;
    int choiceGlyphs;
};

class KitPopupScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kPopupPlayer) || !std::filesystem::exists(kPopupBuilder))
            GTEST_SKIP() << "the player or the tools are not part of this build";
    }

    void Play(const PopupRun& run)
    {
        SCOPED_TRACE(run.what);
        TemporaryFolder folder;
        folder.WriteFile("popup.json", PopupSceneText(run.position, run.y));
        const std::string bundle = folder.PathTo("bundle");
        const SceneRun built = RunSceneCommand(kPopupBuilder + " " + folder.PathTo("popup.json") + " " + bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;
        const std::string screenshot = folder.PathTo("shot.png");
        const SceneRun played = RunSceneCommand(kPopupPlayer + " --bundle " + bundle + " --container " + folder.Path() +
                                                " --device iphone4 --headless --scripted-clock --tap 3,160," + std::to_string(240.0 - run.y * 2.4) + " --hold 2 " +
                                                run.input + " --frames " + std::to_string(run.frames) + " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        // Rows are 14 units apart (10 for the text, 4 of padding) from 4 below the drop-down's top.
        const double top = run.y + (run.placedAbove ? 10 + 4 + 3 * 14 : -10);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(run.rows[static_cast<size_t>(row)], PopupPixel(screenshot, 30, top - 4 - 14 * row - 5)) << "row " << row;
        EXPECT_EQ(run.above, PopupPixel(screenshot, 30, run.y + (run.placedAbove ? 70 : 20))) << "above the popup";
        EXPECT_EQ(run.below, PopupPixel(screenshot, 30, run.y - (run.placedAbove ? 20 : 70))) << "below the popup";
        EXPECT_EQ(run.choiceGlyphs, ChoiceGlyphs(screenshot)) << "the chosen item's length";
    }
};

const std::vector<std::vector<int>> kFirstHighlighted = {kHighlightRgb, kBackgroundRgb, kBackgroundRgb};

// Automatic placement opens the list above a popup in the lower half of the event camera's view and
// below one in the upper half (the centre counts as upper).
TEST_F(KitPopupScene, ATapOpensTheListBelowOrAboveAsPlaced)
{
    const PopupRun runs[] = {
        {"below", 2, 0, false, "", 20, kFirstHighlighted, kClearRgb, kClearRgb, 1},
        {"above", 1, 0, true, "", 20, kFirstHighlighted, kClearRgb, kClearRgb, 1},
        {"automatic, upper half", 0, 0, false, "", 20, kFirstHighlighted, kClearRgb, kClearRgb, 1},
        {"automatic, lower half", 0, -30, true, "", 20, kFirstHighlighted, kClearRgb, kClearRgb, 1},
    };
    for (const PopupRun& run : runs)
        Play(run);
}

// Escape reaches the open list through the event camera's selection (the cancel key is polled on every
// platform) and closes it; the choice stays. The arrow keys are not polled on the phone, so the player
// cannot move the highlight by key.
TEST_F(KitPopupScene, EscapeClosesTheOpenListAndKeepsTheChoice)
{
    const std::vector<int> clear = kClearRgb;
    Play({"escape", 2, 0, false, "--key 8,escape", 30, {clear, clear, clear}, kClearRgb, kClearRgb, 1});
}
}  // namespace kitpopup
