/*
 * Answers the managed time properties from the time manager and produces the random integers for
 * scripts. The time getters fetch the manager anew on each call and keep nothing. The random calls
 * share one generator state, which starts from the clock and is replaced by SeedScriptRandom.
 */
#include "Runtime/Scripting/TimeInternalCalls.h"

#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"

#include <ctime>

namespace
{
struct XorshiftState
{
    uint32_t x, y, z, w;
};

// Spreads one seed over four words with wrapping unsigned arithmetic. The added 1 keeps the state
// from being all zero, where xorshift would stay forever: seed 0 gives x = 0 but y = 1.
XorshiftState MakeState(uint32_t seed)
{
    XorshiftState state;
    state.x = seed;
    state.y = 1812433253u * state.x + 1u;
    state.z = 1812433253u * state.y + 1u;
    state.w = 1812433253u * state.z + 1u;
    return state;
}

XorshiftState s_Random = MakeState(static_cast<uint32_t>(std::time(nullptr)));

uint32_t NextRandom()
{
    // Taken from the old x before the words shift down. Likewise z receives the old w before w is
    // replaced by the new output.
    const uint32_t t = s_Random.x ^ (s_Random.x << 11);
    s_Random.x = s_Random.y;
    s_Random.y = s_Random.z;
    s_Random.z = s_Random.w;
    s_Random.w = s_Random.w ^ (s_Random.w >> 19) ^ t ^ (t >> 8);
    return s_Random.w;
}
}  // namespace

float Time_Get_Custom_PropTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetCurrentTime()) : 0.0f;
}

float Time_Get_Custom_PropDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float Time_Get_Custom_PropUnscaledTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetUnscaledTime()) : 0.0f;
}

float Time_Get_Custom_PropUnscaledDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;
}

int32_t Time_Get_Custom_PropFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

float Time_Get_Custom_PropRealtimeSinceStartup()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
}

int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max)
{
    // Also keeps a zero width away from the modulo below.
    if (min == max)
        return min;
    const uint32_t value = NextRandom();
    // The offsets are taken in uint32: a range wider than INT32_MAX is fine, and the sum wraps back into
    // the range instead of overflowing.
    if (min < max)
        return static_cast<int32_t>(static_cast<uint32_t>(min) + value % Int32RangeWidth(min, max));
    // Counts down from min. With min 5 and max 2 the width is 3, so the remainders 0, 1 and 2 give
    // 5, 4 and 3, and max is not reached. Upwards, min 3, max 7 and a drawn value of 10 give 3 +
    // 10 % 4 = 5.
    return static_cast<int32_t>(static_cast<uint32_t>(min) - value % Int32RangeWidth(max, min));
}

void SeedScriptRandom(uint32_t seed)
{
    // Replaces all four words, so the same seed repeats the same draws whatever was drawn before.
    s_Random = MakeState(seed);
}

namespace
{
const InternalCallBinding kTimeCalls[] = {
#include "Runtime/Scripting/TimeInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kTimeInternalCalls = kTimeCalls;
