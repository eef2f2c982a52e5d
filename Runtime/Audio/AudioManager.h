#pragma once

#include "Platform/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Audio/AudioScriptBuffers.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <memory>
#include <string>

class AudioSource;
class AudioListener;
class AudioReverbZone;
class WWW;

// The global manager of slot 3: the project's audio settings and the owner of the audio library's
// system. It builds the fixed tree of channel groups every source plays into
//     master -> "FX_IgnoreVol" -> "FX_UseVol",   master -> "NoFX_IgnoreVol" -> "NoFX_UseVol"
// (the master volume acts on the two UseVol groups; listener filters sit on "FX_IgnoreVol"), keeps the
// lists of sources and listeners, runs the per-frame and fixed-step audio work, pauses and resumes all
// sound and starts scheduled plays on the mixer clock. Main thread only.
class AudioManager : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(AudioManager)

    enum Group
    {
        kGroupFXIgnoreVolume,
        kGroupFXUseVolume,
        kGroupNoFXIgnoreVolume,
        kGroupNoFXUseVolume,
        kGroupCount
    };

    explicit AudioManager(MemoryLabel label);
    ~AudioManager() override;
    int GetClassID() const override { return kClassID; }
    // Applies the settings: starts the system when there is none, restarts it when the speaker mode
    // changed, sets the master volume and the 3D settings.
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // True for StatusCode::kOk; otherwise keeps the error text and code and reports message + error text.
    bool CheckAudioResult(audio::Status result, const char* message);
    bool InitAudioSystem();
    void CloseAudioSystem();
    // Closes and starts the system again, then rebuilds every clip's sound and source's routing.
    void ReloadSounds();

    void SetPause(bool paused);
    bool IsPaused() const { return m_IsPaused; }
    void Update();
    void FixedUpdate();
    void StartScheduledSources();

    // Files a source with a channel in the paused or the playing list.
    void AddAudioSource(AudioSource& source, bool paused);
    // Takes a source out of every list.
    void RemoveAudioSource(AudioSource& source);
    // The source's start waits for the next update; the start value is that of AudioSource::Play.
    void ScheduleSource(AudioSource& source, double startValue);
    void AddAudioListener(AudioListener& listener);
    void RemoveAudioListener(AudioListener& listener);
    // The listener added last, or null.
    AudioListener* GetAudioListener() const;
    // Files an enabled zone for the per-frame update and the remaking of its reverb after a device reset.
    void AddAudioReverbZone(AudioReverbZone& zone);
    void RemoveAudioReverbZone(AudioReverbZone& zone);

    // A sound of the clip's data (bytes with kModeOpenMemory, else a UTF-8 path); null on failure, with
    // the library's error kept as the last error.
    audio::Sound* CreateSound(const void* nameOrData, audio::CreateSoundInfo& info, uint32_t mode, bool useHardware);
    // A sound read from a download through file callbacks (the library may read from its own thread;
    // every read holds the request's partial-data lock). A real-time stream plays while the download
    // runs; otherwise the data are decoded (or kept compressed) into a sample. Null on failure, with the
    // library's error kept as the last error. The caller keeps the request alive as long as the sound.
    audio::Sound* CreateSoundFromWebRequest(WWW& request, bool threeD, int type, int format, int frequency,
                                            int channels, bool realtimeStream, bool compressed);
    // Plays the sound on a free channel, paused when asked or while the manager is paused; a null channel
    // on failure (error kept).
    audio::Channel PlaySound(audio::Sound& sound, bool paused);

    audio::System* GetSystem() const { return m_System; }
    audio::ChannelGroup* GetChannelGroup(Group group) const { return m_Groups[group]; }
    audio::ChannelGroup* GetMasterGroup() const { return m_MasterGroup; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetRolloffScale() const { return m_RolloffScale; }
    // Stores the scale and applies the settings, which the sources' distance gains then use.
    void SetRolloffScale(float scale);
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int GetSpeakerMode() const { return m_DefaultSpeakerMode; }
    void SetSpeakerMode(int mode) { m_DefaultSpeakerMode = mode; }
    int GetAppliedSpeakerMode() const { return m_AppliedSpeakerMode; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    const std::string& GetLastErrorText() const { return m_LastErrorText; }
    // The managed arrays script audio filters fill, made on first use (the filter array holds one mixer
    // block: DSP buffer length x the larger of output and input channels) and freed when the system
    // closes, after every script filter's unit was released. Main thread.
    AudioScriptBuffers& GetScriptBuffers();
    audio::Status GetLastError() const { return m_LastError; }
    // Mixer samples spent paused since the system started.
    uint64_t GetAccumulatedPauseTicks() const { return m_AccumulatedPauseTicks; }
    uint64_t GetDSPClock() const;

private:
    bool SetUpDevice();
    void KeepError(audio::Status result);
    void ApplySettings();
    static audio::Status DeviceChanged(audio::System* system, int type, void* userData);

    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_SpeedOfSound = 347.0f;  // stored only
    float m_DopplerFactor = 1.0f;
    int32_t m_DefaultSpeakerMode = audio::kSpeakerModeStereo;
    int32_t m_DSPBufferSize = 0;  // 0: the library's default
    bool m_DisableAudio = false;

    float m_AppliedVolume = 1.0f;
    bool m_IsPaused = false;
    audio::System* m_System = nullptr;
    audio::ChannelGroup* m_MasterGroup = nullptr;
    audio::ChannelGroup* m_Groups[kGroupCount] = {};
    int m_AppliedSpeakerMode = audio::kSpeakerModeStereo;
    int m_DriverCapabilities = 0;
    int m_DriverSpeakerMode = audio::kSpeakerModeStereo;
    std::string m_LastErrorText;
    std::unique_ptr<AudioScriptBuffers> m_ScriptBuffers;
    audio::Status m_LastError = audio::StatusCode::kOk;
    uint64_t m_AccumulatedPauseTicks = 0;
    uint64_t m_PauseStartTicks = 0;

    IntrusiveList<AudioSource> m_PlayingSources;
    IntrusiveList<AudioSource> m_PausedSources;
    IntrusiveList<AudioSource> m_ScheduledSources;
    IntrusiveList<AudioListener> m_Listeners;
    IntrusiveList<AudioReverbZone> m_ReverbZones;
};

// The manager of slot 3; null while the global managers are not loaded.
AudioManager* GetAudioManagerPtr();
