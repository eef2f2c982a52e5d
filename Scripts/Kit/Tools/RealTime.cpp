/*
 * Passes on the engine's unscaled time and frame delta, and registers both getters under the
 * property accessor names get_time and get_deltaTime.
 */
#include "Scripts/Kit/Tools/RealTime.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
float RealTime::GetTime()
{
    return VornaEngine::Time::GetUnscaledTime();
}

float RealTime::GetDeltaTime()
{
    return VornaEngine::Time::GetUnscaledDeltaTime();
}

DORVAN_DEFINE_CLASS(RealTime, "", "RealTime", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Method<&RealTime::GetTime>("get_time");
    c.Method<&RealTime::GetDeltaTime>("get_deltaTime");
}
}  // namespace Kiru
