/*
 * Checks the global GUI state both directly and through the internal calls that managed code uses
 * to reach it. For the event filter, a managed event points at the fixture's input record; a test
 * sets the record's type and the state's flags and compares what the calls return. Other tests
 * drive control IDs, the window list and the current event. The state is reset before and after
 * each test, and the runtime and the call table must be in place before a managed object is made
 * or a call goes out.
 */
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIInternalCalls.h"
#include "Runtime/Input/InputEvent.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace imguitest
{
// The managed event: its native record pointer right after the object header.
class ManagedEvent : public dorvan::Object
{
    DORVAN_CLASS(ManagedEvent)
public:
    // The event does not own this record; the type calls raise NullReferenceException when the
    // pointer is null.
    InputEvent* m_Ptr;
};
DORVAN_DEFINE_CLASS(ManagedEvent, "VornaEngine", "Event", "Test.Engine", dorvan::Object) {}

namespace
{
using dorvan::InternalCall;

// Each call is named by its full managed name. The objects are built before SetUp registers the
// table, so they are called only from test bodies.
InternalCall<int32_t(ManagedEvent*)> s_GetType("VornaEngine.Event::get_type");
InternalCall<int32_t(ManagedEvent*, int32_t)> s_GetTypeForControl("VornaEngine.Event::GetTypeForControl");
InternalCall<void(InputEvent*)> s_SetNativeEvent("VornaEngine.Event::Internal_SetNativeEvent");

const std::pair<std::string, std::string> kGetRef{"NullReferenceException", "GetRef"};

class GUIStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime stays up from test to test, so it is started only when this thread has none
        // yet.
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        RegisterInternalCalls(kIMGUIInternalCalls);
        GetGUIState().Reset();
    }
    void TearDown() override { GetGUIState().Reset(); }

    // Managed objects are kept on the stack of the test, where the collector sees them.
    ManagedEvent* NewEvent()
    {
        auto* event = dorvan::New<ManagedEvent>();
        // The event shares the fixture's record, so a test changes record.type and the next call
        // sees it without a new event.
        event->m_Ptr = &record;
        return event;
    }

    InputEvent record;
};

struct TypeCase
{
    const char* what;
    bool enabled;
    bool mouseInClip;
    int type;
    int expected;
};

// An expected type of 11 means ignored. Outside the clip the types 0, 1, 9 and 10 turn into 11
// while 2 and 4 pass; when disabled, only 7, 8 and 12 of the listed types get through, even with
// the mouse inside.
TEST_F(GUIStateTest, FilteredTypeFollowsEnabledAndTheClip)
{
    ManagedEvent* event = NewEvent();
    const TypeCase cases[] = {
        {"enabled, inside: mouse down passes", true, true, 0, 0},
        {"enabled, outside: mouse down ignored", true, false, 0, 11},
        {"enabled, outside: mouse up ignored", true, false, 1, 11},
        {"enabled, outside: drag updated ignored", true, false, 9, 11},
        {"enabled, outside: drag performed ignored", true, false, 10, 11},
        {"enabled, outside: mouse move passes", true, false, 2, 2},
        {"enabled, outside: key down passes", true, false, 4, 4},
        {"disabled: repaint passes", false, true, 7, 7},
        {"disabled: layout passes", false, true, 8, 8},
        {"disabled: used passes", false, true, 12, 12},
        {"disabled: mouse down ignored", false, true, 0, 11},
        {"disabled: key down ignored", false, true, 4, 11},
    };
    for (const TypeCase& c : cases)
    {
        GetGUIState().SetEnabled(c.enabled);
        GetGUIState().SetMouseInClip(c.mouseInClip);
        record.type = c.type;
        EXPECT_EQ(s_GetType(event), c.expected) << c.what;
        // Without a hot control the per-control type is the filtered one.
        EXPECT_EQ(s_GetTypeForControl(event, 5), c.expected) << c.what;
        // The filter changes only the returned value; writing 11 into the record would lose the
        // real type for the next reader.
        EXPECT_EQ(record.type, c.type) << "the record keeps its raw type";
    }
}

struct ControlCase
{
    const char* what;
    bool enabled;
    bool mouseInClip;
    int type;
    int controlID;
    int expected;
};

TEST_F(GUIStateTest, TypeForControlWithAHotControl)
{
    ManagedEvent* event = NewEvent();
    // Two different IDs show which of them lets an event through. A mouse-down outside the clip
    // reaches 7 but comes back as 11 for 9, so keyboard focus does not help with the mouse, while
    // a key-down outside the clip does reach 9. Being disabled overrides both.
    GetGUIState().SetHotControl(7);
    GetGUIState().SetKeyboardControl(9);
    const ControlCase cases[] = {
        {"mouse down outside the clip reaches the hot control", true, false, 0, 7, 0},
        {"mouse down outside the clip misses another control", true, false, 0, 9, 11},
        {"mouse drag inside the clip reaches any control", true, true, 3, 3, 3},
        {"key down outside the clip reaches the keyboard control", true, false, 4, 9, 4},
        {"key down outside the clip reaches the hot control", true, false, 5, 7, 5},
        {"scroll outside the clip misses another control", true, false, 6, 3, 11},
        {"disabled: mouse down misses even the hot control", false, true, 0, 7, 11},
        {"disabled: key down misses even the keyboard control", false, true, 4, 9, 11},
        {"repaint always passes", false, false, 7, 3, 7},
        {"used always passes", false, false, 12, 3, 12},
    };
    for (const ControlCase& c : cases)
    {
        GetGUIState().SetEnabled(c.enabled);
        GetGUIState().SetMouseInClip(c.mouseInClip);
        record.type = c.type;
        EXPECT_EQ(s_GetTypeForControl(event, c.controlID), c.expected) << c.what;
    }
}

TEST_F(GUIStateTest, NullEventOrRecordRaisesGetRef)
{
    ManagedEvent* event = NewEvent();
    // Two separate nulls lead to the same exception: first no managed event at all, then a live
    // event whose record pointer is null.
    EXPECT_EQ(RaisedManagedException([&] { s_GetType(nullptr); }), kGetRef);
    EXPECT_EQ(RaisedManagedException([&] { s_GetTypeForControl(nullptr, 1); }), kGetRef);
    event->m_Ptr = nullptr;
    EXPECT_EQ(RaisedManagedException([&] { s_GetType(event); }), kGetRef);
    EXPECT_EQ(RaisedManagedException([&] { s_GetTypeForControl(event, 1); }), kGetRef);
}

TEST_F(GUIStateTest, SetNativeEventMakesTheRecordCurrentWithoutOwningIt)
{
    EXPECT_EQ(GetGUIState().GetCurrentEvent(), nullptr);
    // The fixture stays the owner: the state only keeps the address, and passing null leaves no
    // event current.
    s_SetNativeEvent(&record);
    EXPECT_EQ(GetGUIState().GetCurrentEvent(), &record);
    s_SetNativeEvent(nullptr);
    EXPECT_EQ(GetGUIState().GetCurrentEvent(), nullptr);
}

// The GUI and GUIUtility calls that read or write the state, by name.
TEST_F(GUIStateTest, GUIAndUtilityCallsReachTheState)
{
    InternalCall<void(const ColorRGBAf*)> setBackground("VornaEngine.GUI::INTERNAL_set_backgroundColor");
    InternalCall<void(bool)> setChanged("VornaEngine.GUI::set_changed");
    InternalCall<int32_t(int32_t, int32_t)> getControlID("VornaEngine.GUIUtility::GetControlID");
    InternalCall<int32_t()> getDepth("VornaEngine.GUIUtility::Internal_GetGUIDepth");
    InternalCall<ScriptingStringPtr()> getCopyBuffer("VornaEngine.GUIUtility::get_systemCopyBuffer");
    InternalCall<void(ScriptingStringPtr)> setCopyBuffer("VornaEngine.GUIUtility::set_systemCopyBuffer");
    InternalCall<void()> exitGUI("VornaEngine.GUIUtility::Internal_ExitGUI");

    const ColorRGBAf color(0.5f, 0.25f, 1.0f, 1.0f);
    setBackground(&color);
    EXPECT_EQ(GetGUIState().GetBackgroundColor().g, 0.25f);
    setChanged(true);
    EXPECT_TRUE(GetGUIState().GetChanged());

    // Control IDs are asked for inside a pass, with a current event that is not used; in a used
    // event the ID would be -1.
    GetGUIState().SetCurrentEvent(&record);
    record.type = InputEvent::kRepaint;
    GUILayoutCache cache;
    GetGUIState().StartPass(&cache);
    EXPECT_EQ(getDepth(), 1);
    const int first = getControlID(42, 1);
    GetGUIState().EndPass();
    EXPECT_EQ(getDepth(), 0);
    // A second pass on the same cache matches hint 42 to the ID handed out in the first, which
    // lets a control keep its focus from event to event.
    GetGUIState().StartPass(&cache);
    EXPECT_EQ(getControlID(42, 1), first) << "the same hint in the next pass";
    GetGUIState().EndPass();

    setCopyBuffer(ScriptingStringNew("copied text"));
    EXPECT_EQ(ScriptingStringToCpp(getCopyBuffer()), "copied text");
    exitGUI();
}

// The window list's calls by name: an unknown window gives the empty rectangle and does not move; a
// moved window reports the new rectangle and keeps it for its next request.
TEST_F(GUIStateTest, WindowRectangleCallsReachTheWindowList)
{
    InternalCall<Rectf(int32_t)> getWindowRect("VornaEngine.GUILayoutUtility::Internal_GetWindowRect");
    InternalCall<void(int32_t, const Rectf*)> moveWindow("VornaEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow");
    GUIState& state = GetGUIState();
    record.type = 8;  // layout
    state.SetCurrentEvent(&record);
    const Rectf moved(1, 2, 3, 4);
    // This move comes before any window exists and is dropped, not kept for later: the first
    // request for window 3 below still gives y 20.
    moveWindow(3, &moved);
    EXPECT_EQ(getWindowRect(3).width, 0.0f) << "no window list yet";
    GUIWindows::DoWindow(state, 3, Rectf(10, 20, 30, 40), nullptr, GUIContent{}, nullptr, false);
    EXPECT_EQ(getWindowRect(3).y, 20.0f);
    const Rectf unknown = getWindowRect(4);
    EXPECT_EQ(unknown.x + unknown.y + unknown.width + unknown.height, 0.0f);
    moveWindow(4, &moved);
    EXPECT_EQ(getWindowRect(4).width, 0.0f);
    // The moved rectangle replaces the requested one once: the next request for window 3 returns x
    // 1 instead of the 10 passed in, and the one after it returns 10 again.
    moveWindow(3, &moved);
    EXPECT_EQ(getWindowRect(3).height, 4.0f);
    EXPECT_EQ(GUIWindows::DoWindow(state, 3, Rectf(10, 20, 30, 40), nullptr, GUIContent{}, nullptr, false).x, 1.0f);
    EXPECT_EQ(GUIWindows::DoWindow(state, 3, Rectf(10, 20, 30, 40), nullptr, GUIContent{}, nullptr, false).x, 10.0f);
}

// Without a managed master event the state's own record becomes current and takes a copy.
TEST_F(GUIStateTest, SetEventWithoutTheManagedEventUsesTheStatesOwnRecord)
{
    InputEvent event;
    event.type = InputEvent::kMouseUp;
    event.mousePositionX = 17.0f;
    GUIState& state = GetGUIState();
    // The current record is a leftover here, and SetEvent replaces it as the current one instead
    // of copying into it. Its type stays kIgnore, while the 17 turns up in a third record that is
    // neither this one nor the argument.
    state.SetCurrentEvent(&record);
    state.SetEvent(event);
    ASSERT_NE(state.GetCurrentEvent(), nullptr);
    EXPECT_NE(state.GetCurrentEvent(), &record);
    EXPECT_NE(state.GetCurrentEvent(), &event);
    EXPECT_EQ(state.GetCurrentEvent()->mousePositionX, 17.0f);
    EXPECT_EQ(record.type, InputEvent::kIgnore) << "a record left over from the managed side is not written";
}
}  // namespace
}  // namespace imguitest
