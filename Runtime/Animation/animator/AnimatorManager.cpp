/*
 * Keeps the frame and fixed-step lists of animators and drives them from four player-loop hooks, a
 * prepare and an evaluate hook for each list. Each hook checks the time step, copies its list and
 * hands it to UpdateAnimators, which alternates parallel job batches with steps on the calling
 * thread. RunBatch waits for its jobs, so a batch sees the finished results of the one before.
 * Every animator stores its own index in each list, which makes removal constant time, and those
 * indices must match the lists at all times.
 */
#include "Runtime/Animation/animator/AnimatorManager.h"

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Time/TimeManager.h"

#include <cmath>
#include <unordered_map>

namespace animatormanager
{
// Cleanup deletes the manager through this final type, because the destructor of AnimatorManager
// is protected and not virtual.
class ManagerInstance final : public AnimatorManager
{
};

ManagerInstance* gAnimatorManager = nullptr;
// The binding generation the shared-transform flags were computed for.
uint64_t gSharedFlagsGeneration = 0;

void PrepareFixedHook()
{
    if (gAnimatorManager != nullptr)
        gAnimatorManager->PrepareFixed();
}
void EvaluateFixedHook()
{
    if (gAnimatorManager != nullptr)
        gAnimatorManager->EvaluateFixed();
}
void PrepareHook()
{
    if (gAnimatorManager != nullptr)
        gAnimatorManager->Prepare();
}
void EvaluateHook()
{
    if (gAnimatorManager != nullptr)
        gAnimatorManager->Evaluate();
}

typedef void (Animator::*AnimatorStep)();

// The job scheduler takes a plain function with a void pointer. Making the step a template
// argument bakes it into that function, so the animator is the only data a job needs.
template<AnimatorStep Step>
void* RunStep(void* userData)
{
    (static_cast<Animator*>(userData)->*Step)();
    return nullptr;
}

struct SharedBatch
{
    const std::vector<Animator*>* animators;
    AnimatorStep step;
};

void* RunSharedBatch(void* userData)
{
    const SharedBatch& batch = *static_cast<const SharedBatch*>(userData);
    // Running in list order on one thread means that, where two animators write the same
    // transform, the later one in the list wins on every run.
    for (Animator* animator : *batch.animators)
        if (animator->HasControllerMemory())
            (animator->*batch.step)();
    return nullptr;
}

// One job per animator with a controller memory; jobs run in parallel, the batch is waited for.
// Animators that share written transforms run together in one job in list order (write batches only).
template<AnimatorStep Step>
void RunBatch(const std::vector<Animator*>& animators, bool separateShared)
{
    if (animators.empty())
        return;
    std::vector<Animator*> shared;
    JobScheduler* scheduler = GetJobScheduler();
    // The group is sized for one job per animator plus the shared batch. A value of -1 stands for
    // having no group, and every step then runs on the calling thread.
    const JobScheduler::JobGroupID group = scheduler != nullptr ? scheduler->BeginGroup(static_cast<int>(animators.size()) + 1) : -1;
    for (Animator* animator : animators)
    {
        if (!animator->HasControllerMemory())
            continue;
        if (separateShared && animator->SharesWrittenTransforms())
        {
            shared.push_back(animator);
            continue;
        }
        // A refused job is run right here, so no animator misses its step.
        if (group < 0 || !scheduler->SubmitJob(group, &RunStep<Step>, animator, nullptr))
            (animator->*Step)();
    }
    SharedBatch batch{&shared, Step};
    // Submitted only after the loop, when the vector no longer changes. The job reads both batch
    // and shared from this stack frame, so the function must not return before WaitForGroup.
    if (!shared.empty() && (group < 0 || !scheduler->SubmitJob(group, &RunSharedBatch, &batch, nullptr)))
        RunSharedBatch(&batch);
    if (group >= 0)
        scheduler->WaitForGroup(group);
}

// Marks the animators of both lists whose written transforms overlap; recomputed only when bindings
// changed since the last time.
void UpdateSharedFlags(const AnimatorManager& manager)
{
    const uint64_t generation = AnimatorBindings::GetBindingGeneration();
    if (generation == gSharedFlagsGeneration)
        return;
    gSharedFlagsGeneration = generation;
    std::unordered_map<Transform*, Animator*> owners;
    std::vector<Transform*> transforms;
    // All flags are cleared in a pass of their own. Clearing inside the marking loop would wipe a
    // mark that an earlier animator had just put on a later one.
    for (const std::vector<Animator*>* list : {&manager.GetFrameList(), &manager.GetFixedList()})
        for (Animator* animator : *list)
            animator->SetSharesWrittenTransforms(false);
    for (const std::vector<Animator*>* list : {&manager.GetFrameList(), &manager.GetFixedList()})
        for (Animator* animator : *list)
        {
            transforms.clear();
            const AnimatorEvaluationSet& set = animator->GetEvaluationSet();
            AnimatorBindings::CollectWrittenTransforms(set.genericBindings, set.transformBindings, transforms);
            for (Transform* transform : transforms)
            {
                auto inserted = owners.emplace(transform, animator);
                // The map keeps the first animator seen for each transform. If A and B both write
                // T, A is stored, B's emplace fails and finds A, and both are marked. The
                // comparison with animator skips a transform that one animator lists twice.
                if (!inserted.second && inserted.first->second != animator)
                {
                    inserted.first->second->SetSharesWrittenTransforms(true);
                    animator->SetSharesWrittenTransforms(true);
                }
            }
        }
}

float DeltaTimeFor(const Animator& animator, float deltaTime, float unscaledDeltaTime)
{
    // Outside play mode, animators in the unscaled mode take deltaTime as well.
    return animator.GetUpdateMode() == Animator::UpdateModeUnscaled && IsPlayMode() ? unscaledDeltaTime : deltaTime;
}

void UpdateList(const std::vector<Animator*>& list, bool prepare, bool evaluate, float deltaTime, float unscaledDeltaTime)
{
    // A copy: events and scripts may change the manager's lists during the phase.
    const std::vector<Animator*> animators(list);
    UpdateAnimators(animators.data(), animators.size(), prepare, evaluate, deltaTime, unscaledDeltaTime);
}
}  // namespace animatormanager

AnimatorManager* GetAnimatorManager()
{
    return animatormanager::gAnimatorManager;
}

void AnimatorManager::Initialize()
{
    // A second call keeps the existing manager and its lists and only installs the hooks again.
    if (animatormanager::gAnimatorManager == nullptr)
        animatormanager::gAnimatorManager = new animatormanager::ManagerInstance();
    gPlayerLoopHooks.AnimatorFixedUpdateBegin.Install(&animatormanager::PrepareFixedHook);
    gPlayerLoopHooks.AnimatorFixedUpdateEnd.Install(&animatormanager::EvaluateFixedHook);
    gPlayerLoopHooks.AnimatorUpdateBegin.Install(&animatormanager::PrepareHook);
    gPlayerLoopHooks.AnimatorUpdateEnd.Install(&animatormanager::EvaluateHook);
}

void AnimatorManager::Cleanup()
{
    // The hooks go first, so the player loop no longer calls into a manager that is about to be
    // deleted.
    gPlayerLoopHooks.AnimatorFixedUpdateBegin.Install(nullptr);
    gPlayerLoopHooks.AnimatorFixedUpdateEnd.Install(nullptr);
    gPlayerLoopHooks.AnimatorUpdateBegin.Install(nullptr);
    gPlayerLoopHooks.AnimatorUpdateEnd.Install(nullptr);
    if (animatormanager::ManagerInstance* manager = animatormanager::gAnimatorManager)
    {
        for (std::vector<Animator*>* list : {&manager->m_FrameList, &manager->m_FixedList})
            for (Animator* animator : *list)
            {
                // The animators outlive the manager. With an index left over, AddAnimator on a
                // later manager would take them for listed and skip them.
                animator->FrameListIndex() = -1;
                animator->FixedListIndex() = -1;
            }
        delete manager;
        animatormanager::gAnimatorManager = nullptr;
    }
}

void AnimatorManager::AddAnimator(Animator& animator)
{
    GameObject* gameObject = animator.GetGameObjectPtr();
    if (!animator.GetEnabled() || gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !animator.HasController())
        return;
    if (animator.GetUpdateMode() == Animator::UpdateModeFixed)
    {
        // An index of -1 means not listed, so adding twice has no effect. Only the list of the
        // current update mode is checked; after a mode change the animator has to be removed
        // before it is added again.
        if (animator.FixedListIndex() != -1)
            return;
        animator.FixedListIndex() = static_cast<int32_t>(m_FixedList.size());
        m_FixedList.push_back(&animator);
    }
    else
    {
        if (animator.FrameListIndex() != -1)
            return;
        animator.FrameListIndex() = static_cast<int32_t>(m_FrameList.size());
        m_FrameList.push_back(&animator);
    }
    // Forgets the generation the flags were computed for, so that a changed list leads to new
    // flags even when no binding changed.
    animatormanager::gSharedFlagsGeneration = 0;
}

void AnimatorManager::RemoveAnimator(Animator& animator)
{
    // Both lists are searched whatever the current update mode is, since the mode may have changed
    // after the animator was added.
    struct
    {
        std::vector<Animator*>* list;
        int32_t& (Animator::*index)();
    } lists[] = {{&m_FrameList, &Animator::FrameListIndex}, {&m_FixedList, &Animator::FixedListIndex}};
    for (auto& entry : lists)
    {
        int32_t& index = (animator.*entry.index)();
        if (index == -1)
            continue;
        std::vector<Animator*>& list = *entry.list;
        if (index >= 0 && static_cast<size_t>(index) < list.size() && list[index] == &animator)
        {
            // Removing A from [A, B, C] moves C to slot 0, sets C's index to 0 and leaves [C, B].
            // If the animator is itself the last one, it is written onto itself and popped. Its
            // index may therefore be set to -1 only after this block.
            Animator* last = list.back();
            list[index] = last;
            (last->*entry.index)() = index;
            list.pop_back();
        }
        index = -1;
    }
    animator.SetSharesWrittenTransforms(false);
    animatormanager::gSharedFlagsGeneration = 0;
}

bool AnimatorManager::ShouldUpdateFrameList(float deltaTime, float unscaledDeltaTime, float timeScale)
{
    // With time scale 0 and an unscaled delta of 0.016 the list is updated, so unscaled animators
    // keep moving during a pause. With time scale 1 and a delta of 0 it is not.
    return deltaTime > 0.0f || (std::fabs(timeScale) < 1e-6f && unscaledDeltaTime > 0.0f);
}

void AnimatorManager::PrepareFixed()
{
    TimeManager* time = GetTimeManager();
    const float delta = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    // The unscaled delta is passed as 0 because animators in the fixed mode take deltaTime.
    if (!m_FixedList.empty() && delta != 0.0f)
        animatormanager::UpdateList(m_FixedList, true, false, delta, 0.0f);
}

void AnimatorManager::EvaluateFixed()
{
    TimeManager* time = GetTimeManager();
    const float delta = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    if (!m_FixedList.empty() && delta != 0.0f)
        animatormanager::UpdateList(m_FixedList, false, true, delta, 0.0f);
}

void AnimatorManager::Prepare()
{
    TimeManager* time = GetTimeManager();
    if (time == nullptr || m_FrameList.empty())
        return;
    const float unscaled = static_cast<float>(time->GetUnscaledDeltaTime());
    // Evaluate repeats this same test, so both phases of a frame follow one rule.
    if (ShouldUpdateFrameList(time->GetDeltaTime(), unscaled, time->GetTimeScale()))
        animatormanager::UpdateList(m_FrameList, true, false, time->GetDeltaTime(), unscaled);
}

void AnimatorManager::Evaluate()
{
    TimeManager* time = GetTimeManager();
    if (time == nullptr || m_FrameList.empty())
        return;
    const float unscaled = static_cast<float>(time->GetUnscaledDeltaTime());
    if (ShouldUpdateFrameList(time->GetDeltaTime(), unscaled, time->GetTimeScale()))
        animatormanager::UpdateList(m_FrameList, false, true, time->GetDeltaTime(), unscaled);
}

void UpdateAnimators(Animator* const* animators, size_t count, bool prepare, bool evaluate, float deltaTime,
                     float unscaledDeltaTime)
{
    using namespace animatormanager;
    if (prepare)
    {
        // Only animators with a working runtime enter the phase; the later steps of this block use
        // this list and not the input.
        std::vector<Animator*> a;
        a.reserve(count);
        for (size_t i = 0; i < count; ++i)
            if (animators[i]->EnsureRuntime())
                a.push_back(animators[i]);
        for (Animator* animator : a)
            animator->PrepareDeltaTime(DeltaTimeFor(*animator, deltaTime, unscaledDeltaTime));
        RunBatch<&Animator::PrepareJob>(a, false);
        // Every animator's events before any root motion.
        for (Animator* animator : a)
            if (animator->HasControllerMemory())
                animator->FireAnimationEvents();
        // The memory is checked again because an event handler may have cleared an animator's
        // runtime in the loop above.
        for (Animator* animator : a)
            if (animator->HasControllerMemory())
                animator->ApplyRootMotion();
    }
    if (!evaluate)
        return;
    // b holds the visible animators with a runtime, and h the human ones among them, which go
    // through extra stages before the common write. Invisible animators skip evaluation but were
    // still prepared.
    std::vector<Animator*> b, h;
    int layers = 0;
    for (size_t i = 0; i < count; ++i)
    {
        Animator* animator = animators[i];
        if (!animator->EnsureRuntime() || !animator->IsVisible())
            continue;
        b.push_back(animator);
        layers = std::max(layers, animator->GetLayerCount());
        sorvik::ControllerWorkspace* workspace = animator->GetEvaluationSet().avatarWorkspace->m_ControllerWorkspace;
        workspace->m_WritePending = true;
        if (animator->IsHuman())
        {
            h.push_back(animator);
            workspace->m_RetargetPending = true;
        }
    }
    // A lone animator has nobody in this call to collide with, so the flags are left as they are.
    if (GetAnimatorManager() != nullptr && count > 1)
        UpdateSharedFlags(*GetAnimatorManager());
    RunBatch<&Animator::HumanStageJob>(h, false);
    RunBatch<&Animator::RetargetJob>(h, false);
    RunBatch<&Animator::WriteOutputJob>(h, true);
    // Runs up to the largest layer count found. With animators of 1 and 3 layers there are three
    // rounds, so LayerHasIKPass is also asked about layers the first one does not have. Going
    // layer by layer lets the handlers of one layer see the pose written for the layer before.
    for (int layer = 0; layer < layers; ++layer)
    {
        for (Animator* animator : h)
        {
            if (!animator->HasControllerMemory())
                continue;
            sorvik::ControllerWorkspace* workspace = animator->GetEvaluationSet().avatarWorkspace->m_ControllerWorkspace;
            const bool ik = animator->LayerHasIKPass(layer);
            if (ik)
                animator->SendOnAnimatorIK(layer);
            // The message may have cleared the runtime.
            if (!animator->HasControllerMemory())
                continue;
            // Fetched again after the message, since a handler may have caused the runtime to be
            // rebuilt with another workspace.
            workspace = animator->GetEvaluationSet().avatarWorkspace->m_ControllerWorkspace;
            // The two batches below take all of h, so these flags are what sets apart the
            // animators with an IK pass on this layer.
            workspace->m_RetargetPending = ik;
            workspace->m_WritePending = ik;
        }
        RunBatch<&Animator::RetargetJob>(h, false);
        RunBatch<&Animator::WriteOutputJob>(h, true);
    }
    // For animators that are not human this is the first and only write batch.
    RunBatch<&Animator::WriteOutputJob>(b, true);
    // Runs on the calling thread after the last batch, when no job is working on these animators
    // any more.
    for (Animator* animator : b)
        animator->WriteBack(DeltaTimeFor(*animator, deltaTime, unscaledDeltaTime), deltaTime);
}
