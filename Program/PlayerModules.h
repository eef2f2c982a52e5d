#pragma once

// What a player process registers before its application starts: the engine's classes and modules, the
// modules of the platform layer and the shell, and the graphics back ends that the
// rendering interfaces can be made with. Used by the player, the player benchmark and the tests that
// start the engine as the player does, so that all run the same engine. Header-only for the same reason
// as EngineModules.h.

#include "Program/EngineModules.h"
#include "Classes/Vorna/ShellInternalCalls.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Preferences/PlayerPrefsInternalCalls.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Scripting/Jobs/JobInternalCalls.h"
#include "Runtime/WebRequests/WWWInternalCalls.h"

inline void RegisterPlayerModules()
{
    RegisterEngineModules();
    InstallPreferencesModule();
    InstallWebRequestsModule();
    InstallScreenModule();
    InstallJobModule();
    InstallShellModule();
    InstallGfxDeviceGLES30();
    InstallGfxDeviceMetal();
    InstallClientGfxDevice();
}
