// The kit's tween trigger in the headless player: a scripted tap on a button plays the tween group its
// UIPlayTween names on a target's children, and leaves another group on the same children alone.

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

namespace kitplaytween
{

constexpr double kTweenOrthographicSize = 120.0;
const std::vector<int> kMoverRgb = {255, 255, 0};

// A button at (0, -60) whose UIPlayTween plays group 1 forward on the children of "Movers": two yellow
// squares at x -50 (heights 40 and 0), each with a switched-off TweenPosition to x 50, in groups 1 and 2.
std::string TweenSceneText()
{
    KitSceneDescription scene;
    scene.sceneName = "Kit Play Tween";
    scene.scripts = {"UIPlayTween", "TweenPosition"};
    scene.orthographicSize = kTweenOrthographicSize;
    scene.panelChildren = {"Button", "Movers"};
    scene.objects.push_back({{"name", "Button"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", -60}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
                         {{"class", "BoxCollider"},
                          {"fields", {{"m_Size", {{"x", 40}, {"y", 40}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UIPlayTween"}, {"tweenTarget", "Movers"}, {"tweenGroup", 1}, {"trigger", 0},
                            {"playDirection", 1}, {"includeChildren", true}}}}}}});
    scene.objects.push_back({{"name", "Movers"},
                       {"components",
                        {{{"class", "Transform"},
                          {"fields",
                           {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}},
                            {"m_Father", "UI:Transform"},
                            {"m_Children", {"Group 1:Transform", "Group 2:Transform"}}}}}}}});
    for (int group = 1; group <= 2; ++group)
    {
        const double y = group == 1 ? 40 : 0;
        scene.objects.push_back(
            {{"name", "Group " + std::to_string(group)},
             {"components",
              {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", -50}, {"y", y}, {"z", 0}}}, {"m_Father", "Movers:Transform"}}}},
               {{"class", "ScriptBehaviour"},
                {"fields",
                 {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
                  {"mColor", {{"r", 1}, {"g", 1}, {"b", 0}, {"a", 1}}}, {"mWidth", 20}, {"mHeight", 20}, {"mDepth", group}}}},
               {{"class", "ScriptBehaviour"},
                {"fields",
                 {{"m_Script", "TweenPosition"}, {"m_Enabled", 0}, {"from", {{"x", -50}, {"y", y}, {"z", 0}}},
                  {"to", {{"x", 50}, {"y", y}, {"z", 0}}}, {"duration", 0.3}, {"group", group}}}}}}});
    }
    return KitSceneText(scene);
}

// The RGB of the screenshot at world point (x, y) of the orthographic camera; empty when unreadable.
std::vector<int> TweenPixel(const std::string& path, double x, double y)
{
    return ScenePixel(path, x, y, kTweenOrthographicSize);
}

// Plays the bundle to `frame` with the finger down on (160, 360) from frame 3 for two frames, that frame
// written to `screenshot`.
SceneRun PlayTappedTo(const TemporaryFolder& folder, const std::string& bundle, int frame, const std::string& screenshot)
{
    return PlayHeadless(bundle, folder, "iphone4", "--scripted-clock --tap 3,160,360 --hold 2 --frames " + std::to_string(frame) +
                        " --screenshot " + screenshot);
}

TEST(KitPlayTweenScene, ATapPlaysTheNamedTweenGroupOnly)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, TweenSceneText(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct Shot
    {
        int frame;
        bool group1Moved;
        const char* what;
    };
    // The finger lands before frame 3 and lifts before frame 5; the tween takes 0.3 s (9 frames).
    const Shot shots[] = {{2, false, "before the tap"}, {30, true, "after the tap"}};
    for (const Shot& shot : shots)
    {
        SCOPED_TRACE(shot.what);
        const std::string screenshot = folder.PathTo(std::to_string(shot.frame) + ".png");
        const SceneRun played = PlayTappedTo(folder, bundle, shot.frame, screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        EXPECT_EQ(shot.group1Moved ? kKitClearRgb : kMoverRgb, TweenPixel(screenshot, -50, 40))
            << "group 1 at its start";
        EXPECT_EQ(shot.group1Moved ? kMoverRgb : kKitClearRgb, TweenPixel(screenshot, 50, 40)) << "group 1 at its end";
        EXPECT_EQ(kMoverRgb, TweenPixel(screenshot, -50, 0)) << "group 2 stays";
        EXPECT_EQ(kKitClearRgb, TweenPixel(screenshot, 50, 0)) << "group 2 never arrives";
    }
}
// A button at (0, -60) whose UIPlayAnimation plays "Slide" on "Mover" backward and deactivates the mover once
// it has. The mover is a yellow square resting at x 50, where "Slide" ends (it takes the square from x -50
// to 50 in 0.3 s), and nothing plays it by itself. In the legacy form "Slide" is a clip of the mover's
// Animation; in the Animator form it is the only state of the controller of a switched-off Animator (the
// driver updates it), playing a generic clip of the mover's position.
std::string AnimationSceneText(bool animatorForm)
{
    KitSceneDescription scene;
    scene.sceneName = "Kit Play Animation";
    scene.scripts = {"UIPlayAnimation"};
    scene.orthographicSize = kTweenOrthographicSize;
    scene.panelChildren = {"Button", "Mover"};
    nlohmann::json trigger = {{"m_Script", "UIPlayAnimation"}, {"clipName", "Slide"}, {"trigger", 0}, {"playDirection", -1},
                              {"deactivateWhenFinished", -1}};
    trigger[animatorForm ? "animator" : "target"] = animatorForm ? "Mover:Animator" : "Mover:Animation";
    scene.objects.push_back({{"name", "Button"},
                             {"components",
                              {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", -60}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
                               {{"class", "BoxCollider"},
                                {"fields", {{"m_Size", {{"x", 40}, {"y", 40}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
                               {{"class", "ScriptBehaviour"}, {"fields", trigger}}}}});
    nlohmann::json animation =
        animatorForm ? nlohmann::json{{"class", "Animator"},
                                      {"fields", {{"m_Enabled", 0}, {"m_Controller", "Slide Controller"}, {"m_HasTransformHierarchy", true}}}}
                     : nlohmann::json{{"class", "Animation"},
                                      {"fields", {{"m_Animation", "Slide"}, {"m_Animations", {"Slide"}}, {"m_PlayAutomatically", false}}}};
    scene.objects.push_back({{"name", "Mover"},
                             {"components",
                              {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 50}, {"y", 40}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
                               {{"class", "ScriptBehaviour"},
                                {"fields",
                                 {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
                                  {"mColor", {{"r", 1}, {"g", 1}, {"b", 0}, {"a", 1}}}, {"mWidth", 20}, {"mHeight", 20}, {"mDepth", 1}}}},
                               animation}}});
    nlohmann::json json = nlohmann::json::parse(KitSceneText(scene));
    nlohmann::json& assets = json["scenes"][0]["assets"];
    if (!animatorForm)
    {
        assets.push_back({{"class", "AnimationClip"},
                          {"name", "Slide"},
                          {"fields",
                           {{"m_AnimationType", 1},
                            {"m_PositionCurves",
                             {{{"path", ""},
                               {"curve",
                                {{"m_Curve",
                                  {{{"time", 0}, {"value", {{"x", -50}, {"y", 40}, {"z", 0}}}},
                                   {{"time", 0.3}, {"value", {{"x", 50}, {"y", 40}, {"z", 0}}}}}}}}}}}}}});
        return json.dump(1);
    }
    // The generic clip: four dense frames 0.1 s apart of the position (x, y, z) of the animator's own object
    // (the empty path), x evenly from -50 to 50. Clips with no humanoid curves map none of the muscle slots.
    // The state's one leaf plays the clip at its own length (a duration factor of 1).
    std::vector<int> noSlots(134, -1);
    std::vector<double> samples;
    for (int frame = 0; frame < 4; ++frame)
        for (double value : {-50.0 + 100.0 * frame / 3, 40.0, 0.0})
            samples.push_back(value);
    const uint32_t slideNameHash = 3006185830u;  // the name hash of "Slide"
    assets.push_back(
        {{"class", "AnimationClip"},
         {"name", "Slide"},
         {"fields",
          {{"m_AnimationType", 2},
           {"m_MuscleClipSize", 4096},
           {"m_MuscleClip",
            {{"m_StartTime", 0},
             {"m_StopTime", 0.3},
             {"m_IndexArray", noSlots},
             {"m_Clip", {{"data", {{"m_DenseClip", {{"m_FrameCount", 4}, {"m_CurveCount", 3}, {"m_SampleRate", 10}, {"m_SampleArray", samples}}}}}}}}},
           {"m_ClipBindingConstant", {{"genericBindings", {{{"path", 0}, {"attribute", 1}, {"classID", 4}}}}}}}}});
    assets.push_back(
        {{"class", "AnimatorController"},
         {"name", "Slide Controller"},
         {"fields",
          {{"m_ControllerSize", 4096},
           {"m_AnimationClips", {"Slide"}},
           {"m_Controller",
            {{"m_LayerArray", {{{"data", {{"m_StateMachineIndex", 0}, {"m_DefaultWeight", 1}}}}}},
             {"m_StateMachineArray",
              {{{"data",
                 {{"m_DefaultState", 0},
                  {"m_MotionSetCount", 1},
                  {"m_StateConstantArray",
                   {{{"data",
                      {{"m_NameID", slideNameHash},
                       {"m_Speed", 1},
                       {"m_BlendTreeConstantIndexArray", {0}},
                       {"m_LeafInfoArray", {{{"m_IDArray", {0}}, {"m_IndexOffset", 0}}}},
                       {"m_BlendTreeConstantArray",
                        {{{"data", {{"m_NodeArray", {{{"data", {{"m_ClipID", 0}, {"m_ClipIndex", 0}, {"m_Duration", 1}}}}}}}}}}}}}}}}}}}}}}}}}});
    return json.dump(1);
}

// A tap plays "Slide" backward on the kit's clock, in both forms: the square slides from its resting place
// at x 50 back through the middle, and once at the start the driver deactivates it, so it is drawn nowhere.
class KitPlayAnimationScene : public ::testing::TestWithParam<bool>
{
};

TEST_P(KitPlayAnimationScene, ATapPlaysItBackwardAndItsObjectIsDeactivatedAtTheStart)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, AnimationSceneText(GetParam()), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct Shot
    {
        int frame;
        double lowest, highest;  // the range the square's middle is in; NAN: drawn nowhere
        const char* what;
    };
    // Frames are 1/30 s apart. The finger lifts before frame 5, the click starts the clip, which takes 9
    // frames: at frame 8 the square has left its rest towards the start (played forward it would be near
    // x -50 then), by frame 10 it is about half way.
    const Shot shots[] = {{2, 49, 51, "before the tap"},
                          {8, 20, 45, "leaving the end"},
                          {10, -25, 25, "half way back"},
                          {30, NAN, NAN, "deactivated at the start"}};
    for (const Shot& shot : shots)
    {
        SCOPED_TRACE(shot.what);
        const std::string screenshot = folder.PathTo(std::to_string(shot.frame) + ".png");
        const SceneRun played = PlayTappedTo(folder, bundle, shot.frame, screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        // The yellow run along the square's row, in whole units.
        double first = NAN, last = NAN;
        for (double x = -66; x <= 66; x += 1)
            if (TweenPixel(screenshot, x, 40) == kMoverRgb)
            {
                if (std::isnan(first))
                    first = x;
                last = x;
            }
        if (std::isnan(shot.lowest))
        {
            EXPECT_TRUE(std::isnan(first)) << "drawn from x " << first;
            continue;
        }
        ASSERT_FALSE(std::isnan(first)) << "drawn nowhere";
        EXPECT_NEAR(last - first, 19, 1) << "the whole square";
        const double middle = (first + last) / 2;
        EXPECT_GE(middle, shot.lowest);
        EXPECT_LE(middle, shot.highest);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, KitPlayAnimationScene, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Animator" : "LegacyAnimation"; });
}  // namespace kitplaytween
