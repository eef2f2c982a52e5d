#include "Runtime/Scripting/UnhandledExceptionInternalCalls.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include <cstdlib>

void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler()
{
    if (Thread::CurrentThreadIsMainThread())
        std::abort();
}

namespace
{
const InternalCallBinding kUnhandledExceptionCalls[] = {
#include "Runtime/Scripting/UnhandledExceptionInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kUnhandledExceptionInternalCalls = kUnhandledExceptionCalls;
