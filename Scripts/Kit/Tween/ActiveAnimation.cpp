/*
 * Plays a clip forwards or backwards on an Animation or an Animator, advancing it by unscaled
 * time, and reports when it ends. The static Play calls check that the object is active, find or
 * add a driver on it, clear its old callbacks and pass on to the instance Play, which starts the
 * clip and records its direction. Update then moves the clip frame by frame; at the end it
 * disables the driver, runs the callbacks and may deactivate the object. The recorded direction
 * decides which end of the clip counts as the finish.
 */
#include "Scripts/Kit/Tween/ActiveAnimation.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <algorithm>
#include <cmath>

namespace Kiru
{
namespace
{
using DriverObject = VornaEngine::Object;

bool DriverNameEmpty(dorvan::String* text)
{
    return dorvan::IsNullOrEmpty(text);
}

// Skips null states. The visitor cannot end the loop early, so a caller that has its answer must
// ignore the remaining states itself.
template<class F>
void ForEachState(VornaEngine::Animation* anim, F visit)
{
    const int32_t count = anim->GetStateCount();
    for (int32_t i = 0; i < count; ++i)
        if (VornaEngine::AnimationState* state = anim->GetStateAtIndex(i))
            visit(state);
}
}  // namespace

// Set only while a driver runs its finish callbacks, so that they can tell which animation ended;
// null at other times.
ActiveAnimation* ActiveAnimation::s_Current = nullptr;

void ActiveAnimation::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    // The static Play calls clear this list without a null check, so it has to exist from
    // construction on.
    onFinished = dorvan::New<EventDelegate::EntryList>();
    m_ClipName = dorvan::NewStringUtf8("");
}

// The clamp turns a time past either end into exactly 0 or 1, for example 1.3 into 1.0.
// GetIsPlaying depends on this, since it compares with the end value for equality.
float ActiveAnimation::GetPlaybackTime()
{
    return std::clamp(m_Animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f, 1.0f);
}

bool ActiveAnimation::GetIsPlaying()
{
    if (DriverObject::IsAlive(m_Animation))
    {
        bool playing = false;
        ForEachState(m_Animation, [&](VornaEngine::AnimationState* state) {
            if (playing || !m_Animation->IsPlaying(state->GetName()))
                return;
            // A state counts as playing only while it is short of the end it is heading for: below
            // its length going forward, above 0 going backward. With neither direction recorded, a
            // playing state is enough.
            if (m_LastDirection == Direction::Forward)
                playing = state->GetTime() < state->GetLength();
            else if (m_LastDirection == Direction::Backward)
                playing = state->GetTime() > 0.0f;
            else
                playing = true;
        });
        return playing;
    }
    if (DriverObject::IsAlive(m_Animator))
    {
        const float end = m_LastDirection == Direction::Backward ? 0.0f : 1.0f;
        return GetPlaybackTime() != end;
    }
    return false;
}

// Tells the static Play calls whether they may go on. An inactive object is switched on only under
// ActivateThenPlay; otherwise the result is false and they return null.
bool ActiveAnimation::PrepareObject(VornaEngine::GameObject* go, EnableCondition enableBeforePlay)
{
    if (KiruTools::GetActive(go))
        return true;
    if (enableBeforePlay != EnableCondition::ActivateThenPlay)
        return false;
    KiruTools::SetActive(go, true);
    // Searched after the activation because the false argument leaves inactive children out.
    if (dorvan::Array<UIPanel*>* panels = go->GetComponentsInChildren<UIPanel>(false))
        for (size_t i = 0; i < panels->Length(); ++i)
            if (DriverObject::IsAlive((*panels)[i]))
                (*panels)[i]->Refresh();
    return true;
}

ActiveAnimation* ActiveAnimation::Play(Animation* anim, dorvan::String* clipName, Direction playDirection,
                                       EnableCondition enableBeforePlay, DisableCondition disableCondition)
{
    VornaEngine::GameObject* go = dorvan::NullCheck(anim)->GetGameObject();
    if (!PrepareObject(go, enableBeforePlay))
        return nullptr;
    // A driver already on the object is reused, which is why its callbacks are cleared. Callers
    // must add theirs to the returned driver after this call.
    ActiveAnimation* driver = KiruTools::AddMissingComponent<ActiveAnimation>(go);
    driver->m_Animation = anim;
    driver->m_DisableCondition = disableCondition;
    driver->onFinished->Clear();
    driver->Play(clipName, playDirection);
    // Applies the starting pose at once instead of waiting for the first Update.
    if (DriverObject::IsAlive(driver->m_Animation))
        driver->m_Animation->Sample();
    else if (DriverObject::IsAlive(driver->m_Animator))
        driver->m_Animator->Update(0.0f);
    return driver;
}

ActiveAnimation* ActiveAnimation::Play(Animator* animator, dorvan::String* clipName, Direction playDirection,
                                       EnableCondition enableBeforePlay, DisableCondition disableCondition)
{
    VornaEngine::GameObject* go = dorvan::NullCheck(animator)->GetGameObject();
    // IgnoreInactive skips the activity check altogether, so an Animator on an inactive object
    // still gets its driver.
    if (enableBeforePlay != EnableCondition::IgnoreInactive && !PrepareObject(go, enableBeforePlay))
        return nullptr;
    ActiveAnimation* driver = KiruTools::AddMissingComponent<ActiveAnimation>(go);
    driver->m_Animator = animator;
    driver->m_DisableCondition = disableCondition;
    driver->onFinished->Clear();
    driver->Play(clipName, playDirection);
    if (DriverObject::IsAlive(driver->m_Animation))
        driver->m_Animation->Sample();
    else if (DriverObject::IsAlive(driver->m_Animator))
        driver->m_Animator->Update(0.0f);
    return driver;
}

void ActiveAnimation::Play(dorvan::String* clipName, Direction playDirection)
{
    // Toggle is resolved first, so only a real direction is stored. It reverses a forward run and
    // turns anything else into Forward.
    if (playDirection == Direction::Toggle)
        playDirection = m_LastDirection == Direction::Forward ? Direction::Backward : Direction::Forward;
    // The enum value doubles as the sign of the speed, so Forward has to stay positive and
    // Backward negative.
    const float sign = static_cast<float>(static_cast<int32_t>(playDirection));
    if (DriverObject::IsAlive(m_Animation))
    {
        SetEnabled(true);
        // The Animation component is switched off because Update moves the state times itself;
        // with both at work the clip would advance twice.
        m_Animation->SetEnabled(false);
        const bool noClip = DriverNameEmpty(clipName);
        if (noClip)
        {
            // Without a clip name, whatever is playing carries on and the default clip starts only
            // if nothing plays. The loop below then applies the direction to each state, not just
            // to a named one.
            if (!m_Animation->GetIsPlaying())
                m_Animation->PlayDefaultAnimation(VornaEngine::PlayMode::StopSameLayer);
        }
        else if (!m_Animation->IsPlaying(clipName))
        {
            m_Animation->Play(clipName, VornaEngine::PlayMode::StopSameLayer);
        }
        ForEachState(m_Animation, [&](VornaEngine::AnimationState* state) {
            if (!noClip && !dorvan::StringEquals(state->GetName(), clipName))
                return;
            // Dropping the old sign first makes repeated calls work: a speed of -2 left by a
            // backward run becomes 2 when played forward.
            const float speed = std::fabs(state->GetSpeed()) * sign;
            state->SetSpeed(speed);
            // A state resting at the end it is heading for is moved to the opposite end, or it
            // would finish at once. A state in mid-clip keeps its time, so a reversed run
            // continues from the current pose.
            if (speed < 0.0f && state->GetTime() == 0.0f)
                state->SetTime(state->GetLength());
            else if (speed > 0.0f && state->GetTime() == state->GetLength())
                state->SetTime(0.0f);
        });
        m_LastDirection = playDirection;
        m_NotifyPending = true;
        m_Animation->Sample();
        return;
    }
    if (DriverObject::IsAlive(m_Animator))
    {
        // When the same clip is still running only the direction changes, so Update carries on
        // from the current pose without a restart.
        if (GetEnabled() && GetIsPlaying() && dorvan::StringEquals(m_ClipName, clipName))
        {
            m_LastDirection = playDirection;
            return;
        }
        SetEnabled(true);
        m_NotifyPending = true;
        m_LastDirection = playDirection;
        m_ClipName = clipName;
        m_Animator->Play(m_ClipName, 0, playDirection == Direction::Forward ? 0.0f : 1.0f);
    }
}

// Start and end trade places with the direction. For a state of length 2 played backward, the end
// is 0 and the start is 2.
void ActiveAnimation::SetAllStateTimes(bool toEnd)
{
    ForEachState(m_Animation, [&](VornaEngine::AnimationState* state) {
        if (m_LastDirection == Direction::Backward)
            state->SetTime(toEnd ? 0.0f : state->GetLength());
        else if (m_LastDirection == Direction::Forward)
            state->SetTime(toEnd ? state->GetLength() : 0.0f);
    });
}

void ActiveAnimation::Reset()
{
    if (DriverObject::IsAlive(m_Animation))
        SetAllStateTimes(false);
    else if (DriverObject::IsAlive(m_Animator))
        m_Animator->Play(m_ClipName, 0, m_LastDirection == Direction::Backward ? 1.0f : 0.0f);
}

// Only moves the clip to its end. Callbacks and deactivation are left to the next Update, which
// finds nothing more to play.
void ActiveAnimation::Finish()
{
    if (DriverObject::IsAlive(m_Animation))
        SetAllStateTimes(true);
    else if (DriverObject::IsAlive(m_Animator))
        m_Animator->Play(m_ClipName, 0, m_LastDirection == Direction::Forward ? 1.0f : 0.0f);
}

// When onFinished holds valid callbacks the legacy receiver is dropped, so the end is not
// announced through both routes.
void ActiveAnimation::Start()
{
    if (DriverObject::IsAlive(legacyReceiver) && EventDelegate::IsValid(onFinished))
    {
        legacyReceiver = nullptr;
        legacyMessage = nullptr;
    }
}

void ActiveAnimation::Update()
{
    const float delta = VornaEngine::Time::GetUnscaledDeltaTime();
    // A frame without elapsed time moves nothing, so the end check waits for a later frame.
    if (delta == 0.0f)
        return;
    if (DriverObject::IsAlive(m_Animator))
    {
        m_Animator->Update(m_LastDirection == Direction::Backward ? -delta : delta);
        if (GetIsPlaying())
            return;
        m_Animator->SetEnabled(false);
    }
    else if (!DriverObject::IsAlive(m_Animation))
    {
        // With neither target alive the driver just stops, without running its callbacks.
        SetEnabled(false);
        return;
    }
    else
    {
        bool moving = false;
        ForEachState(m_Animation, [&](VornaEngine::AnimationState* state) {
            if (!m_Animation->IsPlaying(state->GetName()))
                return;
            // The speed already carries the sign set by Play, so a negative movement means
            // backward. At speed -1, a delta of 0.02 takes a time of 0.01 to -0.01, which is
            // stored as 0 and no longer counts as moving.
            const float movement = delta * state->GetSpeed();
            const float time = state->GetTime() + movement;
            if (movement < 0.0f)
            {
                if (time > 0.0f)
                {
                    state->SetTime(time);
                    moving = true;
                }
                else
                {
                    state->SetTime(0.0f);
                }
            }
            else if (time < state->GetLength())
            {
                state->SetTime(time);
                moving = true;
            }
            else
            {
                state->SetTime(state->GetLength());
            }
        });
        // One sample applies the new times of all states, including the final pose, so it comes
        // before the early return.
        m_Animation->Sample();
        if (moving)
            return;
    }

    SetEnabled(false);
    if (!m_NotifyPending)
        return;
    // The driver is disabled and the flag cleared before the callbacks run, so a callback may call
    // Play again and its new run stays enabled and pending.
    m_NotifyPending = false;
    if (s_Current == nullptr)
    {
        s_Current = this;
        struct Restore
        {
            // The destructor clears s_Current even if a callback throws; otherwise later drivers
            // would find it set and skip their callbacks.
            ~Restore() { ActiveAnimation::s_Current = nullptr; }
        } restore;
        EventDelegate::Execute(onFinished);
        if (DriverObject::IsAlive(legacyReceiver) && !DriverNameEmpty(legacyMessage))
            legacyReceiver->SendMessage(legacyMessage, nullptr, VornaEngine::SendMessageOptions::DontRequireReceiver);
    }
    // The two enums are compared by number, so a condition matches the direction with the same
    // value. KeepActive is ruled out first and never deactivates the object.
    if (m_DisableCondition != DisableCondition::KeepActive &&
        static_cast<int32_t>(m_DisableCondition) == static_cast<int32_t>(m_LastDirection))
        KiruTools::SetActive(GetGameObject(), false);
}

DORVAN_DEFINE_CLASS(ActiveAnimation, "", "ActiveAnimation", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("onFinished", &ActiveAnimation::onFinished);
    c.Field("legacyReceiver", &ActiveAnimation::legacyReceiver).Attribute<VornaEngine::HideInInspector>();
    c.Field("legacyMessage", &ActiveAnimation::legacyMessage).Attribute<VornaEngine::HideInInspector>();
    // The playback state is registered as private and not serialized, in contrast to onFinished
    // and the legacy pair above.
    c.Field("animation", &ActiveAnimation::m_Animation, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("lastDirection", &ActiveAnimation::m_LastDirection, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("disableCondition", &ActiveAnimation::m_DisableCondition, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("notifyPending", &ActiveAnimation::m_NotifyPending, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("animator", &ActiveAnimation::m_Animator, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("clipName", &ActiveAnimation::m_ClipName, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &ActiveAnimation::s_Current);
    c.Constructor<&ActiveAnimation::Ctor>();
    c.Method<&ActiveAnimation::GetPlaybackTime>("get_playbackTime", dorvan::kMethodPrivate);
    c.Method<&ActiveAnimation::GetIsPlaying>("get_isPlaying");
    c.Method<&ActiveAnimation::Reset>("Reset");
    c.Method<&ActiveAnimation::Finish>("Finish");
    c.Method<&ActiveAnimation::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&ActiveAnimation::Update>("Update", dorvan::kMethodPrivate);
}
}  // namespace Kiru
