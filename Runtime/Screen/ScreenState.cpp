/*
 * Holds the surface size, the size rendered at and the requested size, and keeps the last two in
 * step with the orientation. The main view reports through UpdateSurfaceSize, scripts through the
 * two request methods, and both paths end in FitRequestedSizeTo.
 */
#include "Runtime/Screen/ScreenState.h"

#include "Runtime/PlatformQueries/PlatformQueries.h"

#include <utility>

namespace
{
bool IsPortrait(int orientation)
{
    return orientation == 1 || orientation == 2;
}

bool IsLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

bool DisagreesWith(int width, int height, int orientation)
{
    // A square size agrees with both shapes, and a code outside 1 to 4, such as 0 or
    // auto-rotation, disagrees with nothing.
    return (IsPortrait(orientation) && height < width) || (IsLandscape(orientation) && width < height);
}

// Landscape left (3) turns to portrait upside down (2) and right (4) to portrait (1), and back.
int OrientationForShape(int width, int height, int orientation)
{
    if (IsLandscape(orientation) && width < height)
        return orientation == 3 ? 2 : 1;
    if (IsPortrait(orientation) && height < width)
        return orientation == 1 ? 3 : 4;
    return orientation;
}
}

void ScreenState::UpdateSurfaceSize(int width, int height, int orientation)
{
    m_SystemWidth = width;
    m_SystemHeight = height;
    m_CurrentOrientation = OrientationForShape(width, height, orientation);
    // Needs the corrected orientation from the line above, and has to run before the current size
    // is taken from the requested one.
    FitRequestedSizeTo(m_CurrentOrientation);
    m_CurrentWidth = m_RequestedWidth > 0 ? m_RequestedWidth : width;
    m_CurrentHeight = m_RequestedHeight > 0 ? m_RequestedHeight : height;
}

void ScreenState::SetCurrentSize(int width, int height)
{
    m_CurrentWidth = width;
    m_CurrentHeight = height;
}

bool ScreenState::GetRequestedResolution(int* width, int* height) const
{
    if (!HasRequestedSize())
        return false;
    *width = m_RequestedWidth;
    *height = m_RequestedHeight;
    return true;
}

void ScreenState::RequestResolution(int width, int height)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    // Under auto-rotation the request has no shape of its own to follow, so the current
    // orientation decides.
    if (HasRequestedSize())
        FitRequestedSizeTo(m_RequestedOrientation == kAutoRotation ? m_CurrentOrientation : m_RequestedOrientation);
}

void ScreenState::RequestOrientation(int orientation)
{
    m_RequestedOrientation = orientation;
    FitRequestedSizeTo(orientation);
}

void ScreenState::FitRequestedSizeTo(int orientation)
{
    // With orientation 1 a request of 960 x 640 becomes 640 x 960; a second call then changes
    // nothing.
    if (HasRequestedSize() && DisagreesWith(m_RequestedWidth, m_RequestedHeight, orientation))
        std::swap(m_RequestedWidth, m_RequestedHeight);
}

void ScreenState::GetTargetRenderSize(int* width, int* height) const
{
    *width = m_RequestedWidth > 0 ? m_RequestedWidth : m_CurrentWidth;
    *height = m_RequestedHeight > 0 ? m_RequestedHeight : m_CurrentHeight;
}

void ScreenState::GetSystemRenderSize(int* width, int* height) const
{
    *width = m_SystemWidth;
    *height = m_SystemHeight;
}

int ScreenState::GetIdleTimerSetting()
{
    return IsIdleTimerEnabled() ? 15 : -1;
}

void ScreenState::SetIdleTimerSetting(int value)
{
    SetIdleTimerEnabled(value != -1);
}

ScreenState& GetScreenState()
{
    // Built on the first call and kept until the process ends.
    static ScreenState state;
    return state;
}
