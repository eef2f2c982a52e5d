#include "Classes/Vorna/Keyboard.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/Screens.h"
#include "Platform/Host/SystemKeyboard.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string Text(const Rectf& r)
{
    return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) + "x" +
           std::to_string(int(r.height));
}

// The keyboard on a headless host: the editor comes up on the next turn of the run loop; the user types,
// presses Done or Cancel.
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override { KeyboardDelegate::Initialize(); }
    void TearDown() override
    {
        KeyboardDelegate::SetInputHidden(false);
        KeyboardDelegate::Destroy();
    }
    KeyboardDelegate& Keyboard() { return KeyboardDelegate::Instance(); }
    // active, done, cancelled as three digits.
    std::string States() const
    {
        return std::string() + (KeyboardIsActive() ? '1' : '0') + (KeyboardIsDone() ? '1' : '0') +
               (KeyboardWasCanceled() ? '1' : '0');
    }

    host::HeadlessHost host;
};

TEST_F(KeyboardTest, EditsAgainstStatesAndTexts)
{
    struct Step
    {
        const char* action;
        const char* states;
        const char* text;
    };
    const Step steps[] = {
        {"show 'abc'", "100", "abc"},
        {"type before the editor is up", "100", "abc"},
        {"run loop", "100", "abc"},
        {"type 'de'", "100", "abcde"},
        // Finishing gives the system keyboard up; its will-hide news leaves the keyboard inactive.
        {"done", "010", "abcde"},
        {"show ''", "100", ""},
        {"run loop", "100", ""},
        {"type 'xyz'", "100", "xyz"},
        {"cancel", "011", ""},  // a cancelled edit gives back its starting text
        {"show 'old'", "100", "old"},
        {"show 'new'", "100", "new"},  // the old edit was finished first
        {"run loop", "100", "new"},
        {"system hides", "100", "new"},  // the editor still has the keyboard
        {"return", "010", "new"},
    };
    for (const Step& step : steps)
    {
        const std::string action = step.action;
        if (action.rfind("show", 0) == 0)
        {
            const size_t open = action.find('\'');
            KeyboardShow(0, true, false, false, false, action.substr(open + 1, action.size() - open - 2), "name");
        }
        else if (action == "type before the editor is up")
            Keyboard().TypeText("q");
        else if (action == "run loop")
            host.RunUntilIdle();
        else if (action.rfind("type", 0) == 0)
            Keyboard().TypeText(action.substr(6, action.size() - 7));
        else if (action == "done")
            Keyboard().PressDone();
        else if (action == "cancel")
            Keyboard().PressCancel();
        else if (action == "system hides")
            Keyboard().KeyboardWillHide();
        else if (action == "return")
            Keyboard().PressReturn();
        EXPECT_EQ(step.states, States()) << action;
        EXPECT_EQ(step.text, KeyboardGetText()) << action;
    }
}

TEST_F(KeyboardTest, AShowQueuedBeforeAHideDoesNotBringTheKeyboardBack)
{
    KeyboardShow(0, true, false, false, false, "", "");
    KeyboardHide();
    host.RunUntilIdle();
    EXPECT_FALSE(Keyboard().IsEditorUp());
    EXPECT_EQ("110", States());

    // Two shows in one turn: only the second edit's editor comes up, once.
    KeyboardShow(0, true, false, false, false, "a", "");
    KeyboardShow(0, true, false, false, false, "b", "");
    host.RunUntilIdle();
    EXPECT_TRUE(Keyboard().IsEditorUp());
    EXPECT_EQ("b", KeyboardGetText());
}

TEST_F(KeyboardTest, PlacingTheFieldAndTheArea)
{
    KeyboardShow(0, true, false, false, false, "", "");
    host.RunUntilIdle();
    Keyboard().KeyboardDidShow(Rectf(0, 700, 640, 260));
    EXPECT_EQ("0,652 640x48", Text(Keyboard().GetEditViewFrame()));
    EXPECT_FALSE(Keyboard().IsEditViewHidden());
    EXPECT_EQ("0,652 640x308", Text(Keyboard().QueryArea()));

    // Hidden input on a keyboard with a return key: only the keyboard counts.
    KeyboardSetInputHidden(true);
    EXPECT_TRUE(Keyboard().IsEditViewHidden());
    EXPECT_EQ("0,700 640x260", Text(Keyboard().QueryArea()));

    // Moved below the bottom edge: the keyboard is gone.
    Keyboard().KeyboardDidChangeFrame(Rectf(0, 960, 640, 260), 960);
    EXPECT_EQ("0,0 0x0", Text(Keyboard().QueryArea()));
}

TEST_F(KeyboardTest, TheSystemKeyboardsNewsPlaceTheFieldInTheMainView)
{
    host::SystemKeyboard& system = host::GetSystemKeyboard();
    system.SetScreenSize(320.0f, 480.0f);
    std::vector<bool> textInput;
    system.SetTextInputHook([&](bool shown) { textInput.push_back(shown); });
    host::Window window;
    host::View main(0.0f, 20.0f, 320.0f, 460.0f);  // below a 20-point bar
    window.AddSubview(main);
    KeyboardDelegate::SetMainView(&main);

    KeyboardShow(0, true, false, false, false, "", "");
    EXPECT_FALSE(system.IsShown());  // the editor comes up on the next turn
    host.RunUntilIdle();
    EXPECT_TRUE(system.IsShown());
    // The keyboard's 216 points at the bottom of the screen start 244 points down the main view; the
    // field's toolbar sits on it.
    EXPECT_EQ("0,196 320x48", Text(Keyboard().GetEditViewFrame()));
    EXPECT_EQ("0,196 320x264", Text(Keyboard().QueryArea()));
    EXPECT_EQ(&main, Keyboard().GetEditView().superview);

    Keyboard().PressDone();
    EXPECT_FALSE(system.IsShown());
    EXPECT_EQ("0,0 0x0", Text(Keyboard().QueryArea()));
    EXPECT_EQ(nullptr, Keyboard().GetEditView().superview);
    EXPECT_EQ("010", States());
    EXPECT_EQ(textInput, (std::vector<bool>{true, false}));
    // A change of frame marks the keyboard active, also when the notice carries no frame to place.
    host::DefaultNotificationCenter().Post(host::kKeyboardDidChangeFrameNotification);
    EXPECT_EQ("110", States());

    system.SetTextInputHook(nullptr);
    KeyboardDelegate::SetMainView(nullptr);
    const host::Screen screen = host::Screens().GetMainScreen();
    system.SetScreenSize(static_cast<float>(screen.width) / screen.scale, static_cast<float>(screen.height) / screen.scale);
}

TEST_F(KeyboardTest, HiddenInputKeepsTheFieldOfANumberPad)
{
    KeyboardSetInputHidden(true);
    KeyboardShow(4, true, false, false, false, "", "");
    host.RunUntilIdle();
    Keyboard().KeyboardDidShow(Rectf(0, 700, 640, 260));
    EXPECT_FALSE(Keyboard().IsInputHidden());
    EXPECT_FALSE(Keyboard().IsEditViewHidden());

    KeyboardShow(7, true, false, false, false, "", "");  // the flag persists into the next edit
    host.RunUntilIdle();
    Keyboard().KeyboardDidShow(Rectf(0, 700, 640, 260));
    EXPECT_TRUE(Keyboard().IsInputHidden());
}

TEST_F(KeyboardTest, TouchKeyboardsShowAgainEmptyAndLeaveTheEditUpWhenFinalised)
{
    {
        TouchKeyboard keyboard("first", 0, true, false, false, false, "");
        host.RunUntilIdle();
        EXPECT_EQ("first", keyboard.GetText());
        keyboard.SetText("changed");
        keyboard.SetActive(false);
        EXPECT_TRUE(keyboard.IsDone());
        keyboard.SetActive(true);
        EXPECT_EQ("", keyboard.GetText());
        EXPECT_TRUE(keyboard.IsActive());
        EXPECT_FALSE(keyboard.IsDone());
    }
    // Finalised: the keyboard it brought up stays up and its edit goes on.
    EXPECT_FALSE(KeyboardIsDone());
    EXPECT_TRUE(KeyboardIsActive());
    host.RunUntilIdle();
    EXPECT_TRUE(Keyboard().IsEditorUp());

    // A finalised object leaves alone the edit of a newer one.
    auto older = std::make_unique<TouchKeyboard>("a", 0, true, false, false, false, "");
    TouchKeyboard newer("b", 0, true, false, false, false, "");
    older.reset();
    EXPECT_TRUE(newer.IsActive());
    EXPECT_FALSE(newer.IsDone());
}

TEST_F(KeyboardTest, WithoutAKeyboardTheQueriesAnswerFalse)
{
    KeyboardDelegate::Destroy();
    KeyboardHide();
    EXPECT_EQ("000", States());
    EXPECT_EQ("", KeyboardGetText());
    EXPECT_FALSE(KeyboardDelegate::Exists());

    ConsoleCapture reports;
    KeyboardDelegate::Initialize();
    KeyboardDelegate::Initialize();
    EXPECT_TRUE(reports.Contains("[KeyboardDelegate Initialize] called after creating keyboard"));
    {
        KeyboardDelegate second;
    }
    EXPECT_TRUE(reports.Contains("You can have only one instance of KeyboardDelegate"));
}
}
