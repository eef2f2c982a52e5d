// Raw images of the UI library drawn by the player: the builder writes an overlay canvas with raw-image
// components (their colours, textures and sample rectangles saved as managed fields); the canvas update
// queue rebuilds them on the will-render event and the headless player's screenshot, on each OpenGL ES
// device, shows each quad at the rectangle and in the colour computed from the description. The overlay
// canvas has one unit per pixel, its centre at the screen's centre.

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

namespace rawimagescene
{

// A raw image of the texture under the canvas, tinted by the colour, showing the sample rectangle of it;
// the texture stored under textureField (older data names it "m_Tex").
std::string RawImageObject(const char* name, const char* texture, float x, float y, float width, float height,
                           const char* color, const char* textureField = "sourceTexture",
                           const char* sampleRect = R"({ "x": 0, "y": 0, "width": 1, "height": 1 })")
{
    return UiObject(name, "Canvas", "", x, y, width, height,
                    {{"RawImage", std::string(R"("color": )") + color + R"(, ")" + textureField + R"(": ")" + texture +
                                      R"(", "sampleRect": )" + sampleRect}});
}

// Red 200 x 100 at (-150, 100); half-transparent blue 100 x 50 over its middle; green 204 x 100 at
// (100, -100) with a 101 x 64 texture, which covers 101/102 of the width (202 of 204 units) from the left;
// that one's texture is stored under its former field name.
std::string RawImageScene()
{
    const std::string children = R"([ "Red:RectTransform", "Tint:RectTransform", "Odd:RectTransform" ])";
    return std::string(R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll"] } },
  "scenes": [ { "name": "RawImages",
    "assets": [
      )") + ScriptAssetText("RawImage") + ",\n      " + WhiteTextureAsset("White", 2, 2) + ",\n      " +
           WhiteTextureAsset("Odd Texture", 101, 64) + R"( ],
    "objects": [
      )" + kCanvasCameraText + R"(,
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_Children": )" + children + R"( } },
          { "class": "Canvas", "fields": { "m_RenderMode": 0 } } ] },
      )" + RawImageObject("Red", "White", -150, 100, 200, 100, R"({ "r": 1, "g": 0, "b": 0, "a": 1 })") + ",\n      " +
           RawImageObject("Tint", "White", -150, 100, 100, 50, R"({ "r": 0, "g": 0, "b": 1, "a": 0.5 })") + ",\n      " +
           RawImageObject("Odd", "Odd Texture", 100, -100, 204, 100, R"({ "r": 0, "g": 1, "b": 0, "a": 1 })", "m_Tex") + R"( ] } ]
})";
}

bool CloseTo(const std::array<int, 4>& actual, const std::array<int, 4>& expected)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > 1)
            return false;
    return true;
}

TEST(UIRawImageScene, RawImagesDrawAtTheirRectanglesInTheirColoursOnBothDevices)
{
    for (const char* device : {"iphone6", "iphone4"})
    {
        SCOPED_TRACE(device);
        TemporaryFolder folder;
        const std::string bundle = folder.PathTo("bundle");
        const SceneRun built = BuildSceneBundle(folder, RawImageScene(), bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;
        const PlayedShot played = PlayForShot(bundle, folder, device, 3, device);
        const SceneRun& run = played.run;
        const SceneShot& image = played.shot;  // a name the lambdas below can take
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        // Canvas (x, y) up from the centre is image pixel (cx + x, cy - y) from the top.
        const int cx = image.width / 2, cy = image.height / 2;
        auto at = [&](int x, int y) { return image.Pixel(cx + x, cy - y - 1); };
        const std::array<int, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, background{64, 128, 191, 255},
            redUnderBlue{128, 0, 127, 255};
        struct Probe
        {
            int x, y;
            std::array<int, 4> expected;
        };
        const Probe probes[] = {
            {-249, 51, red}, {-51, 149, red}, {-240, 140, red},          // red, outside the tint
            {-150, 100, redUnderBlue}, {-199, 76, redUnderBlue},      // the tint blended over it
            {-251, 100, background}, {-150, 151, background},        // just outside red
            {-1, -100, green}, {197, -149, green}, {197, -51, green}, // green over 202 of its 204 units
            {-3, -100, background}, {201, -100, background},         // and not past them
            {100, -152, background}, {0, 0, background},
        };
        for (const Probe& probe : probes)
            EXPECT_TRUE(CloseTo(at(probe.x, probe.y), probe.expected))
                << device << " at " << probe.x << "," << probe.y << ": " << at(probe.x, probe.y)[0] << " " << at(probe.x, probe.y)[1]
                << " " << at(probe.x, probe.y)[2];
    }
}
}  // namespace rawimagescene
