/*
 * Calls the shell's native functions through their managed names, the way script code reaches
 * them, and checks their results and the exceptions they raise. The fixture registers the call
 * table and brings up the keyboard delegate and touch input, both of which are process-wide state,
 * so it resets them around each test. Each InternalCall object binds a name to a C++ signature,
 * and the tests then call it like a plain function. Managed objects are created directly, which
 * lets a test look at the native pointer that a call stored in them.
 */
#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/ShellInternalCalls.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/Touches.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"
#include "tests/Runtime/Scripting/ManagedCallsTestSupport.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace shellcallstest
{
class ManagedKeyboard : public dorvan::Object
{
    DORVAN_CLASS(ManagedKeyboard)
public:
    // Filled by the constructor helper and set back to null by Destroy; null therefore means that
    // the native record is gone.
    TouchKeyboard* m_Ptr;
};
DORVAN_DEFINE_CLASS(ManagedKeyboard, "VornaEngine", "TouchScreenKeyboard", "Test.Engine", dorvan::Object) {}

// The engine assembly's exception, which the touch index check raises.
class VornaException : public dorvan::Exception
{
    DORVAN_CLASS(VornaException)
};
DORVAN_DEFINE_CLASS(VornaException, "VornaEngine", "VornaException", "Test.Engine", dorvan::Exception) {}

namespace
{
using dorvan::InternalCall;

class ShellInternalCallsTest : public ManagedCallsTest<PlayerManagerTest, VornaException>
{
protected:
    void SetUp() override
    {
        ManagedCallsTest::SetUp();
        RegisterInternalCalls(kShellInternalCalls);
        KeyboardDelegate::Initialize();
        GetTouchInput().ResetInputState();
    }
    void TearDown() override
    {
        // Touch state outlives the fixture, so a finger left by one test would otherwise still be
        // counted in a later one.
        GetTouchInput().ResetInputState();
        KeyboardDelegate::SetInputHidden(false);
        KeyboardDelegate::Destroy();
        PlayerManagerTest::TearDown();
    }
    host::HeadlessHost host;
};

// The game client's host resolution reaches the platform resolver under its managed name.
TEST_F(ShellInternalCallsTest, TheGameClientsResolverCallAnswersNumericAddresses)
{
    InternalCall<char*(const char*, const char*)> resolve("GameNet.HostResolver::GetHostAddressAndFamily");
    char* answer = resolve("127.0.0.1", "7000");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::string(answer), "127.0.0.1&&ipv4");
    // The answer is a heap block that passes to the caller, who releases it with free.
    std::free(answer);
    EXPECT_EQ(resolve(nullptr, "7000"), nullptr);
}

// These objects are constructed during static initialisation, before any SetUp has registered the
// call table.
InternalCall<void(ScriptingObjectPtr, const KeyboardCreationArguments*, ScriptingStringPtr, ScriptingStringPtr)> s_Create(
    "VornaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper");
InternalCall<void(ScriptingObjectPtr)> s_Destroy("VornaEngine.TouchScreenKeyboard::Destroy");
InternalCall<ScriptingStringPtr(ScriptingObjectPtr)> s_GetText("VornaEngine.TouchScreenKeyboard::get_text");
InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr)> s_SetText("VornaEngine.TouchScreenKeyboard::set_text");
InternalCall<bool(ScriptingObjectPtr)> s_Active("VornaEngine.TouchScreenKeyboard::get_active");
InternalCall<void(ScriptingObjectPtr, bool)> s_SetActive("VornaEngine.TouchScreenKeyboard::set_active");
InternalCall<bool(ScriptingObjectPtr)> s_Done("VornaEngine.TouchScreenKeyboard::get_done");

TEST_F(ShellInternalCallsTest, KeyboardRecordIsFreedOnceAndAGoneRecordAnswersEmpty)
{
    auto* keyboard = dorvan::New<ManagedKeyboard>();
    const KeyboardCreationArguments arguments{0, 1, 0, 0, 0};
    s_Create(keyboard, &arguments, dorvan::NewStringUtf8("hay"), dorvan::NewStringUtf8("type here"));
    ASSERT_NE(keyboard->m_Ptr, nullptr);
    // The last character is é, two bytes in UTF-8, so the round trip also covers text outside
    // ASCII.
    s_SetText(keyboard, dorvan::NewStringUtf8("straw \xC3\xA9"));
    EXPECT_EQ(ScriptingStringToCpp(s_GetText(keyboard)), "straw \xC3\xA9");
    s_SetActive(keyboard, false);

    s_Destroy(keyboard);
    EXPECT_EQ(keyboard->m_Ptr, nullptr);
    // The first Destroy cleared m_Ptr, so this one finds null and has nothing left to free.
    s_Destroy(keyboard);  // the finaliser after a Dispose
    s_Destroy(nullptr);
    EXPECT_EQ(ScriptingStringToCpp(s_GetText(keyboard)), "");
    EXPECT_FALSE(s_Active(keyboard));
    EXPECT_FALSE(s_Done(nullptr));
    s_SetText(keyboard, dorvan::NewStringUtf8("ignored"));
    // Without an object there is nowhere to store the new record, so the call raises instead of
    // returning quietly as the others do.
    EXPECT_EQ(RaisedManagedMessage([&] { s_Create(nullptr, &arguments, nullptr, nullptr); }), "GetRef");
}

TEST_F(ShellInternalCallsTest, TouchIndexIsChecked)
{
    static InternalCall<int32_t()> s_TouchCount("VornaEngine.Input::get_touchCount");
    static InternalCall<EngineTouch(int32_t)> s_GetTouch("VornaEngine.Input::GetTouch");
    EXPECT_EQ(s_TouchCount(), 0);
    // With a count of 0 even index 0 is out of range.
    EXPECT_EQ(RaisedManagedMessage([&] { s_GetTouch(0); }), "Index out of bounds.");

    host::View mainView{0.0f, 0.0f, 320.0f, 480.0f};
    host::Touch finger;
    finger.view = &mainView;
    finger.x = finger.previousX = 10.0f;
    finger.y = finger.previousY = 20.0f;
    finger.tapCount = 2;
    finger.phase = host::Touch::kBegan;
    const host::Touch* one[] = {&finger};
    GetTouchInput().ProcessTouches(one, one, mainView);
    GetTouchInput().UpdateForFrame();
    // Stops the test on a wrong count, since index 0 is valid only if the finger arrived.
    ASSERT_EQ(s_TouchCount(), 1);
    EXPECT_EQ(s_GetTouch(0).tapCount, 2);
    EXPECT_EQ(RaisedManagedMessage([&] { s_GetTouch(1); }), "Index out of bounds.");
    // With one touch only index 0 is valid: 1 is the first index past the end, and -1 covers the
    // lower bound, which a check against the count alone would let through.
    EXPECT_EQ(RaisedManagedMessage([&] { s_GetTouch(-1); }), "Index out of bounds.");
}
}  // namespace
}  // namespace shellcallstest
