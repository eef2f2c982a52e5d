// The UI library's drawables and layout in the player: the builder writes an overlay canvas with a canvas
// scaler (screen size against 320 x 480, the smaller ratio), a nine-sliced image, a radial fill at a
// quarter, a raw image with a shadow and a mask that clips a larger child, a row placed by a horizontal
// group and a text in a static font whose glyphs are solid blocks of its texture; the headless player's
// screenshot on two device profiles shows each at the place and in the colour computed from the
// description and the profile's screen.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace uidrawablescene
{

std::string DrawablesScene()
{
    const std::string frameTexture = TextureAsset("Frame Texture", 16, 16, [](int x, int y) {
        return (x < 4 || x >= 12 || y < 4 || y >= 12) ? kOpaqueRed : kOpaqueGreen;
    });
    const std::string whiteTexture = WhiteTextureAsset("White", 4, 4);
    const char* children = R"([ "Frame:RectTransform", "Dial:RectTransform", "Lit:RectTransform", "Window:RectTransform", "Row:RectTransform", "Label:RectTransform" ])";
    std::string scene = std::string(R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll"] } },
  "scenes": [ { "name": "Drawables",
    "assets": [ )") + ScriptAssetsText({"Image", "RawImage", "Shadow", "Mask", "CanvasScaler", "HorizontalLayoutGroup", "LayoutElement", "Text"}) +
                        ",\n      " + GlyphFontAssets({' ', 'H', 'I'}) + ",\n      " + frameTexture + ",\n      " + whiteTexture + ",\n      " +
                        SpriteAsset("Frame Sprite", "Frame Texture", 16, 4) + ",\n      " + SpriteAsset("White Sprite", "White", 4, 0) + R"( ],
    "objects": [
      )" + kCanvasCameraText + R"(,
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_Children": )" + children + R"( } },
          { "class": "Canvas", "fields": { "m_RenderMode": 0 } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "CanvasScaler", "m_ScaleMode": 1,
              "m_DesignResolution": { "x": 320, "y": 480 }, "m_MatchMode": 1 } } ] })";
    scene += ",\n      " + UiObject("Frame", "Canvas", "", -60, 100, 160, 80,
                                     {{"Image", R"("sprite": "Frame Sprite", "imageType": 1)"}});
    scene += ",\n      " + UiObject("Dial", "Canvas", "", 80, 100, 80, 80,
                                     {{"Image", R"("sprite": "White Sprite", "imageType": 3, "fillMethod": 4, "fillFraction": 0.25,
                                                  "color": { "r": 0, "g": 0, "b": 1, "a": 1 })"}});
    scene += ",\n      " + UiObject("Lit", "Canvas", "", -80, -80, 40, 40,
                                     {{"RawImage", R"("sourceTexture": "White")"},
                                      {"Shadow", R"("m_ShadowOffset": { "x": 10, "y": -10 })"}});
    scene += ",\n      " + UiObject("Window", "Canvas", R"([ "Inside:RectTransform" ])", 80, -80, 60, 60,
                                     {{"RawImage", R"("sourceTexture": "White")"}, {"Mask", R"("m_DrawMaskGraphic": false)"}});
    scene += ",\n      " + UiObject("Inside", "Window", "", 0, 0, 200, 200,
                                     {{"RawImage", R"("sourceTexture": "White", "color": { "r": 1, "g": 0, "b": 0, "a": 1 })"}});
    // A row placed by its group: three 40 x 20 cells 10 apart, centred in a 200 x 40 rect; described
    // somewhere else, so only the group puts them where they are drawn.
    scene += ",\n      " + UiObject("Row", "Canvas", R"([ "Cell A:RectTransform", "Cell B:RectTransform", "Cell C:RectTransform" ])",
                                     0, -180, 200, 40,
                                     {{"HorizontalLayoutGroup", R"("m_Gap": 10, "m_ChildAnchor": 4, "m_ExpandChildWidth": false,
                                                                  "m_ExpandChildHeight": false)"}});
    const char* cellColors[] = {R"({ "r": 1, "g": 0, "b": 0, "a": 1 })", R"({ "r": 0, "g": 1, "b": 0, "a": 1 })",
                                R"({ "r": 0, "g": 0, "b": 1, "a": 1 })"};
    const char* cellNames[] = {"Cell A", "Cell B", "Cell C"};
    for (int i = 0; i < 3; ++i)
        scene += ",\n      " + UiObject(cellNames[i], "Row", "", 0, 60, 10, 10,
                                         {{"RawImage", std::string(R"("sourceTexture": "White", "color": )") + cellColors[i]},
                                          {"LayoutElement", R"("m_WidthPreferred": 40, "m_HeightPreferred": 20)"}});
    // "HI I" at size 20 in the size-10 font: two canvas units a font pixel, so 16 x 20 blocks advancing
    // 24 from the upper-left corner of the 160 x 40 rect at (0, 190).
    scene += ",\n      " + UiObject("Label", "Canvas", "", 0, 190, 160, 40,
                                     {{"Text", R"("color": { "r": 1, "g": 1, "b": 0, "a": 1 }, "m_Content": "HI I",
                                                 "m_FontSettings": { "m_Font": "Glyph Font", "m_FontSize": 20, "m_AutoSizeMin": 10,
                                                                     "m_AutoSizeMax": 40, "m_LineHeightScale": 1 })"}});
    return scene + " ] } ]\n}";
}

TEST(UIDrawablesScene, SlicedFilledShadowedMaskedGroupedImagesAndStaticFontTextUnderACanvasScalerOnTwoProfiles)
{
    struct Profile
    {
        const char* device;
        float factor;  // the smaller of the screen's pixels over 320 x 480
    };
    for (const Profile& profile : {Profile{"iphone4", 2.0f}, Profile{"iphone6", 750.0f / 320.0f}})
    {
        SCOPED_TRACE(profile.device);
        TemporaryFolder folder;
        const std::string bundle = folder.PathTo("bundle");
        const SceneRun built = BuildSceneBundle(folder, DrawablesScene(), bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;
        const PlayedShot played = PlayForShot(bundle, folder, profile.device, 3, profile.device);
        const SceneRun& run = played.run;
        const SceneShot& image = played.shot;  // a name the lambdas below can take
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        // Canvas units (x, y) from the centre, up, to the pixel of the image, from the top.
        auto at = [&](float x, float y) {
            const int px = static_cast<int>(std::floor(image.width / 2.0f + x * profile.factor));
            const int py = static_cast<int>(std::floor(image.height / 2.0f - y * profile.factor));
            const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px))];
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255},
            background{64, 128, 191}, shadowed{32, 64, 96},
            yellow{255, 255, 0};
        struct Probe
        {
            const char* what;
            float x, y;
            std::array<int, 3> expected;
        };
        const Probe probes[] = {
            {"sliced left border", -138, 100, red},       {"sliced top border", -60, 138, red},
            {"sliced bottom border", -100, 62, red},      {"sliced centre", -60, 100, green},
            {"sliced centre, wide", -120, 100, green},   {"radial quarter", 50, 70, blue},
            {"radial, not filled (up)", 50, 130, background}, {"radial, not filled (right)", 110, 70, background},
            {"shadowed image", -80, -80, white},         {"shadow alone", -55, -105, shadowed},
            {"masked child inside", 80, -80, red},        {"masked child, near the edge", 55, -80, red},
            {"masked child outside", 120, -80, background}, {"masked child below", 80, -120, background},
            {"row: first cell", -50, -180, red},          {"row: second cell", 0, -180, green},
            {"row: third cell", 50, -180, blue},          {"row: before the first cell", -80, -180, background},
            {"row: gap after the first cell", -25, -180, background}, {"row: above a cell", -50, -165, background},
            {"row: where the cells were described", 0, -120, background},
            {"text: first block", -72, 200, yellow},       {"text: first block's right edge", -65, 208, yellow},
            {"text: second block", -48, 192, yellow},      {"text: block after the space", 0, 200, yellow},
            {"text: between blocks", -60, 200, background}, {"text: the space", -24, 200, background},
            {"text: after the last block", 12, 200, background}, {"text: below the line", -72, 186, background},
        };
        for (const Probe& probe : probes)
        {
            const std::array<int, 3> actual = at(probe.x, probe.y);
            bool close = true;
            for (int i = 0; i < 3; ++i)
                close = close && std::abs(actual[i] - probe.expected[i]) <= 2;
            EXPECT_TRUE(close) << probe.what << ": " << actual[0] << " " << actual[1] << " " << actual[2];
        }
    }
}
}  // namespace uidrawablescene
