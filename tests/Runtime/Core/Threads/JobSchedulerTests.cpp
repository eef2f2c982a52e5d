/*
 * Exercises the job scheduler from the outside: a group is begun with a job count, jobs are
 * submitted to it, and waiting for the group completes it and frees its id for reuse. The jobs
 * report through atomic counters and result slots owned by the test, which must stay alive until
 * the wait returns. Console capture shows that refused calls are also reported. The later tests
 * cover contention, destruction with jobs still queued, and the process-wide instance.
 */
#include "Runtime/Core/Threads/JobScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Runtime/Core/Threads/Thread.h"
#include "tests/support/ConsoleCapture.h"

namespace
{

// The counter is shared by the jobs of a test and shows how many ran. The value is per job and
// shows whose result landed in a slot.
struct CountingJob
{
    std::atomic<int>* counter;
    intptr_t value;
};

// Maps the value to value * 3 + 1, so 5 gives 16 and 0 gives 1. For the values used here the
// result is never null, which sets it apart from a result slot that was never written.
void* CountAndEcho(void* data)
{
    CountingJob* job = static_cast<CountingJob*>(data);
    job->counter->fetch_add(1);
    return reinterpret_cast<void*>(job->value * 3 + 1);
}

TEST(JobScheduler, WorkerCountFollowsTheProcessorCount)
{
    // One processor is left for the calling thread, and the result is held between 0 and 128: 8
    // processors give 7 workers, 0 gives 0 rather than -1, and 200 gives 128.
    const int cases[][2] = {{1, 0}, {0, 0}, {2, 1}, {8, 7}, {129, 128}, {200, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], JobScheduler::WorkerCountForProcessors(c[0])) << c[0] << " processors";
}

TEST(JobScheduler, WithoutWorkersJobsRunAtOnceOnTheCaller)
{
    JobScheduler scheduler(0, JobScheduler::kGroupCount);
    std::atomic<int> counter{0};
    const std::thread::id caller = std::this_thread::get_id();
    // Static because a lambda that converts to a plain function pointer cannot capture a local.
    static std::thread::id ranOn;
    CountingJob job = {&counter, 5};
    void* result = nullptr;
    const int group = scheduler.BeginGroup(1);
    ASSERT_EQ(0, group);
    EXPECT_TRUE(scheduler.SubmitJob(group, [](void* data) -> void* {
        ranOn = std::this_thread::get_id();
        return CountAndEcho(data);
    }, &job, &result));
    // Checked before the wait on purpose: with no workers the job has to finish inside SubmitJob
    // itself.
    EXPECT_EQ(1, counter.load());
    EXPECT_EQ(16, reinterpret_cast<intptr_t>(result));
    EXPECT_EQ(caller, ranOn);
    scheduler.WaitForGroup(group);
    EXPECT_EQ(0, scheduler.BeginGroup(1)) << "the group is free again after its wait";
    scheduler.WaitForGroup(0);
}

TEST(JobScheduler, TheSeventeenthGroupIsRefusedAndGroupsAreReusable)
{
    ConsoleCapture console;
    JobScheduler scheduler(2, JobScheduler::kGroupCount);
    // Ids are handed out from 0 upwards, so this loop takes every group and the next request gets
    // -1.
    for (int i = 0; i < JobScheduler::kGroupCount; ++i)
        ASSERT_EQ(i, scheduler.BeginGroup(4));
    EXPECT_EQ(-1, scheduler.BeginGroup(4));
    EXPECT_EQ(1, console.LinesContaining("JobScheduler: too many job groups"));
    EXPECT_EQ(1, console.LinesContaining("Line: 301)"));

    // No job was submitted to group 7, yet waiting for it frees the id. As it is then the only
    // free one, the next BeginGroup must return 7.
    scheduler.WaitForGroup(7);
    EXPECT_EQ(7, scheduler.BeginGroup(4));
    for (int i = 0; i < JobScheduler::kGroupCount; ++i)
        scheduler.WaitForGroup(i);
}

TEST(JobScheduler, BadGroupsAndOverfullGroupsAreRefused)
{
    ConsoleCapture console;
    JobScheduler scheduler(2, JobScheduler::kGroupCount);
    std::atomic<int> counter{0};
    CountingJob job = {&counter, 0};
    // Valid ids run from 0 to 15, so 16 and -1 are the nearest values outside on either side.
    EXPECT_FALSE(scheduler.SubmitJob(16, CountAndEcho, &job, nullptr));
    EXPECT_FALSE(scheduler.SubmitJob(-1, CountAndEcho, &job, nullptr));
    EXPECT_EQ(2, console.LinesContaining("Invalid job group ID"));
    EXPECT_EQ(2, console.LinesContaining("Line: 272)"));
    scheduler.WaitForGroup(-1);
    EXPECT_EQ(1, console.LinesContaining("Line: 351)"));

    // Storage is reserved in steps of 256, but the group holds only the jobs it announced.
    const int group = scheduler.BeginGroup(300);
    std::vector<CountingJob> jobs(301, CountingJob{&counter, 0});
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(scheduler.SubmitJob(group, CountAndEcho, &jobs[i], nullptr));
    // With steps of 256, 300 jobs reserve room for 512, so this one is refused because of the
    // announced count and not for lack of storage.
    EXPECT_FALSE(scheduler.SubmitJob(group, CountAndEcho, &jobs[300], nullptr));
    EXPECT_EQ(1, console.LinesContaining("more jobs submitted to a group than it was begun with"));
    scheduler.WaitForGroup(group);
    // The refused job must not have run either, or the counter would read 301.
    EXPECT_EQ(300, counter.load());
}

TEST(JobScheduler, AnEmptyGroupIsFreedWithoutWaiting)
{
    JobScheduler scheduler(3, JobScheduler::kGroupCount);
    // There are far more rounds than groups, so an empty group that was not freed would soon make
    // BeginGroup return -1.
    for (int round = 0; round < 100; ++round)
    {
        const int group = scheduler.BeginGroup(0);
        ASSERT_GE(group, 0);
        scheduler.WaitForGroup(group);
    }
}

TEST(JobScheduler, TheWaitingThreadRunsItsGroupWhenEveryWorkerIsBusy)
{
    JobScheduler scheduler(1, JobScheduler::kGroupCount);
    // Static so that the lambda can reach them without a capture. They are set again below because
    // statics keep their values if the test is repeated in one process.
    static std::atomic<bool> blockerStarted, releaseBlocker;
    blockerStarted = false;
    releaseBlocker = false;
    const int blockerGroup = scheduler.BeginGroup(1);
    ASSERT_TRUE(scheduler.SubmitJob(blockerGroup, [](void*) -> void* {
        blockerStarted = true;
        while (!releaseBlocker.load())
            Thread::Sleep(0.0005);
        return nullptr;
    }, nullptr, nullptr));
    // The only worker must be inside the blocker before the second group is filled, otherwise it
    // could take some of those jobs itself.
    while (!blockerStarted.load())
        Thread::Sleep(0.0005);

    std::atomic<int> counter{0};
    std::vector<CountingJob> jobs(5, CountingJob{&counter, 2});
    std::vector<void*> results(5, nullptr);
    const int group = scheduler.BeginGroup(5);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(scheduler.SubmitJob(group, CountAndEcho, &jobs[i], &results[i]));
    // The blocker is still held here, so this returns only if the waiting thread runs the five
    // jobs itself. Each result is 2 * 3 + 1 = 7.
    scheduler.WaitForGroup(group);
    EXPECT_EQ(5, counter.load());
    for (void* result : results)
        EXPECT_EQ(7, reinterpret_cast<intptr_t>(result));

    // The blocker must be released before its group is waited for, or the wait would never end.
    releaseBlocker = true;
    scheduler.WaitForGroup(blockerGroup);
}

// Several threads fill and wait for their own groups at once; every job runs exactly once and every
// result is in place when the wait returns.
void StressScheduler(int workers)
{
    JobScheduler scheduler(workers, JobScheduler::kGroupCount);
    const int kThreads = 4, kRounds = 60;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
            {
                // Varies the group size between 1 and 200 by round and thread: round 10 of thread
                // 2 gives 1 + 392 % 200 = 193.
                const int jobCount = 1 + (round * 37 + t * 11) % 200;
                // The counter, jobs and results live for one round only, so a job that ran after
                // WaitForGroup returned would touch dead storage.
                std::atomic<int> counter{0};
                std::vector<CountingJob> jobs(jobCount);
                std::vector<void*> results(jobCount, nullptr);
                const int group = scheduler.BeginGroup(jobCount);
                if (group < 0)
                {
                    ++failures;
                    continue;
                }
                for (int i = 0; i < jobCount; ++i)
                {
                    // Each job gets its own index as value, so a result written to the wrong slot
                    // fails the i * 3 + 1 check below.
                    jobs[i] = CountingJob{&counter, i};
                    scheduler.SubmitJob(group, CountAndEcho, &jobs[i], &results[i]);
                }
                scheduler.WaitForGroup(group);
                bool ok = counter.load() == jobCount;
                for (int i = 0; i < jobCount; ++i)
                    ok = ok && reinterpret_cast<intptr_t>(results[i]) == i * 3 + 1;
                if (!ok)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load()) << workers << " workers";
}

TEST(JobScheduler, StressWithNoWorkers) { StressScheduler(0); }
TEST(JobScheduler, StressWithOneWorker) { StressScheduler(1); }
TEST(JobScheduler, StressWithManyWorkers) { StressScheduler(8); }

// What jobs work on is freed right after the scheduler goes at shutdown: its destruction waits for the
// jobs that have begun.
struct SlowJob
{
    // Raised before the sleep, while finished is raised after it. The two differ exactly while
    // some job is in progress.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
};

void* RunSlowJob(void* data)
{
    SlowJob* job = static_cast<SlowJob*>(data);
    job->started.fetch_add(1);
    Thread::Sleep(0.001);
    job->finished.fetch_add(1);
    return nullptr;
}

TEST(JobScheduler, DestroyingItWhileWorkersAreBusyWaitsForTheJobsThatBegan)
{
    auto scheduler = std::make_unique<JobScheduler>(3, JobScheduler::kGroupCount, -1);
    auto job = std::make_unique<SlowJob>();
    // At 1 ms or more each, 200 jobs keep three workers busy for at least 66 ms, so the scheduler
    // is normally destroyed with many still queued.
    constexpr int kJobs = 200;
    const JobScheduler::JobGroupID group = scheduler->BeginGroup(kJobs);
    ASSERT_GE(group, 0);
    for (int i = 0; i < kJobs; ++i)
        ASSERT_TRUE(scheduler->SubmitJob(group, &RunSlowJob, job.get(), nullptr));
    while (job->started.load() == 0)
        Thread::Sleep(0.0005);
    // There is no WaitForGroup first: the destructor alone has to wait. The check compares with
    // started and not with kJobs, because jobs that had not begun need not run.
    scheduler.reset();
    EXPECT_EQ(job->finished.load(), job->started.load());
    // A worker still in a job would touch this after it is freed.
    job.reset();
}

TEST(JobScheduler, ProcessWideSchedulerLifecycle)
{
    // Needs a process in which no scheduler exists yet. The destroy at the end restores that state
    // for whatever runs next.
    EXPECT_EQ(nullptr, GetJobScheduler());
    CreateJobScheduler();
    ASSERT_NE(nullptr, GetJobScheduler());
    EXPECT_EQ(JobScheduler::WorkerCountForProcessors(static_cast<int>(std::thread::hardware_concurrency())),
              GetJobScheduler()->GetWorkerCount());
    DestroyJobScheduler();
    EXPECT_EQ(nullptr, GetJobScheduler());
}

} // namespace
