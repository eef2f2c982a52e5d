/*
 * Turns single finger events into touch callbacks, keeping one Touch per finger identity. m_Down
 * decides which events are accepted, and m_Touches holds the objects passed to the sink; map nodes
 * do not move, so their addresses stay stable.
 */
#include "Platform/Host/Touches.h"

#include <vector>

namespace host
{
bool TouchTracker::Deliver(int64_t finger, float x, float y, int phase, int tapCount, double seconds)
{
    bool& down = m_Down[finger];
    if (phase != Touch::kBegan && !down)
        return false;
    Touch& touch = m_Touches[finger];
    if (phase == Touch::kBegan)
    {
        touch = Touch();
        // The view is chosen only on landing, so a drag stays with it even after leaving its
        // bounds.
        const View* hit = m_Root.HitTest(x - m_Root.originX, y - m_Root.originY);
        touch.view = hit != nullptr ? hit : &m_Root;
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
    touch.timestamp = seconds;
    down = phase == Touch::kBegan || phase == Touch::kMoved || phase == Touch::kStationary;

    std::vector<const Touch*> all;
    for (const auto& [other, object] : m_Touches)
    {
        // A finger that has just lifted is already marked as up, so it is added explicitly to
        // appear in its own final callback.
        if (m_Down[other] || &object == &touch)
            all.push_back(&object);
    }
    const Touch* one[] = {&touch};
    m_Sink(one, all);
    return true;
}

bool TouchTracker::IsDown(int64_t finger) const
{
    const auto found = m_Down.find(finger);
    return found != m_Down.end() && found->second;
}

int TouchTracker::GetTapCount(int64_t finger) const
{
    const auto found = m_Touches.find(finger);
    return found != m_Touches.end() ? found->second.tapCount : 0;
}
} // namespace host
