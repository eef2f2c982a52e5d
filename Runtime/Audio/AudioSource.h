#pragma once

#include "Platform/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <mutex>
#include <vector>

class AudioClip;
class AudioCustomFilter;
class AudioFilter;

// The component that plays an audio clip at its game object's position. It owns one main channel and any
// number of one-shot channels, applies its settings to all of them, routes them through its own dry and
// wet channel groups into the audio manager's group tree, and files itself with the manager, which starts,
// pauses and resumes it. Each update gives the library the channels' position, velocity, cone
// orientation, pan level and spread; the library asks the distance gain from RolloffCallback.
class AudioSource : public AudioBehaviour
{
public:
    VORNA_ENGINE_CLASS(AudioSource)

    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    explicit AudioSource(MemoryLabel label);
    ~AudioSource() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    // Handles "OnDidAddComponent".
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    // Start value: 0 plays now, a negative value after -value seconds, a positive one at that time in
    // seconds on the mixer clock (time spent paused not counted).
    void Play(double startValue);
    void Stop(bool withOneShots);
    void Pause();
    bool IsPlaying() const;
    void PlayOneShot(AudioClip& clip, float volumeScale);

    AudioClip* GetClip() const;
    void SetClip(AudioClip* clip);
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    float GetPan() const { return m_Pan; }
    void SetPan(float pan);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    void SetConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    void SetRolloffMode(RolloffMode mode);
    AnimationCurve& GetRolloffCurve() { return m_RolloffCurve; }
    AnimationCurve& GetPanLevelCurve() { return m_PanLevelCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCurve; }
    // After a curve changed in place or the audio manager's rolloff scale changed.
    void RolloffSettingsChanged();
    void SetBypassEffects(bool bypass);
    void SetBypassListenerEffects(bool bypass);
    void SetBypassReverbZones(bool bypass);
    void SetIgnoreListenerVolume(bool ignore);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore) { m_IgnoreListenerPause = ignore; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }

    // Every setting applied to every channel again, with the routing.
    void ApplyAll();
    // Every filter unit of the game object (built-in and script filters) moves onto the wet group, in
    // component order (also when a component was added to the game object); the played unit stays out.
    void ApplyFilterChain();
    // The script filter whose unit this source plays as its sound (no clip), or null.
    AudioCustomFilter* GetPlayedFilter() const { return m_PlayedFilter; }
    // Stops everything and releases the channel groups (the audio system closes).
    void Shutdown();

    // What the audio manager drives.
    audio::Channel GetChannel() const { return m_Channel; }
    bool GetPausedMark() const { return m_PausedMark; }
    void SetPausedMark(bool paused) { m_PausedMark = paused; }
    void PauseOneShots(bool paused);
    bool HasScheduledStart() const { return m_HasScheduledStart; }
    void SetHasScheduledStart(bool scheduled) { m_HasScheduledStart = scheduled; }
    // Moves the channel's start on the mixer clock later (time spent paused).
    void DelayScheduledStart(uint64_t ticks);
    double GetScheduledStartValue() const { return m_ScheduledStartValue; }
    void SetScheduledStartValue(double value) { m_ScheduledStartValue = value; }
    IntrusiveListNode<AudioSource>& ChannelListNode() { return m_ChannelNode; }
    IntrusiveListNode<AudioSource>& ScheduledListNode() { return m_ScheduledNode; }
    void FrameUpdate();
    void FixedStepUpdate();
    size_t GetOneShotCount() const { return m_OneShots.size(); }
    audio::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    audio::ChannelGroup* GetWetGroup() const { return m_WetGroup; }

    // A streamed clip takes one of this source's channels back for another play.
    void OnChannelEnded(audio::Channel channel);
    // The source behind a channel's user data (the source itself, or one of its one-shots).
    static AudioSource* FromChannelUserData(void* userData);
    // The library's distance gain for a channel of a source; runs on the mixer's thread and reads only the
    // source's rolloff snapshot, under its lock.
    static float RolloffCallback(audio::Channel channel, void* userData, float distance);
    // The gain at a distance for the current rolloff settings.
    float ComputeRolloffGain(float distance) const;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    struct OneShot
    {
        audio::Channel channel;
        PPtr<AudioClip> clip;
        float volumeScale;
        AudioSource* owner;
    };
    // What the rolloff callback reads, copied whenever one of its inputs changes.
    struct RolloffSnapshot
    {
        float minDistance = 1.0f;
        float maxDistance = 500.0f;
        int mode = kRolloffLogarithmic;
        float rolloffScale = 1.0f;
        AnimationCurve curve;
    };

    void SetUpRouting();
    // The built-in filters of the game object, in component order.
    std::vector<AudioFilter*> GetFilters() const;
    // Takes the game object's filter units out of every chain (nothing of the source plays any more).
    void RemoveFilterUnits();
    // Takes the played script filter's unit out of the network and lets its filter forget this source.
    void ReleasePlayedFilter();
    // Without a clip: plays the unit of the first script filter among the game object's filter units.
    audio::Channel PlayScriptFilter();
    // Runs apply(channel, volume scale) for the main channel (scale 1) and every one-shot channel.
    template<class Apply>
    void ApplyToChannels(Apply apply)
    {
        apply(m_Channel, 1.0f);
        for (OneShot* oneShot : m_OneShots)
            apply(oneShot->channel, oneShot->volumeScale);
    }
    void ApplyDistances();
    void ReleaseGroups();
    // The 3D update of one channel; false when the channel is gone.
    bool Update3D(audio::Channel channel);
    // The one-shots' and the main channel's 3D updates; finished one-shots are freed.
    void UpdateChannels();
    void UpdateRolloffSnapshot();
    void FreeOneShot(size_t index);
    bool CheckResult(audio::Status result, const char* message) const;
    bool CanPlay() const;

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan = 0.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCurve;
    AnimationCurve m_PanLevelCurve;
    AnimationCurve m_SpreadCurve;

    float m_ConeInsideAngle = 360.0f;
    float m_ConeOutsideAngle = 360.0f;
    float m_ConeOutsideVolume = 1.0f;
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    audio::Channel m_Channel;
    AudioCustomFilter* m_PlayedFilter = nullptr;
    audio::ChannelGroup* m_DryGroup = nullptr;
    audio::ChannelGroup* m_WetGroup = nullptr;
    std::vector<OneShot*> m_OneShots;
    bool m_HasScheduledStart = false;
    Vector3f m_LastPosition;
    uint32_t m_StartSamplePosition = 0;
    bool m_PausedMark = true;
    double m_ScheduledStartValue = 0.0;
    IntrusiveListNode<AudioSource> m_ChannelNode{this};
    IntrusiveListNode<AudioSource> m_ScheduledNode{this};

    bool m_Destroying = false;
    mutable std::mutex m_RolloffLock;
    RolloffSnapshot m_Rolloff;
};
