#pragma once

// A relay proxy of our own on the kit, for running and testing proxied sessions on one machine. A server
// asks for relay service; a client asks to be relayed to a server that has it. From then on the proxy
// passes the client's messages to the server behind the client's address, and the server's messages for
// that client (behind its address) on to it.

#include "Platform/Net/NetPeer.h"

#include <cstdint>
#include <map>

namespace net
{
class ProxyService
{
public:
    bool Start(uint16_t port = 0) { return m_Peer.Start(8, port); }
    void Stop() { m_Peer.Stop(0); }
    uint16_t Port() const { return m_Peer.OwnAddress().port; }
    void Update();

private:
    void Relay(const Packet& packet);

    Peer m_Peer;
    std::map<uint64_t, Address> m_Servers;  // by the server's own listening address: its link here
    std::map<uint64_t, Address> m_Clients;  // by the client's link: the link of the server it is relayed to
};
}  // namespace net
