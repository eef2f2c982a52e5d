/*
 * Update drains the peer and hands each non-empty packet to Relay, which sorts by the first byte:
 * a lost link, a server signing up, a client asking for a server, a server's message for a client,
 * and lastly whatever a paired client sends. A server has to sign up before a client can name it,
 * and a client has to be paired before its messages pass. Two maps hold that state, both keyed
 * through ProxyKey.
 */
#include "Platform/Net/NetProxyService.h"

namespace net
{
namespace
{
enum : uint8_t
{
    kProxySetupRequest = 131,
    kProxiedSetupRequest = 132,
    kProxiedViewState = 133,
    kRelayToPeer = 134,
    kRelayedFromPeer = 135,
    kProxyServiceRequest = 136,
};

uint64_t ProxyKey(const Address& address)
{
    // The port fills the low 16 bits and the IP the 32 above them, so two different addresses
    // never share a key: ip 0x0100007F with port 5000 (0x1388) gives 0x0100007F1388.
    return (uint64_t{address.ip} << 16) | address.port;
}

void WriteProxyAddress(BitStream& stream, const Address& address)
{
    stream.WriteU32(~address.ip);
    stream.WriteU16(address.port);
}

// The address is written only once both reads succeed. The IP is inverted back here, so this has
// to stay in step with WriteProxyAddress.
bool ReadProxyAddress(BitStream& stream, Address& address)
{
    uint32_t inverted = 0;
    uint16_t port = 0;
    if (!stream.ReadU32(inverted) || !stream.ReadU16(port))
        return false;
    address = Address::FromIPv4(~inverted, port);
    return true;
}
}  // namespace

void ProxyService::Relay(const Packet& packet)
{
    const uint8_t id = packet.data[0];
    const auto client = m_Clients.find(ProxyKey(packet.sender));
    if (id == kIdDisconnectionNotification || id == kIdConnectionLost)
    {
        if (client != m_Clients.end())
        {
            BitStream notice;
            notice.WriteU8(kRelayedFromPeer);
            WriteProxyAddress(notice, packet.sender);
            notice.WriteU8(kIdDisconnectionNotification);
            // The server's link is read through client, so the send has to come before the erase.
            m_Peer.Send(notice, kHighPriority, kReliableOrdered, 0, client->second, false);
            m_Clients.erase(client);
        }
        for (auto it = m_Servers.begin(); it != m_Servers.end();)
            it = it->second == packet.sender ? m_Servers.erase(it) : std::next(it);
        return;
    }
    BitStream in(packet.data.data(), packet.data.size());
    if (id == kProxyServiceRequest)
    {
        // The server is known by the address clients name it with: this link's host at its listening port,
        // which the peer that connected here is.
        m_Servers[ProxyKey(packet.sender)] = packet.sender;
        BitStream answer;
        answer.WriteU8(kProxyServiceRequest);
        answer.WriteI32(1);
        answer.WriteU16(Port());
        m_Peer.Send(answer, kHighPriority, kReliableOrdered, 0, packet.sender, false);
        return;
    }
    if (id == kProxiedSetupRequest)
    {
        int32_t version = 0;
        Address server;
        if (!in.IgnoreBytes(1) || !in.ReadI32(version) || !ReadProxyAddress(in, server))
            return;
        const auto found = m_Servers.find(ProxyKey(server));
        // A request for an unknown server, or from a client that is already paired, is dropped
        // without an answer.
        if (found == m_Servers.end() || client != m_Clients.end())
            return;
        m_Clients[ProxyKey(packet.sender)] = found->second;
        BitStream setup;
        setup.WriteU8(kRelayedFromPeer);
        WriteProxyAddress(setup, packet.sender);
        setup.WriteU8(kProxySetupRequest);
        setup.WriteI32(1);
        m_Peer.Send(setup, kHighPriority, kReliableOrdered, 0, found->second, false);
        return;
    }
    if (id == kRelayToPeer)
    {
        // Only to a client relayed to this very server.
        Address target;
        // The 7 bytes are the identifier, 4 of IP and 2 of port; a packet of exactly 7 carries no
        // message and is dropped.
        if (!in.IgnoreBytes(1) || !ReadProxyAddress(in, target) || packet.data.size() <= 7)
            return;
        const auto targetClient = m_Clients.find(ProxyKey(target));
        if (targetClient == m_Clients.end() || !(targetClient->second == packet.sender))
            return;
        BitStream out(packet.data.data() + 7, packet.data.size() - 7);
        m_Peer.Send(out, kHighPriority, kReliableOrdered, 0, target, false);
        return;
    }
    if (client == m_Clients.end())
        return;
    // A relayed client's message goes on to its server; its state updates lose their proxy marker.
    const size_t skip = id == kProxiedViewState ? 1 : 0;
    // A lone 133 has nothing left once its marker is cut. {133, 5} goes on as 135, the client's
    // address, 5; under any other identifier the whole message is kept.
    if (packet.data.size() <= skip)
        return;
    BitStream out;
    out.WriteU8(kRelayedFromPeer);
    WriteProxyAddress(out, packet.sender);
    out.WriteBytes(packet.data.data() + skip, packet.data.size() - skip);
    m_Peer.Send(out, kHighPriority, kReliableOrdered, 0, client->second, false);
}

void ProxyService::Update()
{
    while (std::optional<Packet> packet = m_Peer.Receive())
        if (!packet->data.empty())
            Relay(*packet);
}
}  // namespace net
