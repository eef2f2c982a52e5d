/*
 * Hands the start-up wait to WaitSteps, passing the wait length and the level name the field holds
 * when Start is called.
 */
#include "Scripts/Game/Screens/StartupLoader.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/WaitSteps.h"

namespace FarmGame
{
StartupLoader* StartupLoader::Instance = nullptr;

dorvan::Object* StartupLoader::Start()
{
    return WaitSteps::ThenLoadLevel(Literals::kStartupWaitSeconds, levelName);
}

DORVAN_DEFINE_CLASS(StartupLoader, "", "StartupLoader", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&StartupLoader::Ctor>();
    c.StaticField("Instance", &StartupLoader::Instance);
    c.Field("levelName", &StartupLoader::levelName);
    c.Method<&StartupLoader::Awake>("Awake");
    // Registered with the IEnumerator return type because Start returns a sequence of steps, not a
    // finished result.
    c.MethodReturning<&StartupLoader::Start, dorvan::IEnumerator>("Start");
}
}  // namespace FarmGame
