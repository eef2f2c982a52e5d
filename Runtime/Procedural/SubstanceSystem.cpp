/*
 * Moves jobs for procedural materials through a chain of lists shared by the callers, one worker
 * thread and the per-frame Update. A material without a handle waits in the link queue first; one
 * with a handle gets a job that goes from staging to queued, current and computed. The worker
 * links, applies inputs and computes, while the kit's callbacks fill the current job's outputs;
 * Update then uploads and destroys the finished jobs. Each list has its own lock, and handovers
 * are ordered so that a job stays visible in some stage. Materials are borrowed pointers, so they
 * must be removed through the Notify methods before they are freed.
 */
#include "Runtime/Procedural/SubstanceSystem.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Procedural/Linking.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
SubstanceSystem* gSubstanceSystem = nullptr;
// The pause between two checks in the polling loops of WaitUntilProcessed and RemoveMaterials.
constexpr double kSubstancePollInterval = 0.001;
constexpr uint64_t kMiB = 1024 * 1024;

// Clearing the map along with the pixels keeps a second call from freeing the same buffers again.
void FreeSubstanceOutputs(SubstanceOutputs& outputs)
{
    for (auto& [texture, output] : outputs)
        FreeWithLabel(output.pixels, kMemSubstance);
    outputs.clear();
}
} // namespace

SubstanceSystem* GetSubstanceSystem()
{
    return gSubstanceSystem;
}

void CreateSubstanceSystem()
{
    if (gSubstanceSystem == nullptr)
        gSubstanceSystem = new SubstanceSystem();
}

void DestroySubstanceSystem()
{
    delete gSubstanceSystem;
    // The pointer is cleared only after the destructor has joined the worker, so callbacks from a
    // computation still in progress find the system until then.
    gSubstanceSystem = nullptr;
}

SubstanceSystem::SubstanceSystem()
{
    if (substanceContextInit(&m_Context, this, kSubstanceRendererVersion, 0) != kSubstanceOK)
        ReportError("Failed to create the substance render context", __LINE__);
    // Without a context no callbacks are installed, but the worker thread still starts.
    if (m_Context != nullptr)
    {
        substanceContextSetCallback(m_Context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&OnMalloc));
        substanceContextSetCallback(m_Context, kSubstanceCallbackFree, reinterpret_cast<void*>(&OnFree));
        substanceContextSetCallback(m_Context, kSubstanceCallbackInputImage, reinterpret_cast<void*>(&OnInputImage));
        substanceContextSetCallback(m_Context, kSubstanceCallbackUserData, reinterpret_cast<void*>(&OnPassThrough));
        substanceContextSetCallback(m_Context, kSubstanceCallbackBudget, reinterpret_cast<void*>(&OnRaiseMemoryBudget));
        m_OutputCallback = &OnOutputCompleted;
        substanceContextSetCallback(m_Context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(m_OutputCallback));
    }
    m_Thread.SetName("VornaSubstanceThread");
    // The context and its callbacks are set up before the thread exists, so the worker needs no
    // lock to use them. It then blocks on the semaphore until the first Wake.
    m_Thread.Run(&WorkerLoop, this);
    m_ProcessorUsage = 1;
    m_Thread.SetPriority(kLowPriority);
}

SubstanceSystem::~SubstanceSystem()
{
    // The flag is set before the signal so that the woken worker sees it and leaves without taking
    // another job. A worker in the middle of a wake finishes its round of steps first, and the
    // join waits for that.
    __atomic_store_n(&m_Quit, true, __ATOMIC_RELEASE);
    m_WakeSemaphore.Signal();
    m_Thread.WaitForExit(true);
    if (m_Context != nullptr)
        substanceContextRelease(m_Context);
    m_Context = nullptr;
    // With the worker gone the lists are emptied without locks. The link queue needs no such pass
    // because it holds only borrowed material pointers.
    for (std::list<SubstanceJob*>* jobs : {&m_StagingJobs, &m_QueuedJobs, &m_ComputedJobs})
    {
        for (SubstanceJob* job : *jobs)
            DestroyJob(job);
        jobs->clear();
    }
}

void* SubstanceSystem::WorkerLoop(void* argument)
{
    SubstanceSystem* system = static_cast<SubstanceSystem*>(argument);
    while (!system->QuitRequested())
    {
        system->m_WakeSemaphore.WaitForSignal();
        if (system->QuitRequested())
            break;
        // A wake runs 40 steps, and a step with nothing queued returns early. With 100 queued jobs
        // the wakes take 40, 40 and 20 of them, each new wake coming from a later Update.
        for (int i = 0; i < kJobsPerWake; ++i)
            system->WorkerStep();
        // This loop resets m_WakePending to 0; a failed exchange reloads expected and tries again.
        // The reset comes after the steps, so Wake adds no further signal during them. Work that
        // arrives late is picked up when the next Update finds it through HasWork.
        int expected = __atomic_load_n(&system->m_WakePending, __ATOMIC_ACQUIRE);
        while (!__atomic_compare_exchange_n(&system->m_WakePending, &expected, 0, false, __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE))
        {
        }
    }
    return nullptr;
}

void SubstanceSystem::DestroyJob(SubstanceJob* job)
{
    FreeSubstanceOutputs(job->outputs);
    delete job;
}

void SubstanceSystem::WorkerStep()
{
    // Linking comes first so that materials it queues can be computed in this same step.
    ProcessLinkQueue();
    SubstanceJob* job = nullptr;
    {
        Mutex::AutoLock queued(m_QueuedLock);
        if (m_QueuedJobs.empty())
            return;
        // Both locks are held while the job changes places, so another thread finds it either in
        // the queue or as the current job. RemoveMaterials depends on this: it sweeps the queue
        // and then waits for the current job.
        Mutex::AutoLock current(m_CurrentLock);
        job = m_CurrentJob = m_QueuedJobs.front();
        m_QueuedJobs.pop_front();
    }
    ProceduralMaterial* material = job->material;
    // The job has left the queued list, so QueueInput can no longer find it and its inputs stay
    // unchanged while they are applied here without a lock.
    for (const auto& [name, value] : job->inputs)
        material->SetInputValue(name, value);
    // Routes left from the previous job could send an output with the same UID to another
    // material's texture.
    m_OutputTextures.clear();
    const bool resultsWillCome = material->StartComputation(job->outputs);
    // The last material of a link batch ends the batch: its handle goes back to the budget of its
    // cache size and its texture input images are released.
    if (material->IsFlagSet(ProceduralMaterial::kFlagLastOfBatch))
    {
        ApplyMemoryBudget(material, false, false);
        material->ReleaseTextureInputImages();
        material->SetFlags(material->GetFlags() & ~ProceduralMaterial::kFlagLastOfBatch);
    }
    // The job enters the computed list before m_CurrentJob is cleared, under the same lock, so a
    // check of the current job followed by the computed list cannot miss it. A job without results
    // to come is destroyed here.
    Mutex::AutoLock current(m_CurrentLock);
    if (resultsWillCome)
    {
        Mutex::AutoLock computed(m_ComputedLock);
        m_ComputedJobs.push_back(job);
    }
    else
        DestroyJob(job);
    m_CurrentJob = nullptr;
}

void SubstanceSystem::ProcessLinkQueue()
{
    {
        Mutex::AutoLock lock(m_LinkQueueLock);
        if (m_LinkQueue.empty())
            return;
    }
    // Held until the function returns. RemoveMaterials takes the same lock, so it cannot finish,
    // and let a material be freed, while the batch still holds raw pointers.
    Mutex::AutoLock linking(m_LinkingLock);
    std::vector<ProceduralMaterial*> batch;
    {
        Mutex::AutoLock lock(m_LinkQueueLock);
        // The queue is read again under the linking lock because a removal may have emptied it
        // since the first check. The batch can therefore be empty.
        batch = m_LinkQueue;
    }
    PackSubstances(batch, m_Context);
    for (ProceduralMaterial* material : batch)
    {
        // In play mode a material with loading behavior 0 or 5 is only linked here, unless
        // QueueSubstance asked for it and set kFlagGenerateAfterLink. With behavior 5,
        // QueueLoading alone ends after the link, while QueueSubstance goes on to a computation.
        if (!material->IsFlagSet(ProceduralMaterial::kFlagBroken) &&
            (material->IsFlagSet(ProceduralMaterial::kFlagGenerateAfterLink) || !IsPlayMode() ||
             (material->GetLoadingBehavior() != 0 && material->GetLoadingBehavior() != 5)))
            QueueSubstance(material);
        // The entry goes only after QueueSubstance has added the job; otherwise IsQueueIdle could
        // see the material in neither place and report idle too early.
        Mutex::AutoLock lock(m_LinkQueueLock);
        m_LinkQueue.erase(std::remove(m_LinkQueue.begin(), m_LinkQueue.end(), material), m_LinkQueue.end());
    }
    // The flag is set after the jobs were queued but still in time, as this same thread is the one
    // that will compute them.
    if (!batch.empty())
        batch.back()->SetFlags(batch.back()->GetFlags() | ProceduralMaterial::kFlagLastOfBatch);
}

// The stages are checked in the order a job passes through them, with one lock at a time. A job
// that moves forward during the check is met at a later stage instead of being missed.
bool SubstanceSystem::HasWork()
{
    {
        Mutex::AutoLock lock(m_LinkQueueLock);
        if (!m_LinkQueue.empty())
            return true;
    }
    {
        Mutex::AutoLock lock(m_StagingLock);
        if (!m_StagingJobs.empty())
            return true;
    }
    {
        Mutex::AutoLock lock(m_QueuedLock);
        if (!m_QueuedJobs.empty())
            return true;
    }
    {
        Mutex::AutoLock lock(m_CurrentLock);
        if (m_CurrentJob != nullptr)
            return true;
    }
    Mutex::AutoLock lock(m_ComputedLock);
    return !m_ComputedJobs.empty();
}

void SubstanceSystem::Wake()
{
    int expected = 0;
    // Only the change from 0 to 1 signals. Ten calls before the worker resets the flag give one
    // signal, so the semaphore does not collect wakes for work that is already done.
    if (__atomic_compare_exchange_n(&m_WakePending, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    {
        __atomic_add_fetch(&m_WakeSignals, 1, __ATOMIC_RELAXED);
        m_WakeSemaphore.Signal();
    }
}

void SubstanceSystem::Update(bool discardQueued)
{
    if (HasWork())
        Wake();

    {
        // Staged values that no regeneration request took this frame are dropped.
        Mutex::AutoLock lock(m_StagingLock);
        while (!m_StagingJobs.empty())
        {
            DestroyJob(m_StagingJobs.back());
            m_StagingJobs.pop_back();
        }
    }

    // Animated materials stand still while a caller waits for the queues to drain or the queue is
    // being discarded, as new time values could bring in new work.
    if (!__atomic_load_n(&m_Waiting, __ATOMIC_ACQUIRE) && !discardQueued)
    {
        const float time = GetTimeManager() != nullptr ? float(GetTimeManager()->GetCurrentTime()) : 0.0f;
        Mutex::AutoLock lock(m_AnimatedLock);
        for (ProceduralMaterial* material : m_AnimatedMaterials)
            material->UpdateTime(time);
    }

    // The budget is tested after a job is handled, so values 40 down to 0 let 41 jobs through in
    // one call. The rest wait for the next frame.
    int budget = kJobsPerWake;
    for (;;)
    {
        SubstanceJob* job = nullptr;
        {
            Mutex::AutoLock lock(m_ComputedLock);
            if (m_ComputedJobs.empty())
                break;
            job = m_ComputedJobs.front();
            m_ComputedJobs.pop_front();
        }
        // The job was taken off the list above, so the upload runs without m_ComputedLock and the
        // worker can keep adding results meanwhile.
        for (auto& [texture, output] : job->outputs)
            texture->UploadOutput(output);
        DestroyJob(job);
        if (budget == 0)
            break;
        --budget;
    }

    // Only jobs not yet started are discarded. The current job and the link queue are left alone,
    // so results can still arrive in a later frame.
    if (discardQueued)
    {
        Mutex::AutoLock lock(m_QueuedLock);
        for (SubstanceJob* job : m_QueuedJobs)
            DestroyJob(job);
        m_QueuedJobs.clear();
    }
}

// Materials of an older generation do not count, so their leftover work cannot hold up a wait for
// the present one. As in HasWork, the stages are checked in the direction jobs move.
bool SubstanceSystem::IsQueueIdle()
{
    const int generation = GetGeneration();
    auto current = [generation](const ProceduralMaterial* material) {
        return material != nullptr && material->GetGeneration() == generation;
    };
    auto anyJob = [&](const std::list<SubstanceJob*>& jobs) {
        for (const SubstanceJob* job : jobs)
            if (current(job->material))
                return true;
        return false;
    };
    {
        Mutex::AutoLock lock(m_LinkQueueLock);
        for (ProceduralMaterial* material : m_LinkQueue)
            if (current(material))
                return false;
    }
    {
        Mutex::AutoLock lock(m_StagingLock);
        if (anyJob(m_StagingJobs))
            return false;
    }
    {
        Mutex::AutoLock lock(m_QueuedLock);
        if (anyJob(m_QueuedJobs))
            return false;
    }
    {
        Mutex::AutoLock lock(m_CurrentLock);
        if (m_CurrentJob != nullptr && current(m_CurrentJob->material))
            return false;
    }
    Mutex::AutoLock lock(m_ComputedLock);
    return !anyJob(m_ComputedJobs);
}

void SubstanceSystem::WaitUntilProcessed(LoadProgress* progress)
{
    __atomic_store_n(&m_Waiting, true, __ATOMIC_RELEASE);
    size_t startCount;
    {
        Mutex::AutoLock lock(m_LinkQueueLock);
        startCount = m_LinkQueue.size();
    }
    if (progress != nullptr)
        progress->total += float(startCount);
    while (!IsQueueIdle())
    {
        // Update is what wakes the worker and empties the computed list, so without this call a
        // wait on the main thread would never end. A wait on another thread relies on the main
        // thread to keep calling Update.
        if (Thread::CurrentThreadIsMainThread())
            Update(false);
        if (progress != nullptr)
        {
            size_t count;
            {
                Mutex::AutoLock lock(m_LinkQueueLock);
                count = m_LinkQueue.size();
            }
            // Progress grows by the number of materials that left the link queue since the last
            // pass. Starting from zero with 4 queued, a drop to 3 gives done 1 of 4, a quarter of
            // the scale. The counts become floats before the subtraction because the queue may
            // grow, and an unsigned difference would wrap.
            progress->done = std::min(progress->done + (float(startCount) - float(count)), progress->total);
            if (progress->output != nullptr)
                *progress->output = progress->total == 0.0f ? 1.0f : progress->done * progress->scale / progress->total;
            startCount = count;
        }
        Thread::Sleep(kSubstancePollInterval);
    }
    // An idle queue at once still reports its progress.
    if (progress != nullptr && progress->output != nullptr && progress->total == 0.0f)
        *progress->output = 1.0f;
    __atomic_store_n(&m_Waiting, false, __ATOMIC_RELEASE);
}

// Puts the value where the next computation will find it: in the material itself when it has no
// handle, was removed or awaits linking, otherwise in its queued or staged job. Inputs are keyed
// by name, so setting one twice keeps the later value. A new job is only staged; QueueSubstance
// must take it before the next Update, which drops it. A job already computing is not changed.
void SubstanceSystem::QueueInput(ProceduralMaterial* material, const std::string& name, const SubstanceValue& value)
{
    if (material->IsFlagSet(ProceduralMaterial::kFlagBroken))
        return;
    // A removed material keeps its values but stays out of the queues (see QueueSubstance).
    if (material->GetSubstanceHandle() == nullptr || material->IsFlagSet(ProceduralMaterial::kFlagRemoved))
    {
        material->SetInputValue(name, value);
        return;
    }
    {
        Mutex::AutoLock lock(m_QueuedLock);
        for (SubstanceJob* job : m_QueuedJobs)
            if (job->material == material)
            {
                job->inputs[name] = value;
                return;
            }
    }
    {
        Mutex::AutoLock lock(m_StagingLock);
        for (SubstanceJob* job : m_StagingJobs)
            if (job->material == material)
            {
                job->inputs[name] = value;
                return;
            }
    }
    bool waitingForLink;
    {
        Mutex::AutoLock lock(m_LinkQueueLock);
        waitingForLink = std::find(m_LinkQueue.begin(), m_LinkQueue.end(), material) != m_LinkQueue.end();
    }
    // A material can have a handle and still be listed, since ProcessLinkQueue removes the entry
    // only after linking.
    if (waitingForLink)
    {
        material->SetInputValue(name, value);
        return;
    }
    SubstanceJob* job = new SubstanceJob;
    job->material = material;
    job->inputs[name] = value;
    Mutex::AutoLock lock(m_StagingLock);
    m_StagingJobs.push_back(job);
}

void SubstanceSystem::QueueSubstance(ProceduralMaterial* material)
{
    // A material removed from the system (one of its textures was destroyed) is not taken in again: its
    // own destruction skips the removal then, and would leave a job or queue entry behind.
    if (material->IsFlagSet(ProceduralMaterial::kFlagBroken | ProceduralMaterial::kFlagRemoved))
        return;
    // A linked material needs one queued job at most. An existing one is enough, because
    // QueueInput merges later values into it.
    if (material->GetSubstanceHandle() != nullptr)
    {
        {
            Mutex::AutoLock lock(m_QueuedLock);
            for (SubstanceJob* job : m_QueuedJobs)
                if (job->material == material)
                    return;
        }
        {
            Mutex::AutoLock staging(m_StagingLock);
            for (auto it = m_StagingJobs.begin(); it != m_StagingJobs.end(); ++it)
                if ((*it)->material == material)
                {
                    // The staged job moves with its collected inputs, and holding both locks hides
                    // the gap between the lists. Any code that nests these two locks must take
                    // staging first.
                    Mutex::AutoLock queued(m_QueuedLock);
                    m_QueuedJobs.push_back(*it);
                    m_StagingJobs.erase(it);
                    return;
                }
        }
        // A job without inputs computes the material with the values it already holds.
        SubstanceJob* job = new SubstanceJob;
        job->material = material;
        Mutex::AutoLock lock(m_QueuedLock);
        m_QueuedJobs.push_back(job);
        return;
    }
    // Records that a computation was asked for, since ProcessLinkQueue would otherwise only link a
    // material with these loading behaviors.
    if (IsPlayMode() && (material->GetLoadingBehavior() == 0 || material->GetLoadingBehavior() == 5))
        material->SetFlags(material->GetFlags() | ProceduralMaterial::kFlagGenerateAfterLink);
    QueueLoading(material);
}

void SubstanceSystem::QueueLoading(ProceduralMaterial* material)
{
    if (material->IsFlagSet(ProceduralMaterial::kFlagBroken | ProceduralMaterial::kFlagRemoved) ||
        material->GetSubstanceHandle() != nullptr)
        return;
    {
        Mutex::AutoLock lock(m_StagingLock);
        for (auto it = m_StagingJobs.begin(); it != m_StagingJobs.end(); ++it)
            if ((*it)->material == material)
            {
                // The staged values move into the material before the job is destroyed; otherwise
                // they would be lost, as the link queue carries no inputs.
                for (const auto& [name, value] : (*it)->inputs)
                    material->SetInputValue(name, value);
                DestroyJob(*it);
                m_StagingJobs.erase(it);
                break;
            }
    }
    Mutex::AutoLock lock(m_LinkQueueLock);
    if (std::find(m_LinkQueue.begin(), m_LinkQueue.end(), material) == m_LinkQueue.end())
        m_LinkQueue.push_back(material);
}

void SubstanceSystem::RegisterAnimated(ProceduralMaterial* material)
{
    if (!material->IsFlagSet(ProceduralMaterial::kFlagAnimated) || material->IsFlagSet(ProceduralMaterial::kFlagRemoved))
        return;
    Mutex::AutoLock lock(m_AnimatedLock);
    // Registering twice leaves one entry, so Update advances the material once per pass.
    if (std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), material) == m_AnimatedMaterials.end())
        m_AnimatedMaterials.push_back(material);
}

// The caller must hold the lock of the list. The job is destroyed through the iterator before
// erase invalidates it, and erase returns the next position.
template<class Predicate>
void SubstanceSystem::RemoveJobs(std::list<SubstanceJob*>& jobs, Predicate matches)
{
    for (auto it = jobs.begin(); it != jobs.end();)
        if (matches((*it)->material))
        {
            DestroyJob(*it);
            it = jobs.erase(it);
        }
        else
            ++it;
}

// The first predicate picks what is removed from the lists, the second whose computation must end
// first. The sweep follows the path of a job, so one that moves on is caught at the next stage.
// The worker must not call this for its own job: m_CurrentJob is cleared only at the end of
// WorkerStep, so the wait would not end.
template<class Predicate, class WaitPredicate>
void SubstanceSystem::RemoveMaterials(Predicate matches, WaitPredicate computing)
{
    {
        Mutex::AutoLock animated(m_AnimatedLock);
        m_AnimatedMaterials.erase(std::remove_if(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), matches),
                                  m_AnimatedMaterials.end());
        // Waits for a running link batch to finish. Jobs that batch queued are then caught by the
        // sweep of the queued list below.
        Mutex::AutoLock linking(m_LinkingLock);
        Mutex::AutoLock linkQueue(m_LinkQueueLock);
        m_LinkQueue.erase(std::remove_if(m_LinkQueue.begin(), m_LinkQueue.end(), matches), m_LinkQueue.end());
    }
    {
        Mutex::AutoLock lock(m_QueuedLock);
        RemoveJobs(m_QueuedJobs, matches);
    }
    // A staged job would otherwise keep a pointer to the freed material until the next frame.
    {
        Mutex::AutoLock lock(m_StagingLock);
        RemoveJobs(m_StagingJobs, matches);
    }
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_CurrentLock);
            if (m_CurrentJob == nullptr || !computing(m_CurrentJob->material))
                break;
        }
        Thread::Sleep(kSubstancePollInterval);
    }
    {
        // Every computed job of the material: a later one would upload into freed textures.
        Mutex::AutoLock lock(m_ComputedLock);
        RemoveJobs(m_ComputedJobs, matches);
    }
    // UpdateMemoryBudget looks at this material again on the next job, so the pointer must not
    // outlive it.
    Mutex::AutoLock lock(m_BudgetLock);
    if (m_BoostedMaterial != nullptr && matches(m_BoostedMaterial))
        m_BoostedMaterial = nullptr;
}

void SubstanceSystem::NotifySubstanceDestruction(ProceduralMaterial* material)
{
    if (material->IsFlagSet(ProceduralMaterial::kFlagRemoved))
        return;
    SubstanceLinkedData* const linked = material->GetLinkedData();
    // The wait also covers another material computing on the same linked handle.
    RemoveMaterials([material](ProceduralMaterial* other) { return other == material; },
                    [material, linked](ProceduralMaterial* other) {
                        // Unlinked materials all have null linked data; without the null test,
                        // removing one of them would wait for any other unlinked one.
                        return other == material || (linked != nullptr && other->GetLinkedData() == linked);
                    });
    // Set last, once no list refers to the material. Later calls, such as one for each of its
    // textures, then return at once, and the queue methods refuse it.
    material->SetFlags(material->GetFlags() | ProceduralMaterial::kFlagRemoved);
}

void SubstanceSystem::NotifyTextureDestruction(ProceduralTexture* texture)
{
    // The whole owner is removed for a single texture, because the outputs of its jobs are keyed
    // by texture pointers.
    if (texture->GetOwner() != nullptr)
        NotifySubstanceDestruction(texture->GetOwner());
}

void SubstanceSystem::NotifyPackageDestruction(SubstanceArchive* archive)
{
    auto matches = [archive](ProceduralMaterial* material) { return material->GetPackage() == archive; };
    // Unlike the removal of a single material, this sets no kFlagRemoved, so the materials can be
    // queued again afterwards.
    RemoveMaterials(matches, matches);
}

ProceduralMaterial* SubstanceSystem::GetCurrentJobMaterial()
{
    Mutex::AutoLock lock(m_CurrentLock);
    return m_CurrentJob != nullptr ? m_CurrentJob->material : nullptr;
}

void SubstanceSystem::FillResourceRecord(int processorUsage, int cpuCount, SubstanceResourceRecord& record)
{
    std::memset(&record, 0, sizeof(record));
    // For 8 processors half is 4: with usage 2, entries 0 to 3 get 9 and entries 4 to 31 get 1.
    // Usage 1 gives 9 to entry 0 alone, and other settings give 9 throughout. The lower bound of 1
    // keeps entry 0 at 9 on a single processor.
    int half = cpuCount < 1 ? 0 : cpuCount / 2;
    half = std::max(half, 1);
    for (int i = 0; i < 32; ++i)
        record.processorUsage[i] = ((processorUsage == 2 && i >= half) || (processorUsage == 1 && i > 0)) ? 1 : 9;
}

uint64_t SubstanceSystem::BudgetForStep(int step, bool boost)
{
    switch (step)
    {
    case 0: return 64 * kMiB;
    case 1: return 128 * kMiB;
    case 2: return 256 * kMiB;
    case 3: return 0;
    default: return boost ? 64 * kMiB : 1;
    }
}

void SubstanceSystem::UpdateMemoryBudget()
{
    ProceduralMaterial* material = GetCurrentJobMaterial();
    if (material == nullptr)
        return;
    Mutex::AutoLock lock(m_BudgetLock);
    // The previously boosted material drops back to its cache size budget before another handle is
    // raised. If both share a handle the drop is skipped, as the boost below sets that handle
    // anyway.
    if (m_BoostedMaterial != nullptr && m_BoostedMaterial->GetSubstanceHandle() != material->GetSubstanceHandle())
        ApplyMemoryBudget(m_BoostedMaterial, false, false);
    m_BoostedMaterial = material;
    ApplyMemoryBudget(material, true, false);
}

void SubstanceSystem::ApplyMemoryBudget(ProceduralMaterial* material, bool boost, bool raiseStep)
{
    SubstanceHandle* handle = material->GetSubstanceHandle();
    if (handle == nullptr)
        return;
    SubstanceResourceRecord record;
    FillResourceRecord(m_ProcessorUsage, GetCpuCount(), record);
    // The step rises before the budget is looked up, so a raise from step 0 asks for 128 MiB
    // rather than 64 MiB again.
    if (raiseStep)
        material->SetBudgetStep(material->GetBudgetStep() + 1);
    // A boost reads the table by the material's budget step; without one, its cache size is the
    // index.
    record.budget = boost ? BudgetForStep(material->GetBudgetStep(), true) : BudgetForStep(material->GetCacheSize(), false);
    if (substanceHandlePushOptions(handle, 0, &record, nullptr, 0) != kSubstanceOK)
        ReportError("Failed to set substance memory budget", __LINE__, material->GetInstanceID());
    // A raise comes from OnRaiseMemoryBudget, already inside the kit's compute call, so no second
    // compute is started there.
    if (!raiseStep && substanceHandleCompute(handle, 0) != kSubstanceOK)
        ReportError("Failed to update substance memory budget", __LINE__, material->GetInstanceID());
}

// Replaces the whole map without freeing pixels held by the old one, so it belongs before the
// first output is delivered.
void SubstanceSystem::SetCurrentJobOutputs(const SubstanceOutputs& outputs)
{
    Mutex::AutoLock lock(m_CurrentLock);
    if (m_CurrentJob != nullptr)
        m_CurrentJob->outputs = outputs;
}

size_t SubstanceSystem::CountComputedJobs()
{
    Mutex::AutoLock lock(m_ComputedLock);
    return m_ComputedJobs.size();
}

size_t SubstanceSystem::CountQueuedJobs()
{
    Mutex::AutoLock lock(m_QueuedLock);
    return m_QueuedJobs.size();
}

size_t SubstanceSystem::CountStagingJobs()
{
    Mutex::AutoLock lock(m_StagingLock);
    return m_StagingJobs.size();
}

// Takes ownership: Update, a removal or the destructor will delete the job, so it must have been
// created with new.
void SubstanceSystem::AddComputedJob(SubstanceJob* job)
{
    Mutex::AutoLock lock(m_ComputedLock);
    m_ComputedJobs.push_back(job);
}

// The kit calls these on the worker, inside its compute call, so the current job is stable.
void SubstanceSystem::OnOutputCompleted(SubstanceHandle* handle, unsigned outputIndex)
{
    SubstanceSystem* system = gSubstanceSystem;
    if (system == nullptr || system->m_CurrentJob == nullptr)
        return;
    SubstanceOutputDesc description;
    if (substanceHandleGetOutputDesc(handle, outputIndex, &description) != kSubstanceOK)
        return;
    // The UID leads to the texture through the routes of the current job; an output without a
    // route is ignored.
    auto routed = system->m_OutputTextures.find(description.uid);
    if (routed == system->m_OutputTextures.end())
        return;
    ProceduralTexture* texture = routed->second;
    if (uint32_t(texture->GetSubstanceTextureUID()) != description.uid)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Received Substance output %08x with no associated texture", description.uid);
        ReportWarning(message, __LINE__);
        return;
    }
    ProceduralMaterial* material = system->m_CurrentJob->material;
    SubstanceOutputData& output = system->m_CurrentJob->outputs[texture];
    // A second delivery of one output replaces the first.
    FreeWithLabel(output.pixels, kMemSubstance);
    // The old pixel pointer was just freed, so the record is reset before the kit fills it.
    output = SubstanceOutputData{};
    if (substanceHandleGetOutputs(material->GetSubstanceHandle(), kSubstanceOutputsByUID, description.uid, 1, &output) !=
        kSubstanceOK)
    {
        ReportError("Failed to retrieve substance texture data", __LINE__, material->GetInstanceID());
        // Without this the entry would stay in the job and Update would upload an output that was
        // never fetched.
        system->m_CurrentJob->outputs.erase(texture);
    }
}

void SubstanceSystem::OnRaiseMemoryBudget(SubstanceHandle*, uint64_t*, uint64_t)
{
    SubstanceSystem* system = gSubstanceSystem;
    if (system == nullptr || system->m_CurrentJob == nullptr)
        return;
    ProceduralMaterial* material = system->m_CurrentJob->material;
    // Starting at step 0, successive requests go to 128 MiB, 256 MiB and then 0, which is no
    // limit. At step 3 there is nothing left to raise.
    if (material->GetBudgetStep() != 3)
        system->ApplyMemoryBudget(material, true, true);
}

void* SubstanceSystem::OnMalloc(size_t size, size_t alignment)
{
    // Failure is reported and passed to the kit as null. The label must match the one in OnFree
    // and FreeSubstanceOutputs, which release this memory.
    void* memory = AllocateWithLabel(size, int(alignment), kMemSubstance, kAllocateMayFail, "", 0);
    if (memory == nullptr)
        ReportError("Could not allocate memory in OnMalloc (SubstanceSystem)", __LINE__);
    return memory;
}

void SubstanceSystem::OnFree(void* memory)
{
    FreeWithLabel(memory, kMemSubstance);
}

void SubstanceSystem::OnInputImage(SubstanceHandle*, unsigned inputIndex, SubstanceImageDescription* image)
{
    SubstanceSystem* system = gSubstanceSystem;
    if (system == nullptr || system->m_CurrentJob == nullptr)
        return;
    ApplyTextureInput(system->m_CurrentJob->material, inputIndex, image);
}

void* SubstanceSystem::OnPassThrough(void* value)
{
    return value;
}
