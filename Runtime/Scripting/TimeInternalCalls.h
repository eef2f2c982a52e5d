#pragma once

// The managed calls of VornaEngine.Time and VornaEngine.Random.

#include "Runtime/Scripting/EngineInternalCalls.h"

#include <cstdint>

// Without a time manager every Time call answers 0.
float Time_Get_Custom_PropTime();
float Time_Get_Custom_PropDeltaTime();
float Time_Get_Custom_PropUnscaledTime();
float Time_Get_Custom_PropUnscaledDeltaTime();
int32_t Time_Get_Custom_PropFrameCount();
float Time_Get_Custom_PropRealtimeSinceStartup();

// One xorshift step per call, except for min == max, which answers min without a step. min < max gives a
// value in [min, max), min > max one in (max, min].
int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max);
// Restarts the sequence from the seed (at program start the seed is the calendar time in seconds).
void SeedScriptRandom(uint32_t seed);

// The calls above under their managed names.
extern const InternalCallBindings kTimeInternalCalls;
