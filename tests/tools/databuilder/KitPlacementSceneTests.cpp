// Kit placement in the headless player on two device profiles, upright and after the device turned: a
// sprite anchored to the screen's top-right corner, a sprite stretched to the screen's width less a margin
// (both placing once, then once more when the event camera sees the turned screen),
// a tooltip box faded in at the pointer (kept on screen at the right edge) and a second camera drawing into
// the rectangle between two markers. The main camera shows one unit per screen pixel, so every place
// follows from the screen size.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kitplacement
{

const std::vector<int> kCornerRgb = {255, 0, 0};
const std::vector<int> kBarRgb = {0, 0, 255};
const std::vector<int> kTipRgb = {0, 255, 0};
const std::vector<int> kViewRgb = {255, 255, 0};
constexpr int kBarY = -100;        // the bar's centre, units (pixels) below the screen's centre
constexpr int kBarMargin = 100;    // the bar is the screen's width less this
constexpr int kTipWidth = 80;      // the tooltip's box: twice the label's offset (40, -20)
constexpr int kTipHeight = 40;

nlohmann::json PlacementSprite(const std::vector<int>& rgb, int pivot, int width, int height, int depth)
{
    return {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
              {"mColor", SceneColour(rgb)}, {"mPivot", pivot}, {"mWidth", width}, {"mHeight", height},
              {"mDepth", depth}}}};
}

nlohmann::json PlacementChild(const std::string& name, const std::string& parent, nlohmann::json position,
                              nlohmann::json components, const std::vector<std::string>& children = {})
{
    nlohmann::json transform = {{"m_LocalPosition", position}, {"m_Father", parent + ":Transform"}};
    if (!children.empty())
    {
        nlohmann::json list = nlohmann::json::array();
        for (const std::string& child : children)
            list.push_back(child + ":Transform");
        transform["m_Children"] = list;
    }
    components.insert(components.begin(), nlohmann::json{{"class", "Transform"}, {"fields", transform}});
    return {{"name", name}, {"components", components}};
}

std::string PlacementSceneText()
{
    nlohmann::json assets = {KitScriptAsset("UIPanel"),     KitScriptAsset("UISpriteAtlas"),
                             KitScriptAsset("UISpriteWidget"), KitScriptAsset("UICamera"),
                             KitScriptAsset("UILabel"),     KitScriptAsset("UIAnchor"),
                             KitScriptAsset("UIStretcher"), KitScriptAsset("UITooltipBox"),
                             KitScriptAsset("UIViewportCamera"), KitScriptAsset("UIOrthoSizeFitter"),
                             KitScriptAsset("TooltipTrigger", "VornaSample", "VornaSample.dll")};
    AddKitWhiteAssets(assets);
    const nlohmann::json atlasSprites = KitWhiteAtlasSprites();
    nlohmann::json objects = nlohmann::json::array();
    // The UI camera sees everything around z = 0 and keeps one unit per pixel as the screen turns.
    objects.push_back({{"name", "Main Camera"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", SceneVector(0, 0, 0)}}}},
                         {{"class", "Camera"},
                          {"fields",
                           {{"m_ClearFlags", 2},
                            {"m_BackGroundColor", {{"r", 0.25}, {"g", 0.5}, {"b", 0.75}, {"a", 1}}},
                            {"near clip plane", -50},
                            {"far clip plane", 50},
                            {"orthographic", true},
                            {"orthographic size", 100}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIOrthoSizeFitter"}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UICamera"}}}}}}});
    // A second camera that draws nothing but its clear colour, into the markers' rectangle: 200 x 100
    // pixels, 200 to 300 pixels above the screen's centre.
    objects.push_back({{"name", "View Camera"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", SceneVector(0, 0, 0)}}}},
                         {{"class", "Camera"},
                          {"fields",
                           {{"m_ClearFlags", 2},
                            {"m_BackGroundColor", SceneColour(kViewRgb)},
                            {"m_CullingMask", {{"m_Bits", 0}}},
                            {"m_Depth", 1},
                            {"orthographic", true},
                            {"orthographic size", 1}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UIViewportCamera"},
                            {"worldCamera", "Main Camera:Camera"},
                            {"topLeftMarker", "Top Left:Transform"},
                            {"bottomRightMarker", "Bottom Right:Transform"}}}}}}});
    objects.push_back({{"name", "Top Left"},
                       {"components", {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", SceneVector(-100, 300, 0)}}}}}}});
    objects.push_back({{"name", "Bottom Right"},
                       {"components", {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", SceneVector(100, 200, 0)}}}}}}});
    objects.push_back({{"name", "Atlas"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", SceneVector(0, 0, 0)}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UISpriteAtlas"}, {"material", "White Material"}, {"pixelSize", 1},
                            {"sprites", atlasSprites}}}}}}});
    objects.push_back({{"name", "UI"},
                       {"components",
                        {{{"class", "Transform"},
                          {"fields",
                           {{"m_LocalPosition", SceneVector(0, 0, 0)},
                            {"m_Children", {"Corner:Transform", "Bar:Transform", "Tooltip:Transform"}}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIPanel"}, {"mDepth", 0}, {"mClipping", 0}}}}}}});
    // 40 x 40, its top-right corner 10 pixels in from the top-right corner of the screen-sized interface panel,
    // placed at start (from the screen's size, as the main camera's fitted size is set only in its first update)
    // and again when the event camera reports a new screen size.
    objects.push_back(PlacementChild(
        "Corner", "UI", SceneVector(0, 0, 0),
        {PlacementSprite(kCornerRgb, 2, 40, 40, 1),
         {{"class", "ScriptBehaviour"},
          {"fields",
           {{"m_Script", "UIAnchor"}, {"container", "UI"}, {"side", 4}, {"runOnce", true},
            {"pixelOffset", {{"x", -10}, {"y", -10}}}}}}}));
    // 30 high, as wide as the screen less the margin (sized at start and on a new screen size); touching it shows
    // the tooltip.
    objects.push_back(PlacementChild(
        "Bar", "UI", SceneVector(0, kBarY, 0),
        {{{"class", "BoxCollider"}, {"fields", {{"m_Size", SceneVector(4000, 30, 1)}, {"m_Center", SceneVector(0, 0, 0)}}}},
         PlacementSprite(kBarRgb, 4, 10, 30, 2),
         {{"class", "ScriptBehaviour"},
          {"fields",
           {{"m_Script", "UIStretcher"}, {"referenceCamera", "Main Camera:Camera"}, {"stretchStyle", 1}, {"runOnce", true},
            {"margin", {{"x", kBarMargin}, {"y", 0}}}}}},
         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "TooltipTrigger"}, {"text", "Barley"}}}}}));
    objects.push_back(PlacementChild(
        "Tooltip", "UI", SceneVector(0, 0, 0),
        nlohmann::json::array({{{"class", "ScriptBehaviour"},
                                {"fields",
                                 {{"m_Script", "UITooltipBox"}, {"textLabel", "Label:ScriptBehaviour"},
                                  {"background", "Back:ScriptBehaviour"}, {"viewCamera", "Main Camera:Camera"},
                                  {"fadeSpeed", 10}, {"scaleOnFade", true}}}}}),
        {"Back", "Label"}));
    // A list of one component is spelled as an array: a braced list of one value may be taken for the value.
    objects.push_back(PlacementChild("Back", "Tooltip", SceneVector(0, 0, 0),
                                     nlohmann::json::array({PlacementSprite(kTipRgb, 0, 2, 2, 10)})));
    objects.push_back(PlacementChild(
        "Label", "Tooltip", SceneVector(40, -20, 0),
        nlohmann::json::array({{{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UILabel"}, {"mDepth", 11}}}}})));
    const nlohmann::json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "Kiru.dll", "VornaSample.dll"}}}}}},
        {"scenes", {{{"name", "Kit Placement"}, {"assets", assets}, {"objects", objects}}}}};
    return description.dump(1);
}

struct PlacementImage : SceneShot
{
    // The RGB at pixel (x, y) counted from the bottom-left, as the engine counts screen pixels.
    std::vector<int> At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {};
        const uint8_t* pixel = &rgba[4 * (static_cast<size_t>(height - 1 - y) * width + x)];
        return {pixel[0], pixel[1], pixel[2]};
    }
};

PlacementImage PlacementRead(const std::string& path)
{
    return {ReadSceneShot(path)};
}

TEST(KitPlacementScene, AnchoredStretchedAndTooltipWidgetsSitWhereComputedUprightAndTurned)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, PlacementSceneText(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;

    struct Run
    {
        const char* device;
        int scale;            // pixels per screen point
        int width, height;    // screen pixels once the run's turn is done
        const char* rotate;   // the --rotate argument, or null to stay upright
    };
    const Run runs[] = {{"iphone6", 2, 750, 1334, nullptr},
                        {"iphone4", 2, 640, 960, nullptr},
                        {"iphone6", 2, 1334, 750, "2,3"},
                        {"iphone4", 2, 960, 640, "2,4"}};
    constexpr int kTapFrame = 5;
    constexpr int kShotFrame = 60;
    for (const Run& run : runs)
    {
        const int w = run.width, h = run.height;
        SCOPED_TRACE(std::string(run.device) + (run.rotate != nullptr ? " turned" : " upright"));
        // The finger lands on the bar near the screen's right edge; the tooltip hangs right and down from the
        // pointer but keeps its box on screen.
        const int tapPointX = (w - 10) / run.scale;
        const int tapPointY = (h / 2 - kBarY) / run.scale;  // from the top
        const int tapY = h - tapPointY * run.scale;         // in pixels from the bottom
        const std::string tap =
            std::to_string(kTapFrame) + "," + std::to_string(tapPointX) + "," + std::to_string(tapPointY);
        const std::string before = folder.PathTo(std::string(run.device) + (run.rotate ? "-turned" : "") + "-before.png");
        const std::string after = folder.PathTo(std::string(run.device) + (run.rotate ? "-turned" : "") + "-after.png");
        for (const auto& [frames, shot] : {std::pair<int, std::string>{kTapFrame - 1, before}, {kShotFrame, after}})
        {
            const SceneRun played = PlayHeadless(bundle, folder, run.device, "--scripted-clock --tap " + tap + " --frames " +
                                                 std::to_string(frames) + " --screenshot " + shot +
                                                 (run.rotate != nullptr ? std::string(" --rotate ") + run.rotate : std::string()));
            ASSERT_EQ(0, played.exitCode) << played.output;
            EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        }
        const PlacementImage first = PlacementRead(before);
        const PlacementImage last = PlacementRead(after);
        ASSERT_EQ(w, last.width);
        ASSERT_EQ(h, last.height);

        // The corner: 40 x 40 pixels ending 10 pixels in from the top-right corner.
        for (const PlacementImage* image : {&first, &last})
        {
            EXPECT_EQ(kCornerRgb, image->At(w - 12, h - 12));
            EXPECT_EQ(kCornerRgb, image->At(w - 49, h - 49));
            EXPECT_EQ(kKitClearRgb, image->At(w - 8, h - 30));
            EXPECT_EQ(kKitClearRgb, image->At(w - 30, h - 52));
            EXPECT_EQ(kKitClearRgb, image->At(w - 52, h - 30));
        }
        // The bar: from 50 pixels in on the left to 50 pixels in on the right, 30 high.
        const int barY = h / 2 + kBarY;
        EXPECT_EQ(kBarRgb, last.At(kBarMargin / 2 + 2, barY));
        EXPECT_EQ(kBarRgb, last.At(w / 2, barY + 14));
        EXPECT_EQ(kKitClearRgb, last.At(kBarMargin / 2 - 2, barY));
        EXPECT_EQ(kKitClearRgb, last.At(w / 2, barY + 17));
        // The viewport camera's rectangle: x from the centre -100 to +100, y from +200 to +300.
        EXPECT_EQ(kViewRgb, last.At(w / 2 - 98, h / 2 + 202));
        EXPECT_EQ(kViewRgb, last.At(w / 2 + 98, h / 2 + 298));
        EXPECT_EQ(kKitClearRgb, last.At(w / 2 - 102, h / 2 + 250));
        EXPECT_EQ(kKitClearRgb, last.At(w / 2, h / 2 + 302));

        // The tooltip: nothing before the touch; then its 80 x 40 box with its right edge on the screen's
        // and its top at the pointer.
        const int tipLeft = w - kTipWidth;
        EXPECT_EQ(kKitClearRgb, first.At(tipLeft + 40, tapY - 30));
        EXPECT_EQ(kTipRgb, last.At(tipLeft + 2, tapY - 2));
        EXPECT_EQ(kTipRgb, last.At(w - 2, tapY - kTipHeight + 2));
        EXPECT_EQ(kTipRgb, last.At(tipLeft + 40, tapY - 30));
        EXPECT_EQ(kKitClearRgb, last.At(tipLeft - 3, tapY - 30));
        EXPECT_EQ(kKitClearRgb, last.At(tipLeft + 40, tapY - kTipHeight - 3));
    }
}
}  // namespace kitplacement
