/*
 * Passes a reported status to whatever sink the global slot holds, which starts out as a printer
 * to standard error.
 */
#include "Platform/Base/StatusSink.h"

#include <cstdio>

namespace platform
{
namespace
{
void PrintStatusToStandardError(const Status& status, const char* file, int line)
{
    const std::string text = status.Text();
    if (file != nullptr && file[0] != '\0')
        std::fprintf(stderr, "%s (%s:%d)\n", text.c_str(), file, line);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}
}

constinit InstallSlot<StatusSink> gStatusSink{&PrintStatusToStandardError};

void ReportStatus(const Status& status, const char* file, int line)
{
    // A null file becomes an empty string here, so a sink need not test for null.
    gStatusSink.Get()(status, file != nullptr ? file : "", line);
}
}
