/*
 * Names each audio class once in a macro list, so that any macro passed as X expands over the same
 * names, IDs and bases; the last line hands the list to the declaring macro.
 */
#pragma once

// The Audio library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"
#include "Runtime/Player/PlayerClassList.h"

// Rows run by class ID, not base first: AudioListener (81) names AudioBehaviour (180) long before
// that row.
#define VORNA_AUDIO_CLASS_LIST(X)                     \
    X(AudioManager, 11, GlobalGameManager, false)     \
    X(AudioListener, 81, AudioBehaviour, false)       \
    X(AudioSource, 82, AudioBehaviour, false)         \
    X(AudioClip, 83, NamedObject, false)              \
    X(AudioReverbFilter, 164, AudioFilter, false)     \
    X(AudioHighPassFilter, 165, AudioFilter, false)   \
    X(AudioChorusFilter, 166, AudioFilter, false)     \
    X(AudioReverbZone, 167, Behaviour, false)         \
    X(AudioEchoFilter, 168, AudioFilter, false)       \
    X(AudioLowPassFilter, 169, AudioFilter, false)    \
    X(AudioDistortionFilter, 170, AudioFilter, false) \
    X(AudioBehaviour, 180, Behaviour, true)           \
    X(AudioFilter, 181, Behaviour, true)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_AUDIO_CLASS_LIST)
