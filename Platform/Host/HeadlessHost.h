#pragma once

#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Host/Touches.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host
{
// The host without a display, for CI and tests: the main run loop on a virtual clock that moves from
// timer to timer, so that display-link frames and delayed work run at once and in a fixed order.
// Events are scripted by posting them to the loop or by running code between RunFor calls; scripted
// input reaches the input sink at once, as a window's events would between two frames. One at a time,
// on the main thread; it is the main run loop while it lives.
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

    // From now on scripted input goes to `sink`; fingers land in the views of `root`. Both outlive the
    // host or the next SetInput.
    void SetInput(const View& root, InputSink& sink);

    // Scripted input, stamped with the virtual clock; nothing happens before SetInput. Fingers are told
    // apart by `finger`; positions are screen points, y from the top. A move, lift or cancel of a finger
    // that is not down is dropped.
    void TouchDown(int64_t finger, float x, float y, int tapCount = 1);
    void TouchMove(int64_t finger, float x, float y);
    void TouchUp(int64_t finger);
    void TouchCancel(int64_t finger);
    // Keys by their SDL key codes.
    void KeyDown(int32_t sdlKey);
    void KeyUp(int32_t sdlKey);
    void TypeText(const std::string& utf8);

private:
    void Finger(int64_t finger, float x, float y, int phase, int tapCount);

    VirtualClock m_Clock;
    RunLoop m_Loop;
    InputSink* m_InputSink = nullptr;
    std::unique_ptr<TouchTracker> m_Touches;
    // Where each finger is, for the lift.
    struct Position
    {
        float x = 0.0f;
        float y = 0.0f;
    };
    std::map<int64_t, Position> m_Positions;
};
} // namespace host
