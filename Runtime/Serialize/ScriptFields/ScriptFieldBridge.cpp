#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"

constinit InstallSlot<ScriptSerializationBridge> gScriptSerializationBridge;
