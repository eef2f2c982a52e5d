#include "Runtime/Core/Threads/Thread.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <sched.h>

#include "Runtime/Core/Threads/AtomicOps.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
// Every thread asks whether it is the main one (allocators do on thread exit) while the host may set
// it: the pair is atomic. The flag is raised after the ID, so a thread that sees it sees the ID too.
std::atomic<ThreadID> gMainThreadID{};
std::atomic<bool> gMainThreadSet{false};

// The system refuses thread names longer than this (without the terminator).
constexpr size_t kSystemThreadNameLength = 15;
}

void* Thread::RunThreadWrapper(void* object)
{
    Thread* thread = static_cast<Thread*>(object);
    if (!thread->m_Name.empty())
    {
        std::string systemName = thread->m_Name.substr(0, kSystemThreadNameLength);
        pthread_setname_np(pthread_self(), systemName.c_str());
    }
    ThreadAllocatorsInitialize();
    void* result = thread->m_Entry(thread->m_UserData);
    __atomic_store_n(&thread->m_Running, false, __ATOMIC_RELEASE);
    AtomicMemoryBarrier();
    ThreadAllocatorsCleanup();
    return result;
}

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processor)
{
    __atomic_store_n(&m_QuitRequested, false, __ATOMIC_RELAXED);
    m_UserData = userData;
    m_Entry = entry;
    m_Processor = processor;
    __atomic_store_n(&m_Running, true, __ATOMIC_RELEASE);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);
    int result = pthread_create(&m_Thread, &attributes, RunThreadWrapper, this);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        // Nothing runs, so nothing will clear the flag: a failed start leaves the thread not running.
        ReportError(FormatToString("Failed to create thread '%s' (error %d)", GetName(), result).c_str(), __LINE__);
        __atomic_store_n(&m_Running, false, __ATOMIC_RELEASE);
        m_HasThread = false;
        return;
    }
    m_HasThread = true;

    int policy = 0;
    sched_param parameters = {};
    if (pthread_getschedparam(m_Thread, &policy, &parameters) == 0)
        m_InitialPriority = parameters.sched_priority;
    if (m_Priority != kNormalPriority)
        ApplyPriority();
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        __atomic_store_n(&m_QuitRequested, true, __ATOMIC_RELAXED);

    if (m_HasThread)
    {
        const bool joiningItself = pthread_equal(m_Thread, pthread_self());
        if (joiningItself)
            ReportError(FormatToString("***Thread '%s' tried to join itself!***", GetName()).c_str(), 103);
        // A thread cannot join itself: the platform would refuse with EDEADLK. The handle is dropped
        // below, so nobody could join the thread any more; detached, the system frees its stack when it
        // ends instead of keeping it for the life of the process.
        const int result = joiningItself ? EDEADLK : pthread_join(m_Thread, nullptr);
        if (result != 0)
            ReportError(FormatToString("Error joining threads: %d", result).c_str(), 110);
        if (joiningItself)
            pthread_detach(m_Thread);
        m_HasThread = false;
        m_Thread = 0;
    }
    __atomic_store_n(&m_Running, false, __ATOMIC_RELEASE);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (!IsRunning() || priority == m_Priority)
        return;
    m_Priority = priority;
    ApplyPriority();
}

int Thread::PlatformPriority(ThreadPriority priority, int minimum, int maximum, int initial)
{
    switch (priority)
    {
    case kLowPriority:
        return minimum;
    case kBelowNormalPriority:
        return minimum + (initial - minimum) / 2;
    case kHighPriority:
        return maximum;
    case kNormalPriority:
    default:
        return initial;
    }
}

void Thread::ApplyPriority()
{
    if (!m_HasThread)
        return;
    int policy = 0;
    sched_param parameters = {};
    if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0)
        ReportError("pthread_getschedparam(m_Thread, &policy, &param)", 133);

    int minimum = sched_get_priority_min(policy);
    int maximum = sched_get_priority_max(policy);
    int target = PlatformPriority(m_Priority, minimum, maximum, m_InitialPriority);
    if (target == parameters.sched_priority)
        return;
    parameters.sched_priority = target;
    if (pthread_setschedparam(m_Thread, policy, &parameters) != 0)
        ReportError("pthread_setschedparam(m_Thread, policy, &param)", 170);
}

ThreadID Thread::GetCurrentThreadID()
{
    return pthread_self();
}

timespec Thread::SleepDuration(double seconds)
{
    float value = float(seconds);
    // Rounded toward minus infinity, also for negative values.
    long whole = value >= 0.0f ? long(value) : long(value - 0.99999994f);
    long microseconds = long((seconds - double(whole)) * 1000000.0);
    timespec duration;
    duration.tv_sec = whole;
    duration.tv_nsec = microseconds * 1000;
    return duration;
}

void Thread::Sleep(double seconds)
{
    timespec duration = SleepDuration(seconds);
    // A negative time cannot be slept: return at once rather than hand the system an invalid time.
    if (duration.tv_sec < 0 || duration.tv_nsec < 0)
        return;
    while (nanosleep(&duration, &duration) != 0 && errno == EINTR)
    {
    }
}

void Thread::SetMainThreadID(ThreadID id)
{
    gMainThreadID.store(id, std::memory_order_release);
    gMainThreadSet.store(true, std::memory_order_release);
}

ThreadID Thread::GetMainThreadID()
{
    return gMainThreadID.load(std::memory_order_acquire);
}

bool Thread::CurrentThreadIsMainThread()
{
    return gMainThreadSet.load(std::memory_order_acquire) &&
           pthread_equal(gMainThreadID.load(std::memory_order_acquire), pthread_self());
}
