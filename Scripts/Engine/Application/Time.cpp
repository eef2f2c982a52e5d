/*
 * Reads the engine's clocks and frame counter for scripts and draws random integers. Nothing is
 * cached: every getter asks the engine again, and both classes are then registered under their
 * managed names.
 */
#include "Scripts/Engine/Application/Time.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

// Each use makes a complete function with its own static s_Call. The adjacent literals join, so
// "get_time" gives VornaEngine.Time::get_time().
#define VORNA_TIME_GETTER(Type, Method, Name) \
    Type Time::Method() \
    { \
        static InternalCall<Type()> s_Call("VornaEngine.Time::" Name "()"); \
        return s_Call(); \
    }
VORNA_TIME_GETTER(float, GetTime, "get_time")
VORNA_TIME_GETTER(float, GetDeltaTime, "get_deltaTime")
VORNA_TIME_GETTER(float, GetUnscaledTime, "get_unscaledTime")
VORNA_TIME_GETTER(float, GetUnscaledDeltaTime, "get_unscaledDeltaTime")
VORNA_TIME_GETTER(int32_t, GetFrameCount, "get_frameCount")
VORNA_TIME_GETTER(float, GetRealtimeSinceStartup, "get_realtimeSinceStartup")
#undef VORNA_TIME_GETTER

int32_t Random::RandomRangeInt(int32_t min, int32_t max)
{
    static InternalCall<int32_t(int32_t, int32_t)> s_Call("VornaEngine.Random::RandomRangeInt(System.Int32,System.Int32)");
    return s_Call(min, max);
}

DORVAN_DEFINE_CLASS(Time, "VornaEngine", "Time", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&Time::GetTime>("get_time");
    c.Method<&Time::GetDeltaTime>("get_deltaTime");
    c.Method<&Time::GetUnscaledTime>("get_unscaledTime");
    c.Method<&Time::GetUnscaledDeltaTime>("get_unscaledDeltaTime");
    c.Method<&Time::GetFrameCount>("get_frameCount");
    c.Method<&Time::GetRealtimeSinceStartup>("get_realtimeSinceStartup");
}

DORVAN_DEFINE_CLASS(Random, "VornaEngine", "Random", kEngineAssemblyName, dorvan::Object)
{
    // The address is taken without a cast, so a second overload of Range would make this line
    // ambiguous.
    c.Method<&Random::Range>("Range");
    c.Method<&Random::RandomRangeInt>("RandomRangeInt");
}
}  // namespace VornaEngine
