// Windows through the GUI manager: made and destroyed by layout requests, raised and focused by clicks,
// mouse events routed by position or to the focused window while a control is hot, keys to the focused
// window, moved rectangles kept once, tab cycling inside the focused window.

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gui_windows_tests
{
constexpr int kMouseDown = 0;
constexpr int kMouseUp = 1;
constexpr int kMouseDrag = 3;
constexpr int kKeyDown = 4;
// Calls() drops layout entries by searching the log for this value as ":8", so the two have to
// agree.
constexpr int kLayout = 8;
constexpr int kUsed = 12;

struct WindowRequest
{
    int id;
    Rectf rect;
};

// A script with a layout pass that requests its windows; each window function logs the event type,
// asks for two focusable control IDs and uses the event types it is told to.
class WindowHostScript : public GUIScriptReceiver
{
public:
    bool UsesGUILayout() const override { return true; }
    GUILayoutCache* GetGUILayoutCache() override { return &cache; }
    bool DoGUI(bool) override
    {
        GUIState& state = GetGUIState();
        state.StartPass(&cache);
        // Copied, not kept as a pointer, because the named controls are lent to the state just for
        // the length of an event. The lookup comes before the windows run, so it finds a name
        // recorded by an earlier event.
        if (const GUINamedControl* named = state.FindNamedControl("field"))
            seenNamed = *named;
        // Windows are requested in the layout event alone. For other events the manager calls the
        // window functions itself, and a window left out of the next layout is destroyed.
        if (state.GetCurrentEvent()->type == kLayout)
            for (const WindowRequest& request : windows)
            {
                returned[request.id] = GUIWindows::DoWindow(
                    state, request.id, request.rect,
                    [this](GUIWindow& window) { RunWindow(window); }, GUIContent{}, nullptr, false);
                // Moves the window right after its request, then clears the ID so that the move
                // happens once. The rectangle returned above is still the one from before the
                // move.
                if (moveID == request.id)
                {
                    GUIWindows::MoveWindow(state, moveID, moveTo);
                    moveID = -1;
                }
            }
        state.EndPass();
        return false;
    }
    void RunWindow(GUIWindow& window)
    {
        GUIState& state = GetGUIState();
        InputEvent& event = *state.GetCurrentEvent();
        // Logs "w", the window ID, a colon and the event type, with an "f" if the window may have
        // the keyboard focus. "w2:0f" is a mouse press in window 2 while focused.
        log.push_back("w" + std::to_string(window.id) + ":" + std::to_string(event.type) +
                      (state.IsKeyboardFocusAllowed() ? "f" : ""));
        // The pending name goes to the next control ID asked for, so it has to be set before the
        // two requests below.
        if (window.id == nameInWindow)
            state.SetPendingControlName("field");
        // A braced list is evaluated from left to right, so the first entry is the control that
        // comes first in the tab order.
        ids[window.id] = {state.GetControlID(1, 1), state.GetControlID(3, 1)};
        for (int type : usesTypes)
            if (event.type == type)
                event.type = kUsed;
    }
    // The log without layout calls.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const std::string& entry : log)
            if (entry.find(":8") == std::string::npos)
                calls.push_back(entry);
        return calls;
    }

    GUILayoutCache cache;
    std::vector<WindowRequest> windows;
    std::vector<std::string> log;
    std::vector<int> usesTypes;
    // Indexed by window ID, as ids is, so the requested windows must have IDs from 0 to 3.
    Rectf returned[4];
    std::vector<int> ids[4];
    // -1 matches no window, so nothing is moved. nameInWindow uses it the same way.
    int moveID = -1;
    Rectf moveTo;
    int nameInWindow = -1;
    GUINamedControl seenNamed;
};

class GUIWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGUIState().Reset();
        script.windows = {{1, Rectf(0, 0, 50, 50)}, {2, Rectf(100, 0, 50, 50)}};
        manager.AddScript(script);
        // The first repaint includes the layout that creates the windows. Its calls are then
        // cleared from the log, so that a test sees just its own events.
        manager.Repaint();
        script.log.clear();
    }
    // Returns the event after the manager has handled it, so that a caller can see whether its
    // type became kUsed.
    InputEvent Send(int type, float x = 0.0f, float y = 0.0f, uint16_t character = 0)
    {
        InputEvent event;
        event.type = type;
        event.mousePositionX = x;
        event.mousePositionY = y;
        event.character = character;
        manager.DoGUIEvent(event, true);
        return event;
    }
    // Lists the window IDs from front to back.
    std::vector<int> Order()
    {
        std::vector<int> ids;
        for (size_t i = 0; i < manager.GetWindows()->GetCount(); ++i)
            ids.push_back(manager.GetWindows()->GetWindow(i).id);
        return ids;
    }

    GUIManager manager;
    WindowHostScript script;
};

TEST_F(GUIWindowsTest, RepaintDrawsBackToFrontAndUnrequestedWindowsAreDestroyed)
{
    ASSERT_NE(manager.GetWindows(), nullptr);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
    manager.Repaint();
    // Window 1 is in front and therefore drawn last. Neither entry has an "f", since no window has
    // been clicked yet.
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"w2:7", "w1:7"}));

    script.windows = {{2, Rectf(100, 0, 50, 50)}};
    manager.Repaint();
    EXPECT_EQ(Order(), (std::vector<int>{2}));
    EXPECT_EQ(GUIWindows::GetWindowRect(GetGUIState(), 1).width, 0.0f);

    // Requested again: a new window, in front of the old ones.
    script.windows = {{2, Rectf(100, 0, 50, 50)}, {1, Rectf(0, 0, 50, 50)}};
    manager.Repaint();
    // Window 1 was requested last but is the new one, so it goes in front. The order of requests
    // does not reorder windows that already exist.
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
}

TEST_F(GUIWindowsTest, AClickFocusesAndRaisesTheWindowUnderTheMouseAndAClickOutsideClearsTheFocus)
{
    const InputEvent used = [&] {
        script.usesTypes = {kMouseDown};
        return Send(kMouseDown, 120, 10);
    }();
    EXPECT_EQ(used.type, kUsed);
    // The "f" is there in the very event that clicked the window, so the focus moves before the
    // window function runs.
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"w2:0f"}));
    EXPECT_EQ(Order(), (std::vector<int>{2, 1}));
    EXPECT_EQ(manager.GetWindows()->GetFocusedID(), 2);

    // The left edge is inside, the right edge outside.
    script.log.clear();
    // x 50 is the excluded right edge of window 1, and window 2 begins at 100, so the click hits
    // neither and the focus becomes -1.
    Send(kMouseDown, 50, 10);
    EXPECT_TRUE(script.Calls().empty());
    EXPECT_EQ(manager.GetWindows()->GetFocusedID(), -1);
    Send(kMouseDown, 0, 0);
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"w1:0f"}));
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
}

TEST_F(GUIWindowsTest, WhileAControlIsHotMouseEventsGoToTheFocusedWindow)
{
    Send(kMouseDown, 120, 10);
    script.log.clear();
    Send(kMouseDrag, 10, 10);
    // The position decides while no control is hot. Window 1 gets the drag without an "f", because
    // dragging over a window does not take the focus from window 2.
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"w1:3"}));

    script.log.clear();
    // A nonzero ID is enough, no such control has to exist. Window 2 then gets the drag that lies
    // over window 1 and even the release at (300, 300), outside both windows, so a control being
    // dragged does not lose its release.
    GetGUIState().SetHotControl(99);
    Send(kMouseDrag, 10, 10);
    Send(kMouseUp, 300, 300);
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"w2:3f", "w2:1f"}));
    GetGUIState().SetHotControl(0);
}

TEST_F(GUIWindowsTest, KeysGoToTheFocusedWindowOnlyAndTabCyclesInsideIt)
{
    Send(kKeyDown, 0, 0, 'a');
    EXPECT_TRUE(script.Calls().empty());

    Send(kMouseDown, 120, 10);
    script.log.clear();
    Send(kKeyDown, 0, 0, 'a');
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"w2:4f"}));

    // Copied, because the window function writes the entry again with each event that follows.
    const std::vector<int> ids = script.ids[2];
    // Character 9 is the tab. Three of them go to the first control, the second and back to the
    // first, without leaving window 2.
    Send(kKeyDown, 0, 0, 9);
    EXPECT_EQ(manager.GetKeyboardControl(), ids[0]);
    Send(kKeyDown, 0, 0, 9);
    EXPECT_EQ(manager.GetKeyboardControl(), ids[1]);
    Send(kKeyDown, 0, 0, 9);
    EXPECT_EQ(manager.GetKeyboardControl(), ids[0]);
}

TEST_F(GUIWindowsTest, AMovedRectangleIsKeptByTheNextRequestOnly)
{
    script.moveID = 1;
    script.moveTo = Rectf(5, 6, 70, 80);
    manager.Repaint();
    EXPECT_EQ(GUIWindows::GetWindowRect(GetGUIState(), 1).width, 0.0f);  // the list is the manager's now
    // The second request returns the moved rectangle instead of the one the script passes in. The
    // third, below, returns the script's own again, so a script that wants to keep the move has to
    // pass the returned rectangle back.
    manager.Repaint();
    EXPECT_EQ(script.returned[1].x, 5.0f);
    EXPECT_EQ(script.returned[1].height, 80.0f);
    manager.Repaint();
    EXPECT_EQ(script.returned[1].x, 0.0f);
    EXPECT_EQ(script.returned[1].height, 50.0f);
}

// A control named inside a window records that window; the map stays with the manager between events.
TEST_F(GUIWindowsTest, ANamedControlInAWindowKeepsTheWindowIDAcrossEvents)
{
    script.nameInWindow = 2;
    manager.Repaint();
    EXPECT_EQ(GetGUIState().FindNamedControl("field"), nullptr) << "lent to the state during an event only";
    // The name is not set again in the second repaint, so what the script finds there was recorded
    // in the first.
    script.nameInWindow = -1;
    manager.Repaint();
    EXPECT_EQ(script.seenNamed.windowID, 2);
    EXPECT_EQ(script.seenNamed.controlID, script.ids[2][0]);
}
}  // namespace gui_windows_tests
