#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Threads/Semaphore.h"

class Thread;

// Runs short, independent jobs on a fixed set of worker threads. Work is organised in groups: a thread
// begins a group, submits jobs into it and then waits for the group exactly once. While it waits it runs
// the group's unclaimed jobs itself, so a group always finishes, even with every worker busy or none.
class JobScheduler
{
public:
    typedef void* (*JobFunction)(void* userData);
    typedef int JobGroupID;

    static constexpr int kGroupCount = 16;
    static inline constexpr int kMaxWorkers = 128;

    // firstProcessor >= 0 binds worker i to processor firstProcessor + i; -1 leaves them unbound.
    JobScheduler(int workerCount, int groupCount, int firstProcessor = -1);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Reserves a group for up to maxJobs jobs. Returns -1 (reported) when every group is in use.
    JobGroupID BeginGroup(int maxJobs);

    // Queues a job; when result is given, it receives the job's return value before the group counts the
    // job as finished. Without workers the job runs at once on the calling thread. False (reported) for
    // a bad group or a group already holding the jobs it announced; the job is then not run.
    bool SubmitJob(JobGroupID group, JobFunction function, void* userData, void** result);

    // Runs the group's unclaimed jobs on the calling thread, waits for the ones running on workers and
    // frees the group.
    void WaitForGroup(JobGroupID group);

    int GetWorkerCount() const { return m_WorkerCount; }

    // The number of workers for a device with the given number of processors: one per processor beyond
    // the calling thread's, at most kMaxWorkers.
    static int WorkerCountForProcessors(int processorCount);

private:
    struct JobInfo
    {
        JobFunction function;
        void* userData;
        void** result;
    };

    struct JobGroup
    {
        // -1 while free; in use, 1 plus the submitted jobs that have not finished.
        std::atomic<int> state{-1};
        int workerCount = 0;  // workers attached to the group, under m_Lock
        std::atomic<int> nextJob{0};
        std::atomic<int> submitted{0};
        int maxJobs = 0;  // announced by BeginGroup; written only by the thread that fills the group
        std::vector<JobInfo, StlLabelAllocator<JobInfo, kMemDynamicArray>> jobs;
        Semaphore done;  // signalled when state drops to 0
    };

    static void* WorkerLoop(void* scheduler);
    bool ClaimJob(JobGroup& group, JobInfo& job);
    bool FindJobForWorker(int& currentGroup, JobInfo& job);
    void RunJob(JobGroup& group, const JobInfo& job);
    void WakeWorkers(int count);
    bool IsValidGroup(JobGroupID group) const { return group >= 0 && group < m_GroupCount; }

    int m_WorkerCount;
    int m_GroupCount;
    std::unique_ptr<JobGroup[]> m_Groups;
    std::unique_ptr<Thread[]> m_Workers;
    std::atomic<bool> m_Quit{false};
    SemaphoreMutex m_Lock;  // guards the choice of groups and the groups' worker counts
    Semaphore m_WorkAvailable;
    std::atomic<int> m_SleepingWorkers{0};
    std::atomic<int> m_ActiveGroup{0};  // where workers look first; only a hint
};

// The process-wide scheduler, with WorkerCountForProcessors(processor count) workers and 16 groups.
void CreateJobScheduler();
void DestroyJobScheduler();
JobScheduler* GetJobScheduler();
