/*
 * Puts a logging handler in front of the uncaught-exception handler the host already has:
 * installing saves the old one in an atomic, and the logger prints the exception before calling
 * it.
 */
#include "Runtime/PlatformDependent/ExceptionLogger.h"

#include "Platform/Host/HostServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <atomic>

namespace
{
std::atomic<host::UncaughtExceptionHandler> gPreviousHandler{nullptr};
}

void InstallExceptionLogger()
{
    const host::UncaughtExceptionHandler current = host::GetUncaughtExceptionHandler();
    // Installed twice, the logger would keep itself as "the handler before" and call itself forever.
    if (current == &HandleUncaughtException)
        return;
    // Stored before the switch below, so an exception raised right after it already finds the
    // handler to pass on to.
    gPreviousHandler.store(current);
    host::SetUncaughtExceptionHandler(&HandleUncaughtException);
}

void HandleUncaughtException(const host::UncaughtException& exception)
{
    PrintConsole("Uncaught exception: %s: %s\n%s", exception.name.c_str(), exception.reason.c_str(),
                 exception.callStackSymbols.c_str());
    if (const host::UncaughtExceptionHandler previous = gPreviousHandler.load())
        previous(exception);
}
