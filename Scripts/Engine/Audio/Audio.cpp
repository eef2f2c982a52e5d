/*
 * Connects script audio to the engine in both directions. Calls on a source go out through
 * internal calls that take the source as first argument, while the two clip callbacks come in from
 * the engine and are passed to delegates held in the clip. Playback state is not mirrored here:
 * volume, pitch, clip and loop are handed straight on. The class definitions at the end make these
 * methods and the delegate fields known to the runtime.
 */
#include "Scripts/Engine/Audio/Audio.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

// The delegate returns void, so a script supplies its samples by writing into the given array.
// With no delegate set, the array is left as the engine passed it.
void AudioClip::InvokeReaderCallback(dorvan::Array<float>* samples)
{
    if (m_ReaderCallback != nullptr)
        m_ReaderCallback->Invoke(samples);
}

// Independent of the reader callback: a clip may have either delegate, both or neither.
void AudioClip::InvokePositionCallback(int32_t position)
{
    if (m_PositionCallback != nullptr)
        m_PositionCallback->Invoke(position);
}

float AudioSource::GetVolume()
{
    static InternalCall<float(AudioSource*)> s_Call("VornaEngine.AudioSource::get_volume()");
    return s_Call(this);
}

// The value is passed on as given, without clamping here; SetPitch does the same.
void AudioSource::SetVolume(float volume)
{
    static InternalCall<void(AudioSource*, float)> s_Call("VornaEngine.AudioSource::set_volume(System.Single)");
    s_Call(this, volume);
}

void AudioSource::SetPitch(float pitch)
{
    static InternalCall<void(AudioSource*, float)> s_Call("VornaEngine.AudioSource::set_pitch(System.Single)");
    s_Call(this, pitch);
}

void AudioSource::SetClip(AudioClip* clip)
{
    static InternalCall<void(AudioSource*, AudioClip*)> s_Call(
        "VornaEngine.AudioSource::set_clip(VornaEngine.AudioClip)");
    s_Call(this, clip);
}

void AudioSource::SetLoop(bool loop)
{
    static InternalCall<void(AudioSource*, bool)> s_Call("VornaEngine.AudioSource::set_loop(System.Boolean)");
    s_Call(this, loop);
}

// The parameterless Play in the header comes here with a delay of 0. The count is unsigned, so a
// negative delay cannot be expressed.
void AudioSource::Play(uint64_t delay)
{
    static InternalCall<void(AudioSource*, uint64_t)> s_Call("VornaEngine.AudioSource::Play(System.UInt64)");
    s_Call(this, delay);
}

void AudioSource::Stop()
{
    static InternalCall<void(AudioSource*)> s_Call("VornaEngine.AudioSource::Stop()");
    s_Call(this);
}

// The clip and its volume scale travel with this one call; SetClip and SetVolume are not involved.
void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    static InternalCall<void(AudioSource*, AudioClip*, float)> s_Call(
        "VornaEngine.AudioSource::PlayOneShot(VornaEngine.AudioClip,System.Single)");
    s_Call(this, clip, volumeScale);
}

DORVAN_DEFINE_CLASS(AudioClip, "VornaEngine", "AudioClip", kEngineAssemblyName, Object)
{
    c.Field("m_ReaderCallback", &AudioClip::m_ReaderCallback, dorvan::kFieldPrivate);
    c.Field("m_PositionCallback", &AudioClip::m_PositionCallback, dorvan::kFieldPrivate);
    c.Method<&AudioClip::InvokeReaderCallback>("InvokeReaderCallback");
    c.Method<&AudioClip::InvokePositionCallback>("InvokePositionCallback");
}

// The listener has no members of its own, so the definition only makes the class and its Behaviour
// base known.
DORVAN_DEFINE_CLASS(AudioListener, "VornaEngine", "AudioListener", kEngineAssemblyName, Behaviour) {}

DORVAN_DEFINE_CLASS(AudioSource, "VornaEngine", "AudioSource", kEngineAssemblyName, Behaviour)
{
    c.Method<&AudioSource::GetVolume>("get_volume");
    c.Method<&AudioSource::SetVolume>("set_volume");
    c.Method<&AudioSource::SetPitch>("set_pitch");
    c.Method<&AudioSource::SetClip>("set_clip");
    c.Method<&AudioSource::SetLoop>("set_loop");
    // The cast selects the Play without arguments; the overload with a delay is not registered in
    // this list.
    c.Method<static_cast<void (AudioSource::*)()>(&AudioSource::Play)>("Play");
    c.Method<&AudioSource::Stop>("Stop");
    c.Method<&AudioSource::PlayOneShot>("PlayOneShot");
}
}  // namespace VornaEngine
