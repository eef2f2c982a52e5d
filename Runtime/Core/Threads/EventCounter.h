#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Counts events that one thread waits for and other threads signal. A waiter notes the count, checks
// the state it waits on, and only then waits for the count to move on: an event signalled between the
// check and the wait is never lost, and no waiter polls.
class EventCounter
{
public:
    EventCounter() = default;
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    uint64_t GetCount();
    // Any thread.
    void Signal();
    // Returns once the count differs from `seen` (at once when it already does).
    void WaitForChange(uint64_t seen);
    // The same for at most `seconds`; whether the count had moved on.
    bool WaitForChange(uint64_t seen, double seconds);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    uint64_t m_Count = 0;
};
