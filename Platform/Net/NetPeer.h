#pragma once

// The networking kit's peer over ENet: one UDP host that acts as a listening server, a connecting client or
// both. Connection events and remote calls arrive as packets whose first byte is the kit's identifier
// (below 127); everything else is the user's message bytes, unchanged.
//
// A connection is only reported once the kit's own handshake is done: the connecting side sends its peer
// identifier and the password, the listening side answers accepted (14), full (18) or wrong password (23).
// Work happens when Receive is called: the caller pumps the peer once per frame.

#include "Platform/Base/Status.h"
#include "Platform/Net/NetAddress.h"
#include "Platform/Net/NetBitStream.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;

namespace net
{
// The kit's message identifiers.
enum : uint8_t
{
    kIdConnectedPong = 1,
    kIdKitHandshake = 9,        // kit internal: connecting side's identifier and password
    kIdRemoteCall = 11,
    kIdConnectionAccepted = 14,
    kIdConnectionFailed = 15,
    kIdAlreadyConnected = 16,
    kIdNewIncomingConnection = 17,
    kIdNoFreeIncomingConnections = 18,
    kIdDisconnectionNotification = 19,
    kIdConnectionLost = 20,
    kIdKeyMismatch = 21,
    kIdBanned = 22,
    kIdInvalidPassword = 23,
    kIdModifiedPacket = 26,
    kIdTimestamp = 27,
    kIdPong = 28,
};

enum Priority : int { kSystemPriority = 0, kHighPriority = 1, kMediumPriority = 2, kLowPriority = 3 };
enum Reliability : int
{
    kUnreliable = 0,
    kUnreliableSequenced = 1,
    kReliable = 2,
    kReliableOrdered = 3,
    kReliableSequenced = 4,
};

constexpr size_t kMaxPasswordLength = 255;
constexpr unsigned kChannelCount = 32;

struct Packet
{
    Address sender;
    uint64_t senderGuid = 0;
    std::vector<uint8_t> data;
};

// A handler of a call by name: the argument bytes, their length in bits, the sender, the name and the
// sender's timestamp (0 when none was sent).
using CallHandler = std::function<void(const uint8_t* data, size_t bitLength, const Address& sender,
                                       const std::string& name, uint64_t timestamp)>;

class Peer
{
public:
    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Opens the UDP host on the port (0: any free port) for up to maxConnections links.
    bool Start(unsigned maxConnections, uint16_t localPort);
    // Starts a connection attempt; its result arrives as a packet (14, 15, 16, 18, 23).
    bool ConnectTo(const std::string& host, uint16_t port, const void* password, size_t passwordLength,
                   unsigned attempts = 12, unsigned intervalMs = 500);
    // Disconnects every link (telling the other side), waiting up to waitMs for the notices to go out.
    void Stop(unsigned waitMs);
    bool IsRunning() const { return m_Host != nullptr; }
    void CloseLink(const Address& address, bool notify);
    bool IsLinked(const Address& address) const;

    // The next packet, taking new ones from the network first. ReceiveHandled executes call packets itself.
    std::optional<Packet> Receive();
    std::optional<Packet> ReceiveHandled();

    // Sends to the link at target, or to every link but target when broadcast (an unassigned target: all).
    bool Send(const uint8_t* data, size_t size, int priority, int reliability, unsigned channel, const Address& target,
              bool broadcast);
    bool Send(const BitStream& stream, int priority, int reliability, unsigned channel, const Address& target,
              bool broadcast)
    {
        return Send(stream.Data(), stream.NumberOfBytes(), priority, reliability, channel, target, broadcast);
    }

    // One bare datagram from this peer's socket to the address, outside any link: it opens this side's
    // address translator towards that address. The other side's kit drops it.
    bool SendProbe(const Address& address);
    // An unconnected ping: a running kit at the address answers it, outside any link, and the answer
    // arrives here as a pong (28) from that address.
    bool Ping(const std::string& host, uint16_t port);

    void RegisterCall(const std::string& name, CallHandler handler);
    bool Call(const std::string& name, const BitStream& arguments, int priority, int reliability, unsigned channel,
              const Address& target, bool broadcast, std::optional<uint64_t> timestamp);
    // The packet Call sends (for sending it some other way, such as inside a relayed message); empty for a
    // name that cannot be sent.
    static BitStream MakeCallPacket(const std::string& name, const BitStream& arguments, std::optional<uint64_t> timestamp);
    // Runs a call packet: fails kReadFailed when it is malformed and kNotFound when it names no registered
    // call, the error text in the detail.
    platform::Status ExecuteCallPacket(const uint8_t* data, size_t size, const Address& sender);

    void SetAccessPassword(const void* data, size_t length);
    size_t GetAccessPasswordLength() const { return m_Password.size(); }
    void ClearSecurity() {}
    unsigned ConnectionCount() const;
    unsigned MaximumPeers() const { return m_MaxConnections; }
    Address OwnAddress() const { return m_Own; }
    uint64_t Guid() const { return m_Guid; }
    void EnablePeriodicPing(bool enable);

private:
    struct Link
    {
        bool outgoing = false;
        bool verified = false;
        bool refused = false;   // the answer (full, wrong password) has been reported
        uint64_t guid = 0;
    };

    void Pump();
    static int InterceptRaw(ENetHost* host, ENetEvent* event);
    void Queue(uint8_t id, ENetPeer* peer, uint64_t guid);
    void HandleData(ENetPeer* peer, Link& link, const uint8_t* data, size_t size);
    ENetPeer* FindVerified(const Address& address) const;
    bool SendTo(ENetPeer* peer, const uint8_t* data, size_t size, int reliability, unsigned channel);

    ENetHost* m_Host = nullptr;
    unsigned m_MaxConnections = 0;
    Address m_Own = Address::Unassigned();
    uint64_t m_Guid = 0;
    bool m_PeriodicPing = false;
    std::vector<uint8_t> m_Password;
    std::map<ENetPeer*, Link> m_Links;
    std::map<ENetPeer*, std::string> m_PendingPasswords;
    std::deque<Packet> m_Ready;
    std::map<std::string, CallHandler> m_Calls;
};
}
