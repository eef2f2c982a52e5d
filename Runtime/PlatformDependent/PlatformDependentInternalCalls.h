#pragma once

// The module at start-up: the managed calls whose native side lives in this library (preferences, web
// requests, screen and system queries).
void InstallPlatformDependentModule();
