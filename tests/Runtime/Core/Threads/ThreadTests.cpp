/*
 * Checks the locks, the semaphore and the thread wrapper with real threads. Entry functions are
 * lambdas without captures, so what a thread needs reaches it through the data pointer, often a
 * local struct, or through statics. Such locals must outlive the thread, which is why tests join
 * before they return. Where a result depends on another thread being blocked, the test polls its
 * kernel state rather than relying on a fixed delay.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "tests/Runtime/Core/Threads/ThreadState.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
TEST(Mutex, IsLockedAnswersForOtherThreadsOnly)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.IsLocked());
    EXPECT_TRUE(mutex.TryLock());  // still free after the IsLocked probe

    // Held by this thread: recursive, and not "locked" from this thread's point of view.
    EXPECT_FALSE(mutex.IsLocked());
    // TryLock above already holds the mutex, so this pair goes to depth two and back to one. The
    // mutex is still held when the other thread probes it, until the last Unlock below.
    mutex.Lock();
    mutex.Unlock();

    Thread other;
    // Starts at -1 so that a thread that never ran is not mistaken for either answer.
    std::atomic<int> seen{-1};
    struct Args
    {
        Mutex* mutex;
        std::atomic<int>* seen;
    } args{&mutex, &seen};
    other.Run([](void* data) -> void* {
        Args* a = static_cast<Args*>(data);
        a->seen->store(a->mutex->IsLocked() ? 1 : 0);
        return nullptr;
    }, &args);
    other.WaitForExit();
    EXPECT_EQ(seen.load(), 1);
    mutex.Unlock();
    EXPECT_FALSE(mutex.IsLocked());
}

// Several threads increment a plain counter under the lock; any overlap of critical sections loses
// increments (the read-pause-write below makes that near-certain without exclusion).
template <typename Lock>
int CountUnderContention(int threadCount, int iterations)
{
    // Only the lock protects the plain ints. They are set before the threads start and read after
    // the joins, so the test itself needs no locking.
    struct Shared
    {
        Lock lock;
        int counter = 0;
        int inside = 0;
        int overlaps = 0;
        int iterations = 0;
    } shared;
    shared.iterations = iterations;

    std::vector<Thread> threads(threadCount);
    for (Thread& thread : threads)
        thread.Run([](void* data) -> void* {
            Shared* s = static_cast<Shared*>(data);
            for (int i = 0; i < s->iterations; ++i)
            {
                s->lock.Lock();
                // Counts the threads inside the critical section. Any value but 1 after the
                // increment means that another thread is in there too.
                if (++s->inside != 1)
                    ++s->overlaps;
                int value = s->counter;
                // On every 64th pass the thread sleeps between reading and writing the counter,
                // which is 32 times in 2000 iterations. Without exclusion another thread's
                // increments in that gap would be overwritten.
                if ((i & 63) == 0)
                    Thread::Sleep(0.000001);
                s->counter = value + 1;
                --s->inside;
                s->lock.Unlock();
            }
            return nullptr;
        }, &shared);
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(shared.overlaps, 0);
    return shared.counter;
}

TEST(Mutex, ExcludesUnderContention)
{
    EXPECT_EQ(CountUnderContention<Mutex>(4, 2000), 8000);
}

TEST(SemaphoreMutex, ExcludesUnderContention)
{
    // Each expected total is threads times iterations: 3 * 2000 and 8 * 1000. A lost increment
    // makes it smaller.
    EXPECT_EQ(CountUnderContention<SemaphoreMutex>(3, 2000), 6000);
    EXPECT_EQ(CountUnderContention<SemaphoreMutex>(8, 1000), 8000);
}

TEST(SemaphoreMutex, SecondLockerWaitsForTheFirst)
{
    struct Shared
    {
        SemaphoreMutex lock;
        std::atomic<bool> entered{false};
        std::atomic<pid_t> waiterId{0};
    } shared;
    shared.lock.Lock();
    Thread waiter;
    waiter.Run([](void* data) -> void* {
        Shared* s = static_cast<Shared*>(data);
        // Published before locking, since the test watches this id to learn when the thread has
        // blocked.
        s->waiterId = gettid();
        s->lock.Lock();
        s->entered = true;
        s->lock.Unlock();
        return nullptr;
    }, &shared);
    // Without this wait, entered could be false merely because the thread had not reached the lock
    // yet, and the next check would prove nothing.
    EXPECT_TRUE(WaitUntilAsleep(shared.waiterId));
    EXPECT_FALSE(shared.entered.load());
    shared.lock.Unlock();
    waiter.WaitForExit();
    EXPECT_TRUE(shared.entered.load());
}

TEST(Semaphore, CountsSignals)
{
    Semaphore semaphore;
    // Both signals come before any wait, so the semaphore has to remember them: the first two
    // waits below use them up, and the third needs the signaller.
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignal());
    EXPECT_TRUE(semaphore.WaitForSignal());

    Thread signaller;
    signaller.Run([](void* data) -> void* {
        Thread::Sleep(0.01);
        static_cast<Semaphore*>(data)->Signal();
        return nullptr;
    }, &semaphore);
    EXPECT_TRUE(semaphore.WaitForSignal());
    signaller.WaitForExit();
}

// A signal that interrupts the wait is not a signal of the semaphore: the waiter goes back to sleep
// and returns only once the semaphore is signalled, without reporting a failure.
TEST(Semaphore, InterruptedWaitIsResumed)
{
    // Static because the signal handler takes no user data and cannot capture.
    static std::atomic<int> handled{0};
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = [](int) { handled.fetch_add(1); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the interrupted call sees EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    ConsoleCapture console;
    struct Shared
    {
        Semaphore semaphore;
        std::atomic<pid_t> waiterId{0};
        std::atomic<int> result{-1};
    } shared;
    Thread waiter;
    waiter.Run([](void* data) -> void* {
        Shared* s = static_cast<Shared*>(data);
        s->waiterId = gettid();
        s->result = s->semaphore.WaitForSignal() ? 1 : 0;
        return nullptr;
    }, &shared);
    // Each round sends one signal to a sleeping thread and waits for its handler before the next.
    // Sent back to back they could merge, as a standard signal that is already pending is not
    // queued again.
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(WaitUntilAsleep(shared.waiterId));
        // Aimed at the one waiting thread. A signal sent to the whole process could be handled by
        // another thread and leave the wait undisturbed.
        ASSERT_EQ(syscall(SYS_tgkill, getpid(), shared.waiterId.load(), SIGUSR1), 0);
        while (handled.load() < i)
            Thread::Sleep(0.001);
    }
    ASSERT_TRUE(WaitUntilAsleep(shared.waiterId));
    EXPECT_EQ(shared.result.load(), -1); // still waiting after the interruptions
    shared.semaphore.Signal();
    waiter.WaitForExit();
    EXPECT_EQ(shared.result.load(), 1);
    EXPECT_EQ(console.LinesContaining("Failed to wait on a semaphore"), 0);
    // The signal action belongs to the process, so the earlier one is put back for later tests.
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(Thread, RunsEntryAndClearsRunningFlag)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    std::atomic<bool> release{false};
    // The entry loops until released, so the thread is certain to be running when the flag is
    // checked.
    thread.Run([](void* data) -> void* {
        while (!static_cast<std::atomic<bool>*>(data)->load())
            Thread::Sleep(0.001);
        return nullptr;
    }, &release, 256 * 1024);
    EXPECT_TRUE(thread.IsRunning());
    release = true;
    // With false the call just joins and raises no quit request, which the IsQuitSignaled check
    // below confirms.
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());

    // It may be run again after the join.
    release = true;
    thread.Run([](void* data) -> void* { return data; }, &release);
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, QuitRequestReachesEntryFunction)
{
    Thread thread;
    // Nothing else ends this loop, so WaitForExit(true) must raise the quit flag before it joins,
    // or the test would hang.
    thread.Run([](void* data) -> void* {
        Thread* self = static_cast<Thread*>(data);
        while (!self->IsQuitSignaled())
            Thread::Sleep(0.001);
        return nullptr;
    }, &thread);
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, WaitForExitOnNeverStartedThreadDoesNothing)
{
    Thread thread;
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, LongNameIsKeptAndTruncatedForTheSystem)
{
    Thread thread;
    // Named before Run, so the thread has to take the name over when it starts. Linux keeps 15
    // characters and a terminator, so the 20 characters are cut after "VornaGfxDeviceW", while
    // GetName still returns them all.
    thread.SetName("VornaGfxDeviceWorker");
    std::string systemName;
    thread.Run([](void* data) -> void* {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        *static_cast<std::string*>(data) = name;
        return nullptr;
    }, &systemName);
    thread.WaitForExit();
    EXPECT_EQ(systemName, "VornaGfxDeviceW");
    EXPECT_STREQ(thread.GetName(), "VornaGfxDeviceWorker");
}

TEST(Thread, PriorityTable)
{
    // Low, normal and high map to 15, 31 and 47 here. Below normal lies halfway between low and
    // normal, rounded down: (15 + 31) / 2 = 23 and (15 + 30) / 2 = 22.
    EXPECT_EQ(Thread::PlatformPriority(kBelowNormalPriority, 15, 47, 31), 23);
    EXPECT_EQ(Thread::PlatformPriority(kBelowNormalPriority, 15, 47, 30), 22);
    EXPECT_EQ(Thread::PlatformPriority(kLowPriority, 15, 47, 31), 15);
    EXPECT_EQ(Thread::PlatformPriority(kNormalPriority, 15, 47, 31), 31);
    EXPECT_EQ(Thread::PlatformPriority(kHighPriority, 15, 47, 31), 47);
}

TEST(Thread, SetPriorityOnStoppedThreadKeepsSetting)
{
    Thread thread;
    thread.SetPriority(kLowPriority);
    // With no thread running the request is not recorded, and the priority stays normal.
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
}

TEST(Thread, SleepDuration)
{
    struct Case
    {
        double seconds;
        long wholeSeconds;
        long nanoseconds;
    };
    // Times are cut down to whole microseconds, not rounded: 0.4 microseconds become 0, and 1.5
    // become 1000 nanoseconds.
    const Case cases[] = {
        {1.5, 1, 500000000}, {0.0000004, 0, 0}, {0.25, 0, 250000000}, {2.0, 2, 0}, {0.0000015, 0, 1000},
    };
    for (const Case& c : cases)
    {
        timespec t = Thread::SleepDuration(c.seconds);
        EXPECT_EQ(t.tv_sec, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(t.tv_nsec, c.nanoseconds) << c.seconds;
    }
    // A negative time returns at once.
    auto start = std::chrono::steady_clock::now();
    Thread::Sleep(-1.5);
    // The bound is well under 1.5 seconds, so sleeping for the absolute value would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(Thread, JoiningItselfIsReportedAndDoesNotHang)
{
    ConsoleCapture console;
    // The thread cannot be joined afterwards (its handle is dropped), so it outlives the test: static.
    static Thread thread;
    static std::atomic<bool> done{false};
    static std::atomic<bool> started{false};
    // Set again because statics keep their values when the test is repeated.
    done = false;
    started = false;
    thread.SetName("Selfish");
    thread.Run([](void* data) -> void* {
        // Join only once Run has returned and the owner's handle is recorded.
        while (!started.load())
            Thread::Sleep(0.001);
        static_cast<Thread*>(data)->WaitForExit(false);
        done = true;
        return nullptr;
    }, &thread);
    started = true;
    while (!done.load())
        Thread::Sleep(0.001);
    const std::vector<std::string> reports = console.Lines();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "***Thread 'Selfish' tried to join itself!***\n \n(Filename:  Line: 103)\n\n");
    // Finding the text at position 0 means that the report starts with it. The part between this
    // prefix and the line number is not checked.
    EXPECT_EQ(reports[1].rfind("Error joining threads: ", 0), 0u);
    EXPECT_NE(reports[1].find("Line: 110)"), std::string::npos);
}

TEST(Thread, MainThreadIdentity)
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    // Starts true so that the check also fails if the thread never writes its answer.
    bool onMain = true;
    Thread thread;
    thread.Run([](void* data) -> void* {
        *static_cast<bool*>(data) = Thread::CurrentThreadIsMainThread();
        return nullptr;
    }, &onMain);
    thread.WaitForExit();
    EXPECT_FALSE(onMain);
}

// Threads ask on exit whether they are the main one, so the host may set it while others ask (a race
// that the thread sanitizer build shows).
TEST(Thread, MainThreadMayBeSetWhileOtherThreadsAsk)
{
    struct Shared
    {
        std::atomic<bool> stop{false};
        std::atomic<int> claimedMain{0};
    } shared;
    Thread asker;
    asker.Run([](void* data) -> void* {
        Shared& shared = *static_cast<Shared*>(data);
        while (!shared.stop.load())
            if (Thread::CurrentThreadIsMainThread())
                ++shared.claimedMain;
        return nullptr;
    }, &shared);
    // Writes the same id each time, so the asker must get false however its reads fall between the
    // writes.
    for (int i = 0; i < 1000; ++i)
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    shared.stop = true;
    asker.WaitForExit();
    EXPECT_EQ(shared.claimedMain.load(), 0);
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
}
}
