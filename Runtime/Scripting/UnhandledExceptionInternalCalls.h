#pragma once

// The managed call "VornaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler", which the
// managed unhandled-exception handler calls after logging the exception: on the main thread it ends
// the process at once (abnormally); on any other thread it returns and the runtime goes on with its
// default handling there.
void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();

void RegisterUnhandledExceptionInternalCalls();
