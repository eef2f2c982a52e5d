#pragma once

// The network log's five channels and the debug level each needs: errors show unless the level is negative,
// debug errors at level 0 or more, plain messages always, info at 1 or more, detail at 2 or more.

#include <cstdarg>

enum class NetworkLogChannel
{
    kError,
    kDebugError,
    kMessage,
    kInfo,
    kDetail,
};

// Whether a report on the channel is shown at the debug level.
bool IsNetworkLogShown(NetworkLogChannel channel, int debugLevel);
// Formats the report and passes it, with its context object (0: none), to the engine's log when the debug
// level shows the channel.
void WriteNetworkLog(NetworkLogChannel channel, int debugLevel, int instanceID, const char* format, va_list args);
