// A kit button with a scale effect under the event camera in the headless player: a scripted finger holds the
// button and the effect tweens it to 1.05 times its size; after the finger lifts, the mouse the player emulates
// from the touches rests on it and the effect grows it to its hover scale, 1.1 times. Screenshots show the
// button's edge moving out past points just beyond its normal size.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace kitbuttonscale
{
const std::string kPlayer = VORNA_BINARY_DIR "/player";
const std::string kBuilder = VORNA_BINARY_DIR "/databuilder";

constexpr double kOrthographicSize = 120.0;
constexpr int kButtonSize = 80;
const std::vector<int> kButtonRgb = {51, 102, 204};
const std::vector<int> kClearRgb = {64, 128, 191};

nlohmann::json ScriptAsset(const std::string& name)
{
    return {{"class", "ScriptAsset"},
            {"name", name},
            {"fields", {{"m_ClassName", name}, {"m_Namespace", ""}, {"m_AssemblyName", "Kiru.dll"}}}};
}

std::string SceneText()
{
    constexpr int kCell = 4;
    const nlohmann::json pixels = std::vector<uint32_t>(kCell * kCell, 0xFFFFFFFFu);
    nlohmann::json assets = {ScriptAsset("UIPanel"),  ScriptAsset("UISpriteAtlas"), ScriptAsset("UISpriteWidget"),
                             ScriptAsset("UICamera"), ScriptAsset("UIButtonScale"), ScriptAsset("TweenScale")};
    assets.push_back({{"class", "Texture2D"},
                      {"name", "White"},
                      {"fields",
                       {{"m_Width", kCell},
                        {"m_Height", kCell},
                        {"m_CompleteImageSize", 4 * kCell * kCell},
                        {"m_TextureFormat", 4},
                        {"m_ImageCount", 1},
                        {"m_TextureDimension", 2},
                        {"m_TextureSettings", {{"m_FilterMode", 0}}},
                        {"image data", {{"uint32", pixels}}}}}});
    assets.push_back({{"class", "Material"},
                      {"name", "White Material"},
                      {"fields",
                       {{"m_Shader", "Kiru/Unlit/Transparent Colored:kiru shaders"},
                        {"m_SavedProperties",
                         {{"m_TexEnvs",
                           {{{"first", {{"name", "_MainTex"}}},
                             {"second",
                              {{"m_Texture", "White"}, {"m_Scale", {{"x", 1}, {"y", 1}}}, {"m_Offset", {{"x", 0}, {"y", 0}}}}}}}}}}}}});
    const nlohmann::json atlasSprites = {{{"name", "w"}, {"x", 0}, {"y", 0}, {"width", kCell}, {"height", kCell},
                                          {"borderLeft", 0}, {"borderRight", 0}, {"borderTop", 0}, {"borderBottom", 0},
                                          {"paddingLeft", 0}, {"paddingRight", 0}, {"paddingTop", 0}, {"paddingBottom", 0}}};
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back({{"name", "Main Camera"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", -10}}}}}},
                         {{"class", "Camera"},
                          {"fields",
                           {{"m_ClearFlags", 2},
                            {"m_BackGroundColor", {{"r", 0.25}, {"g", 0.5}, {"b", 0.75}, {"a", 1}}},
                            {"orthographic", true},
                            {"orthographic size", kOrthographicSize}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UICamera"}}}}}}});
    objects.push_back({{"name", "Atlas"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UISpriteAtlas"}, {"material", "White Material"}, {"pixelSize", 1},
                            {"sprites", atlasSprites}}}}}}});
    objects.push_back({{"name", "UI"},
                       {"components",
                        {{{"class", "Transform"},
                          {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Children", {"Button:Transform"}}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIPanel"}, {"mDepth", 0}, {"mClipping", 0}}}}}}});
    objects.push_back(
        {{"name", "Button"},
         {"components",
          {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
           {{"class", "BoxCollider"},
            {"fields", {{"m_Size", {{"x", kButtonSize}, {"y", kButtonSize}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
           {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
              {"mColor", {{"r", kButtonRgb[0] / 255.0}, {"g", kButtonRgb[1] / 255.0}, {"b", kButtonRgb[2] / 255.0}, {"a", 1}}},
              {"mWidth", kButtonSize}, {"mHeight", kButtonSize}, {"mDepth", 0}}}},
           {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UIButtonScale"},
              {"hover", {{"x", 1.1}, {"y", 1.1}, {"z", 1.1}}},
              {"pressed", {{"x", 1.05}, {"y", 1.05}, {"z", 1.05}}},
              {"duration", 0.2}}}}}}});
    const nlohmann::json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "Kiru.dll"}}}}}},
        {"scenes", {{{"name", "Kit Button Scale"}, {"assets", assets}, {"objects", objects}}}}};
    return description.dump(1);
}

// The RGB of the screenshot at world point (x, y) of the orthographic camera; empty when unreadable.
std::vector<int> Pixel(const std::string& path, double x, double y)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return {};
    const double scale = image.height / (2.0 * kOrthographicSize);
    const size_t px = static_cast<size_t>(std::floor(image.width / 2.0 + x * scale));
    const size_t py = static_cast<size_t>(std::floor(image.height / 2.0 - y * scale));
    const uint8_t* pixel = &rgba[4 * (py * image.width + px)];
    return {pixel[0], pixel[1], pixel[2]};
}

TEST(KitButtonEffectScene, AHeldButtonGrowsToItsPressScaleAndAHoveredOneToItsHoverScale)
{
    if (!std::filesystem::exists(kPlayer) || !std::filesystem::exists(kBuilder))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    TemporaryFolder folder;
    folder.WriteFile("scale.json", SceneText());
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = RunSceneCommand(kBuilder + " " + folder.PathTo("scale.json") + " " + bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // Points on the horizontal axis: inside the button at rest, just past its half width (40) but inside the
    // pressed one (42), and past the pressed one but inside the hovered one (44).
    constexpr double kInside = 30.0;
    constexpr double kPastRest = 41.0;
    constexpr double kPastPressed = 43.0;
    struct Shot
    {
        int frame;
        bool pastRest;
        bool pastPressed;
        const char* what;
    };
    // The finger lands before frame 3 and lifts 10 frames later; a tween takes 0.2 s, six frames.
    const Shot shots[] = {{2, false, false, "before the tap: its own size"},
                          {12, true, false, "held: 1.05 times"},
                          {30, true, true, "after the finger lifted, under the resting pointer: 1.1 times"}};
    for (const Shot& shot : shots)
    {
        SCOPED_TRACE("frame " + std::to_string(shot.frame) + ", " + shot.what);
        const std::string screenshot = folder.PathTo("scale-" + std::to_string(shot.frame) + ".png");
        const SceneRun played = RunSceneCommand(kPlayer + " --bundle " + bundle + " --container " + folder.Path() +
                                                " --device iphone6 --headless --scripted-clock --tap 3,187.5,333.5 --hold 10 --frames " +
                                                std::to_string(shot.frame) + " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        EXPECT_EQ(kButtonRgb, Pixel(screenshot, kInside, 0.0));
        EXPECT_EQ(shot.pastRest ? kButtonRgb : kClearRgb, Pixel(screenshot, kPastRest, 0.0));
        EXPECT_EQ(shot.pastPressed ? kButtonRgb : kClearRgb, Pixel(screenshot, kPastPressed, 0.0));
        EXPECT_EQ(shot.pastPressed ? kButtonRgb : kClearRgb, Pixel(screenshot, 0.0, -kPastPressed)) << "below";
    }
}
}  // namespace kitbuttonscale
