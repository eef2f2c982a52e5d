/*
 * Keeps callbacks in one process-wide queue until DeliverQueuedGameCenterCallback runs them,
 * oldest first. GameCenterResultOrder sits in front of it: Reserve fixes a result's place, and
 * Fill passes results on in the order of the places, whichever is filled first. Fill takes the
 * order's lock and then the queue's, so code holding the queue's lock must not call into an order.
 */
#include "Runtime/Scripting/GameCenterDeliveries.h"

#include <utility>

namespace
{
struct DeliveryQueue
{
    std::mutex mutex;
    std::deque<GameCenterDelivery> deliveries;
};

DeliveryQueue& Queue()
{
    static DeliveryQueue queue;
    return queue;
}
}  // namespace

void QueueGameCenterDelivery(GameCenterDelivery delivery)
{
    // Empty deliveries are dropped here, so the delivering side can call what it takes out without
    // a test.
    if (!delivery)
        return;
    DeliveryQueue& queue = Queue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.deliveries.push_back(std::move(delivery));
}

// Runs at most one delivery; false means that the queue was empty.
bool DeliverQueuedGameCenterCallback()
{
    DeliveryQueue& queue = Queue();
    GameCenterDelivery delivery;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (queue.deliveries.empty())
            return false;
        delivery = std::move(queue.deliveries.front());
        queue.deliveries.pop_front();
    }
    // Outside the lock: managed code may start requests whose answers queue new deliveries.
    delivery();
    return true;
}

size_t QueuedGameCenterDeliveryCount()
{
    DeliveryQueue& queue = Queue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return queue.deliveries.size();
}

void ClearGameCenterDeliveries()
{
    DeliveryQueue& queue = Queue();
    std::deque<GameCenterDelivery> dropped;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(queue.mutex);
    dropped.swap(queue.deliveries);
}

GameCenterResultOrder::PlaceHandle GameCenterResultOrder::Reserve()
{
    auto place = std::make_shared<Place>();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Places.push_back(place);
    return place;
}

void GameCenterResultOrder::Fill(const PlaceHandle& place, GameCenterDelivery delivery)
{
    // Queued under this order's lock, so that two threads filling at once cannot swap their results.
    std::lock_guard<std::mutex> lock(m_Mutex);
    place->delivery = std::move(delivery);
    place->filled = true;
    // With places A, B and C, filling B queues nothing; filling A then queues A and B, and C keeps
    // waiting.
    while (!m_Places.empty() && m_Places.front()->filled)
    {
        // An empty delivery queues nothing but still frees the places behind it.
        if (m_Places.front()->delivery)
            QueueGameCenterDelivery(std::move(m_Places.front()->delivery));
        m_Places.pop_front();
    }
}

bool GameCenterResultOrder::HasWaiting() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_Places.empty();
}

void GameCenterResultOrder::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A handle keeps its place alive, so a later Fill is still valid, but its result is no longer
    // queued.
    m_Places.clear();
}
