#include "Runtime/PlatformDependent/PlatformDependentInternalCalls.h"

#include "Runtime/PlatformDependent/PlayerPrefsInternalCalls.h"

void RegisterPlatformDependentInternalCalls()
{
    RegisterPlayerPrefsInternalCalls();
}
