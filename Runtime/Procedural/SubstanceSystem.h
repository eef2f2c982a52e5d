#pragma once
// The process-wide scheduler of procedural materials: it owns the kit's render context and the worker
// thread "VornaSubstanceThread" that links packages and computes textures, and it hands finished
// outputs back to the main thread, which uploads them once per frame.

#include "Platform/Procedural/SubstanceKit.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Procedural/ProceduralMaterial.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class ProceduralMaterial;
class ProceduralTexture;
class SubstanceArchive;
struct LoadProgress;

typedef std::map<ProceduralTexture*, SubstanceOutputData> SubstanceOutputs;

// One unit of work for one material.
struct SubstanceJob
{
    ProceduralMaterial* material = nullptr;
    std::map<std::string, SubstanceValue> inputs; // applied when the worker takes the job
    SubstanceOutputs outputs; // pixels allocated through OnMalloc, freed after the upload
};

class SubstanceSystem
{
public:
    static constexpr int kJobsPerWake = 40;

    SubstanceSystem();
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // Main thread. Wakes the worker when there is work, drops staged inputs that no regeneration
    // request took, advances animated materials and uploads at most 41 computed jobs.
    void Update(bool discardQueued);
    // True when no material of the current generation is anywhere in the system.
    bool IsQueueIdle();
    void WaitUntilProcessed(LoadProgress* progress);

    void QueueInput(ProceduralMaterial* material, const std::string& name, const SubstanceValue& value);
    void QueueSubstance(ProceduralMaterial* material);
    void QueueLoading(ProceduralMaterial* material);
    void RegisterAnimated(ProceduralMaterial* material);

    // Remove every trace of the object before it is freed; waits while the worker computes it.
    void NotifySubstanceDestruction(ProceduralMaterial* material);
    void NotifyTextureDestruction(ProceduralTexture* texture);
    void NotifyPackageDestruction(SubstanceArchive* archive);

    // Worker thread, at the start of every computation.
    void UpdateMemoryBudget();
    void ApplyMemoryBudget(ProceduralMaterial* material, bool boost, bool raiseStep);
    void SetCurrentJobOutputs(const SubstanceOutputs& outputs);

    SubstanceContext* GetContext() const { return m_Context; }
    // Output UID in the linked handle -> texture; rebuilt by the worker for every job.
    std::map<uint32_t, ProceduralTexture*>& GetOutputTextures() { return m_OutputTextures; }
    Mutex& GetLinkingLock() { return m_LinkingLock; }
    // Changed by the loading thread when a level starts loading.
    int GetGeneration() const { return __atomic_load_n(&m_Generation, __ATOMIC_ACQUIRE); }
    void IncrementGeneration() { __atomic_add_fetch(&m_Generation, 1, __ATOMIC_ACQ_REL); }
    int GetProcessorUsage() const { return m_ProcessorUsage; }
    void SetProcessorUsage(int usage) { m_ProcessorUsage = usage; }
    ProceduralMaterial* GetCurrentJobMaterial();

    // The usage code of each processor for a processor-usage setting and processor count.
    static void FillResourceRecord(int processorUsage, int cpuCount, SubstanceResourceRecord& record);
    // The budget table: step 0..3 -> 64 MiB, 128 MiB, 256 MiB, none (0); anything else 1 byte, which a
    // boost raises to 64 MiB.
    static uint64_t BudgetForStep(int step, bool boost);

    // Inspection and fixtures for tools and tests.
    int GetWakeSignalCount() const { return __atomic_load_n(&m_WakeSignals, __ATOMIC_RELAXED); }
    size_t CountComputedJobs();
    size_t CountQueuedJobs();
    size_t CountStagingJobs();
    void AddComputedJob(SubstanceJob* job);
    const std::vector<ProceduralMaterial*>& GetAnimatedMaterials() const { return m_AnimatedMaterials; }

private:
    static void* WorkerLoop(void* system);
    bool QuitRequested() const { return __atomic_load_n(&m_Quit, __ATOMIC_ACQUIRE) || m_Thread.IsQuitSignaled(); }
    void WorkerStep();
    void ProcessLinkQueue();
    bool HasWork();
    void Wake();
    static void DestroyJob(SubstanceJob* job);
    // Drops every job of the materials the predicate picks from a list.
    template<class Predicate>
    static void RemoveJobs(std::list<SubstanceJob*>& jobs, Predicate matches);
    template<class Predicate, class WaitPredicate>
    void RemoveMaterials(Predicate matches, WaitPredicate computing);

    static void OnOutputCompleted(SubstanceHandle* handle, unsigned outputIndex);
    static void OnRaiseMemoryBudget(SubstanceHandle* handle, uint64_t* budget, uint64_t needed);
    static void* OnMalloc(size_t size, size_t alignment);
    static void OnFree(void* memory);
    static void OnInputImage(SubstanceHandle* handle, unsigned inputIndex, SubstanceImageDescription* image);
    static void* OnPassThrough(void* value);

    SubstanceContext* m_Context = nullptr;
    std::map<uint32_t, ProceduralTexture*> m_OutputTextures;
    int m_Generation = 0;
    std::list<SubstanceJob*> m_StagingJobs;
    std::list<SubstanceJob*> m_QueuedJobs;
    std::list<SubstanceJob*> m_ComputedJobs;
    std::vector<ProceduralMaterial*> m_LinkQueue;
    Thread m_Thread;
    Mutex m_QueuedLock, m_ComputedLock, m_CurrentLock, m_LinkQueueLock, m_StagingLock;
    SubstanceJob* m_CurrentJob = nullptr;
    SubstanceOutputCompletedCallback m_OutputCallback = nullptr;
    ProceduralMaterial* m_BoostedMaterial = nullptr;
    Mutex m_BudgetLock;
    std::vector<ProceduralMaterial*> m_AnimatedMaterials;
    int m_ProcessorUsage = 1;
    Mutex m_LinkingLock;
    Mutex m_AnimatedLock;
    bool m_Waiting = false; // set from the loading thread during a level load
    Semaphore m_WakeSemaphore;
    int m_WakePending = 0;
    int m_WakeSignals = 0;
    bool m_Quit = false; // set before the worker is woken for the last time
};

// The instance, or null before the archive class creates it and after clean-up.
SubstanceSystem* GetSubstanceSystem();
void CreateSubstanceSystem();
void DestroySubstanceSystem();

// Answers the kit's request for an image input's pixels during a computation.
void ApplyTextureInput(ProceduralMaterial* material, unsigned inputIndex, SubstanceImageDescription* description);
