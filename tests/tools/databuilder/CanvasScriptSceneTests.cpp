// A script draws UI geometry through the managed canvas API in the player: the builder writes a canvas
// with a child whose script component (its colours and texture saved as managed fields) fills the
// child's canvas renderer with two quads from the canvas will-render event; the player's screenshot on
// each OpenGL ES device shows the two colours over the child's rectangle and the camera's clear colour
// around it. The canvas is drawn over the screen, and again laid out for its camera: one canvas unit to a
// pixel either way.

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

namespace canvasscriptscene
{

// The child is 200 x 100 pixels at the centre of the canvas: red on the left, green on the right (a saved
// 32-bit colour holds red in its lowest byte, alpha in its highest), over a white texture.
const std::string kCanvasScene = R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll", "VornaSample.dll"] } },
  "scenes": [ { "name": "Painted",
    "assets": [ )" + ScriptAssetText("CanvasQuads", "VornaSample", "VornaSample.dll") + ",\n      " + WhiteTextureAsset("White", 2, 2) + R"( ],
    "objects": [
      )" + kCanvasCameraText + R"(,
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_Children": [ "Quads:RectTransform" ] } },
          { "class": "Canvas", "fields": CANVAS_FIELDS } ] },
      { "name": "Quads", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Canvas:RectTransform",
                                                  "m_SizeDelta": { "x": 200, "y": 100 } } },
          { "class": "CanvasRenderer" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "CanvasQuads",
              "leftColor": { "rgba": 4278190335 }, "rightColor": { "rgba": 4278255360 }, "texture": "White" } } ] } ] } ]
})";

TEST(CanvasScriptScene, AWillRenderHandlerFillsACanvasRendererOnBothDevices)
{
    const std::pair<const char*, const char*> modes[] = {
        {"overlay", R"({ "m_RenderMode": 0 })"},
        {"camera", R"({ "m_RenderMode": 1, "m_Camera": "Main Camera:Camera" })"},
    };
    for (const auto& [mode, canvasFields] : modes)
    for (const char* device : {"iphone6", "iphone4"})
    {
        SCOPED_TRACE(std::string(mode) + " canvas on " + device);
        TemporaryFolder folder;
        std::string scene = kCanvasScene;
        scene.replace(scene.find("CANVAS_FIELDS"), std::string("CANVAS_FIELDS").size(), canvasFields);
        const std::string bundle = folder.PathTo("bundle");
        const SceneRun built = BuildSceneBundle(folder, scene, bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;

        const auto [run, image] = PlayForShot(bundle, folder, device, 3, device);
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        const int cx = image.width / 2, cy = image.height / 2;
        const std::array<int, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, background{64, 128, 191, 255};
        for (const auto& [x, y] : {std::pair{cx - 95, cy}, {cx - 50, cy - 45}, {cx - 5, cy + 45}})
            EXPECT_EQ(red, image.Pixel(x, y)) << device << " " << x << "," << y;
        for (const auto& [x, y] : {std::pair{cx + 5, cy}, {cx + 50, cy - 45}, {cx + 95, cy + 45}})
            EXPECT_EQ(green, image.Pixel(x, y)) << device << " " << x << "," << y;
        for (const auto& [x, y] : {std::pair{cx - 105, cy}, {cx + 105, cy}, {cx, cy - 55}, {cx, cy + 55}, {0, 0}})
            EXPECT_EQ(background, image.Pixel(x, y)) << device << " " << x << "," << y;
    }
}
}  // namespace canvasscriptscene
