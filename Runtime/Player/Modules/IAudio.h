#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <string>

class AudioClip;
class AudioCustomFilter;
class ScriptBehaviour;
class WWW;
namespace audio
{
class DSP;
}

// The audio module as the core, the player loop and the scripting bridge reach it. The module registers
// itself at engine start (SetIAudio); without it every caller skips the audio work.
class IAudio
{
public:
    virtual ~IAudio() = default;

    // True when the player pauses.
    virtual void SetPause(bool paused) = 0;
    // Once per fixed step, before the fixed-update behaviours.
    virtual void FixedUpdate() = 0;
    // Once per frame, after the late-update behaviours.
    virtual void Update() = 0;
    // When the application quits.
    virtual void StopAllVideoTextures() = 0;
    // At the end of a frame in which the graphics device is valid.
    virtual void VideoTexturesEndFrame() = 0;
    // At the start of every replacing level load, before the current level is unloaded.
    virtual void VideoTexturesOnLevelLoad() = 0;
    // A clip fed from the download: a real-time stream plays while it runs, otherwise the clip waits for
    // the complete download. Type 0 is taken from the URL's extension; null for an unusable type.
    virtual AudioClip* CreateAudioClipFromWWW(WWW& request, bool threeD, bool stream, int audioType) = 0;
    // A clip of the complete download's Ogg Vorbis bytes, kept compressed and streamed from memory.
    virtual AudioClip* CreateAudioClipFromStreamSource(WWW& request) = 0;
    // By the URL's extension: unrecognised ones and Ogg Vorbis cannot be streamed here.
    virtual bool IsAudioFormatSupported(const std::string& url) = 0;
    // For a script behaviour with an audio-filter method.
    virtual audio::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) = 0;
    // Made the first time such a behaviour needs its filter, while its game object is active.
    virtual AudioCustomFilter* CreateAudioCustomFilter(ScriptBehaviour* behaviour) = 0;
    // Null when the filter has no DSP yet.
    virtual audio::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) = 0;
    // Before the behaviour that owns the filter goes: releases its unit and frees it.
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    // When a behaviour with a filter joins or leaves its update list.
    virtual void SetDSPBypass(audio::DSP* dsp, bool bypass) = 0;
    virtual void ApplyAudioManagerSettings() = 0;
};

// Null while no audio module is registered. Callers read it at the moment of use and never keep it.
IAudio* GetIAudio();
void SetIAudio(IAudio* audio);
