/*
 * Plays a main channel and any number of one-shot channels for a game object and keeps them in
 * step with the component's fields. Channels feed the dry group, which leads through the wet group
 * and its filter units, or past them when effects are bypassed, into one of the audio manager's
 * groups. Play and PlayOneShot create and tag channels, the setters pass new values on, and
 * UpdateChannels moves them and drops finished one-shots. The rolloff callback finds the source
 * through a channel's user data and reads a locked snapshot, so changed rolloff settings must be
 * copied there.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioCallChecks.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/CurveTransfer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
audio::Vector3 ToAudio(const Vector3f& v) { return {v.x, v.y, v.z}; }

// One-shot entries are told from their source in a channel's user data by the lowest address bit.
constexpr uintptr_t kOneShotMark = 1;

// The curve's single key value, else its value at x clamped into its key times.
float EvaluateDistanceCurve(const AnimationCurve& curve, float x)
{
    // A curve without keys counts as a constant 1, so callers need not check for it.
    if (curve.GetKeyCount() == 0)
        return 1.0f;
    if (curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    // Outside the keys the nearest end value holds: with keys from 0 to 1, x = 1.7 is evaluated at
    // 1.
    const std::pair<float, float> range = curve.GetRange();
    return curve.EvaluateUncached(std::clamp(x, range.first, range.second));
}

// Replaces all keys. The cache must be invalidated because the key array is cleared directly.
void SetDefaultCurve(AnimationCurve& curve, std::initializer_list<Keyframe> keys)
{
    curve.m_Curve.clear();
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    curve.InvalidateCache();
}
}

AudioSource::AudioSource(MemoryLabel label) : AudioBehaviour(label)
{
    SetDefaultCurve(m_PanLevelCurve, {Keyframe(0.0f, 1.0f)});
    SetDefaultCurve(m_SpreadCurve, {Keyframe(0.0f, 0.0f)});
    // The snapshot is filled even without an audio manager, using a rolloff scale of 1; ApplyAll
    // is then skipped.
    UpdateRolloffSnapshot();
    if (GetAudioManagerPtr() != nullptr)
        ApplyAll();
}

AudioSource::~AudioSource()
{
    // No channel may point here once the memory goes: the mixer's rolloff callback reads the user data.
    // The filter units stay on the wet group, which lets them go when it is released.
    m_Destroying = true;
    // With m_Destroying already set, Stop ends every channel while RemoveFilterUnits returns
    // before it looks up other components.
    Stop(true);
    ReleaseGroups();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(*this);
    m_ChannelNode.Unlink();
    m_ScheduledNode.Unlink();
}

void AudioSource::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioSource::RegisterClass, &AudioSource::InitializeClass, nullptr, nullptr);
}

// Adding a component to the game object rebuilds the filter chain, so a filter added while the
// source plays is heard without a new Play.
void AudioSource::InitializeClass()
{
    RegisterMessageCallback(
        kClassID, kDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<AudioSource*>(receiver)->ApplyFilterChain(); },
        kDidAddComponent.parameterType);
}

void AudioSource::RegisterClass()
{
    RegisterClassAfterBase<AudioSource, AudioBehaviour>(&ProduceObjectOfClass<AudioSource>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioSource)

template<class TransferFunction>
void AudioSource::TransferFields(TransferFunction& transfer)
{
    // The stored names differ from the members in places: m_Pan is Pan2D and m_Loop is Loop. Align
    // closes each run of bools before wider values follow, so a new bool belongs inside such a
    // run.
    Behaviour::TransferFields(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 0x800);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    SerializedFloatCurve rolloff{m_RolloffCurve}, panLevel{m_PanLevelCurve}, spread{m_SpreadCurve};
    transfer.Transfer(rolloff, "rolloffCustomCurve");
    transfer.Transfer(panLevel, "panLevelCustomCurve");
    transfer.Transfer(spread, "spreadCustomCurve");
}

// Returns whether the call succeeded, so callers can branch on it. The messages end in dots and a
// space because the status text is appended to them.
bool AudioSource::CheckResult(audio::Status result, const char* message) const
{
    if (result == audio::StatusCode::kOk)
        return true;
    const std::string text = std::string(message) + result.Text();
    ReportError(text.c_str(), __LINE__, GetInstanceID());
    return false;
}

void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Runs after the minimum is settled, since the maximum is measured from it.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 1e-6f);
    if (m_RolloffCurve.GetKeyCount() == 0)
        SetDefaultCurve(m_RolloffCurve, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)});
    if (m_PanLevelCurve.GetKeyCount() == 0)
        SetDefaultCurve(m_PanLevelCurve, {Keyframe(0.0f, 1.0f)});
    if (m_SpreadCurve.GetKeyCount() == 0)
        SetDefaultCurve(m_SpreadCurve, {Keyframe(0.0f, 0.0f)});
    // Only constant curves are limited here. For curves with several keys Update3D clamps the pan
    // level and spread it reads, and ComputeRolloffGain clamps its result.
    for (AnimationCurve* curve : {&m_RolloffCurve, &m_PanLevelCurve, &m_SpreadCurve})
        if (curve->GetKeyCount() == 1)
            curve->m_Curve[0].value = std::clamp(curve->m_Curve[0].value, 0.0f, 1.0f);
    UpdateRolloffSnapshot();
}

void AudioSource::ResetToDefaults()
{
    AudioBehaviour::ResetToDefaults();
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    // The curves are just emptied; CheckConsistency below gives each empty curve its default keys
    // and refreshes the snapshot.
    m_RolloffCurve.m_Curve.clear();
    m_PanLevelCurve.m_Curve.clear();
    m_SpreadCurve.m_Curve.clear();
    m_PlayOnAwake = true;
    CheckConsistency();
}

void AudioSource::PostLoad(int awakeMode)
{
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    if (active)
        SetUpRouting();
    ApplyAll();
    // The starting position is recorded so that the first velocity computed from movement is
    // measured from here and not from a stale place.
    if ((awakeMode & 0xD) != 0 && active && gameObject->GetTransform() != nullptr)
        m_LastPosition = gameObject->GetTransform()->GetPosition();
    AudioBehaviour::PostLoad(awakeMode);
}

void AudioSource::Deactivate(int operation)
{
    AudioBehaviour::Deactivate(operation);
    // Operation 1 keeps the channel groups. After any other, SetUpRouting makes new ones when they
    // are next needed.
    if (operation != 1)
        ReleaseGroups();
}

void AudioSource::AddToManager()
{
    // Starts playback only in play mode, for an enabled source on an active game object. The
    // IsPlaying test keeps a source that already plays from being restarted.
    GameObject* gameObject = GetGameObjectPtr();
    if (m_PlayOnAwake && IsPlayMode() && !IsPlaying() && gameObject != nullptr && gameObject->IsActiveInHierarchy() &&
        GetEnabled())
        Play(0.0);
}

void AudioSource::RemoveFromManager() { Stop(true); }

// Copies everything ComputeRolloffGain needs under the lock, so the callback never sees a
// half-changed curve or a new minimum with an old maximum. A change to the distances, mode, scale
// or curve has no effect on the gain until this runs.
void AudioSource::UpdateRolloffSnapshot()
{
    AudioManager* manager = GetAudioManagerPtr();
    std::lock_guard<std::mutex> guard(m_RolloffLock);
    m_Rolloff.minDistance = m_MinDistance;
    m_Rolloff.maxDistance = m_MaxDistance;
    m_Rolloff.mode = m_RolloffMode;
    m_Rolloff.rolloffScale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
    m_Rolloff.curve = m_RolloffCurve;
}

// For curves edited from outside: drops the cached evaluations of all three and then publishes the
// rolloff curve to the callback.
void AudioSource::RolloffSettingsChanged()
{
    m_RolloffCurve.InvalidateCache();
    m_PanLevelCurve.InvalidateCache();
    m_SpreadCurve.InvalidateCache();
    UpdateRolloffSnapshot();
}

// Gives the volume factor for a distance, from 0 to 1, using only the snapshot. It must not read
// the component's own fields, which can change while the callback runs. A mode other than the
// three handled here gives 1.
float AudioSource::ComputeRolloffGain(float distance) const
{
    std::lock_guard<std::mutex> guard(m_RolloffLock);
    const RolloffSnapshot& settings = m_Rolloff;
    float gain = 1.0f;
    if (settings.mode == kRolloffLogarithmic)
    {
        float d = distance;
        // The scale stretches only the part beyond the minimum: with minimum 1, scale 2 and
        // distance 4, d becomes 1 + 2 * 3 = 7 and the gain 1/7. Up to the minimum the quotient is
        // 1 or more and is clamped to 1.
        if (d > settings.minDistance && settings.rolloffScale != 1.0f)
            d = settings.minDistance + settings.rolloffScale * (d - settings.minDistance);
        gain = settings.minDistance / std::max(d, 1e-6f);
    }
    else if (settings.mode == kRolloffLinear)
    {
        // With minimum 10 and maximum 110, distance 60 gives 50 / 100 = 0.5. Nearer than the
        // minimum the value exceeds 1 and beyond the maximum it is negative, which the final clamp
        // corrects. An empty span would divide by zero, hence the test.
        const float span = settings.maxDistance - settings.minDistance;
        gain = span <= 0.0f ? 1.0f : (settings.maxDistance - distance) / span;
    }
    else if (settings.mode == kRolloffCustom)
        gain = settings.maxDistance <= 0.0f ? 1.0f : settings.curve.EvaluateUncached(distance / settings.maxDistance);
    return std::clamp(gain, 0.0f, 1.0f);
}

// User data is either the source's address or a OneShot's address with the lowest bit set. The bit
// must be masked off before the pointer is used.
AudioSource* AudioSource::FromChannelUserData(void* userData)
{
    const uintptr_t word = reinterpret_cast<uintptr_t>(userData);
    if ((word & kOneShotMark) != 0)
        return reinterpret_cast<OneShot*>(word & ~kOneShotMark)->owner;
    return static_cast<AudioSource*>(userData);
}

float AudioSource::RolloffCallback(audio::Channel, void* userData, float distance)
{
    // A channel that has not been tagged yet stays silent, since there is no source to ask.
    if (userData == nullptr)
        return 0.0f;
    return FromChannelUserData(userData)->ComputeRolloffGain(distance);
}

AudioClip* AudioSource::GetClip() const { return m_AudioClip; }

bool AudioSource::CanPlay() const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!GetEnabled() || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
    {
        ReportWarning("Can not play a disabled audio source", __LINE__, GetInstanceID());
        return false;
    }
    return true;
}

// Makes the missing groups and connects them according to the bypass and ignore flags. It can be
// called at any time and again after each flag change: existing groups are kept and only their
// connections, the units' active state and the reverb sends are set anew.
void AudioSource::SetUpRouting()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetSystem() == nullptr)
        return;
    audio::System& system = *manager->GetSystem();
    if (m_DryGroup == nullptr)
        CheckResult(system.CreateChannelGroup("Dry Group", &m_DryGroup), "Failed to create the source's dry group ... ");
    if (m_WetGroup == nullptr)
        CheckResult(system.CreateChannelGroup("Wet Group", &m_WetGroup), "Failed to create the source's wet group ... ");
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    // Two flags choose among four groups. Bypassing listener effects while still following the
    // listener volume, for example, selects kGroupNoFXUseVolume.
    const AudioManager::Group target =
        m_BypassListenerEffects
            ? (m_IgnoreListenerVolume ? AudioManager::kGroupNoFXIgnoreVolume : AudioManager::kGroupNoFXUseVolume)
            : (m_IgnoreListenerVolume ? AudioManager::kGroupFXIgnoreVolume : AudioManager::kGroupFXUseVolume);
    audio::ChannelGroup* targetGroup = manager->GetChannelGroup(target);
    if (targetGroup == nullptr)
        return;
    // Bypassing puts the dry group directly under the target, so the sound does not pass the wet
    // group, where the filter units sit.
    if (m_BypassEffects)
        CheckResult(targetGroup->AddGroup(m_DryGroup), "Failed to route the source's dry group ... ");
    else
    {
        CheckResult(m_WetGroup->AddGroup(m_DryGroup), "Failed to route the source's dry group ... ");
        CheckResult(targetGroup->AddGroup(m_WetGroup), "Failed to route the source's wet group ... ");
    }
    for (AudioFilter* filter : GetFilters())
        if (audio::DSP* unit = filter->GetDSP())
            CheckAudioCall(unit->SetActive(!m_BypassEffects), "Switching a filter unit", GetInstanceID());
    audio::ReverbChannelProperties reverb;
    // -10000 is also the lowest room level a reverb zone accepts; here it takes this source out of
    // the zones' reverb, while 0 leaves the send unreduced.
    reverb.room = m_BypassReverbZones ? -10000 : 0;
    CheckChannelCall(m_Channel.SetReverbProperties(reverb), "Setting the reverb send of a channel", GetInstanceID());
    for (OneShot* oneShot : m_OneShots)
        CheckChannelCall(oneShot->channel.SetReverbProperties(reverb), "Setting the reverb send of a channel", GetInstanceID());
}

std::vector<AudioFilter*> AudioSource::GetFilters() const { return FindAudioFilters(GetGameObjectPtr()); }

// Places the game object's filter units on the wet group in the order they are collected. Each
// unit is removed before it is added, so repeated calls do not insert it twice.
void AudioSource::ApplyFilterChain()
{
    if (m_WetGroup == nullptr)
        return;
    audio::DSP* played = m_PlayedFilter != nullptr ? m_PlayedFilter->GetDSP() : nullptr;
    for (audio::DSP* unit : CollectFilterUnits(GetGameObjectPtr(), true))
    {
        // The played script filter is the channel's sound source, so putting it in the chain as
        // well would use it in two places.
        if (unit == played)
            continue;
        CheckResult(unit->Remove(), "Failed to take a filter out of its chain ... ");
        CheckResult(m_WetGroup->AddDSP(unit), "Failed to add a filter to the source's chain ... ");
    }
}

void AudioSource::RemoveFilterUnits()
{
    // The game object's other components may already be gone.
    if (m_Destroying)
        return;
    for (AudioFilter* filter : GetFilters())
        if (audio::DSP* unit = filter->GetExistingDSP())
            CheckResult(unit->Remove(), "Failed to take a filter out of its chain ... ");
    for (AudioCustomFilter* filter : FindScriptFilters(GetGameObjectPtr()))
        if (audio::DSP* unit = filter->GetDSP())
            CheckResult(unit->Remove(), "Failed to take a filter out of its chain ... ");
}

// Takes the played unit out and clears the link on both sides, so neither the source nor the
// filter keeps a pointer to the other. Does nothing when no script filter is played.
void AudioSource::ReleasePlayedFilter()
{
    if (m_PlayedFilter == nullptr)
        return;
    if (audio::DSP* unit = m_PlayedFilter->GetDSP())
        CheckResult(unit->Remove(), "Failed to take a filter out of its chain ... ");
    m_PlayedFilter->SetPlayingSource(nullptr);
    m_PlayedFilter = nullptr;
}

// Used when the source has no clip: the first filter unit generates the sound itself. Returns a
// null channel if there is no unit, if the first is not a script filter, or if the library refuses
// to play it.
audio::Channel AudioSource::PlayScriptFilter()
{
    AudioManager* manager = GetAudioManagerPtr();
    const std::vector<audio::DSP*> units = CollectFilterUnits(GetGameObjectPtr(), true);
    if (units.empty() || manager == nullptr || manager->GetSystem() == nullptr)
        return audio::Channel();
    AudioCustomFilter* filter = AudioCustomFilter::FromDSP(units.front());
    if (filter == nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        const std::string text = std::string("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (") +
                                 (gameObject != nullptr ? gameObject->GetName() : "") + ").";
        ReportWarning(text.c_str(), __LINE__, GetInstanceID());
        return audio::Channel();
    }
    m_PlayedFilter = filter;
    filter->SetPlayingSource(this);
    CheckResult(units.front()->Remove(), "Failed to take a filter out of its chain ... ");
    audio::Channel channel;
    if (!CheckResult(manager->GetSystem()->PlayDSP(-1, units.front(), true, &channel), "Failed to play a script filter ... "))
    {
        // The links were set before the attempt, so a failure has to undo them.
        ReleasePlayedFilter();
        return audio::Channel();
    }
    // ApplyAll chooses 2D or 3D from the clip, and there is none here, so the mode is set at once.
    CheckChannelCall(channel.SetMode(audio::kMode3D), "Setting the mode of a channel", GetInstanceID());
    return channel;
}

// The pointers are cleared even if a release fails, because SetUpRouting takes a null pointer as
// the sign to make a group.
void AudioSource::ReleaseGroups()
{
    for (audio::ChannelGroup** group : {&m_DryGroup, &m_WetGroup})
    {
        if (*group != nullptr)
            CheckResult((*group)->Release(), "Failed to release a channel group of the source ... ");
        *group = nullptr;
    }
}

// Order matters: channels stop first, then the filter units are let go, and the groups that
// carried them come last.
void AudioSource::Shutdown()
{
    Stop(true);
    for (AudioFilter* filter : GetFilters())
        filter->ReleaseDSP();
    for (AudioCustomFilter* filter : FindScriptFilters(GetGameObjectPtr()))
        filter->Cleanup();
    ReleaseGroups();
}

// Resumes a paused main channel or starts a new one, replacing a main channel that still plays.
// Returns without a sound when audio is disabled, the source is inactive, the clip is not ready or
// no channel can be made.
void AudioSource::Play(double startValue)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || !CanPlay())
        return;
    SetUpRouting();
    AudioClip* clip = GetClip();
    // This test comes before the old channel is touched, so a clip that is not ready does not cut
    // off what is playing.
    if (clip != nullptr && !clip->IsReadyToPlay())
        return;
    const bool pauseNow = manager->IsPaused() && !m_IgnoreListenerPause;
    if (!m_Channel.IsNull())
    {
        // SetUpRouting may have just made a new dry group, so the existing channel is attached
        // again.
        CheckChannelCall(m_Channel.SetChannelGroup(m_DryGroup), "Routing a channel", GetInstanceID());
        bool paused = false;
        // Resuming keeps the channel and its position: there is no seek and no scheduling, and
        // startValue is not used.
        if (m_Channel.GetPaused(&paused) == audio::StatusCode::kOk && paused)
        {
            ApplyAll();
            CheckChannelCall(m_Channel.SetPaused(pauseNow), "Pausing or resuming a channel", GetInstanceID());
            manager->AddAudioSource(*this, pauseNow);
            return;
        }
        // A playing main channel restarts; the one-shots play on.
        CheckChannelCall(m_Channel.Stop(), "Stopping a channel", GetInstanceID());
        m_Channel = audio::Channel();
        m_HasScheduledStart = false;
        ReleasePlayedFilter();
    }
    m_Channel = clip != nullptr ? clip->CreateChannel(this) : PlayScriptFilter();
    if (m_Channel.IsNull())
        return;
    CheckChannelCall(m_Channel.SetChannelGroup(m_DryGroup), "Routing a channel", GetInstanceID());
    ApplyFilterChain();
    // The tag lets RolloffCallback find this source; without it the gain is 0.
    CheckChannelCall(m_Channel.SetUserData(this), "Tagging a channel", GetInstanceID());
    ApplyAll();
    Update3D(m_Channel);
    // A played script filter's channel has no sound to seek: the library refuses, and the unit plays on.
    const audio::Status seek = m_Channel.SetPosition(m_StartSamplePosition, audio::kTimeUnitPCM);
    if (m_PlayedFilter == nullptr)
        CheckChannelCall(seek, "Seeking a channel", GetInstanceID());
    // The channel is held paused here and handed to the manager together with the wanted pause
    // state. m_PausedMark is cleared so that IsPlaying already answers true for a channel that
    // waits for its start.
    manager->ScheduleSource(*this, startValue);
    m_PausedMark = false;
    CheckChannelCall(m_Channel.SetPaused(true), "Pausing or resuming a channel", GetInstanceID());
    manager->AddAudioSource(*this, pauseNow);
}

// Plays a clip on a channel of its own beside the main one, so several can overlap. volumeScale
// stays with the entry and multiplies the source's volume for this channel alone.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || !CanPlay())
        return;
    SetUpRouting();
    // Each entry lives on the heap because its address goes into the channel's user data; an entry
    // stored inside the vector would move when the vector grows.
    OneShot* oneShot = new OneShot{clip.CreateChannel(this), PPtr<AudioClip>(&clip), volumeScale, this};
    if (oneShot->channel.IsNull())
    {
        delete oneShot;
        return;
    }
    ApplyFilterChain();
    // The lowest bit is free to serve as the mark because memory from new is aligned to more than
    // one byte.
    CheckChannelCall(oneShot->channel.SetUserData(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(oneShot) | kOneShotMark)), "Tagging a channel", GetInstanceID());
    CheckChannelCall(oneShot->channel.SetChannelGroup(m_DryGroup), "Routing a channel", GetInstanceID());
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->GetTransform() != nullptr)
    {
        const audio::Vector3 position = ToAudio(gameObject->GetTransform()->GetPosition());
        const audio::Vector3 still;
        CheckChannelCall(oneShot->channel.Set3DAttributes(&position, &still), "Placing a channel", GetInstanceID());
    }
    m_OneShots.push_back(oneShot);
    // The entry has to be in the list by now, since the setters reach one-shot channels through
    // it.
    ApplyAll();
    const bool pauseNow = manager->IsPaused() && !m_IgnoreListenerPause;
    CheckChannelCall(oneShot->channel.SetPaused(pauseNow), "Pausing or resuming a channel", GetInstanceID());
    manager->AddAudioSource(*this, pauseNow);
}

// The channel is stopped before the entry is deleted, because its user data holds the entry's
// address. Later entries move down by one, which callers that loop by index must allow for.
void AudioSource::FreeOneShot(size_t index)
{
    CheckChannelCall(m_OneShots[index]->channel.Stop(), "Stopping a channel", GetInstanceID());
    delete m_OneShots[index];
    m_OneShots.erase(m_OneShots.begin() + std::ptrdiff_t(index));
}

// Ends the main channel and, on request, the one-shots. With one-shots left playing, the filter
// chain and the manager's lists stay as they are, because those channels still need them.
void AudioSource::Stop(bool withOneShots)
{
    m_HasScheduledStart = false;
    // A channel that already ended needs no stop.
    const audio::Status stopped = m_Channel.Stop();
    if (!m_Channel.IsNull() && stopped != audio::StatusCode::kInvalidHandle)
        CheckResult(stopped, "Failed to stop the source's channel ... ");
    m_Channel = audio::Channel();
    ReleasePlayedFilter();
    if (withOneShots)
        while (!m_OneShots.empty())
            FreeOneShot(m_OneShots.size() - 1);
    if (m_OneShots.empty())
    {
        RemoveFilterUnits();
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveAudioSource(*this);
        m_ChannelNode.Unlink();
        m_ScheduledNode.Unlink();
    }
}

// Tidies up after a channel that has finished, whether it is the main one or a one-shot. A channel
// that belongs to neither changes no entry.
void AudioSource::OnChannelEnded(audio::Channel channel)
{
    if (channel == m_Channel)
    {
        m_HasScheduledStart = false;
        CheckChannelCall(m_Channel.Stop(), "Stopping a channel", GetInstanceID());
        m_Channel = audio::Channel();
        ReleasePlayedFilter();
    }
    else
    {
        for (size_t index = 0; index < m_OneShots.size(); ++index)
            if (m_OneShots[index]->channel == channel)
            {
                FreeOneShot(index);
                break;
            }
    }
    // The filter units are taken out only when the last channel is gone, since the remaining ones
    // still sound through them.
    if (m_Channel.IsNull() && m_OneShots.empty())
    {
        RemoveFilterUnits();
        m_ChannelNode.Unlink();
        m_ScheduledNode.Unlink();
    }
}

void AudioSource::Pause()
{
    // The mark separates a pause asked for here from a channel that is merely held paused, such as
    // one waiting for its start; IsPlaying relies on it.
    m_PausedMark = true;
    CheckChannelCall(m_Channel.SetPaused(true), "Pausing or resuming a channel", GetInstanceID());
}

// Reports on the main channel alone, so a source with nothing but one-shots answers false. A
// channel whose handle is no longer valid also counts as not playing.
bool AudioSource::IsPlaying() const
{
    if (m_Channel.IsNull())
        return false;
    bool paused = false;
    if (m_Channel.GetPaused(&paused) != audio::StatusCode::kOk)
        return false;
    // Without the mark a paused channel still counts as playing. With it the channel's real state
    // decides, so a resumed channel is reported as playing although Play leaves the mark set.
    if (!m_PausedMark)
        return true;
    return !paused;
}

void AudioSource::PauseOneShots(bool paused)
{
    for (OneShot* oneShot : m_OneShots)
        CheckChannelCall(oneShot->channel.SetPaused(paused), "Pausing or resuming a channel", GetInstanceID());
}

// Moves a scheduled start later by the given ticks of the DSP clock. If the current start cannot
// be read, nothing changes.
void AudioSource::DelayScheduledStart(uint64_t ticks)
{
    uint32_t high = 0, low = 0;
    if (m_Channel.GetDelay(audio::kDelayDSPClockStart, &high, &low) != audio::StatusCode::kOk)
        return;
    // The halves are joined into 64 bits so that a carry is kept: high 0 and low 0xFFFFFFF0 plus
    // 0x20 ticks become high 1 and low 0x10.
    const uint64_t start = ((uint64_t(high) << 32) | low) + ticks;
    CheckChannelCall(m_Channel.SetDelay(audio::kDelayDSPClockStart, uint32_t(start >> 32), uint32_t(start)), "Scheduling a channel", GetInstanceID());
}

void AudioSource::SetClip(AudioClip* clip)
{
    if (PPtr<AudioClip>(clip) == m_AudioClip)
        return;
    // Changing the clip ends the one-shots too; setting the same clip again interrupts nothing.
    Stop(true);
    m_AudioClip = PPtr<AudioClip>(clip);
}

void AudioSource::SetVolume(float volume)
{
    // Each channel gets the source's volume times its own scale: 0.5 with a one-shot scale of 0.4
    // gives 0.2.
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
    ApplyToChannels([&](audio::Channel channel, float scale) { CheckChannelCall(channel.SetVolume(m_Volume * scale), "Setting the volume of a channel", GetInstanceID()); });
}

// Refuses infinite and NaN values and keeps the old pitch, so they never reach a channel's
// frequency.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        ReportError("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", __LINE__, GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        ReportError("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", __LINE__, GetInstanceID());
        return;
    }
    m_Pitch = pitch;
    // Pitch is relative to the sound's default frequency: 1.5 on a 44100 Hz sound sets 66150.
    // Starting from the default and not the current frequency keeps repeated calls from
    // multiplying up.
    auto apply = [&](audio::Channel channel) {
        audio::Sound* sound = nullptr;
        float frequency = 0.0f;
        if (channel.GetCurrentSound(&sound) == audio::StatusCode::kOk && sound != nullptr &&
            sound->GetDefaults(&frequency) == audio::StatusCode::kOk)
            CheckChannelCall(channel.SetFrequency(m_Pitch * frequency), "Setting the pitch of a channel", GetInstanceID());
    };
    // Without a clip the main channel plays a script filter and has no sound to take a frequency
    // from.
    if (GetClip() != nullptr)
        apply(m_Channel);
    for (OneShot* oneShot : m_OneShots)
        apply(oneShot->channel);
}

// Only the main channel follows the setting. One-shots never loop, or UpdateChannels would not
// find them finished and free them.
void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    CheckChannelCall(m_Channel.SetMode(loop ? audio::kModeLoopNormal : audio::kModeLoopOff), "Setting the mode of a channel", GetInstanceID());
    for (OneShot* oneShot : m_OneShots)
        CheckChannelCall(oneShot->channel.SetMode(audio::kModeLoopOff), "Setting the mode of a channel", GetInstanceID());
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ApplyToChannels([&](audio::Channel channel, float) { CheckChannelCall(channel.SetMute(mute), "Muting or unmuting a channel", GetInstanceID()); });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 255);
    ApplyToChannels([&](audio::Channel channel, float) { CheckChannelCall(channel.SetPriority(m_Priority), "Setting the priority of a channel", GetInstanceID()); });
}

void AudioSource::SetPan(float pan)
{
    m_Pan = std::clamp(pan, -1.0f, 1.0f);
    ApplyToChannels([&](audio::Channel channel, float) { CheckChannelCall(channel.SetPan(m_Pan), "Panning a channel", GetInstanceID()); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = std::max(distance, 0.0f);
    ApplyDistances();
}

void AudioSource::SetMaxDistance(float distance)
{
    // The maximum may not fall below the minimum, so the minimum has to be set first when both
    // change.
    m_MaxDistance = std::max(distance, m_MinDistance);
    ApplyDistances();
}

// Both the channels and the snapshot need the distances: the library gets them per channel, and
// the rolloff callback reads the snapshot.
void AudioSource::ApplyDistances()
{
    ApplyToChannels([&](audio::Channel channel, float) { CheckChannelCall(channel.Set3DMinMaxDistance(m_MinDistance, m_MaxDistance), "Setting the distances of a channel", GetInstanceID()); });
    UpdateRolloffSnapshot();
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = std::clamp(level, 0.0f, 5.0f);
    ApplyToChannels([&](audio::Channel channel, float) { CheckChannelCall(channel.Set3DDopplerLevel(m_DopplerLevel), "Setting the Doppler level of a channel", GetInstanceID()); });
}

void AudioSource::SetConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    m_ConeInsideAngle = insideAngle;
    m_ConeOutsideAngle = outsideAngle;
    m_ConeOutsideVolume = std::clamp(outsideVolume, 0.0f, 1.0f);
    ApplyToChannels([&](audio::Channel channel, float) {
        CheckChannelCall(channel.Set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume), "Setting the cone of a channel", GetInstanceID());
    });
}

// No channel call is needed, as the gain comes from the callback, which picks up the new mode from
// the snapshot.
void AudioSource::SetRolloffMode(RolloffMode mode)
{
    m_RolloffMode = mode;
    UpdateRolloffSnapshot();
}

// Like the other routing flags below, this takes effect through SetUpRouting, so it also reaches
// channels that already play.
void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    SetUpRouting();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    SetUpRouting();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    SetUpRouting();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    m_IgnoreListenerVolume = ignore;
    SetUpRouting();
}

// Sends every setting to the channels by calling each setter with its own stored value, which also
// clamps it where the setter does. Needed after a channel is created, since a new one knows none
// of them.
void AudioSource::ApplyAll()
{
    SetConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
    SetUpRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    // The minimum goes first because SetMaxDistance compares against it.
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan(m_Pan);
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    AudioClip* clip = GetClip();
    if (clip != nullptr && !m_Channel.IsNull())
        CheckChannelCall(m_Channel.SetMode(clip->Is3D() ? audio::kMode3D : audio::kMode2D), "Setting the mode of a channel", GetInstanceID());
}

// Sends position, velocity, cone direction and the distance-driven curves to one channel. False
// means that the channel is null or its handle no longer valid, and UpdateChannels then frees a
// one-shot; a missing transform returns true, so the channel is kept.
bool AudioSource::Update3D(audio::Channel channel)
{
    bool playing = false;
    if (channel.IsNull() || channel.IsPlaying(&playing) == audio::StatusCode::kInvalidHandle)
        return false;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return true;
    const Vector3f position = transform->GetPosition();
    // A rigid body on the source's own game object gives its velocity; otherwise (a rigid body on a parent
    // included) the velocity is the movement since the last update.
    Vector3f velocity;
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr || !physics->GetOwnRigidbodyVelocity(*gameObject, velocity))
    {
        const TimeManager* time = GetTimeManager();
        // Movement times the inverse frame time gives units per second: 0.5 units at 60 frames per
        // second is a speed of 30. Without a time manager the velocity is zero.
        velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInverseDeltaTime() : 0.0f);
    }
    Vector3f forward = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
    const float length = Magnitude(forward);
    // A forward vector of almost no length becomes zero, which avoids dividing by a number close
    // to 0.
    forward = length > 1e-5f ? forward * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    CheckChannelCall(channel.Set3DConeOrientation(ToAudio(forward)), "Turning the cone of a channel", GetInstanceID());
    const audio::Vector3 p = ToAudio(position), v = ToAudio(velocity);
    CheckChannelCall(channel.Set3DAttributes(&p, &v), "Placing a channel", GetInstanceID());
    AudioManager* manager = GetAudioManagerPtr();
    AudioListener* listener = manager != nullptr ? manager->GetAudioListener() : nullptr;
    // Pan level, spread and low-pass cutoff depend on the distance to the listener and keep their
    // values when there is none. The cutoff falls from 22000 at level 0 through 11005 at 0.5 to 10
    // at level 1.
    if (listener != nullptr)
    {
        // The curves run over the distance as a fraction of the maximum: 125 units with a maximum
        // of 500 gives x = 0.25.
        const float x = Magnitude(position - listener->GetLastPosition()) / m_MaxDistance;
        CheckChannelCall(channel.Set3DPanLevel(std::clamp(EvaluateDistanceCurve(m_PanLevelCurve, x), 0.0f, 1.0f)), "Setting the 3D pan level of a channel", GetInstanceID());
        // The curve's 0 to 1 is spread over a full circle, so 0.25 becomes 90 degrees.
        if (GetClip() != nullptr)
            CheckChannelCall(channel.Set3DSpread(std::clamp(EvaluateDistanceCurve(m_SpreadCurve, x), 0.0f, 1.0f) * 360.0f), "Setting the spread of a channel", GetInstanceID());
        // A low-pass filter with a level curve of several keys follows the distance.
        if (auto* lowPass = static_cast<AudioLowPassFilter*>(gameObject->FindComponentDerivedFrom(AudioLowPassFilter::kClassID));
            lowPass != nullptr && lowPass->GetLevelCurve().GetKeyCount() > 1)
            lowPass->SetCutoffFrequency(22000.0f - 21990.0f * EvaluateDistanceCurve(lowPass->GetLevelCurve(), x));
    }
    m_LastPosition = position;
    return true;
}

// This and FixedStepUpdate test the same mode for different values, so for a given mode no more
// than one of them moves the channels.
void AudioSource::FrameUpdate()
{
    if (GetVelocityUpdateMode() == kVelocityUpdateFrame)
        UpdateChannels();
}

void AudioSource::FixedStepUpdate()
{
    if (GetVelocityUpdateMode() == kVelocityUpdateFixed)
        UpdateChannels();
}

void AudioSource::UpdateChannels()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!GetEnabled() || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // The index advances only past a kept entry, because FreeOneShot moves the next one into the
    // freed place.
    for (size_t index = 0; index < m_OneShots.size();)
    {
        bool playing = false;
        // A one-shot is kept only while the library confirms that it plays; a failed query counts
        // as finished.
        const bool plays = m_OneShots[index]->channel.IsPlaying(&playing) == audio::StatusCode::kOk && playing;
        if (plays && Update3D(m_OneShots[index]->channel))
            ++index;
        else
            FreeOneShot(index);
    }
    bool paused = false;
    const audio::Status result = m_Channel.GetPaused(&paused);
    // An invalid handle means that the library has given up the channel, so the stored handle is
    // dropped and Play starts a new one. A paused channel is not moved.
    if (result == audio::StatusCode::kInvalidHandle)
    {
        m_HasScheduledStart = false;
        m_Channel = audio::Channel();
    }
    else if (result == audio::StatusCode::kOk && !paused)
        Update3D(m_Channel);
}
