/*
 * Forwards script calls on a managed audio source to its engine AudioSource, converting arguments
 * where the two sides differ. Each call resolves the source afresh and keeps no state between
 * calls. The functions are bound through the call table at the end, so their signatures must match
 * the managed declarations.
 */
#include "Runtime/Audio/AudioSourceBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <cmath>

namespace
{
AudioSource& SourceOf(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<AudioSource>(self);
}

// Script warnings carry no source position of their own: the managed stack trace locates them.
void ScriptWarning(const char* message, int instanceID)
{
    LogDiagnostic(message, 0, "", 0, kLogModeWarning | kLogModeDontAddFileLine, instanceID, 0);
}
}

float AudioSource_Get_Custom_PropVolume(ScriptingObjectPtr self) { return SourceOf(self).GetVolume(); }

void AudioSource_Set_Custom_PropVolume(ScriptingObjectPtr self, float volume) { SourceOf(self).SetVolume(volume); }

void AudioSource_Set_Custom_PropPitch(ScriptingObjectPtr self, float pitch)
{
    // This lookup does not throw, so a bad pitch on a missing source only logs a warning with
    // instance ID 0; the exception comes from SourceOf below, for finite values.
    AudioSource* source = ScriptingObjectToObject<AudioSource>(self);
    const int instanceID = source != nullptr ? source->GetInstanceID() : 0;
    if (std::isinf(pitch))
    {
        ScriptWarning("Attempt to set pitch to infinite value from script ignored!", instanceID);
        return;
    }
    if (std::isnan(pitch))
    {
        ScriptWarning("Attempt to set pitch to NaN value from script ignored!", instanceID);
        return;
    }
    SourceOf(self).SetPitch(pitch);
}

void AudioSource_Set_Custom_PropClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    AudioSource& source = SourceOf(self);
    // A null lookup result is passed on to SetClip, unlike in PlayOneShot, which skips it.
    source.SetClip(ScriptingObjectToObject<AudioClip>(clip));
}

void AudioSource_CUSTOM_Play(ScriptingObjectPtr self, uint64_t delay)
{
    AudioSource& source = SourceOf(self);
    if (delay != 0)
        ScriptWarning("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                      source.GetInstanceID());
    // Negative start values mean a wait in seconds: 22050 samples give -0.5, half a second.
    // Converting to double before negating matters, since negating the unsigned value would wrap
    // around.
    source.Play(-double(delay) / 44100.0);
}

void AudioSource_CUSTOM_Stop(ScriptingObjectPtr self) { SourceOf(self).Stop(true); }

void AudioSource_CUSTOM_PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    AudioSource& source = SourceOf(self);
    // PlayOneShot takes a reference, so a missing clip is silently ignored.
    if (AudioClip* engineClip = ScriptingObjectToObject<AudioClip>(clip))
        source.PlayOneShot(*engineClip, volumeScale);
}

void AudioSource_Set_Custom_PropLoop(ScriptingObjectPtr self, bool loop) { SourceOf(self).SetLoop(loop); }

namespace
{
const InternalCallBinding kAudioCalls[] = {
#include "Runtime/Audio/AudioSourceBindings.calls.inc"
};
}  // namespace

// Constant initialization makes the table usable even by other files' static initializers.
constinit const InternalCallBindings kAudioInternalCalls = kAudioCalls;
