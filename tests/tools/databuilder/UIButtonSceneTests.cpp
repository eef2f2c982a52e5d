// A button in the player, frame by frame: the builder writes an event system with the touch input
// module, an overlay canvas with a graphic raycaster, a white button whose click turns on a red "Lamp"
// image, and the lamp switched off. The headless player on its scripted clock (frames 1/30 s apart) is
// tapped on the button for four frames; the screenshot of every frame shows the button's tint fading to
// the pressed colour over 0.1 s (three frames, in equal steps), holding it while the finger stays, and
// fading to the highlighted colour after the release (the press selected the button), and the lamp lit
// from the frame of the click.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace buttonscene
{

std::string ButtonScene()
{
    return std::string(R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll"] } },
  "scenes": [ { "name": "Buttons",
    "assets": [ )") + ScriptAssetsText({"EventSystem", "TouchInputModule", "GraphicRaycaster", "RawImage", "Button"}) + ",\n      " +
           WhiteTextureAsset("White", 2, 2) + R"( ],
    "objects": [
      )" + kCanvasCameraText + ",\n      " + kTouchEventsText + R"(,
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_Children": [ "Push:RectTransform", "Lamp:RectTransform" ] } },
          { "class": "Canvas", "fields": { "m_RenderMode": 0 } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "GraphicRaycaster" } } ] },
      { "name": "Push", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Canvas:RectTransform", "m_SizeDelta": { "x": 200, "y": 100 } } },
          )" + LampSwitchComponentsText("Lamp") + R"( ] },
      { "name": "Lamp", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Canvas:RectTransform", "m_SizeDelta": { "x": 100, "y": 100 },
                                                  "m_AnchoredPosition": { "x": 0, "y": 200 } } },
          { "class": "CanvasRenderer" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "RawImage", "m_Enabled": 0, "sourceTexture": "White",
                                                    "color": { "r": 1, "g": 0, "b": 0, "a": 1 } } } ] } ] } ]
})";
}

// The RGB of the pixel at (dx, dy) pixels right of and above the screenshot's centre; empty when unreadable.
std::vector<int> ButtonPixel(const std::string& path, int dx, int dy)
{
    const SceneShot shot = ReadSceneShot(path);
    if (shot.rgba.empty())
        return {};
    const auto rgb = shot.Pixel(shot.width / 2 + dx, shot.height / 2 - dy);
    return {rgb[0], rgb[1], rgb[2]};
}

// Three frames of a fade from wherever it started to `target`: two thirds and one third of the way left,
// then the target itself.
void ExpectThirds(const std::map<int, int>& grey, int first, int target, const char* what)
{
    const float left1 = static_cast<float>(grey.at(first) - target), left2 = static_cast<float>(grey.at(first + 1) - target);
    EXPECT_NE(0.0f, left1) << what << ": frame " << first << " still at the target";
    EXPECT_NEAR(left1, 2.0f * left2, 1.5f) << what << ": frames " << first << " and " << first + 1;
    EXPECT_EQ(target, grey.at(first + 2)) << what << ": frame " << first + 2;
}

TEST(UIButtonScene, APressedTintFadesFrameByFrameAndTheClickLightsTheLamp)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, ButtonScene(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // iphone6: 375 x 667 points; the button is at the centre. The finger lands before frame 5 and lifts
    // before frame 9.
    std::map<int, int> grey;
    std::map<int, bool> lit;
    for (int frame = 3; frame <= 13; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::string screenshot = folder.PathTo("frame" + std::to_string(frame) + ".png");
        const SceneRun played = PlayHeadless(bundle, folder, "iphone6", "--scripted-clock --tap 5,187.5,333.5 --hold 4 --frames " +
                                             std::to_string(frame) + " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        const std::vector<int> button = ButtonPixel(screenshot, 0, 0), lamp = ButtonPixel(screenshot, 0, 200);
        ASSERT_EQ(3u, button.size()) << played.output;
        EXPECT_TRUE(button[0] == button[1] && button[1] == button[2]) << "the tint is grey";
        grey[frame] = button[0];
        ASSERT_EQ(3u, lamp.size());
        lit[frame] = lamp == std::vector<int>{255, 0, 0};
        if (!lit[frame])
            EXPECT_EQ((std::vector<int>{64, 128, 191}), lamp) << "the lamp is off: the background shows";
    }
    EXPECT_EQ(255, grey[3]);
    EXPECT_EQ(255, grey[5]);
    // The press (with the pointer's entry) shows from frame 6: 0.1 s to the pressed colour 200/255.
    ExpectThirds(grey, 6, 200, "pressed");
    EXPECT_EQ(200, grey[9]) << "held";
    // The release and the click: the lamp lights, and the button, selected by the press, fades to the
    // highlighted colour 245/255.
    ExpectThirds(grey, 10, 245, "released");
    EXPECT_EQ(245, grey[13]);
    for (int frame = 3; frame <= 13; ++frame)
        EXPECT_EQ(frame >= 10, lit[frame]) << "frame " << frame;
}
}  // namespace buttonscene
