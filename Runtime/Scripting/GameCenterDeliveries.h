#pragma once

// Results of the platform's social services reach managed code on the main thread only. A platform
// completion, which may arrive on any thread, turns its whole result into one delivery (the cache entries,
// the images and the trigger together) and queues it; the player loop runs one delivery at the end of
// each frame (DeliverQueuedGameCenterCallback). Deliveries made by the engine itself on the main thread
// (answers known at once) may run directly instead.
//
// A kind of request whose results must reach managed code in the order the requests were made takes a
// place in a GameCenterResultOrder when it starts and fills it when its result arrives; filled places
// leave for the queue in start order.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

using GameCenterDelivery = std::function<void()>;

void QueueGameCenterDelivery(GameCenterDelivery delivery);
// Runs the oldest queued delivery on the calling (main) thread; false when the queue is empty.
bool DeliverQueuedGameCenterCallback();
size_t QueuedGameCenterDeliveryCount();
// Drops every queued delivery without running it.
void ClearGameCenterDeliveries();

class GameCenterResultOrder
{
public:
    struct Place
    {
        GameCenterDelivery delivery;
        bool filled = false;
    };
    using PlaceHandle = std::shared_ptr<Place>;

    // A place for the result of a request that starts now.
    PlaceHandle Reserve();
    // Stores the request's result; it is queued once every earlier place of this order has been. An
    // empty delivery (a request that answers nothing) only lets the later places go.
    void Fill(const PlaceHandle& place, GameCenterDelivery delivery);
    // True while a request of this order still waits for its result.
    bool HasWaiting() const;
    void Clear();

private:
    mutable std::mutex m_Mutex;
    std::deque<PlaceHandle> m_Places;
};
