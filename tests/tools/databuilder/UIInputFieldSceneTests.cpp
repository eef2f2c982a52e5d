// The UI input field in the player: the builder writes an event system with an input module, an overlay
// canvas with a graphic raycaster and an input field (a dark box) whose label is a text in a static font
// whose glyphs are solid blocks. A scripted tap focuses the field, which opens this player's on-screen
// keyboard; text typed on the headless keyboard is mirrored into the field and its label shows it (masked
// in a password field, scrolled to keep the caret in view); a whole-number field drops letters. With the
// keyboard's own text box hidden the field draws its caret, which blinks. Editing in place (--edit-in-place)
// a press places the caret by the half of the character it lands in, and a drag selects.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace inputfieldscene
{

// What a scene varies besides the field's own fields.
struct FieldSceneSetup
{
    // The standalone input module (allowed on this player) instead of the touch module, with the field as the
    // event system's first selection: the module selects it in the first frame, which focuses the field.
    bool focusedAtStart = false;
    // Further fields of the label's font settings.
    std::string fontSettings;
};

// The field at the canvas centre, 300 x 60, its label 280 x 40 inside it; the field's fields as given.
std::string FieldScene(const std::string& fieldFields, const FieldSceneSetup& setup = {})
{
    const char* module = setup.focusedAtStart ? "StandaloneInputModule" : "TouchInputModule";
    // The module's fields under the names older scenes stored them by, which load into the current ones.
    const std::string moduleFields =
        setup.focusedAtStart ? R"(, "m_HorizontalAxis": "Horizontal", "m_VerticalAxis": "Vertical", "m_SubmitButton": "Submit",
                                   "m_CancelButton": "Cancel", "m_InputActionsPerSecond": 10, "m_AllowActivationOnMobileDevice": true)"
                             : "";
    const std::string eventFields = setup.focusedAtStart ? R"(, "initialSelection": "Field")" : "";
    const std::string whiteTexture = WhiteTextureAsset("White", 4, 4);
    std::string scene = std::string(R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll"] } },
  "scenes": [ { "name": "Field",
    "assets": [ )") + ScriptAssetsText({"EventSystem", module, "GraphicRaycaster", "RawImage", "Text", "InputField"}) + ",\n      " +
                        GlyphFontAssets({' ', '*', 'H', 'I'}) + ",\n      " + whiteTexture + R"( ],
    "objects": [
      )" + kCanvasCameraText + R"(,
      { "name": "Events", "components": [ { "class": "Transform" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "EventSystem")" + eventFields + R"( } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": ")" + module + "\"" + moduleFields + R"( } } ] },
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_Children": [ "Field:RectTransform" ] } },
          { "class": "Canvas", "fields": { "m_RenderMode": 0 } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "GraphicRaycaster" } } ] })";
    scene += ",\n      " + UiObject("Field", "Canvas", R"([ "Label:RectTransform" ])", 0, 0, 300, 60,
                                     {{"RawImage", R"("sourceTexture": "White", "color": { "r": 0, "g": 0, "b": 0.5, "a": 1 })"},
                                      {"InputField", std::string(R"("labelText": "Label:ScriptBehaviour", "m_AllowInteraction": true)") + fieldFields}});
    scene += ",\n      " + UiObject("Label", "Field", "", 0, 0, 280, 40,
                                     {{"Text", R"("color": { "r": 1, "g": 1, "b": 0, "a": 1 }, "m_Content": "",
                                                 "m_FontSettings": { "m_Font": "Glyph Font", "m_FontSize": 20, "m_AutoSizeMin": 10,
                                                                     "m_AutoSizeMax": 40, "m_LineHeightScale": 1)" +
                                                     setup.fontSettings + " }"}});
    return scene + " ] } ]\n}";
}

// A screenshot read back with the colour at canvas point (x, y): the canvas is the iphone4's 640 x 960
// pixels, one unit a pixel, (0, 0) at the centre.
struct FieldShot
{
    SceneShot image;
    std::string output;  // the player's output, for failure messages

    std::array<int, 3> At(float x, float y) const
    {
        const int px = static_cast<int>(std::floor(image.width / 2.0f + x));
        const int py = static_cast<int>(std::floor(image.height / 2.0f - y));
        if (image.rgba.empty() || px < 0 || py < 0 || px >= image.width || py >= image.height)
            return {-1, -1, -1};
        const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px))];
        return std::array<int, 3>{p[0], p[1], p[2]};
    }
};

// Builds the scene and plays it headless on the scripted clock with the player options given, writing the
// last of `frames` frames. Fails the test when either program fails.
FieldShot PlayField(TemporaryFolder& folder, const std::string& scene, const std::string& options, int frames)
{
    FieldShot shot;
    folder.WriteFile("field.json", scene);
    const std::string bundle = folder.PathTo("bundle");
    if (!std::filesystem::exists(bundle))
    {
        const SceneRun built = RunSceneCommand(kBuilderProgram + " " + folder.PathTo("field.json") + " " + bundle);
        EXPECT_EQ(0, built.exitCode) << built.output;
        if (built.exitCode != 0)
            return shot;
    }
    const std::string screenshot = folder.PathTo("field.png");
    std::filesystem::remove(screenshot);
    const SceneRun run = PlayHeadless(bundle, folder, "iphone4", std::string("--scripted-clock ") + options + " --frames " +
                                      std::to_string(frames) + " --screenshot " + screenshot);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    shot.image = ReadSceneShot(screenshot);
    shot.output = run.output;
    EXPECT_FALSE(shot.image.rgba.empty()) << run.output;
    return shot;
}

// Canvas point x as a screen point of the iphone4 (two pixels a point, y from the top).
std::string ScreenPoint(float x, float y)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%g,%g", 160.0f + x / 2.0f, 240.0f - y / 2.0f);
    return text;
}

TEST(UIInputFieldScene, ATappedFieldShowsTheTextTypedOnTheHeadlessKeyboard)
{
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
        const SceneRun built = RunSceneCommand(kBuilderProgram + " " + folder.PathTo("field.json") + " " + bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;
        const std::string screenshot = folder.PathTo("field.png");
        // iphone4: 320 x 480 points, 640 x 960 pixels; the canvas centre is screen point (160, 240).
        const SceneRun run = PlayHeadless(bundle, folder, "iphone4", std::string("--scripted-clock --tap 3,160,240 --type 6,'") +
                                          c.typed + "' --frames 9 --screenshot " + screenshot);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        const SceneShot image = ReadSceneShot(screenshot);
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

// The field's colours once focused: the selectable's highlighted tint is 245/255 of the field's half blue.
const std::array<int, 3> kGlyph{255, 255, 0}, kFocusedField{0, 0, 122};
// Glyph places advance 24 units from the label's left edge at -140; a glyph covers the first 16 of them.
float PlaceX(int place)
{
    return -140.0f + 24.0f * static_cast<float>(place);
}

TEST(UIInputFieldScene, APasswordFieldShowsOneMaskGlyphPerCharacter)
{
    TemporaryFolder folder;
    const FieldShot shot = PlayField(folder, FieldScene(R"(, "contentKind": 7, "inputKind": 2)"), "--tap 3,160,240 --type 6,HIH", 9);
    // The mask glyph is the upper half of a block: its upper half shows, its lower half does not.
    for (int place = 0; place < 4; ++place)
    {
        const float x = PlaceX(place) + 8.0f;
        EXPECT_EQ(place < 3 ? kGlyph : kFocusedField, shot.At(x, 15.0f)) << "place " << place;
        EXPECT_EQ(kFocusedField, shot.At(x, 5.0f)) << "place " << place;
    }
}

// Fourteen characters do not fit the 280-unit label (eleven do): typing them keeps the end in view, so the
// first 'H' has scrolled out and the last two characters stand in the tenth and eleventh places.
TEST(UIInputFieldScene, TheWindowScrollsToKeepTheCaretInView)
{
    TemporaryFolder folder;
    const FieldShot shot = PlayField(folder, FieldScene("", {.fontSettings = R"(, "m_WrapHorizontal": 1)"}),
                                     "--tap 3,160,240 --type '6,H           HI'", 9);
    for (int place = 0; place < 12; ++place)
        EXPECT_EQ(place == 9 || place == 10 ? kGlyph : kFocusedField, shot.At(PlaceX(place) + 8.0f, 10.0f)) << "place " << place;
}

// The caret is one unit wide at the end of "HI", 48 units right of the label's left edge, as tall as the
// font size, in the label's colour. With blink rate 2 it shows for 0.25 s from the
// moment the typing (before frame 6) was mirrored in, hides for the next 0.25 s, and so on: frames are
// 1/30 s apart, so each phase lasts seven or eight frames; the frames looked at lie inside the phases.
TEST(UIInputFieldScene, TheCaretBlinksAtItsPositionEveryQuarterSecond)
{
    TemporaryFolder folder;
    const std::string scene = FieldScene(R"(, "hideMobileInput": true, "blinkRate": 2)");
    const float x = PlaceX(2);
    const struct
    {
        int frames;
        bool shown;
    } cases[] = {{7, true}, {12, true}, {17, false}, {24, true}, {32, false}, {39, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frames);
        const FieldShot shot = PlayField(folder, scene, "--tap 3,160,240 --type 6,HI", c.frames);
        const std::array<int, 3> caret = c.shown ? kGlyph : kFocusedField;
        // One unit wide and the font size (20) tall, hanging from the line's cursor height, which this
        // font's generator puts 10 units below the label's top.
        for (float y : {-9.5f, 0.0f, 9.5f})
            EXPECT_EQ(caret, shot.At(x + 0.5f, y)) << y;
        EXPECT_EQ(kFocusedField, shot.At(x - 0.5f, 0.0f));
        EXPECT_EQ(kFocusedField, shot.At(x + 1.5f, 0.0f));
        EXPECT_EQ(kFocusedField, shot.At(x + 0.5f, 10.5f));
        EXPECT_EQ(kFocusedField, shot.At(x + 0.5f, -10.5f));
        // The text itself stays.
        EXPECT_EQ(kGlyph, shot.At(PlaceX(1) + 8.0f, 10.0f));
    }
}

// The field's colour where the label does not reach, and that colour under the selection colour
// (168/255, 206/255, 1) drawn at 192/255.
std::array<int, 3> FieldColour(const FieldShot& shot)
{
    return shot.At(145.0f, 0.0f);
}
bool ShowsSelection(const std::array<int, 3>& seen, const std::array<int, 3>& field)
{
    const float selection[3] = {168.0f, 206.0f, 255.0f}, alpha = 192.0f / 255.0f;
    for (int i = 0; i < 3; ++i)
        if (std::abs(seen[i] - (selection[i] * alpha + field[i] * (1.0f - alpha))) > 3.0f)
            return false;
    return true;
}

// With the field focused from the first frame and editing in place, a press in the left half of the first
// space after "HI" puts the caret before that space, one in its right half after it. The caret is the
// only thing drawn between the glyphs.
TEST(UIInputFieldScene, APressPlacesTheCaretBeforeOrAfterTheCharacterByItsHalf)
{
    TemporaryFolder folder;
    const std::string scene = FieldScene(R"(, "textValue": "HI  H", "hideMobileInput": true, "blinkRate": 0)", {.focusedAtStart = true});
    const struct
    {
        const char* what;
        float pressX;
        float caretX;
    } cases[] = {
        {"left half", PlaceX(2) + 4.0f, PlaceX(2)},
        {"right half", PlaceX(2) + 20.0f, PlaceX(3)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const FieldShot shot = PlayField(folder, scene, "--edit-in-place --tap 6," + ScreenPoint(c.pressX, 10.0f), 9);
        const std::array<int, 3> field = FieldColour(shot);
        std::vector<float> caretColumns;
        for (float cx = PlaceX(1) + 16.0f; cx < PlaceX(4); cx += 1.0f)
        {
            if (shot.At(cx + 0.5f, 5.0f) == kGlyph)
                caretColumns.push_back(cx);
            else
                EXPECT_EQ(field, shot.At(cx + 0.5f, 5.0f)) << "column " << cx;
        }
        EXPECT_EQ(std::vector<float>{c.caretX}, caretColumns);
    }
}

// A press at the start of "HI  H" and a drag to the left half of the second space select the first three
// characters: the selection colour shows where no glyph covers it, up to that space, and not after it.
TEST(UIInputFieldScene, ADragSelectsInTheSelectionColour)
{
    TemporaryFolder folder;
    const std::string scene = FieldScene(R"(, "textValue": "HI  H", "hideMobileInput": true, "blinkRate": 0)", {.focusedAtStart = true});
    // Lands 2 units into the first place and moves 24 units right before each of the next three frames: to
    // 2 units into the fourth place, whose left half puts the selection's end before it.
    const FieldShot shot =
        PlayField(folder, scene, "--edit-in-place --tap 6," + ScreenPoint(PlaceX(0) + 2.0f, 5.0f) + " --hold 4 --move 12,0", 12);
    const std::array<int, 3> field = FieldColour(shot);
    // The glyphs draw over the selection; the gaps after them and the selected space show it.
    EXPECT_EQ(kGlyph, shot.At(PlaceX(0) + 8.0f, 5.0f));
    EXPECT_EQ(kGlyph, shot.At(PlaceX(1) + 8.0f, 5.0f));
    for (int place = 0; place < 3; ++place)
        EXPECT_TRUE(ShowsSelection(shot.At(PlaceX(place) + 20.0f, 5.0f), field)) << "after place " << place;
    EXPECT_TRUE(ShowsSelection(shot.At(PlaceX(2) + 8.0f, 5.0f), field)) << "the selected space";
    EXPECT_EQ(field, shot.At(PlaceX(3) + 8.0f, 5.0f)) << "the space after the selection";
    EXPECT_EQ(kGlyph, shot.At(PlaceX(4) + 8.0f, 5.0f));
    EXPECT_EQ(field, shot.At(PlaceX(4) + 20.0f, 5.0f));
}
}  // namespace inputfieldscene
