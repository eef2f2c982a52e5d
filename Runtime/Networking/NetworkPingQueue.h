#pragma once

// The network manager's pending ping measurements and the one thread that measures them, one at a time.

#include <atomic>
#include <cstddef>
#include <deque>
#include <thread>

class PingTime;

class NetworkPingQueue
{
public:
    NetworkPingQueue() = default;
    NetworkPingQueue(const NetworkPingQueue&) = delete;
    NetworkPingQueue& operator=(const NetworkPingQueue&) = delete;
    // Waits for the running measurement and releases the queued records.
    ~NetworkPingQueue();

    // Queues a measurement; the queue holds a reference until its thread takes it.
    void Queue(PingTime* record);
    // Starts the first queued measurement unless one is running.
    void StartNext();
    // Waits for the running measurement, which ends within its one-second receive time-out.
    void Stop();
    bool IsRunning() const { return m_Running; }
    size_t GetQueuedCount() const { return m_Queue.size(); }

private:
    std::deque<PingTime*> m_Queue;
    std::thread m_Thread;
    std::atomic<bool> m_Running{false};
};
