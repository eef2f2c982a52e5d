// What the managed keyboard hands the engine when it opens: the defaults of the short open forms, the
// flags as 1 and 0, and the platforms that have an on-screen keyboard. The shell's keyboard is replaced
// by a recording call; its own behaviour, and the managed keyboard over it, are tested with the shell
// and on the player's frame.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Input/TouchScreenKeyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using VornaEngine::TouchScreenKeyboard;
using VornaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments;
using VornaEngine::TouchScreenKeyboardType;

// One entry per open call. `record` holds keyboardType, autocorrection, multiline, secure and
// alert in that order, so the expected rows must list their numbers the same way. The strings are
// converted to std::string when the call is recorded, so later checks don't touch managed strings.
struct Opened
{
    std::vector<uint32_t> record;
    std::string text;
    std::string placeholder;
};
std::vector<Opened> g_Opened;
int g_Destroyed = 0;

// A null string is recorded as "<null>" so that it stays distinct from an empty one: the default
// placeholder arrives as "", an explicit nullptr as "<null>".
std::string Utf8OrNull(dorvan::String* text)
{
    return text != nullptr ? dorvan::ToUtf8(text) : "<null>";
}

void RecordOpen(TouchScreenKeyboard*, const TouchScreenKeyboard_InternalConstructorHelperArguments* arguments,
                dorvan::String* text, dorvan::String* placeholder)
{
    g_Opened.push_back({{arguments->keyboardType, arguments->autocorrection, arguments->multiline, arguments->secure,
                         arguments->alert},
                        Utf8OrNull(text),
                        Utf8OrNull(placeholder)});
}

void RecordDestroy(TouchScreenKeyboard*)
{
    ++g_Destroyed;
}

class TouchScreenKeyboardApiTest : public ::testing::Test
{
protected:
    // The calls are registered once for the whole suite; the recordings are cleared before each
    // test instead, so counts start from zero.
    static void SetUpTestSuite()
    {
        static const InternalCallBinding doubles[] = {
            {"VornaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
             reinterpret_cast<const void*>(&RecordOpen)},
            {"VornaEngine.TouchScreenKeyboard::Destroy", reinterpret_cast<const void*>(&RecordDestroy)},
        };
        RegisterInternalCalls(doubles);
    }
    void SetUp() override
    {
        g_Opened.clear();
        g_Destroyed = 0;
    }
};

TEST_F(TouchScreenKeyboardApiTest, ShortOpenFormsFillInTheirDefaults)
{
    dorvan::String* text = dorvan::NewStringUtf8("Farm");
    TouchScreenKeyboard::Open(text);
    // Arguments left out take their defaults: this call records {4, 0, 1, 0, 0}, with secure and
    // alert 0 and an empty placeholder.
    TouchScreenKeyboard::Open(text, TouchScreenKeyboardType::NumberPad, false, true);
    TouchScreenKeyboard::Open(text, TouchScreenKeyboardType::EmailAddress, true, false, true);
    TouchScreenKeyboard::Open(text, TouchScreenKeyboardType::URL, false, true, true, true,
                              dorvan::NewStringUtf8("name"));
    // An explicit null must cross as null, without being swapped for the empty default.
    TouchScreenKeyboard::Open(nullptr, TouchScreenKeyboardType::Default, false, false, false, false, nullptr);

    const std::vector<Opened> expected = {
        {{0, 1, 0, 0, 0}, "Farm", ""},
        {{4, 0, 1, 0, 0}, "Farm", ""},
        {{7, 1, 0, 1, 0}, "Farm", ""},
        {{3, 0, 1, 1, 1}, "Farm", "name"},
        {{0, 0, 0, 0, 0}, "<null>", "<null>"},
    };
    // This has to be an ASSERT: the loop indexes g_Opened by the expected count and would read
    // past its end if a call went unrecorded.
    ASSERT_EQ(g_Opened.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_Opened[i].record, expected[i].record);
        EXPECT_EQ(g_Opened[i].text, expected[i].text);
        EXPECT_EQ(g_Opened[i].placeholder, expected[i].placeholder);
    }

    // Opened after the comparison, since it adds a sixth record. Calling Finalize directly avoids
    // waiting for a collection.
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(text);
    keyboard->Finalize();
    EXPECT_EQ(g_Destroyed, 1) << "the finaliser lets the engine's request go";
}

TEST(TouchScreenKeyboardSupport, OnlyPlatformsWithAnOnScreenKeyboard)
{
    for (int32_t platform : {8, 11, 21, 22, 23})
        EXPECT_TRUE(TouchScreenKeyboard::IsSupportedOn(platform)) << platform;
    // The rejected values include the neighbours of the accepted ones (7 and 9, 10 and 12, 20 and
    // 24) and a negative number, so a check widened into a range would fail here.
    for (int32_t platform : {0, 1, 2, 7, 9, 10, 12, 20, 24, -1})
        EXPECT_FALSE(TouchScreenKeyboard::IsSupportedOn(platform)) << platform;
}
}  // namespace
