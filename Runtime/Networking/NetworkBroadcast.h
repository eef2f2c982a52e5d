#pragma once

// Networking events (a connection made or lost, a player joined or left) sent to the scripts.

#include <cstdint>

class MessageIdentifier;
// Send a networking event to every active game object, with a 32-bit integer argument or without data.
void BroadcastNetworkMessage(MessageIdentifier& message, int32_t argument);
void BroadcastNetworkMessageNoArgument(MessageIdentifier& message);
