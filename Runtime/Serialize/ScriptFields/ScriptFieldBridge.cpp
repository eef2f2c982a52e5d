/*
 * Defines the slots that other subsystems fill, constant-initialized so they are ready before any
 * dynamic initializer runs.
 */
#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"

constinit InstallSlot<ScriptSerializationBridge> gScriptSerializationBridge;
constinit InstallSlot<const ScriptEngineValueType> gRectOffsetValueType;
constinit InstallSlot<const ScriptEngineValueType> gGUIStyleValueType;
