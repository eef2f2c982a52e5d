/*
 * Sends made-up text and key events through SDL's real queue and checks what the keyboard's edit
 * makes of them. PushText and PushKey only enqueue; Pump drains the queue into
 * HandleSdlKeyboardEvent and counts the events it accepts. The test runs the host until idle after
 * each KeyboardShow, before it pushes input for that edit.
 */
#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/SdlKeyboardInput.h"
#include "Platform/Host/HeadlessHost.h"
#include "tests/support/SdlEventQueueTest.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Typing through SDL's own event queue into the keyboard's edit.
class SdlKeyboardInputTest : public SdlEventQueueTest
{
protected:
    void SetUp() override
    {
        SdlEventQueueTest::SetUp();
        KeyboardDelegate::Initialize();
    }
    void TearDown() override
    {
        KeyboardDelegate::Destroy();
        SdlEventQueueTest::TearDown();
    }

    static void PushText(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The zeroed event and the one byte held back keep the text terminated; a longer string is
        // cut, possibly inside a UTF-8 character.
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        SDL_PushEvent(&event);
    }
    static void PushKey(SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
    // How many events the edit took.
    static int Pump()
    {
        int taken = 0;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            taken += HandleSdlKeyboardEvent(event) ? 1 : 0;
        return taken;
    }

    host::HeadlessHost host;
};

TEST_F(SdlKeyboardInputTest, TextReturnAndEscapeDriveTheEdit)
{
    PushText("ignored");  // no editor up yet
    // Pumping here also empties the queue, so this text cannot leak into the edit opened next.
    EXPECT_EQ(0, Pump());

    KeyboardShow(0, true, false, false, false, "a", "");
    host.RunUntilIdle();
    PushText("b");
    PushText("\xC3\xA9");  // one UTF-8 character
    PushKey(SDLK_LEFT);    // not the edit's
    PushKey(SDLK_RETURN);
    // Both texts and Return are taken, the arrow is refused: 3 of 4.
    EXPECT_EQ(3, Pump());
    EXPECT_EQ("ab\xC3\xA9", KeyboardGetText());
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardWasCanceled());

    KeyboardShow(0, true, true, false, false, "start", "");
    host.RunUntilIdle();
    PushKey(SDLK_RETURN);  // multi-line: a new line
    PushText("x");
    EXPECT_EQ(2, Pump());
    EXPECT_EQ("start\nx", KeyboardGetText());
    PushKey(SDLK_ESCAPE);
    EXPECT_EQ(1, Pump());
    EXPECT_TRUE(KeyboardWasCanceled());
    // Cancelling brings back the text the edit opened with, dropping the new line and the x.
    EXPECT_EQ("start", KeyboardGetText());
}
}
