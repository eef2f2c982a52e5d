#pragma once

#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"

namespace host
{
// The host without a display, for CI and tests: the main run loop on a virtual clock that moves from
// timer to timer, so that display-link frames and delayed work run at once and in a fixed order.
// Events are scripted by posting them to the loop or by running code between RunFor calls. One at a
// time, on the main thread; it is the main run loop while it lives.
class HeadlessHost
{
public:
    HeadlessHost();
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    VirtualClock& GetClock() { return m_Clock; }
    RunLoop& GetRunLoop() { return m_Loop; }

    // Runs the loop until `seconds` of virtual time have passed, then the work that the last turn
    // posted, so that nothing started is left half done.
    void RunFor(double seconds);
    // Runs turns until one has nothing to do; the clock stands still.
    void RunUntilIdle();

private:
    VirtualClock m_Clock;
    RunLoop m_Loop;
};
} // namespace host
