#include "Platform/Host/SdlTouches.h"

#include <SDL.h>

#include <vector>

namespace host
{
namespace
{
// SDL's finger identities are non-negative; the mouse takes a key of its own.
const int64_t kMouseFinger = -1;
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
            Deliver(static_cast<int64_t>(event.tfinger.fingerId), event.tfinger.x * m_Window.width,
                    event.tfinger.y * m_Window.height, phase, 1, event.tfinger.timestamp);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return false;
            Deliver(kMouseFinger, static_cast<float>(event.button.x), static_cast<float>(event.button.y),
                    event.type == SDL_MOUSEBUTTONDOWN ? Touch::kBegan : Touch::kEnded, event.button.clicks,
                    event.button.timestamp);
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID || !m_Down[kMouseFinger])
                return false;
            Deliver(kMouseFinger, static_cast<float>(event.motion.x), static_cast<float>(event.motion.y),
                    Touch::kMoved, m_Touches[kMouseFinger].tapCount, event.motion.timestamp);
            return true;
        default:
            return false;
    }
}

void SdlTouches::Deliver(int64_t key, float x, float y, int phase, int tapCount, uint32_t milliseconds)
{
    bool& down = m_Down[key];
    // A move or lift of a finger that never landed here (it landed before the window had focus).
    if (phase != Touch::kBegan && !down)
        return;
    Touch& touch = m_Touches[key];
    if (phase == Touch::kBegan)
    {
        touch = Touch();
        touch.view = &m_Window;
        touch.x = touch.previousX = x;
        touch.y = touch.previousY = y;
    }
    else
    {
        touch.previousX = touch.x;
        touch.previousY = touch.y;
        touch.x = x;
        touch.y = y;
    }
    touch.phase = phase;
    touch.tapCount = tapCount;
    touch.timestamp = milliseconds / 1000.0;
    down = phase == Touch::kBegan || phase == Touch::kMoved;

    std::vector<const Touch*> all;
    for (const auto& [otherKey, other] : m_Touches)
    {
        if (m_Down[otherKey] || &other == &touch)
            all.push_back(&other);
    }
    const Touch* one[] = {&touch};
    m_Sink(one, all);
}
} // namespace host
