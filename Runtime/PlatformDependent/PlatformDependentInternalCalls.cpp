/*
 * Registers a callback that adds five tables of managed calls: preferences, credentials, web
 * requests, screen and jobs. The install function adds no table itself; that happens when the
 * callback runs.
 */
#include "Runtime/PlatformDependent/PlatformDependentInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/PlatformDependent/Jobs/JobInternalCalls.h"
#include "Runtime/PlatformDependent/Preferences/CredentialStoreInternalCalls.h"
#include "Runtime/PlatformDependent/Preferences/PlayerPrefsInternalCalls.h"
#include "Runtime/PlatformDependent/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/PlatformDependent/WebRequests/WWWInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

namespace
{
void RegisterPlatformDependentManagedCalls()
{
    // A table needs its own line here to be added with this module.
    AddModuleInternalCalls(kPlayerPrefsInternalCalls);
    AddModuleInternalCalls(kCredentialStoreInternalCalls);
    AddModuleInternalCalls(kWWWInternalCalls);
    AddModuleInternalCalls(kScreenSystemInternalCalls);
    AddModuleInternalCalls(kJobInternalCalls);
}
}  // namespace

void InstallPlatformDependentModule()
{
    RegisterModule({nullptr, &RegisterPlatformDependentManagedCalls});
}
