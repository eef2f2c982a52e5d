#pragma once

// The managed calls of VornaEngine.TextAsset: its text and its bytes.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

// The stored text as UTF-8 up to its first zero byte.
ScriptingStringPtr TextAsset_Get_Custom_PropText(ScriptingObjectPtr self);
// A new byte array with every stored byte.
ScriptingArrayPtr TextAsset_Get_Custom_PropBytes(ScriptingObjectPtr self);

// The calls above under their managed names.
extern const InternalCallBindings kTextAssetInternalCalls;
