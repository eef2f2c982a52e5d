#pragma once

// What a player process registers before its application starts: the engine's classes and modules, the
// modules of the platform layer, input, IMGUI and the shell, and the graphics back ends that the
// rendering interfaces can be made with. Used by the player and by the player benchmark, so that both
// run the same engine. Header-only for the same reason as EngineModules.h.

#include "Classes/Vorna/EngineModules.h"
#include "Classes/Vorna/ShellInternalCalls.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/IMGUI/IMGUIInternalCalls.h"
#include "Runtime/Input/InputInternalCalls.h"
#include "Runtime/PlatformDependent/PlatformDependentInternalCalls.h"

inline void RegisterPlayerModules()
{
    RegisterEngineModules();
    InstallPlatformDependentModule();
    InstallInputModule();
    InstallIMGUIModule();
    InstallShellModule();
    InstallGfxDeviceGLES30();
    InstallGfxDeviceMetal();
    InstallClientGfxDevice();
}
