/*
 * Plays legacy clips on a game object: it builds a state for each usable clip on first need, then
 * starts, crossfades and queues those states. A manager keeps the components to update in two
 * lists, one for fixed steps and one for frames, and the player loop's hook walks the one that
 * applies. An update advances the enabled states, deletes those marked for destruction, starts
 * queued plays that are due and then blends. A component is linked only while it is enabled,
 * active and has states, and renderer events can take it out when nothing is visible. Dirty flags
 * carry requests to rebind or resort.
 */
#include "Runtime/Animation/legacy/Animation.h"

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"
#include "Runtime/Animation/legacy/AnimationStateNetworkProvider.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <algorithm>
#include <limits>

namespace
{
// Exists from InitializeClass to CleanupClass and is null otherwise, which is why its users test
// it first.
LegacyAnimationManager* gLegacyAnimationManager = nullptr;
AnimationStateNetworkProvider* gLegacyNetworkProvider = nullptr;

double LegacyCurrentTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurrentTime() : 0.0;
}

void LegacyAnimationUpdateHook()
{
    if (gLegacyAnimationManager != nullptr)
        gLegacyAnimationManager->Update();
}
}  // namespace

LegacyAnimationManager* GetLegacyAnimationManager()
{
    return gLegacyAnimationManager;
}

void LegacyAnimationManager::Update()
{
    TimeManager* timeManager = GetTimeManager();
    const double time = timeManager != nullptr ? timeManager->GetCurrentTime() : 0.0;
    // A pass serves one list only. A component has a single node, so it can be in one list at a
    // time and is not advanced by both kinds of step.
    const bool fixedStep = timeManager != nullptr && timeManager->IsInFixedStep();
    IntrusiveList<Animation>& list = fixedStep ? m_PhysicsList : m_FrameList;
    // Each component goes back to the list just before its update: one removed before its turn is no
    // longer in the walk, and one added meanwhile waits for the next pass.
    IntrusiveList<Animation> walk;
    walk.AppendAll(list);
    while (IntrusiveListNode<Animation>* node = walk.Front())
    {
        list.PushBack(*node);
        node->GetOwner()->UpdateAnimation(time);
    }
}

Animation::Animation(MemoryLabel label) : Behaviour(label)
{
}

Animation::~Animation()
{
    // The renderers hold this object's address as callback data, so the callbacks have to go
    // before the object does.
    ReleaseCulling();
    // Queued clones are in m_States too. This loop frees them, and the queue, which only borrows
    // the pointers, is just cleared.
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    m_Queue.clear();
    m_ManagerNode.Unlink();
}

void Animation::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Animation::RegisterClass, &Animation::InitializeClass, nullptr,
                           &Animation::CleanupClass);
}

void Animation::RegisterClass()
{
    RegisterClassAfterBase<Animation, Behaviour>(&ProduceObjectOfClass<Animation>, false);
}

// Installs the global hooks through which clips, events, the player loop and the network layer
// reach this code. The manager and the provider are created only when there is none, so a repeated
// call keeps the components already linked.
void Animation::InitializeClass()
{
    AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
    gAnimationEventDispatch.Install(&DispatchAnimationEvent);
    if (gLegacyAnimationManager == nullptr)
        gLegacyAnimationManager = new LegacyAnimationManager();
    gPlayerLoopHooks.AnimationUpdate.Install(&LegacyAnimationUpdateHook);
    if (gLegacyNetworkProvider == nullptr)
        gLegacyNetworkProvider = new AnimationStateNetworkProvider();
    SetIAnimationStateNetworkProvider(gLegacyNetworkProvider);
    RegisterFieldRename(GetClassStringStatic(), "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename(GetClassStringStatic(), "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationClip::SetClipChangedCallback(nullptr);
    gAnimationEventDispatch.Install(nullptr);
    gPlayerLoopHooks.AnimationUpdate.Install(nullptr);
    if (gLegacyAnimationManager != nullptr)
    {
        // The lists are emptied before the manager is deleted, so that a component which outlives
        // it does not keep its node linked into freed memory.
        gLegacyAnimationManager->GetFrameList().Clear();
        gLegacyAnimationManager->GetPhysicsList().Clear();
        delete gLegacyAnimationManager;
        gLegacyAnimationManager = nullptr;
    }
    // The provider is withdrawn before it is deleted, so that nobody can fetch a dangling pointer.
    SetIAnimationStateNetworkProvider(nullptr);
    delete gLegacyNetworkProvider;
    gLegacyNetworkProvider = nullptr;
}

IMPLEMENT_OBJECT_TRANSFER(Animation)

template<class TransferFunction>
void Animation::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", 0x800);
    transfer.Transfer(m_Animations, "m_Animations", 0x800);
    // A remapping pass is concerned with object references, and the two clip fields above are the
    // only ones added here. The plain values below are left out of it.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 0x800);
        transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
        transfer.Align();
        transfer.Transfer(m_CullingType, "m_CullingType");
        if constexpr (TransferFunction::IsReading())
        {
            // Stored values 2 and 3 are folded into kBasedOnRenderers, so the rest of the code
            // need not test for them.
            if (m_CullingType == 2 || m_CullingType == 3)
                m_CullingType = kBasedOnRenderers;
        }
    }
}

void Animation::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    // Callbacks from an earlier load are dropped first. If there are no states yet, culling is set
    // up by BuildStatesIfNeeded instead.
    ReleaseCulling();
    if (m_CullingType == kBasedOnRenderers && !m_States.empty())
        SetupCulling();
    GameObject* gameObject = GetGameObjectPtr();
    // Any one of the bits 1, 4 and 8 is enough: mode 5 starts the default clip, while mode 2 gives
    // 2 & 13 = 0 and does not.
    if (m_PlayAutomatically && (awakeMode & (1 | 4 | 8)) != 0 && gameObject != nullptr &&
        gameObject->IsActiveInHierarchy())
        PlayDefault(kStopAll);
}

// The component stays in its update list: with its states stopped its updates do nothing until a state
// is played again.
void Animation::Deactivate(int operation)
{
    Component::Deactivate(operation);
    StopAllAndClearQueue();
    // The bindings are let go while the object is inactive. The flag records that they have to be
    // made again before they are used.
    if (!m_CurveTargets.empty())
    {
        m_CurveTargets.clear();
        m_BoundObjects.clear();
        m_DirtyFlags |= kRebindDirty;
    }
}

void Animation::AddToManager()
{
    // Unlinking first makes this call a fresh decision: a component that no longer qualifies ends
    // up in no list, and one whose physics setting changed moves to the other. SetAnimatePhysics,
    // SetCullingType and SetVisible rely on that.
    m_ManagerNode.Unlink();
    if (gLegacyAnimationManager == nullptr || !GetEnabled() || m_States.empty())
        return;
    // Visibility counts only when culling is in use; with kAlwaysAnimate a stale m_Visible has no
    // effect.
    if (m_CullingType != kAlwaysAnimate && !m_Visible)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    (m_AnimatePhysics ? gLegacyAnimationManager->GetPhysicsList() : gLegacyAnimationManager->GetFrameList())
        .PushBack(m_ManagerNode);
}

void Animation::RemoveFromManager()
{
    m_ManagerNode.Unlink();
}

void Animation::SetAnimatePhysics(bool physics)
{
    m_AnimatePhysics = physics;
    if (m_ManagerNode.IsLinked())
        AddToManager();
}

void Animation::SetCullingType(int type)
{
    m_CullingType = type;
    // SetupCulling ends in SetVisible, which relinks the component itself. The other branch has to
    // do so here, since a component culled until now may qualify again.
    if (m_CullingType == kBasedOnRenderers && !m_States.empty())
        SetupCulling();
    else
    {
        ReleaseCulling();
        if (IsAddedToManager())
            AddToManager();
    }
}

void Animation::BuildStatesIfNeeded()
{
    // Each lookup calls this, so it must cost nothing once states exist. Any state at all, a
    // queued clone included, prevents a rebuild.
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    const double now = LegacyCurrentTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        if (clip->m_AnimationType != AnimationClip::kLegacy)
        {
            const std::string message = FormatToString(
                "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(),
                GetName());
            ReportWarning(message.c_str(), __LINE__, clip->GetInstanceID());
            continue;
        }
        AnimationState* state = new AnimationState();
        // The clip's own wrap mode wins when it is set: a clip with 0 on a component with 2 gets
        // 2, a clip with 1 keeps 1.
        state->Init(clip->GetName(), clip, clip->m_WrapMode != 0 ? clip->m_WrapMode : m_WrapMode, false, now);
        m_States.push_back(state);
    }
    if (m_CullingType == kBasedOnRenderers)
        SetupCulling();
    m_DirtyFlags |= kRebindDirty;
    // AddToManager turns away a component without states, so it has to be asked again now that
    // there are some.
    if (IsAddedToManager())
        AddToManager();
}

AnimationState* Animation::GetState(const std::string& name)
{
    BuildStatesIfNeeded();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

// A queued clone shares its source's clip, so either could match; the first one in m_States is
// returned.
AnimationState* Animation::GetStateByClip(const AnimationClip* clip)
{
    BuildStatesIfNeeded();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

int Animation::GetStateCount()
{
    BuildStatesIfNeeded();
    return static_cast<int>(m_States.size());
}

AnimationState* Animation::GetStateAt(int index)
{
    BuildStatesIfNeeded();
    if (index < 0 || static_cast<size_t>(index) >= m_States.size())
        return nullptr;
    return m_States[static_cast<size_t>(index)];
}

// Compares addresses, not names: a state of another component with the same name is not contained.
bool Animation::ContainsState(const AnimationState& state) const
{
    return std::find(m_States.begin(), m_States.end(), &state) != m_States.end();
}

void Animation::ReportNotAttached(const AnimationState& state)
{
    const std::string message = FormatToString(
        "The animation state %s could not be played because it is not attached to the animation component!\nYou have "
        "to provide an animation state that is attached to the same animation component.",
        state.GetName().c_str());
    ReportError(message.c_str(), __LINE__, GetInstanceID());
}

bool Animation::Play(const std::string& name, int playMode)
{
    if (AnimationState* state = GetState(name))
        PlayState(*state, playMode);
    else
    {
        const std::string message = FormatToString(
            "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation "
            "clip with the name '%s' or call this function only for existing animations.",
            name.c_str(), name.c_str());
        ReportError(message.c_str(), __LINE__, GetInstanceID());
    }
    return true;
}

// A plain play is a crossfade of length 0 that also clears the queue. Queueing instead leaves the
// playing states alone until their layer has run out.
void Animation::PlayState(AnimationState& state, int playMode)
{
    if (playMode == kQueue)
        QueueState(state, false, kStopSameLayer, 0.0f);
    else
        CrossFadeState(state, 0.0f, playMode, true);
}

// False means either that no default clip is set or that no state uses it; only the second case is
// logged.
bool Animation::PlayDefault(int playMode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    if (AnimationState* state = GetStateByClip(clip))
    {
        PlayState(*state, playMode);
        return true;
    }
    ReportLog("Default clip could not be found in attached animations list.", __LINE__, GetInstanceID());
    return false;
}

// Brings the target to full weight and the other states of its layer to zero, or those of all
// layers when playMode has the kStopAll bit. A target on layer 0 thus leaves a state on layer 1
// alone without that bit. In a timed fade the others are not stopped here, since they still
// contribute while their weights fall.
void Animation::CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool clearQueue)
{
    if (!ContainsState(target))
    {
        ReportNotAttached(target);
        return;
    }
    // Very short fades count as none: 0.001 switches at once, 0.3 moves the weights over time.
    const bool immediate = fadeLength <= 0.001f;
    const bool allLayers = (playMode & kStopAll) != 0;
    const int layer = target.GetLayer();
    // Indexed: the list does not change here, but nothing is held across the states' own calls either.
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState& state = *m_States[i];
        if (!allLayers && state.GetLayer() != layer)
            continue;
        if (&state == &target)
        {
            state.SetEnabled(true);
            if (immediate)
                state.SetWeightNow(1.0f, false);
            else
                state.SetWeightTarget(1.0f, fadeLength, false);
            state.SetEndFadeOutLength(fadeLength);
        }
        else if (immediate)
        {
            state.Stop();
            state.SetWeightNow(0.0f, false);
        }
        else
            state.SetWeightTarget(0.0f, fadeLength, true);
    }
    // ProcessQueue passes false: it is going through m_Queue itself, and the entries still waiting
    // must survive the start of one of them.
    if (!clearQueue)
        return;
    for (size_t i = 0; i < m_Queue.size();)
    {
        AnimationState* clone = m_Queue[i].clone;
        if (allLayers || clone->GetLayer() == layer)
        {
            m_Queue.erase(m_Queue.begin() + static_cast<ptrdiff_t>(i));
            // The dropped clone is only marked, and UpdateAnimation deletes it. This code may be
            // called by a handler during that walk, where deleting a state would pull it from
            // under the loop.
            clone->Stop();
            clone->SetFlag(AnimationState::kMarkedForDestruction, true);
        }
        else
            ++i;
    }
}

AnimationState* Animation::CloneStateForQueue(AnimationState& state)
{
    AnimationState* clone = new AnimationState();
    clone->Init(state.GetName() + " - Queued Clone", state.GetClip(), state.GetWrapMode(), true, LegacyCurrentTime());
    clone->SetSourceName(state.GetName());
    clone->SetLayer(state.GetLayer());
    // A copy rather than a share of the source's curve array: the clone may outlive a rebuild of the
    // source (or the source itself, when it is a clone), and must never read a freed array.
    clone->AllocateCurves(state.GetCurveCount());
    std::copy(state.GetCurves(), state.GetCurves() + state.GetCurveCount(), clone->GetCurves());
    // UpdateAnimation merges each state's dirty bits into the component's. The clone's curves are
    // copied from its source, so the bits left by the setup above are dropped and only a resort is
    // requested.
    clone->ClearDirty();
    // From here m_States owns the clone; the queue entry and the caller's pointer only borrow it.
    m_States.push_back(clone);
    m_DirtyFlags |= kResortDirty;
    return clone;
}

AnimationState* Animation::QueueState(AnimationState& state, bool playNow, int playMode, float fadeLength)
{
    if (!ContainsState(state))
    {
        ReportNotAttached(state);
        return nullptr;
    }
    // A clone is used even when it plays at once. The source is not restarted, so a clip can be
    // crossfaded with itself.
    AnimationState* clone = CloneStateForQueue(state);
    clone->SetFlag(AnimationState::kCleanupWhenStopped, true);
    if (playNow)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(QueuedPlay{playMode, fadeLength, clone});
    return clone;
}

bool Animation::IsPlaying(const std::string& name)
{
    BuildStatesIfNeeded();
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled())
            continue;
        // A clone carries the suffixed name, so its source's name is compared too: while "Run -
        // Queued Clone" plays, asking for "Run" gives true.
        if (state->GetName() == name || (state->IsClone() && state->GetSourceName() == name))
            return true;
    }
    return false;
}

bool Animation::IsAnyStatePlaying() const
{
    for (AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

void Animation::StopAllAndClearQueue()
{
    for (size_t i = 0; i < m_States.size(); ++i)
        m_States[i]->Stop();
    // The waiting clones are in m_States and were stopped by the loop above. They are only marked
    // here, because the walk in UpdateAnimation does the deleting.
    for (QueuedPlay& entry : m_Queue)
        entry.clone->SetFlag(AnimationState::kMarkedForDestruction, true);
    m_Queue.clear();
}

// Starts each queued play whose fade is at least as long as the time left on its layer, or on all
// layers with kStopAll. With 0.5 and 0.2 seconds left the longer one counts: a fade of 0.3 waits
// until 0.3 seconds remain, a fade of 0 until nothing remains. If nothing is playing, the time
// left is 0 and the play starts at once.
void Animation::ProcessQueue(bool& needsBlend)
{
    constexpr float kForever = std::numeric_limits<float>::infinity();
    auto remainingTime = [this](int layer, bool allLayers) {
        float remaining = 0.0f;
        for (AnimationState* state : m_States)
        {
            if (!state->GetEnabled() || (!allLayers && state->GetLayer() != layer))
                continue;
            const int wrap = state->GetWrapMode();
            // Any other wrap mode has no end to wait for, so the entry stays queued until that
            // state is disabled.
            if (wrap != kWrapDefault && wrap != kWrapClamp)
                return kForever;
            remaining = std::max(remaining, static_cast<float>(state->GetRangeStop() - state->GetTime()));
        }
        return remaining;
    };
    for (size_t i = 0; i < m_Queue.size();)
    {
        // Taken by value, because the erase below would leave a reference pointing at another
        // entry.
        const QueuedPlay entry = m_Queue[i];
        const float remaining = remainingTime(entry.clone->GetLayer(), (entry.playMode & kStopAll) != 0);
        if (entry.fadeLength >= remaining)
        {
            m_Queue.erase(m_Queue.begin() + static_cast<ptrdiff_t>(i));
            // The started clone is enabled at once and so counts in the time left for the entries
            // after it. Two plays queued on one layer with no fade therefore run one after the
            // other, not together.
            CrossFadeState(*entry.clone, entry.fadeLength, entry.playMode, false);
            needsBlend = true;
        }
        else
            ++i;
    }
}

// Removes what points at the state before freeing it: its queue entries and its place in the list.
// The active states may include it as well, so they are emptied and a resort is requested to have
// them filled again.
void Animation::DeleteStateAt(size_t index)
{
    AnimationState* state = m_States[index];
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [state](const QueuedPlay& entry) { return entry.clone == state; }),
                  m_Queue.end());
    m_States.erase(m_States.begin() + static_cast<ptrdiff_t>(index));
    delete state;
    m_DirtyFlags |= kResortDirty;
    m_ActiveStateCount = 0;
    std::fill(std::begin(m_ActiveStates), std::end(m_ActiveStates), nullptr);
}

// Advances the states, then starts queued plays, then blends once for both. The order matters: the
// queue judges by the new times, and a play it starts is already part of this blend.
void Animation::UpdateAnimation(double time)
{
    // A handler of this very walk (making the component visible) must not start another one.
    if (m_InStateWalk)
        return;
    m_InStateWalk = true;
    std::vector<AnimationState*> justStopped;
    bool needsBlend = false;
    // Indexed, with the size read each time round, because handlers called from UpdateState may
    // queue a play, which appends to m_States and would invalidate an iterator.
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        // States already marked for destruction are kept out of justStopped, since the code below
        // would otherwise use a pointer that this walk has just freed.
        if (state->GetEnabled() && state->UpdateState(*this, time) && !state->IsMarkedForDestruction())
            justStopped.push_back(state);
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            needsBlend = true;
        // Taken from disabled states as well, so that a change made to a stopped state is not
        // lost.
        m_DirtyFlags |= state->TakeDirty();
        // A state marked for destruction goes where the walk finds it; one that a handler marks behind the
        // walk waits for the next update. The state now at this index is examined next.
        if (state->IsMarkedForDestruction())
            DeleteStateAt(i);
        else
            ++i;
    }
    m_InStateWalk = false;

    ProcessQueue(needsBlend);
    std::vector<AnimationState*> finalSamples;
    for (AnimationState* state : justStopped)
    {
        // A state played again since (by a handler or the queue) keeps its new play.
        if (state->GetEnabled())
            continue;
        // A state that ended is disabled and would miss the blend. A 1 second clip last shown at
        // 0.98 would then never reach its end pose, so it gets one more sample, which
        // EndFinalSample closes after the blend.
        state->BeginFinalSample();
        finalSamples.push_back(state);
        needsBlend = true;
    }
    if (needsBlend)
        Blend();
    for (AnimationState* state : finalSamples)
        state->EndFinalSample();
}

// Blends the states at the times they have now. Nothing advances, no queued play starts and no
// stopped state is deleted.
void Animation::Sample()
{
    bool any = false;
    for (AnimationState* state : m_States)
    {
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            any = true;
        m_DirtyFlags |= state->TakeDirty();
    }
    if (any)
        Blend();
}

// The user data is the component that SetupCulling registered. The cast of the sender holds
// because the callback is added to renderers only.
void Animation::RendererEventCallback(void* userData, Object* sender, int eventKind)
{
    if (sender != nullptr)
        static_cast<Animation*>(userData)->OnRendererEvent(*static_cast<Renderer*>(sender), eventKind);
}

void Animation::ReleaseCulling()
{
    // Each entry must still be alive here, which holds because OnRendererEvent drops a renderer
    // when it announces its destruction.
    for (Renderer* renderer : m_WatchedRenderers)
        renderer->RemoveEvent(&Animation::RendererEventCallback, this);
    m_WatchedRenderers.clear();
}

bool Animation::AnyWatchedRendererVisible() const
{
    for (Renderer* renderer : m_WatchedRenderers)
        if (renderer->IsVisible())
            return true;
    return false;
}

void Animation::SetupCulling()
{
    // Without this a second setup would list the same renderers twice and register the callback
    // again.
    ReleaseCulling();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    std::vector<Transform*> pending;
    if (root != nullptr)
        pending.push_back(root);
    // Walks the whole hierarchy below the component's own object with an explicit stack instead of
    // recursion. One renderer per object is watched, the one the lookup returns.
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (GameObject* owner = transform->GetGameObjectPtr())
        {
            if (Component* component = owner->FindComponentDerivedFrom(Renderer::kClassID))
            {
                Renderer* renderer = static_cast<Renderer*>(component);
                m_WatchedRenderers.push_back(renderer);
                renderer->AddEvent(&Animation::RendererEventCallback, this);
            }
        }
        // Children in reverse onto the stack, so that they come off in child order.
        for (int i = transform->GetChildCount() - 1; i >= 0; --i)
            if (Transform* child = transform->GetChild(i))
                pending.push_back(child);
    }
    // With no renderer found the component counts as invisible, and so stays out of the update
    // lists while culling is on.
    SetVisible(AnyWatchedRendererVisible());
}

void Animation::OnRendererEvent(Renderer& renderer, int eventKind)
{
    switch (eventKind)
    {
    case kObjectEventBecameVisible:
        SetVisible(true);
        break;
    case kObjectEventBecameInvisible:
        // One renderer going out of view is not enough, as another may still be seen.
        SetVisible(AnyWatchedRendererVisible());
        break;
    case kObjectEventWillDestroy:
    {
        // The renderer is removed before visibility is worked out again, so that one being
        // destroyed is not asked. The last entry fills its place, since the order of the list does
        // not matter.
        auto found = std::find(m_WatchedRenderers.begin(), m_WatchedRenderers.end(), &renderer);
        if (found != m_WatchedRenderers.end())
        {
            *found = m_WatchedRenderers.back();
            m_WatchedRenderers.pop_back();
        }
        SetVisible(AnyWatchedRendererVisible());
        break;
    }
    default:
        break;
    }
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    // Read before AddToManager, which unlinks the node even when it goes straight back in.
    const bool wasLinked = m_ManagerNode.IsLinked();
    if (IsAddedToManager())
        AddToManager();
    // A component that has just come back is updated at once, so that it does not first show the
    // pose from when it was hidden. If this happens within its own state walk, UpdateAnimation
    // returns immediately.
    if (!wasLinked && m_ManagerNode.IsLinked())
        UpdateAnimation(LegacyCurrentTime());
}
