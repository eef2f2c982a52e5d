/*
 * Turns interface notifications and toggle changes into animation or tween playback. A handler
 * compares its event with trigger and calls Play with a direction; UIPlayAnimation hands the work
 * to an ActiveAnimation, while UIPlayTween starts each tween of its group itself. The end of
 * playback comes back through OnFinished, where the static s_Current names the reporting component
 * and blocks nested reports. UIPlayTween also polls its tweens in Update, so it can deactivate the
 * target once they have stopped. Start sets m_Started, and only after that does OnEnable replay
 * the hover state.
 */
#include "Scripts/Kit/Interaction/UIPlayTriggers.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Interaction/UIToggle.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tween/UITween.h"

#include <vector>

namespace Kiru
{
namespace
{
using TriggerObject = VornaEngine::Object;

bool TriggerIs(PlayTrigger trigger, PlayTrigger what)
{
    return trigger == what;
}

// The direction a notification plays for the trigger, or 0 when it plays nothing.
int32_t TriggerTwoState(PlayTrigger trigger, bool state, PlayTrigger both, PlayTrigger onTrue, PlayTrigger onFalse)
{
    // One result tells both whether the trigger matches and which way to play. Hover gives 1 for
    // true and -1 for false; HoverTrue gives 1 for true but 0 for false; HoverFalse gives -1 for
    // false and 0 for true.
    if (TriggerIs(trigger, both) || (state && TriggerIs(trigger, onTrue)) || (!state && TriggerIs(trigger, onFalse)))
        return state ? 1 : -1;
    return 0;
}

// When onFinished has a valid entry it replaces the older receiver and method name pair, so one
// ending is not reported both ways. Without a valid entry the pair stays and OnFinished sends its
// message.
template<class T>
void TriggerDropLegacyPair(T* self)
{
    if (TriggerObject::IsAlive(self->eventReceiver) && EventDelegate::IsValid(self->onFinished))
    {
        self->eventReceiver = nullptr;
        self->callWhenFinished = nullptr;
    }
}
// On enable, a press or hover trigger starts activated when the current touch already presses or
// is over the object.
template<class T>
void TriggerActivateFromCurrentTouch(T* self)
{
    UICameraInputSource* touch = UICamera::currentSource;
    // With no current source there is nothing to compare, and m_Activated keeps the value it had.
    if (touch == nullptr)
        return;
    // trigger has a single value, so at most one of the two assignments runs; click, select and
    // toggle triggers leave m_Activated alone.
    if (TriggerIs(self->trigger, PlayTrigger::PressTrue) || TriggerIs(self->trigger, PlayTrigger::Press))
        self->m_Activated = touch->pressTarget == self->GetGameObject();
    if (TriggerIs(self->trigger, PlayTrigger::HoverTrue) || TriggerIs(self->trigger, PlayTrigger::Hover))
        self->m_Activated = touch->currentTarget == self->GetGameObject();
}
}  // namespace

// ---- play animation ----

UIPlayAnimation* UIPlayAnimation::s_Current = nullptr;

void UIPlayAnimation::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    playDirection = Direction::Forward;
    // Play reads Count() from this list without a null test, so the list has to exist from
    // construction on.
    onFinished = dorvan::New<EventDelegate::EntryList>();
}

void UIPlayAnimation::Awake()
{
    // The button's setting is copied once here; a later change on the button doesn't reach
    // OnDragOver, which reads the copy.
    UIButton* button = GetComponent<UIButton>();
    if (TriggerObject::IsAlive(button))
        m_HighlightWhileDragging = button->highlightWhileDragging;
    TriggerDropLegacyPair(this);
}

// Looks for something to play only where nothing was assigned: first an Animator on the object or
// its children, then an Animation when no live animator turned up. Whatever is chosen gets
// disabled, so it doesn't run by itself before a trigger plays it.
void UIPlayAnimation::Start()
{
    m_Started = true;
    if (!TriggerObject::IsAlive(target) && !TriggerObject::IsAlive(animator))
        animator = GetGameObject()->GetComponentInChildren<VornaEngine::Animator>();
    if (TriggerObject::IsAlive(animator))
    {
        if (animator->GetEnabled())
            animator->SetEnabled(false);
        // A live animator ends the search, so target is neither looked up nor disabled in this
        // case.
        return;
    }
    if (!TriggerObject::IsAlive(target))
        target = GetGameObject()->GetComponentInChildren<VornaEngine::Animation>();
    if (TriggerObject::IsAlive(target) && target->GetEnabled())
        target->SetEnabled(false);
}

void UIPlayAnimation::OnEnable()
{
    // On the first enabling Start hasn't run yet, so animator and target may still be unresolved;
    // later enablings bring the hover state up to date here.
    if (m_Started)
        OnHover(UICamera::IsFocusTarget(GetGameObject()));
    // Has to follow OnHover: with the Hover trigger it could set m_Activated to true first, and
    // Play(true, true) would then return without playing.
    TriggerActivateFromCurrentTouch(this);
    if (UIToggle* toggle = GetComponent<UIToggle>())
        EventDelegate::Add(toggle->onChange, EventDelegate::Callback::Bind<&UIPlayAnimation::OnToggle>(this));
}

void UIPlayAnimation::OnDisable()
{
    // Remove gets a callback bound to the same method and object as the one OnEnable added, so
    // both places must change together. Without it a disabled component would stay on the toggle's
    // list.
    if (UIToggle* toggle = GetComponent<UIToggle>())
        EventDelegate::Remove(toggle->onChange, EventDelegate::Callback::Bind<&UIPlayAnimation::OnToggle>(this));
}

void UIPlayAnimation::OnHover(bool isOver)
{
    if (!GetEnabled())
        return;
    // Two-way triggers pass true as the second argument, so a repeated hover state doesn't restart
    // the animation; HoverTrue and HoverFalse play on each match.
    if (const int32_t d = TriggerTwoState(trigger, isOver, PlayTrigger::Hover, PlayTrigger::HoverTrue, PlayTrigger::HoverFalse))
        Play(d > 0, DualState());
}

void UIPlayAnimation::OnPress(bool isPressed)
{
    // Source ids below -1 are ignored: -2 returns here, while -1, 0 and above go on.
    if (!GetEnabled() || UICamera::currentSourceId < -1)
        return;
    if (const int32_t d = TriggerTwoState(trigger, isPressed, PlayTrigger::Press, PlayTrigger::PressTrue, PlayTrigger::PressFalse))
        Play(d > 0, DualState());
}

void UIPlayAnimation::OnClick()
{
    if (UICamera::currentSourceId < -1)
        return;
    // A click has no opposite event, so it plays forward each time, even twice in a row.
    if (GetEnabled() && TriggerIs(trigger, PlayTrigger::Click))
        Play(true, false);
}

void UIPlayAnimation::OnDoubleClick()
{
    if (UICamera::currentSourceId < -1)
        return;
    if (GetEnabled() && TriggerIs(trigger, PlayTrigger::DoubleClick))
        Play(true, false);
}

void UIPlayAnimation::OnSelect(bool isSelected)
{
    if (!GetEnabled())
        return;
    // Select is not one of the DualState triggers, so each selection change plays, without
    // comparing with m_Activated.
    if (const int32_t d = TriggerTwoState(trigger, isSelected, PlayTrigger::Select, PlayTrigger::SelectTrue, PlayTrigger::SelectFalse))
        Play(d > 0, DualState());
}

void UIPlayAnimation::OnToggle()
{
    // The callback carries no argument; the toggle that changed is read from UIToggle::s_Current,
    // and without one there is no value to act on.
    if (!GetEnabled() || UIToggle::s_Current == nullptr)
        return;
    const bool value = UIToggle::s_Current->GetValue();
    // Only a match matters here, because value already gives the direction: ActivateFalse with
    // value false gives -1, and Play(false, false) follows.
    if (TriggerTwoState(trigger, value, PlayTrigger::Activate, PlayTrigger::ActivateTrue, PlayTrigger::ActivateFalse) != 0)
        Play(value, DualState());
}

void UIPlayAnimation::OnDragOver()
{
    if (!GetEnabled() || !DualState())
        return;
    UICameraInputSource* touch = UICamera::currentSource;
    // Dragging onto the object plays forward if the source's dragTarget is this object, or if the
    // button highlights while dragging and the trigger is Press. Other drags passing over leave it
    // as it is.
    if ((touch != nullptr && touch->dragTarget == GetGameObject()) ||
        (m_HighlightWhileDragging && TriggerIs(trigger, PlayTrigger::Press)))
        Play(true, true);
}

void UIPlayAnimation::OnDragOut()
{
    // While hitObject is still this object the pointer has not really left, so the activated state
    // stays.
    if (GetEnabled() && DualState() && UICamera::hitObject != GetGameObject())
        Play(false, true);
}

void UIPlayAnimation::OnDrop(VornaEngine::GameObject*)
{
    if (!GetEnabled() || !TriggerIs(trigger, PlayTrigger::Press))
        return;
    UICameraInputSource* touch = UICamera::currentSource;
    // A drop ends the highlight that OnDragOver may have started. It is left alone when this
    // object is itself the source's dragTarget.
    if (touch == nullptr || touch->dragTarget != GetGameObject())
        Play(false, true);
}

// Starts the driver on target if that is alive, otherwise on animator. With onlyIfDifferent,
// m_Activated decides whether the call is a repeat; without it, m_Activated is neither read nor
// changed.
void UIPlayAnimation::Play(bool forward, bool onlyIfDifferent)
{
    if (!TriggerObject::IsAlive(target) && !TriggerObject::IsAlive(animator))
        return;
    if (onlyIfDifferent)
    {
        if (m_Activated == forward)
            return;
        m_Activated = forward;
    }
    // Clears the selection only if it is this object, so a selection elsewhere is kept.
    if (clearSelection && UICamera::GetSelection() == GetGameObject())
        UICamera::SetSelection(nullptr);
    // Backward play negates the configured direction: Forward (1) becomes Backward (-1), Backward
    // becomes Forward, and Toggle (0) stays Toggle whichever way is asked.
    const Direction direction = forward ? playDirection : static_cast<Direction>(-static_cast<int32_t>(playDirection));
    ActiveAnimation* driver =
        TriggerObject::IsAlive(target)
            ? ActiveAnimation::Play(target, clipName, direction, ifInactiveOnPlay, deactivateWhenFinished)
            : ActiveAnimation::Play(animator, clipName, direction, ifInactiveOnPlay, deactivateWhenFinished);
    // No driver means nothing was started, so there is nothing to reset or to wait for.
    if (driver == nullptr)
        return;
    if (resetOnPlay)
        driver->Reset();
    // With an empty onFinished the loop doesn't run, and this component doesn't hook itself to the
    // driver.
    for (int32_t i = 0; i < onFinished->Count(); ++i)
        EventDelegate::Add(driver->onFinished, EventDelegate::Callback::Bind<&UIPlayAnimation::OnFinished>(this), true);
}

void UIPlayAnimation::OnFinished()
{
    // s_Current is shared by all animation triggers, so an ending that arrives while another is
    // being reported is dropped, not queued.
    if (s_Current != nullptr)
        return;
    s_Current = this;
    // The destructor clears s_Current on every way out, also when a callback throws; left set, it
    // would block all later reports.
    struct Restore
    {
        ~Restore() { UIPlayAnimation::s_Current = nullptr; }
    } restore;
    EventDelegate::Execute(onFinished);
    if (TriggerObject::IsAlive(eventReceiver) && !dorvan::IsNullOrEmpty(callWhenFinished))
        eventReceiver->SendMessage(callWhenFinished, nullptr, VornaEngine::SendMessageOptions::DontRequireReceiver);
    // Clearing the receiver makes its message a single one: later endings run onFinished alone
    // unless a receiver is assigned again.
    eventReceiver = nullptr;
}

// ---- play tween ----

UIPlayTween* UIPlayTween::s_Current = nullptr;

void UIPlayTween::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    playDirection = Direction::Forward;
    onFinished = dorvan::New<EventDelegate::EntryList>();
}

void UIPlayTween::Awake()
{
    TriggerDropLegacyPair(this);
}

void UIPlayTween::Start()
{
    m_Started = true;
    // An unset target means the object's own tweens. Update and the empty case in Play deactivate
    // tweenTarget, so after Start that can be this very object.
    if (!TriggerObject::IsAlive(tweenTarget))
        tweenTarget = GetGameObject();
}

void UIPlayTween::OnEnable()
{
    if (m_Started)
        OnHover(UICamera::IsFocusTarget(GetGameObject()));
    TriggerActivateFromCurrentTouch(this);
    if (UIToggle* toggle = GetComponent<UIToggle>())
        EventDelegate::Add(toggle->onChange, EventDelegate::Callback::Bind<&UIPlayTween::OnToggle>(this));
}

void UIPlayTween::OnDisable()
{
    if (UIToggle* toggle = GetComponent<UIToggle>())
        EventDelegate::Remove(toggle->onChange, EventDelegate::Callback::Bind<&UIPlayTween::OnToggle>(this));
}

void UIPlayTween::OnHover(bool isOver)
{
    if (!GetEnabled())
        return;
    if (const int32_t d = TriggerTwoState(trigger, isOver, PlayTrigger::Hover, PlayTrigger::HoverTrue, PlayTrigger::HoverFalse))
    {
        // Only the two-way trigger is remembered as activated, because OnDragOut plays it back.
        // With HoverTrue, hovering plays forward but leaves m_Activated false.
        m_Activated = isOver && TriggerIs(trigger, PlayTrigger::Hover);
        Play(d > 0);
    }
}

void UIPlayTween::OnPress(bool isPressed)
{
    if (!GetEnabled())
        return;
    if (const int32_t d = TriggerTwoState(trigger, isPressed, PlayTrigger::Press, PlayTrigger::PressTrue, PlayTrigger::PressFalse))
    {
        // Set before Play, as in OnHover: a press with the Press trigger can then be undone by
        // dragging out, one with PressTrue cannot.
        m_Activated = isPressed && TriggerIs(trigger, PlayTrigger::Press);
        Play(d > 0);
    }
}

void UIPlayTween::OnClick()
{
    if (GetEnabled() && TriggerIs(trigger, PlayTrigger::Click))
        Play(true);
}

void UIPlayTween::OnDoubleClick()
{
    if (GetEnabled() && TriggerIs(trigger, PlayTrigger::DoubleClick))
        Play(true);
}

void UIPlayTween::OnSelect(bool isSelected)
{
    if (!GetEnabled())
        return;
    if (const int32_t d = TriggerTwoState(trigger, isSelected, PlayTrigger::Select, PlayTrigger::SelectTrue, PlayTrigger::SelectFalse))
    {
        m_Activated = isSelected && TriggerIs(trigger, PlayTrigger::Select);
        Play(d > 0);
    }
}

void UIPlayTween::OnToggle()
{
    if (!GetEnabled() || UIToggle::s_Current == nullptr)
        return;
    const bool value = UIToggle::s_Current->GetValue();
    // m_Activated is not touched, so dragging out doesn't undo what a toggle started.
    if (TriggerTwoState(trigger, value, PlayTrigger::Activate, PlayTrigger::ActivateTrue, PlayTrigger::ActivateFalse) != 0)
        Play(value);
}

void UIPlayTween::OnDragOver()
{
    // Goes through OnHover, which checks that the component is enabled and sets m_Activated for a
    // later OnDragOut.
    if (TriggerIs(trigger, PlayTrigger::Hover))
        OnHover(true);
}

void UIPlayTween::OnDragOut()
{
    if (GetEnabled() && m_Activated)
    {
        // Cleared before playing back, so a second drag out in a row does nothing.
        m_Activated = false;
        Play(false);
    }
}

// Gathers the tweens of the target, starts those whose group equals tweenGroup and counts them in
// m_ActiveCount, which OnFinished counts down. A new call starts the count afresh.
void UIPlayTween::Play(bool forward)
{
    m_ActiveCount = 0;
    VornaEngine::GameObject* go = TriggerObject::IsAlive(tweenTarget) ? tweenTarget : GetGameObject();
    if (!KiruTools::GetActive(go))
    {
        // An inactive target is played only with ActivateThenPlay; with the other conditions the
        // call ends here and m_Tweens keeps its earlier value.
        if (ifInactiveOnPlay != EnableCondition::ActivateThenPlay)
            return;
        KiruTools::SetActive(go, true);
    }
    m_Tweens = includeChildren ? go->GetComponentsInChildren<UITween>() : go->GetComponents<UITween>();
    if (m_Tweens == nullptr || m_Tweens->Length() == 0)
    {
        // With no tweens at all there is no ending to wait for, so either deactivating condition
        // takes effect at once, whatever the direction.
        if (deactivateWhenFinished != DisableCondition::KeepActive)
            KiruTools::SetActive(tweenTarget, false);
        return;
    }
    // A backward component swaps the request: Play(true) runs its tweens with false. Toggle
    // ignores forward altogether.
    if (playDirection == Direction::Backward)
        forward = !forward;
    bool activated = false;
    for (size_t i = 0; i < m_Tweens->Length(); ++i)
    {
        UITween* tween = (*m_Tweens)[i];
        if (tween->group != tweenGroup)
            continue;
        // Checked only once a tween of the right group is found; the flag limits this to one
        // activation per call.
        if (!activated && !KiruTools::GetActive(go))
        {
            activated = true;
            KiruTools::SetActive(go, true);
        }
        // Counted before the tween starts: if a tween ended within its own Play, counting
        // afterwards would let OnFinished take the count from 0 to -1.
        ++m_ActiveCount;
        if (playDirection == Direction::Toggle)
        {
            EventDelegate::Add(tween->onFinished, EventDelegate::Callback::Bind<&UIPlayTween::OnFinished>(this), true);
            tween->Toggle();
        }
        else
        {
            // resetOnPlay resets each tween of the group, resetIfDisabled only those not enabled
            // at the moment, so a running tween is not thrown back.
            if (resetOnPlay || (resetIfDisabled && !tween->GetEnabled()))
            {
                tween->Play(forward);
                tween->ResetToBeginning();
            }
            EventDelegate::Add(tween->onFinished, EventDelegate::Callback::Bind<&UIPlayTween::OnFinished>(this), true);
            tween->Play(forward);
        }
    }
}

// Waits until no tween of the group is enabled, then deactivates the target if all of them ran in
// the direction that deactivateWhenFinished names. One tween that went the other way keeps the
// target active.
void UIPlayTween::Update()
{
    if (deactivateWhenFinished == DisableCondition::KeepActive || m_Tweens == nullptr)
        return;
    bool allInDirection = true;
    for (size_t i = 0; i < m_Tweens->Length(); ++i)
    {
        UITween* tween = (*m_Tweens)[i];
        if (!TriggerObject::IsAlive(tween) || tween->group != tweenGroup)
            continue;
        if (tween->GetEnabled())
            return;
        // The two enums share their numbers: DeactivateAfterForward and Forward are 1,
        // DeactivateAfterBackward and Backward are -1. A tween with direction 1 under condition -1
        // therefore clears the flag.
        if (static_cast<int32_t>(tween->GetDirection()) != static_cast<int32_t>(deactivateWhenFinished))
            allInDirection = false;
    }
    if (allInDirection)
        KiruTools::SetActive(tweenTarget, false);
    // Ends the polling until the next Play fills the array again.
    m_Tweens = nullptr;
}

void UIPlayTween::OnFinished()
{
    // The countdown stands first so it runs on each call, even while another report is going on.
    // With three tweens the count goes 2, 1, 0, and only the third call gets past this line.
    if (--m_ActiveCount != 0 || s_Current != nullptr)
        return;
    s_Current = this;
    struct Restore
    {
        ~Restore() { UIPlayTween::s_Current = nullptr; }
    } restore;
    EventDelegate::Execute(onFinished);
    if (TriggerObject::IsAlive(eventReceiver) && !dorvan::IsNullOrEmpty(callWhenFinished))
        eventReceiver->SendMessage(callWhenFinished, nullptr, VornaEngine::SendMessageOptions::DontRequireReceiver);
    eventReceiver = nullptr;
}

// Several handlers are registered under names that differ from the C++ ones, such as OnHover as
// OnHoverChange and OnClick as OnClicked. The fields marked not serialized hold state that is
// built up while running.
DORVAN_DEFINE_CLASS(UIPlayAnimation, "", "UIPlayAnimation", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("target", &UIPlayAnimation::target);
    c.Field("animator", &UIPlayAnimation::animator);
    c.Field("clipName", &UIPlayAnimation::clipName);
    c.Field("trigger", &UIPlayAnimation::trigger);
    c.Field("playDirection", &UIPlayAnimation::playDirection);
    c.Field("resetOnPlay", &UIPlayAnimation::resetOnPlay);
    c.Field("clearSelection", &UIPlayAnimation::clearSelection);
    c.Field("ifInactiveOnPlay", &UIPlayAnimation::ifInactiveOnPlay);
    c.Field("deactivateWhenFinished", &UIPlayAnimation::deactivateWhenFinished);
    c.Field("onFinished", &UIPlayAnimation::onFinished);
    c.Field("eventReceiver", &UIPlayAnimation::eventReceiver);
    c.Field("callWhenFinished", &UIPlayAnimation::callWhenFinished);
    c.Field("started", &UIPlayAnimation::m_Started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("activated", &UIPlayAnimation::m_Activated, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("highlightWhileDragging", &UIPlayAnimation::m_HighlightWhileDragging, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &UIPlayAnimation::s_Current);
    c.Constructor<&UIPlayAnimation::Ctor>();
    c.Method<&UIPlayAnimation::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnDoubleClick>("OnDoubleClicked", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnDragOver>("OnDragOver", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnDragOut>("OnDragOut", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnDrop>("OnDropped", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnToggle>("OnToggle", dorvan::kMethodPrivate);
    c.Method<&UIPlayAnimation::OnFinished>("OnFinished", dorvan::kMethodPrivate);
    // Play is overloaded, so the casts pick the form with one or two arguments; both are
    // registered under the same name.
    c.Method<static_cast<void (UIPlayAnimation::*)(bool)>(&UIPlayAnimation::Play)>("Play");
    c.Method<static_cast<void (UIPlayAnimation::*)(bool, bool)>(&UIPlayAnimation::Play)>("Play");
}

DORVAN_DEFINE_CLASS(UIPlayTween, "", "UIPlayTween", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("tweenTarget", &UIPlayTween::tweenTarget);
    c.Field("tweenGroup", &UIPlayTween::tweenGroup);
    c.Field("trigger", &UIPlayTween::trigger);
    c.Field("playDirection", &UIPlayTween::playDirection);
    c.Field("resetOnPlay", &UIPlayTween::resetOnPlay);
    c.Field("resetIfDisabled", &UIPlayTween::resetIfDisabled);
    c.Field("ifInactiveOnPlay", &UIPlayTween::ifInactiveOnPlay);
    c.Field("deactivateWhenFinished", &UIPlayTween::deactivateWhenFinished);
    c.Field("includeChildren", &UIPlayTween::includeChildren);
    c.Field("onFinished", &UIPlayTween::onFinished);
    c.Field("eventReceiver", &UIPlayTween::eventReceiver);
    c.Field("callWhenFinished", &UIPlayTween::callWhenFinished);
    c.Field("tweens", &UIPlayTween::m_Tweens, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("started", &UIPlayTween::m_Started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("activeCount", &UIPlayTween::m_ActiveCount, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("activated", &UIPlayTween::m_Activated, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &UIPlayTween::s_Current);
    c.Constructor<&UIPlayTween::Ctor>();
    c.Method<&UIPlayTween::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnDoubleClick>("OnDoubleClicked", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnDragOver>("OnDragOver", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnDragOut>("OnDragOut", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnToggle>("OnToggle", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::OnFinished>("OnFinished", dorvan::kMethodPrivate);
    c.Method<&UIPlayTween::Play>("Play");
}
}  // namespace Kiru

// The numbers are written out a second time here and have to stay equal to those of the enum in
// the header.
DORVAN_DEFINE_ENUM(Kiru::PlayTrigger, "", "PlayTrigger", Kiru::kKitAssemblyName)
{
    c.Constant("Click", 0, dorvan::kFieldPublic);
    c.Constant("Hover", 1, dorvan::kFieldPublic);
    c.Constant("Press", 2, dorvan::kFieldPublic);
    c.Constant("HoverTrue", 3, dorvan::kFieldPublic);
    c.Constant("HoverFalse", 4, dorvan::kFieldPublic);
    c.Constant("PressTrue", 5, dorvan::kFieldPublic);
    c.Constant("PressFalse", 6, dorvan::kFieldPublic);
    c.Constant("Activate", 7, dorvan::kFieldPublic);
    c.Constant("ActivateTrue", 8, dorvan::kFieldPublic);
    c.Constant("ActivateFalse", 9, dorvan::kFieldPublic);
    c.Constant("DoubleClick", 10, dorvan::kFieldPublic);
    c.Constant("Select", 11, dorvan::kFieldPublic);
    c.Constant("SelectTrue", 12, dorvan::kFieldPublic);
    c.Constant("SelectFalse", 13, dorvan::kFieldPublic);
}

// UIPlayAnimation::Play reverses a direction by negating it, which relies on Backward and Forward
// being -1 and 1, with Toggle at 0.
DORVAN_DEFINE_ENUM(Kiru::Direction, "", "Direction", Kiru::kKitAssemblyName)
{
    c.Constant("Backward", -1, dorvan::kFieldPublic);
    c.Constant("Toggle", 0, dorvan::kFieldPublic);
    c.Constant("Forward", 1, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(Kiru::EnableCondition, "", "EnableCondition", Kiru::kKitAssemblyName)
{
    c.Constant("StayInactive", 0, dorvan::kFieldPublic);
    c.Constant("ActivateThenPlay", 1, dorvan::kFieldPublic);
    c.Constant("IgnoreInactive", 2, dorvan::kFieldPublic);
}

// UIPlayTween::Update compares these numbers with a tween's direction, so -1 and 1 must keep
// matching Backward and Forward.
DORVAN_DEFINE_ENUM(Kiru::DisableCondition, "", "DisableCondition", Kiru::kKitAssemblyName)
{
    c.Constant("DeactivateAfterBackward", -1, dorvan::kFieldPublic);
    c.Constant("KeepActive", 0, dorvan::kFieldPublic);
    c.Constant("DeactivateAfterForward", 1, dorvan::kFieldPublic);
}
