#pragma once

// Start of the managed runtime, once, on the main thread, before the engine loads anything.

// Registers every engine managed call, hands the runtime its settings (unhandled-exception policy 0,
// the command line, the configuration and data directories) and starts the root domain
// "DORVAN Root Domain", installs the bridge through which engine objects keep their managed wrappers
// alive, and what the player's lower layers ask of script components (the script a copy gets, the
// script of a component, the rules of adding one). False when the runtime found no metadata file in
// the data directory that matches this program ("global-metadata.dat"); the runtime has reported why.
bool ScriptingInitializeRuntime(const char* configurationDirectory, const char* dataDirectory, int argumentCount,
                                const char* const* arguments);
