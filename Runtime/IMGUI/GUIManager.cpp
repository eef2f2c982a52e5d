#include "Runtime/IMGUI/GUIManager.h"

#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Core/Utilities/UserAuthorizationState.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIScriptHost.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputManager.h"

#include <algorithm>

namespace
{
constexpr int kManagerMouseDown = 0;
constexpr int kManagerMouseUp = 1;
constexpr int kManagerMouseMove = 2;
constexpr int kManagerKeyDown = 4;
constexpr int kManagerRepaint = 7;
constexpr int kManagerLayout = 8;
constexpr int kManagerUsed = 12;
constexpr uint16_t kTabCharacter = 9;
constexpr uint16_t kBackTabCharacter = 25;
constexpr int32_t kShiftModifier = 1;

// EndWindows runs in a clip event of its own.
void EndWindowsInClipEvent(GUIState& state)
{
    if (state.GetWindows() == nullptr)
        return;
    InputEvent& event = *state.GetCurrentEvent();
    GUIClipState& clips = GetGUIClipState();
    clips.BeginEvent(event);
    GUIWindows::EndWindows(state);
    clips.EndEvent(event);
}
}  // namespace

void GUIManager::AddScript(GUIScriptReceiver& script)
{
    if (!IsRegistered(&script))
        m_Scripts.push_back(&script);
}

void GUIManager::InsertScriptFirst(GUIScriptReceiver& script)
{
    m_Scripts.erase(std::remove(m_Scripts.begin(), m_Scripts.end(), &script), m_Scripts.end());
    m_Scripts.insert(m_Scripts.begin(), &script);
}

void GUIManager::RemoveScript(GUIScriptReceiver& script)
{
    m_Scripts.erase(std::remove(m_Scripts.begin(), m_Scripts.end(), &script), m_Scripts.end());
    // A script leaving during a dispatch must not be called from the depth list afterwards.
    m_DepthList.erase(std::remove_if(m_DepthList.begin(), m_DepthList.end(),
                                     [&](const DepthEntry& entry) { return entry.script == &script; }),
                      m_DepthList.end());
}

bool GUIManager::IsRegistered(const GUIScriptReceiver* script) const
{
    return std::find(m_Scripts.begin(), m_Scripts.end(), script) != m_Scripts.end();
}

void GUIManager::ProcessInputEvents(GUIEventQueue& queue)
{
    if (queue.GetCount() == 0)
        return;
    m_LastInputEvent = queue.GetEvent(queue.GetCount() - 1);
    std::vector<size_t> used;
    for (size_t i = 0; i < queue.GetCount(); ++i)
    {
        if (queue.GetEvent(i).type == kManagerMouseMove)
            continue;
        InputEvent event = queue.GetEvent(i);
        DoGUIEvent(event, true);
        if (event.type == kManagerUsed)
            used.push_back(i);
    }
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        queue.RemoveEvent(*it);
}

void GUIManager::Repaint()
{
    if (InputManager* input = GetInputManager())
        input->ClearResetAxesRequested();
    InputEvent event = m_LastInputEvent;
    event.type = kManagerRepaint;
    DoGUIEvent(event, false);
}

void GUIManager::DoGUIEvent(InputEvent& event, bool inputMode)
{
    GUIState& state = GetGUIState();
    InputEvent* previousEvent = state.GetCurrentEvent();
    state.SetEvent(event);
    // The managed master event's record, or the state's own; scripts change its type.
    InputEvent& current = *state.GetCurrentEvent();
    state.SetKeyboardControl(m_KeyboardControl);
    state.SetKeyboardFocusAllowed(m_KeyboardFocusAllowed);
    state.GetWindowsSlot() = std::move(m_Windows);
    state.GetNamedControlsSlot() = std::move(m_NamedControls);

    // While the user is asked for an authorization, the dialog alone sees the events.
    std::vector<GUIScriptReceiver*> dialogOnly;
    if (ScriptBehaviour* dialog = GetUserAuthorizationState().ShowDialog())
        if (GUIScriptReceiver* receiver = GetGUIScriptReceiver(*dialog))
            dialogOnly.push_back(receiver);
    const bool dialogShown = !dialogOnly.empty();
    // Only the user's input to the dialog may grant; a repaint or layout pass never does.
    GetUserAuthorizationState().SetAcceptingGrant(dialogShown && inputMode);

    m_DepthList.clear();
    bool used = false;
    if (m_Scripts.empty() && !dialogShown)
    {
        m_MouseUsed = false;
    }
    else
    {
        int tabDirection = 0;
        if (event.type == kManagerKeyDown &&
            (event.character == kTabCharacter || event.character == kBackTabCharacter))
            tabDirection = (event.modifiers & kShiftModifier) != 0 ? -1 : 1;

        // The list may change while scripts run: walk a copy and skip the ones removed meanwhile. While
        // the dialog is up the scripts are not walked, and the dialog alone forms the layout list.
        std::vector<GUIScriptReceiver*> layoutScripts;
        bool immediateUsed = false;
        if (dialogShown)
            layoutScripts = dialogOnly;
        else
        {
            const std::vector<GUIScriptReceiver*> scripts = m_Scripts;
            for (GUIScriptReceiver* script : scripts)
            {
                if (!IsRegistered(script))
                    continue;
                if (script->UsesGUILayout())
                    layoutScripts.push_back(script);
                else if (!immediateUsed)
                    immediateUsed = script->DoGUI(false);
            }
        }
        used = immediateUsed;

        if (!layoutScripts.empty())
        {
            const int64_t type = current.type;
            current.type = kManagerLayout;
            GUIWindows::BeginWindows(state, true);
            for (GUIScriptReceiver* script : layoutScripts)
            {
                if (!IsRegistered(script))
                    continue;
                script->DoGUI(true);
                if (IsRegistered(script))
                    m_DepthList.push_back({state.GetDepth(), script});
            }
            EndWindowsInClipEvent(state);
            std::stable_sort(m_DepthList.begin(), m_DepthList.end(),
                             [](const DepthEntry& a, const DepthEntry& b) { return a.depth < b.depth; });
            current.type = type;
        }

        if (!inputMode)
        {
            state.SetMouseUsed(false);
            m_MouseUsed = false;
            GUIWindows::BeginWindows(state, true);
            // Highest depth first, so that lower depths draw on top; the windows go over the scripts of
            // depth 1 and more. A script removed by an earlier one leaves the list at once.
            bool windowsDrawn = false;
            for (size_t i = m_DepthList.size(); i-- > 0;)
            {
                if (i >= m_DepthList.size())
                    continue;
                m_DepthList[i].script->DoGUI(true);
                if (!windowsDrawn && i > 0 && i <= m_DepthList.size() && m_DepthList[i - 1].depth < 1)
                {
                    EndWindowsInClipEvent(state);
                    windowsDrawn = true;
                }
            }
            if (!windowsDrawn)
                EndWindowsInClipEvent(state);
        }
        else
        {
            state.SetMouseUsed(m_MouseUsed);
            bool layoutUsed = false;
            bool windowsRan = false;
            for (size_t i = 0; i < m_DepthList.size() && !layoutUsed; ++i)
            {
                // The windows take the event before the scripts of depth 1 and more.
                const bool windowsNow = !windowsRan && (i + 1 == m_DepthList.size() || m_DepthList[i].depth > 0);
                if (windowsNow)
                    GUIWindows::BeginWindows(state, true);
                layoutUsed = m_DepthList[i].script->DoGUI(true) || current.type == kManagerUsed;
                if (windowsNow)
                {
                    EndWindowsInClipEvent(state);
                    windowsRan = true;
                }
            }
            used = used || layoutUsed;
        }
        used = used || current.type == kManagerUsed;

        if (inputMode && event.type == kManagerMouseDown && !used)
            state.SetKeyboardControl(0);
        if (event.type == kManagerMouseDown || event.type == kManagerMouseUp)
            state.SetMouseUsed(state.GetMouseUsed() || used);

        if (tabDirection != 0 && !used && !m_DepthList.empty())
        {
            std::vector<GUILayoutCache*> caches;
            if (GUIWindow* focused = GUIWindows::GetFocusedWindow(state))
                caches.push_back(&focused->layoutCache);
            else
                for (const DepthEntry& entry : m_DepthList)
                    caches.push_back(entry.script->GetGUILayoutCache());
            caches.erase(std::remove(caches.begin(), caches.end(), nullptr), caches.end());
            state.SetKeyboardControl(GUIState::CycleKeyboardFocus(caches, tabDirection == 1));
        }
        m_MouseUsed = state.GetMouseUsed();
    }

    GetUserAuthorizationState().SetAcceptingGrant(false);
    m_KeyboardControl = state.GetKeyboardControl();
    m_KeyboardFocusAllowed = state.IsKeyboardFocusAllowed();
    m_Windows = std::move(state.GetWindowsSlot());
    m_NamedControls = std::move(state.GetNamedControlsSlot());
    if (m_Windows)
        m_Windows->ReleaseScriptReferences();
    event.type = used ? kManagerUsed : current.type;
    state.SetCurrentEvent(previousEvent);
}

void GUIManager::Initialize()
{
    GetGUIManager();
    GetGUIState();
}

void GUIManager::Shutdown()
{
    m_Scripts.clear();
    m_DepthList.clear();
    m_DepthList.shrink_to_fit();
    m_Windows.reset();
    m_NamedControls.reset();
    m_KeyboardControl = 0;
    m_KeyboardFocusAllowed = true;
    m_MouseUsed = false;
    m_LastInputEvent = InputEvent();
}

namespace
{
// The named controls' nodes come from the GUI code's general pool, which the pool registry's shutdown
// destroys: they go first (a higher order shuts down earlier).
void ReleaseNamedControls()
{
    GetGUIManager().ReleaseNamedControls();
    GetGUIState().GetNamedControlsSlot().reset();
}

const bool gNamedControlsCallbacks =
    (RegisterStartupAndShutdownCallbacks(&gNamedControlsCallbacks, nullptr, &ReleaseNamedControls, 1), true);
} // namespace

GUIManager& GetGUIManager()
{
    // Never destroyed: script components leave its list from their destructors, which may run after
    // static destruction began. Shutdown empties it.
    static GUIManager* const manager = new GUIManager();
    return *manager;
}
