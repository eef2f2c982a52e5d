// A cross-fade of a UI graphic in the player, frame by frame: the builder writes an overlay canvas with a
// white raw image whose sample script fades it to dark green over a quarter of a second of unscaled time.
// The headless player runs on its scripted clock, so each frame's time is known, and the screenshot of
// frame N shows the raw image in the colour the tween gives at that frame's time, on each OpenGL ES device.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace colorfadescene
{

constexpr float kFadeSeconds = 0.25f;
// Frames on the scripted clock follow one display-link period apart: two refreshes of 60 a second at the
// default target of 30 frames a second.
constexpr float kFrameSeconds = 2.0f / 60.0f;
// The fade starts in the first frame's scripts; the next frame, after the level load, advances no
// unscaled time, so frame N has faded over N - 2 frame periods.
constexpr int kFirstFadingFrame = 2;

const std::string kFadeScene = R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll", "VornaSample.dll"] } },
  "scenes": [ { "name": "Fade",
    "assets": [ )" + ScriptAssetText("RawImage") + ", " + ScriptAssetText("ColorFader", "VornaSample", "VornaSample.dll") + ",\n      " +
                        WhiteTextureAsset("White", 2, 2) + R"( ],
    "objects": [
      )" + kCanvasCameraText + R"(,
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_Children": [ "Fading:RectTransform" ] } },
          { "class": "Canvas", "fields": { "m_RenderMode": 0 } } ] },
      { "name": "Fading", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Canvas:RectTransform",
                                                  "m_SizeDelta": { "x": 200, "y": 100 } } },
          { "class": "CanvasRenderer" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "RawImage",
              "color": { "r": 1, "g": 1, "b": 1, "a": 1 }, "sourceTexture": "White" } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "ColorFader",
              "targetColor": { "r": 0, "g": 0.5, "b": 0, "a": 1 }, "duration": 0.25 } } ] } ] } ]
})";

// The RGB of the screenshot's pixel (x, y from the top left); empty when the file cannot be read.
std::vector<int> FadePixel(const std::string& path, float xShare, float yShare)
{
    const SceneShot shot = ReadSceneShot(path);
    if (shot.rgba.empty())
        return {};
    const auto rgb = shot.Pixel(static_cast<int>(xShare * static_cast<float>(shot.width)),
                                static_cast<int>(yShare * static_cast<float>(shot.height)));
    return {rgb[0], rgb[1], rgb[2]};
}

TEST(UIColorFadeScene, EachFrameShowsTheFadesColourAtItsTime)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, kFadeScene, bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    const float from[3] = {1.0f, 1.0f, 1.0f}, to[3] = {0.0f, 0.5f, 0.0f};
    struct DeviceFrames
    {
        const char* device;
        std::vector<int> frames;
    };
    // Every frame of the fade on one device, its ends and a middle frame on the other.
    const DeviceFrames runs[] = {{"iphone6", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}}, {"iphone4", {2, 6, 10}}};
    for (const DeviceFrames& run : runs)
        for (int frame : run.frames)
        {
            SCOPED_TRACE(std::string(run.device) + " frame " + std::to_string(frame));
            const std::string screenshot = folder.PathTo(std::string(run.device) + "-" + std::to_string(frame) + ".png");
            const SceneRun played = PlayHeadless(bundle, folder, run.device, "--scripted-clock --frames " + std::to_string(frame) +
                                                 " --screenshot " + screenshot);
            ASSERT_EQ(0, played.exitCode) << played.output;
            EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
            const float progress =
                std::clamp(static_cast<float>(std::max(frame - kFirstFadingFrame, 0)) * kFrameSeconds / kFadeSeconds, 0.0f, 1.0f);
            const std::vector<int> centre = FadePixel(screenshot, 0.5f, 0.5f);
            ASSERT_EQ(3u, centre.size()) << played.output;
            for (int channel = 0; channel < 3; ++channel)
            {
                const float expected = 255.0f * (from[channel] + (to[channel] - from[channel]) * progress);
                EXPECT_NEAR(expected, static_cast<float>(centre[channel]), 1.5f) << "channel " << channel;
            }
            // Outside the image the camera's clear colour stays.
            EXPECT_EQ((std::vector<int>{64, 128, 191}), FadePixel(screenshot, 0.05f, 0.05f));
        }
}
}  // namespace colorfadescene
