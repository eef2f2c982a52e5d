#pragma once

#include "Runtime/Core/Utilities/LogAssert.h"

// Installing the two hooks of the error report: null removes a hook. Start-up and shutdown only (a
// plain store; reports on other threads read the hook without a lock).
void SetLogEntryCallback(LogEntryCallback* callback);
void SetConsolePrintCallback(ConsolePrintCallback* callback);
