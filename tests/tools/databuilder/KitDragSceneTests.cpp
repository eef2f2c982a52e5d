// Dragging in the headless player. A scripted finger picks an item up in the left container, carries it
// across the gap and lets go over the right container, where the item stays (on both OpenGL ES devices); and a
// flung object coasts on after the finger lifts and is held inside its panel. Screenshots show where they are
// drawn.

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

namespace kitdrag
{

// The root is 240 design units high whatever the screen; the camera shows it through size 1.
constexpr int kDesignHeight = 240;
constexpr int kContainerX = 35;
const std::vector<int> kLeftRgb = {100, 100, 100};
const std::vector<int> kRightRgb = {40, 40, 40};
const std::vector<int> kItemRgb = {230, 20, 20};

// A sprite widget over the white cell with a box collider of its size, at (x, 0) under its parent.
nlohmann::json DragBox(const std::string& name, const std::string& parent, const std::vector<std::string>& children, int x,
                       int width, int height, const std::vector<int>& rgb, int depth, const std::string& script)
{
    nlohmann::json transform = {{"m_LocalPosition", {{"x", x}, {"y", 0}, {"z", 0}}}, {"m_Father", parent + ":Transform"}};
    if (!children.empty())
    {
        nlohmann::json list = nlohmann::json::array();
        for (const std::string& child : children)
            list.push_back(child + ":Transform");
        transform["m_Children"] = list;
    }
    return {{"name", name},
            {"components",
             {{{"class", "Transform"}, {"fields", transform}},
              {{"class", "BoxCollider"},
               {"fields", {{"m_Size", {{"x", width}, {"y", height}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
              {{"class", "ScriptBehaviour"},
               {"fields",
                {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
                 {"mColor", SceneColour(rgb)}, {"mWidth", width}, {"mHeight", height}, {"mDepth", depth}}}},
              {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", script}}}}}}};
}

// The white atlas cell, its material, the camera with the event camera and the atlas object; the scripts
// given get their script assets.
void DragCommon(const std::vector<std::string>& scripts, nlohmann::json& assets, nlohmann::json& objects)
{
    for (const std::string& script : scripts)
        assets.push_back(KitScriptAsset(script));
    AddKitWhiteAssets(assets);
    objects.push_back(KitCameraObject(1));
    objects.push_back(KitWhiteAtlasObject());
}

// The interface root: 240 design units high, with the top panel and these children.
nlohmann::json DragRoot(const std::vector<std::string>& children)
{
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& child : children)
        list.push_back(child + ":Transform");
    return {{"name", "UI"},
            {"components",
             {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Children", list}}}},
              {{"class", "ScriptBehaviour"},
               {"fields",
                {{"m_Script", "UIRootScaler"}, {"scalingMode", 1}, {"designWidth", 135}, {"designHeight", kDesignHeight},
                 {"matchWidth", false}, {"matchHeight", true}}}},
              {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIPanel"}, {"mDepth", 0}, {"mClipping", 0}}}}}}};
}

std::string DragSceneDescription(const std::string& name, const nlohmann::json& assets, const nlohmann::json& objects)
{
    const nlohmann::json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "Kiru.dll"}}}}}},
        {"scenes", {{{"name", name}, {"assets", assets}, {"objects", objects}}}}};
    return description.dump(1);
}

const std::vector<int> kOldItemRgb = {20, 20, 230};

// The item under the left container, picked up as `restriction` allows (0 none, 3 press and hold). With
// `rightGrid` the right container puts what it takes under "Slots", a grid of 30-unit cells from x -15 in
// the container, which already holds a blue item in its first cell.
// With `noRoot` the scene has no interface root: the top panel is a plain one, and the camera shows one
// unit per pixel of the iphone4 (everything four times as large in units, the same on the screen).
std::string DragSceneText(int restriction = 0, bool rightGrid = false, bool noRoot = false)
{
    nlohmann::json assets = nlohmann::json::array();
    nlohmann::json objects = nlohmann::json::array();
    DragCommon({"UIPanel", "UIRootScaler", "UISpriteAtlas", "UISpriteWidget", "UICamera", "UIDragAndDropItem",
                "UIDragAndDropContainer", "UIDragAndDropRoot", "UIGrid"},
               assets, objects);
    const int k = noRoot ? 4 : 1;
    objects.push_back(DragRoot({"Left", "Right", "Travel"}));
    if (noRoot)
    {
        objects[0] = KitCameraObject(480);
        objects.back()["components"].erase(1);
    }
    objects.push_back(DragBox("Left", "UI", {"Item"}, -kContainerX * k, 60 * k, 100 * k, kLeftRgb, 0, "UIDragAndDropContainer"));
    objects.push_back(DragBox("Right", "UI", {}, kContainerX * k, 60 * k, 100 * k, kRightRgb, 0, "UIDragAndDropContainer"));
    if (rightGrid)
    {
        objects.back()["components"][0]["fields"]["m_Children"] = {"Slots:Transform"};
        objects.back()["components"][3]["fields"]["reparentTarget"] = "Slots:Transform";
        objects.push_back({{"name", "Slots"},
                           {"components",
                            {{{"class", "Transform"},
                              {"fields",
                               {{"m_LocalPosition", {{"x", -15}, {"y", 0}, {"z", 0}}}, {"m_Father", "Right:Transform"}, {"m_Children", {"Old:Transform"}}}}},
                             {{"class", "ScriptBehaviour"},
                              {"fields", {{"m_Script", "UIGrid"}, {"arrangement", 0}, {"sorting", 0}, {"cellWidth", 30}, {"cellHeight", 30}}}}}}});
        objects.push_back(DragBox("Old", "Slots", {}, 0, 20, 20, kOldItemRgb, 5, "UIDragAndDropItem"));
    }
    objects.push_back(DragBox("Item", "Left", {}, 0, 20 * k, 20 * k, kItemRgb, 5, "UIDragAndDropItem"));
    if (restriction != 0)
        objects.back()["components"][3]["fields"]["restriction"] = restriction;
    objects.push_back({{"name", "Travel"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIDragAndDropRoot"}}}}}}});
    return DragSceneDescription("Kit Drag", assets, objects);
}

// A box on a panel that keeps its content within x and y of -50 to 50 without clipping, dragged by itself.
std::string DragObjectSceneText()
{
    nlohmann::json assets = nlohmann::json::array();
    nlohmann::json objects = nlohmann::json::array();
    DragCommon({"UIPanel", "UIRootScaler", "UISpriteAtlas", "UISpriteWidget", "UICamera", "UIDragObject"}, assets, objects);
    objects.push_back(DragRoot({"Frame"}));
    objects.push_back({{"name", "Frame"},
                       {"components",
                        {{{"class", "Transform"},
                          {"fields",
                           {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Father", "UI:Transform"},
                            {"m_Children", {"Box:Transform"}}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UIPanel"}, {"mDepth", 1}, {"mClipping", 4},
                            {"mClipRegion", {{"x", 0}, {"y", 0}, {"z", 100}, {"w", 100}}}}}}}}});
    nlohmann::json box = DragBox("Box", "Frame", {}, -20, 30, 30, kItemRgb, 1, "UIDragObject");
    box["components"][3]["fields"]["target"] = "Box:Transform";
    box["components"][3]["fields"]["restrictWithinPanel"] = true;
    objects.push_back(box);
    return DragSceneDescription("Kit Drag Object", assets, objects);
}

// The RGB of the screenshot at design point (x, y); empty when unreadable.
std::vector<int> DragPixel(const std::string& path, double x, double y)
{
    return ScenePixel(path, x, y, kDesignHeight / 2.0);
}

// Also without an interface root above the item, where its drag steps are taken at one unit per pixel.
class KitDragRootScene : public ::testing::TestWithParam<bool>
{
};

TEST_P(KitDragRootScene, AnItemCarriedAcrossTheGapLandsInTheRightContainer)
{
    const bool noRoot = GetParam();
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, DragSceneText(0, false, noRoot), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct Device
    {
        const char* name;
        double width, height;  // screen points
    };
    std::vector<Device> devices = {{"iphone6", 375, 667}, {"iphone4", 320, 480}};
    if (noRoot)
        devices.erase(devices.begin());
    // The finger lands on the item before frame 3 and moves a tenth of the way to the right container before
    // each of the next ten frames; it lifts over the right container before frame 13.
    struct Shot
    {
        int frame;
        double itemX;  // where the item is drawn, in design units
        const char* what;
    };
    const Shot shots[] = {{2, -kContainerX, "before the drag"},
                          {8, 0, "carried over the gap, under the finger"},
                          {20, kContainerX, "dropped into the right container"}};
    for (const Device& device : devices)
    {
        const double pointsPerUnit = device.height / kDesignHeight;
        const double startX = device.width / 2 - kContainerX * pointsPerUnit;
        const double step = 2 * kContainerX * pointsPerUnit / 10;
        char tap[64];
        std::snprintf(tap, sizeof tap, "3,%.3f,%.3f", startX, device.height / 2);
        char move[64];
        std::snprintf(move, sizeof move, "%.4f,0", step);
        for (const Shot& shot : shots)
        {
            SCOPED_TRACE(std::string(device.name) + " frame " + std::to_string(shot.frame) + ", " + shot.what);
            const std::string screenshot = folder.PathTo(std::string(device.name) + "-" + std::to_string(shot.frame) + ".png");
            const SceneRun played = PlayHeadless(bundle, folder, device.name, std::string("--scripted-clock --tap ") + tap +
                                                 " --hold 10 --move " + move + " --frames " + std::to_string(shot.frame) +
                                                 " --screenshot " + screenshot);
            ASSERT_EQ(0, played.exitCode) << played.output;
            EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
            EXPECT_EQ(kItemRgb, DragPixel(screenshot, shot.itemX, 0.0)) << "the item";
            if (shot.itemX != -kContainerX)
                EXPECT_EQ(kLeftRgb, DragPixel(screenshot, -kContainerX, 0.0)) << "the item left the left container";
            if (shot.itemX != kContainerX)
                EXPECT_EQ(kRightRgb, DragPixel(screenshot, kContainerX, 0.0)) << "the right container is empty";
            EXPECT_EQ(kKitClearRgb, DragPixel(screenshot, 0.0, 80.0)) << "outside the containers";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(UnderARootOrNone, KitDragRootScene, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "NoRoot" : "Root"; });

// Dropped over a container whose items live in a grid, the item goes into the grid's next free cell (x 50 in
// design units, beside the blue item in the first cell at x 20), not where the finger let go (x 35).
TEST(KitDragScene, AnItemDroppedOntoAContainersGridMovesIntoItsNextCell)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, DragSceneText(0, true), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // As above on the iphone4: the finger carries the item from the left container's middle to the right's.
    const double pointsPerUnit = 480.0 / kDesignHeight;
    char tap[64];
    std::snprintf(tap, sizeof tap, "3,%.3f,240", 160 - kContainerX * pointsPerUnit);
    char move[64];
    std::snprintf(move, sizeof move, "%.4f,0", 2 * kContainerX * pointsPerUnit / 10);
    struct Shot
    {
        int frame;
        std::vector<int> at20, at35, at50;
        const char* what;
    };
    const Shot shots[] = {{2, kOldItemRgb, kRightRgb, kRightRgb, "before the drag"},
                          {20, kOldItemRgb, kRightRgb, kItemRgb, "in the grid's second cell"}};
    for (const Shot& shot : shots)
    {
        SCOPED_TRACE(shot.what);
        const std::string screenshot = folder.PathTo(std::to_string(shot.frame) + ".png");
        const SceneRun played = PlayHeadless(bundle, folder, "iphone4", std::string("--scripted-clock --tap ") + tap +
                                             " --hold 10 --move " + move + " --frames " + std::to_string(shot.frame) +
                                             " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        EXPECT_EQ(shot.at20, DragPixel(screenshot, 20, 0.0)) << "x 20";
        EXPECT_EQ(shot.at35, DragPixel(screenshot, 35, 0.0)) << "x 35";
        EXPECT_EQ(shot.at50, DragPixel(screenshot, 50, 0.0)) << "x 50";
        EXPECT_EQ(shot.frame == 2 ? kItemRgb : kLeftRgb, DragPixel(screenshot, -kContainerX, 0.0)) << "the left container";
    }
}
}  // namespace kitdrag

namespace kitdrag
{
// A press-and-hold item ignores the finger moving off it for its first second and is picked up after it:
// from then on it follows the finger's later steps only, so it lags behind the finger.
TEST(KitDragScene, APressAndHoldItemIsPickedUpAfterOneSecond)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, DragSceneText(3), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // iphone4: two points a design unit. The finger lands on the item before frame 3 and moves one unit to
    // the right before each later frame while held; one second is 30 frames of the scripted clock.
    char tap[64];
    std::snprintf(tap, sizeof tap, "3,%d,240", 160 - 2 * kContainerX);
    struct Shot
    {
        int frame;
        double itemX;      // a point on the item
        double leftBare;   // a point of the left container the item does not cover
        const char* what;
    };
    const Shot shots[] = {{20, -kContainerX, -kContainerX + 17, "held 0.6 s: the finger moved on, the item stayed"},
                          {44, -kContainerX + 10, -kContainerX - 8, "held 1.4 s: picked up, about ten units behind"}};
    for (const Shot& shot : shots)
    {
        SCOPED_TRACE(shot.what);
        const std::string screenshot = folder.PathTo(std::to_string(shot.frame) + ".png");
        const SceneRun played = PlayHeadless(bundle, folder, "iphone4", std::string("--scripted-clock --tap ") + tap +
                                             " --hold 60 --move 2,0 --frames " + std::to_string(shot.frame) + " --screenshot " +
                                             screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        EXPECT_EQ(kItemRgb, DragPixel(screenshot, shot.itemX, 0.0)) << "the item";
        EXPECT_EQ(kLeftRgb, DragPixel(screenshot, shot.leftBare, 0.0)) << "the left container where the item is not";
        // The finger is at -35 + (frame - 3) units: the item is not under it.
        const double finger = -kContainerX + shot.frame - 3;
        EXPECT_NE(kItemRgb, DragPixel(screenshot, finger, 0.0)) << "under the finger";
    }
}

TEST(KitDragScene, AFlungObjectCoastsOnAndIsHeldInsideItsPanel)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, DragObjectSceneText(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // iphone4: 2 points per design unit. The finger lands on the box at x -20 and moves 6 units right before each
    // of the next ten frames, then lifts.
    const double pointsPerUnit = 480.0 / kDesignHeight;
    char tap[64];
    std::snprintf(tap, sizeof tap, "3,%.3f,240", 160 - 20 * pointsPerUnit);
    char move[64];
    std::snprintf(move, sizeof move, "%.3f,0", 6 * pointsPerUnit);
    struct Shot
    {
        int frame;
        std::vector<double> boxAt, notAt;
        const char* what;
    };
    // The drag starts past 40 px and its first step only sets where the finger is on the plane, so when the
    // finger lifts the box has come about 42 units, to x 22; its momentum then carries it on until the panel
    // holds it with its right edge at 50.
    const Shot shots[] = {{2, {-20}, {20}, "before the drag"},
                          {13, {10, 34}, {-20, 40}, "where the finger let go"},
                          {90, {22, 48}, {-20, 52}, "coasted on and held inside the panel"}};
    for (const Shot& shot : shots)
    {
        SCOPED_TRACE("frame " + std::to_string(shot.frame) + ", " + shot.what);
        const std::string screenshot = folder.PathTo("object-" + std::to_string(shot.frame) + ".png");
        const SceneRun played = PlayHeadless(bundle, folder, "iphone4", std::string("--scripted-clock --tap ") + tap +
                                             " --hold 10 --move " + move + " --frames " + std::to_string(shot.frame) +
                                             " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        for (double x : shot.boxAt)
            EXPECT_EQ(kItemRgb, DragPixel(screenshot, x, 0.0)) << "the box at " << x;
        for (double x : shot.notAt)
            EXPECT_EQ(kKitClearRgb, DragPixel(screenshot, x, 0.0)) << "no box at " << x;
    }
}
}  // namespace kitdrag
