#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Math/Rect.h"

#include "Runtime/Input/InputEvent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GUIWindows;

// A named control: its control ID and the ID of the window it was made in (-1 outside windows).
struct GUINamedControl
{
    int controlID = 0;
    int windowID = -1;
};
// The GUI code's general pool: the named controls of a pass are made anew every pass, so their nodes come
// from it rather than from the general heap.
extern GeneralMemoryPool gGUINodePool;
using GUINamedControls = std::map<std::string, GUINamedControl, std::less<std::string>,
                                  GeneralPoolAllocator<std::pair<const std::string, GUINamedControl>, &gGUINodePool>>;

// One script's control IDs, kept across its GUI passes so that the same sequence of hints yields the
// same IDs every pass, and its keyboard-focus bookkeeping for the current pass.
struct GUILayoutCache
{
    struct Entry
    {
        int hint = 0;
        int controlID = 0;
        bool focusable = false;
        Rectf rect{-1.0f, -1.0f, -1.0f, -1.0f};
    };
    // 1 searching, 2 the focused control seen, 3 the next focusable control found.
    int focusSearchState = 1;
    int firstFocusable = -1;
    int lastFocusable = -1;
    int previousFocusable = -1;
    int nextFocusable = -1;
    bool hasKeyboardControl = false;
    std::vector<Entry> entries;
    size_t position = 0;

    // The start of a pass: the focus bookkeeping and the lookup position restart.
    void ResetForPass();
};

// The immediate-mode GUI's global state as far as the scripts' event records need it: the current
// event, whether the GUI is enabled, the hot and keyboard controls, and whether the mouse lies inside
// the current clip area. Event types: 0 mouse down, 1 mouse up, 2 mouse move, 3 mouse drag, 4 key down,
// 5 key up, 6 scroll wheel, 7 repaint, 8 layout, 9 drag updated, 10 drag performed, 11 ignore,
// 12 used. Main thread.
class GUIState
{
public:
    // Makes the managed master event current (its record becomes the current event; the state's own
    // record stands in while there is none) and copies the event into the current event.
    void SetEvent(const InputEvent& event);
    // The event the GUI works on; not owned (a managed event keeps the record, or it is the state's own).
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

    // Around one script's OnGUI pass (or a window's function): colours white, enabled, not changed,
    // depth 1, the cache's focus bookkeeping restarted.
    void StartPass(GUILayoutCache* cache);
    void EndPass();
    int GetPassNesting() const { return m_PassNesting; }
    GUILayoutCache* GetLayoutCache() const { return m_LayoutCache; }
    // A window's function runs in a pass of its own inside a script's event and puts the outer cache back.
    void SetLayoutCache(GUILayoutCache* cache) { m_LayoutCache = cache; }

    // The window list, lent by the GUI manager for one event; null until the first window.
    GUIWindows* GetWindows() const { return m_Windows.get(); }
    std::shared_ptr<GUIWindows>& GetWindowsSlot() { return m_Windows; }

    // The named-control map, lent by the GUI manager for one event like the window list; null until the
    // first name is given.
    std::unique_ptr<GUINamedControls>& GetNamedControlsSlot() { return m_NamedControls; }
    // The control ID and window of a named control; null for an unknown name.
    const GUINamedControl* FindNamedControl(const std::string& name) const;
    // The name the next control ID of a focus type other than 2 gets; cleared when used and at every
    // pass end.
    void SetPendingControlName(const std::string& name) { m_PendingControlName = name; }
    const std::string& GetPendingControlName() const { return m_PendingControlName; }

    // Focus types 1 and above 2 are focusable. Without a layout cache the next global ID; in a used
    // event -1; otherwise the cache's ID for the next entry of that hint (a new one when there is none),
    // with the keyboard-focus bookkeeping of key-down events and, given a rectangle, the entry's rectangle.
    // A pending control name is given to the ID (with the running window's ID) unless the focus type is 2.
    int GetControlID(int hint, int focusType, const Rectf* rect = nullptr);
    // The control the keyboard focus moves to with tab (forward) or shift-tab over the caches in order;
    // 0 when none.
    static int CycleKeyboardFocus(const std::vector<GUILayoutCache*>& caches, bool forward);

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackgroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackgroundColor = color; }
    const ColorRGBAf& GetContentColor() const { return m_ContentColor; }
    void SetContentColor(const ColorRGBAf& color) { m_ContentColor = color; }
    bool GetChanged() const { return m_Changed; }
    void SetChanged(bool changed) { m_Changed = changed; }
    int GetDepth() const { return m_Depth; }
    void SetDepth(int depth) { m_Depth = depth; }
    bool IsKeyboardFocusAllowed() const { return m_KeyboardFocusAllowed; }
    void SetKeyboardFocusAllowed(bool allowed) { m_KeyboardFocusAllowed = allowed; }

    // A control or window under the mouse was drawn, or a mouse event was used.
    bool GetMouseUsed() const { return m_MouseUsed; }
    void SetMouseUsed(bool used) { m_MouseUsed = used; }
    bool IsHoverAllowed() const { return m_HoverAllowed; }
    void SetHoverAllowed(bool allowed) { m_HoverAllowed = allowed; }
    const std::u16string& GetMouseTooltip() const { return m_MouseTooltip; }
    void SetMouseTooltip(const std::u16string& tooltip) { m_MouseTooltip = tooltip; }
    const std::u16string& GetKeyboardTooltip() const { return m_KeyboardTooltip; }
    void SetKeyboardTooltip(const std::u16string& tooltip) { m_KeyboardTooltip = tooltip; }

    // Back to the start state: no event, enabled, no hot or keyboard control, mouse inside.
    void Reset() { *this = GUIState(); }

private:
    InputEvent* m_CurrentEvent = nullptr;
    bool m_Enabled = true;
    int m_HotControl = 0;
    int m_KeyboardControl = 0;
    bool m_MouseInClip = true;
    GUILayoutCache* m_LayoutCache = nullptr;
    int m_NextControlID = 1;
    int m_PassNesting = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_BackgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_ContentColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_Changed = false;
    int m_Depth = 1;
    bool m_KeyboardFocusAllowed = true;
    bool m_MouseUsed = false;
    bool m_HoverAllowed = true;
    std::u16string m_MouseTooltip;
    std::u16string m_KeyboardTooltip;
    std::shared_ptr<GUIWindows> m_Windows;
    std::unique_ptr<GUINamedControls> m_NamedControls;
    std::string m_PendingControlName;
    // The current event while no managed master event gave its record.
    InputEvent m_OwnEvent;
};

GUIState& GetGUIState();
