/*
 * Filters events for controls, hands out control IDs and works out where the tab key moves the
 * keyboard focus. For each event GUIManager::DoGUIEvent calls SetEvent and lends the window list
 * and named controls; script passes then run between StartPass and EndPass. Within a pass,
 * GetControlID matches requests against the script's GUILayoutCache and, on key-down events, notes
 * the focusable neighbours of the focused control. CycleKeyboardFocus reads those notes
 * afterwards, so it depends on the key-down passes having run first.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

// A map node holds the tree links, the name and the control.
constinit GeneralMemoryPool gGUINodePool(96);

namespace
{
constexpr int kMouseDown = 0;
constexpr int kMouseUp = 1;
constexpr int kKeyDown = 4;
constexpr int kScrollWheel = 6;
constexpr int kRepaint = 7;
constexpr int kLayout = 8;
constexpr int kDragUpdated = 9;
constexpr int kDragPerform = 10;
constexpr int kIgnore = 11;
constexpr int kUsed = 12;
}  // namespace

int GUIState::GetFilteredEventType(const InputEvent& event) const
{
    const int type = static_cast<int>(event.type);
    if (!m_Enabled)
        return type == kRepaint || type == kLayout || type == kUsed ? type : kIgnore;
    // Mouse drag (3) and scroll wheel (6) are not in this list, so they keep their type outside
    // the clip.
    if (!m_MouseInClip && (type == kMouseDown || type == kMouseUp || type == kDragUpdated || type == kDragPerform))
        return kIgnore;
    return type;
}

int GUIState::GetEventTypeForControl(const InputEvent& event, int controlID) const
{
    if (m_HotControl == 0)
        return GetFilteredEventType(event);
    const int type = static_cast<int>(event.type);
    // The range 4 to 6 puts the scroll wheel under the same rule as the keys.
    if (type >= kKeyDown && type <= kScrollWheel)
    {
        const bool passes =
            m_Enabled && (m_MouseInClip || controlID == m_HotControl || controlID == m_KeyboardControl);
        return passes ? type : kIgnore;
    }
    // With control 5 hot and the mouse outside the clip, a mouse up stays 1 for control 5 but
    // becomes 11 for control 8.
    if (type >= kMouseDown && type < kKeyDown)
        return m_Enabled && (m_MouseInClip || controlID == m_HotControl) ? type : kIgnore;
    // Types from 7 up pass unchanged here, even while the GUI is disabled.
    return type;
}

void GUILayoutCache::ResetForPass()
{
    focusSearchState = 1;
    firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
    hasKeyboardControl = false;
    position = 0;
}

void GUIState::StartPass(GUILayoutCache* cache)
{
    m_LayoutCache = cache;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = true;
    m_Changed = false;
    // DoGUIEvent reads the depth after the layout call, and EndPass leaves it alone. A script that
    // sets none is recorded at 1, which puts it beneath the windows.
    m_Depth = 1;
    if (cache != nullptr)
        cache->ResetForPass();
    ++m_PassNesting;
}

void GUIState::SetEvent(const InputEvent& event)
{
    // The managed side hands its master event's record back through Event.Internal_SetNativeEvent.
    // Without the managed Event class (or before the runtime runs) the state's own record serves.
    bool madeCurrent = false;
    if (const DorvanManager* manager = GetDorvanManager())
    {
        ScriptingInvocation makeCurrent(manager->GetCommonScriptingClasses().eventInternalMakeMasterEventCurrent);
        if (!makeCurrent.method.IsNull())
        {
            makeCurrent.InvokeNoExceptionOut();
            madeCurrent = true;
        }
    }
    // The managed call may leave no record behind, so the pointer is checked as well as the flag.
    if (!madeCurrent || m_CurrentEvent == nullptr)
        m_CurrentEvent = &m_OwnEvent;
    if (m_CurrentEvent != &event)
        *m_CurrentEvent = event;
}

const GUINamedControl* GUIState::FindNamedControl(const std::string& name) const
{
    if (m_NamedControls == nullptr)
        return nullptr;
    const auto it = m_NamedControls->find(name);
    return it != m_NamedControls->end() ? &it->second : nullptr;
}

void GUIState::EndPass()
{
    m_PendingControlName.clear();
    m_MouseTooltip.clear();
    m_KeyboardTooltip.clear();
    m_LayoutCache = nullptr;
    --m_PassNesting;
}

int GUIState::GetControlID(int hint, int focusType, const Rectf* rect)
{
    GUILayoutCache* cache = m_LayoutCache;
    // This path returns before the naming step, so a pending name stays pending.
    if (cache == nullptr)
        return m_NextControlID++;
    const int type = m_CurrentEvent != nullptr ? static_cast<int>(m_CurrentEvent->type) : kIgnore;
    if (type == kUsed)
        return -1;
    const bool focusable = focusType == 1 || focusType > 2;
    GUILayoutCache::Entry* entry = nullptr;
    // The search only moves forward from the last match. With cached hints 7, 9, 7 and IDs 1, 2,
    // 3, two requests for hint 7 give 1 and then 3, passing over 9.
    for (size_t i = cache->position; i < cache->entries.size(); ++i)
        if (cache->entries[i].hint == hint)
        {
            cache->position = i + 1;
            if (cache->entries[i].controlID != 0)
                entry = &cache->entries[i];
            break;
        }
    if (entry == nullptr)
    {
        GUILayoutCache::Entry added;
        added.hint = hint;
        added.controlID = m_NextControlID++;
        added.focusable = focusable;
        cache->entries.push_back(added);
        cache->position = cache->entries.size();
        // Taken after push_back, which may move the entries and invalidate earlier pointers.
        entry = &cache->entries.back();
    }
    const int id = entry->controlID;
    // With focusable controls 4, 5, 6 and the focus on 5, the pass ends with first 4, previous 4,
    // next 6 and last 6.
    if (type == kKeyDown && m_Enabled && focusable)
    {
        if (cache->focusSearchState == 2)
        {
            cache->nextFocusable = id;
            cache->focusSearchState = 3;
        }
        else if (cache->focusSearchState == 1)
        {
            if (cache->firstFocusable == -1)
                cache->firstFocusable = id;
            if (id == m_KeyboardControl)
            {
                cache->focusSearchState = 2;
                cache->hasKeyboardControl = true;
            }
            else
                cache->previousFocusable = id;
        }
        cache->lastFocusable = id;
    }
    // A layout event leaves the rectangle from an earlier event in place.
    if (rect != nullptr && type != kLayout && type != kUsed && focusable)
        entry->rect = *rect;
    if (focusType != 2 && !m_PendingControlName.empty())
    {
        if (m_NamedControls == nullptr)
            m_NamedControls = std::make_unique<GUINamedControls>();
        const GUIWindow* window = m_Windows != nullptr ? m_Windows->GetRunningWindow() : nullptr;
        (*m_NamedControls)[m_PendingControlName] = GUINamedControl{id, window != nullptr ? window->id : -1};
        m_PendingControlName.clear();
    }
    return id;
}

int GUIState::CycleKeyboardFocus(const std::vector<GUILayoutCache*>& caches, bool forward)
{
    const size_t count = caches.size();
    if (count == 0)
        return 0;
    // The value count stands for no cache holding the focus.
    size_t focused = count;
    for (size_t i = 0; i < count; ++i)
        if (caches[i] != nullptr && caches[i]->hasKeyboardControl)
        {
            focused = i;
            break;
        }
    if (forward)
    {
        if (focused < count && caches[focused]->nextFocusable != -1)
            return caches[focused]->nextFocusable;
        // The walk ends at the focused cache itself, so tabbing past the last control of a lone
        // script wraps to its first.
        const size_t start = focused < count ? focused + 1 : 0;
        for (size_t step = 0; step < count; ++step)
        {
            const GUILayoutCache* cache = caches[(start + step) % count];
            if (cache != nullptr && cache->firstFocusable != -1)
                return cache->firstFocusable;
        }
        return 0;
    }
    if (focused < count && caches[focused]->previousFocusable != -1)
        return caches[focused]->previousFocusable;
    // Adding count before subtracting keeps the unsigned index from wrapping when focused is 0.
    // With three caches and focused 1, the visits go 0, 2, 1.
    const size_t start = focused < count ? focused + count - 1 : count - 1;
    for (size_t step = 0; step < count; ++step)
    {
        const GUILayoutCache* cache = caches[(start + count - step) % count];
        if (cache != nullptr && cache->lastFocusable != -1)
            return cache->lastFocusable;
    }
    return 0;
}

GUIState& GetGUIState()
{
    // Built on the first call, which GUIManager::Initialize makes at engine start.
    static GUIState state;
    return state;
}
