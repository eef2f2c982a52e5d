#pragma once

#include "Platform/Host/Touches.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>

union SDL_Event;

namespace host
{
// Turns the window's finger events, and the left mouse button as one more finger, into host touches.
// Each touch object lives at the same address from its landing to its lift; a lifted finger's object
// is reused by the next finger with the same SDL identity. Mouse events that SDL made up from touches
// are left out, so a finger is never counted twice. Main thread.
class SdlTouches
{
public:
    // The touches of one event, and every touch on the screen at that moment.
    using Sink = std::function<void(std::span<const Touch* const> touches, std::span<const Touch* const> all)>;

    // `window` spans the whole window, in points.
    SdlTouches(const View& window, Sink sink) : m_Window(window), m_Sink(std::move(sink)) {}

    // True when the event was a touch (and went to the sink).
    bool HandleEvent(const SDL_Event& event);

private:
    void Deliver(int64_t key, float x, float y, int phase, int tapCount, uint32_t milliseconds);

    const View& m_Window;
    Sink m_Sink;
    // By SDL finger identity; the mouse is kMouseFinger.
    std::map<int64_t, Touch> m_Touches;
    std::map<int64_t, bool> m_Down;
};
} // namespace host
