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
    {"VornaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
     reinterpret_cast<const void*>(&UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler)},
};
}  // namespace

constinit const InternalCallBindings kUnhandledExceptionInternalCalls = kUnhandledExceptionCalls;
