#include "Runtime/PlatformDependent/PlatformDependentInternalCalls.h"

#include "Runtime/PlatformDependent/Jobs/JobInternalCalls.h"
#include "Runtime/PlatformDependent/Preferences/CredentialStoreInternalCalls.h"
#include "Runtime/PlatformDependent/Preferences/PlayerPrefsInternalCalls.h"
#include "Runtime/PlatformDependent/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/PlatformDependent/WebRequests/WWWInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

void InstallPlatformDependentModule()
{
    AddModuleInternalCalls(kPlayerPrefsInternalCalls);
    AddModuleInternalCalls(kCredentialStoreInternalCalls);
    AddModuleInternalCalls(kWWWInternalCalls);
    AddModuleInternalCalls(kScreenSystemInternalCalls);
    AddModuleInternalCalls(kJobInternalCalls);
}
