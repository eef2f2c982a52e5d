#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <string>

// The engine side of the player's life, called by the application shell in a fixed order: the first
// initialisation, the engine without and with graphics, the first level, pause and focus, the quit
// message, clean-up and shutdown. Main thread. Console lines go through the console print.

// The player pause state: the shell runs frames only while it is kPlayerRunning.
enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPausedSilently = 1,     // paused without telling scripts
    kPlayerPausedAndNotified = 2   // scripts got "OnApplicationPause" (true)
};

// Once per process: the main thread, its allocators, the start-up callbacks; PlayerShutdown also runs at exit.
void PlayerInitializeOnce();
// Checks the data folder's "mainData", creates the persistent manager, initialises the engine classes
// and preloads the five managers the start needs. False after printing why (naming the file).
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundleFolder);
bool InitializeEngineNoGraphics();
// Graphics services, then every global manager from "mainData". False after printing why.
bool PlayerInitEngineGraphics();
bool InitializeEngineGraphics();
// Awakens the managers and loads the first level, waiting for it.
void PlayerLoadFirstLevel();
void LoadMainDataAndFirstLevel();

void SetPlayerPause(int state);
int GetPlayerPause();
void PlayerSendApplicationStateMessage(bool focused);
// Tells scripts that the application quits; false when a script cancelled a quit that was not forced.
bool PlayerSendQuitMessage(bool force);
// False when the quit was cancelled; the engine then keeps running.
bool PlayerCleanup(bool destroyEngine, bool forceQuit);
void CleanupEngine();
// Frees every object: scene game objects through the destroy path first, then the rest, the managers last.
void DestroyAllObjects();
void PlayerShutdown();

// The quit request that scripts make and may cancel in "OnApplicationQuit"; the shell ends the process
// after the frame that sets it. It is the input manager's flag, reached through what the input code
// installs: the flag of the loaded input manager, null while none is loaded (nothing is then requested,
// and a request goes nowhere).
using QuitRequestFlagFunction = bool*();
extern InstallSlot<QuitRequestFlagFunction> gQuitRequestFlag;
void SetQuitRequested(bool requested);
bool IsQuitRequested();

// The hardware-survey request of graphics start-up, held here as an opaque word. The platform-dependent
// layer installs the step that may start it (it sends only when the player settings enable the survey,
// which they do not by default) and the step that releases it, which clean-up runs. While nothing is
// installed nothing is sent.
using HardwareSurveyRequestFunction = void(void*& request);
extern InstallSlot<HardwareSurveyRequestFunction> gSendHardwareSurvey;
extern InstallSlot<HardwareSurveyRequestFunction> gReleaseHardwareSurveyRequest;
void* GetHardwareSurveyRequest();

// The platform code scripts see: 8, the phone platform whose device paths the game takes.
int GetRuntimePlatform();
