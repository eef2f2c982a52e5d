// A kit button under the event camera in the headless player: a scripted finger lands on the button, the
// camera raycasts the button's collider and presses it, and the button tints its sprite widget through a
// colour tween. Screenshots before, during and after the press show the widget's colour on both OpenGL ES
// devices.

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

namespace kitbutton
{

constexpr double kButtonOrthographicSize = 120.0;
constexpr int kButtonSize = 80;
// The widget's own colour over a white atlas cell, and the button's pressed and hover tints.
const std::vector<int> kNormalRgb = {51, 102, 204};
const std::vector<int> kPressedRgb = {255, 0, 0};
const std::vector<int> kHoverRgb = {0, 255, 0};

std::string ButtonSceneText()
{
    KitSceneDescription scene;
    scene.sceneName = "Kit Button";
    scene.scripts = {"UIButton", "TweenColor"};
    scene.orthographicSize = kButtonOrthographicSize;
    scene.panelChildren = {"Button"};
    scene.objects.push_back(
        {{"name", "Button"},
         {"components",
          {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
           {{"class", "BoxCollider"},
            {"fields", {{"m_Size", {{"x", kButtonSize}, {"y", kButtonSize}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
           {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
              {"mColor", SceneColour(kNormalRgb)}, {"mWidth", kButtonSize}, {"mHeight", kButtonSize}, {"mDepth", 0}}}},
           {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UIButton"}, {"pressedColor", SceneColour(kPressedRgb)}, {"hoverColor", SceneColour(kHoverRgb)},
              {"disabledColor", SceneColour({128, 128, 128})}, {"duration", 0.2}}}}}}});
    return KitSceneText(scene);
}

// The RGB of the screenshot at world point (x, y) of the orthographic camera; empty when unreadable.
std::vector<int> ButtonPixel(const std::string& path, double x, double y)
{
    return ScenePixel(path, x, y, kButtonOrthographicSize);
}

TEST(KitButtonScene, ATapOnTheButtonShowsThePressedTintUntilTheFingerLifts)
{
    if (!std::filesystem::exists(kPlayerProgram) || !std::filesystem::exists(kBuilderProgram))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, ButtonSceneText(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct Device
    {
        const char* name;
        const char* centre;  // the screen centre in points from the top left
    };
    const Device devices[] = {{"iphone6", "187.5,333.5"}, {"iphone4", "160,240"}};
    struct Shot
    {
        int frame;
        std::vector<int> rgb;
        const char* what;
    };
    // The finger lands before frame 3 and lifts 10 frames later; a tween takes 0.2 s, six frames. The touch
    // release sets the button back to normal, but the mouse the player emulates from the touches stays where the
    // finger lifted. The event camera keeps the mouse on the touch platform (only keys and the controller are
    // switched off there) and reads it whenever no finger is down: it finds the button under the resting pointer
    // and hovers it.
    const Shot shots[] = {{2, kNormalRgb, "before the tap"},
                          {12, kPressedRgb, "held"},
                          {30, kHoverRgb, "after the finger lifted, under the resting pointer"}};
    for (const Device& device : devices)
        for (const Shot& shot : shots)
        {
            SCOPED_TRACE(std::string(device.name) + " frame " + std::to_string(shot.frame) + ", " + shot.what);
            const std::string screenshot = folder.PathTo(std::string(device.name) + "-" + std::to_string(shot.frame) + ".png");
            const SceneRun played = PlayHeadless(bundle, folder, device.name, std::string("--scripted-clock --tap 3,") +
                                                 device.centre + " --hold 10 --frames " + std::to_string(shot.frame) +
                                                 " --screenshot " + screenshot);
            ASSERT_EQ(0, played.exitCode) << played.output;
            EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
            EXPECT_EQ(shot.rgb, ButtonPixel(screenshot, 0.0, 0.0));
            EXPECT_EQ(shot.rgb, ButtonPixel(screenshot, kButtonSize / 2 - 4, kButtonSize / 2 - 4)) << "the corner";
            // Outside the button the camera's clear colour stays.
            EXPECT_EQ((std::vector<int>{64, 128, 191}), ButtonPixel(screenshot, kButtonSize, 0.0));
        }
}
}  // namespace kitbutton
