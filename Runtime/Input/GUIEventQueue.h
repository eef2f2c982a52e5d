#pragma once

#include "Runtime/Input/InputEvent.h"

#include <deque>

// The process-wide queue of input events for the GUI, in arrival order. The platform layer queues on
// the main thread; the GUI pops; the player loop clears it at the end of every frame.
class GUIEventQueue
{
public:
    // Events of type kIgnore are not queued.
    void QueueEvent(const InputEvent& event);
    // Copies out the oldest event and removes it; false when empty.
    bool PopEvent(InputEvent& event);
    size_t GetCount() const { return m_Events.size(); }
    const InputEvent& GetEvent(size_t index) const { return m_Events[index]; }
    void RemoveEvent(size_t index);
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent> m_Events;
};

GUIEventQueue& GetGUIEventQueue();
