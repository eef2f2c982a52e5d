#include "Runtime/PlatformDependent/PlatformDependentInternalCalls.h"

#include "Runtime/PlatformDependent/PlayerPrefsInternalCalls.h"
#include "Runtime/PlatformDependent/ScreenSystemInternalCalls.h"
#include "Runtime/PlatformDependent/WWWInternalCalls.h"

void RegisterPlatformDependentInternalCalls()
{
    RegisterPlayerPrefsInternalCalls();
    RegisterWWWInternalCalls();
    RegisterScreenSystemInternalCalls();
}
