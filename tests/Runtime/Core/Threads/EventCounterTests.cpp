#include "Runtime/Core/Threads/EventCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A signal that comes between noting the count and waiting is not lost: the wait returns at once. A
// waiter that checks its state after noting the count sees every change another thread signals.
TEST(EventCounter, WaitersSeeEverySignalledChange)
{
    EventCounter events;
    const uint64_t before = events.GetCount();
    events.Signal();
    events.WaitForChange(before);
    EXPECT_EQ(events.GetCount(), before + 1);

    constexpr int kChanges = 1000;
    std::atomic<int> state{0};
    std::thread producer([&] {
        for (int i = 0; i < kChanges; ++i)
        {
            state.fetch_add(1);
            events.Signal();
        }
    });
    int wakes = 0;
    for (;;)
    {
        const uint64_t seen = events.GetCount();
        if (state.load() == kChanges)
            break;
        events.WaitForChange(seen);
        ++wakes;
    }
    producer.join();
    EXPECT_LE(wakes, kChanges);
}

// A bounded wait says whether the count moved on: at once when it already had, false when nothing came
// within the bound, true when another thread signals during the wait.
TEST(EventCounter, BoundedWaitSaysWhetherTheCountMovedOn)
{
    EventCounter events;
    const uint64_t before = events.GetCount();
    EXPECT_FALSE(events.WaitForChange(before, 0.0));
    events.Signal();
    EXPECT_TRUE(events.WaitForChange(before, 0.0));
    EXPECT_FALSE(events.WaitForChange(before + 1, 0.0));

    std::atomic<bool> waiting{false};
    std::thread producer([&] {
        while (!waiting.load())
            std::this_thread::yield();
        events.Signal();
    });
    waiting.store(true);
    EXPECT_TRUE(events.WaitForChange(before + 1, 3600.0));
    producer.join();
    EXPECT_EQ(events.GetCount(), before + 2);
}
