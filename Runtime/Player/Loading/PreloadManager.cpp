#include "Runtime/Player/Loading/PreloadManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ProceduralHooks.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <new>

namespace
{
// Without the procedural module the queue counts as busy, and the step's update (which then does
// nothing) runs.
bool ProceduralQueueIdle()
{
    if (auto* isQueueIdle = gProceduralMaterialHooks.isQueueIdle.Get())
        return isQueueIdle();
    return false;
}

constexpr size_t kThreadStackSize = 524288;
// The two oldest supported device generations starve the loading thread unless each main-thread step
// first gives it a moment.
constexpr int kSlowLoadingDeviceGenerations[] = {3, 8};
constexpr double kSlowDeviceStepPause = 0.001;
// How long a caller waiting for every load sleeps between steps when no loaded object waits, and
// how long stopping sleeps between its forced steps.
constexpr double kWaitPause = 0.020;
constexpr double kStopPause = 0.010;

PreloadManager* gPreloadManager = nullptr;
}

PreloadManager::PreloadManager()
{
    m_Thread.SetName("VornaPreload");
}

PreloadManager::~PreloadManager()
{
    StopPreloadThread();
}

float PreloadManager::IntegrationBudget(int threadPriority)
{
    switch (threadPriority)
    {
    case kLowPriority: return 0.002f;
    case kBelowNormalPriority: return 0.004f;
    case kNormalPriority: return 0.010f;
    case kHighPriority: return 0.050f;
    default: return 0.004f;
    }
}

void PreloadManager::QueueAsyncOperation(AsyncOperation& operation)
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        operation.Retain();
        m_Queue.push_back(&operation);
    }
    m_WorkAvailable.notify_one();
}

void* PreloadManager::ThreadEntry(void* manager)
{
    static_cast<PreloadManager*>(manager)->RunThread();
    return nullptr;
}

void PreloadManager::RunThread()
{
    // Loads build their temporary data on this thread's stack block, larger than a plain thread's; it
    // is still empty here, so it can be resized.
    GetMemoryManager().SetTempAllocatorSize(kPreloadTempAllocatorSize);
    PlayerServices& services = GetPlayerServices();
    void* domain = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        domain = m_Domain;
        m_Domain = nullptr;
    }
    services.AttachCurrentThread(domain);
    for (;;)
    {
        AsyncOperation* operation = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_QueueMutex);
            m_WorkAvailable.wait(lock, [this] { return !m_Queue.empty() || m_Quit; });
            if (m_Quit)
                break;
            // The highest priority; the first queued among equals.
            auto chosen = m_Queue.begin();
            for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it)
                if ((*it)->GetPriority() > (*chosen)->GetPriority())
                    chosen = it;
            operation = *chosen;
            m_Queue.erase(chosen);
            m_Current = operation;
        }

        m_OperationMutex.Lock();
        operation->Perform();
        if (operation->HasIntegration())
        {
            m_OperationMutex.Unlock();
            std::unique_lock<std::mutex> lock(m_QueueMutex);
            m_AwaitingIntegration = operation;
            m_Integrated = false;
            m_IntegrationDone.wait(lock, [this] { return m_Integrated; });
            lock.unlock();
            m_OperationMutex.Lock();
        }
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            m_Finished.push_back(operation);
            m_Current = nullptr;
        }
        m_OperationMutex.Unlock();
    }
    services.DetachCurrentThread();
}

void PreloadManager::Update()
{
    bool mustComplete = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        for (AsyncOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        if (m_Current != nullptr)
            mustComplete = mustComplete || m_Current->MustCompleteNextFrame();
    }
    if (mustComplete)
        WaitForAllAsyncOperations();
    else
        UpdatePreloadingSingleStep(false);
}

void PreloadManager::UpdatePreloadingSingleStep(bool force)
{
    PlayerServices& services = GetPlayerServices();
    const int generation = services.GetDeviceGeneration();
    if (std::find(std::begin(kSlowLoadingDeviceGenerations), std::end(kSlowLoadingDeviceGenerations), generation) !=
        std::end(kSlowLoadingDeviceGenerations))
        Thread::Sleep(kSlowDeviceStepPause);
    bool startThread = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (!m_Thread.IsRunning() && !m_Queue.empty() && !m_Quit)
        {
            m_Domain = services.GetCurrentDomain();
            startThread = true;
        }
    }
    if (startThread)
        m_Thread.Run(&ThreadEntry, this, kThreadStackSize);

    services.IntegratePendingTextureUploads();
    if (!ProceduralQueueIdle())
        UpdateProceduralMaterials(force);
    if (PersistentManager* persistent = GetPersistentManager())
        persistent->IntegrateThreadedObjects(IntegrationBudget(m_Thread.GetPriority()));

    // The slot is cleared before the integration runs: a step nested in it (a script loading a level
    // from its Awake) finds nothing to integrate again.
    AsyncOperation* awaiting = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (m_AwaitingIntegration != nullptr && (force || m_AwaitingIntegration->GetAllowSceneActivation()))
        {
            awaiting = m_AwaitingIntegration;
            m_AwaitingIntegration = nullptr;
        }
    }
    if (awaiting != nullptr)
    {
        awaiting->IntegrateMainThread();
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            m_Integrated = true;
        }
        m_IntegrationDone.notify_one();
    }

    std::vector<AsyncOperation*> finished;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        finished.swap(m_Finished);
    }
    FinishOperations(finished);
}

void PreloadManager::FinishOperations(std::vector<AsyncOperation*>& finished)
{
    for (AsyncOperation* operation : finished)
    {
        operation->InvokeCompletionCallback();
        operation->Release();
    }
    finished.clear();
}

bool PreloadManager::IsLoadingOrQueued()
{
    // An operation being performed is neither queued nor current to the main thread's eyes only while
    // the thread moves it; the held operation mutex covers that moment.
    if (m_OperationMutex.IsLocked())
        return true;
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return m_Current != nullptr || !m_Queue.empty() || m_AwaitingIntegration != nullptr;
}

void PreloadManager::WaitForAllAsyncOperations()
{
    while (IsLoadingOrQueued())
    {
        UpdatePreloadingSingleStep(false);
        PersistentManager* persistent = GetPersistentManager();
        if (persistent == nullptr || !persistent->HasThreadedObjectsToIntegrate())
            Thread::Sleep(kWaitPause);
    }
}

void PreloadManager::StopPreloadThread()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Quit = true;
    }
    // Forced steps integrate what the thread waits for, so that it gets round to seeing the request.
    while (m_Thread.IsRunning())
    {
        UpdatePreloadingSingleStep(true);
        m_WorkAvailable.notify_all();
        Thread::Sleep(kStopPause);
    }
    m_Thread.WaitForExit(true);

    std::vector<AsyncOperation*> finished;
    std::vector<AsyncOperation*> dropped;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        finished.swap(m_Finished);
        dropped.swap(m_Queue);
        m_Domain = nullptr;
    }
    FinishOperations(finished);
    for (AsyncOperation* operation : dropped)
    {
        operation->DropCompletionCallback();
        operation->Release();
    }
    // A later queue starts a new thread, as the thread object allows after a join.
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_Quit = false;
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
    {
        void* storage = NewWithLabel(sizeof(PreloadManager), kMemManager, true, alignof(PreloadManager), "", __LINE__);
        gPreloadManager = new (storage) PreloadManager();
    }
    return *gPreloadManager;
}

void QueueAsyncOperation(AsyncOperation& operation)
{
    GetPreloadManager().QueueAsyncOperation(operation);
}

void UpdatePreloadManager()
{
    GetPreloadManager().Update();
}

void WaitForAllAsyncOperations()
{
    GetPreloadManager().WaitForAllAsyncOperations();
}

bool IsLoadingOrQueued()
{
    return gPreloadManager != nullptr && gPreloadManager->IsLoadingOrQueued();
}

void StopPreloadThreadIfRunning()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->StopPreloadThread();
}

void DestroyPreloadManager()
{
    if (gPreloadManager == nullptr)
        return;
    PreloadManager* manager = gPreloadManager;
    gPreloadManager = nullptr;
    manager->~PreloadManager();
    DeleteWithLabel(manager, kMemManager);
}
