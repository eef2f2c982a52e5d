// Kit lists in the headless player, driven by one scripted finger per run: a vertical list in a clipping panel
// follows the finger, coasts after the release, springs back when pulled past its top and stays cut at the clip
// edge; its scroll bar follows the list and a tap on the bar's track moves the list; a clicked item is centred;
// a slider tapped at a point takes the stepped value there and tells its change list once; text logs show the
// lines of their entries; the mouse wheel scrolls the list under the pointer; a swipe turns a grid-ordered pager
// by one page. Every expected pixel is computed from the scene below and the screenshot's size.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kitlist
{
using nlohmann::json;


// One unit is one point on every device: the camera shows the screen's height in points.
constexpr double kListOrthographicSize = 333.5;
constexpr const char* kListDevice = "iphone6";
constexpr double kListPointsWide = 375.0;

using Rgb = std::array<int, 3>;
const Rgb kListBackground = {64, 128, 191};
const Rgb kItemColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0},
                            {255, 0, 255}, {0, 255, 255}, {255, 255, 255}, {0, 0, 0}};
constexpr int kItemCount = 8;
constexpr double kItemHeight = 50.0;
// The clip window is 200 x 200 at the origin; item i is centred at y = 75 - 50 i, so the list starts flush
// with the window's top and is 400 units tall.
constexpr double kWindowHalf = 100.0;
const Rgb kTrackColour = {40, 40, 40};
const Rgb kThumbColour = {255, 128, 0};
const Rgb kFillColour = {255, 255, 0};
const Rgb kGlyphColour = {255, 255, 255};
// The pager's window is centred at this height; its pages are 100 apart and a swipe longer than the threshold (in
// screen pixels) turns one page.
constexpr double kPagerY = 165.0;
constexpr double kPageSpacing = 100.0;
constexpr double kPageThreshold = 30.0;

json ListScript(const std::string& name)
{
    return {{"class", "ScriptAsset"},
            {"name", name},
            {"fields", {{"m_ClassName", name}, {"m_Namespace", ""}, {"m_AssemblyName", "Kiru.dll"}}}};
}

json ListColour(const Rgb& rgb)
{
    return {{"r", rgb[0] / 255.0}, {"g", rgb[1] / 255.0}, {"b", rgb[2] / 255.0}, {"a", 1}};
}

json ListVector(double x, double y, double z = 0)
{
    return {{"x", x}, {"y", y}, {"z", z}};
}

json ListTransform(double x, double y, const std::string& father, const std::vector<std::string>& children = {})
{
    json fields = {{"m_LocalPosition", ListVector(x, y)}};
    if (!father.empty())
        fields["m_Father"] = father + ":Transform";
    if (!children.empty())
    {
        json list = json::array();
        for (const std::string& child : children)
            list.push_back(child + ":Transform");
        fields["m_Children"] = list;
    }
    return {{"class", "Transform"}, {"fields", fields}};
}

json ListSprite(const Rgb& colour, int width, int height, int depth)
{
    return {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
              {"mColor", ListColour(colour)}, {"mWidth", width}, {"mHeight", height}, {"mDepth", depth}}}};
}

json ListBox(double width, double height)
{
    return {{"class", "BoxCollider"}, {"fields", {{"m_Size", ListVector(width, height, 1)}, {"m_Center", ListVector(0, 0)}}}};
}

json ListLabel(int pivot, int width, int height)
{
    return {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UILabel"}, {"mBitmapFont", "Block Font:ScriptBehaviour"}, {"mText", ""}, {"mFontSize", 10},
              {"mColor", ListColour(kGlyphColour)}, {"mPivot", pivot}, {"mWidth", width}, {"mHeight", height},
              {"mDepth", 0}}}};
}

// An entry of a change or click list calling the target's method, with one argument read from a member.
json ListCall(const std::string& target, const std::string& method, const std::string& source = "",
              const std::string& member = "")
{
    json call = {{"target", target}, {"methodName", method}, {"parameters", json::array()}, {"runOnce", false}};
    if (!source.empty())
        call["parameters"].push_back({{"source", source}, {"memberName", member}});
    return call;
}

// The names of the objects whose names the feed button adds to the logs: A, AA, ..., AAAAA.
std::string ListLineName(int length)
{
    return std::string(static_cast<size_t>(length), 'A');
}

std::string ListSceneText()
{
    constexpr int kCell = 8;
    json assets = json::array();
    for (const char* script : {"UIPanel", "UISpriteAtlas", "UISpriteWidget", "UICamera", "UIScrollView", "UIDragScrollView",
                               "UIScroller", "UISlider", "UIEventRelay", "SpringPanel", "UICenterScrollViewOnClick", "UIFont", "UILabel", "UITextLog",
                               "UIButton", "TweenColor", "UIGrid", "UICenterScrollViewOnChild"})
        assets.push_back(ListScript(script));
    AddKitWhiteAssets(assets, kCell);

    json objects = json::array();
    objects.push_back({{"name", "Main Camera"},
                       {"components",
                        {ListTransform(0, 0, ""),
                         {{"class", "Camera"},
                          {"fields",
                           {{"m_ClearFlags", 2},
                            {"m_BackGroundColor", ListColour(kListBackground)},
                            {"orthographic", true},
                            {"orthographic size", kListOrthographicSize}}}},
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UICamera"}}}}}}});
    objects.back()["components"][0]["fields"]["m_LocalPosition"] = ListVector(0, 0, -10);
    objects.push_back({{"name", "Atlas"},
                       {"components",
                        {ListTransform(0, 0, ""),
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UISpriteAtlas"}, {"material", "White Material"}, {"pixelSize", 1},
                            {"sprites",
                             {{{"name", "w"}, {"x", 0}, {"y", 0}, {"width", kCell}, {"height", kCell}, {"borderLeft", 0},
                               {"borderRight", 0}, {"borderTop", 0}, {"borderBottom", 0}, {"paddingLeft", 0},
                               {"paddingRight", 0}, {"paddingTop", 0}, {"paddingBottom", 0}}}}}}}}}});
    // Every glyph is a solid 6 x 8 block at (1, 1) in a 10-unit line, 8 units apart.
    json glyphs = json::array();
    for (char c : std::string("A0123456789%"))
        glyphs.push_back({{"index", static_cast<int>(c)}, {"x", 0}, {"y", 0}, {"width", 6}, {"height", 8}, {"offsetX", 1},
                          {"offsetY", 1}, {"advance", 8}, {"channel", 0}});
    objects.push_back({{"name", "Block Font"},
                       {"components",
                        {ListTransform(0, 0, ""),
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UIFont"},
                            {"mMat", "White Material"},
                            {"mFont", {{"charSize", 10}, {"baseOffset", 0}, {"texWidth", kCell}, {"texHeight", kCell}, {"glyphs", glyphs}}}}}}}}});

    std::vector<std::string> rootChildren = {"List", "Bar", "Slider", "Readout", "Slider Log", "Feed", "Log", "Mini Log", "Pager"};
    objects.push_back({{"name", "UI"},
                       {"components",
                        {ListTransform(0, 0, "", rootChildren),
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIPanel"}, {"mDepth", 0}, {"mClipping", 0}}}}}}});

    // The list: a soft-clipping panel without softness, its scroll view and the items.
    std::vector<std::string> items;
    for (int i = 0; i < kItemCount; ++i)
        items.push_back("Item " + std::to_string(i));
    objects.push_back(
        {{"name", "List"},
         {"components",
          {ListTransform(0, 0, "UI", items),
           {{"class", "ScriptBehaviour"},
            {"fields",
             {{"m_Script", "UIPanel"}, {"mDepth", 1}, {"mClipping", 3}, {"mClipRegion", {{"x", 0}, {"y", 0}, {"z", 200}, {"w", 200}}},
              {"mClipSoftness", {{"x", 0}, {"y", 0}}}}}},
           {{"class", "ScriptBehaviour"},
            // The legacy movement scale is cleared as saved data has it; a left-over one would be read back as
            // horizontal movement when the view wakes.
            {"fields",
             {{"m_Script", "UIScrollView"}, {"movement", 1}, {"scale", ListVector(0, 0)},
              {"verticalScrollBar", "Bar:ScriptBehaviour"}}}}}}});
    for (int i = 0; i < kItemCount; ++i)
    {
        objects.push_back({{"name", items[static_cast<size_t>(i)]},
                           {"components",
                            {ListTransform(0, 75.0 - kItemHeight * i, "List"), ListBox(160, kItemHeight),
                             ListSprite(kItemColours[i], 160, static_cast<int>(kItemHeight), 1),
                             {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIDragScrollView"}}}}}}});
        // A click on item 2 centres the list on it.
        if (i == 2)
            objects.back()["components"].push_back({{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UICenterScrollViewOnClick"}}}});
    }

    // The scroll bar right of the list: a dark track that takes presses and an orange bar half its length,
    // running from top to bottom.
    objects.push_back({{"name", "Bar"},
                       {"components",
                        {ListTransform(150, 0, "UI", {"Track", "Thumb"}),
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UIScroller"}, {"mBG", "Track:ScriptBehaviour"}, {"mFG", "Thumb:ScriptBehaviour"},
                            {"mValue", 0}, {"mFill", 3}, {"mSize", 0.5}}}}}}});
    objects.push_back({{"name", "Track"}, {"components", {ListTransform(0, 0, "Bar"), ListBox(20, 200), ListSprite(kTrackColour, 20, 200, 1)}}});
    objects.push_back({{"name", "Thumb"}, {"components", {ListTransform(0, 0, "Bar"), ListSprite(kThumbColour, 20, 200, 2)}}});

    // The slider below it, in four steps of 0.25; each change shows the percentage and logs it.
    json sliderCalls = json::array({ListCall("Readout:ScriptBehaviour", "ShowProgressPercent"),
                                    ListCall("Slider Log:ScriptBehaviour", "Add", "Readout:ScriptBehaviour", "text")});
    objects.push_back({{"name", "Slider"},
                       {"components",
                        {ListTransform(0, -200, "UI", {"Slider Track", "Slider Fill"}),
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UISlider"}, {"mBG", "Slider Track:ScriptBehaviour"},
                            {"mFG", "Slider Fill:ScriptBehaviour"}, {"mValue", 0}, {"mFill", 0}, {"numberOfSteps", 5},
                            {"onChange", sliderCalls}}}}}}});
    objects.push_back({{"name", "Slider Track"},
                       {"components", {ListTransform(0, 0, "Slider"), ListBox(200, 20), ListSprite(kTrackColour, 200, 20, 1)}}});
    objects.push_back({{"name", "Slider Fill"}, {"components", {ListTransform(0, 0, "Slider"), ListSprite(kFillColour, 200, 20, 2)}}});
    objects.push_back({{"name", "Readout"}, {"components", {ListTransform(-100, -230, "UI"), ListLabel(0, 60, 10)}}});
    objects.push_back({{"name", "Slider Log"},
                       {"components",
                        {ListTransform(20, -230, "UI", {"Slider Log Text"}),
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UITextLog"}}}}}}});
    objects.push_back({{"name", "Slider Log Text"}, {"components", {ListTransform(0, 0, "Slider Log"), ListLabel(0, 80, 30)}}});

    // The feed button adds A .. AAAAA to a log of four lines hanging from the bottom and to a log that keeps
    // "no" entries, which holds one.
    json feedCalls = json::array();
    for (const char* log : {"Log:ScriptBehaviour", "Mini Log:ScriptBehaviour"})
        for (int length = 1; length <= 5; ++length)
            feedCalls.push_back(ListCall(log, "Add", ListLineName(length), "name"));
    objects.push_back({{"name", "Feed"},
                       {"components",
                        {ListTransform(-120, 250, "UI"), ListBox(60, 40), ListSprite(kTrackColour, 60, 40, 1),
                         {{"class", "ScriptBehaviour"},
                          {"fields", {{"m_Script", "UIButton"}, {"duration", 0.0}, {"onClick", feedCalls}}}}}}});
    objects.push_back({{"name", "Log"},
                       {"components",
                        {ListTransform(-40, 230, "UI", {"Log Text"}),
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UITextLog"}, {"logStyle", 1}}}}}}});
    objects.push_back({{"name", "Log Text"}, {"components", {ListTransform(0, 0, "Log"), ListLabel(6, 80, 40)}}});
    objects.push_back({{"name", "Mini Log"},
                       {"components",
                        {ListTransform(60, 270, "UI", {"Mini Log Text"}),
                         {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UITextLog"}, {"maxEntries", 0}}}}}}});
    objects.push_back({{"name", "Mini Log Text"}, {"components", {ListTransform(0, 0, "Mini Log"), ListLabel(0, 80, 40)}}});
    for (int length = 1; length <= 5; ++length)
        objects.push_back({{"name", ListLineName(length)}, {"components", {ListTransform(0, 0, "")}}});

    // The pager above the list: a 100 x 100 window on a horizontal row of four 80 x 80 pages 100 apart, laid out
    // by a grid sorting them by name (the scene lists them in another order) and centred one page per swipe.
    std::vector<std::string> pages;
    for (int i : {2, 0, 3, 1})
        pages.push_back("Page " + std::to_string(i));
    objects.push_back({{"name", "Pager"},
                       {"components",
                        {ListTransform(0, kPagerY, "UI", {"Pages"}),
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UIPanel"}, {"mDepth", 2}, {"mClipping", 3},
                            {"mClipRegion", {{"x", 0}, {"y", 0}, {"z", 100}, {"w", 100}}}, {"mClipSoftness", {{"x", 0}, {"y", 0}}}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields", {{"m_Script", "UIScrollView"}, {"movement", 0}, {"scale", ListVector(0, 0)}}}}}}});
    objects.push_back({{"name", "Pages"},
                       {"components",
                        {ListTransform(0, 0, "Pager", pages),
                         {{"class", "ScriptBehaviour"},
                          {"fields",
                           {{"m_Script", "UIGrid"}, {"arrangement", 0}, {"sorting", 1}, {"cellWidth", kPageSpacing},
                            {"cellHeight", kPageSpacing}}}},
                         {{"class", "ScriptBehaviour"},
                          {"fields", {{"m_Script", "UICenterScrollViewOnChild"}, {"nextPageThreshold", kPageThreshold}}}}}}});
    for (const std::string& page : pages)
    {
        const int index = page.back() - '0';
        // Placed out of order on purpose: only the grid puts them in their cells.
        objects.push_back({{"name", page},
                           {"components",
                            {ListTransform(-37.0 * index, 20, "Pages"), ListBox(80, 80), ListSprite(kItemColours[index], 80, 80, 1),
                             {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIDragScrollView"}}}}}}});
    }

    const json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "Kiru.dll"}}}}}},
        {"scenes", {{{"name", "Kit List"}, {"assets", assets}, {"objects", objects}}}}};
    return description.dump(1);
}

struct ListImage : SceneShot
{
    // The colour at world point (x, y) of the orthographic camera.
    Rgb At(double x, double y) const
    {
        const double scale = height / (2.0 * kListOrthographicSize);
        const int px = static_cast<int>(std::floor(width / 2.0 + x * scale));
        const int py = static_cast<int>(std::floor(height / 2.0 - y * scale));
        if (px < 0 || py < 0 || px >= width || py >= height)
            return {-1, -1, -1};
        const uint8_t* p = &rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px))];
        return {p[0], p[1], p[2]};
    }
};

std::optional<ListImage> ReadListImage(const std::string& path)
{
    ListImage image{ReadSceneShot(path)};
    if (image.rgba.empty())
        return std::nullopt;
    return image;
}

int ItemAt(const Rgb& colour)
{
    for (int i = 0; i < kItemCount; ++i)
        if (colour == kItemColours[i])
            return i;
    return -1;
}

// How far the list has moved up, read from the first boundary between two items inside the window along
// x = -50, to within half a unit; nothing when no boundary shows.
std::optional<double> ListOffset(const ListImage& image)
{
    int above = ItemAt(image.At(-50, kWindowHalf - 0.5));
    for (int y = static_cast<int>(kWindowHalf) - 1; y > -static_cast<int>(kWindowHalf); --y)
    {
        const int here = ItemAt(image.At(-50, y - 0.5));
        if (above >= 0 && here == above + 1)
            return y - (50.0 - kItemHeight * above);
        above = here;
    }
    return std::nullopt;
}

// The number of solid glyph cells from the left of line `line` of a label whose top-left corner is at (left, top).
int GlyphsOnLine(const ListImage& image, double left, double top, int line)
{
    int count = 0;
    while (count < 12 && image.At(left + 8.0 * count + 4.0, top - 10.0 * line - 5.0) == kGlyphColour)
        ++count;
    return count;
}

class KitListScene : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new TemporaryFolder();
        s_Folder->WriteFile("list.json", ListSceneText());
        const SceneRun built = RunSceneCommand(kBuilderProgram + " " + s_Folder->PathTo("list.json") + " " + s_Folder->PathTo("bundle"));
        s_BuildOutput = built.output;
        s_Built = built.exitCode == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_Folder;
        s_Folder = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Built) << s_BuildOutput;
    }
    // The screenshot of frame `frames` with the given touch options; empty on failure (reported).
    std::optional<ListImage> Play(const std::string& name, const std::string& touch, int frames)
    {
        const std::string screenshot = s_Folder->PathTo(name + "-" + std::to_string(frames) + ".png");
        const SceneRun played = RunSceneCommand(kPlayerProgram + " --bundle " + s_Folder->PathTo("bundle") + " --container " +
                                                s_Folder->Path() + " --device " + kListDevice +
                                                " --headless --scripted-clock " + touch + " --frames " +
                                                std::to_string(frames) + " --screenshot " + screenshot);
        EXPECT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        std::optional<ListImage> image = ReadListImage(screenshot);
        EXPECT_TRUE(image.has_value()) << screenshot;
        return image;
    }
    // A point in world units as a touch position in points from the top left.
    static std::string TouchAt(int frame, double x, double y)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%d,%g,%g", frame, kListPointsWide / 2.0 + x, kListOrthographicSize - y);
        return "--tap " + std::string(text);
    }
    // The orange bar's extent along the track, sampled every unit: top and bottom.
    static std::array<double, 2> ThumbSpan(const ListImage& image)
    {
        double top = -1000, bottom = 1000;
        for (int y = -99; y <= 99; ++y)
            if (image.At(150, y + 0.5) == kThumbColour)
            {
                top = std::max(top, y + 1.0);
                bottom = std::min(bottom, static_cast<double>(y));
            }
        return {top, bottom};
    }
    static void ExpectCutAtTheWindow(const ListImage& image)
    {
        for (double y : {kWindowHalf + 1.5, kWindowHalf + 20.5, -kWindowHalf - 1.5, -kWindowHalf - 20.5})
            EXPECT_EQ(image.At(-50, y), kListBackground) << "outside the window at y " << y;
    }

    static TemporaryFolder* s_Folder;
    static bool s_Built;
    static std::string s_BuildOutput;
};

TemporaryFolder* KitListScene::s_Folder = nullptr;
bool KitListScene::s_Built = false;
std::string KitListScene::s_BuildOutput;

TEST_F(KitListScene, TheListFollowsTheFingerCoastsAndStaysCutAtTheWindow)
{
    // The finger lands on item 1 and moves up 10 points (10 units) a frame; what is delivered before frame F
    // reaches the scripts in frame F + 1. Touch moves start a drag only beyond 40 pixels (20 points), so the drag
    // starts with the third move (frame 7), measured from there, and the list follows from the fourth.
    const std::string up = TouchAt(3, -50, 25) + " --hold 12 --move 0,-10";
    std::optional<ListImage> held = Play("up", up, 10);
    ASSERT_TRUE(held);
    const std::optional<double> heldOffset = ListOffset(*held);
    ASSERT_TRUE(heldOffset);
    EXPECT_NEAR(*heldOffset, 30.0, 0.75) << "three frames after the drag started";
    ExpectCutAtTheWindow(*held);
    EXPECT_EQ(held->At(-50, kWindowHalf - 1.5), kItemColours[0]) << "item 0 still shows its lower part";
    // The bar follows: 30 of the 200 hidden units put the half-length bar's centre at 0.325 of the track.
    const std::array<double, 2> span = ThumbSpan(*held);
    EXPECT_NEAR(span[0], 85.0, 1.5);
    EXPECT_NEAR(span[1], -15.0, 1.5);

    std::optional<ListImage> released = Play("up", up, 15);
    ASSERT_TRUE(released);
    const std::optional<double> releasedOffset = ListOffset(*released);
    ASSERT_TRUE(releasedOffset);
    EXPECT_NEAR(*releasedOffset, 80.0, 0.75) << "the last frame the finger is down";

    std::optional<ListImage> coasted = Play("up", up, 60);
    ASSERT_TRUE(coasted);
    const std::optional<double> coastedOffset = ListOffset(*coasted);
    ASSERT_TRUE(coastedOffset);
    EXPECT_GT(*coastedOffset, 100.0) << "momentum carried the list on";
    EXPECT_LE(*coastedOffset, 200.5) << "never past its end";
    ExpectCutAtTheWindow(*coasted);
}

TEST_F(KitListScene, PulledPastItsTopTheListSpringsBack)
{
    const std::string down = TouchAt(3, -50, 25) + " --hold 8 --move 0,10";
    std::optional<ListImage> pulled = Play("down", down, 10);
    ASSERT_TRUE(pulled);
    const std::optional<double> pulledOffset = ListOffset(*pulled);
    ASSERT_TRUE(pulledOffset);
    // One full step while the list was in bounds, then two at half speed.
    EXPECT_NEAR(*pulledOffset, -20.0, 0.75);
    EXPECT_EQ(pulled->At(-50, kWindowHalf - 5.5), kListBackground) << "the gap above the list";
    EXPECT_EQ(pulled->At(-50, kWindowHalf - 30.5), kItemColours[0]);

    std::optional<ListImage> back = Play("down", down, 90);
    ASSERT_TRUE(back);
    const std::optional<double> backOffset = ListOffset(*back);
    ASSERT_TRUE(backOffset);
    EXPECT_NEAR(*backOffset, 0.0, 0.75);
    EXPECT_EQ(back->At(-50, kWindowHalf - 1.5), kItemColours[0]);
    ExpectCutAtTheWindow(*back);
}

TEST_F(KitListScene, ATapOnTheScrollBarTrackMovesTheList)
{
    // Near the track's bottom: beyond the last place the bar's centre can reach, so the value is 1.
    std::optional<ListImage> shot = Play("bar", TouchAt(3, 150, -90) + " --hold 2", 12);
    ASSERT_TRUE(shot);
    const std::optional<double> offset = ListOffset(*shot);
    ASSERT_TRUE(offset);
    EXPECT_NEAR(*offset, 200.0, 0.75) << "the end of the list";
    EXPECT_EQ(shot->At(-50, -kWindowHalf + 1.5), kItemColours[7]);
    const std::array<double, 2> span = ThumbSpan(*shot);
    EXPECT_NEAR(span[0], 0.0, 1.5);
    EXPECT_NEAR(span[1], -100.0, 1.5);
    EXPECT_EQ(shot->At(150, 50.5), kTrackColour);
}

TEST_F(KitListScene, AClickOnAnItemSpringsItToTheWindowsCentre)
{
    // Item 2 is centred at y = -25; the spring of strength 6 brings it to the window's centre.
    std::optional<ListImage> early = Play("click", TouchAt(3, -50, -25) + " --hold 2", 8);
    ASSERT_TRUE(early);
    const std::optional<double> moving = ListOffset(*early);
    ASSERT_TRUE(moving);
    EXPECT_GT(*moving, 0.5);
    EXPECT_LT(*moving, 24.0) << "on its way";
    std::optional<ListImage> shot = Play("click", TouchAt(3, -50, -25) + " --hold 2", 120);
    ASSERT_TRUE(shot);
    const std::optional<double> offset = ListOffset(*shot);
    ASSERT_TRUE(offset);
    EXPECT_NEAR(*offset, 25.0, 0.75);
    EXPECT_EQ(shot->At(-50, 24.5), kItemColours[2]);
    EXPECT_EQ(shot->At(-50, 25.5), kItemColours[1]);
}

TEST_F(KitListScene, ASliderTappedAtAPointTakesTheSteppedValueAndNotifiesOnce)
{
    // At x = 35 the value is 0.675, stepped to 0.75; the finger creeps 12 points right (within the step) and
    // lifts without starting a drag.
    std::optional<ListImage> shot = Play("slider", TouchAt(3, 35, -200) + " --hold 6 --move 2,0", 14);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->At(49.5, -200), kFillColour);
    EXPECT_EQ(shot->At(50.5, -200), kTrackColour);
    EXPECT_EQ(GlyphsOnLine(*shot, -100, -230, 0), 3) << "the readout shows 75%";
    // The log took the initial value at the start and the one step: "0%" and "75%", nothing more.
    EXPECT_EQ(GlyphsOnLine(*shot, 20, -230, 0), 2);
    EXPECT_EQ(GlyphsOnLine(*shot, 20, -230, 1), 3);
    EXPECT_EQ(GlyphsOnLine(*shot, 20, -230, 2), 0);
}

TEST_F(KitListScene, TheLogsShowTheLinesOfTheirEntries)
{
    std::optional<ListImage> before = Play("feed", TouchAt(3, -120, 250) + " --hold 2", 2);
    ASSERT_TRUE(before);
    EXPECT_EQ(GlyphsOnLine(*before, -40, 270, 3), 0) << "empty before the tap";
    std::optional<ListImage> shot = Play("feed", TouchAt(3, -120, 250) + " --hold 2", 8);
    ASSERT_TRUE(shot);
    // Five one-line entries in four lines from the bottom: the newest four.
    for (int line = 0; line < 4; ++line)
        EXPECT_EQ(GlyphsOnLine(*shot, -40, 270, line), line + 2) << "line " << line;
    // A log asked to keep no entries keeps the last one.
    EXPECT_EQ(GlyphsOnLine(*shot, 60, 270, 0), 5);
    EXPECT_EQ(GlyphsOnLine(*shot, 60, 270, 1), 0);
}

TEST_F(KitListScene, TheWheelOverTheListScrollsIt)
{
    // The tap leaves the pointer resting on item 1, so the event camera sends the wheel's turn (frame 8) there and
    // the item's drag scroll view hands it to the list. A turn down scrolls the list up and it stays.
    const std::string down = TouchAt(3, -50, 25) + " --hold 2 --wheel 8,-400";
    std::optional<double> offsets[3];
    int index = 0;
    for (int frames : {7, 20, 60})
    {
        std::optional<ListImage> shot = Play("wheel-down", down, frames);
        ASSERT_TRUE(shot);
        offsets[index] = ListOffset(*shot);
        ASSERT_TRUE(offsets[index]) << "frame " << frames;
        ++index;
    }
    EXPECT_NEAR(*offsets[0], 0.0, 0.75) << "before the turn";
    EXPECT_GT(*offsets[1], 3.0) << "the list follows the turn";
    EXPECT_NEAR(*offsets[2], *offsets[1], 1.0) << "and stays within its bounds";

    // A turn up at the top pulls the list below its top edge, and it springs back.
    const std::string up = TouchAt(3, -50, 25) + " --hold 2 --wheel 8,400";
    std::optional<ListImage> pulled = Play("wheel-up", up, 12);
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->At(-50, kWindowHalf - 0.5), kListBackground) << "a gap above the list";
    std::optional<ListImage> back = Play("wheel-up", up, 90);
    ASSERT_TRUE(back);
    const std::optional<double> backOffset = ListOffset(*back);
    ASSERT_TRUE(backOffset);
    EXPECT_NEAR(*backOffset, 0.0, 0.75);
}

TEST_F(KitListScene, ASwipeTurnsThePagerByOnePage)
{
    // The grid lays the pages out by name, the first centred in the window.
    std::optional<ListImage> start = Play("pager", "", 4);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->At(0, kPagerY), kItemColours[0]);
    EXPECT_EQ(start->At(-39.5, kPagerY), kItemColours[0]);
    EXPECT_EQ(start->At(-45, kPagerY), kListBackground);
    EXPECT_EQ(start->At(70, kPagerY), kListBackground) << "the second page is cut at the window";

    // A short swipe to the left: the content moves less than half a page, so the nearest page is still the
    // first, but the swipe is past the threshold and the next page in the grid's order comes to the centre.
    std::optional<ListImage> shot = Play("pager", TouchAt(3, 0, kPagerY) + " --hold 5 --move -7,0", 90);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->At(0, kPagerY), kItemColours[1]);
    EXPECT_EQ(shot->At(-39.5, kPagerY), kItemColours[1]);
    EXPECT_EQ(shot->At(39.5, kPagerY), kItemColours[1]);
    EXPECT_EQ(shot->At(-45, kPagerY), kListBackground);
    EXPECT_EQ(shot->At(45, kPagerY), kListBackground);
}
}  // namespace kitlist
