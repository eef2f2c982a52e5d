/*
 * Keeps the list of immediate-mode windows and routes each event to them. DoWindow only records a
 * request with the GUI state of that moment; the function runs later, from BeginWindows for the
 * event's target or from EndWindows on layout and repaint. The order numbers drive stacking: -1
 * marks a window for the front, and sorting turns the numbers back into list positions. Layout
 * marks and sweeps: the flags are cleared in BeginWindows, set by DoWindow and checked in
 * EndWindows. Script references stay after a layout event, so that the next event's BeginWindows
 * has a function to run.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Input/InputEvent.h"

#include <algorithm>

namespace
{
constexpr int kWindowMouseDown = 0;
constexpr int kWindowMouseUp = 1;
constexpr int kWindowMouseDrag = 3;
constexpr int kWindowScrollWheel = 6;
constexpr int kWindowRepaint = 7;
constexpr int kWindowLayout = 8;
constexpr int kWindowDragUpdated = 9;
constexpr int kWindowDragPerform = 10;
constexpr int kWindowRoutedLikeDrag = 15;

bool WindowContains(const Rectf& rect, float x, float y)
{
    // The right and bottom edges are outside: with x 10 and width 100, 10 is a hit and 110 is not.
    // Adjoining windows therefore don't both claim the shared edge, and an empty rectangle
    // contains nothing.
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

bool SameRect(const Rectf& a, const Rectf& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// What BeginWindows and EndWindows put back after running window functions.
struct SavedWindowState
{
    explicit SavedWindowState(GUIState& state)
        : matrix(GetGUIClipState().GetMatrix()),
          color(state.GetColor()),
          backgroundColor(state.GetBackgroundColor()),
          contentColor(state.GetContentColor()),
          enabled(state.IsEnabled())
    {
    }
    void Restore(GUIState& state) const
    {
        // Setting the matrix takes the event as well, because the event's mouse position is
        // expressed in the space of the current matrix.
        GetGUIClipState().SetMatrix(*state.GetCurrentEvent(), matrix);
        state.SetColor(color);
        state.SetBackgroundColor(backgroundColor);
        state.SetContentColor(contentColor);
        state.SetEnabled(enabled);
    }
    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    bool enabled;
};
}  // namespace

void GUIWindow::ReleaseScriptReferences()
{
    // Both go together: for a managed window the function also holds the owner of the style
    // record, so a style pointer kept longer could dangle.
    function = nullptr;
    style = nullptr;
}

void GUIWindow::OnGUI(GUIState& state, GUIWindows& windows)
{
    InputEvent& event = *state.GetCurrentEvent();
    GUIClipState& clips = GetGUIClipState();
    state.SetColor(color);
    state.SetBackgroundColor(backgroundColor);
    state.SetContentColor(contentColor);
    state.SetEnabled(enabled);
    clips.SetMatrix(event, matrix);
    windows.m_RunningWindow = this;

    // Tested only after SetMatrix, when the event's mouse and the rectangle are in the same space.
    const bool mouseInside = WindowContains(rect, event.mousePositionX, event.mousePositionY);
    if (event.type == kWindowRepaint && mouseInside)
        state.SetMouseUsed(true);
    const bool focused = windows.m_FocusedID == id;
    const bool focusAllowedBefore = state.IsKeyboardFocusAllowed();
    state.SetKeyboardFocusAllowed(focusAllowedBefore && focused);
    if (event.type == kWindowRepaint && style != nullptr)
        style->DrawWithStates(rect, title, mouseInside, false, focused, false);

    // The style above is drawn with the rectangle in outer coordinates, so it has to come before
    // this push. The steps after the function undo the setup in reverse: pass, layout cache, clip.
    clips.Push(event, rect, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
    GUILayoutCache* outerCache = state.GetLayoutCache();
    state.StartPass(&layoutCache);
    state.SetKeyboardFocusAllowed(focused);
    if (function)
    {
        // The function may end this window's references; run a copy.
        Function call = function;
        call(*this);
    }
    state.EndPass();
    state.SetLayoutCache(outerCache);
    clips.Pop(event);
    windows.m_RunningWindow = nullptr;
    state.SetKeyboardFocusAllowed(focusAllowedBefore);
}

GUIWindow* GUIWindows::FindWindow(int id)
{
    // The list owns its windows through pointers, so a result survives sorting and growth of the
    // list, but not the removal of its window in EndWindows on layout.
    for (const std::unique_ptr<GUIWindow>& window : m_Windows)
        if (window->id == id)
            return window.get();
    return nullptr;
}

Rectf GUIWindows::DoWindow(GUIState& state, int id, const Rectf& rect, GUIWindow::Function function,
                           const GUIContent& title, const GUIStyle* style, bool forceRect)
{
    std::shared_ptr<GUIWindows>& slot = state.GetWindowsSlot();
    if (!slot)
        slot = std::make_shared<GUIWindows>();
    GUIWindows& windows = *slot;
    GUIWindow* window = windows.FindWindow(id);
    if (window == nullptr)
    {
        windows.m_Windows.push_back(std::make_unique<GUIWindow>());
        window = windows.m_Windows.back().get();
        window->id = id;
        windows.m_NeedsSorting = true;
    }
    // A moved rectangle wins over the script's for one call. After a move to x 50, a script
    // passing 10 gets 50 back; if it ignores the result and passes 10 again, the window returns to
    // 10.
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title = title;
    window->ReleaseScriptReferences();
    window->style = style;
    window->function = std::move(function);
    window->used = true;
    // Captured now because the function runs after the calling script may have changed these;
    // OnGUI sets them again.
    window->enabled = state.IsEnabled();
    window->color = state.GetColor();
    window->backgroundColor = state.GetBackgroundColor();
    window->contentColor = state.GetContentColor();
    window->matrix = GetGUIClipState().GetMatrix();
    window->forceRect = forceRect;
    return window->rect;
}

void GUIWindows::MoveWindow(GUIState& state, int id, const Rectf& rect)
{
    GUIWindows* windows = state.GetWindows();
    GUIWindow* window = windows != nullptr ? windows->FindWindow(id) : nullptr;
    // An unchanged rectangle must not set the flag, or the next DoWindow would ignore the script's
    // own rectangle.
    if (window == nullptr || SameRect(window->rect, rect))
        return;
    window->rect = rect;
    window->moved = true;
}

Rectf GUIWindows::GetWindowRect(GUIState& state, int id)
{
    GUIWindows* windows = state.GetWindows();
    GUIWindow* window = windows != nullptr ? windows->FindWindow(id) : nullptr;
    return window != nullptr ? window->rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void GUIWindows::SortIfNeeded()
{
    if (!m_NeedsSorting)
        return;
    // New windows share order -1, and the stable sort keeps them in request order: A and B added
    // behind a window of order 0 give A, B, then the old one.
    std::stable_sort(m_Windows.begin(), m_Windows.end(),
                     [](const std::unique_ptr<GUIWindow>& a, const std::unique_ptr<GUIWindow>& b) {
                         return a->order < b->order;
                     });
    // Renumbering from 0 keeps -1 free to mean in front of the rest. Clicking the last of three
    // gives 0, 1, -1, which sorts to -1, 0, 1 and becomes 0, 1, 2.
    for (size_t i = 0; i < m_Windows.size(); ++i)
        m_Windows[i]->order = static_cast<int>(i);
    m_NeedsSorting = false;
}

GUIWindow* GUIWindows::WindowUnderMouse(GUIState& state)
{
    GUIClipState& clips = GetGUIClipState();
    // The list runs front to back, so the first hit is the topmost window; callers sort
    // beforehand. The clip state's matrix changes during the search, and callers put it back
    // through SavedWindowState.
    for (const std::unique_ptr<GUIWindow>& window : m_Windows)
    {
        // The window's matrix maps a copy of the event's mouse into the window's space.
        InputEvent probe = *state.GetCurrentEvent();
        clips.SetMatrix(probe, window->matrix);
        if (WindowContains(window->rect, probe.mousePositionX, probe.mousePositionY))
            return window.get();
    }
    return nullptr;
}

void GUIWindows::BeginWindows(GUIState& state, bool beginClipEvent)
{
    GUIWindows* windows = state.GetWindows();
    if (windows == nullptr)
        return;
    InputEvent& event = *state.GetCurrentEvent();
    const SavedWindowState saved(state);
    if (beginClipEvent)
        GetGUIClipState().BeginEvent(event);
    windows->SortIfNeeded();
    GUIWindow* target = nullptr;
    switch (static_cast<int>(event.type))
    {
        case kWindowMouseDown:
            // Cleared first, so a click outside the windows leaves none focused.
            windows->m_FocusedID = -1;
            target = windows->WindowUnderMouse(state);
            if (target != nullptr)
            {
                target->order = -1;
                windows->m_FocusedID = target->id;
                windows->m_NeedsSorting = true;
                // Sorted at once, so the window is already in front when its function runs; the
                // target pointer stays valid because only the owning pointers move.
                windows->SortIfNeeded();
            }
            break;
        case kWindowMouseUp:
        case kWindowMouseUp + 1:
        case kWindowMouseDrag:
            target = state.GetHotControl() != 0 ? GetFocusedWindow(state) : windows->WindowUnderMouse(state);
            break;
        case kWindowScrollWheel:
        case kWindowDragUpdated:
        case kWindowDragPerform:
        case kWindowRoutedLikeDrag:
            target = windows->WindowUnderMouse(state);
            break;
        case kWindowRepaint:
            // Scripts outside the windows may not show hover while a window covers the mouse. No
            // target is set, since EndWindows does the drawing.
            state.SetHoverAllowed(windows->WindowUnderMouse(state) == nullptr);
            break;
        case kWindowLayout:
            for (const std::unique_ptr<GUIWindow>& window : windows->m_Windows)
                window->used = false;
            break;
        default:
            target = GetFocusedWindow(state);
            break;
    }
    // A window whose references were released has no function and is skipped.
    if (target != nullptr && target->function)
        target->OnGUI(state, *windows);
    saved.Restore(state);
    if (beginClipEvent)
        GetGUIClipState().EndEvent(event);
}

void GUIWindows::EndWindows(GUIState& state)
{
    GUIWindows* windows = state.GetWindows();
    if (windows == nullptr)
        return;
    // Read before any window function runs: a function can change the event's type, yet the branch
    // taken and the release at the end must agree.
    const int type = static_cast<int>(state.GetCurrentEvent()->type);
    const SavedWindowState saved(state);
    if (type == kWindowRepaint)
    {
        GUIWindow* hovered = windows->WindowUnderMouse(state);
        // Back to front, so that front windows paint over those behind. Testing before
        // decrementing lets the unsigned index end at 0.
        for (size_t i = windows->m_Windows.size(); i-- > 0;)
        {
            GUIWindow& window = *windows->m_Windows[i];
            state.SetHoverAllowed(&window == hovered);
            window.OnGUI(state, *windows);
        }
        state.SetHoverAllowed(true);
    }
    else if (type == kWindowLayout)
    {
        auto& list = windows->m_Windows;
        const size_t before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const std::unique_ptr<GUIWindow>& window) { return !window->used; }),
                   list.end());
        if (list.size() != before)
            windows->m_NeedsSorting = true;
        // The focused window may have just been removed; its ID must not give focus to a later
        // window that reuses it.
        if (windows->FindWindow(windows->m_FocusedID) == nullptr)
            windows->m_FocusedID = -1;
        windows->SortIfNeeded();
        // Indexing copes with a function that calls DoWindow for a new window and makes the list
        // grow, where iterators would be invalidated. The new window then runs in this same loop.
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->OnGUI(state, *windows);
    }
    saved.Restore(state);
    if (type != kWindowLayout)
        windows->ReleaseScriptReferences();
}

GUIWindow* GUIWindows::GetFocusedWindow(GUIState& state)
{
    GUIWindows* windows = state.GetWindows();
    return windows != nullptr ? windows->FindWindow(windows->m_FocusedID) : nullptr;
}

void GUIWindows::ReleaseScriptReferences()
{
    // Rectangle, order and layout cache remain, so the window continues when the script requests
    // it again.
    for (const std::unique_ptr<GUIWindow>& window : m_Windows)
        window->ReleaseScriptReferences();
}
