#pragma once

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

class AsyncOperation;

// The loading thread's temporary stack block (a plain thread's is smaller).
inline constexpr size_t kPreloadTempAllocatorSize = 256 * 1024;

// Runs asynchronous operations on one background thread, "VornaPreload", and brings their results in on
// the main thread. The thread takes the queued operation of highest priority (the earliest of equal
// ones), performs it and, when it needs main-thread integration, hands it over and sleeps until the
// main thread has integrated it. Each frame the player loop gives the manager one step.
//
// Locks: the loading thread takes the operation mutex before the queue mutex and holds neither while it
// waits; the main thread takes only the queue mutex, never while it integrates or runs callbacks.
//
// A main-thread caller that waits for all loads steps until nothing is loading or queued, sleeping 20 ms
// after each step when no loaded object waits for integration; what finished last is completed by
// the next step. Stopping steps (forced) every 10 ms until the thread has ended.
class PreloadManager
{
public:
    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Main thread. The queue keeps a reference until the operation has finished.
    void QueueAsyncOperation(AsyncOperation& operation);
    // Once per frame: waits for every load when one must complete in the next frame, else one step.
    void Update();
    void UpdatePreloadingSingleStep(bool force);
    bool IsLoadingOrQueued();
    void WaitForAllAsyncOperations();
    // Integrates (forced) what the thread waits for, joins the thread, finishes what finished and
    // drops what is still queued (their clean-up runs, their work does not).
    void StopPreloadThread();

    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    // Seconds of thread-loaded objects the main thread integrates per step, by the thread's priority.
    static float IntegrationBudget(int threadPriority);

private:
    static void* ThreadEntry(void* manager);
    void RunThread();
    void FinishOperations(std::vector<AsyncOperation*>& finished);

    Thread m_Thread;
    std::mutex m_QueueMutex;
    std::condition_variable m_WorkAvailable;      // queue not empty, or quit requested
    std::condition_variable m_IntegrationDone;    // the awaiting operation was integrated
    Mutex m_OperationMutex;
    std::vector<AsyncOperation*> m_Queue;          // in queuing order; each holds a reference
    std::vector<AsyncOperation*> m_Finished;
    AsyncOperation* m_Current = nullptr;
    AsyncOperation* m_AwaitingIntegration = nullptr;  // guarded by the queue mutex
    bool m_Integrated = false;                         // the awaited operation was integrated; guarded too
    bool m_Quit = false;                               // guarded by the queue mutex
    void* m_Domain = nullptr;                          // the managed domain the thread attaches to
};

// The one manager, made on first use.
PreloadManager& GetPreloadManager();
void QueueAsyncOperation(AsyncOperation& operation);
void UpdatePreloadManager();
void WaitForAllAsyncOperations();
bool IsLoadingOrQueued();
void StopPreloadThreadIfRunning();
void DestroyPreloadManager();
