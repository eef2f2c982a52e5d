// Kit button effects and key bindings in the headless player. A scripted finger holds a button with a scale
// effect, which tweens it to 1.05 times its size; after the finger lifts, the mouse the player emulates from the
// touches rests on it and the effect grows it to its hover scale, 1.1 times: screenshots show the button's edge
// moving out past points just beyond its normal size. A scripted return key pressed and released on a button
// bound to it clicks the button, whose activate effect shows a hidden square.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace kitbuttonscale
{

constexpr double kOrthographicSize = 120.0;
constexpr int kButtonSize = 80;
const std::vector<int> kButtonRgb = {51, 102, 204};

// A white atlas sprite widget of the colour and size.
nlohmann::json SpriteWidget(const std::vector<int>& rgb, int size)
{
    return {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
              {"mColor", SceneColour(rgb)}, {"mWidth", size}, {"mHeight", size}, {"mDepth", 0}}}};
}

// The scene: an event camera, a white atlas and a panel "UI" holding the widget objects given, with the
// scripts they use.
std::string SceneText(const std::vector<std::string>& scripts, const std::vector<nlohmann::json>& widgets)
{
    KitSceneDescription scene;
    scene.sceneName = "Kit Button Effects";
    scene.scripts = scripts;
    scene.orthographicSize = kOrthographicSize;
    for (const nlohmann::json& widget : widgets)
        scene.panelChildren.push_back(widget["name"].get<std::string>());
    scene.objects = widgets;
    return KitSceneText(scene);
}

// A button of the size at the origin under the panel, with a box collider, its widget and the components given.
nlohmann::json ButtonObject(const std::string& name, const std::vector<nlohmann::json>& components)
{
    nlohmann::json all = nlohmann::json::array(
        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", SceneVector(0, 0, 0)}, {"m_Father", "UI:Transform"}}}},
         {{"class", "BoxCollider"}, {"fields", {{"m_Size", SceneVector(kButtonSize, kButtonSize, 1)}, {"m_Center", SceneVector(0, 0, 0)}}}},
         SpriteWidget(kButtonRgb, kButtonSize)});
    for (const nlohmann::json& component : components)
        all.push_back(component);
    return {{"name", name}, {"components", all}};
}

std::string ScaleSceneText()
{
    return SceneText({"UIButtonScale", "TweenScale"},
                     {ButtonObject("Button", {nlohmann::json{{"class", "ScriptBehaviour"},
                                                             {"fields",
                                                              {{"m_Script", "UIButtonScale"},
                                                               {"hover", SceneVector(1.1, 1.1, 1.1)},
                                                               {"pressed", SceneVector(1.05, 1.05, 1.05)},
                                                               {"duration", 0.2}}}}})});
}

const std::vector<int> kShownRgb = {240, 200, 40};
constexpr double kShownY = -80.0;

// A button bound to the return key (pressing and clicking it) whose click activates a hidden square below it.
std::string KeySceneText()
{
    nlohmann::json shown = {{"name", "Shown"},
                            {"fields", {{"m_IsActive", false}}},
                            {"components",
                             nlohmann::json::array({{{"class", "Transform"},
                                                     {"fields", {{"m_LocalPosition", SceneVector(0, kShownY, 0)}, {"m_Father", "UI:Transform"}}}},
                                                    SpriteWidget(kShownRgb, 40)})}};
    return SceneText({"UIKeyBinding", "UIButtonActivate"},
                     {ButtonObject("Button",
                                   {nlohmann::json{{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIKeyBinding"}, {"keyCode", 13}}}},
                                    nlohmann::json{{"class", "ScriptBehaviour"},
                                                   {"fields", {{"m_Script", "UIButtonActivate"}, {"target", "Shown"}, {"state", true}}}}}),
                      shown});
}

// The RGB of the screenshot at world point (x, y) of the orthographic camera; empty when unreadable.
std::vector<int> Pixel(const std::string& path, double x, double y)
{
    return ScenePixel(path, x, y, kOrthographicSize);
}

TEST(KitButtonEffectScene, AHeldButtonGrowsToItsPressScaleAndAHoveredOneToItsHoverScale)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, ScaleSceneText(), bundle);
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
        const SceneRun played = PlayHeadless(bundle, folder, "iphone6", "--scripted-clock --tap 3,187.5,333.5 --hold 10 --frames " +
                                             std::to_string(shot.frame) + " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        EXPECT_EQ(kButtonRgb, Pixel(screenshot, kInside, 0.0));
        EXPECT_EQ(shot.pastRest ? kButtonRgb : kKitClearRgb, Pixel(screenshot, kPastRest, 0.0));
        EXPECT_EQ(shot.pastPressed ? kButtonRgb : kKitClearRgb, Pixel(screenshot, kPastPressed, 0.0));
        EXPECT_EQ(shot.pastPressed ? kButtonRgb : kKitClearRgb, Pixel(screenshot, 0.0, -kPastPressed)) << "below";
    }
}

TEST(KitButtonEffectScene, TheBoundReturnKeyClicksTheButtonWhichActivatesItsTarget)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, KeySceneText(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // The key goes down before frame 5 and up before frame 6: the release clicks.
    for (const auto& [frame, shownNow] : {std::pair{5, false}, std::pair{10, true}})
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::string screenshot = folder.PathTo("keys-" + std::to_string(frame) + ".png");
        const SceneRun played =
            PlayHeadless(bundle, folder, "iphone6", "--scripted-clock --key 5,return --frames " + std::to_string(frame) +
                         " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        EXPECT_EQ(kButtonRgb, Pixel(screenshot, 0.0, 0.0));
        EXPECT_EQ(shownNow ? kShownRgb : kKitClearRgb, Pixel(screenshot, 0.0, kShownY));
    }
}
}  // namespace kitbuttonscale
