#pragma once

// NAT punch-through on the kit. A peer that wants to reach a server behind an address translator asks the
// facilitator, which both are connected to, to introduce them by the server's peer identifier. The facilitator
// answers the asker with the kit's "target not connected" result (69), or sends each side the other's
// address as the facilitator sees it. On that introduction each side sends one datagram to the other
// from its own socket (opening its translator towards the other side) and the punch-through client turns
// the introduction into the kit's success result (74), whose sender is the other side and whose byte 1 says
// whether this side initiated.
//
// FacilitatorService is a small facilitator of our own, for running punch-through on one machine.

#include "Platform/Net/NetPeer.h"

#include <cstdint>
#include <map>
#include <optional>

namespace net
{
enum : uint8_t
{
    kIdNatPunchRequest = 67,          // kit internal, asker to facilitator: uint64 target identifier
    kIdNatPunchIntroduction = 68,     // kit internal, facilitator to both: address, uint64 identifier, initiator byte
    kIdNatTargetNotConnected = 69,    // uint64 target identifier
    kIdNatTargetUnresponsive = 70,
    kIdNatConnectionToTargetLost = 71,  // uint64 target identifier
    kIdNatAlreadyInProgress = 72,
    kIdNatPunchthroughFailed = 73,    // one bit: this side initiated
    kIdNatPunchthroughSucceeded = 74, // byte 1: this side initiated
};

class NatPunchthroughClient
{
public:
    // Asks the facilitator (a link of peer) to introduce this peer to the target.
    bool OpenNAT(Peer& peer, uint64_t target, const Address& facilitator);
    // Turns an introduction from the facilitator into the success result; none for anything else, or for an
    // introduction that is cut short.
    std::optional<Packet> HandleIntroduction(Peer& peer, const Packet& packet, const Address& facilitator);
};

class FacilitatorService
{
public:
    bool Start(uint16_t port = 0) { return m_Peer.Start(16, port); }
    void Stop() { m_Peer.Stop(0); }
    uint16_t Port() const { return m_Peer.OwnAddress().port; }
    int IntroductionCount() const { return m_Introductions; }
    void Update();

private:
    Peer m_Peer;
    std::map<uint64_t, Address> m_Members;
    int m_Introductions = 0;
};
}  // namespace net
