// Toggles and a slider in the player: the builder writes an event system with the touch input module, an
// overlay canvas with a graphic raycaster, two toggles of one toggle group (A on) whose check marks are
// green squares inside white boxes, and a slider (a grey bar with a blue fill and a red handle) at a
// quarter. A scripted tap on toggle B moves the check mark from A to B; a tap on the slider three quarters
// along moves its fill's end and its handle there, and so does a drag of its handle. Screenshots before
// and after, on the headless host.
// And a scroll rect dragged down past its top edge by a moving finger: the content follows by the rubber
// band's stretch and springs back after the release, frame by frame on the scripted clock. And a
// scrollbar whose handle climbs a thumb size a frame towards a finger held on its track, and follows a
// finger dragging it. And arrow keys through the standalone input module: right steps the selected
// slider by a tenth, up moves the selection to the button above it; and its mouse wheel scrolling the
// scroll rect.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace widgetsscene
{

// A UI object under parent at (x, y) of the size (anchors as given) with a white raw image of the colour.
std::string Box(const char* name, const char* parent, const char* children, float x, float y, float width, float height,
                const char* color, const std::string& more = "", const char* anchors = R"("m_AnchorMin": { "x": 0.5, "y": 0.5 }, "m_AnchorMax": { "x": 0.5, "y": 0.5 })")
{
    char placement[512];
    std::snprintf(placement, sizeof(placement), R"("m_SizeDelta": { "x": %g, "y": %g }, "m_AnchoredPosition": { "x": %g, "y": %g }, %s)",
                  width, height, x, y, anchors);
    return std::string(R"({ "name": ")") + name + R"(", "components": [
          { "class": "RectTransform", "fields": { "m_Father": ")" + parent + R"(:RectTransform", )" + placement +
           (children[0] != '\0' ? std::string(R"(, "m_Children": )") + children : std::string()) + R"( } },
          { "class": "CanvasRenderer" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "RawImage", "sourceTexture": "White", "color": )" + color + " } }" +
           more + " ] }";
}

std::string WidgetsScene()
{
    const char* white = R"({ "r": 1, "g": 1, "b": 1, "a": 1 })";
    const char* green = R"({ "r": 0, "g": 1, "b": 0, "a": 1 })";
    const char* grey = R"({ "r": 0.5, "g": 0.5, "b": 0.5, "a": 1 })";
    const char* blue = R"({ "r": 0, "g": 0, "b": 1, "a": 1 })";
    const char* red = R"({ "r": 1, "g": 0, "b": 0, "a": 1 })";
    const char* stretch = R"("m_AnchorMin": { "x": 0, "y": 0 }, "m_AnchorMax": { "x": 1, "y": 1 })";
    auto toggle = [](const char* check, bool on) {
        return std::string(R"(,
          { "class": "ScriptBehaviour", "fields": { "m_Script": "Toggle", "m_ShowMode": 0, "m_On": )") + (on ? "true" : "false") +
               R"(, "m_OwnerGroup": "Group:ScriptBehaviour", "m_Checkmark": ")" + check + R"(:ScriptBehaviour" } })";
    };
    std::string scene = std::string(R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll"] } },
  "scenes": [ { "name": "Widgets",
    "assets": [ )") + ScriptAssetsText({"EventSystem", "TouchInputModule", "GraphicRaycaster", "RawImage", "Toggle", "ToggleGroup", "Slider"}) +
                        ",\n      " + WhiteTextureAsset("White", 2, 2) + R"( ],
    "objects": [
      )" + kCanvasCameraText + ",\n      " + kTouchEventsText + R"(,
      { "name": "Canvas", "components": [
          { "class": "RectTransform", "fields": { "m_Children": [ "Group:RectTransform", "A:RectTransform", "B:RectTransform",
                                                                  "Bar:RectTransform" ] } },
          { "class": "Canvas", "fields": { "m_RenderMode": 0 } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "GraphicRaycaster" } } ] },
      { "name": "Group", "components": [ { "class": "RectTransform", "fields": { "m_Father": "Canvas:RectTransform" } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "ToggleGroup" } } ] })";
    scene += ",\n      " + Box("A", "Canvas", R"([ "Check A:RectTransform" ])", -150, 300, 100, 100, white, toggle("Check A", true));
    scene += ",\n      " + Box("Check A", "A", "", 0, 0, 60, 60, green);
    scene += ",\n      " + Box("B", "Canvas", R"([ "Check B:RectTransform" ])", 150, 300, 100, 100, white, toggle("Check B", false));
    scene += ",\n      " + Box("Check B", "B", "", 0, 0, 60, 60, green);
    scene += ",\n      " + Box("Bar", "Canvas", R"([ "Area:RectTransform" ])", 0, -200, 400, 40, grey, R"(,
          { "class": "ScriptBehaviour", "fields": { "m_Script": "Slider", "m_Fill": "Fill:RectTransform",
                                                    "m_Handle": "Handle:RectTransform", "m_Current": 0.25 } })");
    scene += ",\n      " + Box("Area", "Bar", R"([ "Fill:RectTransform", "Handle:RectTransform" ])", 0, 0, 0, 0, grey, "", stretch);
    scene += ",\n      " + Box("Fill", "Area", "", 0, 0, 0, 0, blue);
    scene += ",\n      " + Box("Handle", "Area", "", 0, 0, 20, 0, red);
    return scene + " ] } ]\n}";
}

struct WidgetsShot : SceneShot
{
    // Canvas units (one a pixel) from the centre, up.
    std::vector<int> At(int x, int y) const
    {
        const uint8_t* p = &rgba[4 * (static_cast<size_t>(height / 2 - y - 1) * static_cast<size_t>(width) + static_cast<size_t>(width / 2 + x))];
        return {p[0], p[1], p[2]};
    }
};

WidgetsShot ReadWidgetsShot(const std::string& path)
{
    return {ReadSceneShot(path)};
}

TEST(UIWidgetsScene, ATapMovesTheGroupsCheckMarkAndTheSlidersFillAndHandle)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, WidgetsScene(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    const std::vector<int> white{255, 255, 255}, green{0, 255, 0}, grey{128, 128, 128}, blue{0, 0, 255}, red{255, 0, 0};
    struct Probe
    {
        int x, y;
        std::vector<int> before, after;
    };
    struct TapCase
    {
        const char* what;
        const char* tap;  // screen points of iphone6 (375 x 667): canvas (x, y) is (187.5 + x/2, 333.5 - y/2)
        std::vector<Probe> probes;
    };
    const TapCase taps[] = {
        {"toggle B", "262.5,183.5",
         {{-150, 300, green, white}, {-185, 300, white, white}, {150, 300, white, green}, {150, 320, white, green}}},
        // Three quarters along the slider: the fill ends and the handle stands at canvas x 100.
        {"slider", "237.5,433.5",
         {{-150, -200, blue, blue}, {-100, -200, red, blue}, {50, -200, grey, blue}, {100, -200, grey, red}, {150, -200, grey, grey}}},
        // Grabbed on its handle and dragged 40 units right a frame: the move that starts the drag moves
        // nothing, the next two take the handle (and the fill's end) 80 units on, to canvas x -20.
        {"slider drag", "137.5,433.5 --hold 4 --move 20,0",
         {{-150, -200, blue, blue}, {-100, -200, red, blue}, {-50, -200, grey, blue}, {-20, -200, grey, red}, {20, -200, grey, grey}}},
    };
    for (const TapCase& tap : taps)
    {
        SCOPED_TRACE(tap.what);
        // One run: frame 4, before the tap, captured as it is drawn, and frame 8, after it, at the end.
        const std::string before = folder.PathTo("4.png"), after = folder.PathTo("8.png");
        const SceneRun played = PlayHeadless(bundle, folder, "iphone6", std::string("--scripted-clock --tap 5,") + tap.tap +
                                             " --capture 4," + before + " --frames 8 --screenshot " + after);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        WidgetsShot shots[2] = {ReadWidgetsShot(before), ReadWidgetsShot(after)};
        for (const WidgetsShot& shot : shots)
            ASSERT_FALSE(shot.rgba.empty()) << played.output;
        for (const Probe& probe : tap.probes)
        {
            for (int i = 0; i < 2; ++i)
            {
                const std::vector<int>& expected = i == 0 ? probe.before : probe.after;
                const std::vector<int> actual = shots[i].At(probe.x, probe.y);
                bool close = true;
                for (int c = 0; c < 3; ++c)
                    close = close && std::abs(actual[c] - expected[c]) <= 1;
                EXPECT_TRUE(close) << (i == 0 ? "before" : "after") << ", at " << probe.x << "," << probe.y << ": " << actual[0] << " "
                                   << actual[1] << " " << actual[2];
            }
        }
    }
}
// A 300 x 300 grey view with a vertical scroll rect; its white 300 x 900 content has its top at the
// view's top, marked by a red band 40 high. With `wheel`, the standalone input module (which reads the
// mouse and its wheel) takes the touch module's place and the scroll rect moves 30 units a wheel step.
std::string ScrollScene(bool wheel = false)
{
    using nlohmann::json;
    auto rect = [](const char* father, float width, float height, float y, json children) {
        json fields = {{"m_Father", std::string(father) + ":RectTransform"},
                       {"m_SizeDelta", {{"x", width}, {"y", height}}},
                       {"m_AnchoredPosition", {{"x", 0}, {"y", y}}}};
        if (!children.empty())
            fields["m_Children"] = children;
        return json{{"class", "RectTransform"}, {"fields", fields}};
    };
    auto image = [](float r, float g, float b) {
        return json{{"class", "ScriptBehaviour"},
                    {"fields", {{"m_Script", "RawImage"}, {"sourceTexture", "White"}, {"color", {{"r", r}, {"g", g}, {"b", b}, {"a", 1}}}}}};
    };
    const json renderer = {{"class", "CanvasRenderer"}};
    json module = {{"m_Script", "TouchInputModule"}};
    json scrollRect = {{"m_Script", "ScrollRect"}, {"content", "Content:RectTransform"}, {"horizontal", false}};
    if (wheel)
    {
        module = {{"m_Script", "StandaloneInputModule"}, {"horizontalAxisName", "Horizontal"}, {"verticalAxisName", "Vertical"},
                  {"submitButtonName", "Submit"}, {"cancelButtonName", "Cancel"}, {"movesPerSecond", 10},
                  {"activeOnMobile", true}};
        scrollRect["wheelFactor"] = 30;
    }
    json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "VornaEngine.UI.dll"}}}}}},
        {"scenes",
         {{{"name", "Scroll"},
           {"assets",
            {UiScriptAsset("EventSystem"), UiScriptAsset(wheel ? "StandaloneInputModule" : "TouchInputModule"),
             UiScriptAsset("GraphicRaycaster"), UiScriptAsset("RawImage"), UiScriptAsset("ScrollRect"),
             {{"class", "Texture2D"},
              {"name", "White"},
              {"fields",
               {{"m_Width", 2}, {"m_Height", 2}, {"m_CompleteImageSize", 16}, {"m_TextureFormat", 4}, {"m_ImageCount", 1},
                {"m_TextureDimension", 2}, {"image data", {{"uint32", {4294967295u, 4294967295u, 4294967295u, 4294967295u}}}}}}}}},
           {"objects",
            {CanvasCameraObject(),
             {{"name", "Events"},
              {"components",
               {{{"class", "Transform"}},
                {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "EventSystem"}}}},
                {{"class", "ScriptBehaviour"}, {"fields", module}}}}},
             {{"name", "Canvas"},
              {"components",
               {{{"class", "RectTransform"}, {"fields", {{"m_Children", {"View:RectTransform"}}}}},
                {{"class", "Canvas"}, {"fields", {{"m_RenderMode", 0}}}},
                {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "GraphicRaycaster"}}}}}}},
             {{"name", "View"},
              {"components",
               {rect("Canvas", 300, 300, 0, {"Content:RectTransform"}), renderer, image(0.5f, 0.5f, 0.5f),
                {{"class", "ScriptBehaviour"},
                 {"fields", scrollRect}}}}},
             {{"name", "Content"},
              {"components", {rect("View", 300, 900, -300, {"Marker:RectTransform"}), renderer, image(1, 1, 1)}}},
             {{"name", "Marker"}, {"components", {rect("Content", 300, 40, 430, json::array()), renderer, image(1, 0, 0)}}}}}}}}};
    return description.dump(2);
}

// The canvas height of the red band's top edge on the centre column; -1000 when there is none.
int MarkerTop(const WidgetsShot& shot)
{
    for (int y = shot.height / 2 - 1; y > -shot.height / 2; --y)
        if (shot.At(0, y) == std::vector<int>{255, 0, 0})
            return y + 1;
    return -1000;
}

TEST(UIWidgetsScene, AScrollRectFollowsADragPastItsEdgeByTheRubberBandAndSpringsBack)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, ScrollScene(), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // The finger lands on the view before frame 5 and moves 20 points (40 canvas units) down before each
    // of the next three frames; the first move starts the drag, the next two pull the content down.
    // One run, each of its frames 4 to 20 captured as it is drawn.
    auto screenshotAt = [&](int frame) { return folder.PathTo("scroll" + std::to_string(frame) + ".png"); };
    std::string captures;
    for (int frame = 4; frame <= 20; ++frame)
        captures += " --capture " + std::to_string(frame) + "," + screenshotAt(frame);
    const SceneRun played =
        PlayHeadless(bundle, folder, "iphone6", "--scripted-clock --tap 5,187.5,333.5 --hold 4 --move 0,20 --frames 20" + captures);
    ASSERT_EQ(0, played.exitCode) << played.output;
    EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
    std::vector<int> top(21, 0);
    for (int frame = 4; frame <= 20; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const WidgetsShot shot = ReadWidgetsShot(screenshotAt(frame));
        ASSERT_FALSE(shot.rgba.empty()) << played.output;
        top[frame] = MarkerTop(shot);
    }
    const float stretch40 = (1.0f - 1.0f / (40.0f * 0.55f / 300.0f + 1.0f)) * 300.0f;
    const float stretch80 = (1.0f - 1.0f / (80.0f * 0.55f / 300.0f + 1.0f)) * 300.0f;
    for (int frame = 4; frame <= 7; ++frame)
        EXPECT_EQ(150, top[frame]) << "frame " << frame;
    EXPECT_NEAR(150.0f - stretch40, static_cast<float>(top[8]), 1.0f);
    EXPECT_NEAR(150.0f - stretch80, static_cast<float>(top[9]), 1.0f);
    // Released: back up to the view's top edge, never past it.
    for (int frame = 11; frame <= 20; ++frame)
    {
        EXPECT_GE(top[frame], top[frame - 1]) << "frame " << frame;
        EXPECT_LE(top[frame], 150) << "frame " << frame;
    }
    EXPECT_GT(top[12], top[10]);
    EXPECT_EQ(150, top[20]);
}
// The wheel over the view: a tap leaves the pointer on it before frame 3, and two steps of the wheel in
// frame 5 move the content 60 units. Down (-2) scrolls the marker up and it stays, as the content still
// covers the view; up (+2) pulls the content's top below the view's and it springs back.
TEST(UIWidgetsScene, TheWheelScrollsAScrollRectUnderThePointerAndItSpringsBackFromPastItsEdge)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, ScrollScene(true), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // The marker's top in each of the frames, from one run with the wheel's step, each frame captured
    // as it is drawn (-2000 where a frame was not written).
    const auto markerTopsAt = [&](std::vector<int> frames, const char* step) {
        auto screenshotAt = [&](int frame) { return folder.PathTo("wheel" + std::to_string(frame) + step + ".png"); };
        std::string captures;
        for (int frame : frames)
            captures += " --capture " + std::to_string(frame) + "," + screenshotAt(frame);
        const SceneRun played = PlayHeadless(bundle, folder, "iphone6", std::string("--scripted-clock --tap 2,187.5,333.5 --wheel 5,") +
                                             step + " --frames " + std::to_string(frames.back()) + captures);
        EXPECT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        std::vector<int> tops;
        for (int frame : frames)
        {
            const WidgetsShot shot = ReadWidgetsShot(screenshotAt(frame));
            tops.push_back(shot.rgba.empty() ? -2000 : MarkerTop(shot));
        }
        return tops;
    };
    const std::vector<int> down = markerTopsAt({4, 5, 6, 10}, "-2");
    EXPECT_EQ(150, down[0]);
    for (size_t i = 1; i < down.size(); ++i)
        EXPECT_EQ(210, down[i]) << "frame " << std::vector<int>{4, 5, 6, 10}[i];

    const std::vector<int> top = markerTopsAt({4, 5, 6, 8, 12, 20}, "2");
    EXPECT_EQ(150, top[0]);
    EXPECT_GE(top[1], 90);
    EXPECT_LT(top[1], 150);
    for (size_t i = 2; i < top.size(); ++i)
    {
        EXPECT_GE(top[i], top[i - 1]) << i;
        EXPECT_LE(top[i], 150) << i;
    }
    EXPECT_EQ(150, top.back());
}

// A scrollbar toward the top, 40 x 300 at canvas (200, 0), at 0 with a thumb size of 0.2: its red handle
// covers canvas y -150..-90 of the track.
const std::string kScrollbarScene = R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll"] } },
  "scenes": [ { "name": "Bar",
    "assets": [ )" + ScriptAssetsText({"EventSystem", "TouchInputModule", "GraphicRaycaster", "RawImage", "Scrollbar"}) +
                                    ",\n      " + WhiteTextureAsset("White", 2, 2) + R"( ],
    "objects": [
      )" + kCanvasCameraText + ",\n      " + kTouchEventsText + R"(,
      { "name": "Canvas", "components": [ { "class": "RectTransform", "fields": { "m_Children": [ "Bar:RectTransform" ] } },
          { "class": "Canvas", "fields": { "m_RenderMode": 0 } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "GraphicRaycaster" } } ] },
      { "name": "Bar", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Canvas:RectTransform", "m_SizeDelta": { "x": 40, "y": 300 },
                                                  "m_AnchoredPosition": { "x": 200, "y": 0 }, "m_Children": [ "Track:RectTransform" ] } },
          { "class": "CanvasRenderer" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "RawImage", "sourceTexture": "White", "color": { "r": 0.5, "g": 0.5, "b": 0.5, "a": 1 } } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "Scrollbar", "thumb": "Thumb:RectTransform", "orientation": 2,
                                                    "rawValue": 0, "thumbSize": 0.2 } } ] },
      { "name": "Track", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Bar:RectTransform", "m_AnchorMin": { "x": 0, "y": 0 },
                                                  "m_AnchorMax": { "x": 1, "y": 1 }, "m_SizeDelta": { "x": 0, "y": 0 },
                                                  "m_Children": [ "Thumb:RectTransform" ] } } ] },
      { "name": "Thumb", "components": [
          { "class": "RectTransform", "fields": { "m_Father": "Track:RectTransform", "m_SizeDelta": { "x": 0, "y": 0 } } },
          { "class": "CanvasRenderer" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "RawImage", "sourceTexture": "White", "color": { "r": 1, "g": 0, "b": 0, "a": 1 } } } ] } ] } ]
})";

// The canvas heights of the red handle's bottom edge in the column x = 200; -1000 when there is none.
int HandleBottom(const WidgetsShot& shot)
{
    for (int y = -shot.height / 2 + 1; y < shot.height / 2; ++y)
        if (shot.At(200, y) == std::vector<int>{255, 0, 0})
            return y;
    return -1000;
}

TEST(UIWidgetsScene, AScrollbarsHandleClimbsTowardsAHeldTrackPressAndFollowsADrag)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, kScrollbarScene, bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct Gesture
    {
        const char* what;
        const char* options;
        std::vector<int> bottoms;  // frames 4 to 11
    };
    // Held at canvas y 100 on the track: a thumb size (0.2 x the 240 free units = 48) a frame until the
    // handle (60 high) covers the finger. Dragged from y -140 on the handle, 40 up a frame: the first move
    // starts the drag, the next two move the handle with the finger.
    const Gesture gestures[] = {
        {"track press", "--tap 5,287.5,283.5 --hold 7", {-150, -150, -102, -54, -6, 42, 42, 42}},
        {"drag", "--tap 5,287.5,403.5 --hold 4 --move 0,-20", {-150, -150, -150, -150, -110, -70, -70, -70}},
    };
    for (const Gesture& gesture : gestures)
    {
        SCOPED_TRACE(gesture.what);
        // One run a gesture, each of its frames 4 to 11 captured as it is drawn.
        auto screenshotAt = [&](int frame) { return folder.PathTo("bar" + std::to_string(frame) + ".png"); };
        std::string captures;
        for (int frame = 4; frame <= 11; ++frame)
            captures += " --capture " + std::to_string(frame) + "," + screenshotAt(frame);
        const SceneRun played = PlayHeadless(bundle, folder, "iphone6", std::string("--scripted-clock ") + gesture.options +
                                             " --frames 11" + captures);
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        for (int frame = 4; frame <= 11; ++frame)
        {
            const WidgetsShot shot = ReadWidgetsShot(screenshotAt(frame));
            ASSERT_FALSE(shot.rgba.empty()) << played.output;
            EXPECT_EQ(gesture.bottoms[static_cast<size_t>(frame - 4)], HandleBottom(shot)) << "frame " << frame;
        }
    }
}
// An event system with the standalone input module (arrows and return), the slider "Bar" (400 x 40 at
// canvas (0, -200), grey, a blue fill at 0.25) selected first and a white button "Push" above it.
const char* const kKeysScene = R"KEYS({
 "managers": {
  "DorvanManager": {
   "m_AssemblyNames": [
    "VornaEngine.dll",
    "VornaEngine.UI.dll"
   ]
  }
 },
 "scenes": [
  {
   "name": "Keys",
   "assets": [
    {
     "class": "ScriptAsset",
     "name": "EventSystem",
     "fields": {
      "m_ClassName": "EventSystem",
      "m_Namespace": "VornaEngine.UI",
      "m_AssemblyName": "VornaEngine.UI.dll"
     }
    },
    {
     "class": "ScriptAsset",
     "name": "StandaloneInputModule",
     "fields": {
      "m_ClassName": "StandaloneInputModule",
      "m_Namespace": "VornaEngine.UI",
      "m_AssemblyName": "VornaEngine.UI.dll"
     }
    },
    {
     "class": "ScriptAsset",
     "name": "GraphicRaycaster",
     "fields": {
      "m_ClassName": "GraphicRaycaster",
      "m_Namespace": "VornaEngine.UI",
      "m_AssemblyName": "VornaEngine.UI.dll"
     }
    },
    {
     "class": "ScriptAsset",
     "name": "RawImage",
     "fields": {
      "m_ClassName": "RawImage",
      "m_Namespace": "VornaEngine.UI",
      "m_AssemblyName": "VornaEngine.UI.dll"
     }
    },
    {
     "class": "ScriptAsset",
     "name": "Slider",
     "fields": {
      "m_ClassName": "Slider",
      "m_Namespace": "VornaEngine.UI",
      "m_AssemblyName": "VornaEngine.UI.dll"
     }
    },
    {
     "class": "ScriptAsset",
     "name": "Button",
     "fields": {
      "m_ClassName": "Button",
      "m_Namespace": "VornaEngine.UI",
      "m_AssemblyName": "VornaEngine.UI.dll"
     }
    },
    {
     "class": "Texture2D",
     "name": "White",
     "fields": {
      "m_Width": 2,
      "m_Height": 2,
      "m_CompleteImageSize": 16,
      "m_TextureFormat": 4,
      "m_ImageCount": 1,
      "m_TextureDimension": 2,
      "image data": {
       "uint32": [
        4294967295,
        4294967295,
        4294967295,
        4294967295
       ]
      }
     }
    }
   ],
   "objects": [
    {
     "name": "Main Camera",
     "components": [
      {
       "class": "Transform"
      },
      {
       "class": "Camera",
       "fields": {
        "m_ClearFlags": 2,
        "m_BackGroundColor": {
         "r": 0.25,
         "g": 0.5,
         "b": 0.75,
         "a": 1
        }
       }
      }
     ]
    },
    {
     "name": "Events",
     "components": [
      {
       "class": "Transform"
      },
      {
       "class": "ScriptBehaviour",
       "fields": {
        "m_Script": "EventSystem",
        "initialSelection": "Bar",
        "navigationEventsOn": true,
        "dragThresholdPixels": 5
       }
      },
      {
       "class": "ScriptBehaviour",
       "fields": {
        "m_Script": "StandaloneInputModule",
        "horizontalAxisName": "Horizontal",
        "verticalAxisName": "Vertical",
        "submitButtonName": "Submit",
        "cancelButtonName": "Cancel",
        "movesPerSecond": 10,
        "activeOnMobile": true
       }
      }
     ]
    },
    {
     "name": "Canvas",
     "components": [
      {
       "class": "RectTransform",
       "fields": {
        "m_Children": [
         "Bar:RectTransform",
         "Push:RectTransform"
        ]
       }
      },
      {
       "class": "Canvas",
       "fields": {
        "m_RenderMode": 0
       }
      },
      {
       "class": "ScriptBehaviour",
       "fields": {
        "m_Script": "GraphicRaycaster"
       }
      }
     ]
    },
    {
     "name": "Push",
     "components": [
      {
       "class": "RectTransform",
       "fields": {
        "m_Father": "Canvas:RectTransform",
        "m_SizeDelta": {
         "x": 200,
         "y": 100
        },
        "m_AnchoredPosition": {
         "x": 0,
         "y": 200
        }
       }
      },
      {
       "class": "CanvasRenderer"
      },
      {
       "class": "ScriptBehaviour",
       "fields": {
        "m_Script": "RawImage",
        "sourceTexture": "White",
        "color": {
         "r": 1,
         "g": 1,
         "b": 1,
         "a": 1
        }
       }
      },
      {
       "class": "ScriptBehaviour",
       "fields": {
        "m_Script": "Button"
       }
      }
     ]
    },
    {
     "name": "Bar",
     "components": [
      {
       "class": "RectTransform",
       "fields": {
        "m_Father": "Canvas:RectTransform",
        "m_SizeDelta": {
         "x": 400,
         "y": 40
        },
        "m_AnchoredPosition": {
         "x": 0,
         "y": -200
        },
        "m_Children": [
         "Area:RectTransform"
        ]
       }
      },
      {
       "class": "CanvasRenderer"
      },
      {
       "class": "ScriptBehaviour",
       "fields": {
        "m_Script": "RawImage",
        "sourceTexture": "White",
        "color": {
         "r": 0.5,
         "g": 0.5,
         "b": 0.5,
         "a": 1
        }
       }
      },
      {
       "class": "ScriptBehaviour",
       "fields": {
        "m_Script": "Slider",
        "m_Fill": "Fill:RectTransform",
        "m_Current": 0.25
       }
      }
     ]
    },
    {
     "name": "Area",
     "components": [
      {
       "class": "RectTransform",
       "fields": {
        "m_Father": "Bar:RectTransform",
        "m_SizeDelta": {
         "x": 0,
         "y": 0
        },
        "m_AnchoredPosition": {
         "x": 0,
         "y": 0
        },
        "m_AnchorMin": {
         "x": 0,
         "y": 0
        },
        "m_AnchorMax": {
         "x": 1,
         "y": 1
        },
        "m_Children": [
         "Fill:RectTransform"
        ]
       }
      }
     ]
    },
    {
     "name": "Fill",
     "components": [
      {
       "class": "RectTransform",
       "fields": {
        "m_Father": "Area:RectTransform",
        "m_SizeDelta": {
         "x": 0,
         "y": 0
        },
        "m_AnchoredPosition": {
         "x": 0,
         "y": 0
        }
       }
      },
      {
       "class": "CanvasRenderer"
      },
      {
       "class": "ScriptBehaviour",
       "fields": {
        "m_Script": "RawImage",
        "sourceTexture": "White",
        "color": {
         "r": 0,
         "g": 0,
         "b": 1,
         "a": 1
        }
       }
      }
     ]
    }
   ]
  }
 ]
})KEYS";

TEST(UIWidgetsScene, ArrowKeysStepTheSelectedSliderAndMoveTheSelectionUp)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, kKeysScene, bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // The fill's right end on the slider's centre line, in canvas units.
    auto fillEnd = [](const WidgetsShot& shot) {
        int end = -1000;
        for (int x = -200; x < 200; ++x)
            if (shot.At(x, -200) == std::vector<int>{0, 0, 255})
                end = x + 1;
        return end;
    };
    struct KeyCase
    {
        const char* key;
        int fillEnd;
        int button;  // the button's grey level: 255 normal, 245 highlighted (selected)
    };
    for (const KeyCase& c : {KeyCase{"right", -60, 255}, KeyCase{"up", -100, 245}})
    {
        SCOPED_TRACE(c.key);
        WidgetsShot shots[2];
        for (int i = 0; i < 2; ++i)
        {
            const int frames = i == 0 ? 4 : 8;
            const std::string screenshot = folder.PathTo(std::string(c.key) + std::to_string(frames) + ".png");
            const SceneRun played = PlayHeadless(bundle, folder, "iphone6", std::string("--scripted-clock --key 5,") + c.key +
                                                 " --frames " + std::to_string(frames) + " --screenshot " + screenshot);
            ASSERT_EQ(0, played.exitCode) << played.output;
            EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
            shots[i] = ReadWidgetsShot(screenshot);
            ASSERT_FALSE(shots[i].rgba.empty()) << played.output;
        }
        EXPECT_EQ(-100, fillEnd(shots[0])) << "a quarter of the 400 units before the key";
        EXPECT_EQ(255, shots[0].At(0, 200)[0]);
        EXPECT_EQ(c.fillEnd, fillEnd(shots[1]));
        EXPECT_NEAR(c.button, shots[1].At(0, 200)[0], 1);
    }
}
}  // namespace widgetsscene
