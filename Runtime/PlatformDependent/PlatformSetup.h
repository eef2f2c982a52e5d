#pragma once

// The one-time platform set-up at process start: the exception logger, the web requests' coroutine
// support, the device's version flags, the console's route to the log, the application's folders and
// the configuration folder, then the platform's preference store, system fonts, download cache and
// screen manager, and the game-controller probe when one is installed.
void SetupPlatformEnvironment();
