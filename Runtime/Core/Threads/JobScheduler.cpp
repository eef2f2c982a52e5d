/*
 * Runs jobs in groups on worker threads: BeginGroup takes a free group, SubmitJob adds to it, and
 * WaitForGroup helps until it is finished and frees it. A group's state is -1 when free; otherwise
 * it holds one count for the owner plus one for each unfinished job. Jobs are claimed by advancing
 * nextJob towards submitted without a lock, while m_Lock guards taking a group and the workers'
 * moves between groups.
 */
#include "Runtime/Core/Threads/JobScheduler.h"

#include <unistd.h>

#include <algorithm>

#include "Runtime/Core/Threads/AtomicOps.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
JobScheduler* gJobScheduler = nullptr;

// Job storage is reserved in steps of this many jobs and kept from one use of a group to the next.
const int kJobStorageStep = 256;

int GetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}
} // namespace

// Leaves one processor to the thread that submits. A single processor gives 0 workers, and
// SubmitJob then runs each job itself.
int JobScheduler::WorkerCountForProcessors(int processorCount)
{
    return std::clamp(processorCount - 1, 0, kMaxWorkers);
}

JobScheduler::JobScheduler(int workerCount, int groupCount, int firstProcessor)
    : m_WorkerCount(std::clamp(workerCount, 0, kMaxWorkers))
    , m_GroupCount(groupCount)
    , m_Groups(new JobGroup[groupCount])
{
    if (m_WorkerCount == 0)
        return;
    m_Workers.reset(new Thread[m_WorkerCount]);
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        m_Workers[i].SetName("VornaWorker");
        m_Workers[i].Run(WorkerLoop, this, 0, firstProcessor >= 0 ? firstProcessor + i : -1);
    }
}

// A worker finishes the job it is running, but jobs still unclaimed are dropped, so groups must be
// waited for first. One signal per worker also covers a worker about to sleep.
JobScheduler::~JobScheduler()
{
    if (m_WorkerCount == 0)
        return;
    m_Quit.store(true);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_WorkAvailable.Signal();
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
}

void* JobScheduler::WorkerLoop(void* userData)
{
    JobScheduler& scheduler = *static_cast<JobScheduler*>(userData);
    int currentGroup = -1;
    JobInfo job;
    while (!scheduler.m_Quit.load())
    {
        if (scheduler.FindJobForWorker(currentGroup, job))
            scheduler.RunJob(scheduler.m_Groups[currentGroup], job);
        else
        {
            // A job submitted between the search and this count is run by the thread that waits for
            // its group, so a missed wake-up costs speed, never completion.
            scheduler.m_SleepingWorkers.fetch_add(1);
            scheduler.m_WorkAvailable.WaitForSignal();
        }
    }
    return nullptr;
}

// The exchange gives each index to one thread; on failure it reloads index, which is tested
// against submitted again.
bool JobScheduler::ClaimJob(JobGroup& group, JobInfo& job)
{
    int index = group.nextJob.load();
    for (;;)
    {
        if (index >= group.submitted.load())
            return false;
        if (group.nextJob.compare_exchange_weak(index, index + 1))
        {
            job = group.jobs[index];
            return true;
        }
    }
}

bool JobScheduler::FindJobForWorker(int& currentGroup, JobInfo& job)
{
    // The group the worker already works on costs no lock.
    if (currentGroup != -1 && currentGroup == m_ActiveGroup.load(std::memory_order_relaxed) &&
        ClaimJob(m_Groups[currentGroup], job))
        return true;

    // The worker leaves its old group under the lock before searching, so BeginGroup can tell when
    // nobody can still touch that group's jobs. With 4 groups and group 2 active, the search goes
    // 2, 3, 0, 1.
    m_Lock.Lock();
    if (currentGroup != -1)
        --m_Groups[currentGroup].workerCount;
    const int first = m_ActiveGroup.load(std::memory_order_relaxed);
    for (int i = 0; i < m_GroupCount; ++i)
    {
        const int index = (first + i) % m_GroupCount;
        if (ClaimJob(m_Groups[index], job))
        {
            ++m_Groups[index].workerCount;
            m_ActiveGroup.store(index, std::memory_order_relaxed);
            currentGroup = index;
            m_Lock.Unlock();
            return true;
        }
    }
    currentGroup = -1;
    m_Lock.Unlock();
    return false;
}

void JobScheduler::RunJob(JobGroup& group, const JobInfo& job)
{
    void* result = job.function(job.userData);
    if (job.result != nullptr)
        *job.result = result;
    // The decrement is a full barrier: the result is visible before the job counts as finished.
    if (group.state.fetch_sub(1) - 1 == 0)
        group.done.Signal();
}

void JobScheduler::WakeWorkers(int count)
{
    for (int i = 0; i < count && m_SleepingWorkers.load() > 0; ++i)
    {
        // Another thread may have claimed the last sleeper since the loop test. The count then
        // drops to -1, so it is restored and no signal is sent.
        if (m_SleepingWorkers.fetch_sub(1) - 1 < 0)
        {
            m_SleepingWorkers.fetch_add(1);
            break;
        }
        m_WorkAvailable.Signal();
    }
}

JobScheduler::JobGroupID JobScheduler::BeginGroup(int maxJobs)
{
    m_Lock.Lock();
    int taken = -1;
    // Prefer a group that no worker is still detaching from.
    for (int pass = 0; pass < 2 && taken < 0; ++pass)
    {
        for (int i = 0; i < m_GroupCount; ++i)
        {
            if (m_Groups[i].state.load() == -1 && (pass == 1 || m_Groups[i].workerCount == 0))
            {
                taken = i;
                break;
            }
        }
    }
    if (taken < 0)
    {
        m_Lock.Unlock();
        ReportError("JobScheduler: too many job groups", 301);
        return -1;
    }

    JobGroup& group = m_Groups[taken];
    // State 1 reserves the group before the lock is let go. The loop must release the lock, since
    // a worker needs it to detach.
    group.state.store(1);
    while (group.workerCount != 0)
    {
        m_Lock.Unlock();
        m_Lock.Lock();
    }
    // With the lock held and no worker attached, nobody can claim here, so the counters and the
    // storage can change one after another. A maxJobs of 300 rounds up to 512 slots.
    group.nextJob.store(0);
    group.submitted.store(0);
    group.maxJobs = std::max(maxJobs, 0);
    const size_t capacity = (static_cast<size_t>(group.maxJobs) + kJobStorageStep - 1) / kJobStorageStep * kJobStorageStep;
    if (group.jobs.size() < capacity)
        group.jobs.resize(capacity);
    m_Lock.Unlock();
    return taken;
}

bool JobScheduler::SubmitJob(JobGroupID groupID, JobFunction function, void* userData, void** result)
{
    if (m_WorkerCount == 0)
    {
        void* value = function(userData);
        if (result != nullptr)
            *result = value;
        return true;
    }
    if (!IsValidGroup(groupID))
    {
        ReportError("Invalid job group ID", 272);
        return false;
    }
    JobGroup& group = m_Groups[groupID];
    // The slot is chosen before it is published, so only one thread at a time may submit to a
    // group.
    const int index = group.submitted.load(std::memory_order_relaxed);
    if (index >= group.maxJobs)
    {
        ReportError("JobScheduler: more jobs submitted to a group than it was begun with", __LINE__);
        return false;
    }
    // Must come before the job is published: a fast worker could otherwise bring the state from 1
    // to 0 and signal a group that is not done.
    group.state.fetch_add(1);
    group.jobs[index] = JobInfo{function, userData, result};
    // Publishes the job: claims compare against the submitted count.
    const int submitted = group.submitted.fetch_add(1) + 1;
    WakeWorkers(submitted - group.nextJob.load());
    return true;
}

void JobScheduler::WaitForGroup(JobGroupID groupID)
{
    if (!IsValidGroup(groupID))
    {
        ReportError("Invalid job group ID", 351);
        return;
    }
    JobGroup& group = m_Groups[groupID];
    // Gives up the owner's count. With 3 jobs the state is 4; if two have finished it goes from 2
    // to 1, and the last job brings it to 0 and signals. If this call itself reaches 0, no signal
    // comes and none is awaited.
    if (group.state.fetch_sub(1) - 1 != 0)
    {
        m_ActiveGroup.store(groupID, std::memory_order_relaxed);
        JobInfo job;
        while (ClaimJob(group, job))
            RunJob(group, job);
        group.done.WaitForSignal();
    }
    // Takes the state from 0 to -1, which makes the group available to BeginGroup again.
    group.state.fetch_sub(1);
}

void CreateJobScheduler()
{
    if (gJobScheduler == nullptr)
        gJobScheduler = new JobScheduler(JobScheduler::WorkerCountForProcessors(GetProcessorCount()),
                                          JobScheduler::kGroupCount, -1);
}

// The global pointer has no lock, so no other thread may be using the scheduler now.
void DestroyJobScheduler()
{
    delete gJobScheduler;
    gJobScheduler = nullptr;
}

JobScheduler* GetJobScheduler()
{
    return gJobScheduler;
}
