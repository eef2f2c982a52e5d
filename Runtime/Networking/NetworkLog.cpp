/*
 * Decides from channel and debug level whether a network report is shown, and writes the shown
 * ones to the engine's log as an error or a plain entry.
 */
#include "Runtime/Networking/NetworkLog.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <string>

bool IsNetworkLogShown(NetworkLogChannel channel, int debugLevel)
{
    switch (channel)
    {
    case NetworkLogChannel::kError:
    case NetworkLogChannel::kMessage:
        return true;
    case NetworkLogChannel::kDebugError:
    case NetworkLogChannel::kViewError:
        return debugLevel >= 0;
    case NetworkLogChannel::kInfo:
        return debugLevel >= 1;
    case NetworkLogChannel::kDetail:
        return debugLevel >= 2;
    }
    // Reached just for a value outside the enumeration, which is then not shown.
    return false;
}

void WriteNetworkLog(NetworkLogChannel channel, int debugLevel, int instanceID, const char* format, va_list args)
{
    // Tested first, so a hidden report costs no formatting.
    if (!IsNetworkLogShown(channel, debugLevel))
        return;
    const bool error = channel == NetworkLogChannel::kError || channel == NetworkLogChannel::kDebugError ||
                       channel == NetworkLogChannel::kViewError;
    std::string text = VFormatToString(format, args);
    LogDiagnostic(text.c_str(), 0, "", 0, error ? kLogModeError : kLogModeLog, instanceID, 0);
}
