#include "Runtime/PlatformDependent/PlatformDependentInternalCalls.h"

#include "Runtime/PlatformDependent/PlayerPrefsInternalCalls.h"
#include "Runtime/PlatformDependent/ScreenSystemInternalCalls.h"
#include "Runtime/PlatformDependent/WWWInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

void InstallPlatformDependentModule()
{
    AddModuleInternalCalls(kPlayerPrefsInternalCalls);
    AddModuleInternalCalls(kWWWInternalCalls);
    AddModuleInternalCalls(kScreenSystemInternalCalls);
}
