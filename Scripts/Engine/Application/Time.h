#pragma once

// The frame clock and the integer random range.

#include "Platform/Dorvan/Runtime.h"

namespace VornaEngine
{
// The time manager's values of the current frame, in seconds.
class Time : public dorvan::Object
{
    DORVAN_CLASS(Time)
public:
    static float GetTime();
    static float GetDeltaTime();
    static float GetUnscaledTime();
    static float GetUnscaledDeltaTime();
    static int32_t GetFrameCount();
    static float GetRealtimeSinceStartup();
};

class Random : public dorvan::Object
{
    DORVAN_CLASS(Random)
public:
    // min < max: in [min, max); equal bounds: the bound; min > max: in (max, min].
    static int32_t Range(int32_t min, int32_t max) { return RandomRangeInt(min, max); }
    static int32_t RandomRangeInt(int32_t min, int32_t max);
};
}  // namespace VornaEngine
