#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

// Start of the managed runtime, once, on the main thread, before the engine loads anything.

// Registers every engine managed call, hands the runtime its settings (unhandled-exception policy 0,
// the command line, the configuration and data directories) and starts the root domain
// "DORVAN Root Domain", installs the bridge through which engine objects keep their managed wrappers
// alive, and what the player's lower layers ask of script components (the script a copy gets, the
// script of a component, the rules of adding one). False when the runtime found no metadata file in
// the data directory that matches this program ("global-metadata.dat"); the runtime has reported why.
bool ScriptingInitializeRuntime(const char* configurationDirectory, const char* dataDirectory, int argumentCount,
                                const char* const* arguments);

// The managed calls of the modules above scripting (shaders, meshes, audio ...), which the program
// installs: ScriptingInitializeRuntime runs it right after the engine's own calls, so that the modules'
// implementations replace the stand-ins of the same names before the runtime starts.
using ModuleInternalCallsRegistration = void();
extern constinit InstallSlot<ModuleInternalCallsRegistration> gRegisterModuleInternalCalls;
