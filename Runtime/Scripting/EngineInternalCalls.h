#pragma once

// Registration of the engine's managed calls with the managed runtime, once, during runtime start-up and
// before any managed code runs.

// Registers one native implementation under its managed name ("VornaEngine.Font::get_material"); a later
// registration of the same name replaces the earlier one.
void ScriptingRegisterInternalCall(const char* name, const void* function);

// Registers every engine managed call under its managed name. A call whose implementation belongs to a
// subsystem that has not landed yet is registered with a stand-in that raises NotSupportedException
// "<name> is not available yet", so that a managed caller gets a clear managed error. A stand-in never
// replaces a name that is already registered, so libraries above this one (input, web requests,
// preferences) may register their calls before or after this.
void RegisterEngineInternalCalls();

// Managed calls of a module above the scripting layer: the module adds its registration function, which
// runs after the engine's own calls so that its implementations replace their stand-ins. Added after the
// engine's calls were registered, it runs at once. A function already added is not added again.
using ModuleInternalCallRegistration = void (*)();
void AddModuleInternalCallRegistration(ModuleInternalCallRegistration registerCalls);
