/*
 * Calls the input and event functions by their managed names, as scripts would, and checks what
 * reaches the input manager, the event records and the GUI event queue behind them. The fixture
 * registers the call table and empties the queue around each test. Input tests set state on the
 * manager and read it through a call, or the reverse. Event tests pass managed objects whose
 * native record is made, copied, lent or released by the calls, and refused arguments are checked
 * by the message of the managed exception.
 */
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputInternalCalls.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "tests/Runtime/Input/InputTestSupport.h"
#include "tests/Runtime/Scripting/ManagedCallsTestSupport.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <string>
#include <utility>

namespace inputcallstest
{
// The managed event: its native record pointer right after the object header.
class ManagedEvent : public dorvan::Object
{
    DORVAN_CLASS(ManagedEvent)
public:
    InputEvent* m_Ptr;
};
DORVAN_DEFINE_CLASS(ManagedEvent, "VornaEngine", "Event", "Test.Engine", dorvan::Object) {}

// The engine assembly's exception, which the key-code check raises.
class VornaException : public dorvan::Exception
{
    DORVAN_CLASS(VornaException)
};
DORVAN_DEFINE_CLASS(VornaException, "VornaEngine", "VornaException", "Test.Engine", dorvan::Exception) {}

namespace
{
using dorvan::InternalCall;

class InputInternalCallsTest : public ManagedCallsTest<InputManagerTest, VornaException>
{
protected:
    void SetUp() override
    {
        ManagedCallsTest::SetUp();
        RegisterInternalCalls(kInputInternalCalls);
        // The queue is reached through a global accessor and outlives a test, so records left by
        // an earlier one would be counted and popped here.
        GetGUIEventQueue().Clear();
    }
    void TearDown() override
    {
        GetGUIEventQueue().Clear();
        InputManagerTest::TearDown();
    }
};

// These calls return int32_t rather than bool, so the tests compare with 1 and 0 and would notice
// any other non-zero value.
InternalCall<int32_t(int32_t)> s_GetKey("VornaEngine.Input::GetKeyInt");
InternalCall<int32_t(int32_t)> s_GetKeyDown("VornaEngine.Input::GetKeyDownInt");
InternalCall<int32_t(int32_t)> s_GetKeyUp("VornaEngine.Input::GetKeyUpInt");
InternalCall<int32_t(int32_t)> s_GetMouseButton("VornaEngine.Input::GetMouseButton");
InternalCall<int32_t(int32_t)> s_GetMouseButtonDown("VornaEngine.Input::GetMouseButtonDown");
InternalCall<int32_t(int32_t)> s_GetMouseButtonUp("VornaEngine.Input::GetMouseButtonUp");

TEST_F(InputInternalCallsTest, KeyCodesAreCheckedAndAPressAndReleaseInOneFrameReadsAllThree)
{
    const int32_t space = 32;
    // The press and the release are each remembered until the frame's input is reset, and no frame
    // ends here, so held, down and up read 1 together.
    input->SetKeyState(space, true);
    input->SetKeyState(space, false);
    EXPECT_EQ(s_GetKey(space), 1);
    EXPECT_EQ(s_GetKeyDown(space), 1);
    EXPECT_EQ(s_GetKeyUp(space), 1);
    // 569 is the last key code and merely reads as up; 570 below is the first to raise. Code 0
    // stands for no key, yet passes the check and reads 0.
    EXPECT_EQ(s_GetKey(569), 0);
    EXPECT_EQ(s_GetKey(0), 0);
    EXPECT_EQ(s_GetKeyDown(0), 0);
    for (int32_t bad : {-1, 570, 1 << 30})
    {
        EXPECT_EQ(RaisedManagedMessage([&] { s_GetKey(bad); }), "Invalid KeyCode enum.") << bad;
        EXPECT_EQ(RaisedManagedMessage([&] { s_GetKeyDown(bad); }), "Invalid KeyCode enum.") << bad;
        EXPECT_EQ(RaisedManagedMessage([&] { s_GetKeyUp(bad); }), "Invalid KeyCode enum.") << bad;
    }
}

TEST_F(InputInternalCallsTest, MouseButtonsOutsideTheKeyStateReadFalse)
{
    input->SetMouseButton(2, true);
    EXPECT_EQ(s_GetMouseButton(2), 1);
    EXPECT_EQ(s_GetMouseButtonDown(2), 1);
    EXPECT_EQ(s_GetMouseButtonUp(2), 0);
    // Every key is down: buttons past the last one, and negative ones, must not read a neighbour's bit.
    for (int32_t key = 1; key < 570; ++key)
        input->SetKeyState(key, true);
    // Button b is key 323 + b: -1 would land on key 322 and 7 on key 330, both down, while 246 is
    // key 569 and 247 the first code past the table. A check on the key code alone would let -1, 7
    // and 246 through, so the button number itself has to be in range.
    for (int32_t button : {-324, -1, 7, 246, 247, 1 << 30, -(1 << 30)})
    {
        EXPECT_EQ(s_GetMouseButton(button), 0) << button;
        EXPECT_EQ(s_GetMouseButtonDown(button), 0) << button;
    }
    // The last mouse button, key 329, still reads down, so the zeros above come from the range and
    // not from lost key state.
    EXPECT_EQ(s_GetMouseButton(6), 1);
}

TEST_F(InputInternalCallsTest, PositionsAndTextsCross)
{
    static InternalCall<void(Vector3f*)> s_MousePosition("VornaEngine.Input::INTERNAL_get_mousePosition");
    static InternalCall<void(Vector3f*)> s_Scroll("VornaEngine.Input::INTERNAL_get_mouseScrollDelta");
    static InternalCall<void(const ManagedVector2*)> s_SetCursor("VornaEngine.Input::INTERNAL_set_compositionCursorPos");
    static InternalCall<void(int32_t)> s_SetIme("VornaEngine.Input::set_imeCompositionMode");
    static InternalCall<ScriptingStringPtr()> s_InputString("VornaEngine.Input::get_inputString");
    static InternalCall<float(ScriptingStringPtr)> s_GetAxis("VornaEngine.Input::GetAxis");

    input->SetMousePosition({12.5f, 40.0f});
    input->SetScrollDelta({0.0f, -3.0f});
    // Filled with nines so that the zero expected in z, which the two-component position does not
    // supply, proves the call writes all three components.
    Vector3f value(9.0f, 9.0f, 9.0f);
    s_MousePosition(&value);
    EXPECT_EQ(value, Vector3f(12.5f, 40.0f, 0.0f));
    s_Scroll(&value);
    EXPECT_EQ(value, Vector3f(0.0f, -3.0f, 0.0f));

    const ManagedVector2 cursor{3.0f, 4.0f};
    s_SetCursor(&cursor);
    EXPECT_EQ(input->GetCompositionCursorPos(), (InputManager::Vector2{3.0f, 4.0f}));
    s_SetIme(2);
    EXPECT_EQ(input->GetIMECompositionMode(), 2);
    EXPECT_EQ(ScriptingStringToCpp(s_InputString()), "");
    EXPECT_EQ(s_GetAxis(dorvan::NewStringUtf8("No such axis")), 0.0f);
    // A null name is treated like an unknown axis and gives 0 without raising.
    EXPECT_EQ(s_GetAxis(nullptr), 0.0f);
}

InternalCall<void(ScriptingObjectPtr)> s_Init("VornaEngine.Event::Init");
InternalCall<void(ScriptingObjectPtr, ScriptingObjectPtr)> s_InitCopy("VornaEngine.Event::InitCopy");
InternalCall<void(ScriptingObjectPtr, InputEvent*)> s_InitPtr("VornaEngine.Event::InitPtr");
InternalCall<void(ScriptingObjectPtr)> s_Cleanup("VornaEngine.Event::Cleanup");
InternalCall<int32_t(ScriptingObjectPtr)> s_RawType("VornaEngine.Event::get_rawType");
InternalCall<void(ScriptingObjectPtr)> s_Use("VornaEngine.Event::Use");
InternalCall<ScriptingStringPtr(ScriptingObjectPtr)> s_GetCommandName("VornaEngine.Event::get_commandName");
InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr)> s_SetCommandName("VornaEngine.Event::set_commandName");
InternalCall<void(ScriptingObjectPtr, int32_t)> s_SetKeyCode("VornaEngine.Event::set_keyCode");
InternalCall<int32_t(ScriptingObjectPtr)> s_GetKeyCode("VornaEngine.Event::get_keyCode");
InternalCall<int32_t(ScriptingObjectPtr)> s_PopEvent("VornaEngine.Event::PopEvent");
InternalCall<int32_t()> s_EventCount("VornaEngine.Event::GetEventCount");

TEST_F(InputInternalCallsTest, EventRecordsAreReleasedOnceAndBorrowedOnesAreNeverFreed)
{
    auto* event = dorvan::New<ManagedEvent>();
    s_Init(event);
    ASSERT_NE(event->m_Ptr, nullptr);
    EXPECT_EQ(s_RawType(event), 11);
    s_Use(event);
    EXPECT_EQ(s_RawType(event), 12);
    // A Dispose followed by the finaliser: the second release finds nothing.
    s_Cleanup(event);
    EXPECT_EQ(event->m_Ptr, nullptr);
    s_Cleanup(event);
    s_Cleanup(nullptr);
    // Cleanup accepts a released or null event, but reading from either raises the same message.
    EXPECT_EQ(RaisedManagedMessage([&] { s_RawType(event); }), "GetRef");
    EXPECT_EQ(RaisedManagedMessage([&] { s_RawType(nullptr); }), "GetRef");

    // A record the engine owns, lent through InitPtr, survives the event's Cleanup.
    InputEvent borrowed;
    borrowed.keyCode = 97;
    borrowed.commandName = "Copy";
    auto* lender = dorvan::New<ManagedEvent>();
    s_InitPtr(lender, &borrowed);
    EXPECT_EQ(s_GetKeyCode(lender), 97);
    s_Cleanup(lender);
    EXPECT_EQ(borrowed.commandName, "Copy");  // still there, not freed

    // Another event holding an owned record through InitPtr does not free it either.
    auto* owner = dorvan::New<ManagedEvent>();
    s_Init(owner);
    auto* other = dorvan::New<ManagedEvent>();
    // Two events now share one record. Only the one that made it through Init may free it, so
    // releasing the borrower first must leave the owner's record usable: 13 is written and read
    // back afterwards.
    s_InitPtr(other, owner->m_Ptr);
    s_Cleanup(other);
    s_SetKeyCode(owner, 13);
    EXPECT_EQ(s_GetKeyCode(owner), 13);
    s_Cleanup(owner);
}

TEST_F(InputInternalCallsTest, CopiesCommandNamesAndTheGuiQueue)
{
    InputEvent source;
    source.type = InputEvent::kMouseDown;
    source.commandName = "Paste";
    auto* lender = dorvan::New<ManagedEvent>();
    s_InitPtr(lender, &source);
    auto* copy = dorvan::New<ManagedEvent>();
    s_InitCopy(copy, lender);
    // InitCopy gives the event a record of its own even though the lender's is borrowed, so the
    // copy's Cleanup frees that record while the lender's leaves the local source alone.
    ASSERT_NE(copy->m_Ptr, &source);
    EXPECT_EQ(ScriptingStringToCpp(s_GetCommandName(copy)), "Paste");
    s_SetCommandName(copy, dorvan::NewStringUtf8("Cut"));  // does nothing
    EXPECT_EQ(ScriptingStringToCpp(s_GetCommandName(copy)), "Paste");
    EXPECT_EQ(RaisedManagedMessage([&] { s_InitCopy(copy, nullptr); }), "GetRef");
    EXPECT_NE(copy->m_Ptr, nullptr);  // the refused copy left the old record in place
    s_Cleanup(copy);
    s_Cleanup(lender);

    auto* event = dorvan::New<ManagedEvent>();
    s_Init(event);
    EXPECT_EQ(ScriptingStringToCpp(s_GetCommandName(event)), "");
    InputEvent queued;
    queued.type = InputEvent::kMouseUp;
    queued.button = 1;
    GetGUIEventQueue().QueueEvent(queued);
    EXPECT_EQ(s_EventCount(), 1);
    // The popped record is written into the event's existing record. The queue is then empty, so
    // the next pop returns 0.
    EXPECT_EQ(s_PopEvent(event), 1);
    EXPECT_EQ(s_RawType(event), static_cast<int32_t>(InputEvent::kMouseUp));
    EXPECT_EQ(s_PopEvent(event), 0);
    EXPECT_EQ(s_EventCount(), 0);
    EXPECT_EQ(RaisedManagedMessage([&] { s_PopEvent(nullptr); }), "GetRef");
    s_Cleanup(event);
}
}  // namespace
}  // namespace inputcallstest
