#pragma once

// Registers the managed calls whose native side lives in this library (preferences, web requests).
// Called once by the program's start-up, before any managed code runs.
void RegisterPlatformDependentInternalCalls();
