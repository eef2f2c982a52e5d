// Three grouped kit toggles in the headless player: a scripted tap on the middle one switches it on
// and the one that was on off, so their check marks fade in and out. Screenshots before and after the
// tap show which marks are drawn, on both OpenGL ES devices.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kittoggle
{

constexpr double kToggleOrthographicSize = 120.0;
constexpr int kToggleSize = 40;
constexpr double kToggleSpacing = 50.0;
const std::vector<int> kMarkRgb = {255, 255, 0};

const std::string kToggleTextSample = VORNA_SOURCE_DIR "/tools/databuilder/samples/kittext.json";
const std::vector<int> kLogGlyphRgb = {255, 255, 255};

// The three grouped toggles under "UI"; with `savedOption` "UI" also keeps the group's choice in the
// player preferences. With `changeLog` each toggle's change list adds a line to a text log whose top-left
// corner is at (-70, 100): A adds "D", B "DD" and C "DDD" (the names of three objects the calls read), in
// the text sample's block font.
std::string ToggleSceneText(bool savedOption = false, bool changeLog = false)
{
    KitSceneDescription scene;
    scene.sceneName = "Kit Toggles";
    scene.scripts = {"UIToggle", "TweenAlpha"};
    if (changeLog)
    {
        for (const char* script : {"UIFont", "UILabel", "UITextLog"})
            scene.scripts.push_back(script);
        scene.panelChildren.push_back("Log");
        std::ifstream file(kToggleTextSample);
        const nlohmann::json sample = nlohmann::json::parse(file);
        for (const nlohmann::json& object : sample["scenes"][0]["objects"])
            if (object["name"] == "Block Font")
                scene.objects.push_back(object);
        scene.objects.push_back(
            {{"name", "Log"},
             {"components",
              {{{"class", "Transform"},
                {"fields", {{"m_LocalPosition", {{"x", -70}, {"y", 100}, {"z", 0}}}, {"m_Father", "UI:Transform"}, {"m_Children", {"Log Text:Transform"}}}}},
               {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UITextLog"}}}}}}});
        scene.objects.push_back(
            {{"name", "Log Text"},
             {"components",
              {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Father", "Log:Transform"}}}},
               {{"class", "ScriptBehaviour"},
                {"fields",
                 {{"m_Script", "UILabel"}, {"mBitmapFont", "Block Font:ScriptBehaviour"}, {"mText", ""}, {"mFontSize", 10},
                  {"mColor", {{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}}}, {"mPivot", 0}, {"mWidth", 100}, {"mHeight", 70}, {"mDepth", 0}}}}}}});
        for (const char* line : {"D", "DD", "DDD"})
            scene.objects.push_back({{"name", line}, {"components", {{{"class", "Transform"}, {"fields", nlohmann::json::object()}}}}});
    }
    if (savedOption)
        scene.scripts.push_back("UISavedOption");
    scene.orthographicSize = kToggleOrthographicSize;
    const char* names[] = {"A", "B", "C"};
    for (const char* name : names)
        scene.panelChildren.push_back(name);
    if (savedOption)
        scene.panelComponents.push_back(
            {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UISavedOption"}, {"keyName", "Toggle Choice"}}}});
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = names[i];
        const std::string mark = name + " Mark";
        scene.objects.push_back(
            {{"name", name},
             {"components",
              {{{"class", "Transform"},
                {"fields",
                 {{"m_LocalPosition", {{"x", (i - 1) * kToggleSpacing}, {"y", 0}, {"z", 0}}},
                  {"m_Father", "UI:Transform"},
                  {"m_Children", {mark + ":Transform"}}}}},
               {{"class", "BoxCollider"},
                {"fields", {{"m_Size", {{"x", kToggleSize}, {"y", kToggleSize}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
               {{"class", "ScriptBehaviour"},
                {"fields",
                 {{"m_Script", "UIToggle"}, {"group", 1}, {"startsActive", i == 0}, {"activeSprite", mark + ":ScriptBehaviour"}}}}}}});
        if (changeLog)
            scene.objects.back()["components"][2]["fields"]["onChange"] = {
                {{"target", "Log:ScriptBehaviour"},
                 {"methodName", "Add"},
                 {"parameters", {{{"source", std::string(static_cast<size_t>(i + 1), 'D')}, {"memberName", "name"}}}},
                 {"runOnce", false}}};
        scene.objects.push_back(
            {{"name", mark},
             {"components",
              {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Father", name + ":Transform"}}}},
               {{"class", "ScriptBehaviour"},
                {"fields",
                 {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
                  {"mColor", {{"r", 1}, {"g", 1}, {"b", 0}, {"a", 1}}}, {"mWidth", kToggleSize}, {"mHeight", kToggleSize},
                  {"mDepth", i}}}}}}});
    }
    if (!changeLog)
        return KitSceneText(scene);
    nlohmann::json description = nlohmann::json::parse(KitSceneText(scene));
    std::ifstream file(kToggleTextSample);
    const nlohmann::json sample = nlohmann::json::parse(file);
    for (const nlohmann::json& asset : sample["scenes"][0]["assets"])
        if (asset["name"] == "Font Texture" || asset["name"] == "Font Material")
            description["scenes"][0]["assets"].push_back(asset);
    return description.dump(1);
}

// The RGB of the screenshot at world point (x, y) of the orthographic camera; empty when unreadable.
std::vector<int> TogglePixel(const std::string& path, double x, double y)
{
    return ScenePixel(path, x, y, kToggleOrthographicSize);
}

TEST(KitToggleScene, ATapOnTheSecondOfThreeGroupedTogglesMovesTheCheckMark)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, ToggleSceneText(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct Device
    {
        const char* name;
        const char* centre;  // the screen centre in points from the top left: toggle B
    };
    const Device devices[] = {{"iphone6", "187.5,333.5"}, {"iphone4", "160,240"}};
    struct Shot
    {
        int frame;
        std::vector<std::vector<int>> marks;  // A, B, C
        const char* what;
    };
    // The finger lands before frame 3; the marks fade over 0.15 s.
    const Shot shots[] = {{2, {kMarkRgb, kKitClearRgb, kKitClearRgb}, "A starts on"},
                          {30, {kKitClearRgb, kMarkRgb, kKitClearRgb}, "B took the group from A"}};
    for (const Device& device : devices)
        for (const Shot& shot : shots)
        {
            SCOPED_TRACE(std::string(device.name) + " frame " + std::to_string(shot.frame) + ", " + shot.what);
            const std::string screenshot = folder.PathTo(std::string(device.name) + "-" + std::to_string(shot.frame) + ".png");
            const SceneRun played = PlayHeadless(bundle, folder, device.name, std::string("--scripted-clock --tap 3,") +
                                                 device.centre + " --hold 2 --frames " + std::to_string(shot.frame) +
                                                 " --screenshot " + screenshot);
            ASSERT_EQ(0, played.exitCode) << played.output;
            EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(shot.marks[static_cast<size_t>(i)], TogglePixel(screenshot, (i - 1) * kToggleSpacing, 0.0)) << "toggle " << i;
        }
}
// The group's choice outlives the player: the first run taps B and quits, the later runs on the same app
// container start with B on and A off although the scene starts A. With nothing stored yet the option
// matches no child's name, so every toggle starts off.
TEST(KitToggleScene, ASavedOptionRestoresTheChildToggleChosenBeforeARestart)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, ToggleSceneText(true), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    const std::string container = folder.PathTo("container");
    const std::string player = kPlayerProgram + " --bundle " + bundle + " --container " + container + " --device iphone4 --headless --scripted-clock";
    struct Run
    {
        const char* what;
        const char* tap;
        int frames;
        std::vector<std::vector<int>> marks;  // A, B, C
    };
    const Run runs[] = {{"first start, nothing saved", "", 2, {kKitClearRgb, kKitClearRgb, kKitClearRgb}},
                        {"B tapped", " --tap 3,160,240 --hold 2", 30, {kKitClearRgb, kMarkRgb, kKitClearRgb}},
                        {"restarted", "", 2, {kKitClearRgb, kMarkRgb, kKitClearRgb}},
                        {"restarted again, untouched", "", 2, {kKitClearRgb, kMarkRgb, kKitClearRgb}}};
    int index = 0;
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        const std::string screenshot = folder.PathTo("run-" + std::to_string(index++) + ".png");
        const SceneRun played =
            RunSceneCommand(player + run.tap + " --frames " + std::to_string(run.frames) + " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(run.marks[static_cast<size_t>(i)], TogglePixel(screenshot, (i - 1) * kToggleSpacing, 0.0)) << "toggle " << i;
    }
}

// The number of glyph blocks on line `line` of the change log, from the left.
int ToggleLogGlyphs(const std::string& path, int line)
{
    int shown = 0;
    while (shown < 6 && TogglePixel(path, -70 + 8.0 * shown + 4.0, 100 - 10.0 * line - 5.0) == kLogGlyphRgb)
        ++shown;
    return shown;
}

// The order of the group's notifications: a tap on B switches A off first, and A's change list runs, then B's.
// Every toggle reports once as it starts, so the log holds the three start lines before those two.
TEST(KitToggleScene, ATapOnTheSecondToggleNotifiesTheOneSwitchedOffFirst)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, ToggleSceneText(false, true), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct Shot
    {
        int frame;
        std::vector<int> lines;  // glyphs on the log's lines, up to the first empty one
        const char* what;
    };
    const Shot shots[] = {{2, {1, 2, 3}, "each toggle reported at start"}, {30, {1, 2, 3, 1, 2}, "A switched off, then B on"}};
    for (const Shot& shot : shots)
    {
        SCOPED_TRACE(shot.what);
        const std::string screenshot = folder.PathTo(std::to_string(shot.frame) + ".png");
        const SceneRun played = PlayHeadless(bundle, folder, "iphone4", "--scripted-clock --tap 3,160,240 --hold 2 --frames " +
                                             std::to_string(shot.frame) + " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        std::vector<int> lines;
        for (int line = 0; line < 7; ++line)
        {
            const int glyphs = ToggleLogGlyphs(screenshot, line);
            if (glyphs == 0)
                break;
            lines.push_back(glyphs);
        }
        EXPECT_EQ(shot.lines, lines);
    }
}
}  // namespace kittoggle
