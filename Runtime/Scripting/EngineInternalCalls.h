#pragma once

// Registration of the managed calls with the managed runtime, once, during runtime start-up and before
// any managed code runs. Every module hands its calls over as one table of bindings.

#include "Platform/Dorvan/ManagedCallTypes.h"

#include <span>

// One managed call: the name managed code looks it up by ("VornaEngine.Font::get_material") and the
// native function that implements it.
struct InternalCallBinding
{
    const char* name;
    const void* function;
};
using InternalCallBindings = std::span<const InternalCallBinding>;

// Registers one managed call under its name with the runtime; a later registration of a name replaces
// the earlier one.
void ScriptingRegisterInternalCall(const char* name, const void* function);
// ScriptingRegisterInternalCall for each binding of the table.
void RegisterInternalCalls(InternalCallBindings table);

// Registers every engine managed call under its managed name: the scripting layer's own tables, then
// the modules' tables. A call whose implementation belongs to a subsystem that has not landed yet is
// registered with a stand-in that raises NotSupportedException "<name> is not available yet", so that a
// managed caller gets a clear managed error. A stand-in never replaces a name that is already
// registered, so a test may register its own implementation before this.
void RegisterEngineInternalCalls();

// A module's managed calls. Each module's Install<X>Module() adds its table here; the tables are
// registered after the engine's own calls, so that their implementations replace the stand-ins. Added
// after the engine's calls were registered, a table is registered at once. A table already added is not
// added again. The table must outlive the program's managed code.
void AddModuleInternalCalls(InternalCallBindings table);
// RegisterEngineInternalCalls ends by registering every table the modules added so far, in the order they
// were added, then runs the module table's managed-call hooks (RegisterModuleManagedCalls).

// True when the name is registered with a native implementation rather than the stand-in.
bool InternalCallIsImplemented(const char* name);
