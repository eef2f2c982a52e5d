#include "Platform/Host/SdlTouches.h"

#include <SDL.h>

namespace host
{
namespace
{
// SDL's finger identities are non-negative; the mouse takes a key of its own.
const int64_t kMouseFinger = -1;

double Seconds(uint32_t milliseconds)
{
    return milliseconds / 1000.0;
}
}

bool SdlTouches::HandleEvent(const SDL_Event& event)
{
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
            m_Tracker.Deliver(static_cast<int64_t>(event.tfinger.fingerId), event.tfinger.x * m_Window.width,
                              event.tfinger.y * m_Window.height, phase, 1, Seconds(event.tfinger.timestamp));
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return false;
            m_Tracker.Deliver(kMouseFinger, static_cast<float>(event.button.x), static_cast<float>(event.button.y),
                              event.type == SDL_MOUSEBUTTONDOWN ? Touch::kBegan : Touch::kEnded, event.button.clicks,
                              Seconds(event.button.timestamp));
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID || !m_Tracker.IsDown(kMouseFinger))
                return false;
            m_Tracker.Deliver(kMouseFinger, static_cast<float>(event.motion.x), static_cast<float>(event.motion.y),
                              Touch::kMoved, m_Tracker.GetTapCount(kMouseFinger), Seconds(event.motion.timestamp));
            return true;
        default:
            return false;
    }
}
} // namespace host
