#pragma once

// Registers the managed calls whose native side lives in this library (preferences, web requests, screen and
// system queries).
// Called once by the program's start-up, before any managed code runs.
void RegisterPlatformDependentInternalCalls();
