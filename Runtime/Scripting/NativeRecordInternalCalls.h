#pragma once

// The managed calls of VornaEngine.Gradient and VornaEngine.AsyncOperation, whose objects hold a native
// record in their first field. The release calls clear the field before letting go, so a Dispose
// followed by the finaliser releases once.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

// A new white-to-white gradient (a gradient held before is freed first).
void Gradient_CUSTOM_Init(ScriptingObjectPtr self);
// Nothing for a null object or record.
void Gradient_CUSTOM_Cleanup(ScriptingObjectPtr self);
// Releases the object's reference of the operation; a null object raises NullReferenceException "GetRef".
void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObjectPtr self);

// The calls above under their managed names.
extern const InternalCallBindings kNativeRecordInternalCalls;
