#pragma once

struct InputEvent;

// The immediate-mode GUI's global state as far as the scripts' event records need it: the current
// event, whether the GUI is enabled, the hot and keyboard controls, and whether the mouse lies inside
// the current clip area. Event types: 0 mouse down, 1 mouse up, 2 mouse move, 3 mouse drag, 4 key down,
// 5 key up, 6 scroll wheel, 7 repaint, 8 layout, 9 drag updated, 10 drag performed, 11 ignore,
// 12 used. Main thread.
class GUIState
{
public:
    // The event the GUI works on; not owned (a managed event or the GUI manager keeps the record).
    void SetCurrentEvent(InputEvent* event) { m_CurrentEvent = event; }
    InputEvent* GetCurrentEvent() const { return m_CurrentEvent; }

    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    // 0 for none.
    int GetHotControl() const { return m_HotControl; }
    void SetHotControl(int controlID) { m_HotControl = controlID; }
    int GetKeyboardControl() const { return m_KeyboardControl; }
    void SetKeyboardControl(int controlID) { m_KeyboardControl = controlID; }
    // Kept by the clip stack at every event start; the root clip covers the screen.
    bool IsMouseInClip() const { return m_MouseInClip; }
    void SetMouseInClip(bool inside) { m_MouseInClip = inside; }

    // The event's type as the GUI's controls see it. Enabled: outside the clip, the mouse-down, up,
    // drag-updated and drag-performed events become 11. Disabled: only repaint, layout and used pass.
    int GetFilteredEventType(const InputEvent& event) const;
    // The type for one control: while a control is hot, key events pass only to a control that may take
    // them (mouse in the clip, the hot control or the keyboard control) and mouse events only to the
    // hot control or with the mouse in the clip, and only while enabled; without a hot control, the
    // filtered type.
    int GetEventTypeForControl(const InputEvent& event, int controlID) const;

    // Back to the start state: no event, enabled, no hot or keyboard control, mouse inside.
    void Reset() { *this = GUIState(); }

private:
    InputEvent* m_CurrentEvent = nullptr;
    bool m_Enabled = true;
    int m_HotControl = 0;
    int m_KeyboardControl = 0;
    bool m_MouseInClip = true;
};

GUIState& GetGUIState();
