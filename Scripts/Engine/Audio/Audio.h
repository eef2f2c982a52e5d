#pragma once

// The audio API of scripts: the sources that play clips, and the sample callbacks of a clip whose
// samples a script supplies (the engine invokes them while it streams the clip).

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class AudioClip : public Object
{
    DORVAN_CLASS(AudioClip)
public:
    using ReaderCallback = dorvan::DelegateOf<void(dorvan::Array<float>*)>;
    using PositionCallback = dorvan::DelegateOf<void(int32_t)>;

    ReaderCallback* m_ReaderCallback;
    PositionCallback* m_PositionCallback;

    // Called by the engine: each invokes its delegate when one is set.
    void InvokeReaderCallback(dorvan::Array<float>* samples);
    void InvokePositionCallback(int32_t position);
};

class AudioSource : public Behaviour
{
    DORVAN_CLASS(AudioSource)
public:
    float GetVolume();
    void SetVolume(float volume);
    void SetPitch(float pitch);
    void SetClip(AudioClip* clip);
    void SetLoop(bool loop);
    // Without a delay: at once.
    void Play() { Play(0); }
    void Play(uint64_t delay);
    void Stop();
    void PlayOneShot(AudioClip* clip, float volumeScale);
};

// The ears of the scene: what sources play is heard relative to the listener's object.
class AudioListener : public Behaviour
{
    DORVAN_CLASS(AudioListener)
};
}  // namespace VornaEngine
