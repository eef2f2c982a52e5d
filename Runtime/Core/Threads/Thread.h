#pragma once

#include <pthread.h>
#include <cstddef>
#include <ctime>
#include <string>

enum ThreadPriority
{
    kLowPriority = 0,          // the scheduling policy's minimum
    kBelowNormalPriority = 1,  // halfway between the minimum and the thread's initial priority
    kNormalPriority = 2,       // the priority the platform gave the thread
    kHighPriority = 4,         // the policy's maximum
};

typedef pthread_t ThreadID;

// Per-thread allocators of the memory manager: every engine thread sets them up when it starts and
// releases them when its entry function returns.
void ThreadAllocatorsInitialize();
void ThreadAllocatorsCleanup();

// A worker thread with a name, a priority and a cooperative quit request. The owner starts it with Run
// and joins it with WaitForExit; the entry function polls IsQuitSignaled. It may be run again after the
// join. The destructor does not join.
class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 takes the platform's default stack; processor is recorded only (-1: any).
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processor = -1);
    void WaitForExit(bool signalQuit = true);

    bool IsRunning() const { return __atomic_load_n(&m_Running, __ATOMIC_ACQUIRE); }
    bool IsQuitSignaled() const { return __atomic_load_n(&m_QuitRequested, __ATOMIC_RELAXED); }

    // The full name is kept for messages; the system sees its first 15 characters, its limit.
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    const char* GetName() const { return m_Name.c_str(); }

    // Applies to a running thread only; a thread that is not running keeps its old setting.
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }
    int GetProcessor() const { return m_Processor; }

    static ThreadID GetCurrentThreadID();
    static void Sleep(double seconds);
    // The time Sleep waits: whole seconds rounded down, the rest in whole microseconds.
    static timespec SleepDuration(double seconds);

    static void SetMainThreadID(ThreadID id);
    static ThreadID GetMainThreadID();
    static bool CurrentThreadIsMainThread();

    // The scheduling priority for a setting, given the policy's range and the thread's initial priority.
    static int PlatformPriority(ThreadPriority priority, int minimum, int maximum, int initial);

private:
    static void* RunThreadWrapper(void* thread);
    void ApplyPriority();

    pthread_t m_Thread = 0;
    bool m_HasThread = false;
    int m_InitialPriority = 0;
    int m_Processor = -1;
    void* m_UserData = nullptr;
    EntryFunction m_Entry = nullptr;
    bool m_Running = false;
    bool m_QuitRequested = false;
    ThreadPriority m_Priority = kNormalPriority;
    std::string m_Name;
};
