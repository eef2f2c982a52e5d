// Raw images of the UI library drawn by the player: the builder writes an overlay canvas with raw-image
// components (their colours, textures and sample rectangles saved as managed fields); the canvas update
// queue rebuilds them on the will-render event and the headless player's screenshot, on each OpenGL ES
// device, shows each quad at the rectangle and in the colour computed from the description. The overlay
// canvas has one unit per pixel, its centre at the screen's centre.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace rawimagescene
{

// A white RGBA32 texture of the size, as the builder's description.
std::string WhiteTexture(const char* name, int width, int height)
{
    std::string pixels;
    for (int i = 0; i < width * height; ++i)
        pixels += (i == 0 ? "" : ",") + std::string("4294967295");
    return std::string(R"({ "class": "Texture2D", "name": ")") + name + R"(", "fields": { "m_Width": )" + std::to_string(width) +
           R"(, "m_Height": )" + std::to_string(height) + R"(, "m_CompleteImageSize": )" + std::to_string(width * height * 4) +
           R"(, "m_TextureFormat": 4, "m_ImageCount": 1, "m_TextureDimension": 2, "image data": { "uint32": [ )" + pixels +
           " ] } } }";
}

std::string RawImageObject(const char* name, const char* texture, float x, float y, float width, float height,
                           const char* color, const char* sampleRect = R"({ "x": 0, "y": 0, "width": 1, "height": 1 })")
{
    char placement[256];
    std::snprintf(placement, sizeof(placement),
                  R"("m_SizeDelta": { "x": %g, "y": %g }, "m_AnchoredPosition": { "x": %g, "y": %g })", width, height, x, y);
    return std::string(R"({ "name": ")") + name + R"(", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Canvas:RectTransform", )" + placement + R"( } },
          { "class": "CanvasRenderer" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "RawImage", "m_Color": )" + color +
           R"(, "m_Texture": ")" + texture + R"(", "m_UVRect": )" + sampleRect + " } } ] }";
}

// Red 200 x 100 at (-150, 100); half-transparent blue 100 x 50 over its middle; green 204 x 100 at
// (100, -100) with a 101 x 64 texture, which covers 101/102 of the width (202 of 204 units) from the left.
std::string RawImageScene()
{
    const std::string children = R"([ "Red:RectTransform", "Tint:RectTransform", "Odd:RectTransform" ])";
    return std::string(R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll"] } },
  "scenes": [ { "name": "RawImages",
    "assets": [
      { "class": "ScriptAsset", "name": "RawImage",
        "fields": { "m_ClassName": "RawImage", "m_Namespace": "VornaEngine.UI", "m_AssemblyName": "VornaEngine.UI.dll" } },
      )") + WhiteTexture("White", 2, 2) + ",\n      " + WhiteTexture("Odd Texture", 101, 64) + R"( ],
    "objects": [
      { "name": "Main Camera", "components": [ { "class": "Transform" },
          { "class": "Camera", "fields": { "m_ClearFlags": 2,
                                           "m_BackGroundColor": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 } } } ] },
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_Children": )" + children + R"( } },
          { "class": "Canvas", "fields": { "m_RenderMode": 0 } } ] },
      )" + RawImageObject("Red", "White", -150, 100, 200, 100, R"({ "r": 1, "g": 0, "b": 0, "a": 1 })") + ",\n      " +
           RawImageObject("Tint", "White", -150, 100, 100, 50, R"({ "r": 0, "g": 0, "b": 1, "a": 0.5 })") + ",\n      " +
           RawImageObject("Odd", "Odd Texture", 100, -100, 204, 100, R"({ "r": 0, "g": 1, "b": 0, "a": 1 })") + R"( ] } ]
})";
}

struct RawImageScreenshot
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // y counts from the top of the image.
    std::array<int, 4> At(int x, int y) const
    {
        const uint8_t* pixel = &rgba[4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x))];
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }
};

RawImageScreenshot ReadRawImageScreenshot(const std::string& path)
{
    RawImageScreenshot decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return decoded;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return decoded;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.rgba = std::move(rgba);
    return decoded;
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
        folder.WriteFile("rawimages.json", RawImageScene());
        const std::string bundle = folder.PathTo("bundle");
        const SceneRun built = RunSceneCommand(kBuilderProgram + " " + folder.PathTo("rawimages.json") + " " + bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;
        const std::string screenshot = folder.PathTo(std::string(device) + ".png");
        const SceneRun run = RunSceneCommand(kPlayerProgram + " --bundle " + bundle + " --container " + folder.Path() +
                                                   " --device " + device + " --headless --frames 3 --screenshot " + screenshot);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        const RawImageScreenshot image = ReadRawImageScreenshot(screenshot);
        ASSERT_FALSE(image.rgba.empty()) << run.output;
        // Canvas (x, y) up from the centre is image pixel (cx + x, cy - y) from the top.
        const int cx = image.width / 2, cy = image.height / 2;
        auto at = [&](int x, int y) { return image.At(cx + x, cy - y - 1); };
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
