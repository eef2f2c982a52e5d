#pragma once

#include "Platform/Host/Touches.h"

union SDL_Event;

namespace host
{
// Turns the window's finger events, and the left mouse button as one more finger, into host touches
// (TouchTracker). Mouse events that SDL made up from touches are left out, so a finger is never counted
// twice. Main thread.
class SdlTouches
{
public:
    using Sink = TouchTracker::Sink;

    // `window` spans the whole window, in points; fingers land in its front-most view under them.
    SdlTouches(const View& window, Sink sink) : m_Window(window), m_Tracker(window, std::move(sink)) {}

    // True when the event was a touch (and went to the sink).
    bool HandleEvent(const SDL_Event& event);

private:
    const View& m_Window;
    TouchTracker m_Tracker;
};
} // namespace host
