#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Input/InputEvent.h"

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
    if (!m_MouseInClip && (type == kMouseDown || type == kMouseUp || type == kDragUpdated || type == kDragPerform))
        return kIgnore;
    return type;
}

int GUIState::GetEventTypeForControl(const InputEvent& event, int controlID) const
{
    if (m_HotControl == 0)
        return GetFilteredEventType(event);
    const int type = static_cast<int>(event.type);
    if (type >= kKeyDown && type <= kScrollWheel)
    {
        const bool passes =
            m_Enabled && (m_MouseInClip || controlID == m_HotControl || controlID == m_KeyboardControl);
        return passes ? type : kIgnore;
    }
    if (type >= kMouseDown && type < kKeyDown)
        return m_Enabled && (m_MouseInClip || controlID == m_HotControl) ? type : kIgnore;
    return type;
}

GUIState& GetGUIState()
{
    static GUIState state;
    return state;
}
