// The UI kit's two frame animations in the headless player on its scripted clock: an atlas sprite widget
// stepped by a flipbook through the atlas sprites named with its prefix, and a plain sprite stepped by a
// frame animation through engine sprites over the same atlas. Every frame is a solid cell of its own
// colour, so the screenshot of player frame N shows which animation frame was due at N's time, on each
// OpenGL ES device.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kitflipbook
{

using FlipbookRgb = std::array<int, 3>;

// The atlas: a row of 4 x 4 solid cells, one colour each.
const FlipbookRgb kCellColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
constexpr int kCellSize = 4;
constexpr int kCellCount = 4;

constexpr double kOrthographicSize = 120.0;
constexpr int kWidgetSize = 40;
constexpr double kFlipbookX = -40.0, kAnimationX = 40.0;

// The flipbook shows the atlas sprites "f0".."f2" (cells 0-2) at 7 frames a second; the frame animation
// the engine sprites "p0".."p2" (cells 3, 0, 1) at 8. Neither period is a whole number of player
// frames, so no step falls on a frame's time exactly.
constexpr int kFlipbookRate = 7;
const int kFlipbookCells[] = {0, 1, 2};
constexpr int kAnimationRate = 8;
const int kAnimationCells[] = {3, 0, 1};

// Frames on the scripted clock follow one display-link period apart: two refreshes of 60 a second at the
// default target of 30 frames a second.
constexpr double kFrameSeconds = 2.0 / 60.0;

nlohmann::json FlipbookEngineSprite(const std::string& name, int cell)
{
    const nlohmann::json rect = {{"x", cell * kCellSize}, {"y", 0}, {"width", kCellSize}, {"height", kCellSize}};
    nlohmann::json vertices = nlohmann::json::array();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {0, kCellSize}, {kCellSize, kCellSize}, {kCellSize, 0}})
        vertices.push_back({{"pos", {{"x", x}, {"y", y}, {"z", 0}}}});
    return {{"class", "Sprite"},
            {"name", name},
            {"fields",
             {{"m_Rect", rect},
              {"m_PixelsToUnits", 1},
              {"m_RD",
               {{"texture", "Frames"},
                {"vertices", vertices},
                {"indices", {0, 1, 2, 0, 2, 3}},
                {"textureRect", rect},
                {"textureRectOffset", {{"x", 0}, {"y", 0}}},
                {"settingsRaw", 0}}}}}};
}

nlohmann::json FlipbookObject(const std::string& name, double x, nlohmann::json scripts)
{
    nlohmann::json components = nlohmann::json::array();
    components.push_back({{"class", "Transform"},
                          {"fields", {{"m_LocalPosition", {{"x", x}, {"y", 0}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}});
    for (nlohmann::json& script : scripts)
        components.push_back({{"class", "ScriptBehaviour"}, {"fields", std::move(script)}});
    return {{"name", name}, {"components", components}};
}

std::string FlipbookSceneText()
{
    nlohmann::json pixels = nlohmann::json::array();
    for (int row = 0; row < kCellSize; ++row)
        for (int column = 0; column < kCellSize * kCellCount; ++column)
        {
            const FlipbookRgb& c = kCellColours[column / kCellSize];
            pixels.push_back(static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
                             static_cast<uint32_t>(c[2]) << 16 | 0xFF000000u);
        }
    nlohmann::json assets = {KitScriptAsset("UIPanel"), KitScriptAsset("UISpriteAtlas"), KitScriptAsset("UISpriteWidget"),
                             KitScriptAsset("UISpriteFlipbook"), KitScriptAsset("UIPlainSprite"),
                             KitScriptAsset("UIPlainSpriteAnimation")};
    assets.push_back({{"class", "Texture2D"},
                      {"name", "Frames"},
                      {"fields",
                       {{"m_Width", kCellSize * kCellCount},
                        {"m_Height", kCellSize},
                        {"m_CompleteImageSize", 4 * kCellSize * kCellSize * kCellCount},
                        {"m_TextureFormat", 4},
                        {"m_ImageCount", 1},
                        {"m_TextureDimension", 2},
                        {"m_TextureSettings", {{"m_FilterMode", 0}}},
                        {"image data", {{"uint32", pixels}}}}}});
    assets.push_back(KitMaterialAsset("Frames Material", "Frames"));
    nlohmann::json frames = nlohmann::json::array();
    for (size_t i = 0; i < std::size(kAnimationCells); ++i)
    {
        assets.push_back(FlipbookEngineSprite("p" + std::to_string(i), kAnimationCells[i]));
        frames.push_back("p" + std::to_string(i));
    }
    nlohmann::json atlasSprites = nlohmann::json::array();
    for (size_t i = 0; i < std::size(kFlipbookCells); ++i)
        atlasSprites.push_back({{"name", "f" + std::to_string(i)}, {"x", kFlipbookCells[i] * kCellSize}, {"y", 0},
                                {"width", kCellSize}, {"height", kCellSize}, {"borderLeft", 0}, {"borderRight", 0},
                                {"borderTop", 0}, {"borderBottom", 0}, {"paddingLeft", 0}, {"paddingRight", 0},
                                {"paddingTop", 0}, {"paddingBottom", 0}});
    const nlohmann::json white = {{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}};
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back({{"name", "Main Camera"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", -10}}}}}},
                         {{"class", "Camera"},
                          {"fields",
                           {{"m_ClearFlags", 2},
                            {"m_BackGroundColor", {{"r", 0.25}, {"g", 0.5}, {"b", 0.75}, {"a", 1}}},
                            {"orthographic", true},
                            {"orthographic size", kOrthographicSize}}}}}}});
    objects.push_back({{"name", "Atlas"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UISpriteAtlas"}, {"material", "Frames Material"}, {"pixelSize", 1},
                            {"sprites", atlasSprites}}}}}}});
    objects.push_back({{"name", "UI"},
                       {"components",
                        {{{"class", "Transform"},
                          {"fields",
                           {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}},
                            {"m_Children", {"Flipbook:Transform", "Animation:Transform"}}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIPanel"}, {"mDepth", 0}, {"mClipping", 0}}}}}}});
    objects.push_back(FlipbookObject(
        "Flipbook", kFlipbookX,
        {{{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "f0"}, {"mType", 0},
          {"mColor", white}, {"mWidth", kWidgetSize}, {"mHeight", kWidgetSize}, {"mDepth", 0}},
         {{"m_Script", "UISpriteFlipbook"}, {"frameRate", kFlipbookRate}, {"prefix", "f"}, {"loop", true},
          {"pixelPerfect", false}}}));
    objects.push_back(FlipbookObject(
        "Animation", kAnimationX,
        {{{"m_Script", "UIPlainSprite"}, {"sprite2D", "p0"}, {"mColor", white}, {"mWidth", kWidgetSize},
          {"mHeight", kWidgetSize}, {"mDepth", 1}},
         {{"m_Script", "UIPlainSpriteAnimation"}, {"framesPerSecond", kAnimationRate}, {"ignoreTimeScale", true},
          {"loop", true}, {"frames", frames}}}));
    const nlohmann::json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "Kiru.dll"}}}}}},
        {"scenes", {{{"name", "Kit Flipbook"}, {"assets", assets}, {"objects", objects}}}}};
    return description.dump(1);
}

// The RGB of the screenshot at world point (x, y) of the orthographic camera; empty when unreadable.
std::vector<int> FlipbookPixel(const std::string& path, double x, double y)
{
    return ScenePixel(path, x, y, kOrthographicSize);
}

// The unscaled time of player frame N after the first: the frame after the level load advances none.
double FlipbookTime(int frame)
{
    return std::max(frame - 2, 0) * kFrameSeconds;
}

// The flipbook adds each frame's unscaled time and steps once the sum passes its period, keeping the rest.
int FlipbookFrameAt(int frame)
{
    const double period = 1.0 / kFlipbookRate;
    double elapsed = 0.0;
    int index = 0;
    for (int f = 2; f <= frame; ++f)
    {
        elapsed += FlipbookTime(f) - FlipbookTime(f - 1);
        if (elapsed > period)
        {
            elapsed -= period;
            index = (index + 1) % static_cast<int>(std::size(kFlipbookCells));
        }
    }
    return index;
}

// The frame animation steps at the first frame whose time passes the last step's time plus its period;
// it shows its first frame from its start in the first frame. It hands each frame to the plain sprite,
// which takes it in its own next update; the sprite's component comes first on the object, so that is
// the next player frame and the screenshot of frame N shows the frame due at N - 1.
int AnimationFrameAt(int frame)
{
    --frame;
    const double period = 1.0 / kAnimationRate;
    double due = FlipbookTime(1) + period;
    int index = 0;
    for (int f = 2; f <= frame; ++f)
        if (FlipbookTime(f) > due)
        {
            due = FlipbookTime(f) + period;
            index = (index + 1) % static_cast<int>(std::size(kAnimationCells));
        }
    return index;
}

TEST(KitFlipbookScene, FlipbookAndFrameAnimationStepOneFramePerDueTime)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, FlipbookSceneText(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct DeviceFrames
    {
        const char* device;
        std::vector<int> frames;
    };
    // Every frame over a full loop of both on one device; on the other a frame in each of the first
    // steps and one after both have wrapped round.
    // Each run captures its frames as they are drawn. The first frame is the last of a run of its own: a
    // capture asked for in the first frame is not written.
    const DeviceFrames runs[] = {{"iphone6", {1}},
                                 {"iphone6", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
                                 {"iphone4", {3, 7, 12, 17}}};
    for (const DeviceFrames& run : runs)
    {
        auto screenshotAt = [&](int frame) {
            return folder.PathTo(std::string(run.device) + "-" + std::to_string(frame) + ".png");
        };
        std::string captures;
        for (int frame : run.frames)
            captures += " --capture " + std::to_string(frame) + "," + screenshotAt(frame);
        const SceneRun played = PlayHeadless(bundle, folder, run.device, "--scripted-clock --frames " +
                                             std::to_string(run.frames.back()) + captures);
        ASSERT_EQ(0, played.exitCode) << run.device << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << run.device << played.output;
        for (int frame : run.frames)
        {
            SCOPED_TRACE(std::string(run.device) + " frame " + std::to_string(frame));
            const std::string screenshot = screenshotAt(frame);
            const FlipbookRgb& flip = kCellColours[kFlipbookCells[FlipbookFrameAt(frame)]];
            const FlipbookRgb& anim = kCellColours[kAnimationCells[AnimationFrameAt(frame)]];
            EXPECT_EQ((std::vector<int>{flip[0], flip[1], flip[2]}), FlipbookPixel(screenshot, kFlipbookX, 0.0))
                << "flipbook frame " << FlipbookFrameAt(frame);
            EXPECT_EQ((std::vector<int>{anim[0], anim[1], anim[2]}), FlipbookPixel(screenshot, kAnimationX, 0.0))
                << "animation frame " << AnimationFrameAt(frame);
            // Between the widgets the camera's clear colour stays.
            EXPECT_EQ((std::vector<int>{64, 128, 191}), FlipbookPixel(screenshot, 0.0, 0.0));
        }
    }
}
}  // namespace kitflipbook
