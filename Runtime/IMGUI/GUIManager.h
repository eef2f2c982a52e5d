#pragma once

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"

#include <memory>
#include <vector>

class GUIEventQueue;
class GUIState;
class GUIWindows;
struct GUILayoutCache;

// What the GUI manager needs of a script with a GUI function: whether it runs a layout pass, its
// control-ID cache, and one call of its GUI function (true when a control used the event).
class GUIScriptReceiver
{
public:
    virtual ~GUIScriptReceiver() = default;
    virtual bool UsesGUILayout() const = 0;
    virtual GUILayoutCache* GetGUILayoutCache() = 0;
    virtual bool DoGUI(bool layout) = 0;
};

// Decides which GUI scripts see an event and in what order. Queued input events go to the scripts in
// ascending recorded depth until one uses the event; the repaint goes to them in descending depth so
// that lower depths draw on top. Scripts with a layout pass get a layout event first, which records
// their depth. The keyboard focus survives between events here and is lent to the GUI state during one.
// Main thread.
class GUIManager
{
public:
    // Engine start without graphics: makes the manager and the GUI state.
    static void Initialize();
    // Engine shutdown: the scripts leave the list; the depth list, the window list, the named controls
    // and the keyboard focus are freed.
    void Shutdown();
    // Frees the named controls kept between passes (before the GUI pool goes at shutdown).
    void ReleaseNamedControls() { m_NamedControls.reset(); }

    // Scripts are called in the order they were added; removal is safe during a dispatch.
    void AddScript(GUIScriptReceiver& script);
    // Moves the script, listed or not, right after the list's head: it runs before the others.
    void InsertScriptFirst(GUIScriptReceiver& script);
    void RemoveScript(GUIScriptReceiver& script);

    // Every queued event but mouse moves is dispatched; the events a control used leave the queue, the
    // others stay for scripts to pop. The newest queued event becomes the source of the next repaint.
    void ProcessInputEvents(GUIEventQueue& queue);
    // A repaint event made from the last queued input event.
    void Repaint();
    // One event through the scripts; input mode for queued events, off for the repaint. The event's type
    // afterwards is the one the scripts left (12 when used).
    void DoGUIEvent(InputEvent& event, bool inputMode);

    bool GetMouseUsed() const { return m_MouseUsed; }
    int GetKeyboardControl() const { return m_KeyboardControl; }
    void SetKeyboardControl(int controlID) { m_KeyboardControl = controlID; }
    const InputEvent& GetLastInputEvent() const { return m_LastInputEvent; }
    // The window list kept between events; null until the first window.
    GUIWindows* GetWindows() const { return m_Windows.get(); }

private:
    struct DepthEntry
    {
        int depth;
        GUIScriptReceiver* script;
    };
    bool IsRegistered(const GUIScriptReceiver* script) const;

    std::vector<GUIScriptReceiver*> m_Scripts;
    std::vector<DepthEntry> m_DepthList;
    InputEvent m_LastInputEvent;
    bool m_MouseUsed = false;
    int m_KeyboardControl = 0;
    bool m_KeyboardFocusAllowed = true;
    std::shared_ptr<GUIWindows> m_Windows;
    std::unique_ptr<GUINamedControls> m_NamedControls;
};

GUIManager& GetGUIManager();
