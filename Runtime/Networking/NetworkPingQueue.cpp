/*
 * Measures queued pings one after another, each on its own thread, which clears m_Running when
 * done so that a later StartNext can take the next record.
 */
#include "Runtime/Networking/NetworkPingQueue.h"

#include "Runtime/Networking/PingTime.h"

NetworkPingQueue::~NetworkPingQueue()
{
    Stop();
    for (PingTime* record : m_Queue)
        record->Release();
}

void NetworkPingQueue::Queue(PingTime* record)
{
    record->AddReference();
    m_Queue.push_back(record);
}

void NetworkPingQueue::StartNext()
{
    if (m_Queue.empty() || m_Running)
        return;
    // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
    // program.
    if (m_Thread.joinable())
        m_Thread.join();
    PingTime* record = m_Queue.front();
    m_Queue.pop_front();
    m_Running = true;
    m_Thread = std::thread([this, record] {
        PingAddress(record);
        m_Running = false;
    });
}

void NetworkPingQueue::Stop()
{
    if (m_Thread.joinable())
        m_Thread.join();
    m_Running = false;
}
