/*
 * Runs the playback of one clip: its time, that time wrapped into the clip's range, its speed, its
 * weight with fades, and the cursor into the clip's events. UpdateState advances the time, fires
 * the events passed while the old wrapped time is still in place, stores the new one and then
 * steps the fades, which may stop the state. Scripts called by those events can use the setters,
 * which leave word for the event walk in the cursor condition. After a fade has stopped the state,
 * BeginFinalSample and EndFinalSample bracket a sample at the time it had before the stop.
 */
#include "Runtime/Animation/legacy/AnimationState.h"

#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
constexpr float kStateInfinity = std::numeric_limits<float>::infinity();
// The weight of a final sample: just above the blend's 0.0001 threshold (bit pattern 0x38D1ECC8).
constexpr uint32_t kFinalSampleWeightBits = 0x38D1ECC8u;

// Copies the bits rather than converting a decimal literal, so the weight is exact to the last
// bit; memcpy does this without breaking the aliasing rules.
float FinalSampleWeight()
{
    float weight;
    static_assert(sizeof(weight) == sizeof(kFinalSampleWeightBits));
    std::memcpy(&weight, &kFinalSampleWeightBits, sizeof(weight));
    return weight;
}

double CurrentManagerTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurrentTime() : 0.0;
}

int StateSpeedSign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// The low bit also works for negative leg numbers, where value % 2 would give -1 instead of 1.
bool IsOdd(int64_t value)
{
    return (value & 1) != 0;
}
}  // namespace

// Rounds down by shifting negative values before the cast truncates toward zero: -1.2 becomes
// about -2.2 and gives -2, while exactly -1.0 becomes -1.99999994 and stays -1. NaN and infinities
// give 0, since casting them would be undefined.
int64_t LegacyFloorToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value < 0.0)
        value += -0.99999994;
    // Quotients beyond the 64-bit range only come from absurd times; clamp rather than overflow.
    if (value >= 9.2e18)
        return INT64_C(9200000000000000000);
    if (value <= -9.2e18)
        return -INT64_C(9200000000000000000);
    return static_cast<int64_t>(value);
}

AnimationState::AnimationState() = default;

// Leaves no pointer to this state behind: it comes out of the clip's list, and its script wrapper
// loses the native pointer before the handle is freed.
AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    ReleaseCurves();
    m_ClipNode.Unlink();
    if (m_ManagedHandle != 0)
    {
        if (ScriptingObjectPtr wrapper = ScriptingGCHandleGetTarget(m_ManagedHandle))
            ScriptingNativeRecord<AnimationState>(wrapper) = nullptr;
        ScriptingGCHandleFree(m_ManagedHandle);
        m_ManagedHandle = 0;
    }
}

// Does not touch the stop time or the wrapped time, which both depend on the range; callers have
// to refresh what they need.
void AnimationState::SetRange(std::pair<float, float> range)
{
    m_RangeStart = range.first;
    m_RangeStop = range.second;
}

// With a null clip the name and the range keep their earlier values and the state joins no list.
// The state starts disabled, with weight 0.
void AnimationState::Init(const std::string& name, AnimationClip* clip, int wrapMode, bool isClone, double currentTime)
{
    m_Clip = clip;
    SetFlag(kIsClone, isClone);
    SetFlag(kHasEvents, false);
    if (clip != nullptr)
    {
        SetRange(clip->GetRange());
        clip->GetStateList().PushBack(m_ClipNode);
        m_Name = name;
        SetFlag(kHasEvents, clip->HasEvents());
    }
    m_BlendMode = 0;
    m_Weight = 0.0f;
    m_EndFadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventCursor = -1;
    m_Time = 0.0;
    m_LastUpdateTime = currentTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_EffectiveSpeed = 1.0f;
    m_Flags &= uint16_t(~(kFading | kEnabled | kStopWhenFaded | kCleanupWhenStopped | kEndFadeOutStarted |
                          kMarkedForDestruction | kCursorMask));
    SetCursorCondition(kCursorReseek);
    // Has to come after the range and the speed are set, because it derives the stop time from
    // both.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f);
    SetCursorCondition(kCursorReseek);
    m_Dirty = kDirtyRebind | kDirtyResort;
}

// Restarts the clock when a disabled state is enabled; otherwise the next update would advance it
// by the whole time it was off. Enabling it again while it is on changes nothing.
void AnimationState::SetEnabled(bool enabled)
{
    if (enabled && !GetEnabled())
        m_LastUpdateTime = CurrentManagerTime();
    SetFlag(kEnabled, enabled);
}

// Events between the old and the new time do not fire, because the next walk searches afresh from
// the new wrapped time.
void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(static_cast<float>(time));
    SetCursorCondition(kCursorReseek);
}

// Maps a state time into the clip's range according to the wrap mode. The default mode returns it
// unchanged, so there the wrapped time can lie outside the range.
float AnimationState::WrapTime(float t) const
{
    const float start = m_RangeStart;
    const float stop = m_RangeStop;
    const float length = stop - start;
    switch (m_WrapMode)
    {
    case kWrapClamp:
    case kWrapClampForever:
        return t < start ? start : (t > stop ? stop : t);
    case kWrapRepeat:
        // A time inside the range is returned as it is, free of rounding. With a range of 1 to 3,
        // 3.5 gives 1 + (2.5 - 2) = 1.5 and 0.5 gives 1 + (-0.5 + 2) = 2.5; the stop time itself
        // wraps to the start.
        if (t >= start && t < stop)
            return t;
        // Written as a negation so that a NaN length is caught along with an empty range, before
        // the division.
        if (!(length > 0.0f))
            return start;
        return start + ((t - start) - length * std::floor((t - start) / length));
    case kWrapPingPong:
    {
        if (!(length > 0.0f))
            return start;
        // Folds a period of two lengths back onto one: with a range of 0 to 1, 1.2 lies 0.2 past
        // the turn and gives 0.8.
        const float inPeriod = (t - start) - 2.0f * length * std::floor((t - start) / (2.0f * length));
        return start + (length - std::fabs(inPeriod - length));
    }
    default:
        return t;
    }
}

// The stop time is where playback ends in the current direction: the range's stop when going
// forward, its start when going backward. Modes that do not end get an infinity that no finite
// time reaches. It has to be refreshed whenever speed, mode or range changes.
void AnimationState::RecomputeStopTime()
{
    const bool ends = m_WrapMode == kWrapDefault || m_WrapMode == kWrapClamp;
    if (m_Speed >= 0.0f)
        m_StopTime = ends ? m_RangeStop : kStateInfinity;
    else
        m_StopTime = ends ? m_RangeStart : -kStateInfinity;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(static_cast<float>(m_Time));
    RecomputeStopTime();
}

// A change of sign asks for a new cursor search, because the cursor points to the next event of
// the old direction. A change of pace alone keeps the cursor.
void AnimationState::SetSpeed(float speed)
{
    // The state was stopped by a script right at an event, and the cursor still rests on it.
    // Stepping one place in the new direction keeps that event from firing again, which a search
    // by time would not, as it includes events at the current time.
    if (GetCursorCondition() == kCursorMask && speed != 0.0f)
    {
        int direction = speed > 0.0f ? 1 : -1;
        const float length = m_RangeStop - m_RangeStart;
        // On odd legs a ping-pong clip runs against the state's time. With a range of 0 to 1 and a
        // time of 1.4 the leg is 1, so a positive speed moves the cursor down.
        if (m_WrapMode == kWrapPingPong && length > 0.0f &&
            IsOdd(LegacyFloorToInt((m_Time - m_RangeStart) / static_cast<double>(length))))
            direction = -direction;
        SetCursorCondition(0);
        m_EventCursor += direction;
    }
    else if (StateSpeedSign(speed) != StateSpeedSign(m_Speed))
        SetCursorCondition(kCursorReseek);
    m_Speed = speed;
    m_EffectiveSpeed = speed;
    RecomputeStopTime();
}

// Going from weight 0.2 to 1 in 0.4 seconds gives a fade speed of 2 per second. Lengths up to a
// millisecond use a huge speed instead of a division by almost nothing.
void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    float speed = static_cast<double>(length) > 0.001 ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // Asking again for the same target must not slow down a faster fade that is already on its way
    // there.
    if (HasFlag(kFading) && std::fabs(m_TargetWeight - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed))
        speed = m_FadeSpeed;
    // A weight already at its target would give speed 0 and a fade that does not end; the large
    // speed makes it overshoot and finish.
    if (std::fabs(speed) < 0.0001f)
        speed = 100000.0f;
    m_FadeSpeed = speed;
    m_TargetWeight = target;
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kEndFadeOutStarted, false);
}

void AnimationState::SetWeightNow(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    SetFlag(kFading, false);
    SetFlag(kEndFadeOutStarted, false);
    SetFlag(kStopWhenFaded, stopWhenFaded);
}

// Rewinds the state but leaves its weight as it is. The enabled flag is tested before it is
// cleared, so a state that was already off is not marked for destruction here.
void AnimationState::Stop()
{
    if (GetEnabled() && HasFlag(kCleanupWhenStopped))
        SetFlag(kMarkedForDestruction, true);
    SetFlag(kEnabled, false);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f);
    SetFlag(kFading, false);
    SetFlag(kStopWhenFaded, false);
    SetCursorCondition(kCursorReseek);
}

// Returns true only when the end of the fade stopped the state; a fade that ends without stopping
// gives false. The weight has to pass the target, not just reach it, unless snap forces the end.
bool AnimationState::StepFade(float duration, bool snap)
{
    m_Weight += m_FadeSpeed * duration;
    const bool ended = snap || (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) ||
                       (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
    if (!ended)
        return false;
    m_Weight = m_TargetWeight;
    SetFlag(kFading, false);
    SetFlag(kEndFadeOutStarted, false);
    if (!HasFlag(kStopWhenFaded))
        return false;
    // Saved before Stop rewinds the wrapped time, because the final sample needs the pose the
    // state had.
    m_SavedTime = m_WrappedTime;
    Stop();
    return true;
}

// Expects m_Time already advanced and m_WrappedTime still old. A step that wraps or turns is split
// into two walks, and when the first returns false the second is dropped, since a script has taken
// over.
void AnimationState::FireEventsForStep(Animation& component, float oldWrapped, float advance, double oldTime)
{
    const float start = m_RangeStart;
    const float stop = m_RangeStop;
    const float length = stop - start;
    const double time = m_Time;
    const float speed = m_EffectiveSpeed;
    const bool forward = speed >= 0.0f;
    const float wrapped = WrapTime(static_cast<float>(time));
    switch (m_WrapMode)
    {
    case kWrapDefault:
        // Using start for both origins maps a clip time to the same state time.
        FireStateEvents(*this, forward, component, false, oldWrapped + advance, start, start);
        return;
    case kWrapClamp:
    case kWrapClampForever:
        FireStateEvents(*this, forward, component, false, static_cast<float>(time), start, start);
        return;
    case kWrapRepeat:
    {
        const float local = oldWrapped + advance;
        const float newWrapped = (local >= start && local < stop) ? local : wrapped;
        if (local >= start && local < stop)
        {
            FireStateEvents(*this, forward, component, false, newWrapped, start, time - (newWrapped - start));
            return;
        }
        const int count = m_Clip != nullptr ? static_cast<int>(m_Clip->m_Events.size()) : 0;
        if (local >= stop)
        {
            // The state time at which the lap being left began. With a range of 0 to 1 and a step
            // from 0.9 to 1.2, newWrapped is 0.2 and bounce is 0; the second walk uses 1, so an
            // event at 0.1 maps to 1.1.
            const double bounce = time - (newWrapped - start) - length;
            if (!FireStateEvents(*this, forward, component, false, stop, start, bounce))
                return;
            m_EventCursor = 0;
            SetCursorCondition(0);
            FireStateEvents(*this, forward, component, false, newWrapped, start, bounce + length);
        }
        else
        {
            // Going from 0.1 to -0.2, newWrapped is 0.8 and bounce is 0; the second walk uses -1,
            // so an event at 0.9 maps to -0.1.
            const double bounce = time + (stop - newWrapped);
            if (!FireStateEvents(*this, forward, component, false, start, start, bounce))
                return;
            // Without events this is -1, which FireStateEvents takes as nothing to fire.
            m_EventCursor = count - 1;
            SetCursorCondition(0);
            FireStateEvents(*this, forward, component, false, newWrapped, start, bounce - length);
        }
        return;
    }
    case kWrapPingPong:
    {
        // Numbers the legs by whole lengths since the start; even legs run the clip with the
        // state's time, odd ones against it.
        const int64_t p0 = length > 0.0f ? LegacyFloorToInt((oldTime - start) / length) : 0;
        const int64_t p1 = length > 0.0f ? LegacyFloorToInt((time - start) / length) : 0;
        const bool clipForward = forward != IsOdd(p1);
        if (p0 == p1)
        {
            FireStateEvents(*this, clipForward, component, false, wrapped, start, time - (wrapped - start));
            return;
        }
        const std::vector<AnimationEvent>* events = m_Clip != nullptr ? &m_Clip->m_Events : nullptr;
        const int count = events != nullptr ? static_cast<int>(events->size()) : 0;
        if (!clipForward)
        {
            // Bounced at the end.
            const double bounce = speed < 0.0f ? time + (stop - wrapped) : time - (stop - wrapped);
            // With a range of 0 to 1 and a step from 0.9 to 1.2, wrapped is 0.8 and bounce, the
            // state time of the turn, is 1. An event at 0.95 maps to 0.95 before the turn, and one
            // at 0.9 maps to 1.1 after it through mirroring. A negative speed swaps which walk is
            // mirrored.
            if (!FireStateEvents(*this, true, component, speed < 0.0f, stop, stop, bounce))
                return;
            // The first walk includes the end, so an event lying exactly there has fired and the
            // way back starts one before it.
            const bool lastAtEnd = count > 0 && (*events)[static_cast<size_t>(count - 1)].time == stop;
            m_EventCursor = lastAtEnd ? count - 2 : count - 1;
            SetCursorCondition(0);
            FireStateEvents(*this, false, component, speed >= 0.0f, wrapped, stop, bounce);
        }
        else
        {
            // Bounced at the start.
            const double bounce = speed < 0.0f ? time + (wrapped - start) : time - (wrapped - start);
            // From 1.9 to 2.2 the turn lies at 2: an event at 0.05 maps to 1.95 before it, and one
            // at 0.1 to 2.1 after it.
            if (!FireStateEvents(*this, false, component, speed >= 0.0f, start, start, bounce))
                return;
            const bool firstAtStart = count > 0 && (*events)[0].time == start;
            m_EventCursor = firstAtStart ? 1 : 0;
            SetCursorCondition(0);
            FireStateEvents(*this, true, component, speed < 0.0f, wrapped, start, bounce);
        }
        return;
    }
    default:
        return;
    }
}

// Returns true when a fade stopped the state in this update, which leaves the time for a final
// sample in m_SavedTime.
bool AnimationState::UpdateState(Animation& component, double time)
{
    const float dt = static_cast<float>(time - m_LastUpdateTime);
    m_LastUpdateTime = time;
    const float advance = m_EffectiveSpeed * dt;
    bool stopped = false;
    if (advance != 0.0f)
    {
        const double oldTime = m_Time;
        const float oldWrapped = m_WrappedTime;
        // Advanced before the events fire, so that a time set by a script is not moved on by this
        // step.
        m_Time += advance;
        const float local = oldWrapped + advance;
        float wrapped = local;
        bool known = true;
        switch (m_WrapMode)
        {
        case kWrapDefault:
            wrapped = local;
            break;
        case kWrapClamp:
        case kWrapClampForever:
        {
            const double clamped = m_Time < m_RangeStart ? m_RangeStart : (m_Time > m_RangeStop ? m_RangeStop : m_Time);
            wrapped = static_cast<float>(clamped);
            break;
        }
        case kWrapRepeat:
            wrapped = (local >= m_RangeStart && local < m_RangeStop) ? local : WrapTime(static_cast<float>(m_Time));
            break;
        case kWrapPingPong:
            wrapped = WrapTime(static_cast<float>(m_Time));
            break;
        default:
            known = false;
            ReportError("Unknown wrapMode", __LINE__);
            wrapped = local;
            break;
        }
        if (known && HasFlag(kHasEvents))
            FireEventsForStep(component, oldWrapped, advance, oldTime);
        // A wrapped time that differs from the old one was set during the events and is kept.
        if (m_WrappedTime == oldWrapped)
            m_WrappedTime = wrapped;
    }

    if (!HasFlag(kEndFadeOutStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapClamp))
    {
        // How far the time is into the closing fade. With a stop time of 1, a fade length of 0.3
        // and a time of 0.8, it is 0.8 - 0.7 = 0.1, and the new fade is stepped by that much at
        // once.
        const double overshoot = m_Speed >= 0.0f ? m_Time - (static_cast<double>(m_StopTime) - m_EndFadeOutLength)
                                                 : (static_cast<double>(m_StopTime) + m_EndFadeOutLength) - m_Time;
        if (overshoot > 0.0 && GetEnabled())
        {
            SetWeightTarget(0.0f, m_EndFadeOutLength, true);
            SetFlag(kEndFadeOutStarted, true);
            // With no fade length there is nothing to blend, so the fade snaps to its end and the
            // state stops.
            if (StepFade(static_cast<float>(overshoot), m_EndFadeOutLength == 0.0f))
                stopped = true;
        }
    }
    if (!stopped && HasFlag(kFading))
        stopped = StepFade(dt, false);
    return stopped;
}

// Swaps in the time saved by StepFade and enables the state by its flag alone, leaving
// m_LastUpdateTime as it was. It has to be paired with EndFinalSample, which swaps the times back.
void AnimationState::BeginFinalSample()
{
    std::swap(m_WrappedTime, m_SavedTime);
    m_SavedWeight = m_Weight;
    m_Weight = FinalSampleWeight();
    SetFlag(kEnabled, true);
}

void AnimationState::EndFinalSample()
{
    std::swap(m_WrappedTime, m_SavedTime);
    m_Weight = m_SavedWeight;
    SetFlag(kEnabled, false);
}

// Entries start as null. An array the state already owns has to be released first, since the
// pointer is simply replaced.
void AnimationState::AllocateCurves(size_t count)
{
    m_Curves = count > 0 ? new void*[count]() : nullptr;
    m_CurveCount = count;
    SetFlag(kOwnsCurves, true);
}

void AnimationState::ReleaseCurves()
{
    if (HasFlag(kOwnsCurves))
        delete[] m_Curves;
    m_Curves = nullptr;
    m_CurveCount = 0;
    SetFlag(kOwnsCurves, false);
}

// Borrows the array without owning it: ReleaseCurves has cleared the flag, so this state will not
// delete it. The other state has to keep its array for as long as it is used here.
void AnimationState::ShareCurvesFrom(AnimationState& other)
{
    ReleaseCurves();
    m_Curves = other.m_Curves;
    m_CurveCount = other.m_CurveCount;
}

// An empty list means that there is no restriction. A listed transform mixes whatever its flag
// says, while its descendants mix only if it was added as recursive.
bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    if (m_MixingTransforms.count(transform.GetInstanceID()) != 0)
        return true;
    for (Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        auto found = m_MixingTransforms.find(parent->GetInstanceID());
        if (found != m_MixingTransforms.end() && found->second)
            return true;
    }
    return false;
}

// Adding a transform again replaces its recursive flag.
void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    m_MixingTransforms[transform.GetInstanceID()] = recursive;
    m_Dirty |= kDirtyRebind;
}

// A null clip detaches the states: they lose the clip and its events but keep their range and
// time. The list is emptied only after the walk, so it is not changed while being visited.
void AnimationState::OnClipChanged(AnimationClip* clip, AnimationClipStateList& states)
{
    states.ForEach([clip](AnimationState& state) {
        if (clip != nullptr)
        {
            state.SetRange(clip->GetRange());
            state.SetFlag(kHasEvents, clip->HasEvents());
            // SetRange leaves the stop time alone, so a clip with a new length would otherwise
            // still end at the old one.
            state.RecomputeStopTime();
        }
        else
        {
            state.m_Clip = nullptr;
            state.SetFlag(kHasEvents, false);
        }
        state.m_Dirty |= kDirtyRebind;
    });
    if (clip == nullptr)
        states.Clear();
}
