/*
 * Advances a factor between 0 and 1 over time, eases it and hands it to the subclass's OnUpdate,
 * which turns it into a value. Update adds the signed rate from GetAmountPerDelta, wraps or
 * reflects the factor by play style, and passes it to Sample; the rate's sign is the direction, so
 * playing backward is the same path with a negative rate. A Once tween that passes an end is
 * sampled a last time, disabled if it was heading for that end, and then runs its finish
 * callbacks. The delay is counted from the first Update after a start or a disable.
 */
#include "Scripts/Kit/Tween/UITween.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Kit/KitAssembly.h"

#include <algorithm>
#include <cmath>

namespace Kiru
{
namespace
{
constexpr float kTweenHalfPi = 1.5707964f;
constexpr float kTweenTwoPi = 6.2831855f;

float TweenClamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// The sign with 0 counted as positive.
float TweenSign(float value)
{
    return value >= 0.0f ? 1.0f : -1.0f;
}
}  // namespace

// The tween whose finish callbacks are running, or null; it also keeps a second finish from
// running its callbacks inside those.
UITween* UITween::s_Current = nullptr;

void UITween::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    easeCurve = NewDefaultCurve();
    ignoreTimeScale = true;
    duration = 1.0f;
    onFinished = dorvan::New<EventDelegate::EntryList>();
    m_StepPerSecond = 1000.0f;
}

VornaEngine::AnimationCurve* UITween::NewDefaultCurve()
{
    auto* keys = dorvan::NewArrayOf<VornaEngine::Keyframe>(2);
    // Runs from (0, 0) to (1, 1) with slope 1 at both inner ends, a straight line that leaves the
    // eased value as it is.
    keys->Data()[0] = VornaEngine::Keyframe::Make(0.0f, 0.0f, 0.0f, 1.0f);
    keys->Data()[1] = VornaEngine::Keyframe::Make(1.0f, 1.0f, 1.0f, 0.0f);
    auto* curve = dorvan::New<VornaEngine::AnimationCurve>();
    curve->CtorWithKeys(keys);
    return curve;
}

float UITween::GetAmountPerDelta()
{
    if (duration != m_CachedDuration)
    {
        m_CachedDuration = duration;
        // A duration of 0.25 gives 4 per second; zero or less gives 1000, which crosses the range
        // in a millisecond of delta. Only the size is recomputed and the old sign kept, so
        // changing duration midway does not change direction.
        m_StepPerSecond = std::fabs(duration > 0.0f ? 1.0f / duration : 1000.0f) * TweenSign(m_StepPerSecond);
    }
    return m_StepPerSecond;
}

void UITween::SetTweenFactor(float value)
{
    m_Factor = TweenClamp01(value);
}

void UITween::Play(bool forward)
{
    m_StepPerSecond = std::fabs(GetAmountPerDelta());
    if (!forward)
        m_StepPerSecond = -m_StepPerSecond;
    // Enabled before Update, so that an Update which ends the tween can switch it off again.
    SetEnabled(true);
    Update();
}

void UITween::ResetToBeginning()
{
    // Clearing m_Started makes the next Update count the delay again. A backward tween begins at
    // 1.
    m_Started = false;
    m_Factor = GetAmountPerDelta() < 0.0f ? 1.0f : 0.0f;
    Sample(m_Factor, false);
}

void UITween::Toggle()
{
    // Past 0 the direction is reversed from wherever the tween stands: 4 per second becomes -4. At
    // 0 there is nothing to go back to, so it goes forward.
    if (m_Factor > 0.0f)
        m_StepPerSecond = -GetAmountPerDelta();
    else
        m_StepPerSecond = std::fabs(GetAmountPerDelta());
    SetEnabled(true);
}

// Four parabola pieces that meet at height 1, with low points of 0.75, 0.9375 and 0.984375 in the
// last three. At x = 1 the last gives 7.5625 * 0.04545 squared + 0.984375, about 1.
float UITween::BounceLogic(float x)
{
    if (x < 0.363636f)
        return 7.5625f * x * x;
    if (x < 0.727272f)
    {
        x -= 0.545454f;
        return 7.5625f * x * x + 0.75f;
    }
    if (x < 0.90909f)
    {
        x -= 0.818181f;
        return 7.5625f * x * x + 0.9375f;
    }
    x -= 0.9545454f;
    return 7.5625f * x * x + 0.984375f;
}

void UITween::Sample(float factor, bool isFinished)
{
    float val = TweenClamp01(factor);
    switch (easing)
    {
    case EaseIn:
        // At 0.5 this gives 1 - sin(45 degrees), about 0.293, and squaring takes it to about
        // 0.086.
        val = 1.0f - std::sin((1.0f - val) * kTweenHalfPi);
        if (steeperCurves)
            val *= val;
        break;
    case EaseOut:
        val = std::sin(val * kTweenHalfPi);
        if (steeperCurves)
        {
            val = 1.0f - val;
            val = 1.0f - val * val;
        }
        break;
    case EaseInOut:
        val = val - std::sin(val * kTweenTwoPi) / kTweenTwoPi;
        if (steeperCurves)
        {
            // Maps to -1..1 and steepens each half around the middle: an input of 0.25 arrives as
            // 0.091, becomes -0.818 and ends at about 0.017.
            val = val * 2.0f - 1.0f;
            const float sign = TweenSign(val);
            val = 1.0f - std::fabs(val);
            val = 1.0f - val * val;
            val = sign * val * 0.5f + 0.5f;
        }
        break;
    case BounceIn:
        val = BounceLogic(val);
        break;
    case BounceOut:
        val = 1.0f - BounceLogic(1.0f - val);
        break;
    default:
        break;
    }
    // The curve is applied on top of the easing, not instead of it, and its result is not clamped.
    if (easeCurve != nullptr)
        val = easeCurve->Evaluate(val);
    OnUpdate(val, isFinished);
}

void UITween::SetOnFinished(EventDelegate::Callback* callback)
{
    EventDelegate::Set(onFinished, callback);
}

void UITween::SetOnFinished(EventDelegate* entry)
{
    EventDelegate::Set(onFinished, entry);
}

void UITween::AddOnFinished(EventDelegate::Callback* callback)
{
    EventDelegate::Add(onFinished, callback);
}

void UITween::AddOnFinished(EventDelegate* entry)
{
    EventDelegate::Add(onFinished, entry);
}

void UITween::RemoveOnFinished(EventDelegate* entry)
{
    // Both lists are cleaned, so an entry removed from inside a running finish callback is not
    // added back by Update.
    if (onFinished != nullptr)
        onFinished->Remove(entry);
    if (m_FinishedCallbacks != nullptr)
        m_FinishedCallbacks->Remove(entry);
}

void UITween::Start()
{
    Update();
}

void UITween::Reset()
{
    if (!m_Started)
    {
        SetStartToCurrentValue();
        SetEndToCurrentValue();
    }
}

void UITween::OnDisable()
{
    // The next Update after enabling takes a new start time, so the delay applies again.
    m_Started = false;
}

void UITween::Update()
{
    const float delta = ignoreTimeScale ? VornaEngine::Time::GetUnscaledDeltaTime() : VornaEngine::Time::GetDeltaTime();
    const float clock = ignoreTimeScale ? VornaEngine::Time::GetUnscaledTime() : VornaEngine::Time::GetTime();
    if (!m_Started)
    {
        m_Started = true;
        m_StartTime = clock + delay;
    }
    if (clock < m_StartTime)
        return;
    m_Factor += delta * GetAmountPerDelta();

    if (playStyle == Loop)
    {
        // A loop played backward wraps below 0 as a forward one wraps above 1.
        if (m_Factor > 1.0f || m_Factor < 0.0f)
            m_Factor -= std::floor(m_Factor);
    }
    else if (playStyle == PingPong)
    {
        if (m_Factor > 1.0f)
        {
            // Reflects the overshoot: 1.25 becomes 0.75 and the direction turns; below 0, -0.25
            // becomes 0.25.
            m_Factor = 1.0f - (m_Factor - std::floor(m_Factor));
            m_StepPerSecond = -m_StepPerSecond;
        }
        else if (m_Factor < 0.0f)
        {
            m_Factor = -m_Factor;
            m_Factor -= std::floor(m_Factor);
            m_StepPerSecond = -m_StepPerSecond;
        }
    }

    // Both factor comparisons are strict, so with a nonzero duration a factor that lands exactly
    // on 1 is sampled as unfinished and ends on a later Update.
    if (playStyle == Once && (duration == 0.0f || m_Factor > 1.0f || m_Factor < 0.0f))
    {
        m_Factor = TweenClamp01(m_Factor);
        Sample(m_Factor, true);
        // Disabled before the callbacks run, so a callback can play the tween again without being
        // overruled here.
        if (duration == 0.0f || (m_Factor == 1.0f && m_StepPerSecond > 0.0f) ||
            (m_Factor == 0.0f && m_StepPerSecond < 0.0f))
            SetEnabled(false);
        if (s_Current != nullptr)
            return;
        s_Current = this;
        if (onFinished != nullptr)
        {
            // The list is set aside and replaced by a new one, so callbacks added while it runs go
            // into the new list and are not run this time. Afterwards the entries not marked
            // m_RunOnce are put back.
            m_FinishedCallbacks = onFinished;
            onFinished = dorvan::New<EventDelegate::EntryList>();
            EventDelegate::Execute(m_FinishedCallbacks);
            for (int32_t i = 0; i < m_FinishedCallbacks->Count(); ++i)
            {
                EventDelegate* entry = (*m_FinishedCallbacks)[i];
                if (entry != nullptr && !entry->m_RunOnce)
                    EventDelegate::Add(onFinished, entry, false);
            }
            m_FinishedCallbacks = nullptr;
        }
        if (VornaEngine::Object::IsAlive(eventReceiver) && !dorvan::IsNullOrEmpty(callWhenFinished))
            eventReceiver->SendMessage(callWhenFinished, this, VornaEngine::SendMessageOptions::DontRequireReceiver);
        s_Current = nullptr;
        return;
    }
    Sample(m_Factor, false);
}

void UITween::ResetForBegin(float newDuration)
{
    m_Started = false;
    duration = newDuration;
    m_Factor = 0.0f;
    // Comes after duration is set, because the rate is worked out from it; the absolute value
    // drops a backward direction left from earlier use.
    m_StepPerSecond = std::fabs(GetAmountPerDelta());
    playStyle = Once;
    easeCurve = NewDefaultCurve();
    eventReceiver = nullptr;
    callWhenFinished = nullptr;
    SetEnabled(true);
}

DORVAN_DEFINE_CLASS(UITween, "", "UITween", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Flags(dorvan::kTypeAbstract);
    c.Field("easing", &UITween::easing);
    c.Field("playStyle", &UITween::playStyle);
    c.Field("easeCurve", &UITween::easeCurve);
    c.Field("ignoreTimeScale", &UITween::ignoreTimeScale);
    c.Field("delay", &UITween::delay);
    c.Field("duration", &UITween::duration);
    c.Field("steeperCurves", &UITween::steeperCurves);
    c.Field("group", &UITween::group);
    c.Field("onFinished", &UITween::onFinished);
    c.Field("eventReceiver", &UITween::eventReceiver);
    c.Field("callWhenFinished", &UITween::callWhenFinished);
    c.Field("started", &UITween::m_Started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("startTime", &UITween::m_StartTime, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedDuration", &UITween::m_CachedDuration, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("stepPerSecond", &UITween::m_StepPerSecond, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("factor", &UITween::m_Factor, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("finishedCallbacks", &UITween::m_FinishedCallbacks, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &UITween::s_Current);
    c.Constructor<&UITween::Ctor>();
    c.Method<&UITween::GetAmountPerDelta>("get_amountPerDelta");
    c.Method<&UITween::GetTweenFactor>("get_tweenFactor");
    c.Method<&UITween::SetTweenFactor>("set_tweenFactor");
    // Play has two overloads under one name, so each cast selects one; the warning is silenced for
    // the deprecated one.
    c.Method<static_cast<void (UITween::*)(bool)>(&UITween::Play)>("Play");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    c.Method<static_cast<void (UITween::*)()>(&UITween::Play)>("Play");
#pragma GCC diagnostic pop
    c.Method<&UITween::PlayForward>("PlayForward");
    c.Method<&UITween::PlayReverse>("PlayReverse");
    c.Method<&UITween::ResetToBeginning>("ResetToBeginning");
    c.Method<&UITween::Toggle>("Toggle");
    c.Method<&UITween::Sample>("Sample");
    c.Method<static_cast<void (UITween::*)(EventDelegate::Callback*)>(&UITween::SetOnFinished)>("SetOnFinished");
    c.Method<static_cast<void (UITween::*)(EventDelegate*)>(&UITween::SetOnFinished)>("SetOnFinished");
    c.Method<static_cast<void (UITween::*)(EventDelegate::Callback*)>(&UITween::AddOnFinished)>("AddOnFinished");
    c.Method<static_cast<void (UITween::*)(EventDelegate*)>(&UITween::AddOnFinished)>("AddOnFinished");
    c.Method<&UITween::RemoveOnFinished>("RemoveOnFinished");
    c.Method<&UITween::Start>("Start", dorvan::kMethodVirtual);
    c.Method<&UITween::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&UITween::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&UITween::Reset>("Reset", dorvan::kMethodPrivate);
    c.Method<&UITween::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UITween::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UITween::BounceLogic>("BounceLogic", dorvan::kMethodPrivate);
}
}  // namespace Kiru
