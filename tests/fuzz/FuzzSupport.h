#pragma once

// Shared by the fuzz targets and their seed generator.

#include "Runtime/Core/Utilities/LogAssert.h"

#include <cstdarg>
#include <string>

namespace fuzz
{
// Every malformed input reports its fault through the engine's error report; the reports are the
// expected answer, and printing them would slow a run down many times.
inline void SilenceEngineReports()
{
    gLogEntryCallback.Install([](std::string&, std::string&, std::string&, int, std::string&, int&, uint32_t, int) {});
    gConsolePrintCallback.Install([](int, const char*, va_list) { return 0; });
}
}  // namespace fuzz
