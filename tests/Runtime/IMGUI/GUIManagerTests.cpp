// The GUI manager's dispatch: depth order of repaint and input, queued events used or left, focus
// cleared by an unused click, tab cycling over the scripts' control IDs, scripts leaving mid-dispatch.

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gui_manager_tests
{
// The log expectations spell these numbers out: "front:0" is a mouse-down reaching front, "back:8"
// a layout pass of back.
constexpr int kMouseDown = 0;
constexpr int kMouseUp = 1;
constexpr int kMouseMove = 2;
constexpr int kKeyDown = 4;
constexpr int kRepaint = 7;
constexpr int kLayout = 8;
constexpr int kUsed = 12;

// A script that records its calls, sets its depth in the layout pass, asks for two focusable control
// IDs every pass and uses the event types it is told to.
class FakeGUIScript : public GUIScriptReceiver
{
public:
    FakeGUIScript(std::string name, std::vector<std::string>& log, int depth, bool layout = true)
        : m_Name(std::move(name)), m_Log(log), m_Depth(depth), m_Layout(layout)
    {
    }
    bool UsesGUILayout() const override { return m_Layout; }
    GUILayoutCache* GetGUILayoutCache() override { return &cache; }
    bool DoGUI(bool layout) override
    {
        GUIState& state = GetGUIState();
        InputEvent& event = *state.GetCurrentEvent();
        // Logged before the event can be marked used, so an entry shows the type as it arrived: a
        // script called after another one used the event logs 12. The "!" marks a call with layout
        // off.
        m_Log.push_back(m_Name + ":" + std::to_string(event.type) + (layout ? "" : "!"));
        state.StartPass(&cache);
        if (event.type == kLayout)
            state.SetDepth(m_Depth);
        // Cleared on every call, so ids holds the IDs of the latest pass only.
        ids.clear();
        ids.push_back(state.GetControlID(10, 1));
        ids.push_back(state.GetControlID(11, 1));
        // Runs inside the open pass, after the IDs are taken, so a test can change the manager
        // while it is dispatching.
        if (onCall)
            onCall();
        bool used = false;
        for (int type : usesTypes)
            if (event.type == type)
                used = true;
        // The type is written into the current event itself, so scripts called later and the
        // caller of DoGUIEvent see 12; the return value tells the manager the same.
        if (used)
            event.type = kUsed;
        state.EndPass();
        return used;
    }

    GUILayoutCache cache;
    std::vector<int> ids;
    std::vector<int> usesTypes;
    std::function<void()> onCall;

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
    int m_Depth;
    bool m_Layout;
};

InputEvent MakeEvent(int type, uint16_t character = 0, int32_t modifiers = 0)
{
    InputEvent event;
    event.type = type;
    event.character = character;
    event.modifiers = modifiers;
    return event;
}

class GUIManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { GetGUIState().Reset(); }
    // Works on a local event, so a change of its type is lost; tests that check for kUsed call
    // DoGUIEvent with an event of their own.
    void Dispatch(int type, uint16_t character = 0, int32_t modifiers = 0)
    {
        InputEvent event = MakeEvent(type, character, modifiers);
        manager.DoGUIEvent(event, true);
    }

    GUIManager manager;
    std::vector<std::string> log;
};

TEST_F(GUIManagerTest, RepaintRunsHigherDepthFirstAndInputLowerDepthFirstUntilUsed)
{
    FakeGUIScript front("front", log, -5);
    FakeGUIScript back("back", log, 3);
    manager.AddScript(back);
    manager.AddScript(front);

    manager.Repaint();
    EXPECT_EQ(log, (std::vector<std::string>{"back:8", "front:8", "back:7", "front:7"}));

    log.clear();
    front.usesTypes = {kMouseDown};
    GUIEventQueue queue;
    queue.QueueEvent(MakeEvent(kMouseDown));
    queue.QueueEvent(MakeEvent(kMouseUp));
    // Both events begin with a layout pass in which back still comes before front; only the pass
    // after it follows the input order, where depth -5 goes ahead of 3.
    manager.ProcessInputEvents(queue);
    // The used mouse-down left the queue and never reached the back script; nobody used the mouse-up.
    EXPECT_EQ(log, (std::vector<std::string>{"back:8", "front:8", "front:0", "back:8", "front:8", "front:1",
                                             "back:1"}));
    ASSERT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(queue.GetEvent(0).type, kMouseUp);
    // The flag set by the mouse-down survives the unused mouse-up handled after it.
    EXPECT_TRUE(manager.GetMouseUsed());
}

TEST_F(GUIManagerTest, MouseMovesStayQueuedAndTheNewestEventFeedsTheRepaint)
{
    FakeGUIScript script("s", log, 0);
    // The script would use a mouse move if it got one, so the missing "s:2" below shows that the
    // move was not dispatched.
    script.usesTypes = {kMouseMove, kKeyDown};
    manager.AddScript(script);
    GUIEventQueue queue;
    InputEvent key = MakeEvent(kKeyDown, 'a');
    InputEvent move = MakeEvent(kMouseMove);
    move.mousePositionX = 12.0f;
    queue.QueueEvent(key);
    queue.QueueEvent(move);
    manager.ProcessInputEvents(queue);

    EXPECT_EQ(log, (std::vector<std::string>{"s:8", "s:4"}));
    ASSERT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(queue.GetEvent(0).type, kMouseMove);
    // The 12 comes from the move, the later of the two events, although no script saw it.
    EXPECT_EQ(manager.GetLastInputEvent().mousePositionX, 12.0f);

    log.clear();
    manager.Repaint();
    EXPECT_EQ(log, (std::vector<std::string>{"s:8", "s:7"}));
}

TEST_F(GUIManagerTest, AnUnusedMouseDownClearsTheKeyboardFocusAndAUsedOneKeepsIt)
{
    FakeGUIScript script("s", log, 0);
    manager.AddScript(script);
    // The focus is set by hand, so only the fate of the click decides: used keeps 42, unused
    // leaves 0.
    manager.SetKeyboardControl(42);
    script.usesTypes = {kMouseDown};
    Dispatch(kMouseDown);
    EXPECT_EQ(manager.GetKeyboardControl(), 42);
    script.usesTypes.clear();
    Dispatch(kMouseDown);
    EXPECT_EQ(manager.GetKeyboardControl(), 0);
}

TEST_F(GUIManagerTest, TabAndShiftTabCycleOverTheScriptsInDepthOrder)
{
    FakeGUIScript first("a", log, 0);
    FakeGUIScript second("b", log, 1);
    // Added in reverse, so the expected order a, b can only come from the depths 0 and 1.
    manager.AddScript(second);
    manager.AddScript(first);
    manager.Repaint();
    const int a0 = first.ids[0], a1 = first.ids[1], b0 = second.ids[0], b1 = second.ids[1];

    struct Step
    {
        int32_t modifiers;
        uint16_t character;
        int expected;
    };
    // No focus: tab takes the first control of the lowest depth, shift-tab the last of the highest.
    const Step steps[] = {{0, 9, a0}, {0, 9, a1}, {0, 9, b0}, {0, 9, b1}, {0, 9, a0},
                          {1, 9, b1}, {1, 9, b0}, {0, 25, b1}, {1, 25, b0}};
    // The focus carries over from step to step. Four tabs walk a0, a1, b0, b1, the fifth wraps to
    // a0, and shift-tab from there wraps back to b1. The modifier alone picks the direction:
    // character 25 without it moves forward from b0 to b1, with it back to b0.
    for (const Step& step : steps)
    {
        Dispatch(kKeyDown, step.character, step.modifiers);
        EXPECT_EQ(manager.GetKeyboardControl(), step.expected) << step.character << "/" << step.modifiers;
    }
    manager.SetKeyboardControl(0);
    Dispatch(kKeyDown, 9, 1);
    EXPECT_EQ(manager.GetKeyboardControl(), b1);

    // IDs repeat from pass to pass.
    manager.Repaint();
    EXPECT_EQ(first.ids, (std::vector<int>{a0, a1}));
}

TEST_F(GUIManagerTest, ATabAControlUsedDoesNotMoveTheFocus)
{
    FakeGUIScript script("s", log, 0);
    script.usesTypes = {kKeyDown};
    manager.AddScript(script);
    manager.SetKeyboardControl(7);
    InputEvent tab = MakeEvent(kKeyDown, 9);
    manager.DoGUIEvent(tab, true);
    EXPECT_EQ(tab.type, kUsed);
    EXPECT_EQ(manager.GetKeyboardControl(), 7);
}

TEST_F(GUIManagerTest, ScriptsWithoutLayoutRunOnceUntilOneUsesTheEvent)
{
    FakeGUIScript plain1("p1", log, 0, false);
    FakeGUIScript plain2("p2", log, 0, false);
    FakeGUIScript laid("l", log, 0);
    manager.AddScript(plain1);
    manager.AddScript(laid);
    manager.AddScript(plain2);
    Dispatch(kMouseUp);
    // The laid-out script was added between the two plain ones, yet both plain scripts run before
    // its layout pass.
    EXPECT_EQ(log, (std::vector<std::string>{"p1:1!", "p2:1!", "l:8", "l:1"}));

    log.clear();
    plain1.usesTypes = {kMouseUp};
    InputEvent up = MakeEvent(kMouseUp);
    manager.DoGUIEvent(up, true);
    EXPECT_EQ(up.type, kUsed);
    // The use by p1 ends the turn of the plain scripts, so p2 is missing, but the laid-out script
    // still gets its layout pass and then the used event as 12.
    EXPECT_EQ(log, (std::vector<std::string>{"p1:1!", "l:8", "l:12"}));
    // A control asking for an ID in the used event got -1.
    EXPECT_EQ(laid.ids, (std::vector<int>{-1, -1}));
}

TEST_F(GUIManagerTest, AScriptRemovedDuringTheDispatchIsNotCalledAgain)
{
    FakeGUIScript first("a", log, 0);
    FakeGUIScript second("b", log, 1);
    manager.AddScript(first);
    manager.AddScript(second);
    first.onCall = [&] {
        // The check matters because the callback runs again in the repaint of a. During the layout
        // of a, b has not been called yet, so it misses both passes.
        if (GetGUIState().GetCurrentEvent()->type == kLayout)
            manager.RemoveScript(second);
    };
    manager.Repaint();
    EXPECT_EQ(log, (std::vector<std::string>{"a:8", "a:7"}));

    log.clear();
    manager.RemoveScript(first);
    InputEvent down = MakeEvent(kMouseDown);
    manager.DoGUIEvent(down, true);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(manager.GetMouseUsed());
    EXPECT_EQ(down.type, kMouseDown);
}
}  // namespace gui_manager_tests
