// The kit's popup list in the headless player: a wide black button opens a drop-down of three block-font
// items ("A", "BB", "CCC") on a red background with a green highlight. Scripted taps and keys and
// screenshots show where the list opens, which row is highlighted, the chosen item in a label, and the
// list gone after escape.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kitpopup
{
const std::string kPopupTextSample = VORNA_SOURCE_DIR "/tools/databuilder/samples/kittext.json";

constexpr double kPopupOrthographicSize = 100.0;
const std::vector<int> kBackgroundRgb = {255, 0, 0};
const std::vector<int> kHighlightRgb = {0, 255, 0};
const std::vector<int> kWhiteRgb = {255, 255, 255};

// A popup list under "UI" at height y: its black 100 x 20 back, its collider, and the list in white on red
// with a green highlight, of the block font, with `fields` (its sprite, place, items, ...) added.
nlohmann::json PopupListObject(const std::string& name, const nlohmann::json& y, const nlohmann::json& fields)
{
    nlohmann::json list = {{"m_Script", "UIPopupList"}, {"atlas", "White Atlas:ScriptBehaviour"},
                           {"bitmapFont", "Block Font:ScriptBehaviour"}, {"fontSize", 10}, {"backgroundSprite", "w"},
                           {"textColor", SceneColour(1, 1, 1)}, {"backgroundColor", SceneColour(1, 0, 0)},
                           {"highlightColor", SceneColour(0, 1, 0)}, {"isAnimated", false}};
    list.update(fields);
    return {{"name", name},
            {"components",
             {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", y}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
              {{"class", "BoxCollider"}, {"fields", {{"m_Size", {{"x", 100}, {"y", 20}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
              {{"class", "ScriptBehaviour"},
               {"fields",
                {{"m_Script", "UISpriteWidget"}, {"atlas", "White Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
                 {"mColor", SceneColour(0, 0, 0)}, {"mWidth", 100}, {"mHeight", 20}, {"mDepth", 1}}}},
              {{"class", "ScriptBehaviour"}, {"fields", list}}}}};
}

struct PopupSetup;
std::string PopupSceneText(const PopupSetup& setup);

// What a popup scene holds besides the popup and its "Choice" label.
struct PopupSetup
{
    int position = 2;
    double y = 0;
    std::vector<std::string> items = {"A", "BB", "CCC"};
    // A localization table (a "Localization" text resource) the items are keys of.
    std::string localizationTable;
    // A text log at (10, 90) the popup's change list adds each new value to.
    bool changeLog = false;
    // A property binding turning the event camera's keyboard back on once every object is awake.
    bool keysOn = false;
    std::string highlightSprite = "w";
    // A second popup at (0, -60), opening below, that chooses the language among the table's.
    bool languageChooser = false;
};

// The text sample's camera, block font and its texture, with a white-sprite atlas, a 100 x 20 popup at the
// x centre and height `y` placed `position` (0 automatic, 1 above, 2 below) and a "Choice" label at
// (-50, 80) the popup shows its value in.
std::string PopupSceneText(int position, double y)
{
    PopupSetup setup;
    setup.position = position;
    setup.y = y;
    return PopupSceneText(setup);
}

std::string PopupSceneText(const PopupSetup& setup)
{
    const int position = setup.position;
    const double y = setup.y;
    std::ifstream file(kPopupTextSample);
    const nlohmann::json sample = nlohmann::json::parse(file);
    const nlohmann::json& sampleScene = sample["scenes"][0];
    nlohmann::json assets = {KitScriptAsset("UIPanel"),     KitScriptAsset("UISpriteAtlas"), KitScriptAsset("UISpriteWidget"),
                             KitScriptAsset("UICamera"),    KitScriptAsset("UIFont"),        KitScriptAsset("UILabel"),
                             KitScriptAsset("UIPopupList"),  KitScriptAsset("UITextLog"),      KitScriptAsset("PropertyBinding"), KitScriptAsset("UILanguageSelection"), KitScriptAsset("UIRootScaler")};
    for (const nlohmann::json& asset : sampleScene["assets"])
        if (asset["name"] == "Font Texture" || asset["name"] == "Font Material")
            assets.push_back(asset);
    AddKitWhiteAssets(assets);
    const nlohmann::json atlasSprites = KitWhiteAtlasSprites();
    nlohmann::json objects = nlohmann::json::array();
    for (const nlohmann::json& object : sampleScene["objects"])
        if (object["name"] == "Main Camera" || object["name"] == "Block Font")
            objects.push_back(object);
    objects[0]["components"].push_back({{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UICamera"}}}});
    // On the phone the event camera's Awake switches keys off; the binding copies its enabled flag onto its
    // keyboard flag at Start, after every Awake, as a scene without code of its own can.
    if (setup.keysOn)
        objects[0]["components"].push_back(
            {{"class", "ScriptBehaviour"},
             {"fields",
              {{"m_Script", "PropertyBinding"},
               {"source", {{"mTarget", "Main Camera:ScriptBehaviour"}, {"mName", "enabled"}}},
               {"target", {{"mTarget", "Main Camera:ScriptBehaviour"}, {"mName", "acceptKeyboard"}}},
               {"direction", 0},
               {"update", 0}}}});
    objects.push_back({{"name", "White Atlas"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UISpriteAtlas"}, {"material", "White Material"}, {"pixelSize", 1}, {"sprites", atlasSprites}}}}}}});
    nlohmann::json children = {"Popup:Transform", "Choice:Transform", "Log:Transform"};
    if (setup.languageChooser)
    {
        children.push_back("Languages:Transform");
        nlohmann::json languages = PopupListObject("Languages", -60, {{"highlightSprite", "w"}, {"position", 2}});
        languages["components"].push_back({{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UILanguageSelection"}}}});
        objects.push_back(languages);
    }
    objects.push_back({{"name", "UI"},
                       {"components",
                        {{{"class", "Transform"},
                          {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Children", children}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIPanel"}, {"mDepth", 0}, {"mClipping", 0}}}}}}});
    if (setup.languageChooser)
    {
        // A language change reaches the widgets through the interface roots: "UI" becomes one, 200 design
        // units high, seen by the camera through size 1, so that the units on the screen stay the same.
        objects.back()["components"].push_back(
            {{"class", "ScriptBehaviour"},
             {"fields",
              {{"m_Script", "UIRootScaler"}, {"scalingMode", 1}, {"designWidth", 133}, {"designHeight", 200},
               {"matchWidth", false}, {"matchHeight", true}}}});
        for (nlohmann::json& component : objects[0]["components"])
            if (component["class"] == "Camera")
                component["fields"]["orthographic size"] = 1;
    }
    objects.push_back({{"name", "Choice"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", -50}, {"y", 80}, {"z", 0}}}, {"m_Father", "UI:Transform"}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UILabel"}, {"mBitmapFont", "Block Font:ScriptBehaviour"}, {"mText", ""}, {"mFontSize", 10},
                            {"mColor", SceneColour(1, 1, 1)}, {"mPivot", 0}, {"mWidth", 40}, {"mHeight", 12}, {"mDepth", 0}}}}}}});
    // Each change adds the popup's value to the log.
    nlohmann::json changes = nlohmann::json::array();
    if (setup.changeLog)
        changes.push_back({{"target", "Log:ScriptBehaviour"},
                           {"methodName", "Add"},
                           {"parameters", {{{"source", "Popup:ScriptBehaviour:2"}, {"memberName", "value"}}}},
                           {"runOnce", false}});
    objects.push_back({{"name", "Log"},
                       {"components",
                        {{{"class", "Transform"},
                          {"fields",
                           {{"m_LocalPosition", {{"x", 10}, {"y", 90}, {"z", 0}}}, {"m_Father", "UI:Transform"}, {"m_Children", {"Log Text:Transform"}}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UITextLog"}}}}}}});
    objects.push_back({{"name", "Log Text"},
                       {"components",
                        {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Father", "Log:Transform"}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UILabel"}, {"mBitmapFont", "Block Font:ScriptBehaviour"}, {"mText", ""}, {"mFontSize", 10},
                            {"mColor", SceneColour(1, 1, 1)}, {"mPivot", 0}, {"mWidth", 50}, {"mHeight", 40}, {"mDepth", 0}}}}}}});
    objects.push_back(PopupListObject("Popup", y,
                                      {{"highlightSprite", setup.highlightSprite}, {"position", position}, {"items", setup.items},
                                       {"isLocalized", !setup.localizationTable.empty()}, {"onChange", changes},
                                       {"textLabel", "Choice:ScriptBehaviour"}}));
    nlohmann::json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "Kiru.dll"}}}}}},
        {"scenes", {{{"name", "Kit Popup"}, {"assets", assets}, {"objects", objects}}}}};
    if (!setup.localizationTable.empty())
        description["resources"] = {{{"path", "Localization"},
                                     {"class", "TextAsset"},
                                     {"name", "Localization"},
                                     {"fields", {{"m_Script", setup.localizationTable}}}}};
    return description.dump(1);
}

// The RGB of the screenshot at world point (x, y) of the orthographic camera; empty when unreadable.
std::vector<int> PopupPixel(const std::string& path, double x, double y)
{
    return ScenePixel(path, x, y, kPopupOrthographicSize);
}

// How many glyph blocks the "Choice" label shows, counted from the left.
int ChoiceGlyphs(const std::string& path)
{
    int shown = 0;
    while (shown < 4 && PopupPixel(path, -50 + 8.0 * shown + 4.0, 80 - 5.0) == kWhiteRgb)
        ++shown;
    return shown;
}

struct PopupRun
{
    const char* what;
    int position;
    double y;           // the popup's height in the view, which runs from -100 to 100
    bool placedAbove;   // where the list is expected
    const char* input;  // scripted input after the tap on the popup before frame 3
    int frames;
    // The expected colours of the first, second and third item row (right of the text), and a point on
    // either side of the popup beyond the list's reach.
    std::vector<std::vector<int>> rows;
    std::vector<int> above;
    std::vector<int> below;
    int choiceGlyphs;
};

class KitPopupScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
    }

    void Play(const PopupRun& run)
    {
        SCOPED_TRACE(run.what);
        TemporaryFolder folder;
        const std::string bundle = folder.PathTo("bundle");
        const SceneRun built = BuildSceneBundle(folder, PopupSceneText(run.position, run.y), bundle);
        ASSERT_EQ(0, built.exitCode) << built.output;
        const std::string screenshot = folder.PathTo("shot.png");
        const SceneRun played = PlayHeadless(bundle, folder, "iphone4", "--scripted-clock --tap 3,160," +
                                             std::to_string(240.0 - run.y * 2.4) + " --hold 2 " + run.input + " --frames " +
                                             std::to_string(run.frames) + " --screenshot " + screenshot);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        // Rows are 14 units apart (10 for the text, 4 of padding) from 4 below the drop-down's top.
        const double top = run.y + (run.placedAbove ? 10 + 4 + 3 * 14 : -10);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(run.rows[static_cast<size_t>(row)], PopupPixel(screenshot, 30, top - 4 - 14 * row - 5)) << "row " << row;
        EXPECT_EQ(run.above, PopupPixel(screenshot, 30, run.y + (run.placedAbove ? 70 : 20))) << "above the popup";
        EXPECT_EQ(run.below, PopupPixel(screenshot, 30, run.y - (run.placedAbove ? 20 : 70))) << "below the popup";
        EXPECT_EQ(run.choiceGlyphs, ChoiceGlyphs(screenshot)) << "the chosen item's length";
    }
};

const std::vector<std::vector<int>> kFirstHighlighted = {kHighlightRgb, kBackgroundRgb, kBackgroundRgb};

// Automatic placement opens the list above a popup in the lower half of the event camera's view and
// below one in the upper half (the centre counts as upper).
TEST_F(KitPopupScene, ATapOpensTheListBelowOrAboveAsPlaced)
{
    const PopupRun runs[] = {
        {"below", 2, 0, false, "", 20, kFirstHighlighted, kKitClearRgb, kKitClearRgb, 1},
        {"above", 1, 0, true, "", 20, kFirstHighlighted, kKitClearRgb, kKitClearRgb, 1},
        {"automatic, upper half", 0, 0, false, "", 20, kFirstHighlighted, kKitClearRgb, kKitClearRgb, 1},
        {"automatic, lower half", 0, -30, true, "", 20, kFirstHighlighted, kKitClearRgb, kKitClearRgb, 1},
    };
    for (const PopupRun& run : runs)
        Play(run);
}

// Escape reaches the open list through the event camera's selection (the cancel key is polled on every
// platform) and closes it; the choice stays. The arrow keys are not polled on the phone, so the player
// cannot move the highlight by key.
TEST_F(KitPopupScene, EscapeClosesTheOpenListAndKeepsTheChoice)
{
    const std::vector<int> clear = kKitClearRgb;
    Play({"escape", 2, 0, false, "--key 8,escape", 30, {clear, clear, clear}, kKitClearRgb, kKitClearRgb, 1});
}
// The number of white glyph runs across the row of text whose middle is at height y, left to right.
int PopupRowGlyphs(const std::string& path, double y)
{
    int runs = 0;
    bool inRun = false;
    for (double x = -60; x <= 60; x += 0.5)
    {
        const bool white = PopupPixel(path, x, y) == kWhiteRgb;
        if (white && !inRun)
            ++runs;
        inRun = white;
    }
    return runs;
}

// The number of glyph blocks on line `line` of the change log, from the left.
int PopupLogGlyphs(const std::string& path, int line)
{
    int shown = 0;
    while (shown < 6 && PopupPixel(path, 10 + 8.0 * shown + 4.0, 90 - 10.0 * line - 5.0) == kWhiteRgb)
        ++shown;
    return shown;
}

// The screen point (y from the top) of world point (x, y) on the iphone4's 320 x 480 points.
std::string PopupTapAt(int frame, double x, double y)
{
    return std::to_string(frame) + "," + std::to_string(160.0 + x * 2.4) + "," + std::to_string(240.0 - y * 2.4);
}

// Builds the scene and plays it for `frames` frames with the scripted input; the screenshot of the last
// frame, empty when the run failed.
std::string PlayPopup(const TemporaryFolder& folder, const PopupSetup& setup, const std::string& input, int frames,
                      std::string* output = nullptr)
{
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, PopupSceneText(setup), bundle);
    EXPECT_EQ(0, built.exitCode) << built.output;
    if (built.exitCode != 0)
        return "";
    const std::string screenshot = folder.PathTo("shot.png");
    std::filesystem::remove(screenshot);
    const SceneRun played = PlayHeadless(bundle, folder, "iphone4", std::string("--scripted-clock ") + input + " --frames " +
                                         std::to_string(frames) + " --screenshot " + screenshot);
    EXPECT_EQ(0, played.exitCode) << played.output;
    EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
    if (output != nullptr)
        *output = played.output;
    return played.exitCode == 0 ? screenshot : "";
}

// Row middles of the list opened below a popup at height 0: 14 units apart from 4 below the popup's
// bottom edge, the text 5 below a row's top.
double PopupRowMiddle(int row)
{
    return -10 - 4 - 14.0 * row - 5;
}

// A tap opens the list, a press on the third item chooses it: the label shows it, the change log gets it
// once (after the first item chosen at start), and the item's release closes the list. A second tap on the
// popup while the list is open closes it without a change.
TEST_F(KitPopupScene, PressingAnItemChoosesItOnceAndASecondTapOnThePopupCloses)
{
    PopupSetup setup;
    setup.changeLog = true;
    {
        SCOPED_TRACE("an item pressed");
        TemporaryFolder folder;
        const std::string shot =
            PlayPopup(folder, setup, "--tap " + PopupTapAt(3, 0, 0) + " --tap " + PopupTapAt(10, -40, PopupRowMiddle(2)), 20);
        ASSERT_FALSE(shot.empty());
        EXPECT_EQ(3, ChoiceGlyphs(shot)) << "the label shows CCC";
        EXPECT_EQ(1, PopupLogGlyphs(shot, 0)) << "A, chosen at start";
        EXPECT_EQ(3, PopupLogGlyphs(shot, 1)) << "CCC, once";
        EXPECT_EQ(0, PopupLogGlyphs(shot, 2)) << "nothing more";
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(kKitClearRgb, PopupPixel(shot, 30, PopupRowMiddle(row))) << "the list is closed, row " << row;
    }
    struct Run
    {
        const char* what;
        int secondTap;  // 0: none
        bool open;
    };
    const Run runs[] = {{"one tap", 0, true}, {"a second tap", 10, false}};
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        TemporaryFolder folder;
        std::string input = "--tap " + PopupTapAt(3, 0, 0);
        if (run.secondTap != 0)
            input += " --tap " + PopupTapAt(run.secondTap, 20, 0);
        const std::string shot = PlayPopup(folder, setup, input, 20);
        ASSERT_FALSE(shot.empty());
        EXPECT_EQ(run.open ? kHighlightRgb : kKitClearRgb, PopupPixel(shot, 30, PopupRowMiddle(0)));
        EXPECT_EQ(run.open ? kBackgroundRgb : kKitClearRgb, PopupPixel(shot, 30, PopupRowMiddle(2)));
        EXPECT_EQ(1, ChoiceGlyphs(shot));
        EXPECT_EQ(1, PopupLogGlyphs(shot, 0));
        EXPECT_EQ(0, PopupLogGlyphs(shot, 1)) << "no change";
    }
}

// Localized items are keys of the bundle's table: the rows and the label show the texts of the first
// language, not the keys (the font has no glyphs for the keys' letters).
TEST_F(KitPopupScene, LocalizedItemsShowTheTextsOfTheirKeys)
{
    PopupSetup setup;
    setup.items = {"x", "y", "z"};
    setup.localizationTable = "KEY,English,Other\nx,DDDD,A\ny,D,A\nz,DD,A\n";
    TemporaryFolder folder;
    const std::string shot = PlayPopup(folder, setup, "--tap " + PopupTapAt(3, 0, 0), 20);
    ASSERT_FALSE(shot.empty());
    const int expected[] = {4, 1, 2};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(expected[row], PopupRowGlyphs(shot, PopupRowMiddle(row))) << "row " << row;
    EXPECT_EQ(4, ChoiceGlyphs(shot)) << "the label shows the first item's text";
}

// The down arrow moves the open list's highlight to the second item and chooses it, once the scene turns the
// event camera's keyboard back on after its Awake; on the phone's default the key never reaches the list.
TEST_F(KitPopupScene, TheDownArrowChoosesTheSecondItemWhenTheSceneTakesKeys)
{
    struct Run
    {
        const char* what;
        bool keysOn;
        int highlightedRow;
        int choiceGlyphs;
    };
    const Run runs[] = {{"keys on", true, 1, 2}, {"the phone's default", false, 0, 1}};
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        PopupSetup setup;
        setup.changeLog = true;
        setup.keysOn = run.keysOn;
        TemporaryFolder folder;
        const std::string shot = PlayPopup(folder, setup, "--tap " + PopupTapAt(3, 0, 0) + " --hold 2 --key 8,down", 20);
        ASSERT_FALSE(shot.empty());
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(row == run.highlightedRow ? kHighlightRgb : kBackgroundRgb, PopupPixel(shot, 30, PopupRowMiddle(row))) << "row " << row;
        EXPECT_EQ(run.choiceGlyphs, ChoiceGlyphs(shot));
        EXPECT_EQ(run.choiceGlyphs, PopupLogGlyphs(shot, run.keysOn ? 1 : 0)) << "the last change";
    }
}

// A highlight sprite missing from the atlas: the tapped popup's drop-down stays open as far as it was
// built, its background without highlight or items, and nothing is logged about it. The choice made at
// start stays.
TEST_F(KitPopupScene, AMissingHighlightSpriteLeavesThePartlyBuiltListOpen)
{
    PopupSetup setup;
    setup.highlightSprite = "Missing Glow";
    TemporaryFolder folder;
    std::string output;
    const std::string shot = PlayPopup(folder, setup, "--tap " + PopupTapAt(3, 0, 0), 20, &output);
    ASSERT_FALSE(shot.empty());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(kBackgroundRgb, PopupPixel(shot, 30, PopupRowMiddle(row))) << "row " << row;
    EXPECT_EQ(1, ChoiceGlyphs(shot));
    EXPECT_EQ(output.find("Missing Glow"), std::string::npos) << output;
}

// The language chooser lists the table's languages; picking the second one switches the language, the
// interface root passes the change on, and the localized popup tells its label again in the new language
// ("A" where the first language has "DDDD"), as its open list then does.
TEST_F(KitPopupScene, PickingAnotherLanguageRetellsTheLocalizedChoice)
{
    PopupSetup setup;
    setup.items = {"x", "y", "z"};
    setup.localizationTable = "KEY,English,Other\nx,DDDD,A\ny,D,AA\nz,DD,AAA\n";
    setup.languageChooser = true;
    struct Run
    {
        const char* what;
        std::string input;
        int choiceGlyphs;
        std::vector<int> rows;  // glyphs on the main popup's rows, when it is opened last
    };
    const Run runs[] = {
        {"the first language", "--tap " + PopupTapAt(3, 0, 0), 4, {4, 1, 2}},
        {"the second language picked",
         "--tap " + PopupTapAt(3, 0, -60) + " --tap " + PopupTapAt(10, -40, -60 + PopupRowMiddle(1)) + " --tap " + PopupTapAt(16, 0, 0), 1,
         {1, 2, 3}},
    };
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        TemporaryFolder folder;
        const std::string shot = PlayPopup(folder, setup, run.input, 24);
        ASSERT_FALSE(shot.empty());
        EXPECT_EQ(run.choiceGlyphs, ChoiceGlyphs(shot));
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(run.rows[static_cast<size_t>(row)], PopupRowGlyphs(shot, PopupRowMiddle(row))) << "row " << row;
    }
}
}  // namespace kitpopup
