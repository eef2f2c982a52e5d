#pragma once

#include "Platform/Audio/AudioTypes.h"

// The 27 room presets that reverb zones and the reverb filter choose by index (0 turns the room off).
// Any other index means "the user's own fields".
constexpr int kReverbPresetCount = 27;

inline bool IsReverbPreset(int preset)
{
    return preset >= 0 && preset < kReverbPresetCount;
}
// The preset's record; preset must satisfy IsReverbPreset.
const audio::ReverbProperties& ReverbPresetProperties(int preset);
