/*
 * Keeps GUI events in arrival order: new ones join at the back and the oldest leaves from the
 * front.
 */
#include "Runtime/Input/GUIEventQueue.h"

void GUIEventQueue::QueueEvent(const InputEvent& event)
{
    if (event.type != InputEvent::kIgnore)
        m_Events.push_back(event);
}

bool GUIEventQueue::PopEvent(InputEvent& event)
{
    if (m_Events.empty())
        return false;
    // Moving avoids copying the command name; the moved-from element is dropped next.
    event = std::move(m_Events.front());
    m_Events.pop_front();
    return true;
}

void GUIEventQueue::RemoveEvent(size_t index)
{
    if (index < m_Events.size())
        m_Events.erase(m_Events.begin() + static_cast<std::ptrdiff_t>(index));
}

GUIEventQueue& GetGUIEventQueue()
{
    static GUIEventQueue queue;
    return queue;
}
