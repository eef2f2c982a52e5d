#include "Runtime/Player/Loading/PreloadManager.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <new>

namespace
{
constexpr size_t kThreadStackSize = 524288;
// A caller waiting for all loads sleeps this long between steps when nothing is ready to integrate.
constexpr double kWaitPollSeconds = 0.02;
// The stop path's pause between forced steps while the thread winds down.
constexpr double kStopPollSeconds = 0.01;

PreloadManager* gPreloadManager = nullptr;
}

PreloadManager::PreloadManager()
{
    m_Thread.SetName("VornaPreload");
}

PreloadManager::~PreloadManager()
{
    StopThread();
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
            m_IntegrationDone.wait(lock, [this] { return m_AwaitingIntegration == nullptr; });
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
        UpdateSingleStep(false);
}

void PreloadManager::UpdateSingleStep(bool force)
{
    PlayerServices& services = GetPlayerServices();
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
    services.UpdateProceduralMaterials(force);
    if (PersistentManager* persistent = GetPersistentManager())
        persistent->IntegrateThreadedObjects(IntegrationBudget(m_Thread.GetPriority()));

    AsyncOperation* awaiting = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (m_AwaitingIntegration != nullptr && (force || m_AwaitingIntegration->GetAllowSceneActivation()))
            awaiting = m_AwaitingIntegration;
    }
    if (awaiting != nullptr)
    {
        awaiting->IntegrateMainThread();
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            m_AwaitingIntegration = nullptr;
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
        UpdateSingleStep(false);
        PersistentManager* persistent = GetPersistentManager();
        if (persistent == nullptr || !persistent->HasThreadedObjectsToIntegrate())
            Thread::Sleep(kWaitPollSeconds);
    }
    // The thread may have finished the last operation after the last step took the finished list.
    UpdateSingleStep(false);
}

void PreloadManager::StopThread()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Quit = true;
    }
    m_WorkAvailable.notify_all();
    while (m_Thread.IsRunning())
    {
        UpdateSingleStep(true);
        m_WorkAvailable.notify_all();
        Thread::Sleep(kStopPollSeconds);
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
        gPreloadManager->StopThread();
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
