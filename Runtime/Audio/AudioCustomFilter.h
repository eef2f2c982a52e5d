#pragma once

#include "Platform/Audio/AudioSystem.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"

class AudioScriptBuffers;
class AudioSource;
class ScriptBehaviour;

// The audio filter of a script component whose script has "OnAudioFilterRead": a unit of the audio
// library whose processing hands each block to the script as a managed float array (frames x channels,
// interleaved) with the channel count, and takes the array back as the block's output. The script
// component owns it (deleting it releases the unit); the audio source and listener put the unit into
// their chains, and a source without a clip can play it as its sound.
//
// The processing runs on the mixer's thread, attached to the managed runtime for each block. A block
// passes through unchanged when the component is disabled, has no script instance, the thread cannot be
// attached (every attachment is taken) or the script throws (the exception is logged against the
// component once per block).
class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(ScriptBehaviour* owner);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Makes the unit when there is none (bypassed until the component is enabled) and records the
    // current managed domain.
    void Init();
    audio::DSP* GetOrCreateDSP();
    audio::DSP* GetDSP() const { return m_DSP; }
    // Stops a source that plays the unit, then releases the unit. Returns only when no block of the unit
    // is being processed.
    void Cleanup();

    ScriptBehaviour* GetOwner() const { return m_Owner; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }

    // Releases the unit of every filter (the audio system closes; units are made again on demand).
    static void CleanupAll();
    // The filter whose unit this is, or null for another unit.
    static AudioCustomFilter* FromDSP(const audio::DSP* dsp);

private:
    static audio::Status Read(audio::DSP* dsp, const float* in, float* out, uint32_t frames, int channels,
                              void* userData);

    DorvanDomain* m_Domain = nullptr;
    audio::DSP* m_DSP = nullptr;
    ScriptBehaviour* m_Owner;
    AudioSource* m_PlayingSource = nullptr;
    // Set with the unit; the audio manager keeps the buffers until it has released every unit.
    AudioScriptBuffers* m_Buffers = nullptr;
    IntrusiveListNode<AudioCustomFilter> m_Node{this};
};
