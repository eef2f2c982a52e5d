// Touches on a world-space canvas behind colliders, in the player: an orthographic camera carries the
// physics raycasters; a world canvas (sorting order 1, so its graphic comes before collider hits) holds a
// white pad whose button lights a red lamp. A 3D box stands before the pad's left part, a 2D box before
// its right part and both before its middle; each collider's event trigger lights its own lamp (green for
// the 3D box, blue for the 2D one); the pad is tinted while the pointer rests on it. With the canvas's blocking mode, a scripted tap reaches the collider
// in front and not the pad; an overlay canvas is never blocked. Screenshots on the headless host.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace blockingscene
{

// A lamp: an unlit raw image of the colour at (x, y) of the canvas, 100 units a side.
std::string Lamp(const char* name, float x, float y, const char* color)
{
    char text[1024];
    std::snprintf(text, sizeof(text), R"({ "name": "%s", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Canvas:RectTransform", "m_SizeDelta": { "x": 100, "y": 100 },
                                                  "m_AnchoredPosition": { "x": %g, "y": %g } } },
          { "class": "CanvasRenderer" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "RawImage", "m_Enabled": 0, "sourceTexture": "White", "color": %s } } ] })",
                  name, x, y, color);
    return text;
}

// An event trigger whose click lights the lamp.
std::string Lights(const char* lamp)
{
    return std::string(R"({ "class": "ScriptBehaviour", "fields": { "m_Script": "EventTrigger", "entries": [
              { "eventType": 4, "action": { "m_SavedListeners": { "m_Entries": [
                { "m_Receiver": ")") + lamp + R"(:ScriptBehaviour", "m_Function": "set_enabled", "m_ListenerMode": 6,
                  "m_ArgumentValues": { "m_BoolValue": true }, "m_State": 2 } ] } } } ] } })";
}

// World units: the camera sees x -5..5 (at 375 x 667 points, 37.5 points a unit); the canvas is 10 x 10
// units at z = 5, 1000 canvas units a side, so canvas (x, y) is world (x/100, y/100).
std::string BlockingScene(int renderMode, int blockingMode)
{
    std::string scene = std::string(R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll"] } },
  "scenes": [ { "name": "Blocking",
    "assets": [ )") + ScriptAssetsText({"EventSystem", "TouchInputModule", "GraphicRaycaster", "RawImage", "Button", "EventTrigger",
                                           "PhysicsRaycaster", "Physics2DRaycaster"}) + ",\n      " +
                        WhiteTextureAsset("White", 2, 2) + R"( ],
    "objects": [
      { "name": "Eye", "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 0, "z": -10 } } },
          { "class": "Camera", "fields": { "m_ClearFlags": 2, "orthographic": true, "orthographic size": 8.893333,
                                           "near clip plane": 0.3, "far clip plane": 100,
                                           "m_BackGroundColor": { "r": 0.25, "g": 0.25, "b": 0.25, "a": 1 } } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "PhysicsRaycaster", "hitLayers": -1 } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "Physics2DRaycaster", "hitLayers": -1 } } ] },
      )" + kTouchEventsText + R"(,
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_LocalPosition": { "x": 0, "y": 0, "z": 5 },
                                                  "m_LocalScale": { "x": 0.01, "y": 0.01, "z": 0.01 },
                                                  "m_SizeDelta": { "x": 1000, "y": 1000 },
                                                  "m_Children": [ "Pad:RectTransform", "Lamp:RectTransform", "Lamp3D:RectTransform",
                                                                  "Lamp2D:RectTransform" ] } },
          { "class": "Canvas", "fields": { "m_RenderMode": )" + std::to_string(renderMode) + R"(, "m_Camera": "Eye:Camera",
                                           "m_SortingOrder": 1 } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "GraphicRaycaster", "ignoreReversed": true,
                                                    "blockingMode": )" + std::to_string(blockingMode) + R"(, "blockerLayers": -1 } } ] },
      { "name": "Pad", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Canvas:RectTransform", "m_SizeDelta": { "x": 800, "y": 200 } } },
          )" + LampSwitchComponentsText("Lamp") + R"( ] },
      )" + Lamp("Lamp", 0, 300, R"({ "r": 1, "g": 0, "b": 0, "a": 1 })") + ",\n      " +
                        Lamp("Lamp3D", -300, 300, R"({ "r": 0, "g": 1, "b": 0, "a": 1 })") + ",\n      " +
                        Lamp("Lamp2D", 300, 300, R"({ "r": 0, "g": 0, "b": 1, "a": 1 })") + R"(,
      { "name": "Box3D", "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": -3, "y": 0, "z": 0 } } },
          { "class": "BoxCollider", "fields": { "m_Size": { "x": 1, "y": 1, "z": 1 } } }, )" + Lights("Lamp3D") + R"( ] },
      { "name": "Box2D", "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 3, "y": 0, "z": 0 } } },
          { "class": "BoxCollider2D", "fields": { "m_Size": { "x": 1, "y": 1 } } }, )" + Lights("Lamp2D") + R"( ] },
      { "name": "Both3D", "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 0, "z": 0 } } },
          { "class": "BoxCollider", "fields": { "m_Size": { "x": 1, "y": 1, "z": 1 } } }, )" + Lights("Lamp3D") + R"( ] },
      { "name": "Both2D", "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 0, "z": 0 } } },
          { "class": "BoxCollider2D", "fields": { "m_Size": { "x": 1, "y": 1 } } } ] } ] } ]
})";
    return scene;
}

struct BlockingShot : SceneShot
{
    // World (x, y) through the camera: 5 units from the middle to each side.
    std::vector<int> AtWorld(float x, float y) const
    {
        const float perUnit = static_cast<float>(width) / 10.0f;
        const int px = static_cast<int>(static_cast<float>(width) / 2.0f + x * perUnit);
        const int py = static_cast<int>(static_cast<float>(height) / 2.0f - y * perUnit);
        const uint8_t* p = &rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px))];
        return {p[0], p[1], p[2]};
    }
};

BlockingShot ReadBlockingShot(const std::string& path)
{
    return {ReadSceneShot(path)};
}

TEST(UIBlockingCollidersScene, ATapReachesTheColliderBeforeAWorldCanvasAndNeverBlocksAnOverlay)
{
    if (!std::filesystem::exists(kPlayerProgram) || !std::filesystem::exists(kBuilderProgram))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    struct TapCase
    {
        int renderMode, blockingMode;  // None 0, Colliders2D 1, Colliders3D 2, All 3
        float x;                       // world x of the tap at y 0: -3 the 3D box, 3 the 2D box, 0 both
        const char* lit;               // the lamp lit by the tap
    };
    const TapCase cases[] = {
        {2, 0, -3, "Lamp"},   {2, 2, -3, "Lamp3D"}, {2, 2, 3, "Lamp"},    {2, 1, 3, "Lamp2D"}, {2, 1, -3, "Lamp"},
        {2, 3, -3, "Lamp3D"}, {2, 3, 3, "Lamp2D"},  {2, 3, 0, "Lamp3D"},  {2, 3, 2, "Lamp"},
        // An overlay canvas (one canvas unit a pixel) over the same colliders.
        {0, 3, -3, "Lamp"},   {0, 3, 0, "Lamp"},
    };
    TemporaryFolder folder;
    const std::vector<int> background{64, 64, 64};
    for (const TapCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.blockingMode) + " at " + std::to_string(c.x));
        const std::string name = "scene" + std::to_string(c.renderMode) + std::to_string(c.blockingMode);
        if (!std::filesystem::exists(folder.PathTo(name)))
        {
            folder.WriteFile(name + ".json", BlockingScene(c.renderMode, c.blockingMode));
            const SceneRun built = RunSceneCommand(kBuilderProgram + " " + folder.PathTo(name + ".json") + " " + folder.PathTo(name));
            ASSERT_EQ(0, built.exitCode) << built.output;
        }
        char tap[64];
        std::snprintf(tap, sizeof(tap), "%g,%g", 187.5 + 37.5 * c.x, 333.5);
        const std::string screenshot = folder.PathTo("shot.png");
        const SceneRun played = PlayHeadless(folder.PathTo(name), folder, "iphone6", std::string("--scripted-clock --tap 3,") +
                                             tap + " --frames 8 --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        const BlockingShot shot = ReadBlockingShot(screenshot);
        ASSERT_FALSE(shot.rgba.empty()) << played.output;
        // Canvas units to world units: 100 a unit on the world canvas, one a pixel on the overlay.
        const float scale = c.renderMode == 2 ? 0.01f : 10.0f / static_cast<float>(shot.width);
        // The pad shows its highlighted tint (245) while the resting pointer is over it, else white.
        const int pad = std::string(c.lit) == "Lamp" ? 245 : 255;
        EXPECT_EQ(shot.AtWorld(-200 * scale, 0), (std::vector<int>{pad, pad, pad}));
        const struct
        {
            const char* name;
            float x;
            std::vector<int> color;
        } lamps[] = {{"Lamp", 0, {255, 0, 0}}, {"Lamp3D", -300, {0, 255, 0}}, {"Lamp2D", 300, {0, 0, 255}}};
        for (const auto& lamp : lamps)
            EXPECT_EQ(shot.AtWorld(lamp.x * scale, 300 * scale), std::string(lamp.name) == c.lit ? lamp.color : background) << lamp.name;
    }
}
}  // namespace blockingscene
