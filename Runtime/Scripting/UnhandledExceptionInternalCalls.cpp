/*
 * Binds one native handler, through a table whose rows come from the included .inc file; it traps
 * on the main thread and simply returns on other threads.
 */
#include "Runtime/Scripting/UnhandledExceptionInternalCalls.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/TrapUnreachable.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler()
{
    if (Thread::CurrentThreadIsMainThread())
        TrapUnreachable();
}

namespace
{
const InternalCallBinding kUnhandledExceptionCalls[] = {
#include "Runtime/Scripting/UnhandledExceptionInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kUnhandledExceptionInternalCalls = kUnhandledExceptionCalls;
