#pragma once

class GUIEventQueue;
class InputManager;
class TouchInput;
struct InputEvent;

// The device has no mouse: once per input frame the touches drive the input manager's mouse and queue
// mouse events for the GUI. One finger holds button 0, two buttons 0 and 1, three all three; the
// average position of the current touches is the mouse position. Main thread.
class MouseEmulation
{
public:
    // Uses the process's input manager (nothing happens without one), GUI event queue and screen height.
    void Emulate(const TouchInput& touches);
    void Emulate(const TouchInput& touches, InputManager& input, GUIEventQueue& queue, int screenHeight);

private:
    void QueueTouchMouseEvents(const bool held[3]);
    void QueueMouseButtonEvent(int button, bool down);
    // A fresh event at the input manager's mouse position (y from the top), with its delta, pressure 1
    // and the largest tap count of the active touches as click count (at least 1).
    void InitMouseEventFromInput(InputEvent& event) const;

    unsigned m_PreviousActiveCount = 0;
    float m_PreviousAverageX = 0.0f;
    float m_PreviousAverageY = 0.0f;
    bool m_PreviousHeld[2] = {false, false};

    // Valid during Emulate.
    const TouchInput* m_Touches = nullptr;
    InputManager* m_Input = nullptr;
    GUIEventQueue* m_Queue = nullptr;
    int m_ScreenHeight = 0;
};

MouseEmulation& GetMouseEmulation();

// Once per input frame, after the touch tables are up to date: the process's touches drive the mouse.
void EmulateMouseFromTouches();
