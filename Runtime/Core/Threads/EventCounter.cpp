/*
 * Counts events under a mutex and wakes waiters through a condition variable; the waits test the
 * count itself, so spurious wake-ups do not end them.
 */
#include "Runtime/Core/Threads/EventCounter.h"

uint64_t EventCounter::GetCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Count;
}

void EventCounter::Signal()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Count;
    }
    // Notifying after the lock is released lets woken waiters take the mutex at once.
    m_Changed.notify_all();
}

void EventCounter::WaitForChange(uint64_t seen)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this, seen] { return m_Count != seen; });
}

bool EventCounter::WaitForChange(uint64_t seen, double seconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [this, seen] { return m_Count != seen; });
}
