#pragma once

namespace host
{
struct UncaughtException;
}

// Writes an uncaught native exception to the log before the process dies, then hands it to the
// handler that was installed before (the SMS-verification client's, when it has one).
void InstallExceptionLogger();
void HandleUncaughtException(const host::UncaughtException& exception);

// Ends the process at once, abnormally; for a managed exception that reached the top of the main
// thread.
[[noreturn]] void TrapUnreachable();
