#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/PlayerServices.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What happened to the test's operations, from both threads.
struct Journal
{
    std::mutex mutex;
    std::vector<std::string> entries;

    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(entry);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> taken;
        taken.swap(entries);
        return taken;
    }
};
Journal gJournal;
// The temporary stack block of the thread that performed the last operation.
std::atomic<size_t> gPerformingThreadTempBlockSize{0};

class JournalOperation : public AsyncOperation
{
public:
    JournalOperation(std::string name, int priority, bool integrates = false, bool mustComplete = false)
        : m_Name(std::move(name)), m_Priority(priority), m_Integrates(integrates), m_MustComplete(mustComplete)
    {
    }
    ~JournalOperation() override { gJournal.Add(m_Name + " deleted"); }

    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.0f; }
    int GetPriority() const override { return m_Priority; }
    bool GetAllowSceneActivation() const override { return allowActivation; }
    void Perform() override
    {
        TLSAllocator<StackAllocator>* temp = GetMemoryManager().GetTempAllocator();
        if (StackAllocator* stack = temp != nullptr ? temp->GetThreadAllocator() : nullptr)
            gPerformingThreadTempBlockSize = stack->GetBlockSize();
        gJournal.Add(m_Name + " performed");
        performed = true;
        if (!m_Integrates)
            m_Done = true;
    }
    void IntegrateMainThread() override
    {
        gJournal.Add(m_Name + " integrated");
        m_Done = true;
        if (duringIntegration)
            duringIntegration();
    }
    bool HasIntegration() const override { return m_Integrates; }
    bool MustCompleteNextFrame() const override { return m_MustComplete; }

    std::atomic<bool> allowActivation{true};
    std::atomic<bool> performed{false};
    std::function<void()> duringIntegration;  // main thread only

private:
    std::string m_Name;
    int m_Priority;
    bool m_Integrates;
    bool m_MustComplete;
    std::atomic<bool> m_Done{false};
};

void JournalCompletion(Object*, void* name)
{
    gJournal.Add(std::string(static_cast<const char*>(name)) + " completed");
}

void JournalCleanup(void* name)
{
    gJournal.Add(std::string(static_cast<const char*>(name)) + " cleaned up");
}

class PreloadManagerTest : public PlayerManagerTest
{
protected:
    void SetUp() override
    {
        PlayerManagerTest::SetUp();
        gJournal.Take();
        target = Produce<StandInGameObject>();
    }
    void TearDown() override
    {
        DestroyPreloadManager();
        PlayerManagerTest::TearDown();
    }

    // Queued with a completion callback on the target; the test keeps no reference.
    JournalOperation& Queue(const char* name, int priority, bool integrates = false, bool mustComplete = false)
    {
        JournalOperation* operation = NewAsyncOperation<JournalOperation>(name, priority, integrates, mustComplete);
        operation->SetCoroutineCallback(&JournalCompletion, target->GetInstanceID(), const_cast<char*>(name),
                                        &JournalCleanup);
        QueueAsyncOperation(*operation);
        operation->Release();
        return *operation;
    }

    // Steps until the loading thread has performed the operation.
    void StepUntilPerformed(JournalOperation& operation)
    {
        while (!operation.performed)
        {
            GetPreloadManager().UpdatePreloadingSingleStep(false);
            Thread::Sleep(0.001);
        }
    }

    // Waits for every load, then takes the next frame's step, which completes what finished last.
    void WaitThenStep()
    {
        WaitForAllAsyncOperations();
        EXPECT_FALSE(IsLoadingOrQueued());
        GetPreloadManager().UpdatePreloadingSingleStep(false);
    }

    Object* target = nullptr;
};

TEST_F(PreloadManagerTest, OperationsRunByPriorityThenInQueueOrderAndFinishOnTheMainThread)
{
    Queue("a", 0);
    Queue("b", 1);
    Queue("c", 0);
    WaitThenStep();
    const std::vector<std::string> entries = gJournal.Take();
    std::vector<std::string> performed;
    for (const std::string& entry : entries)
        if (entry.ends_with(" performed"))
            performed.push_back(entry);
    EXPECT_EQ((std::vector<std::string>{"b performed", "a performed", "c performed"}), performed);
    // Each operation's own course, however the threads interleave.
    for (const std::string name : {"a", "b", "c"})
    {
        std::vector<std::string> course;
        for (const std::string& entry : entries)
            if (entry.starts_with(name + " "))
                course.push_back(entry.substr(name.size() + 1));
        EXPECT_EQ((std::vector<std::string>{"performed", "completed", "cleaned up", "deleted"}), course) << name;
    }
}

TEST_F(PreloadManagerTest, TheLoadingThreadHasTheLargerTemporaryStackBlock)
{
    // As the player's start does: the main thread's first call builds the temporary allocator, which
    // every later thread gets its stack block from.
    InitializeThreadAllocators();
    gPerformingThreadTempBlockSize = 0;
    Queue("a", 0);
    WaitForAllAsyncOperations();
    EXPECT_EQ(gPerformingThreadTempBlockSize, kPreloadTempAllocatorSize);
}

// Each step asks which device generation it runs on: the two oldest ones pause before the step.
TEST_F(PreloadManagerTest, EveryStepAsksTheDeviceGeneration)
{
    struct GenerationServices : public PlayerServices
    {
        int GetDeviceGeneration() override
        {
            ++asked;
            return 3;
        }
        int asked = 0;
    } services;
    ScopedInstall<PlayerServices> install(gPlayerServices, &services);
    GetPreloadManager().UpdatePreloadingSingleStep(false);
    UpdatePreloadManager();
    EXPECT_EQ(2, services.asked);
}

TEST_F(PreloadManagerTest, AStepWithNothingQueuedStartsNoThread)
{
    GetPreloadManager().UpdatePreloadingSingleStep(false);
    UpdatePreloadManager();
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    EXPECT_FALSE(IsLoadingOrQueued());
}

// The frame step waits for everything queued, including loads queued earlier without the flag.
TEST_F(PreloadManagerTest, ALoadThatMustCompleteNextFrameMakesTheStepWaitForAllLoads)
{
    Queue("early", 0, true);
    Queue("urgent", 0, true, true);
    UpdatePreloadManager();
    EXPECT_FALSE(IsLoadingOrQueued());
    // The next frame's step completes what finished last.
    UpdatePreloadManager();
    const std::vector<std::string> entries = gJournal.Take();
    for (const char* expected : {"early integrated", "urgent integrated", "early deleted", "urgent deleted"})
        EXPECT_NE(entries.end(), std::find(entries.begin(), entries.end(), expected)) << expected;
}

TEST_F(PreloadManagerTest, IntegrationWaitsForSceneActivation)
{
    JournalOperation& held = Queue("held", 0, true);
    held.allowActivation = false;
    StepUntilPerformed(held);
    for (int step = 0; step < 3; ++step)
        GetPreloadManager().UpdatePreloadingSingleStep(false);
    EXPECT_FALSE(held.IsDone());
    EXPECT_TRUE(IsLoadingOrQueued());

    held.allowActivation = true;
    WaitThenStep();
    EXPECT_EQ((std::vector<std::string>{"held performed", "held integrated", "held completed", "held cleaned up",
                                        "held deleted"}),
              gJournal.Take());
}

// A step made while the operation integrates (a script loading a level from its Awake) finds the
// operation taken already and does not integrate it a second time.
TEST_F(PreloadManagerTest, AStepNestedInAnIntegrationDoesNotIntegrateAgain)
{
    JournalOperation& nesting = Queue("nesting", 0, true);
    int nestedSteps = 0;
    nesting.duringIntegration = [&] {
        if (nestedSteps++ == 0)
            GetPreloadManager().UpdatePreloadingSingleStep(true);
    };
    WaitThenStep();
    EXPECT_EQ((std::vector<std::string>{"nesting performed", "nesting integrated", "nesting completed",
                                        "nesting cleaned up", "nesting deleted"}),
              gJournal.Take());
    EXPECT_EQ(nestedSteps, 1);
}

// Stopping integrates what the thread waits for; what is still queued is dropped: only its clean-up runs.
TEST_F(PreloadManagerTest, StoppingIntegratesTheWaitingOperationAndDropsTheQueuedOnes)
{
    JournalOperation& held = Queue("held", 0, true);
    held.allowActivation = false;
    StepUntilPerformed(held);
    Queue("queued", 0);

    StopPreloadThreadIfRunning();
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    EXPECT_FALSE(IsLoadingOrQueued());
    EXPECT_EQ((std::vector<std::string>{"held performed", "held integrated", "held completed", "held cleaned up",
                                        "held deleted", "queued cleaned up", "queued deleted"}),
              gJournal.Take());

    // A stopped manager starts its thread again for new work.
    Queue("later", 0);
    WaitThenStep();
    EXPECT_EQ((std::vector<std::string>{"later performed", "later completed", "later cleaned up", "later deleted"}),
              gJournal.Take());
}

TEST_F(PreloadManagerTest, TheCompletionCallbackIsSkippedWhenItsTargetIsGone)
{
    Queue("orphan", 0);
    DestroySingleObject(target);
    WaitThenStep();
    EXPECT_EQ((std::vector<std::string>{"orphan performed", "orphan cleaned up", "orphan deleted"}), gJournal.Take());
}

// A load whose threaded part lasts until it is released, as a long read would.
class ReleasedOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.0f; }
    bool HasIntegration() const override { return true; }
    void Perform() override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Released; });
    }
    void IntegrateMainThread() override { m_Done = true; }
    void Unblock()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Released = true;
        }
        m_Changed.notify_all();
    }
    bool WasReleased()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Released;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Released = false;
    std::atomic<bool> m_Done{false};
};

// Counts the manager's steps (each one starts by uploading the textures that loading queued) and
// releases the held load at the given step.
class StepCountingServices : public PlayerServices
{
public:
    void IntegratePendingTextureUploads() override
    {
        if (++steps == releaseAtStep && held != nullptr)
            held->Unblock();
    }
    int steps = 0;
    int releaseAtStep = 0;
    ReleasedOperation* held = nullptr;
};

// A caller waiting for all loads keeps stepping, a pause between steps, while the loading thread is
// busy with nothing ready for the main thread: here the load is released only by the waiting caller's
// own fifth step. A caller that slept until the loading thread had news would never get there; the
// guard thread releases the load after a long while so that such a caller fails instead of hanging.
TEST_F(PreloadManagerTest, AWaitingCallerKeepsSteppingWhileTheLoadIsBusy)
{
    StepCountingServices services;
    ScopedInstall<PlayerServices> install(gPlayerServices, &services);
    // The loading thread detaches from these services when it ends, so it ends before they go.
    struct StopThreadFirst
    {
        ~StopThreadFirst() { StopPreloadThreadIfRunning(); }
    } stopThreadFirst;
    for (int round = 0; round < 2; ++round)
    {
        ReleasedOperation* operation = NewAsyncOperation<ReleasedOperation>();
        QueueAsyncOperation(*operation);
        services.steps = 0;
        services.releaseAtStep = 5;
        services.held = operation;
        std::mutex guardMutex;
        std::condition_variable guardWake;
        bool waited = false;
        bool guardReleased = false;
        std::thread guard([&] {
            std::unique_lock<std::mutex> lock(guardMutex);
            if (!guardWake.wait_for(lock, std::chrono::seconds(20), [&] { return waited; }))
            {
                guardReleased = !operation->WasReleased();
                operation->Unblock();
            }
        });
        WaitForAllAsyncOperations();
        {
            std::lock_guard<std::mutex> lock(guardMutex);
            waited = true;
        }
        guardWake.notify_all();
        guard.join();
        services.held = nullptr;
        EXPECT_FALSE(guardReleased) << "round " << round;
        EXPECT_TRUE(operation->IsDone()) << "round " << round;
        EXPECT_GE(services.steps, 5) << "round " << round;
        operation->Release();
    }
}

TEST(PreloadManagerBudget, IntegrationTimeFollowsTheThreadPriority)
{
    EXPECT_FLOAT_EQ(0.002f, PreloadManager::IntegrationBudget(kLowPriority));
    EXPECT_FLOAT_EQ(0.004f, PreloadManager::IntegrationBudget(kBelowNormalPriority));
    EXPECT_FLOAT_EQ(0.010f, PreloadManager::IntegrationBudget(kNormalPriority));
    EXPECT_FLOAT_EQ(0.050f, PreloadManager::IntegrationBudget(kHighPriority));
    EXPECT_FLOAT_EQ(0.004f, PreloadManager::IntegrationBudget(3));
}
}
