// A kit input field under the event camera in the headless player (which reports the phone platform, so
// the field edits through this player's on-screen keyboard): a scripted finger taps the field, text typed
// on the headless keyboard reaches its label, return submits and remembers the value, escape cancels, a
// password shows its mask and is remembered only in the credential store, and with the keyboard's own text
// box hidden the field draws its blinking caret. The label's font is a block font: every letter and digit
// a solid 6 x 8 block, the star a 6 x 3 block at the top, advance 8, at 4 pixels a unit on an iphone4.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kitinput
{
// The sample bundle's description, whose built-in resources (the GUI skin that key events need) the scene takes.
const std::string kInputSample = VORNA_SOURCE_DIR "/tools/databuilder/samples/sample.json";

constexpr double kInputOrthographicSize = 120.0;
// The label's top-left corner in world units; glyph k covers x from its left + 8k + 1 to + 8k + 7.
constexpr double kLabelLeft = -50.0;
constexpr double kLabelTop = 10.0;
const std::vector<int> kBackground = {64, 128, 191};
const std::vector<int> kTyping = {255, 255, 255};
const std::vector<int> kPlaceholder = {127, 127, 127};
const std::vector<int> kCaret = {255, 0, 0};

// The field's own settings go in as they are.
std::string InputSceneText(const nlohmann::json& fieldSettings)
{
    nlohmann::json glyphs = nlohmann::json::array();
    for (char c : std::string("abcdz0123456789*"))
        glyphs.push_back({{"index", static_cast<int>(c)}, {"x", 0}, {"y", 0}, {"width", 6}, {"height", c == '*' ? 3 : 8},
                          {"offsetX", 1}, {"offsetY", 1}, {"advance", 8}, {"channel", 0}});
    const nlohmann::json pixels = std::vector<uint32_t>(64, 0xFFFFFFFFu);
    nlohmann::json assets = {KitScriptAsset("UIPanel"), KitScriptAsset("UIFont"), KitScriptAsset("UILabel"),
                             KitScriptAsset("UICamera"), KitScriptAsset("UIInput")};
    assets.push_back({{"class", "Texture2D"},
                      {"name", "Font Texture"},
                      {"fields",
                       {{"m_Width", 8},
                        {"m_Height", 8},
                        {"m_CompleteImageSize", 256},
                        {"m_TextureFormat", 4},
                        {"m_ImageCount", 1},
                        {"m_TextureDimension", 2},
                        {"m_TextureSettings", {{"m_FilterMode", 0}}},
                        {"image data", {{"uint32", pixels}}}}}});
    assets.push_back(KitMaterialAsset("Font Material", "Font Texture"));
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back(KitCameraObject(kInputOrthographicSize));
    objects.push_back({{"name", "Block Font"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UIFont"},
                            {"mMat", "Font Material"},
                            {"mFont", {{"charSize", 10}, {"baseOffset", 0}, {"texWidth", 8}, {"texHeight", 8}, {"glyphs", glyphs}}}}}}}}});
    objects.push_back({{"name", "UI"},
                       {"components",
                        {{{"class", "Transform"},
                          {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Children", {"Field:Transform"}}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIPanel"}, {"mDepth", 0}, {"mClipping", 0}}}}}}});
    nlohmann::json field = {{"m_Script", "UIInput"}, {"label", "Label:ScriptBehaviour"}};
    field.update(fieldSettings);
    objects.push_back(
        {{"name", "Field"},
         {"components",
          {{{"class", "Transform"},
            {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Father", "UI:Transform"}, {"m_Children", {"Label:Transform"}}}}},
           {{"class", "BoxCollider"},
            {"fields", {{"m_Size", {{"x", 100}, {"y", 20}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
           {{"class", "ScriptBehaviour"}, {"fields", field}}}}});
    objects.push_back(
        {{"name", "Label"},
         {"components",
          {{{"class", "Transform"},
            {"fields", {{"m_LocalPosition", {{"x", kLabelLeft}, {"y", kLabelTop}, {"z", 0}}}, {"m_Father", "Field:Transform"}}}},
           {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UILabel"}, {"mBitmapFont", "Block Font:ScriptBehaviour"}, {"mText", "zz"}, {"mFontSize", 10},
              {"mColor", SceneColour(0.5, 0.5, 0.5)}, {"mPivot", 0}, {"mWidth", 100}, {"mHeight", 20}, {"mDepth", 0},
              {"mMaxLines", 1}}}}}}});
    std::ifstream sample(kInputSample);
    const nlohmann::json builtins = nlohmann::json::parse(sample)["builtins"];
    const nlohmann::json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "Kiru.dll"}}}}}},
        {"builtins", builtins},
        {"scenes", {{{"name", "Kit Input"}, {"assets", assets}, {"objects", objects}}}}};
    return description.dump(1);
}

struct InputShot : SceneShot
{
    // The RGB at world point (x, y) of the orthographic camera.
    std::vector<int> At(double x, double y) const
    {
        const double scale = height / (2.0 * kInputOrthographicSize);
        const size_t px = static_cast<size_t>(std::floor(width / 2.0 + x * scale));
        const size_t py = static_cast<size_t>(std::floor(height / 2.0 - y * scale));
        const uint8_t* p = &rgba[4 * (py * static_cast<size_t>(width) + px)];
        return {p[0], p[1], p[2]};
    }
    // The middle of glyph place k, high or low in its block.
    std::vector<int> Glyph(int k, bool high = true) const
    {
        return At(kLabelLeft + 8 * k + 4, high ? kLabelTop - 2 : kLabelTop - 7);
    }
};

InputShot ReadInputShot(const std::string& path)
{
    return InputShot{ReadSceneShot(path)};
}

std::string InputFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class KitInputScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
    }
    void Build(const nlohmann::json& fieldSettings)
    {
        folder.WriteFile("input.json", InputSceneText(fieldSettings));
        const SceneRun built = RunSceneCommand(kBuilderProgram + " " + folder.PathTo("input.json") + " " + Bundle());
        ASSERT_EQ(0, built.exitCode) << built.output;
    }
    std::string Bundle() const { return folder.PathTo("bundle"); }
    // Plays the frames with the options (taps, typing, keys) and reads the last frame's screenshot.
    InputShot Play(int frames, const std::string& options, const std::string& container)
    {
        const std::string screenshot = folder.PathTo("shot-" + std::to_string(++runs) + ".png");
        const SceneRun played = RunSceneCommand(kPlayerProgram + " --bundle " + Bundle() + " --container " + container +
                                                " --device iphone4 --headless --scripted-clock " + options + " --frames " +
                                                std::to_string(frames) + " --screenshot " + screenshot);
        EXPECT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        InputShot shot = ReadInputShot(screenshot);
        EXPECT_FALSE(shot.rgba.empty()) << played.output;
        return shot;
    }

    TemporaryFolder folder;
    int runs = 0;
};

// iphone4: 320 x 480 points; the field lies at the screen centre.
const std::string kTapField = "--tap 3,160,240 ";

TEST_F(KitInputScene, TypedTextIsMirroredAndRememberedOnDoneButNotOnCancel)
{
    Build({{"prefsKey", "player name"}, {"inputKind", 0}});
    const InputShot before = Play(2, "", folder.PathTo("untouched"));
    if (before.rgba.empty())
        return;
    EXPECT_EQ(before.Glyph(0), kPlaceholder) << "the placeholder in the label's own colour";
    EXPECT_EQ(before.Glyph(1), kPlaceholder);
    EXPECT_EQ(before.Glyph(2), kBackground);

    // While the keyboard is up the label mirrors its text.
    const InputShot editing = Play(7, kTapField + "--type 6,ab1", folder.PathTo("editing"));
    if (editing.rgba.empty())
        return;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(editing.Glyph(k), kTyping) << "place " << k;
    EXPECT_EQ(editing.Glyph(3), kBackground);

    for (const bool cancel : {false, true})
    {
        SCOPED_TRACE(cancel ? "cancelled" : "done");
        const std::string container = folder.PathTo(cancel ? "cancel-container" : "done-container");
        // A cancelled keyboard hands back the text it opened with, and the field shows that again.
        const InputShot ended =
            Play(12, kTapField + "--type 6,ab1 --key 8," + std::string(cancel ? "escape" : "return"), container);
        if (ended.rgba.empty())
            return;
        EXPECT_EQ(ended.Glyph(0), cancel ? kPlaceholder : kTyping);
        EXPECT_EQ(ended.Glyph(2), cancel ? kBackground : kTyping);

        // A new start: a submitted value comes back from the preferences, a cancelled one does not.
        const InputShot restarted = Play(3, "", container);
        if (restarted.rgba.empty())
            return;
        EXPECT_EQ(restarted.Glyph(0), cancel ? kPlaceholder : kTyping);
        EXPECT_EQ(restarted.Glyph(2), cancel ? kBackground : kTyping);
        const std::string preferences = InputFileText(container + "/Library/Preferences/preferences.json");
        EXPECT_EQ(preferences.find("ab1") != std::string::npos, !cancel) << preferences;
    }
}

TEST_F(KitInputScene, APasswordShowsItsMaskAndIsRememberedOnlyInTheCredentialStore)
{
    Build({{"prefsKey", "player password"}, {"inputKind", 2}});
    const std::string container = folder.PathTo("container");
    for (const std::string& options : {kTapField + "--type 6,abc --key 8,return", std::string()})
    {
        SCOPED_TRACE(options.empty() ? "after a restart" : "typed");
        const InputShot shot = Play(12, options, container);
        if (shot.rgba.empty())
            return;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(shot.Glyph(k, true), kTyping) << "the star's block, place " << k;
            EXPECT_EQ(shot.Glyph(k, false), kBackground) << "below the star, place " << k;
        }
        EXPECT_EQ(shot.Glyph(3), kBackground);
    }
    const std::string credentials = container + "/Library/Credentials/credentials.json";
    EXPECT_NE(InputFileText(credentials).find("abc"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(credentials).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(InputFileText(container + "/Library/Preferences/preferences.json").find("abc"), std::string::npos);
}

TEST_F(KitInputScene, WithTheKeyboardTextBoxHiddenTheFieldDrawsABlinkingCaret)
{
    Build({{"hideKeyboardInput", true}, {"caretColor", SceneColour(1, 0, 0)}});
    const std::string container = folder.PathTo("container");
    // The text arrives in frame 6 and restarts the blink. The scripted clock steps 1/30 s a frame: the caret
    // shows until the first frame past half a second (frame 21), hides until the next such frame (38), shows
    // again.
    struct Moment
    {
        int frame;
        bool shown;
    } moments[] = {{12, true}, {30, false}, {45, true}};
    for (const Moment& m : moments)
    {
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        const InputShot shot = Play(m.frame, kTapField + "--type 6,ab", container);
        if (shot.rgba.empty())
            return;
        EXPECT_EQ(shot.Glyph(0), kTyping);
        EXPECT_EQ(shot.Glyph(1), kTyping);
        // The caret stands after the second glyph, two units wide around x = 16.
        EXPECT_EQ(shot.At(kLabelLeft + 16.5, kLabelTop - 5), m.shown ? kCaret : kBackground);
        EXPECT_EQ(shot.Glyph(2), kBackground);
    }
}
}  // namespace kitinput
