/*
 * Runs a peer's session as server or client. NetworkUpdate drains the peer's packets,
 * ProcessPacket routes them by sender and identifier, and the views' states go out last. A server
 * has its role as soon as InitializeServer succeeds. A client gets its role in steps: Connect
 * starts the attempt, an accepted link sends a setup request, the server answers from
 * AddNewPlayer, and HandleClientSetup completes the session. The role, the player records, the
 * view ID allocator and the server address are shared by these steps, and Disconnect resets the
 * session.
 */
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/MasterServerInterface.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Networking/NetworkBroadcast.h"
#include "Runtime/Networking/NetworkInterfaces.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/RemoteCalls.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Time/TimeManager.h"

#include <openssl/evp.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace
{
// The kit's answers to a connection attempt that did not succeed.
bool IsConnectionAttemptResult(uint8_t id)
{
    switch (id)
    {
    case net::kIdConnectionFailed:
    case net::kIdAlreadyConnected:
    case net::kIdNoFreeIncomingConnections:
    case net::kIdKeyMismatch:
    case net::kIdBanned:
    case net::kIdInvalidPassword:
        return true;
    default:
        return false;
    }
}
}  // namespace

double NetworkManager::RealtimeSinceStartup()
{
    // Without a time manager the network library's millisecond clock is used, converted to
    // seconds.
    if (TimeManager* time = GetTimeManager())
        return time->GetRealtimeSinceStartup();
    return static_cast<double>(net::GetTimeMS()) / 1000.0;
}

NetworkManager* GetNetworkManagerPtr() { return GetManagerOfClass<NetworkManager>(kNetworkManager); }

NetworkManager::NetworkManager(MemoryLabel label) : GlobalGameManager(label), m_Peer(std::make_unique<net::Peer>())
{
    // The peer pings its links every five seconds.
    RegisterSystemCalls();
    RegisterKnownRPCNames(*m_Peer);
    m_Peer->EnablePeriodicPing(true);
    // Puts the session fields into the same unconnected state that a later disconnect restores.
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    m_Views.Clear();
    m_Peer->Stop(0);
    // The ping queue waits for its measurement and releases what is queued as it goes.
}

void NetworkManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &NetworkManager::RegisterClass, nullptr, nullptr, nullptr);
}

void NetworkManager::RegisterClass()
{
    RegisterClassAfterBase<NetworkManager, GlobalGameManager>(&ProduceObjectOfClass<NetworkManager>, false);
}

IMPLEMENT_OBJECT_TRANSFER(NetworkManager)

template<class TransferFunction>
void NetworkManager::TransferFields(TransferFunction& transfer)
{
    // These names and their order form the stored layout, so changing them affects how existing
    // data is read.
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

void NetworkManager::PostLoad(int awakeMode)
{
    GlobalGameManager::PostLoad(awakeMode);
    // The reverse table is rebuilt from scratch, since entries of an earlier load may no longer
    // hold. FindAssetOfPrefab, and with it Instantiate, finds the prefabs through this table
    // alone.
    m_PrefabToAsset.clear();
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset.emplace(prefab.GetInstanceID(), guid);  // an instance ID already present keeps its first GUID
}

// The pointer leads into the reverse table and is good until the next load rebuilds it, so a
// caller should copy the GUID as Instantiate does. Null means that the prefab is not in the table.
const GUID* NetworkManager::FindAssetOfPrefab(int prefabInstanceID) const
{
    auto found = m_PrefabToAsset.find(prefabInstanceID);
    return found != m_PrefabToAsset.end() ? &found->second : nullptr;
}

// Expands to several statements that declare args and use a parameter named format, so it has to
// be the whole body of a variadic member function.
#define NETWORK_LOG(channel, instanceID)                                  \
    va_list args;                                                         \
    va_start(args, format);                                               \
    WriteNetworkLog(channel, m_DebugLevel, instanceID, format, args);     \
    va_end(args)

void NetworkManager::LogError(int instanceID, const char* format, ...) { NETWORK_LOG(NetworkLogChannel::kError, instanceID); }

void NetworkManager::LogDebugError(int instanceID, const char* format, ...)
{
    NETWORK_LOG(NetworkLogChannel::kDebugError, instanceID);
}

void NetworkManager::LogViewError(int instanceID, const char* format, ...)
{
    NETWORK_LOG(NetworkLogChannel::kViewError, instanceID);
}

void NetworkManager::LogMessage(const char* format, ...) { NETWORK_LOG(NetworkLogChannel::kMessage, 0); }

void NetworkManager::LogInfo(int instanceID, const char* format, ...) { NETWORK_LOG(NetworkLogChannel::kInfo, instanceID); }

void NetworkManager::LogDetail(int instanceID, const char* format, ...) { NETWORK_LOG(NetworkLogChannel::kDetail, instanceID); }

#undef NETWORK_LOG

void NetworkManager::Broadcast(MessageIdentifier& message)
{
    BroadcastNetworkMessageNoArgument(message);
}

void NetworkManager::Broadcast(MessageIdentifier& message, int argument)
{
    BroadcastNetworkMessage(message, argument);
}

// Ends the session and returns its fields to the unconnected state. With reset it also drops the
// peer's security and access password, which otherwise stay in place for the next start.
void NetworkManager::Disconnect(int timeoutMs, bool reset)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        // The host is registered over this manager's peer, so it is unregistered while that peer
        // can still send.
        master->UnregisterHost();
        master->GetOwnPeer().Stop(200);
    }
    m_Nat.waitingForPong = false;
    m_Peer->Stop(timeoutMs > 0 ? static_cast<unsigned>(timeoutMs) : 0);
    // Just an established role is announced. The broadcast comes before the fields are reset, so
    // the role and player ID are still the old ones while it runs.
    if (m_PeerType == kServer || m_PeerType == kClient)
        Broadcast(kDisconnectedFromServer, net::kIdDisconnectionNotification);
    if (reset)
    {
        m_Peer->ClearSecurity();
        m_Peer->SetAccessPassword(nullptr, 0);
    }
    m_Players.Reset();
    m_PeerType = kNotConnected;
    m_MessageQueueRunning = true;
    m_GroupSendMask = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = net::Address::Unassigned();
    m_ConnectPassword.clear();
    m_PlayerID = -1;
    // Lets the first round of states go out at once: at 15 sends a second, -1 + 1/15 lies below
    // any time since startup.
    m_LastSendTime = -1.0;
    m_RemoteCalls.Clear();
    // The views themselves stay registered and lose what belonged to the ended session.
    m_Views.GetAllViews().ForEach([](NetworkView& view) { view.ClearOwnerAndInitialState(); });
}

void NetworkManager::ShutdownConnections()
{
    // Without a quit request the session and its settings are left alone.
    if (!IsQuitRequested())
        return;
    Disconnect(100, true);
    // From here on the settings that Disconnect keeps are put back to fixed values as well: the
    // limits, the proxy, the connection test and the facilitator.
    m_MinimumAllocatableViewIDs = 100;
    m_MaxConnections = 0;
    m_Proxy.address = net::Address::FromIPv4(0, NetworkProxySettings::kDefaultPort);
    m_Proxy.inUse = false;
    m_Proxy.password.clear();
    DestroyConnectionTester();
    m_ConnectionTest.ResetAddress();
    m_Nat.inUse = false;
    m_Nat.facilitatorAddress = net::Address::FromIPv4(0, NetworkNatSettings::kDefaultFacilitatorPort);
    // A measurement under way is waited for; queued ones stay queued.
    m_Pings.Stop();
}

// Starts a connection attempt, directly or through the proxy. A result of 0 means that the request
// went out, not that a session exists: the outcome arrives later as a packet. The peer failing to
// start and a direct attempt failing give -3, a failure on the way to the proxy gives -2.
int NetworkManager::Connect(const std::string& host, uint16_t port, const std::string& password)
{
    // A client needs a single link and no particular port. A peer that is already running is used
    // as it is.
    if (!m_Peer->IsRunning() && !m_Peer->Start(1, 0))
    {
        LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    // This attempt does not go through the facilitator, so ProcessPacket stops treating packets
    // from its address specially.
    m_Nat.inUse = false;
    if (m_Proxy.inUse)
    {
        // The proxy is reached instead of the server; the server's address goes in the set-up request. An
        // unresolved proxy host is reported and the attempt still runs (and fails on the unset address).
        ResolveServiceAddress(m_Proxy.address, NetworkProxySettings::kDefaultHost, nullptr,
                              "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
        const std::optional<std::string> ip = net::DomainNameToIP(host);
        const std::optional<net::Address> server = ip ? net::ParseAddress(*ip, port) : std::nullopt;
        // The tests run from left to right, so an unresolved server or an overlong password ends
        // the attempt before the proxy is contacted. The connection itself uses the proxy's
        // password, while the server's is kept for the setup request.
        if (!server || password.size() > net::kMaxPasswordLength ||
            !m_Peer->ConnectTo(m_Proxy.address.ToString(false), m_Proxy.address.port, m_Proxy.password.data(),
                               m_Proxy.password.size()))
        {
            LogError(0, "Failed to connect to proxy server at %s\n", m_Proxy.address.ToString().c_str());
            return -2;
        }
        LogInfo(0, "Sent connect request to proxy at %s\n", m_Proxy.address.ToString().c_str());
        // Kept until the proxy accepts: HandleConnectionAccepted then names this server in its
        // setup request.
        m_Proxy.proxiedServerAddress = *server;
        if (!password.empty())
            m_ConnectPassword = password;
    }
    else if (!m_Peer->ConnectTo(host, port, password.data(), password.size()))
    {
        LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    else
        m_ConnectPassword = password;
    LogInfo(0, "Running as client. No player ID set yet.");
    return 0;
}

// Starts this peer as a server and gives it its role at once, without a handshake.
bool NetworkManager::InitializeServer(int maxConnections, uint16_t port, const std::string& password)
{
    // Checked before Disconnect, so bad arguments leave a running session untouched. If the start
    // below fails, the old session is already over.
    if (maxConnections < 0 || password.size() > net::kMaxPasswordLength)
        return false;
    Disconnect(0, true);
    if (!m_Peer->Start(static_cast<unsigned>(maxConnections), port))
        return false;
    m_Peer->SetAccessPassword(password.data(), password.size());
    m_PeerType = kServer;
    m_PlayerID = 0;
    m_MaxConnections = maxConnections;
    // All 32 bits set, so sending is enabled for all groups.
    m_GroupSendMask = ~0u;
    // The last two arguments are the player IDs of the server and of this peer, both 0 here.
    // HandleClientSetup passes the two it received.
    m_ViewIDAllocator.Clear(m_ViewIDAllocator.GetBatchSize(), static_cast<uint32_t>(m_MinimumAllocatableViewIDs), 0, 0);
    return true;
}

int NetworkManager::GetPlayerIDForAddress(const net::Address& address) const
{
    return m_Players.GetPlayerIDForAddress(address);
}

NetworkPlayerRecord* NetworkManager::GetPlayerForAddress(const net::Address& address)
{
    return m_Players.FindByAddress(address);
}

net::Address NetworkManager::GetAddressForPlayer(int playerID) const { return m_Players.GetAddressForPlayer(playerID); }

bool NetworkManager::IsReceiveGroupEnabled(const net::Address& address, int group)
{
    const NetworkPlayerRecord* player = GetPlayerForAddress(address);
    // An unknown address or a group outside 0 to 31 counts as disabled, and the range test keeps
    // the shift within the 32-bit mask. With a mask of 5, group 2 is enabled because 5 >> 2 is 1,
    // and group 1 is not because 5 >> 1 is 2, whose lowest bit is 0.
    return player != nullptr && group >= 0 && group < 32 && (player->receiveGroupMask >> group) & 1u;
}

bool NetworkManager::IsSendGroupEnabled(const net::Address& address, int group)
{
    const NetworkPlayerRecord* player = GetPlayerForAddress(address);
    // Unlike the receiving check, this one reports an address that has no player record.
    if (player == nullptr)
    {
        LogInfo(0, "NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
        return false;
    }
    return group >= 0 && group < 32 && (player->sendGroupMask >> group) & 1u;
}

// A missing view is reported as an error and gives null, so a caller has to test the result.
NetworkView* NetworkManager::ViewFromID(const NetworkViewID& viewID)
{
    if (NetworkView* view = m_Views.Find(viewID))
        return view;
    LogError(0, "View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
    return nullptr;
}

NetworkViewID NetworkManager::AllocateSceneViewID() { return m_Views.NextSceneViewID(); }

// Returns the given ID when it is valid for the view and a new one otherwise. The view is not
// changed here, so the caller has to store the result.
NetworkViewID NetworkManager::ValidateSceneViewID(NetworkView& view, const NetworkViewID& viewID)
{
    if (m_Views.IsValidSceneViewID(view, viewID))
        return viewID;
    LogMessage("Fixing invalid scene view ID %s", viewID.ToString().c_str());
    return AllocateSceneViewID();
}

// Reserves the slot that stands for a player in the views' per-player state, and brings all views
// in line with it. A reused slot still carries its former player's mark that the initial state was
// sent. Without clearing it, the views would take the newcomer as already served. The slot starts
// in scope for all views.
int NetworkManager::ReservePlayerSlot()
{
    bool reused = false;
    const int slot = m_Players.ReserveSlot(reused);
    m_Views.GetAllViews().ForEach([slot, reused](NetworkView& view) {
        if (reused)
            view.SetInitialStateSent(slot, false);
        view.SetScope(slot, true);
    });
    return slot;
}

void NetworkManager::FailedToConnect(int error) { Broadcast(kFailedToConnect, error); }

// Performs one round of network work. Time limits, the connection test and the pings come first,
// then the received packets, and the states last, so that they include what the packets changed.
void NetworkManager::NetworkUpdate()
{
    if (m_Nat.waitingForPong && RealtimeSinceStartup() - m_Nat.pongWaitStart > 5.0)
    {
        // Cleared before the failure is announced, so the time limit reports an attempt once. The
        // negative code sets it apart from the packet identifiers that are otherwise passed as
        // errors.
        m_Nat.waitingForPong = false;
        LogDebugError(0, "Unable to connect internally to NAT target(s), no response.");
        FailedToConnect(-5);
    }
    m_ConnectionTest.Poll(*this);
    m_Pings.StartNext();
    if (m_MessageQueueRunning)
    {
        while (std::optional<net::Packet> packet = m_Peer->Receive())
        {
            DispatchPacket(*packet);
            // Handling a packet can pause the queue. The loop then stops at once and leaves the
            // other packets in the peer for a later update.
            if (!m_MessageQueueRunning)
                break;
        }
    }
    // Outside the queue test: a paused message queue holds back receiving, not the sending of
    // states.
    if (m_Peer->IsRunning())
        SendStates();
}

// Sends the synchronized views' states when the send interval has passed. A client sends the views
// it owns to the server, and a server sends views to the players other than their owner, where the
// state came from.
void NetworkManager::SendStates()
{
    double now = RealtimeSinceStartup();
    // At 15 sends a second the interval is about 0.067 seconds, so after a send at 10.0 the next
    // one has to wait until just past 10.067. A rate of 0 makes the interval infinite and nothing
    // is sent.
    if (!(m_LastSendTime + 1.0 / m_Sendrate < now) || m_Players.IsEmpty())
        return;
    net::Address own = GetOwnAddress();
    m_Views.GetSynchronized().ForEach([&](NetworkView& view) {
        // A view whose group is out of range or switched off in the send mask is left out of this
        // round.
        int group = view.GetGroup();
        if (group < 0 || group >= 32 || !((m_GroupSendMask >> group) & 1u))
            return;
        if (m_PeerType == kClient)
        {
            if (view.GetOwnerAddress() == own)
                view.Send(m_ServerAddress, false);
        }
        else if (m_PeerType == kServer)
            view.SendToAllButOwner();
    });
    m_LastSendTime = now;
}

void NetworkManager::DispatchPacket(const net::Packet& packet)
{
    if (packet.data.empty())
        return;
    ProcessPacket(packet);
}

// Routes by sender first and by identifier second. The master server, the facilitator and the
// proxy may use identifiers that mean something else from an ordinary peer, so their packets have
// to be picked out before the switch. A facilitator packet that its handler does not take goes on
// to the steps below.
void NetworkManager::ProcessPacket(const net::Packet& packet)
{
    // What the master server sends to this peer is the master-server interface's.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        if (packet.sender == master->GetMasterAddress())
        {
            master->ProcessPacket(packet);
            return;
        }
    // The facilitator's own messages are taken from its address only.
    if (m_Nat.inUse && packet.sender == m_Nat.facilitatorAddress && HandleFacilitatorPacket(packet))
        return;
    uint8_t id = GetPacketIdentifier(packet.data.data(), packet.data.size());
    // A server that uses the proxy hears its relayed clients through it; nobody else may speak for them. The
    // outcome of the server's own connection attempt to the proxy, and the end of its link to it, are handled
    // as any other peer's.
    if (m_PeerType == kServer && m_Proxy.inUse && packet.sender == m_Proxy.address && !IsConnectionAttemptResult(id) &&
        id != net::kIdDisconnectionNotification && id != net::kIdConnectionLost)
    {
        HandleProxyPacket(packet);
        return;
    }
    const std::string sender = packet.sender.ToString();
    switch (id)
    {
    case net::kIdConnectedPong:
        break;
    case net::kIdRemoteCall:
        // The identifier is left in the data, since the peer takes the whole packet. A call that
        // fails is logged and does not end the session.
        if (const platform::Status status = m_Peer->ExecuteCallPacket(packet.data.data(), packet.data.size(), packet.sender);
            !status.IsOk())
            LogDebugError(0, "%s", status.Text().c_str());
        break;
    case net::kIdConnectionAccepted:
        HandleConnectionAccepted(packet);
        break;
    case net::kIdConnectionFailed:
        LogError(0, "The connection request to %s failed. Are you sure the server can be connected to?", sender.c_str());
        // Scripts get the packet's identifier as the error code, here and in the other failed
        // attempts below.
        FailedToConnect(id);
        break;
    case net::kIdAlreadyConnected:
        LogDebugError(0, "Failed to connect to %s because this system is already connected. This can occur when the network connection is disconnected too quickly for the remote system to receive the disconnect notification, for example when using Network.Disconnect(0).", sender.c_str());
        FailedToConnect(id);
        break;
    case net::kIdNewIncomingConnection:
        // The connection tester reaching this peer is the test's answer, not a player.
        if (m_ConnectionTest.IsTester(packet.sender))
        {
            m_ConnectionTest.ReachedBack();
            break;
        }
        HandleNewIncoming(packet);
        break;
    case net::kIdNoFreeIncomingConnections:
        LogError(0, "The system we attempted to connect to is not accepting new connections.");
        FailedToConnect(id);
        break;
    case net::kIdDisconnectionNotification:
    case net::kIdConnectionLost:
        if (m_ConnectionTest.IsTester(packet.sender))
            break;
        // A server's links to a master server or facilitator it was redirected away from are no players.
        if (m_PeerType == kServer &&
            (packet.sender == m_PreviousMasterAddress || packet.sender == m_Nat.previousFacilitatorAddress))
            break;
        HandleDisconnect(packet, id);
        break;
    case net::kIdKeyMismatch:
        LogError(0, "We preset an RSA public key which does not match what the system we connected to is using.");
        FailedToConnect(id);
        break;
    case net::kIdBanned:
        LogError(0, "We are banned from the system we attempted to connect to.");
        FailedToConnect(id);
        break;
    case net::kIdInvalidPassword:
        // The sender tells which password was refused: the proxy's own or the server's.
        if (packet.sender == m_Proxy.address)
            LogError(0, "The proxy server is using a password and has refused our connection because we did not set it correctly.");
        else
            LogError(0, "The remote system is using a password and has refused our connection because we did not set the correct password.");
        FailedToConnect(id);
        break;
    case net::kIdModifiedPacket:
        LogError(0, "A packet has been tampered with in transit.");
        break;
    case net::kIdPong:
        LogMessage("Received pong from %s", sender.c_str());
        // Clearing the flag also ends the five-second limit in NetworkUpdate. Pongs that come
        // later are logged and start no further attempt.
        if (m_Nat.waitingForPong)
        {
            // The first internal address that answers is the one connected to.
            m_Nat.waitingForPong = false;
            Connect(packet.sender.ToString(false), packet.sender.port, m_ConnectPassword);
        }
        break;
    case net::kIdNatTargetNotConnected:
    case net::kIdNatConnectionToTargetLost:
    case net::kIdNatPunchthroughFailed:
        // Punch-through results come from the facilitator; the success result only ever from this peer's
        // own punch-through client.
        if (m_Nat.inUse && packet.sender == m_Nat.facilitatorAddress)
            HandleNatResult(packet, id);
        else
            LogDebugError(0, "Unhandled message %d from %s", id, sender.c_str());
        break;
    case ID_VIEW_STATE:
    case ID_VIEW_STATE_FULL:
        HandleStateUpdate(packet);
        break;
    case ID_PEER_SETUP:
        HandleClientSetup(packet);
        break;
    case ID_PEER_SETUP_REQUEST:
        HandleSetupRequest(packet);
        break;
    case ID_DROP_BUFFERED_RPCS:
        HandleDropBufferedCalls(packet);
        break;
    default:
        LogDebugError(0, "Unhandled message %d from %s", id, sender.c_str());
        break;
    }
}

namespace
{
// Turns a password into the lowercase hex text of its SHA-256 digest: 32 bytes become 64
// characters, and a byte 0xA7 becomes "a7". If the digest cannot be computed, the length is set to
// 0 and the text is empty.
std::string PasswordDigestHex(const std::string& password)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(password.data(), password.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        length = 0;
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
    {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}
}  // namespace

// An accepted link is not a session yet. This step remembers who speaks for the server and asks
// for the setup, either directly or through the proxy. The session begins when the answer reaches
// HandleClientSetup.
void NetworkManager::HandleConnectionAccepted(const net::Packet& packet)
{
    // A server that stopped using the proxy while connecting to it: no relay service is asked for.
    if (m_PeerType == kServer && !m_Proxy.inUse && packet.sender == m_Proxy.address)
    {
        LogError(0, "Connected to proxy server but proxy support not enabled.");
        return;
    }
    if (m_Proxy.inUse && packet.sender == m_Proxy.address)
    {
        // The proxy speaks for the server from now on.
        m_ServerAddress = m_Proxy.address;
        // The stream is a member shared by several messages, so it is emptied before a new one is
        // written.
        m_Stream.Reset();
        m_Stream.WriteU8(ID_PROXIED_SETUP_REQUEST);
        m_Stream.WriteI32(1);
        WriteNetworkAddress(m_Stream, m_Proxy.proxiedServerAddress);
        // A given password is flagged and sent as its SHA-256 digest (64 hex digits): the proxy is a third
        // party and never sees the server's password in clear.
        m_Stream.WriteBit(!m_ConnectPassword.empty());
        if (!m_ConnectPassword.empty())
        {
            const std::string digest = PasswordDigestHex(m_ConnectPassword);
            // The length goes ahead of the text so that the reader knows where it ends: 64
            // characters, then 64 * 8 = 512 bits.
            m_Stream.WriteU64(digest.size());
            m_Stream.WriteBits(reinterpret_cast<const uint8_t*>(digest.data()), digest.size() * 8, false);
        }
        m_Stream.WriteBit(m_Nat.inUse);
        m_Stream.WriteI32(1);
        if (!m_Peer->Send(m_Stream, kMessagePriority, kMessageReliability, 0, m_Proxy.address, false))
            LogError(0, "Failed to send client init to server.");
        LogInfo(0, "Sending init req. to %s, relayed through proxy", m_Proxy.proxiedServerAddress.ToString().c_str());
        LogInfo(0, "Connected to %s\n", packet.sender.ToString().c_str());
        return;
    }
    // HandleClientSetup takes a setup message from this address alone, so it has to be set before
    // the answer can arrive.
    m_ServerAddress = packet.sender;
    m_Stream.Reset();
    m_Stream.WriteU8(ID_PEER_SETUP_REQUEST);
    m_Stream.WriteI32(kNetworkProtocolVersion);
    if (!m_Peer->Send(m_Stream, kMessagePriority, kMessageReliability, 0, packet.sender, false))
        LogError(0, "Failed to send client init to server.");
    LogInfo(0, "Connected to %s\n", packet.sender.ToString().c_str());
}

// On a server a new link is just logged: the player is added when its setup request arrives. A
// peer that is not a server closes the link.
void NetworkManager::HandleNewIncoming(const net::Packet& packet)
{
    if (m_PeerType == kServer)
    {
        LogInfo(0, "New connection established (%s)", packet.sender.ToString().c_str());
        return;
    }
    m_Peer->CloseLink(packet.sender, true);
    LogDebugError(0, "New incoming connection but not a server.");
}

void NetworkManager::HandleDisconnect(const net::Packet& packet, uint8_t id)
{
    if (packet.sender == m_Proxy.address)
        LogDetail(0, "Lost connection to proxy server at %s", packet.sender.ToString().c_str());
    // For a peer that is not a server, the lost link means the end of its session. Scripts are
    // told while the role is still set, and after that the role and the player records are
    // cleared.
    if (m_PeerType != kServer)
    {
        LogMessage("The server has disconnected from the client. Most likely the server has shut down.");
        Broadcast(kDisconnectedFromServer, id);
        m_PeerType = kNotConnected;
        m_Players.ClearRecords();
        return;
    }
    // Logged before PlayerLeft removes the record, while the address still leads to a player ID.
    LogInfo(0, "A client has disconnected from this server. Player ID %d, IP %s", GetPlayerIDForAddress(packet.sender),
            packet.sender.ToString().c_str());
    PlayerLeft(packet.sender);
}

void NetworkManager::PlayerLeft(const net::Address& address)
{
    NetworkPlayerRecord* player = GetPlayerForAddress(address);
    if (player == nullptr)
    {
        LogError(0, "A client which was not in the connected player list disconnected. ???");
        return;
    }
    // Marked before the broadcast, so code that runs during it can tell a leaving player from a
    // connected one while the record still exists.
    player->disconnected = true;
    // Copied out, because the record pointer may no longer hold after the broadcast.
    int playerID = player->playerID;
    Broadcast(kPlayerDisconnected, playerID);
    // Scripts may have changed the list meanwhile: the record is found again by its ID.
    m_Players.Remove(playerID);
}

// Turns a link into a player. This peer must be a server, the sender must not have a record yet,
// and the request must hold a protocol version. AddNewPlayer does the rest.
void NetworkManager::HandleSetupRequest(const net::Packet& packet)
{
    if (m_PeerType != kServer)
    {
        LogDebugError(0, "Unhandled message %d from %s", ID_PEER_SETUP_REQUEST, packet.sender.ToString().c_str());
        return;
    }
    // A second request from a registered peer would make a second player for one connection.
    if (GetPlayerForAddress(packet.sender) != nullptr)
    {
        LogDebugError(0, "Ignored a second setup request from %s", packet.sender.ToString().c_str());
        return;
    }
    net::BitStream request(packet.data.data(), packet.data.size());
    int32_t version = 0;
    // The first byte is the identifier. A request too short for the version costs the sender its
    // link, unlike a repeated request, which is ignored.
    if (!request.IgnoreBytes(1) || !request.ReadI32(version))
    {
        LogError(0, "Refused a setup request without a network protocol version from %s", packet.sender.ToString().c_str());
        m_Peer->CloseLink(packet.sender, true);
        return;
    }
    LogDetail(0, "Network protocol version %d connected", version);

    AddNewPlayer(packet.sender, packet.senderGuid, false);
}

// Registers a player and sends it what it needs to take part. The setup message goes ahead of the
// buffered calls, because it gives the client its player ID and its view IDs. For a relayed player
// the message travels through the proxy.
void NetworkManager::AddNewPlayer(const net::Address& address, uint64_t guid, bool relayed)
{
    NetworkPlayerRecord player;
    player.playerID = m_Players.NextPlayerID();
    player.slotIndex = ReservePlayerSlot();
    player.address = address;
    player.relayed = relayed;
    if (relayed)
        LogInfo(0, "Registering new proxied client %s", address.ToString().c_str());
    // The largest 64-bit number has 20 decimal digits, so 24 bytes hold it with its terminator.
    char identifier[24];
    std::snprintf(identifier, sizeof identifier, "%" PRIu64, guid);
    player.identifier = identifier;
    m_Players.Add(player);

    uint32_t batchSize = m_ViewIDAllocator.GetBatchSize();
    // Rounds up to enough batches for the minimum number of view IDs. For a minimum of 100 and
    // batches of 50 this is 99 / 50 + 1 = 2, and for a minimum of 101 it is 100 / 50 + 1 = 3. A
    // batch size of 0 gives one batch and avoids the division by zero.
    uint32_t batchCount = batchSize == 0 ? 1 : static_cast<uint32_t>(m_MinimumAllocatableViewIDs - 1) / batchSize + 1;
    // HandleClientSetup reads this message in the same order: a number it ignores, the server's
    // player ID, the new player's ID, the batch size, the batch count and the batches. Both sides
    // have to change together.
    m_Stream.Reset();
    m_Stream.WriteU8(ID_PEER_SETUP);
    m_Stream.WriteI32(1);
    m_Stream.WriteI32(m_PlayerID);
    m_Stream.WriteI32(player.playerID);
    m_Stream.WriteU32(batchSize);
    m_Stream.WriteU32(batchCount);
    // The batches are allocated in the new player's name. FindOwner later leads from a view ID
    // back to this player, which decides whether its state updates and instantiations are
    // accepted.
    for (uint32_t i = 0; i < batchCount; ++i)
        m_Stream.WriteU32(m_ViewIDAllocator.AllocateBatch(player.playerID));
    LogDetail(0, "Allocated %d batches of size %d for player %d", static_cast<int>(batchCount), static_cast<int>(batchSize),
              player.playerID);
    const bool sent = relayed ? SendToRelayedPlayer(m_Stream, address, kMessagePriority, kMessageReliability)
                              : m_Peer->Send(m_Stream, kMessagePriority, kMessageReliability, 0, address, false);
    if (sent)
        LogInfo(0, "Sent initalization to player %d", player.playerID);
    else
        LogError(0, "Failed to send initialization message to new client");
    SendBufferedRemoteCalls(player);
    // Scripts hear of the player last, after its setup message and the buffered calls have been
    // dealt with.
    Broadcast(kPlayerConnected, player.playerID);
}

// Completes a client's connection with the message AddNewPlayer sent. The header fields are read
// and checked before any of the client's state changes, so a malformed message leaves it
// unconnected.
void NetworkManager::HandleClientSetup(const net::Packet& packet)
{
    // Only the server this client is connecting to may set it up, and only once.
    if (m_PeerType != kNotConnected || packet.sender != m_ServerAddress)
    {
        LogDebugError(0, "Ignored a setup message from %s, which is not the server being connected to",
                      packet.sender.ToString().c_str());
        return;
    }
    net::BitStream setup(packet.data.data(), packet.data.size());
    int32_t ignored = 0, serverPlayer = 0, ownPlayer = 0;
    uint32_t batchSize = 0, batchCount = 0;
    // The batch count is held against the rest of the message, at 32 bits a batch: 96 unread bits
    // allow at most 3. The loop below can therefore read its batches without checking again.
    if (!setup.IgnoreBytes(1) || !setup.ReadI32(ignored) || !setup.ReadI32(serverPlayer) || !setup.ReadI32(ownPlayer) ||
        !setup.ReadU32(batchSize) || !setup.ReadU32(batchCount) || setup.UnreadBits() / 32 < batchCount)
    {
        LogError(0, "Malformed setup message from %s", packet.sender.ToString().c_str());
        return;
    }
    m_PlayerID = ownPlayer;
    m_ViewIDAllocator.Clear(batchSize, static_cast<uint32_t>(m_MinimumAllocatableViewIDs), serverPlayer, ownPlayer);
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        (void)setup.ReadU32(batch);
        m_ViewIDAllocator.FeedAvailableBatch(batch);
    }
    // The server gets a record on the client too, so that its packets lead to a player ID and
    // group masks. Over the proxy, the address in it is the proxy's, since that is where the
    // packets come from.
    NetworkPlayerRecord server;
    server.playerID = serverPlayer;
    server.slotIndex = 0;
    server.address = packet.sender;
    m_Players.Add(server);
    // Set once the IDs and the server's record are in place, and before the broadcast: a script
    // that instantiates in answer to the event would be refused without a role.
    m_PeerType = kClient;
    m_GroupSendMask = ~0u;
    Broadcast(kConnectedToServer);
    LogInfo(0, "Set player ID to %d\n", m_PlayerID);
}

// Applies a received view state. The view must exist, its group must be enabled for the sender,
// and the sender must be entitled to update it. Unpack gets the stream after all of these checks
// and goes on reading where the view ID ended.
void NetworkManager::HandleStateUpdate(const net::Packet& packet)
{
    net::BitStream& stream = m_Stream;
    stream.SetData(packet.data.data(), packet.data.size());
    uint8_t id = 0;
    // Stays at -1 when the message carries no time stamp.
    double time = -1.0;
    if (!stream.ReadU8(id))
        return;
    // A stamped message begins with this marker and a 64-bit time in milliseconds, and its real
    // identifier follows. A time of 2500 becomes 2.5 seconds.
    if (id == ID_TIMESTAMP)
    {
        uint64_t ms = 0;
        if (!stream.ReadU64(ms) || !stream.ReadU8(id))
            return;
        time = static_cast<double>(ms) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        LogDebugError(0, "Received a malformed state update from %s", packet.sender.ToString().c_str());
        return;
    }
    NetworkView* view = ViewFromID(viewID);
    if (view == nullptr)
    {
        LogDebugError(0, "Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    // A sender without a player record fails this test as well, since its groups count as
    // disabled.
    if (!IsReceiveGroupEnabled(packet.sender, view->GetGroup()))
    {
        LogInfo(view->GetInstanceID(), "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    int senderPlayer = GetPlayerIDForAddress(packet.sender);
    if (m_PeerType == kClient)
    {
        // An owner address that is set marks a view this client controls itself. The server leaves
        // the owner out when it sends states, so taking such an update would overwrite the
        // client's own newer state.
        if (view->GetOwnerAddress().ip != 0)
        {
            LogDebugError(0, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (packet.sender != m_ServerAddress)
        {
            LogDebugError(0, "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                          packet.sender.ToString().c_str());
            return;
        }
    }
    else if (m_PeerType == kServer)
    {
        // A client may only update the views it owns.
        if (m_ViewIDAllocator.FindOwner(viewID) != senderPlayer)
        {
            LogDebugError(0, "State update for view '%s' from player %d, who does not own it. Packet was ignored.",
                          viewID.ToString().c_str(), senderPlayer);
            return;
        }
    }
    else
        return;
    // From here on the sender is the client's server or, on a server, the view's owner. The
    // identifier goes along because it tells the two kinds of state message apart.
    NetworkMessageInfo info;
    info.timestamp = time;
    info.sender = senderPlayer;
    info.viewID = viewID;
    view->Unpack(stream, info, id);
}

void NetworkManager::StartConnectionTest(int testMode) { m_ConnectionTest.Start(testMode); }

void NetworkManager::DestroyConnectionTester() { m_ConnectionTest.Destroy(); }
