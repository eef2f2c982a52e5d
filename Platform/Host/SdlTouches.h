#pragma once

#include "Platform/Host/Touches.h"

#include <functional>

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

    // The size of the window that shows `window`'s screen, in the units of the window system's mouse
    // positions. Unset: the window is exactly `window`'s size.
    using WindowSizeSource = std::function<void(int& width, int& height)>;

    // `window` spans the whole screen, in points; fingers land in its front-most view under them. The
    // screen's image is placed in the window as the window's fit places it (WindowFit.h), so positions
    // in the window map back to the screen through that placement.
    SdlTouches(const View& window, Sink sink, WindowSizeSource windowSize = {})
        : m_Window(window), m_Tracker(window, std::move(sink)), m_WindowSize(std::move(windowSize))
    {
    }

    // True when the event was a touch (and went to the sink).
    bool HandleEvent(const SDL_Event& event);

private:
    // A window position (or a fraction of the window, for fingers) in the screen's points.
    void ToScreen(float windowX, float windowY, bool fractions, float& x, float& y) const;

    const View& m_Window;
    TouchTracker m_Tracker;
    WindowSizeSource m_WindowSize;
};
} // namespace host
