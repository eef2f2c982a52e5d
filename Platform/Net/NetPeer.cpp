/*
 * Runs password-checked connections, unconnected pings and named remote calls over one ENet host.
 * Pump services the host and turns its events into packets in m_Ready, from which Receive hands
 * them out, so connection results and data reach the caller through one queue in order. m_Links
 * holds the state of each connection by its ENet peer; application data passes only once the
 * handshake in HandleData has marked the link verified. Start must succeed before anything can be
 * sent, and Stop drops the host together with all the state that points into it.
 */
#include "Platform/Net/NetPeer.h"

#include <enet/enet.h>

#include <cstring>
#include <mutex>
#include <random>

namespace net
{
namespace
{
// Disconnect data: an orderly close says so; ENet's own time-outs carry 0.
constexpr uint32_t kOrderlyClose = 1;

void InitializeEnetOnce()
{
    // ENet's set-up is per process, so all Peer objects share this one call; the clean-up is
    // registered only if it succeeded.
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() == 0)
            std::atexit(enet_deinitialize);
    });
}

Address AddressOfPeer(const ENetHost* host, const ENetPeer* peer)
{
    // ENet keeps the host in network byte order but the port in host order, so only the first is
    // converted.
    Address address = Address::FromIPv4(ENET_NET_TO_HOST_32(peer->address.host), peer->address.port);
    // The index is the peer's slot in the host's array: the peer at host->peers + 3 gets 3.
    address.index = static_cast<uint16_t>(peer - host->peers);
    return address;
}

ENetAddress ToEnet(const Address& address)
{
    ENetAddress result;
    result.host = ENET_HOST_TO_NET_32(address.ip);
    result.port = address.port;
    return result;
}

platform::Status MalformedCallPacket()
{
    return platform::Status(platform::StatusCode::kReadFailed, "Malformed remote call packet");
}
}

Peer::Peer()
{
    InitializeEnetOnce();
    std::random_device device;
    // Two 32-bit draws fill the upper and lower halves. Each side sends this number to the other
    // in the handshake.
    m_Guid = (static_cast<uint64_t>(device()) << 32) ^ device();
}

Peer::~Peer() { Stop(0); }

bool Peer::Start(unsigned maxConnections, uint16_t localPort)
{
    // A second Start keeps the running host with its old port and limit and still reports success.
    if (m_Host)
        return true;
    ENetAddress bind;
    bind.host = ENET_HOST_ANY;
    bind.port = localPort;
    // One ENet slot more than the limit, so that a connection past the limit can be told it is full.
    m_Host = enet_host_create(&bind, maxConnections + 1, kChannelCount, 0, 0);
    if (!m_Host)
        return false;
    m_MaxConnections = maxConnections;
    // With port 0 the system picks the port, so the real one is read back from the socket.
    ENetAddress bound{};
    if (enet_socket_get_address(m_Host->socket, &bound) == 0)
        m_Own = Address::FromIPv4(ENET_NET_TO_HOST_32(bound.host), bound.port);
    // Bound to every interface: this host answers on the loopback address, which is also never the
    // "no address" value 0 that owner addresses use.
    if (m_Own.ip == 0)
        m_Own.ip = 0x7F000001u;
    m_Own.index = 0;
    return true;
}

namespace
{
// Unconnected pings travel as bare datagrams beside the ENet traffic on the same socket, marked so that
// they are told apart from it before ENet reads them.
constexpr uint8_t kPingDatagram[8] = {0xFF, 0x56, 0x6E, 0x50, 0x69, 0x6E, 0x67, 0x01};
// As long as the ping marker, so InterceptRaw can rule out other traffic with one size test.
constexpr uint8_t kPongDatagram[8] = {0xFF, 0x56, 0x6E, 0x50, 0x6F, 0x6E, 0x67, 0x01};
// ENet's intercept callback gets the host but no user pointer; Pump leaves the object here for it.
thread_local Peer* t_PumpingPeer = nullptr;
}  // namespace

// Takes a numeric address only, with no name lookup, and needs no link. True means the datagram
// was handed to the socket; an answer shows up later as a kIdPong packet from Receive.
bool Peer::Ping(const std::string& host, uint16_t port)
{
    ENetAddress to{};
    if (!m_Host || enet_address_set_host_ip(&to, host.c_str()) != 0)
        return false;
    to.port = port;
    ENetBuffer buffer{};
    buffer.data = const_cast<uint8_t*>(kPingDatagram);
    buffer.dataLength = sizeof kPingDatagram;
    return enet_socket_send(m_Host->socket, &to, &buffer, 1) >= 0;
}

// ENet calls this for each datagram before parsing it. Returning 1 marks it as consumed, 0 lets
// ENet handle it. A ping is answered at once on the same socket, a pong becomes a packet in
// m_Ready.
int Peer::InterceptRaw(ENetHost* host, ENetEvent*)
{
    Peer* self = t_PumpingPeer;
    if (self == nullptr || self->m_Host != host || host->receivedDataLength != sizeof kPingDatagram)
        return 0;
    const bool ping = std::memcmp(host->receivedData, kPingDatagram, sizeof kPingDatagram) == 0;
    const bool pong = std::memcmp(host->receivedData, kPongDatagram, sizeof kPongDatagram) == 0;
    if (ping)
    {
        ENetBuffer buffer{};
        buffer.data = const_cast<uint8_t*>(kPongDatagram);
        buffer.dataLength = sizeof kPongDatagram;
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    }
    else if (pong)
    {
        Packet packet;
        // A pong belongs to no link, so the sender is built from the datagram's source address,
        // not from an ENet peer.
        packet.sender = Address::FromIPv4(ENET_NET_TO_HOST_32(host->receivedAddress.host), host->receivedAddress.port);
        packet.data = {kIdPong};
        self->m_Ready.push_back(std::move(packet));
    }
    return ping || pong ? 1 : 0;
}

bool Peer::SendProbe(const Address& address)
{
    if (!m_Host || address.IsUnassigned())
        return false;
    ENetAddress to{};
    to.host = ENET_HOST_TO_NET_32(address.ip);
    to.port = address.port;
    uint8_t byte = 0;
    ENetBuffer buffer{};
    buffer.data = &byte;
    buffer.dataLength = 1;
    return enet_socket_send(m_Host->socket, &to, &buffer, 1) >= 0;
}

// True means only that the attempt has begun. The outcome comes through Receive as
// kIdConnectionAccepted, kIdConnectionFailed or one of the refusals, so the caller has to keep
// receiving.
bool Peer::ConnectTo(const std::string& host, uint16_t port, const void* password, size_t passwordLength,
                     unsigned attempts, unsigned intervalMs)
{
    if (!m_Host || passwordLength > kMaxPasswordLength)
        return false;
    std::optional<std::string> ip = DomainNameToIP(host);
    if (!ip)
        return false;
    std::optional<Address> target = ParseAddress(*ip, port);
    if (!target)
        return false;
    if (ENetPeer* existing = FindVerified(*target))
    {
        // The caller still gets a result through the queue, just as it would for a new attempt.
        Queue(kIdAlreadyConnected, existing, m_Links[existing].guid);
        return true;
    }
    ENetAddress address = ToEnet(*target);
    ENetPeer* peer = enet_host_connect(m_Host, &address, kChannelCount, 0);
    if (!peer)
        return false;
    // The attempts become one time limit: 12 attempts of 500 ms give up after about 6000 ms. Zero
    // is raised to 1 because ENet reads 0 as "use the default".
    unsigned total = attempts * intervalMs;
    enet_peer_timeout(peer, 0, total ? total : 1, total ? total : 1);
    Link link;
    link.outgoing = true;
    // The entry must exist before the connect event, as Pump takes a peer without one for an
    // incoming connection.
    m_Links[peer] = link;
    // Kept until ENet reports the connection, when Pump sends it in the handshake.
    m_PendingPasswords[peer].assign(static_cast<const char*>(password), passwordLength);
    enet_host_flush(m_Host);
    return true;
}

// Tells connected peers of the close, then waits up to waitMs for them to confirm. With 0 the
// notice is flushed once and the host is destroyed straight away.
void Peer::Stop(unsigned waitMs)
{
    if (!m_Host)
        return;
    bool anyConnected = false;
    for (auto& [peer, link] : m_Links)
    {
        if (peer->state == ENET_PEER_STATE_CONNECTED)
        {
            enet_peer_disconnect(peer, kOrderlyClose);
            anyConnected = true;
        }
    }
    enet_host_flush(m_Host);
    uint64_t end = GetTimeMS() + waitMs;
    ENetEvent event;
    while (anyConnected && GetTimeMS() < end)
    {
        int result = enet_host_service(m_Host, &event, 10);
        if (result < 0)
            break;
        // Data that arrives during the wait is thrown away, but its packet must still be freed.
        if (result > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        bool left = false;
        for (auto& [peer, link] : m_Links)
            left = left || (peer->state != ENET_PEER_STATE_DISCONNECTED && peer->state != ENET_PEER_STATE_ZOMBIE);
        if (!left)
            break;
    }
    // This frees the peers that are the keys of m_Links and m_PendingPasswords, so both are
    // cleared with it. Packets not yet received are lost too.
    enet_host_destroy(m_Host);
    m_Host = nullptr;
    m_Links.clear();
    m_PendingPasswords.clear();
    m_Ready.clear();
    m_Own = Address::Unassigned();
}

void Peer::CloseLink(const Address& address, bool notify)
{
    if (!m_Host)
        return;
    for (auto it = m_Links.begin(); it != m_Links.end(); ++it)
    {
        if (AddressOfPeer(m_Host, it->first) != address)
            continue;
        ENetPeer* peer = it->first;
        m_PendingPasswords.erase(peer);
        // The entry goes before the disconnect, so the later ENet event finds no link and the
        // local side gets no notification of its own close. The peer pointer was copied out
        // because the erase ends the iterator.
        m_Links.erase(it);
        if (notify)
        {
            // Packets already queued for the peer go out before the close. The reset in the other
            // branch sends nothing, so the far side notices only by time-out.
            enet_peer_disconnect_later(peer, kOrderlyClose);
            enet_host_flush(m_Host);
        }
        else
            enet_peer_reset(peer);
        return;
    }
}

bool Peer::IsLinked(const Address& address) const { return FindVerified(address) != nullptr; }

// Links still in the handshake are not found. Without a host m_Links is empty, so AddressOfPeer
// isn't reached with a null host.
ENetPeer* Peer::FindVerified(const Address& address) const
{
    for (const auto& [peer, link] : m_Links)
        if (link.verified && AddressOfPeer(m_Host, peer) == address)
            return peer;
    return nullptr;
}

unsigned Peer::ConnectionCount() const
{
    unsigned count = 0;
    for (const auto& [peer, link] : m_Links)
        count += link.verified ? 1 : 0;
    return count;
}

void Peer::SetAccessPassword(const void* data, size_t length)
{
    // A longer password is cut here, whereas ConnectTo refuses one.
    if (length > kMaxPasswordLength)
        length = kMaxPasswordLength;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Password.assign(bytes, bytes + length);
}

void Peer::EnablePeriodicPing(bool enable)
{
    // Remembered even without a host; HandleData applies it to links verified later.
    m_PeriodicPing = enable;
    if (!m_Host)
        return;
    for (auto& [peer, link] : m_Links)
        enet_peer_ping_interval(peer, enable ? 5000 : ENET_PEER_PING_INTERVAL);
}

// Puts a one-byte notification in the same queue as received data, so the caller sees it in its
// place among the messages.
void Peer::Queue(uint8_t id, ENetPeer* peer, uint64_t guid)
{
    Packet packet;
    packet.sender = AddressOfPeer(m_Host, peer);
    packet.senderGuid = guid;
    packet.data.push_back(id);
    m_Ready.push_back(std::move(packet));
}

bool Peer::SendTo(ENetPeer* peer, const uint8_t* data, size_t size, int reliability, unsigned channel)
{
    // Reliable kinds map to ENet's reliable flag and kUnreliable to unsequenced delivery. Any
    // other value keeps 0, ENet's unreliable but sequenced delivery, which drops late packets.
    enet_uint32 flags = 0;
    if (reliability == kReliable || reliability == kReliableOrdered || reliability == kReliableSequenced)
        flags = ENET_PACKET_FLAG_RELIABLE;
    else if (reliability == kUnreliable)
        flags = ENET_PACKET_FLAG_UNSEQUENCED;
    ENetPacket* packet = enet_packet_create(data, size, flags);
    if (!packet)
        return false;
    // ENet owns the packet once the send succeeds; after a failure it is still ours to destroy.
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel % kChannelCount), packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

bool Peer::Send(const uint8_t* data, size_t size, int priority, int reliability, unsigned channel,
                const Address& target, bool broadcast)
{
    (void)priority;    // ENet has no priorities; everything goes out on the next flush.
    if (!m_Host || size == 0)
        return false;
    bool sent = false;
    for (auto& [peer, link] : m_Links)
    {
        if (!link.verified)
            continue;
        bool match = AddressOfPeer(m_Host, peer) == target;
        // The target changes meaning with broadcast: with links A, B and C and target B, a plain
        // send reaches only B, a broadcast reaches A and C.
        if (broadcast ? match : !match)
            continue;
        if (!SendTo(peer, data, size, reliability, channel))
            return false;
        sent = true;
    }
    enet_host_flush(m_Host);
    // A broadcast with no one to reach counts as sent; a plain send without a matching verified
    // link returns false.
    return sent || broadcast;
}

// A verified link's data goes to the queue unchanged. Before that, a link we opened accepts only
// the handshake's answer and an incoming one only the handshake itself; other messages are
// dropped.
void Peer::HandleData(ENetPeer* peer, Link& link, const uint8_t* data, size_t size)
{
    if (link.verified)
    {
        Packet packet;
        packet.sender = AddressOfPeer(m_Host, peer);
        packet.senderGuid = link.guid;
        packet.data.assign(data, data + size);
        m_Ready.push_back(std::move(packet));
        return;
    }
    BitStream stream(data, size);
    uint8_t id = 0;
    if (!stream.ReadU8(id))
        return;
    if (link.outgoing)
    {
        // Only the handshake answer is taken before the link is accepted.
        if (id == kIdConnectionAccepted && stream.ReadU64(link.guid))
        {
            link.verified = true;
            if (m_PeriodicPing)
                enet_peer_ping_interval(peer, 5000);
            // Zeros restore ENet's default time-outs in place of the short limit that ConnectTo
            // set for the attempt.
            enet_peer_timeout(peer, 0, 0, 0);
            Queue(kIdConnectionAccepted, peer, link.guid);
        }
        else if (id == kIdNoFreeIncomingConnections || id == kIdInvalidPassword)
        {
            // Keeps the disconnect that follows from being reported as kIdConnectionFailed as
            // well.
            link.refused = true;
            Queue(id, peer, 0);
        }
        return;
    }
    // Incoming and not yet verified: only the handshake counts.
    uint8_t length = 0;
    if (id != kIdKitHandshake || !stream.ReadU64(link.guid) || !stream.ReadU8(length))
        return;
    std::vector<uint8_t> password(length);
    if (!stream.ReadBytes(password.data(), length))
        return;
    BitStream answer;
    // The limit is tested before the password, so a full host says so whatever was sent. This link
    // isn't verified yet and doesn't count itself: with a limit of 2 and two verified links, the
    // third is refused.
    if (ConnectionCount() >= m_MaxConnections)
        answer.WriteU8(kIdNoFreeIncomingConnections);
    else if (password != m_Password)
        answer.WriteU8(kIdInvalidPassword);
    else
    {
        link.verified = true;
        if (m_PeriodicPing)
            enet_peer_ping_interval(peer, 5000);
        answer.WriteU8(kIdConnectionAccepted);
        answer.WriteU64(m_Guid);
        SendTo(peer, answer.Data(), answer.NumberOfBytes(), kReliableOrdered, 0);
        Queue(kIdNewIncomingConnection, peer, link.guid);
        return;
    }
    SendTo(peer, answer.Data(), answer.NumberOfBytes(), kReliableOrdered, 0);
    link.refused = true;
    // Closes only after the queued answer has gone out, so the other side learns the reason.
    enet_peer_disconnect_later(peer, 0);
}

// Handles all waiting ENet events without blocking, then flushes the answers that SendTo has
// queued.
void Peer::Pump()
{
    if (!m_Host)
        return;
    ENetEvent event;
    m_Host->intercept = &Peer::InterceptRaw;
    // The previous value is put back by Restore on every way out, so the pointer doesn't outlive
    // this call.
    Peer* const outer = t_PumpingPeer;
    t_PumpingPeer = this;
    struct Restore
    {
        Peer* previous;
        ~Restore() { t_PumpingPeer = previous; }
    } restore{outer};
    while (m_Host && enet_host_service(m_Host, &event, 0) > 0)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
        {
            // ConnectTo has already entered the links we opened. A peer not in the map is
            // incoming: it gets a blank link and must send its handshake first.
            auto found = m_Links.find(event.peer);
            if (found == m_Links.end())
            {
                m_Links[event.peer] = Link();
                break;
            }
            auto password = m_PendingPasswords.find(event.peer);
            // The handshake is the identifier, our 64-bit number, a length byte and the password:
            // "abc" makes 1 + 8 + 1 + 3 = 13 bytes. HandleData on the other side reads the same
            // order.
            BitStream hello;
            hello.WriteU8(kIdKitHandshake);
            hello.WriteU64(m_Guid);
            std::string text = password != m_PendingPasswords.end() ? password->second : std::string();
            hello.WriteU8(static_cast<uint8_t>(text.size()));
            hello.WriteBytes(text.data(), text.size());
            SendTo(event.peer, hello.Data(), hello.NumberOfBytes(), kReliableOrdered, 0);
            m_PendingPasswords.erase(event.peer);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE:
        {
            // Data for a link that CloseLink has already removed is dropped. HandleData copies
            // what it keeps, so the packet can be destroyed in either case.
            auto found = m_Links.find(event.peer);
            if (found != m_Links.end() && event.packet->dataLength > 0)
                HandleData(event.peer, found->second, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            auto found = m_Links.find(event.peer);
            if (found == m_Links.end())
                break;
            // Copied because the erase destroys the entry and the flags are still needed. A
            // verified link reports an orderly close or a loss, an unanswered attempt reports
            // failure, and an incoming link that was never verified ends silently.
            Link link = found->second;
            m_Links.erase(found);
            m_PendingPasswords.erase(event.peer);
            if (link.verified)
                Queue(event.data == kOrderlyClose ? kIdDisconnectionNotification : kIdConnectionLost, event.peer,
                      link.guid);
            else if (link.outgoing && !link.refused)
                Queue(kIdConnectionFailed, event.peer, 0);
            break;
        }
        default:
            break;
        }
    }
    if (m_Host)
        enet_host_flush(m_Host);
}

std::optional<Packet> Peer::Receive()
{
    // The network is serviced only when the queue is empty, so callers should receive until they
    // get nothing.
    if (m_Ready.empty())
        Pump();
    if (m_Ready.empty())
        return std::nullopt;
    Packet packet = std::move(m_Ready.front());
    m_Ready.pop_front();
    return packet;
}

std::optional<Packet> Peer::ReceiveHandled()
{
    while (std::optional<Packet> packet = Receive())
    {
        // Reading the first byte needs no size test: every packet put in m_Ready has at least one.
        if (packet->data[0] != kIdRemoteCall)
            return packet;
        // Calls that are malformed or name no registered handler are dropped here, and the loop
        // goes on to the next packet.
        ExecuteCallPacket(packet->data.data(), packet->data.size(), packet->sender).Ignore();
    }
    return std::nullopt;
}

// Registering a name again replaces its handler.
void Peer::RegisterCall(const std::string& name, CallHandler handler) { m_Calls[name] = std::move(handler); }

// A call packet: 11, the name's length (8 bits) and bytes, a timestamp flag byte and the 64-bit time when
// set, the argument length in bits (32) and the argument bytes.
BitStream Peer::MakeCallPacket(const std::string& name, const BitStream& arguments, std::optional<uint64_t> timestamp)
{
    BitStream packet;
    // The name must fit the one-byte length. The empty stream is the failure sign that Call tests
    // for.
    if (name.empty() || name.size() > 255)
        return packet;
    packet.WriteU8(kIdRemoteCall);
    packet.WriteU8(static_cast<uint8_t>(name.size()));
    packet.WriteBytes(name.data(), name.size());
    packet.WriteU8(timestamp ? 1 : 0);
    if (timestamp)
        packet.WriteU64(*timestamp);
    // The length is in bits because the arguments may end within a byte; the reader rounds up to
    // whole bytes.
    packet.WriteU32(static_cast<uint32_t>(arguments.NumberOfBits()));
    packet.WriteBytes(arguments.Data(), arguments.NumberOfBytes());
    return packet;
}

bool Peer::Call(const std::string& name, const BitStream& arguments, int priority, int reliability, unsigned channel,
                const Address& target, bool broadcast, std::optional<uint64_t> timestamp)
{
    BitStream packet = MakeCallPacket(name, arguments, timestamp);
    if (packet.NumberOfBits() == 0)
        return false;
    return Send(packet, priority, reliability, channel, target, broadcast);
}

platform::Status Peer::ExecuteCallPacket(const uint8_t* data, size_t size, const Address& sender)
{
    BitStream packet(data, size);
    uint8_t id = 0, nameLength = 0, hasTime = 0;
    uint64_t timestamp = 0;
    uint32_t bits = 0;
    std::string name;
    if (!packet.ReadU8(id) || id != kIdRemoteCall || !packet.ReadU8(nameLength))
        return MalformedCallPacket();
    name.resize(nameLength);
    if (!packet.ReadBytes(name.data(), nameLength) || !packet.ReadU8(hasTime) || (hasTime && !packet.ReadU64(timestamp)) ||
        !packet.ReadU32(bits) || packet.UnreadBits() < bits)
        return MalformedCallPacket();
    auto handler = m_Calls.find(name);
    if (handler == m_Calls.end())
        return platform::Status(platform::StatusCode::kNotFound, "Remote call " + name + " is not registered");
    // Rounds up: 13 bits give (13 + 7) / 8 = 2 bytes.
    size_t byteCount = (static_cast<size_t>(bits) + 7) / 8;
    std::vector<uint8_t> arguments(byteCount);
    if (!packet.ReadBytes(arguments.data(), byteCount))
        return MalformedCallPacket();
    // The handler runs before this returns, and the argument bytes live only that long, so it must
    // copy what it keeps. The timestamp is 0 when the packet carried none.
    handler->second(arguments.data(), bits, sender, name, timestamp);
    return platform::Status::Ok();
}
}
