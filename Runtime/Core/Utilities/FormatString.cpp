/*
 * Formats text through stack buffers and returns it as strings.
 */
#include "Runtime/Core/Utilities/FormatString.h"

#include <cstdio>

std::string VFormatToString(const char* format, va_list args)
{
    char buffer[kFormatToStringBufferSize];
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        return std::string();
    // The length comes from the terminator, not from written, which is the uncut length: for 12000
    // characters it says 12000 while the buffer holds 10239.
    return std::string(buffer);
}

std::string FormatToString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormatToString(format, args);
    va_end(args);
    return result;
}

std::string IntToString(int value)
{
    char buffer[255];
    snprintf(buffer, sizeof(buffer), "%i", value);
    return std::string(buffer);
}
