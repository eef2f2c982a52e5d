#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"

#include <functional>
#include <memory>
#include <vector>

class GUIWindows;

// One immediate-mode window: alive while a layout pass requests it, with its own control IDs, clip
// area and place in the stacking order.
struct GUIWindow
{
    // The window's function; what the script handed over (the managed side wraps its delegate here).
    using Function = std::function<void(GUIWindow& window)>;

    int id = 0;
    GUILayoutCache layoutCache;
    Rectf rect;
    // -1 when new or just clicked; after sorting the index in the list (0 = front).
    int order = -1;
    GUIContent title;
    bool used = false;
    // Set by MoveWindow: the next DoWindow keeps this rectangle.
    bool moved = false;
    bool forceRect = false;
    // Held only from DoWindow to the end of that event's dispatch.
    Function function;
    const GUIStyle* style = nullptr;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4x4f matrix;
    bool enabled = true;

    // Runs the window function in the window's colours, matrix and clip, after drawing its style on
    // repaint.
    void OnGUI(GUIState& state, GUIWindows& windows);
    void ReleaseScriptReferences();
};

// The window list, front to back. Clicking a window raises and focuses it; mouse events go to the window
// under the mouse (to the focused one while a control holds the mouse), keys to the focused window.
// Main thread.
class GUIWindows
{
public:
    // Called by scripts during their layout pass; the list is made on first use. Returns the window's
    // rectangle (the moved one once after MoveWindow).
    static Rectf DoWindow(GUIState& state, int id, const Rectf& rect, GUIWindow::Function function,
                          const GUIContent& title, const GUIStyle* style, bool forceRect);
    static void MoveWindow(GUIState& state, int id, const Rectf& rect);
    // (0, 0, 0, 0) for an unknown ID.
    static Rectf GetWindowRect(GUIState& state, int id);

    // Around the scripts of one event (the GUI manager): Begin runs the target window of the event,
    // End draws the windows on repaint and, on layout, drops the windows nobody requested and runs the
    // rest front to back.
    static void BeginWindows(GUIState& state, bool beginClipEvent);
    static void EndWindows(GUIState& state);
    static GUIWindow* GetFocusedWindow(GUIState& state);

    void ReleaseScriptReferences();
    GUIWindow* FindWindow(int id);
    size_t GetCount() const { return m_Windows.size(); }
    GUIWindow& GetWindow(size_t index) { return *m_Windows[index]; }
    int GetFocusedID() const { return m_FocusedID; }
    GUIWindow* GetRunningWindow() const { return m_RunningWindow; }

private:
    friend struct GUIWindow;
    void SortIfNeeded();
    GUIWindow* WindowUnderMouse(GUIState& state);

    std::vector<std::unique_ptr<GUIWindow>> m_Windows;
    int m_FocusedID = -1;
    bool m_NeedsSorting = false;
    GUIWindow* m_RunningWindow = nullptr;
};
