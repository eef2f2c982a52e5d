#pragma once

#include "Runtime/Player/Modules/IAudio.h"

// How the rest of the engine reaches audio: one stateless object installed as the engine's IAudio. It also
// drives the video textures' registry (each frame, at level load, at quit) and registers the webcam class
// after the audio classes.
class AudioModule : public IAudio
{
public:
    // Enters the audio module in the module table (its classes and its managed calls) and installs the
    // module.
    static void Register();
    // Takes the module out of its slot again (tests, shutdown).
    static void Unregister();

    void SetPause(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    void StopAllVideoTextures() override;
    void VideoTexturesEndFrame() override;
    void VideoTexturesOnLevelLoad() override;
    AudioClip* CreateAudioClipFromWWW(WWW& request, bool threeD, bool stream, int audioType) override;
    AudioClip* CreateAudioClipFromStreamSource(WWW& request) override;
    bool IsAudioFormatSupported(const std::string& url) override;
    audio::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(ScriptBehaviour* behaviour) override;
    audio::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override;
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override;
    void SetDSPBypass(audio::DSP* dsp, bool bypass) override;
    void ApplyAudioManagerSettings() override;
};

// The audio classes' registrations, in the order of the module's table: AudioManager 11, AudioListener
// 81, AudioSource 82, AudioClip 83, AudioBehaviour 180, AudioReverbFilter 164, AudioHighPassFilter 165,
// AudioChorusFilter 166, AudioReverbZone 167, AudioEchoFilter 168, AudioLowPassFilter 169,
// AudioDistortionFilter 170, AudioFilter 181, then the video hooks' classes (WebCamTexture 158) when the
// video library is installed. The class hook of the module's record (AudioModule::Register).
void RegisterAudioClasses();

