/*
 * Turns SDL finger and left mouse events into touches for m_Tracker. HandleEvent picks the phase,
 * has ToScreen map the position from the window to the screen shown in it, and delivers the touch
 * under the finger's ID or the mouse's own key. It answers false for events it does not use, so
 * the caller can pass them on.
 */
#include "Platform/Host/SdlTouches.h"

#include "Platform/Host/WindowFit.h"

#include <SDL.h>

namespace host
{
namespace
{
// SDL's finger identities are non-negative; the mouse takes a key of its own.
const int64_t kMouseFinger = -1;

// Dividing by a double keeps the milliseconds: 1500 gives 1.5.
double Seconds(uint32_t milliseconds)
{
    return milliseconds / 1000.0;
}
}

void SdlTouches::ToScreen(float windowX, float windowY, bool fractions, float& x, float& y) const
{
    int width = static_cast<int>(m_Window.width);
    int height = static_cast<int>(m_Window.height);
    // The size is asked for at each event because the window can be resized; with no callback the
    // window is taken to be as large as m_Window.
    if (m_WindowSize)
        m_WindowSize(width, height);
    // Fractions become window coordinates first, the form mouse positions already have: 0.5 across
    // a window 480 wide is 240.
    if (fractions)
    {
        windowX *= static_cast<float>(width);
        windowY *= static_cast<float>(height);
    }
    const WindowPlacement placement =
        PlaceScreen(m_Window.width, m_Window.height, static_cast<float>(width), static_cast<float>(height));
    x = placement.ScreenX(windowX, m_Window.width);
    y = placement.ScreenY(windowY, m_Window.height);
}

bool SdlTouches::HandleEvent(const SDL_Event& event)
{
    float x = 0.0f;
    float y = 0.0f;
    switch (event.type)
    {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
        {
            const int phase = event.type == SDL_FINGERDOWN ? Touch::kBegan
                              : event.type == SDL_FINGERUP ? Touch::kEnded
                                                           : Touch::kMoved;
            // Finger positions are fractions of the window.
            ToScreen(event.tfinger.x, event.tfinger.y, true, x, y);
            m_Tracker.Deliver(static_cast<int64_t>(event.tfinger.fingerId), x, y, phase, 1, Seconds(event.tfinger.timestamp));
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL can also report a finger as a mouse under SDL_TOUCH_MOUSEID; taking those too
            // would deliver the same touch twice.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return false;
            ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y), false, x, y);
            m_Tracker.Deliver(kMouseFinger, x, y,
                              event.type == SDL_MOUSEBUTTONDOWN ? Touch::kBegan : Touch::kEnded, event.button.clicks,
                              Seconds(event.button.timestamp));
            return true;
        case SDL_MOUSEMOTION:
            // Motion counts as a drag only while the left button's touch is down; plain hovering
            // is not input.
            if (event.motion.which == SDL_TOUCH_MOUSEID || !m_Tracker.IsDown(kMouseFinger))
                return false;
            ToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), false, x, y);
            // Motion events carry no click count, so the tracker's count for this press is passed
            // along again.
            m_Tracker.Deliver(kMouseFinger, x, y, Touch::kMoved, m_Tracker.GetTapCount(kMouseFinger), Seconds(event.motion.timestamp));
            return true;
        default:
            return false;
    }
}
} // namespace host
