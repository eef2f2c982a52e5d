#pragma once

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Animation/binding/LegacyCurveBinding.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Player/Behaviour.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationClip;
class Renderer;
class Transform;

// The legacy animation component: plays the legacy clips of its list by name on the hierarchy below its
// game object. It owns one AnimationState per clip (built on first need) and one per queued play,
// advances them once per frame (or per fixed step with m_AnimatePhysics), fades and queues them, fires
// their clips' events and blends their curves into transforms and properties. The LegacyAnimationManager
// drives it; with culling type 1 it is driven only while a renderer of its hierarchy is visible.
class Animation : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Animation)

    // Play modes: 0 stops the other states of the layer, 4 those of all layers, 1 queues.
    enum PlayMode
    {
        kStopSameLayer = 0,
        kQueue = 1,
        kStopAll = 4
    };
    enum CullingType
    {
        kAlwaysAnimate = 0,
        kBasedOnRenderers = 1
    };
    // Component dirty bits.
    enum
    {
        kRebindDirty = 1,
        kResortDirty = 2
    };
    static constexpr int kMaxActiveStates = 32;

    struct QueuedPlay
    {
        int playMode = 0;
        float fadeLength = 0.0f;
        AnimationState* clone = nullptr;  // owned by the state list
    };

    explicit Animation(MemoryLabel label);
    ~Animation() override;

    void PostLoad(int awakeMode) override;
    int GetClassID() const override { return kClassID; }
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // States.
    void BuildStatesIfNeeded();
    AnimationState* GetState(const std::string& name);
    AnimationState* GetStateByClip(const AnimationClip* clip);
    int GetStateCount();
    AnimationState* GetStateAt(int index);
    // Always true, also when no state has the name (which is reported).
    bool Play(const std::string& name, int playMode);
    void PlayState(AnimationState& state, int playMode);
    bool PlayDefault(int playMode);
    void CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool clearQueue);
    AnimationState* QueueState(AnimationState& state, bool playNow, int playMode, float fadeLength);
    bool IsPlaying(const std::string& name);
    bool IsAnyStatePlaying() const;
    void StopAllAndClearQueue();

    // Applies the states' current times and weights without advancing them.
    void Sample();
    // The per-update step at the time manager's time (seconds).
    void UpdateAnimation(double time);

    // Culling.
    void SetVisible(bool visible);
    void SetupCulling();
    void OnRendererEvent(Renderer& renderer, int eventKind);
    bool IsVisible() const { return m_Visible; }

    // Serialized settings.
    void SetClips(const std::vector<PPtr<AnimationClip>>& clips) { m_Animations = clips; }
    const std::vector<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    void SetDefaultClip(PPtr<AnimationClip> clip) { m_Animation = clip; }
    PPtr<AnimationClip> GetDefaultClip() const { return m_Animation; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetAnimatePhysics(bool physics);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetCullingType(int type);
    int GetCullingType() const { return m_CullingType; }

    // What the binding and blend keep (for inspection).
    const std::vector<CurveTarget>& GetCurveTargets() const { return m_CurveTargets; }
    const std::vector<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    int GetChannelMask() const { return m_ChannelMask; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    const std::vector<Renderer*>& GetWatchedRenderers() const { return m_WatchedRenderers; }
    size_t GetQueueLength() const { return m_Queue.size(); }
    IntrusiveListNode<Animation>& ManagerNode() { return m_ManagerNode; }
    // Set when the last blend fell back to the unmasked form (more than 32 taking part).
    bool LastBlendUsedAllStates() const { return m_LastBlendAllStates; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    AnimationState* CloneStateForQueue(AnimationState& state);
    bool ContainsState(const AnimationState& state) const;
    void ReportNotAttached(const AnimationState& state);
    void ProcessQueue(bool& needsBlend);
    void DeleteStateAt(size_t index);
    void ReleaseCulling();
    bool AnyWatchedRendererVisible() const;
    static void RendererEventCallback(void* userData, Object* sender, int eventKind);

    // Blending (AnimationBlend.cpp).
    void Blend();
    void ValidateCurveTargets();
    void RebuildCurveTargets();
    void SortStates();
    bool UpdateActiveStates();
    void BlendActiveStates();
    void BlendAllStates();
    void ApplyAdditiveStates();
    void NotifyAffectedTransforms();
    void WriteBlendedTarget(CurveTarget& target, size_t index, AnimationState* const* states,
                            const float* weights, size_t count, bool requireWeight, Object*& pending);

    int m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_Visible = false;
    int m_CullingType = kAlwaysAnimate;
    std::vector<Transform*> m_AffectedTransforms;
    int m_ChannelMask = 0;
    std::vector<Renderer*> m_WatchedRenderers;
    std::vector<CurveTarget> m_CurveTargets;
    // The distinct objects the targets write, checked against the live objects before each blend.
    std::vector<std::pair<int32_t, Object*>> m_BoundObjects;
    std::vector<AnimationState*> m_States;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int m_ActiveStateCount = 0;
    int m_DirtyFlags = 0;
    IntrusiveListNode<Animation> m_ManagerNode{this};
    std::vector<int> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    std::vector<QueuedPlay> m_Queue;
    // Re-entrancy: event handlers run inside the state walk; a nested update is skipped and states are
    // neither re-sorted nor deleted until the walk is over.
    bool m_InStateWalk = false;
    bool m_LastBlendAllStates = false;
};

// The two update lists of legacy animation components: the frame list (walked after the Update
// behaviours) and the physics list (walked in every fixed step).
class LegacyAnimationManager
{
public:
    // Walks the physics list inside a fixed step and the frame list otherwise.
    void Update();
    IntrusiveList<Animation>& GetFrameList() { return m_FrameList; }
    IntrusiveList<Animation>& GetPhysicsList() { return m_PhysicsList; }

private:
    IntrusiveList<Animation> m_FrameList;
    IntrusiveList<Animation> m_PhysicsList;
};
// Null outside the Animation class's initialise and clean-up hooks.
LegacyAnimationManager* GetLegacyAnimationManager();
