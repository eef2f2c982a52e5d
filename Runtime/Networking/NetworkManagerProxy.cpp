// The network manager's use of the relay proxy: a server's connection to it and its relay service, the
// messages of the clients it relays, and the sends to them through it.

#include "Runtime/Networking/NetworkManager.h"

#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Networking/NetworkInterfaces.h"
#include "Runtime/Networking/NetworkMessages.h"

#include <string>

// Lets a server take in players who reach it through a relay proxy. ConnectToProxy opens the link,
// and HandleProxyPacket then requests the relay service, stores the granted port and broadcasts
// the outcome. Messages from relayed players come wrapped; HandleRelayedMessage unwraps them into
// a packet that carries the player's own address, and SendToRelayedPlayer wraps the messages going
// the other way. The two must agree on the header's layout. A player counts as relayed by the flag
// on its record, which is set when its setup request is accepted.
bool NetworkManager::ConnectToProxy()
{
    if (m_PeerType != kServer || !m_Proxy.inUse)
        return false;
    ResolveServiceAddress(m_Proxy.address, NetworkProxySettings::kDefaultHost, nullptr,
                          "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
    return m_Peer->ConnectTo(m_Proxy.address.ToString(false), m_Proxy.address.port, nullptr, 0, 12, 500);
}

// Puts a 7-byte header before the message and sends the whole to the proxy, so a 12-byte message
// leaves as 19 bytes. The result tells whether the send to the proxy was taken, not whether the
// player got the message.
bool NetworkManager::SendToRelayedPlayer(const net::BitStream& message, const net::Address& player, int priority,
                                         int reliability)
{
    // HandleRelayedMessage likewise rejects a header with nothing behind it.
    if (message.NumberOfBits() == 0)
        return false;
    net::BitStream relayed;
    relayed.WriteU8(ID_RELAY_TO_PEER);
    // The IP travels with its bits inverted, and HandleRelayedMessage inverts it back, so both
    // ends must change together. For example, 0x0A000001 is written as 0xF5FFFFFE.
    relayed.WriteU32(~player.ip);
    relayed.WriteU16(player.port);
    relayed.WriteBytes(message.Data(), message.NumberOfBytes());
    return m_Peer->Send(relayed, priority, reliability, 0, m_Proxy.address, false);
}

// The service takes two steps: the accepted link triggers a request, and the answer to it brings
// the port.
void NetworkManager::HandleProxyPacket(const net::Packet& packet)
{
    const uint8_t id = GetPacketIdentifier(packet.data.data(), packet.data.size());
    const std::string sender = packet.sender.ToString();
    switch (id)
    {
    // An accepted link gives no relay service yet; the server has to ask for it.
    case net::kIdConnectionAccepted:
    {
        net::BitStream request;
        request.WriteU8(ID_PROXY_SERVICE);
        request.WriteI32(1);
        if (m_Peer->Send(request, net::kHighPriority, net::kReliableOrdered, 0, m_Proxy.address, false))
            LogInfo(0, "Sending init req. to proxy server at %s", sender.c_str());
        else
            LogError(0, "Failed to send server init to proxy server.");
        break;
    }
    case ID_PROXY_SERVICE:
    {
        net::BitStream answer(packet.data.data(), packet.data.size());
        int32_t version = 0;
        uint16_t port = 0;
        // The answer needs 7 bytes: identifier, 32-bit version and 16-bit port. A shorter one is
        // dropped before anything is stored or broadcast.
        if (!answer.IgnoreBytes(1) || !answer.ReadI32(version) || !answer.ReadU16(port))
        {
            LogDebugError(0, "Malformed answer from proxy server %s", sender.c_str());
            break;
        }
        LogDetail(0, "Proxy version %d", version);
        // Port 0 means that no relay was granted. The server still announces itself as
        // initialized, but with -1 in place of the -2 that marks a working relay, and relayPort
        // keeps its value.
        if (port == 0)
        {
            LogDetail(0, "Failed to initialize relay service from proxy server. No available ports reported.");
            Broadcast(kServerInitialized, -1);
            break;
        }
        m_Proxy.relayPort = port;
        LogDetail(0, "Successfully initialized relay service from proxy server. Using port %u.", static_cast<unsigned>(port));
        Broadcast(kServerInitialized, -2);
        break;
    }
    case ID_RELAYED_FROM_PEER:
        HandleRelayedMessage(packet);
        break;
    default:
        LogDebugError(0, "Unhandled message %d from %s", id, sender.c_str());
        break;
    }
}

// Within the switch, a break means that the sender is not a relayed player and leads to the log at
// the end. Cases that are finished with the message return instead.
void NetworkManager::HandleRelayedMessage(const net::Packet& packet)
{
    // One byte of identifier, four of IP and two of port, as SendToRelayedPlayer writes them.
    constexpr size_t kRelayHeaderBytes = 7;
    net::BitStream header(packet.data.data(), packet.data.size());
    uint32_t invertedIP = 0;
    uint16_t port = 0;
    // The <= asks for at least one byte behind the header, which the read of inner.data[0] below
    // relies on: 7 bytes are refused, 8 pass.
    if (!header.IgnoreBytes(1) || !header.ReadU32(invertedIP) || !header.ReadU16(port) ||
        packet.data.size() <= kRelayHeaderBytes)
    {
        LogDebugError(0, "Malformed relayed message from %s", packet.sender.ToString().c_str());
        return;
    }
    net::Packet inner;
    // From here on the message appears to come from the player, whose address is the key for
    // looking up its record. The proxy's own address stays in packet.sender.
    inner.sender = net::Address::FromIPv4(~invertedIP, port);
    inner.data.assign(packet.data.begin() + kRelayHeaderBytes, packet.data.end());
    // Behind a timestamp (its marker and 64 bits) the message's own identifier comes 9 bytes later.
    size_t at = 0;
    if (inner.data[0] == ID_TIMESTAMP)
        at = 9;
    // A timestamped message needs at least 10 bytes: with exactly 9, the identifier would lie at
    // index 9, one past the end.
    if (at >= inner.data.size())
    {
        LogDebugError(0, "Malformed relayed message from %s", packet.sender.ToString().c_str());
        return;
    }
    const uint8_t id = inner.data[at];
    // The record is null for a newcomer's setup request. A directly linked player has relayed
    // false, so messages in its name that arrive through the proxy are ignored.
    const NetworkPlayerRecord* player = GetPlayerForAddress(inner.sender);
    const bool relayedPlayer = player != nullptr && player->relayed;
    switch (id)
    {
    case net::kIdRemoteCall:
        if (!relayedPlayer)
            break;
        // The call is handed over whole, with any timestamp still in front, and with the player as
        // sender, so that the receiving methods check the player and not the proxy.
        if (const platform::Status status = m_Peer->ExecuteCallPacket(inner.data.data(), inner.data.size(), inner.sender);
            !status.IsOk())
            LogDebugError(0, "Error receiving proxy RPC: %s", status.Text().c_str());
        return;
    case net::kIdDisconnectionNotification:
        if (!relayedPlayer)
            break;
        LogInfo(0, "A proxied client has disconnected from this server. Player ID %d, IP %s", player->playerID,
                inner.sender.ToString().c_str());
        PlayerLeft(inner.sender);
        return;
    case ID_VIEW_STATE:
    case ID_VIEW_STATE_FULL:
        if (!relayedPlayer)
            break;
        LogDetail(0, "State update from client %s, through proxy", inner.sender.ToString().c_str());
        HandleStateUpdate(inner);
        return;
    case ID_PEER_SETUP_REQUEST:
    {
        // An address that already has a record, relayed or direct, is not added twice.
        if (player != nullptr)
        {
            LogDebugError(0, "Ignored a second setup request from %s", inner.sender.ToString().c_str());
            return;
        }
        // The password never reaches a relayed setup, so a server that asks for one takes no relayed players.
        if (IsPasswordProtected())
        {
            LogError(0, "Refused a client relayed through the proxy from %s: this server has a password",
                     inner.sender.ToString().c_str());
            return;
        }
        net::BitStream request(inner.data.data(), inner.data.size());
        int32_t version = 0;
        // Skips the identifier and any timestamp before it: 1 byte for a plain request, 10 for a
        // timestamped one.
        if (!request.IgnoreBytes(at + 1) || !request.ReadI32(version))
        {
            LogDebugError(0, "Malformed relayed message from %s", packet.sender.ToString().c_str());
            return;
        }
        LogDetail(0, "Proxy version %d", version);
        // The record names the peer the request came through: the proxy.
        AddNewPlayer(inner.sender, packet.senderGuid, true);
        return;
    }
    default:
        LogDebugError(0, "Unhandled relayed message %d from %s", id, packet.sender.ToString().c_str());
        return;
    }
    LogDebugError(0, "Ignored relayed message %d for %s, which is not a relayed player", id, inner.sender.ToString().c_str());
}
