/*
 * Pins down how the run loop orders its work: tasks posted from its own or other threads, timers
 * that repeat or are cancelled, and the shared main loop. The fixture's loop reads a virtual
 * clock, so time moves when a test advances it or when Run jumps to the next timer, and RunOneTurn
 * lets a test look at the state between turns. The main loop is process-wide state, so the cases
 * that install a loop reset it before they end.
 */
#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
class RunLoopTest : public ::testing::Test
{
protected:
    host::VirtualClock clock;
    // Declared after clock, which it is built from, so it is also destroyed before it.
    host::RunLoop loop{clock};
    std::vector<std::string> log;
};

TEST_F(RunLoopTest, TaskPostedDuringTurnRunsInNextTurnNotInsideCaller)
{
    loop.Post([&] {
        log.push_back("a begin");
        loop.Post([&] { log.push_back("next turn"); });
        log.push_back("a end");
    });
    loop.Post([&] { log.push_back("b"); });

    // The count is of the callbacks run in this turn: the two queued at its start, not the one
    // posted meanwhile.
    EXPECT_EQ(loop.RunOneTurn(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"a begin", "a end", "b"}));
    EXPECT_EQ(loop.RunOneTurn(), 1u);
    EXPECT_EQ(log.back(), "next turn");
    EXPECT_EQ(loop.RunOneTurn(), 0u);
}

TEST_F(RunLoopTest, PostsFromOtherThreadsRunOnLoopThreadInEachSendersOrder)
{
    constexpr int kThreads = 4, kPerThread = 200;
    // Needs no lock: the tasks that fill it run one after another on the loop thread, and its
    // outer size is fixed before they start.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offLoopThread{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                loop.Post([&, t, i] {
                    if (!loop.IsLoopThread())
                        ++offLoopThread;
                    seen[t].push_back(i);
                });
        });
    for (std::thread& sender : senders)
        sender.join();
    // Posted after the joins, so Stop stands behind all 800 tasks (4 x 200) and Run cannot end
    // before them.
    loop.Post([&] { loop.Stop(); });
    loop.Run();

    EXPECT_EQ(offLoopThread.load(), 0);
    for (int t = 0; t < kThreads; ++t)
    {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(seen[t][i], i);
    }
}

TEST_F(RunLoopTest, RunWakesForPostFromAnotherThreadWithRealClock)
{
    host::RealClock real;
    host::RunLoop realLoop(real);
    // The post may land before or after Run begins to wait; Run has to return in both cases.
    std::thread sender([&] { realLoop.Post([&] { log.push_back("from thread"); realLoop.Stop(); }); });
    realLoop.Run();
    sender.join();
    EXPECT_EQ(log, (std::vector<std::string>{"from thread"}));
}

TEST_F(RunLoopTest, TimersFireInDueOrderAndRepeatUntilCancelled)
{
    int ticks = 0;
    host::RunLoop::TimerID repeating = loop.AddTimer(1.0, 1.0, [&] { ++ticks; });
    loop.AddTimer(2.5, 0.0, [&] { log.push_back("once at 2.5"); });
    loop.AddTimer(0.0, 0.0, [&] { log.push_back("zero delay"); });

    EXPECT_EQ(loop.RunOneTurn(), 1u);   // only the zero-delay timer is due now
    EXPECT_EQ(log, (std::vector<std::string>{"zero delay"}));
    clock.Advance(1.0);
    loop.RunOneTurn();
    EXPECT_EQ(ticks, 1);
    clock.Advance(2.0);   // at 3.0: the repeating timer fires once per turn, the one-shot once
    loop.RunOneTurn();
    // The repeating timer was due at 2.0 and at 3.0, yet the count goes from 1 to 2: missed
    // periods are not made up within a turn.
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(log.back(), "once at 2.5");
    loop.CancelTimer(repeating);
    clock.Advance(5.0);
    EXPECT_EQ(loop.RunOneTurn(), 0u);
    EXPECT_EQ(ticks, 2);
}

TEST_F(RunLoopTest, TimerCallbackMayCancelItselfAndOthers)
{
    host::RunLoop::TimerID second = 0;
    // Using first inside its own initializer works because the callback runs in a later turn, when
    // the ID has been stored.
    host::RunLoop::TimerID first = loop.AddTimer(0.0, 1.0, [&] {
        log.push_back("first");
        loop.CancelTimer(first);
        // The second timer is already due in this turn, so cancelling must also hold back a timer
        // that was about to fire.
        loop.CancelTimer(second);
    });
    second = loop.AddTimer(0.0, 1.0, [&] { log.push_back("second"); });
    loop.RunOneTurn();
    clock.Advance(3.0);
    loop.RunOneTurn();
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST_F(RunLoopTest, RunMovesVirtualClockToNextTimerInsteadOfWaiting)
{
    loop.AddTimer(3600.0, 0.0, [&] { loop.Stop(); });
    loop.Run();
    EXPECT_DOUBLE_EQ(clock.Now(), 3600.0);
}
TEST(MainRunLoop, IsMadeOnceUnlessTheHostInstallsItsOwn)
{
    host::RunLoop& made = host::MainRunLoop();
    EXPECT_EQ(&made, &host::MainRunLoop());
    EXPECT_TRUE(made.IsLoopThread());

    host::VirtualClock clock;
    host::RunLoop headless(clock);
    host::SetMainRunLoop(&headless);
    EXPECT_EQ(&host::MainRunLoop(), &headless);
    // The loop lives on this stack, so it must be uninstalled before the function returns.
    host::SetMainRunLoop(nullptr);
}

// A post from another thread reaches the installed loop and never makes one there (a loop made on that
// thread would refuse the main thread's turns).
TEST(MainRunLoop, PostsFromAnyThreadOnlyToALoopThatIsThere)
{
    host::SetMainRunLoop(nullptr);
    bool posted = true;
    std::thread([&] { posted = host::PostToMainRunLoop([] {}); }).join();
    EXPECT_FALSE(posted);

    host::VirtualClock clock;
    host::RunLoop headless(clock);
    host::SetMainRunLoop(&headless);
    int ran = 0;
    std::thread([&] { posted = host::PostToMainRunLoop([&] { ++ran; }); }).join();
    EXPECT_TRUE(posted);
    // The other thread merely queued the task; it runs here, in the main thread's turn.
    EXPECT_EQ(headless.RunOneTurn(), 1u);
    EXPECT_EQ(ran, 1);
    host::SetMainRunLoop(nullptr);
}
} // namespace
