#pragma once

// Starting the engine on a bundle in the test's own process, as the player's shell does; the scene tests
// do it in a child process (a death test), whose console goes to its standard error, where the parent's
// matcher reads it.

#include "Program/EngineModules.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/ScriptingStartup.h"
#include "tests/support/ProgramOwningGfxDevice.h"

#include <cstdarg>
#include <cstdio>
#include <string>

inline int ConsoleToStandardError(int, const char* format, va_list args)
{
    std::vfprintf(stderr, format, args);
    return 0;
}

// The player's services with a recording graphics device that frees the sub-programs a shader hands
// back, as a real device does (it stays until the process ends); the rest does nothing.
class RecordingPlayerServices : public PlayerServices
{
public:
    void CreateNoGraphicsServices() override {}
    void CreateGraphicsServices() override
    {
        static ProgramOwningGfxDevice device;
        SetGfxDevice(&device);
    }
    void SetDefaultGUIFont() override {}
    void ShutDownNetworkConnections() override {}
    void ResetScreenForQuit() override {}
    void FlushPreferences() override {}
    void StopMotionServices() override {}
    void FinishRendering() override {}
    void DestroyServices() override {}
};

// The console to standard error and the services installed, the engine's one-time start and modules,
// then, as the shell does before the engine loads anything, the managed runtime from the bundle's
// metadata (a bundle without any goes on without scripts), and the engine without and with graphics.
// False when the engine did not start.
inline bool StartPlayerEngine(const std::string& bundle, PlayerServices& services)
{
    gConsolePrintCallback.Install(&ConsoleToStandardError);
    gPlayerServices.Install(&services);
    PlayerInitializeOnce();
    RegisterEngineModules();
    const std::string managed = bundle + "/Data/Managed";
    ScriptingInitializeRuntime(managed.c_str(), managed.c_str(), 0, nullptr);
    return PlayerInitEngineNoGraphics(bundle + "/Data", bundle) && PlayerInitEngineGraphics();
}
