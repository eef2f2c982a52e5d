#pragma once

// The kit's animation driver: plays a legacy Animation clip or an Animator state forward or backward on
// the unscaled clock (so interface animations run while the game's time scale is 0), may activate the
// object first and deactivate it once played in a chosen direction, and reports the end through an
// EventDelegate list and an older message by name. Main thread only.

#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Engine/Animation/Animator.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"

namespace Kiru
{
// The play direction shared by the kit's animation and tween triggers.
enum class Direction : int32_t
{
    Backward = -1,
    Toggle = 0,
    Forward = 1,
};

// What a play does with an inactive object.
enum class EnableCondition : int32_t
{
    StayInactive = 0,
    ActivateThenPlay = 1,
    IgnoreInactive = 2,
};

// After which direction a finished play deactivates its object; compared with Direction directly.
enum class DisableCondition : int32_t
{
    DeactivateAfterBackward = -1,
    KeepActive = 0,
    DeactivateAfterForward = 1,
};

class ActiveAnimation : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ActiveAnimation)
public:
    using Animation = VornaEngine::Animation;
    using Animator = VornaEngine::Animator;

    EventDelegate::EntryList* onFinished;
    VornaEngine::GameObject* legacyReceiver;
    dorvan::String* legacyMessage;
    Animation* m_Animation;
    Direction m_LastDirection;
    DisableCondition m_DisableCondition;
    bool m_NotifyPending;
    Animator* m_Animator;
    dorvan::String* m_ClipName;

    // The driver whose finish notifications are running.
    static ActiveAnimation* s_Current;

    void Ctor();

    float GetPlaybackTime();
    bool GetIsPlaying();

    static ActiveAnimation* Play(Animation* anim, dorvan::String* clipName, Direction playDirection,
                                 EnableCondition enableBeforePlay, DisableCondition disableCondition);
    static ActiveAnimation* Play(Animation* anim, dorvan::String* clipName, Direction playDirection)
    {
        return Play(anim, clipName, playDirection, EnableCondition::StayInactive, DisableCondition::KeepActive);
    }
    static ActiveAnimation* Play(Animation* anim, Direction playDirection)
    {
        return Play(anim, nullptr, playDirection, EnableCondition::StayInactive, DisableCondition::KeepActive);
    }
    static ActiveAnimation* Play(Animator* animator, dorvan::String* clipName, Direction playDirection,
                                 EnableCondition enableBeforePlay, DisableCondition disableCondition);
    void Play(dorvan::String* clipName, Direction playDirection);
    void Reset();
    void Finish();

    void Start();
    void Update();

private:
    // Activates the object (and refreshes its panels) as the condition asks; false when it stays inactive.
    static bool PrepareObject(VornaEngine::GameObject* go, EnableCondition enableBeforePlay);
    void SetAllStateTimes(bool toEnd);
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::Direction)
DORVAN_DECLARE_ENUM(Kiru::EnableCondition)
DORVAN_DECLARE_ENUM(Kiru::DisableCondition)
