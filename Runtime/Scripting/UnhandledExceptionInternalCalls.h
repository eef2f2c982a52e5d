#pragma once

#include "Runtime/Scripting/EngineInternalCalls.h"

// The managed call "VornaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler", which the
// managed unhandled-exception handler calls after logging the exception: on the main thread it ends
// the process at once (abnormally); on any other thread it returns and the runtime goes on with its
// default handling there.
void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();

// The calls above under their managed names.
extern const InternalCallBindings kUnhandledExceptionInternalCalls;
