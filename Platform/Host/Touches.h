#pragma once

namespace host
{
// A rectangle of the window that receives touches. Points, origin at the window's top-left.
struct View
{
    float originX = 0.0f;
    float originY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// One finger on the screen, from the event in which it lands to the one in which it lifts. The host
// keeps the object alive and at the same address for that whole time; the engine tells fingers apart by
// it. Locations are window points, y from the top.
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
    Point LocationIn(const View& in) const { return {x - in.originX, y - in.originY}; }
    Point PreviousLocationIn(const View& in) const { return {previousX - in.originX, previousY - in.originY}; }
};
} // namespace host
