/*
 * Gives two components a common set of triggers and a similar life: Start settles what to play,
 * OnEnable and OnDisable join and leave a toggle's change list, and the handlers turn a matching
 * event into a call of Play. UIPlayAnimation leaves the running to a driver, UIPlayTween counts
 * its tweens until the last one ends. Both then run onFinished and, if still set, send
 * callWhenFinished to eventReceiver.
 */
#pragma once

// Components that start something when their object gets one of the event camera's notifications or its
// toggle changes: an animation through the kit's animation driver, or every tween of one group.

#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Engine/Animation/Animator.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Tween/ActiveAnimation.h"

namespace Kiru
{
class UITween;

// The notification that plays a trigger; Hover, Press and Select play forward on true, backward on false.
enum class PlayTrigger : int32_t
{
    Click = 0,
    Hover = 1,
    Press = 2,
    HoverTrue = 3,
    HoverFalse = 4,
    PressTrue = 5,
    PressFalse = 6,
    Activate = 7,
    ActivateTrue = 8,
    ActivateFalse = 9,
    DoubleClick = 10,
    Select = 11,
    SelectTrue = 12,
    SelectFalse = 13,
};

class UIPlayAnimation : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIPlayAnimation)
public:
    VornaEngine::Animation* target;
    VornaEngine::Animator* animator;
    dorvan::String* clipName;
    PlayTrigger trigger;
    Direction playDirection;
    bool resetOnPlay;
    bool clearSelection;
    EnableCondition ifInactiveOnPlay;
    DisableCondition deactivateWhenFinished;
    EventDelegate::EntryList* onFinished;
    VornaEngine::GameObject* eventReceiver;
    dorvan::String* callWhenFinished;
    bool m_Started;
    // The last direction played with onlyIfDifferent; a request for the same one is skipped.
    bool m_Activated;
    bool m_HighlightWhileDragging;

    static UIPlayAnimation* s_Current;

    void Ctor();
    void Awake();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnClick();
    void OnDoubleClick();
    void OnSelect(bool isSelected);
    void OnToggle();
    void OnDragOver();
    void OnDragOut();
    void OnDrop(VornaEngine::GameObject* go);
    // This form skips repeats: a second Play(true) in a row does nothing.
    void Play(bool forward) { Play(forward, true); }
    void Play(bool forward, bool onlyIfDifferent);
    void OnFinished();

private:
    // For these two triggers the on state lasts until its opposite event, so their handlers skip
    // repeats and react to drags.
    bool DualState() const { return trigger == PlayTrigger::Hover || trigger == PlayTrigger::Press; }
};

class UIPlayTween : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIPlayTween)
public:
    VornaEngine::GameObject* tweenTarget;
    int32_t tweenGroup;
    PlayTrigger trigger;
    Direction playDirection;
    bool resetOnPlay;
    bool resetIfDisabled;
    EnableCondition ifInactiveOnPlay;
    DisableCondition deactivateWhenFinished;
    bool includeChildren;
    EventDelegate::EntryList* onFinished;
    VornaEngine::GameObject* eventReceiver;
    dorvan::String* callWhenFinished;
    // The tweens found by the last Play, of all groups; null tells Update that there is nothing to
    // watch.
    dorvan::Array<UITween*>* m_Tweens;
    bool m_Started;
    // Tweens started by the last Play that have not reported their end; the finish is announced
    // when it reaches 0.
    int32_t m_ActiveCount;
    // Tells OnDragOut that there is a forward play to undo.
    bool m_Activated;

    static UIPlayTween* s_Current;

    void Ctor();
    void Awake();
    void Start();
    void OnEnable();
    void OnDisable();
    void Update();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnClick();
    void OnDoubleClick();
    void OnSelect(bool isSelected);
    void OnToggle();
    void OnDragOver();
    void OnDragOut();
    void Play(bool forward);
    void OnFinished();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::PlayTrigger)
