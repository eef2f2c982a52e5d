#pragma once

#include "Platform/Host/Views.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

namespace host
{
// One finger on the screen, from the event in which it lands to the one in which it lifts. The host
// keeps the object alive and at the same address for that whole time; the engine tells fingers apart by
// it. Locations are screen points, y from the top.
struct Touch
{
    enum Phase
    {
        kBegan = 0,
        kMoved = 1,
        kStationary = 2,
        kEnded = 3,
        kCancelled = 4
    };

    const View* view = nullptr;  // the view the finger landed in
    float x = 0.0f;
    float y = 0.0f;
    float previousX = 0.0f;
    float previousY = 0.0f;
    int phase = kBegan;
    int tapCount = 0;
    double timestamp = 0.0;  // seconds on the host's event clock

    struct Point
    {
        float x = 0.0f;
        float y = 0.0f;
    };
    Point LocationIn(const View& in) const { return {x - in.ScreenX(), y - in.ScreenY()}; }
    Point PreviousLocationIn(const View& in) const { return {previousX - in.ScreenX(), previousY - in.ScreenY()}; }
};

// Where a host's input goes; the shell installs one. Main thread.
class InputSink
{
public:
    virtual ~InputSink() = default;
    // One touch callback: the touches it reports, and every touch on the screen at that moment.
    virtual void HandleTouches(std::span<const Touch* const> touches, std::span<const Touch* const> all) = 0;
    // A key of the hardware keyboard, by its SDL key code, went down or up; repeats are not reported.
    virtual void HandleKey(int32_t sdlKey, bool down) = 0;
    // Typed text, UTF-8.
    virtual void HandleText(const std::string& utf8) = 0;
};

// The fingers on one screen, each a Touch object that lives at the same address from its landing to
// its lift; a lifted finger's object is reused by the next finger with the same identity. A finger lands
// in the front-most view of `root` under it. Main thread.
class TouchTracker
{
public:
    using Sink = std::function<void(std::span<const Touch* const> touches, std::span<const Touch* const> all)>;

    TouchTracker(const View& root, Sink sink) : m_Root(root), m_Sink(std::move(sink)) {}

    // One event of a finger at (x, y) screen points. A finger that is not down takes only kBegan; the
    // others are dropped (it landed before this screen was listening). Answers whether it was delivered.
    bool Deliver(int64_t finger, float x, float y, int phase, int tapCount, double seconds);
    bool IsDown(int64_t finger) const;
    // The tap count of the finger's last event, 0 for an unknown finger.
    int GetTapCount(int64_t finger) const;

private:
    const View& m_Root;
    Sink m_Sink;
    std::map<int64_t, Touch> m_Touches;
    std::map<int64_t, bool> m_Down;
};
} // namespace host
