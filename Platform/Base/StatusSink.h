#pragma once

// The one place the platform stand-ins report failures that no caller sees (a diagnostic of the managed
// runtime, a refused physics description). Failures a caller sees come back as a Status instead.
//
// Without an installed sink, reports go to standard error. The engine installs its error report at
// start-up; tests install a recorder with ScopedInstall.

#include "Platform/Base/InstallSlot.h"
#include "Platform/Base/Status.h"

namespace platform
{
// Called on the reporting thread; file and line name the report's origin (an empty file for none).
using StatusSink = void(const Status& status, const char* file, int line);

extern constinit InstallSlot<StatusSink> gStatusSink;

void ReportStatus(const Status& status, const char* file, int line);
}

#define PLATFORM_REPORT_STATUS(status) ::platform::ReportStatus((status), __FILE__, __LINE__)
