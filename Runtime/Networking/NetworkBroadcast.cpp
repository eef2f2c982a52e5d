/*
 * Wraps a networking event, with or without an integer argument, in message data and sends it to
 * every active game object.
 */
#include "Runtime/Networking/NetworkBroadcast.h"

#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/GameObjectQueries.h"

void BroadcastNetworkMessage(MessageIdentifier& message, int32_t argument)
{
    MessageData data;
    // The value is stored under the parameter type that the message itself declares.
    data.SetInt(message.parameterType, argument);
    SendMessageToEveryActiveGameObject(message, data);
}

void BroadcastNetworkMessageNoArgument(MessageIdentifier& message)
{
    MessageData data;
    SendMessageToEveryActiveGameObject(message, data);
}
