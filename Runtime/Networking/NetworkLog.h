#pragma once

// The network log's channels and the debug level each needs: errors and plain messages always, debug errors
// and the network views' errors at level 0 or more, info at 1 or more, detail at 2 or more.

#include <cstdarg>

enum class NetworkLogChannel
{
    kError,
    kDebugError,
    // A network view's errors: error reports, hidden while the debug level is negative.
    kViewError,
    kMessage,
    kInfo,
    kDetail,
};

// Whether a report on the channel is shown at the debug level.
bool IsNetworkLogShown(NetworkLogChannel channel, int debugLevel);
// Formats the report and passes it, with its context object (0: none), to the engine's log when the debug
// level shows the channel.
void WriteNetworkLog(NetworkLogChannel channel, int debugLevel, int instanceID, const char* format, va_list args);
