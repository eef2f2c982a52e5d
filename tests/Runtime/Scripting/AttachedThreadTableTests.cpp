/*
 * Tests how native threads are attached to the scripting runtime through a table with a fixed
 * number of entries. Attachments nest per thread, so an entry is given up only by the last detach,
 * and a thread that finds the table full is refused. The tests use both the plain attach and
 * detach functions and the scoped guard, running them on fresh threads and using latches where
 * several must hold entries together. The table is shared by the whole process, so each test has
 * to leave it empty for the next.
 */
#include "Runtime/Scripting/AttachedThreadTable.h"
#include "tests/support/ConsoleCapture.h"

#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace
{
// Runs each body on its own thread; every body reaches `inside` while attached, and none leaves before
// all have arrived, so they hold their attachments at the same time.
struct ForeignThreads
{
    // The count must equal the number of threads started whose bodies count down `inside`: with
    // fewer, a wait on it never returns. `leave` needs just one count, given by Finish.
    explicit ForeignThreads(int count) : inside(count), leave(1) {}
    void Start(std::function<void()> body) { threads.emplace_back(std::move(body)); }
    // Has to run before the struct is destroyed, since destroying a joinable std::thread ends the
    // process. Opening the latch before joining matters too, as the bodies wait on it and the
    // joins would otherwise block for good.
    void Finish()
    {
        leave.count_down();
        for (std::thread& thread : threads)
            thread.join();
    }
    std::latch inside;
    std::latch leave;
    std::vector<std::thread> threads;
};

TEST(AttachedThreadTable, NestedAttachmentsAttachOnceAndTheLastDetachDetaches)
{
    // A new thread starts out unattached, which the test's own thread may not be.
    std::thread([] {
        ASSERT_EQ(dorvan_thread_current(), nullptr);
        DorvanThread* first = AttachNativeThreadToScripting(dorvan_current_domain());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(dorvan_thread_current(), first);
        // The second attach returns the same thread and only deepens the nesting: two attaches
        // need two detaches, and a third detach returns false.
        EXPECT_EQ(AttachNativeThreadToScripting(dorvan_current_domain()), first);
        dorvan::NewStringUtf8("managed work while attached");
        EXPECT_TRUE(DetachNativeThreadFromScripting());
        EXPECT_EQ(dorvan_thread_current(), first) << "one attachment is still held";
        EXPECT_TRUE(DetachNativeThreadFromScripting());
        EXPECT_EQ(dorvan_thread_current(), nullptr);
        EXPECT_FALSE(DetachNativeThreadFromScripting()) << "no entry is left";
    }).join();
}

TEST(AttachedThreadTable, AFifthThreadIsRefusedUntilAnEntryIsFreed)
{
    ForeignThreads holders(kMaxAttachedNativeThreads);
    std::atomic<int> attached{0};
    for (int i = 0; i < kMaxAttachedNativeThreads; ++i)
        holders.Start([&] {
            attached += AttachNativeThreadToScripting(dorvan_current_domain()) != nullptr ? 1 : 0;
            holders.inside.count_down();
            holders.leave.wait();
            DetachNativeThreadFromScripting();
        });
    // Once this returns, all holders have made their attempt and none can leave, so the table is
    // full for as long as the next thread runs.
    holders.inside.wait();
    EXPECT_EQ(attached.load(), kMaxAttachedNativeThreads);
    std::thread([] {
        EXPECT_EQ(AttachNativeThreadToScripting(dorvan_current_domain()), nullptr);
        EXPECT_EQ(dorvan_thread_current(), nullptr) << "nothing was attached";
        // A refused attach must leave nothing behind, so there is no entry for this detach to
        // free.
        EXPECT_FALSE(DetachNativeThreadFromScripting());
    }).join();
    // The holders detach before they end and Finish joins them, so the entries are certain to be
    // free before the next thread tries.
    holders.Finish();
    std::thread([] {
        EXPECT_NE(AttachNativeThreadToScripting(dorvan_current_domain()), nullptr);
        EXPECT_TRUE(DetachNativeThreadFromScripting());
    }).join();
}

TEST(AttachedThreadTable, ACallbackOnARefusedThreadSkipsItsManagedPartAndTheRefusalIsReportedOnce)
{
    ResetAttachmentRefusalReportForTesting();  // another test's refusal may have been the process's first
    ForeignThreads holders(kMaxAttachedNativeThreads);
    for (int i = 0; i < kMaxAttachedNativeThreads; ++i)
        holders.Start([&] {
            AttachScriptingThreadIfNotMain attachment;
            EXPECT_TRUE(attachment.CanRunManagedCode());
            holders.inside.count_down();
            holders.leave.wait();
        });
    holders.inside.wait();
    ConsoleCapture reports;
    // Two refusals on two separate threads must still add up to one report, so the once-only rule
    // holds for the process and not per thread.
    for (int callback = 0; callback < 2; ++callback)
        std::thread([] {
            AttachScriptingThreadIfNotMain attachment;
            EXPECT_FALSE(attachment.CanRunManagedCode());
        }).join();
    holders.Finish();
    EXPECT_EQ(reports.Reports().size(), 1u);
    EXPECT_TRUE(reports.Contains("skipped its managed code"));
}

TEST(AttachedThreadTable, AThreadThatAttachedItselfStaysAttachedAfterItsEntryIsFreed)
{
    std::thread([] {
        // Attached directly through the runtime, without a table entry. The guard below takes an
        // entry and frees it, but must not detach a thread it did not attach itself.
        DorvanThread* own = dorvan_thread_attach(dorvan_current_domain());
        ASSERT_NE(own, nullptr);
        {
            AttachScriptingThreadIfNotMain attachment;
            EXPECT_TRUE(attachment.CanRunManagedCode());
        }
        EXPECT_EQ(dorvan_thread_current(), own);
        dorvan::NewStringUtf8("still attached");
        dorvan_thread_detach(own);
    }).join();
}

TEST(AttachedThreadTable, ManyThreadsAttachingAndDetachingNeverHoldMoreThanTheTableAndLeaveItEmpty)
{
    constexpr int kThreads = 12;
    constexpr int kRounds = 200;
    std::atomic<int> holding{0};
    std::atomic<int> mostHeld{0};
    std::atomic<int> refused{0};
    ConsoleCapture reports;  // refusals, if the schedule makes any
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
            {
                AttachScriptingThreadIfNotMain outer;
                if (!outer.CanRunManagedCode())
                {
                    ++refused;
                    EXPECT_EQ(dorvan_thread_current(), nullptr);
                    continue;
                }
                // Counted after the attachment succeeds and uncounted before the guard is
                // destroyed, so `holding` can lag behind the real number of attached threads but
                // never exceed it. A peak above the limit would thus be a real breach.
                const int now = ++holding;
                int seen = mostHeld.load();
                // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop
                // ends either when this thread's value is stored or when another thread has stored
                // one at least as high.
                while (now > seen && !mostHeld.compare_exchange_weak(seen, now))
                {
                }
                {
                    AttachScriptingThreadIfNotMain nested;
                    EXPECT_TRUE(nested.CanRunManagedCode()) << "a nested attachment reuses the thread's entry";
                    dorvan::NewStringUtf8("callback");
                }
                --holding;
            }
            EXPECT_EQ(dorvan_thread_current(), nullptr);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(mostHeld.load(), kMaxAttachedNativeThreads);
    // At most one rather than exactly one: the schedule may produce no refusal, and an earlier
    // test may already have used up the single report.
    EXPECT_LE(reports.Reports().size(), 1u);
    for (int i = 0; i < kMaxAttachedNativeThreads + 1; ++i)
        std::thread([] {
            EXPECT_NE(AttachNativeThreadToScripting(dorvan_current_domain()), nullptr) << "every entry was freed";
            DetachNativeThreadFromScripting();
        }).join();
}
}  // namespace
