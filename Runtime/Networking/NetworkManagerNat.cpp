// The network manager's NAT punch-through: the facilitator link, a client's introduction to a server behind
// NAT and the punch-through's results, and a client's connection by pinging the server's internal addresses.

#include "Runtime/Networking/NetworkManager.h"

#include "Runtime/Networking/NetworkInterfaces.h"

#include <string>
#include <vector>

// Brings a client to a server behind NAT and keeps a server linked to the facilitator that
// introduces clients to it. ConnectThroughNat stores the target and password, then asks for the
// punch-through at once if the link is up, or connects and leaves the asking to
// HandleFacilitatorPacket. The introduction that comes back goes to m_Nat.client, and its result
// to HandleNatResult, which starts the connection to the server with the stored password.
// ConnectInternally leaves the facilitator out: it pings the given hosts and records that a pong
// is awaited.
void NetworkManager::ChangeFacilitator(const net::Address& address)
{
    // Read before CloseLink, because the state of the old link decides below whether to connect to
    // the new address. A peer without a link just stores the address.
    const bool linked = m_Peer->IsRunning() && m_Peer->IsLinked(m_Nat.facilitatorAddress);
    m_Peer->CloseLink(m_Nat.facilitatorAddress, true);
    // The old address has to be saved before the next line overwrites it, or both fields would
    // hold the new one.
    m_Nat.previousFacilitatorAddress = m_Nat.facilitatorAddress;
    m_Nat.facilitatorAddress = address;
    if (linked && !m_Peer->ConnectTo(address.ToString(false), address.port, nullptr, 0, 12, 500))
        LogError(0, "Internal problem connecting to new facilitator address");
}

// True means that the connection attempt has begun, not that the link is up. Acceptance arrives
// later in HandleFacilitatorPacket.
bool NetworkManager::StartServerNat()
{
    if (m_PeerType != kServer)
        return false;
    ResolveServiceAddress(m_Nat.facilitatorAddress, "", nullptr, "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server.");
    m_Nat.inUse = true;
    return m_Peer->ConnectTo(m_Nat.facilitatorAddress.ToString(false), m_Nat.facilitatorAddress.port, nullptr, 0, 12, 500);
}

// True means that the punch-through or the facilitator connection was started. The connection to
// the server itself follows from HandleNatResult.
bool NetworkManager::ConnectThroughNat(uint64_t target, const std::string& password)
{
    // The length is checked here because HandleNatResult later passes the stored password to
    // ConnectTo without checking it again.
    if (m_PeerType == kServer || password.size() > net::kMaxPasswordLength)
        return false;
    if (!m_Peer->IsRunning() && !m_Peer->Start(2, 0))
    {
        LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return false;
    }
    ResolveServiceAddress(m_Nat.facilitatorAddress, "", nullptr, "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server.");
    m_Nat.inUse = true;
    // Target and password are stored before the two paths part: when the link is not up yet,
    // HandleFacilitatorPacket and HandleNatResult read them long after this call has returned.
    m_Nat.target = target;
    m_ConnectPassword = password;
    // An existing link brings no new kIdConnectionAccepted, the event that otherwise triggers
    // OpenNAT, so the request is made here.
    if (m_Peer->IsLinked(m_Nat.facilitatorAddress))
    {
        LogInfo(0, "Doing NAT punch through to %s using %s\n", std::to_string(m_Nat.target).c_str(),
                m_Nat.facilitatorAddress.ToString().c_str());
        return m_Nat.client.OpenNAT(*m_Peer, m_Nat.target, m_Nat.facilitatorAddress);
    }
    return m_Peer->ConnectTo(m_Nat.facilitatorAddress.ToString(false), m_Nat.facilitatorAddress.port, nullptr, 0, 12, 500);
}

// Tries the hosts on one shared port without connecting to any of them. The password and the start
// of the wait are left in members for whatever handles the pong.
bool NetworkManager::ConnectInternally(const std::vector<std::string>& hosts, uint16_t port, const std::string& password)
{
    if (m_PeerType == kServer || password.size() > net::kMaxPasswordLength)
        return false;
    if (!m_Peer->IsRunning() && !m_Peer->Start(2, 0))
    {
        LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return false;
    }
    bool sent = false;
    for (const std::string& host : hosts)
        sent = m_Peer->Ping(host, port) || sent;
    // An empty list or pings that all fail end here, before the password and the waiting state are
    // touched.
    if (!sent)
        return false;
    m_ConnectPassword = password;
    m_Nat.waitingForPong = true;
    m_Nat.pongWaitStart = RealtimeSinceStartup();
    return true;
}

// Returns whether the identifier belongs to the facilitator's traffic, not whether handling it
// succeeded: a malformed introduction still gives true. The packet must hold at least one byte.
bool NetworkManager::HandleFacilitatorPacket(const net::Packet& packet)
{
    const uint8_t id = packet.data[0];
    switch (id)
    {
    case net::kIdConnectionAccepted:
        LogInfo(0, "Connected to facilitator at %s\n", packet.sender.ToString().c_str());
        // A server has nothing to ask for and waits for introductions; a client now requests the
        // target that ConnectThroughNat stored.
        if (m_PeerType != kServer)
        {
            LogInfo(0, "Doing NAT punch through to %s using %s\n", std::to_string(m_Nat.target).c_str(),
                    m_Nat.facilitatorAddress.ToString().c_str());
            m_Nat.client.OpenNAT(*m_Peer, m_Nat.target, m_Nat.facilitatorAddress);
        }
        return true;
    case net::kIdNatPunchIntroduction:
        if (std::optional<net::Packet> result = m_Nat.client.HandleIntroduction(*m_Peer, packet, m_Nat.facilitatorAddress))
            HandleNatResult(*result, net::kIdNatPunchthroughSucceeded);
        else
            LogDebugError(0, "Malformed NAT punchthrough introduction from %s", packet.sender.ToString().c_str());
        return true;
    case net::kIdDisconnectionNotification:
    case net::kIdConnectionLost:
        // A server needs the link for introductions to later clients, so it reconnects at once.
        // Success here means that the attempt was started.
        if (m_PeerType == kServer)
        {
            if (m_Peer->ConnectTo(m_Nat.facilitatorAddress.ToString(false), m_Nat.facilitatorAddress.port, nullptr, 0, 12, 500))
                LogMessage("Connection lost to NAT facilitator, reconnecting.\n");
            else
                LogError(0, "Failed to reconnect to NAT facilitator at %s\n", m_Nat.facilitatorAddress.ToString().c_str());
        }
        // A client's link to the facilitator is not its link to the server.
        return true;
    default:
        return false;
    }
}

// The caller supplies the identifier, and the first byte of the packet is skipped unread. What
// follows that byte depends on the identifier: a 64-bit target, a single bit, or a byte that tells
// the two sides apart.
void NetworkManager::HandleNatResult(const net::Packet& packet, uint8_t id)
{
    net::BitStream in(packet.data.data(), packet.data.size());
    const bool skipped = in.IgnoreBytes(1);
    uint64_t target = 0;
    switch (id)
    {
    case net::kIdNatTargetNotConnected:
        if (!skipped || !in.ReadU64(target))
        {
            LogDebugError(0, "Malformed NAT punchthrough result %d from %s", id, packet.sender.ToString().c_str());
            return;
        }
        LogError(0, "NAT target %s not connected to NAT facilitator %s\n", std::to_string(target).c_str(),
                 m_Nat.facilitatorAddress.ToString().c_str());
        FailedToConnect(id);
        break;
    case net::kIdNatConnectionToTargetLost:
        if (!skipped || !in.ReadU64(target))
        {
            LogDebugError(0, "Malformed NAT punchthrough result %d from %s", id, packet.sender.ToString().c_str());
            return;
        }
        LogError(0, "Connection to target %s lost\n", std::to_string(target).c_str());
        FailedToConnect(id);
        break;
    case net::kIdNatPunchthroughFailed:
    {
        bool initiated = false;
        // The bit is read only if the skip worked. A missing or zero bit counts as the receiving
        // side, which logs the failure but does not report a failed connection.
        if (skipped && in.ReadBit(initiated) && initiated)
        {
            LogError(0, "Initiating NAT punchthrough attempt to target %s failed\n",
                     std::to_string(packet.senderGuid).c_str());
            FailedToConnect(id);
        }
        else
            LogError(0, "Receiving NAT punchthrough attempt from target %s failed\n",
                     std::to_string(packet.senderGuid).c_str());
        break;
    }
    case net::kIdNatPunchthroughSucceeded:
        // A nonzero second byte marks the side that has to connect. A packet of one byte, or one
        // whose second byte is 0, is just logged; with a 1 there, the code goes on to ConnectTo.
        if (packet.data.size() < 2 || packet.data[1] == 0)
        {
            LogInfo(0, "Successfully accepted NAT punchthrough connection from %s\n", packet.sender.ToString().c_str());
            break;
        }
        LogInfo(0, "Successfully performed NAT punchthrough to %s\n", packet.sender.ToString().c_str());
        // Remote calls are accepted on a client by comparing their sender with m_ServerAddress, so
        // it must be the address the punch-through reached.
        m_ServerAddress = packet.sender;
        if (!m_Peer->ConnectTo(packet.sender.ToString(false), packet.sender.port, m_ConnectPassword.data(),
                               m_ConnectPassword.size(), 12, 500))
            LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        break;
    default:
        break;
    }
}
