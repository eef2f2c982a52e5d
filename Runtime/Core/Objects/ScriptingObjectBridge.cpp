/*
 * Provides the bridge slot, constant-initialised to a neutral bridge before constructors run.
 */
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

namespace
{
constinit ScriptingObjectBridge gNeutralScriptingObjectBridge;
}

constinit InstallSlot<ScriptingObjectBridge> gScriptingObjectBridge(&gNeutralScriptingObjectBridge);
