/*
 * Puts fingers into a touch table and checks the mouse that is emulated from them: position, delta
 * and held buttons in the input manager, and events in the GUI queue. Touch points are doubled
 * into pixels and y is flipped on a 960 pixel high screen, so a touch at (10, 10) puts the mouse
 * at (20, 940). Several fingers place the mouse at their average. Events carry positions measured
 * from the top again.
 */
#include "Classes/Vorna/MouseEmulation.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "tests/Classes/TouchTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <limits>
#include <string>

namespace
{
// A touch table, an input manager and a GUI event queue of the test's own, one frame at a time.
class MouseEmulationTest : public TouchTest
{
protected:
    // Clearing comes first, so that the delta and the events belong to this frame alone. The table
    // has to be updated before the emulation, which reads it.
    void Frame()
    {
        input.ResetFrameInput();
        queue.Clear();
        table.UpdateForFrame();
        emulation.Emulate(table, input, queue, 960);
    }
    // The queued events as "type/button" words.
    std::string Events() const
    {
        // An empty string means that no event was queued. Type 0 is a press and 1 a release; 2
        // comes when the first finger lands, 3 when the mouse moves with a button held.
        std::string text;
        for (size_t i = 0; i < queue.GetCount(); ++i)
        {
            const InputEvent& event = queue.GetEvent(i);
            text += (text.empty() ? "" : " ") + std::to_string(event.type) + "/" + std::to_string(event.button);
        }
        return text;
    }
    std::string Buttons() const
    {
        std::string held;
        for (int button = 0; button < 3; ++button)
            held += input.GetMouseButton(button) ? '1' : '0';
        return held;
    }

    InputManager input{kMemBaseObject};
    GUIEventQueue queue;
    MouseEmulation emulation;
};

TEST_F(MouseEmulationTest, FingersAgainstButtonsPositionsAndEvents)
{
    host::Touch* first = nullptr;
    host::Touch* second = nullptr;
    host::Touch* third = nullptr;
    struct Row
    {
        const char* fingers;
        const char* buttons;
        float x, y;
        const char* events;
    };
    // The rows build on one another and must run in this order. When the third finger lands, the
    // three are at (40, 940), (120, 900) and (40, 880), which average to (66.67, 906.67). When the
    // second lands, the average jumps from (40, 940) to (60, 920), so a drag of button 0 is queued
    // ahead of the press of button 1.
    const Row rows[] = {
        // The first touch moves the mouse from (0, 0): its whole position is the delta.
        {"first lands", "100", 20, 940, "2/0 0/0"},
        {"first moves", "100", 40, 940, "3/0"},
        {"first stays", "100", 40, 940, ""},
        {"second lands", "110", 60, 920, "3/0 0/1"},
        {"second moves", "110", 80, 920, "3/1"},
        {"third lands", "111", 66.6667f, 906.6667f, "3/1"},  // no event for button 2
        // Ended touches are no longer active: both releases, each followed by one far away.
        {"all lift", "000", 66.6667f, 906.6667f, "1/0 1/0 1/1 1/0"},
        {"", "000", 66.6667f, 906.6667f, ""},  // no touch: the mouse stays and does not move
    };
    for (const Row& row : rows)
    {
        const std::string fingers = row.fingers;
        if (fingers == "first lands")
            first = Begin(10, 10);
        else if (fingers == "first moves")
            Move(first, 20, 10);
        else if (fingers == "second lands")
            second = Begin(40, 30);
        else if (fingers == "second moves")
            Move(second, 60, 30);
        else if (fingers == "third lands")
            third = Begin(20, 40);
        else if (fingers == "all lift")
        {
            End(first);
            End(second);
            End(third);
        }
        // Read before the frame runs, since the expected delta is the new position minus this one.
        const InputManager::Vector2 before = input.GetMousePosition();
        Frame();
        EXPECT_EQ(row.buttons, Buttons()) << fingers;
        EXPECT_NEAR(row.x, input.GetMousePosition().x, 1e-3f) << fingers;
        EXPECT_NEAR(row.y, input.GetMousePosition().y, 1e-3f) << fingers;
        EXPECT_NEAR(row.x - before.x, input.GetMouseDelta().x, 1e-3f) << fingers;
        EXPECT_NEAR(row.y - before.y, input.GetMouseDelta().y, 1e-3f) << fingers;
        EXPECT_EQ(row.events, Events()) << fingers;
    }
}

TEST_F(MouseEmulationTest, EventsCarryTopLeftPositionsAndTheTapCount)
{
    Begin(50, 100, 3);
    Frame();
    ASSERT_EQ(2u, queue.GetCount());
    // Event 0 is the move that brings the mouse to the finger; the press follows it. The touch at
    // (50, 100) doubles to (100, 200), and y stays 200 instead of the mouse's flipped 760.
    const InputEvent& down = queue.GetEvent(1);
    EXPECT_EQ(InputEvent::kMouseDown, down.type);
    EXPECT_NEAR(100.0f, down.mousePositionX, 1e-3f);
    EXPECT_NEAR(200.0f, down.mousePositionY, 1e-3f);  // from the top again
    EXPECT_EQ(3, down.clickCount);
    EXPECT_EQ(1.0f, down.pressure);
}

TEST_F(MouseEmulationTest, ALiftedMovingFingerLeavesNoMouseDelta)
{
    host::Touch* finger = Begin(10, 10);
    Frame();
    Move(finger, 30, 10);
    End(finger);
    Frame();
    // The finger moved and lifted within one frame, and the movement still counts: 20 points make
    // 40 pixels.
    EXPECT_NEAR(40.0f, input.GetMouseDelta().x, 1e-3f);
    // Frames in which nothing else clears the delta: no current touch means no movement.
    for (int frame = 0; frame < 2; ++frame)
    {
        // Frame() is bypassed because its input reset could hide whether the emulation itself
        // zeroes the delta.
        table.UpdateForFrame();
        emulation.Emulate(table, input, queue, 960);
    }
    EXPECT_EQ(InputManager::Vector2(), input.GetMouseDelta());
    // The mouse rests where the finger left it, at 30 points doubled, rather than jumping back.
    EXPECT_NEAR(60.0f, input.GetMousePosition().x, 1e-3f);
}

TEST_F(MouseEmulationTest, WithoutMouseFromTouchesOnlyTheButtonsAreLeftAlone)
{
    input.SetMouseFromTouches(false);
    host::Touch* finger = Begin(10, 10);
    Frame();
    EXPECT_EQ("000", Buttons());
    // The setting holds back the button state only: the move and the press are still queued for
    // the GUI.
    EXPECT_EQ("2/0 0/0", Events());
    End(finger);
    Frame();
    EXPECT_EQ("1/0 1/0", Events());
    // The second of the two releases, placed at the largest float on both axes instead of a point
    // on the screen.
    const InputEvent& away = queue.GetEvent(1);
    EXPECT_EQ(std::numeric_limits<float>::max(), away.mousePositionX);
    EXPECT_EQ(std::numeric_limits<float>::max(), away.mousePositionY);
}
}
