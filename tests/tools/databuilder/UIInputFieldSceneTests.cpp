// The UI input field in the player: the builder writes an event system with the touch input module, an
// overlay canvas with a graphic raycaster and an input field (a dark box) whose label is a text in a
// static font whose glyphs are solid blocks. A scripted tap focuses the field, which opens this player's
// on-screen keyboard; text typed on the headless keyboard is mirrored into the field and its label
// shows it; a whole-number field drops letters.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace inputfieldscene
{
const std::string kDrawablesPlayer = VORNA_BINARY_DIR "/player";
const std::string kDrawablesBuilder = VORNA_BINARY_DIR "/databuilder";

// An RGBA32 texture whose pixel (x, y) is colour(x, y) as a stored 32-bit value (red in the lowest byte).
template<class ColourOf>
std::string TextureAsset(const char* name, int width, int height, ColourOf colour)
{
    std::string pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels += (pixels.empty() ? "" : ",") + std::to_string(colour(x, y));
    return std::string(R"({ "class": "Texture2D", "name": ")") + name + R"(", "fields": { "m_Width": )" + std::to_string(width) +
           R"(, "m_Height": )" + std::to_string(height) + R"(, "m_CompleteImageSize": )" + std::to_string(width * height * 4) +
           R"(, "m_TextureFormat": 4, "m_ImageCount": 1, "m_TextureDimension": 2, "image data": { "uint32": [ )" + pixels +
           " ] } } }";
}

std::string SpriteAsset(const char* name, const char* texture, int size, int border)
{
    const std::string s = std::to_string(size), b = std::to_string(border);
    return std::string(R"({ "class": "Sprite", "name": ")") + name + R"(", "fields": { "m_Rect": { "x": 0, "y": 0, "width": )" + s +
           R"(, "height": )" + s + R"( }, "m_PixelsToUnits": 100, "m_Border": { "x": )" + b + R"(, "y": )" + b + R"(, "z": )" + b +
           R"(, "w": )" + b + R"( }, "m_RD": { "texture": ")" + texture +
           R"(", "vertices": [ { "pos": { "x": -0.5, "y": -0.5, "z": 0 } }, { "pos": { "x": -0.5, "y": 0.5, "z": 0 } },
              { "pos": { "x": 0.5, "y": 0.5, "z": 0 } }, { "pos": { "x": 0.5, "y": -0.5, "z": 0 } } ],
            "indices": [0, 1, 2, 0, 2, 3], "textureRect": { "x": 0, "y": 0, "width": )" + s + R"(, "height": )" + s +
           R"( }, "settingsRaw": 128 } } })";
}

std::string ScriptAsset(const char* name)
{
    return std::string(R"({ "class": "ScriptAsset", "name": ")") + name + R"(", "fields": { "m_ClassName": ")" + name +
           R"(", "m_Namespace": "VornaEngine.UI", "m_AssemblyName": "VornaEngine.UI.dll" } })";
}

// A UI object under parent at (x, y) of the size, with a canvas renderer and the script components given
// as (script, fields) pairs.
std::string UiObject(const char* name, const char* parent, const char* children, float x, float y, float width, float height,
                     std::vector<std::pair<const char*, std::string>> scripts)
{
    char placement[256];
    std::snprintf(placement, sizeof(placement),
                  R"("m_SizeDelta": { "x": %g, "y": %g }, "m_AnchoredPosition": { "x": %g, "y": %g })", width, height, x, y);
    std::string text = std::string(R"({ "name": ")") + name + R"(", "components": [
          { "class": "RectTransform", "fields": { "m_Father": ")" + parent + R"(:RectTransform", )" + placement +
                       (children[0] != '\0' ? std::string(R"(, "m_Children": )") + children : std::string()) + R"( } },
          { "class": "CanvasRenderer" })";
    for (const auto& [script, fields] : scripts)
        text += std::string(R"(,
          { "class": "ScriptBehaviour", "fields": { "m_Script": ")") + script + "\"" + (fields.empty() ? "" : ", " + fields) + " } }";
    return text + " ] }";
}

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu;

// A static font of size 10 over an 8 x 8 texture whose six left columns are opaque white: 'H' and 'I' are
// 8 x 10 pixel blocks cut from the opaque part (a texel inside its edges, so filtering stays opaque), the
// space has no image, and every character advances 12 pixels. With its material holding the texture.
std::string GlyphFontAssets()
{
    const std::string texture = TextureAsset("Glyph Texture", 8, 8, [](int x, int) { return x < 6 ? kWhite : 0x00FFFFFFu; });
    std::string rects;
    for (int code : {32, 72, 73})
    {
        const bool blank = code == 32;
        rects += std::string(rects.empty() ? "" : ", ") + R"({ "index": )" + std::to_string(code) + R"(, "uv": )" +
                 (blank ? R"({ "x": 0, "y": 0, "width": 0, "height": 0 })" : R"({ "x": 0.125, "y": 0.125, "width": 0.5, "height": 0.75 })") +
                 R"(, "vert": )" + (blank ? R"({ "x": 0, "y": 0, "width": 0, "height": 0 })" : R"({ "x": 0, "y": 0, "width": 8, "height": -10 })") +
                 R"(, "width": 12, "flipped": false })";
    }
    return texture + R"(,
      { "class": "Material", "name": "Glyph Material", "fields": { "m_SavedProperties": { "m_TexEnvs": [
          { "first": { "name": "_MainTex" }, "second": { "m_Texture": "Glyph Texture", "m_Scale": { "x": 1, "y": 1 },
                                                         "m_Offset": { "x": 0, "y": 0 } } } ] } } },
      { "class": "Font", "name": "Glyph Font", "fields": { "m_ConvertCase": 0, "m_FontSize": 10, "m_Ascent": 10,
          "m_LineSpacing": 12, "m_DefaultMaterial": "Glyph Material", "m_Texture": "Glyph Texture",
          "m_CharacterRects": [ )" + rects + " ] } }";
}


// The field at the canvas centre, 300 x 60, its label 280 x 40 inside it; the field's fields as given.
std::string FieldScene(const std::string& fieldFields)
{
    const std::string whiteTexture = TextureAsset("White", 4, 4, [](int, int) { return kWhite; });
    std::string scene = std::string(R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll"] } },
  "scenes": [ { "name": "Field",
    "assets": [ )") + ScriptAsset("EventSystem") + ", " + ScriptAsset("TouchInputModule") + ", " + ScriptAsset("GraphicRaycaster") +
                        ", " + ScriptAsset("RawImage") + ", " + ScriptAsset("Text") + ", " + ScriptAsset("InputField") + ",\n      " +
                        GlyphFontAssets() + ",\n      " + whiteTexture + R"( ],
    "objects": [
      { "name": "Main Camera", "components": [ { "class": "Transform" },
          { "class": "Camera", "fields": { "m_ClearFlags": 2,
                                           "m_BackGroundColor": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 } } } ] },
      { "name": "Events", "components": [ { "class": "Transform" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "EventSystem" } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "TouchInputModule" } } ] },
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_Children": [ "Field:RectTransform" ] } },
          { "class": "Canvas", "fields": { "m_RenderMode": 0 } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "GraphicRaycaster" } } ] })";
    scene += ",\n      " + UiObject("Field", "Canvas", R"([ "Label:RectTransform" ])", 0, 0, 300, 60,
                                     {{"RawImage", R"("m_Texture": "White", "m_Color": { "r": 0, "g": 0, "b": 0.5, "a": 1 })"},
                                      {"InputField", std::string(R"("labelText": "Label:ScriptBehaviour", "m_AllowInteraction": true)") + fieldFields}});
    scene += ",\n      " + UiObject("Label", "Field", "", 0, 0, 280, 40,
                                     {{"Text", R"("m_Color": { "r": 1, "g": 1, "b": 0, "a": 1 }, "m_Content": "",
                                                 "m_FontSettings": { "m_Font": "Glyph Font", "m_FontSize": 20, "m_AutoSizeMin": 10,
                                                                     "m_AutoSizeMax": 40, "m_LineHeightScale": 1 })"}});
    return scene + " ] } ]\n}";
}

struct DrawablesScreenshot
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

DrawablesScreenshot ReadDrawablesScreenshot(const std::string& path)
{
    DrawablesScreenshot decoded;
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

TEST(UIInputFieldScene, ATappedFieldShowsTheTextTypedOnTheHeadlessKeyboard)
{
    if (!std::filesystem::exists(kDrawablesPlayer) || !std::filesystem::exists(kDrawablesBuilder))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    // The focused field shows the selectable's highlighted tint: 245/255 of its half blue.
    const std::array<int, 3> yellow{255, 255, 0}, field{0, 0, 122};
    struct Case
    {
        const char* what;
        const char* fields;
        const char* typed;
        // Blocks of 16 x 20 canvas units advancing 24 from the label's upper-left corner (-140, 20):
        // which of the first four places shows a glyph.
        std::array<bool, 4> shown;
    } cases[] = {
        {"plain text", "", "HI", {true, true, false, false}},
        {"a whole-number field drops letters", R"(, "contentKind": 2, "validationKind": 1)", "H1I", {false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        folder.WriteFile("field.json", FieldScene(c.fields));
        const std::string bundle = folder.PathTo("bundle");
        const SceneRun built = RunSceneCommand(kDrawablesBuilder + " " + folder.PathTo("field.json") + " " + bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;
        const std::string screenshot = folder.PathTo("field.png");
        // iphone4: 320 x 480 points, 640 x 960 pixels; the canvas centre is screen point (160, 240).
        const SceneRun run = RunSceneCommand(kDrawablesPlayer + " --bundle " + bundle + " --container " + folder.Path() +
                                                     " --device iphone4 --headless --scripted-clock --tap 3,160,240 --type 6,'" +
                                                     c.typed + "' --frames 9 --screenshot " + screenshot);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        const DrawablesScreenshot image = ReadDrawablesScreenshot(screenshot);
        ASSERT_FALSE(image.rgba.empty()) << run.output;
        auto at = [&](float x, float y) {
            const int px = static_cast<int>(std::floor(image.width / 2.0f + x));
            const int py = static_cast<int>(std::floor(image.height / 2.0f - y));
            const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px))];
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        for (int place = 0; place < 4; ++place)
        {
            const float x = -140.0f + 24.0f * static_cast<float>(place) + 8.0f;
            EXPECT_EQ(c.shown[place] ? yellow : field, at(x, 10.0f)) << "place " << place;
            EXPECT_EQ(field, at(x + 12.0f, 10.0f)) << "between blocks after place " << place;
        }
    }
}
}  // namespace inputfieldscene
