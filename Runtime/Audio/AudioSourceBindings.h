#pragma once

// The managed calls of "VornaEngine.AudioSource". Each finds the engine source behind the managed one
// (its cached object, else the object of its instance ID when that is an AudioSource) and raises a
// NullReferenceException in the calling script when there is none.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

float AudioSource_Get_Custom_PropVolume(ScriptingObjectPtr self);
void AudioSource_Set_Custom_PropVolume(ScriptingObjectPtr self, float volume);
// An infinite or NaN pitch is ignored with a script warning.
void AudioSource_Set_Custom_PropPitch(ScriptingObjectPtr self, float pitch);
void AudioSource_Set_Custom_PropClip(ScriptingObjectPtr self, ScriptingObjectPtr clip);
// A delay in samples at 44100 Hz; a non-zero one is deprecated and warned about.
void AudioSource_CUSTOM_Play(ScriptingObjectPtr self, uint64_t delay);
void AudioSource_CUSTOM_Stop(ScriptingObjectPtr self);
void AudioSource_CUSTOM_PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale);
void AudioSource_Set_Custom_PropLoop(ScriptingObjectPtr self, bool loop);

// The calls above under their managed names.
extern const InternalCallBindings kAudioInternalCalls;
