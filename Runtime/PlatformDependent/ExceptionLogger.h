#pragma once

#include "Runtime/Core/Utilities/TrapUnreachable.h"

namespace host
{
struct UncaughtException;
}

// Writes an uncaught native exception to the log before the process dies, then hands it to the
// handler that was installed before (the SMS-verification client's, when it has one).
void InstallExceptionLogger();
void HandleUncaughtException(const host::UncaughtException& exception);
