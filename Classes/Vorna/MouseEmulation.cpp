/*
 * Drives the engine's mouse from touches: the number of active touches decides which buttons are
 * held, the mean touch position places the pointer, and the changes are queued as GUI mouse
 * events. Emulate updates the input manager first, because the event helpers read position and
 * delta back from it. The touch count, average position and held buttons of the last call are
 * kept, so deltas and button changes are relative to that call.
 */
#include "Classes/Vorna/MouseEmulation.h"

#include "Classes/Vorna/TouchInput.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Screen/ScreenState.h"

#include <algorithm>
#include <limits>

namespace
{
const int kEmulatedButtons = 3;
// Far outside every control: a release there ends whatever the GUI had hot.
const float kFarAway = std::numeric_limits<float>::max();
}

void MouseEmulation::Emulate(const TouchInput& touches)
{
    InputManager* input = GetInputManager();
    if (input != nullptr)
        Emulate(touches, *input, GetGUIEventQueue(), GetScreenState().GetHeight());
}

void MouseEmulation::Emulate(const TouchInput& touches, InputManager& input, GUIEventQueue& queue, int screenHeight)
{
    // Kept for the helpers below, which run within this call.
    m_Touches = &touches;
    m_Input = &input;
    m_Queue = &queue;
    m_ScreenHeight = screenHeight;

    bool held[kEmulatedButtons];
    const unsigned active = touches.GetActiveTouchCount();
    for (int button = 0; button < kEmulatedButtons; ++button)
    {
        // Buttons follow the count, not particular fingers: two touches hold buttons 0 and 1, and
        // lifting either finger releases button 1.
        held[button] = static_cast<unsigned>(button) < active;
        if (input.GetMouseFromTouches())
        {
            // A release is sent only for a button that touches held in the last call. Going from
            // two touches to one releases button 1 and leaves button 2 alone.
            if (held[button])
                input.SetMouseButton(button, true);
            else if (static_cast<unsigned>(button) < m_PreviousActiveCount)
                input.SetMouseButton(button, false);
        }
    }
    m_PreviousActiveCount = active;

    const unsigned count = touches.GetTouchCount();
    float sumX = 0.0f, sumY = 0.0f;
    EngineTouch touch;
    for (unsigned i = 0; i < count; ++i)
    {
        if (touches.GetTouchByIndex(i, touch))
        {
            sumX += touch.positionX;
            sumY += touch.positionY;
        }
    }
    if (count > 0)
    {
        // Touches at (100, 200) and (300, 400) put the mouse at (200, 300).
        const float scale = 1.0f / static_cast<float>(count);
        const float averageX = sumX * scale;
        const float averageY = sumY * scale;
        input.SetMousePosition({averageX, averageY});
        input.SetMouseDelta({averageX - m_PreviousAverageX, averageY - m_PreviousAverageY});
        input.SetScrollDelta({});
        m_PreviousAverageX = averageX;
        m_PreviousAverageY = averageY;
    }
    else
    {
        // The mouse stays where the last finger left it, but no longer moves.
        input.SetMouseDelta({});
    }
    QueueTouchMouseEvents(held);
}

void MouseEmulation::QueueTouchMouseEvents(const bool held[3])
{
    const InputManager::Vector2& delta = m_Input->GetMouseDelta();
    const InputManager::Vector2& scroll = m_Input->GetScrollDelta();
    const float lengthSquared = delta.x * delta.x + delta.y * delta.y + scroll.x * scroll.x + scroll.y * scroll.y;
    // Compared with the squared length, so movement of 0.001 or less queues no event.
    if (static_cast<double>(lengthSquared) > 1e-6)
    {
        InputEvent event;
        InitMouseEventFromInput(event);
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        // A drag needs the button held in this call and the last. On the call that presses it, a
        // plain move is queued first and the press follows at the new position. Button 1 wins when
        // both are held.
        if (held[0] && m_PreviousHeld[0])
            event.type = InputEvent::kMouseDrag;
        if (held[1] && m_PreviousHeld[1])
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 1;
        }
        m_Queue->QueueEvent(event);
    }
    // The previous state is updated only here, after the drag test above has used it. Button 2
    // reaches the input manager but gets no GUI event.
    for (int button = 0; button < 2; ++button)
    {
        if (held[button] != m_PreviousHeld[button])
        {
            QueueMouseButtonEvent(button, held[button]);
            m_PreviousHeld[button] = held[button];
        }
    }
}

void MouseEmulation::QueueMouseButtonEvent(int button, bool down)
{
    InputEvent event;
    InitMouseEventFromInput(event);
    event.type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    event.button = button;
    m_Queue->QueueEvent(event);
    // Queued after the real release, so the control under the finger receives its own release
    // first.
    if (!down)
    {
        InputEvent away;
        away.type = InputEvent::kMouseUp;
        away.mousePositionX = kFarAway;
        away.mousePositionY = kFarAway;
        m_Queue->QueueEvent(away);
    }
}

void MouseEmulation::InitMouseEventFromInput(InputEvent& event) const
{
    event = InputEvent();
    const InputManager::Vector2& position = m_Input->GetMousePosition();
    event.mousePositionX = position.x;
    // Turns the vertical axis over: with a screen height of 1136, a mouse y of 100 becomes 1036.
    event.mousePositionY = static_cast<float>(m_ScreenHeight) - position.y;
    event.deltaX = m_Input->GetMouseDelta().x;
    event.deltaY = m_Input->GetMouseDelta().y;
    event.pressure = 1.0f;
    event.clickCount = 1;
    // The highest tap count among the active touches wins, so a double tap gives 2; with no active
    // touch the count stays 1.
    const unsigned active = m_Touches->GetActiveTouchCount();
    EngineTouch touch;
    for (unsigned i = 0; i < active; ++i)
    {
        if (m_Touches->GetTouchByIndex(i, touch))
            event.clickCount = std::max(event.clickCount, touch.tapCount);
    }
}

MouseEmulation& GetMouseEmulation()
{
    // Built on the first call and shared from then on, which carries the previous state from frame
    // to frame.
    static MouseEmulation emulation;
    return emulation;
}

void EmulateMouseFromTouches()
{
    GetMouseEmulation().Emulate(GetTouchInput());
}
