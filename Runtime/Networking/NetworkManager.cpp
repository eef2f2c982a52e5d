#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/MasterServerInterface.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Networking/NetworkInterfaces.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/RemoteCalls.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Scripting/ObjectInternalCalls.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Time/TimeManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace
{
// Engine messages go out with the kit's high priority, reliable and ordered, on channel 0.
constexpr int kMessagePriority = net::kHighPriority;
constexpr int kMessageReliability = net::kReliableOrdered;

double RealtimeSinceStartup()
{
    if (TimeManager* time = GetTimeManager())
        return time->GetRealtimeSinceStartup();
    return static_cast<double>(net::GetTimeMS()) / 1000.0;
}
}

NetworkManager* GetNetworkManagerPtr() { return GetManagerOfClass<NetworkManager>(kNetworkManager); }

NetworkManager::NetworkManager(MemoryLabel label) : GlobalGameManager(label), m_Peer(std::make_unique<net::Peer>())
{
    // The peer pings its links every five seconds.
    RegisterSystemCalls();
    RegisterKnownRPCNames(*m_Peer);
    m_Peer->EnablePeriodicPing(true);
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
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

void NetworkManager::PostLoad(int awakeMode)
{
    GlobalGameManager::PostLoad(awakeMode);
    m_PrefabToAsset.clear();
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset.emplace(prefab.GetInstanceID(), guid);  // an instance ID already present keeps its first GUID
}

const GUID* NetworkManager::FindAssetOfPrefab(int prefabInstanceID) const
{
    auto found = m_PrefabToAsset.find(prefabInstanceID);
    return found != m_PrefabToAsset.end() ? &found->second : nullptr;
}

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

void NetworkManager::Disconnect(int timeoutMs, bool reset)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        master->UnregisterHost();
        master->GetOwnPeer().Stop(200);
    }
    m_Nat.inUse = false;
    m_Nat.waitingForPong = false;
    m_Peer->Stop(timeoutMs > 0 ? static_cast<unsigned>(timeoutMs) : 0);
    if (m_PeerType == kServer || m_PeerType == kClient)
        Broadcast(kDisconnectedFromServer, net::kIdDisconnectionNotification);
    if (reset)
    {
        m_Peer->ClearSecurity();
        m_Peer->SetAccessPassword(nullptr, 0);
        m_Pings.Stop();
    }
    m_Players.Reset();
    m_PeerType = kNotConnected;
    m_MessageQueueRunning = true;
    m_GroupSendMask = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = net::Address::Unassigned();
    m_ConnectPassword.clear();
    m_PlayerID = -1;
    m_LastSendTime = -1.0;
    m_RemoteCalls.Clear();
    m_Views.GetAllViews().ForEach([](NetworkView& view) { view.ClearOwnerAndInitialState(); });
}

void NetworkManager::ShutdownConnections()
{
    if (!IsQuitRequested())
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    m_MaxConnections = 0;
    m_Proxy.address = net::Address::FromIPv4(0, NetworkProxySettings::kDefaultPort);
    m_Proxy.inUse = false;
    DestroyConnectionTester();
    m_ConnectionTest.ResetAddress();
    m_Nat.inUse = false;
    m_Nat.facilitatorAddress = net::Address::FromIPv4(0, NetworkNatSettings::kDefaultFacilitatorPort);
}

int NetworkManager::Connect(const std::string& host, uint16_t port, const std::string& password)
{
    if (!m_Peer->IsRunning() && !m_Peer->Start(1, 0))
    {
        LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    m_Nat.inUse = false;
    if (m_Proxy.inUse)
    {
        // The proxy is reached instead of the server; the server's address goes in the set-up request.
        const std::optional<std::string> ip = net::DomainNameToIP(host);
        const std::optional<net::Address> server = ip ? net::ParseAddress(*ip, port) : std::nullopt;
        if (!server || password.size() > net::kMaxPasswordLength ||
            !m_Peer->ConnectTo(m_Proxy.address.ToString(false), m_Proxy.address.port, m_Proxy.password.data(),
                               m_Proxy.password.size()))
        {
            LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
            return -3;
        }
        m_Proxy.proxiedServerAddress = *server;
    }
    else if (!m_Peer->ConnectTo(host, port, password.data(), password.size()))
    {
        LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    m_ConnectPassword = password;
    LogInfo(0, "Running as client. No player ID set yet.");
    return 0;
}

bool NetworkManager::InitializeServer(int maxConnections, uint16_t port, const std::string& password)
{
    if (maxConnections < 0 || password.size() > net::kMaxPasswordLength)
        return false;
    Disconnect(0, true);
    if (!m_Peer->Start(static_cast<unsigned>(maxConnections), port))
        return false;
    m_Peer->SetAccessPassword(password.data(), password.size());
    m_PeerType = kServer;
    m_PlayerID = 0;
    m_MaxConnections = maxConnections;
    m_GroupSendMask = ~0u;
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
    return player != nullptr && group >= 0 && group < 32 && (player->receiveGroupMask >> group) & 1u;
}

bool NetworkManager::IsSendGroupEnabled(const net::Address& address, int group)
{
    const NetworkPlayerRecord* player = GetPlayerForAddress(address);
    if (player == nullptr)
    {
        LogInfo(0, "NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
        return false;
    }
    return group >= 0 && group < 32 && (player->sendGroupMask >> group) & 1u;
}

NetworkView* NetworkManager::ViewFromID(const NetworkViewID& viewID)
{
    if (NetworkView* view = m_Views.Find(viewID))
        return view;
    LogError(0, "View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
    return nullptr;
}

NetworkViewID NetworkManager::AllocateSceneViewID() { return m_Views.NextSceneViewID(); }

NetworkViewID NetworkManager::ValidateSceneViewID(NetworkView& view, const NetworkViewID& viewID)
{
    if (m_Views.IsValidSceneViewID(view, viewID))
        return viewID;
    LogMessage("Fixing invalid scene view ID %s", viewID.ToString().c_str());
    return AllocateSceneViewID();
}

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

void NetworkManager::NetworkUpdate()
{
    m_Pings.StartNext();
    m_ConnectionTest.Poll(*this);
    if (m_Nat.waitingForPong && RealtimeSinceStartup() - m_Nat.pongWaitStart > 5.0)
    {
        m_Nat.waitingForPong = false;
        LogDebugError(0, "Unable to connect internally to NAT target(s), no response.");
        FailedToConnect(-5);
    }
    if (m_MessageQueueRunning)
    {
        while (std::optional<net::Packet> packet = m_Peer->Receive())
        {
            DispatchPacket(*packet);
            if (!m_MessageQueueRunning)
                break;
        }
    }
    if (m_Peer->IsRunning())
        SendStates();
}

void NetworkManager::SendStates()
{
    double now = RealtimeSinceStartup();
    if (!(m_LastSendTime + 1.0 / m_Sendrate < now) || m_Players.IsEmpty())
        return;
    net::Address own = GetOwnAddress();
    m_Views.GetSynchronized().ForEach([&](NetworkView& view) {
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
    // A server that uses the proxy hears its relayed clients through it; nobody else may speak for them.
    if (m_PeerType == kServer && m_Proxy.inUse && packet.sender == m_Proxy.address)
    {
        HandleProxyPacket(packet);
        return;
    }
    uint8_t id = GetPacketIdentifier(packet.data.data(), packet.data.size());
    const std::string sender = packet.sender.ToString();
    switch (id)
    {
    case net::kIdConnectedPong:
        break;
    case net::kIdRemoteCall:
        if (std::optional<std::string> error = m_Peer->ExecuteCallPacket(packet.data.data(), packet.data.size(), packet.sender))
            LogDebugError(0, "%s", error->c_str());
        break;
    case net::kIdConnectionAccepted:
        HandleConnectionAccepted(packet);
        break;
    case net::kIdConnectionFailed:
        LogError(0, "The connection request to %s failed. Are you sure the server can be connected to?", sender.c_str());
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
        if (m_Nat.waitingForPong)
        {
            // The first internal address that answers is the one connected to.
            m_Nat.waitingForPong = false;
            Connect(packet.sender.ToString(false), packet.sender.port, m_ConnectPassword);
            break;
        }
        LogMessage("Received pong from %s", sender.c_str());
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

void NetworkManager::HandleConnectionAccepted(const net::Packet& packet)
{
    if (m_Proxy.inUse && packet.sender == m_Proxy.address)
    {
        // The proxy speaks for the server from now on.
        m_ServerAddress = m_Proxy.address;
        m_Stream.Reset();
        m_Stream.WriteU8(ID_PROXIED_SETUP_REQUEST);
        m_Stream.WriteI32(1);
        WriteNetworkAddress(m_Stream, m_Proxy.proxiedServerAddress);
        // The proxy would see the server's password in clear, and a relayed set-up is never checked
        // against it, so it is left out: the flag says none is given.
        m_Stream.WriteBit(false);
        m_Stream.WriteBit(m_Nat.inUse);
        m_Stream.WriteI32(1);
        if (!m_Peer->Send(m_Stream, kMessagePriority, kMessageReliability, 0, m_Proxy.address, false))
            LogError(0, "Failed to send client init to server.");
        LogInfo(0, "Sending init req. to %s, relayed through proxy", m_Proxy.proxiedServerAddress.ToString().c_str());
        return;
    }
    m_ServerAddress = packet.sender;
    m_Stream.Reset();
    m_Stream.WriteU8(ID_PEER_SETUP_REQUEST);
    m_Stream.WriteI32(kNetworkProtocolVersion);
    if (!m_Peer->Send(m_Stream, kMessagePriority, kMessageReliability, 0, packet.sender, false))
        LogError(0, "Failed to send client init to server.");
    LogInfo(0, "Connected to %s\n", packet.sender.ToString().c_str());
}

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
    if (m_PeerType != kServer && m_Proxy.inUse && packet.sender == m_Proxy.address)
        LogDetail(0, "Lost connection to proxy server at %s", packet.sender.ToString().c_str());
    if (m_PeerType != kServer)
    {
        LogMessage("The server has disconnected from the client. Most likely the server has shut down.");
        Broadcast(kDisconnectedFromServer, id);
        m_PeerType = kNotConnected;
        m_Players.ClearRecords();
        return;
    }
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
    player->disconnected = true;
    int playerID = player->playerID;
    Broadcast(kPlayerDisconnected, playerID);
    // Scripts may have changed the list meanwhile: the record is found again by its ID.
    m_Players.Remove(playerID);
}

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
    if (!request.IgnoreBytes(1) || !request.ReadI32(version) || version != kNetworkProtocolVersion)
    {
        LogError(0, "Refused a client with network protocol version %d from %s", version, packet.sender.ToString().c_str());
        m_Peer->CloseLink(packet.sender, true);
        return;
    }
    LogDetail(0, "Network protocol version %d connected", version);

    AddNewPlayer(packet.sender, packet.senderGuid, false);
}

void NetworkManager::AddNewPlayer(const net::Address& address, uint64_t guid, bool relayed)
{
    NetworkPlayerRecord player;
    player.playerID = m_Players.NextPlayerID();
    player.slotIndex = ReservePlayerSlot();
    player.address = address;
    player.relayed = relayed;
    char identifier[24];
    std::snprintf(identifier, sizeof identifier, "%" PRIu64, guid);
    player.identifier = identifier;
    m_Players.Add(player);

    uint32_t batchSize = m_ViewIDAllocator.GetBatchSize();
    uint32_t batchCount = batchSize == 0 ? 1 : static_cast<uint32_t>(m_MinimumAllocatableViewIDs - 1) / batchSize + 1;
    m_Stream.Reset();
    m_Stream.WriteU8(ID_PEER_SETUP);
    m_Stream.WriteI32(1);
    m_Stream.WriteI32(m_PlayerID);
    m_Stream.WriteI32(player.playerID);
    m_Stream.WriteU32(batchSize);
    m_Stream.WriteU32(batchCount);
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
    Broadcast(kPlayerConnected, player.playerID);
}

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
    NetworkPlayerRecord server;
    server.playerID = serverPlayer;
    server.slotIndex = 0;
    server.address = packet.sender;
    m_Players.Add(server);
    m_PeerType = kClient;
    m_GroupSendMask = ~0u;
    Broadcast(kConnectedToServer);
    LogInfo(0, "Set player ID to %d\n", m_PlayerID);
}

void NetworkManager::HandleStateUpdate(const net::Packet& packet)
{
    net::BitStream& stream = m_Stream;
    stream.SetData(packet.data.data(), packet.data.size());
    uint8_t id = 0;
    double time = -1.0;
    if (!stream.ReadU8(id))
        return;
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
    if (!IsReceiveGroupEnabled(packet.sender, view->GetGroup()))
    {
        LogInfo(view->GetInstanceID(), "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    int senderPlayer = GetPlayerIDForAddress(packet.sender);
    if (m_PeerType == kClient)
    {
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
    NetworkMessageInfo info;
    info.timestamp = time;
    info.sender = senderPlayer;
    info.viewID = viewID;
    view->Unpack(stream, info, id);
}

namespace
{
const char kRequestViewIDBatchCall[] = "__RPCRequestViewIDBatch";
const char kReceiveViewIDBatchCall[] = "__RPCReceiveViewIDBatch";
const char kNetworkDestroyCall[] = "__RPCNetworkDestroy";
const char kNetworkInstantiateCall[] = "__RPCNetworkInstantiate";

// The call's argument bits as a stream of exactly that length.
net::BitStream CallArguments(const uint8_t* data, size_t bitLength)
{
    net::BitStream stream;
    if (bitLength != 0)
        stream.WriteBits(data, bitLength, false);
    return stream;
}
}

void NetworkManager::RegisterSystemCalls()
{
    m_Peer->RegisterCall(kRequestViewIDBatchCall, [this](const uint8_t*, size_t, const net::Address& sender,
                                                         const std::string&, uint64_t) {
        ReceiveRequestViewIDBatch(sender);
    });
    m_Peer->RegisterCall(kReceiveViewIDBatchCall, [this](const uint8_t* data, size_t bits, const net::Address& sender,
                                                         const std::string&, uint64_t) {
        ReceiveViewIDBatch(data, bits, sender);
    });
    m_Peer->RegisterCall(kNetworkDestroyCall, [this](const uint8_t* data, size_t bits, const net::Address& sender,
                                                     const std::string&, uint64_t) {
        ReceiveNetworkDestroy(data, bits, sender);
    });
    m_Peer->RegisterCall(kNetworkInstantiateCall, [this](const uint8_t* data, size_t bits, const net::Address& sender,
                                                         const std::string&, uint64_t timestamp) {
        ReceiveNetworkInstantiate(data, bits, sender, timestamp);
    });
}

void NetworkManager::ReceiveNetworkInstantiate(const uint8_t* data, size_t bitLength, const net::Address& sender,
                                               uint64_t timestamp)
{
    net::BitStream arguments = CallArguments(data, bitLength);
    int32_t group = 0;
    if (!arguments.ReadI32(group))
    {
        LogDebugError(0, "Malformed Network.Instantiate from %s", sender.ToString().c_str());
        return;
    }
    if (!IsReceiveGroupEnabled(sender, group))
    {
        LogInfo(0, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // A client takes instantiations only from its server, which passes the players' ones on.
    if (m_PeerType != kServer && !(m_PeerType == kClient && sender == m_ServerAddress))
    {
        LogDebugError(0, "Refused a Network.Instantiate from %s, which is not the server", sender.ToString().c_str());
        return;
    }
    arguments.ResetReadPointer();
    bool refused = false;
    NetworkInstantiate(arguments, sender, timestamp, &refused);
    if (refused)
        return;
    arguments.ResetReadPointer();
    RelayRemoteCall(kNetworkInstantiateCall, kRemoteCallOthersToo | kRemoteCallBuffered, NetworkViewID(), group, timestamp,
                    sender, arguments);
}

void NetworkManager::ReceiveNetworkDestroy(const uint8_t* data, size_t bitLength, const net::Address& sender)
{
    net::BitStream arguments = CallArguments(data, bitLength);
    NetworkViewID viewID;
    if (!viewID.Read(arguments))
    {
        LogDebugError(0, "Malformed remote Network.Destroy from %s", sender.ToString().c_str());
        return;
    }
    LogDetail(0, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // A server takes a destroy only from the player owning the view, a client only from its server.
    bool allowed = m_PeerType == kServer ? GetPlayerIDForAddress(sender) >= 0 &&
                                               m_ViewIDAllocator.FindOwner(viewID) == GetPlayerIDForAddress(sender)
                                         : m_PeerType == kClient && sender == m_ServerAddress;
    if (!allowed)
    {
        LogDebugError(0, "Refused a remote Network.Destroy of view '%s' from %s, which does not own it",
                      viewID.ToString().c_str(), sender.ToString().c_str());
        return;
    }
    int group = 0;
    if (NetworkView* view = ViewFromID(viewID))
    {
        group = view->GetGroup();
        if (GameObject* gameObject = view->GetGameObjectPtr())
            ScriptingDestroyObject(gameObject->GetInstanceID(), -1.0f);
    }
    else
        LogDebugError(0, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                      viewID.ToString().c_str());
    if (m_PeerType == kServer)
    {
        arguments.ResetReadPointer();
        SendRemoteCallToOthers(kNetworkDestroyCall, arguments, net::kHighPriority, sender, std::nullopt, group);
    }
}

bool NetworkManager::DestroyNetworkView(const NetworkViewID& viewID)
{
    if (m_PeerType == kNotConnected)
    {
        LogError(0, "Failed Network.Destroy because we are not connected.");
        return false;
    }
    NetworkView* view = ViewFromID(viewID);
    if (view == nullptr)
    {
        LogError(0, "Couldn't destroy game object because the associated network view '%s' was not found",
                 viewID.ToString().c_str());
        return false;
    }
    // The server takes a client's destroy only for the client's own views: the rest would live on elsewhere.
    if (m_PeerType == kClient && m_ViewIDAllocator.FindOwner(viewID) != m_PlayerID)
    {
        LogError(0, "Couldn't destroy the network view '%s' because another player owns it", viewID.ToString().c_str());
        return false;
    }
    net::BitStream arguments;
    viewID.Write(arguments);
    const int group = view->GetGroup();
    if (m_PeerType == kServer)
        SendRemoteCallToOthers(kNetworkDestroyCall, arguments, net::kHighPriority, net::Address(), std::nullopt, group);
    else if (!m_Peer->Call(kNetworkDestroyCall, arguments, net::kHighPriority, net::kReliableOrdered, 0, m_ServerAddress,
                           false, std::nullopt))
        LogDebugError(0, "Couldn't send RPC function '%s'\n", kNetworkDestroyCall);
    if (GameObject* gameObject = view->GetGameObjectPtr())
        ScriptingDestroyObject(gameObject->GetInstanceID(), -1.0f);
    return true;
}

void NetworkManager::StartConnectionTest(int testMode) { m_ConnectionTest.Start(testMode); }

void NetworkManager::DestroyConnectionTester() { m_ConnectionTest.Destroy(); }

void NetworkManager::ChangeFacilitator(const net::Address& address)
{
    const bool linked = m_Peer->IsRunning() && m_Peer->IsLinked(m_Nat.facilitatorAddress);
    m_Peer->CloseLink(m_Nat.facilitatorAddress, true);
    m_Nat.previousFacilitatorAddress = m_Nat.facilitatorAddress;
    m_Nat.facilitatorAddress = address;
    if (linked && !m_Peer->ConnectTo(address.ToString(false), address.port, nullptr, 0, 12, 500))
        LogError(0, "Internal problem connecting to new facilitator address");
}

bool NetworkManager::StartServerNat()
{
    if (m_PeerType != kServer)
        return false;
    ResolveServiceAddress(m_Nat.facilitatorAddress, "", nullptr, "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server.");
    m_Nat.inUse = true;
    return m_Peer->ConnectTo(m_Nat.facilitatorAddress.ToString(false), m_Nat.facilitatorAddress.port, nullptr, 0, 12, 500);
}

bool NetworkManager::ConnectThroughNat(uint64_t target, const std::string& password)
{
    if (m_PeerType == kServer || password.size() > net::kMaxPasswordLength)
        return false;
    if (!m_Peer->IsRunning() && !m_Peer->Start(2, 0))
    {
        LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return false;
    }
    ResolveServiceAddress(m_Nat.facilitatorAddress, "", nullptr, "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server.");
    m_Nat.inUse = true;
    m_Nat.target = target;
    m_ConnectPassword = password;
    if (m_Peer->IsLinked(m_Nat.facilitatorAddress))
    {
        LogInfo(0, "Doing NAT punch through to %llu using %s\n", static_cast<unsigned long long>(m_Nat.target),
                m_Nat.facilitatorAddress.ToString().c_str());
        return m_Nat.client.OpenNAT(*m_Peer, m_Nat.target, m_Nat.facilitatorAddress);
    }
    return m_Peer->ConnectTo(m_Nat.facilitatorAddress.ToString(false), m_Nat.facilitatorAddress.port, nullptr, 0, 12, 500);
}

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
    if (!sent)
        return false;
    m_ConnectPassword = password;
    m_Nat.waitingForPong = true;
    m_Nat.pongWaitStart = RealtimeSinceStartup();
    return true;
}

bool NetworkManager::HandleFacilitatorPacket(const net::Packet& packet)
{
    const uint8_t id = packet.data[0];
    switch (id)
    {
    case net::kIdConnectionAccepted:
        LogInfo(0, "Connected to facilitator at %s\n", packet.sender.ToString().c_str());
        if (m_PeerType != kServer)
        {
            LogInfo(0, "Doing NAT punch through to %llu using %s\n", static_cast<unsigned long long>(m_Nat.target),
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
        LogError(0, "NAT target %llu not connected to NAT facilitator %s\n", static_cast<unsigned long long>(target),
                 m_Nat.facilitatorAddress.ToString().c_str());
        FailedToConnect(id);
        break;
    case net::kIdNatConnectionToTargetLost:
        if (!skipped || !in.ReadU64(target))
        {
            LogDebugError(0, "Malformed NAT punchthrough result %d from %s", id, packet.sender.ToString().c_str());
            return;
        }
        LogError(0, "Connection to target %llu lost\n", static_cast<unsigned long long>(target));
        FailedToConnect(id);
        break;
    case net::kIdNatPunchthroughFailed:
    {
        bool initiated = false;
        if (skipped && in.ReadBit(initiated) && initiated)
        {
            LogError(0, "Initiating NAT punchthrough attempt to target %llu failed\n",
                     static_cast<unsigned long long>(packet.senderGuid));
            FailedToConnect(id);
        }
        else
            LogError(0, "Receiving NAT punchthrough attempt from target %llu failed\n",
                     static_cast<unsigned long long>(packet.senderGuid));
        break;
    }
    case net::kIdNatPunchthroughSucceeded:
        if (packet.data.size() < 2 || packet.data[1] == 0)
        {
            LogInfo(0, "Successfully accepted NAT punchthrough connection from %s\n", packet.sender.ToString().c_str());
            break;
        }
        LogInfo(0, "Successfully performed NAT punchthrough to %s\n", packet.sender.ToString().c_str());
        m_ServerAddress = packet.sender;
        if (!m_Peer->ConnectTo(packet.sender.ToString(false), packet.sender.port, m_ConnectPassword.data(),
                               m_ConnectPassword.size(), 12, 500))
            LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        break;
    default:
        break;
    }
}

bool NetworkManager::ConnectToProxy()
{
    if (m_PeerType != kServer || !m_Proxy.inUse)
        return false;
    ResolveServiceAddress(m_Proxy.address, "", nullptr,
                          "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
    return m_Peer->ConnectTo(m_Proxy.address.ToString(false), m_Proxy.address.port, nullptr, 0, 12, 500);
}

bool NetworkManager::SendToRelayedPlayer(const net::BitStream& message, const net::Address& player, int priority,
                                         int reliability)
{
    if (message.NumberOfBits() == 0)
        return false;
    net::BitStream relayed;
    relayed.WriteU8(ID_RELAY_TO_PEER);
    relayed.WriteU32(~player.ip);
    relayed.WriteU16(player.port);
    relayed.WriteBytes(message.Data(), message.NumberOfBytes());
    return m_Peer->Send(relayed, priority, reliability, 0, m_Proxy.address, false);
}

void NetworkManager::HandleProxyPacket(const net::Packet& packet)
{
    const uint8_t id = GetPacketIdentifier(packet.data.data(), packet.data.size());
    const std::string sender = packet.sender.ToString();
    switch (id)
    {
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
        if (!answer.IgnoreBytes(1) || !answer.ReadI32(version) || !answer.ReadU16(port))
        {
            LogDebugError(0, "Malformed answer from proxy server %s", sender.c_str());
            break;
        }
        LogDetail(0, "Proxy version %d", version);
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
    case net::kIdDisconnectionNotification:
    case net::kIdConnectionLost:
        LogDetail(0, "Lost connection to proxy server at %s", sender.c_str());
        break;
    default:
        LogDebugError(0, "Unhandled message %d from %s", id, sender.c_str());
        break;
    }
}

void NetworkManager::HandleRelayedMessage(const net::Packet& packet)
{
    constexpr size_t kRelayHeaderBytes = 7;
    net::BitStream header(packet.data.data(), packet.data.size());
    uint32_t invertedIP = 0;
    uint16_t port = 0;
    if (!header.IgnoreBytes(1) || !header.ReadU32(invertedIP) || !header.ReadU16(port) ||
        packet.data.size() <= kRelayHeaderBytes)
    {
        LogDebugError(0, "Malformed relayed message from %s", packet.sender.ToString().c_str());
        return;
    }
    net::Packet inner;
    inner.sender = net::Address::FromIPv4(~invertedIP, port);
    inner.data.assign(packet.data.begin() + kRelayHeaderBytes, packet.data.end());
    // Behind a timestamp (its marker and 64 bits) the message's own identifier comes 9 bytes later.
    size_t at = 0;
    if (inner.data[0] == ID_TIMESTAMP)
        at = 9;
    if (at >= inner.data.size())
    {
        LogDebugError(0, "Malformed relayed message from %s", packet.sender.ToString().c_str());
        return;
    }
    const uint8_t id = inner.data[at];
    const NetworkPlayerRecord* player = GetPlayerForAddress(inner.sender);
    const bool relayedPlayer = player != nullptr && player->relayed;
    switch (id)
    {
    case net::kIdRemoteCall:
        if (!relayedPlayer)
            break;
        if (std::optional<std::string> error = m_Peer->ExecuteCallPacket(inner.data.data(), inner.data.size(), inner.sender))
            LogDebugError(0, "Error receiving proxy RPC: %s", error->c_str());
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
        if (!request.IgnoreBytes(at + 1) || !request.ReadI32(version))
        {
            LogDebugError(0, "Malformed relayed message from %s", packet.sender.ToString().c_str());
            return;
        }
        LogDetail(0, "Proxy version %d", version);
        AddNewPlayer(inner.sender, 0, true);
        return;
    }
    default:
        LogDebugError(0, "Unhandled relayed message %d from %s", id, packet.sender.ToString().c_str());
        return;
    }
    LogDebugError(0, "Ignored relayed message %d for %s, which is not a relayed player", id, inner.sender.ToString().c_str());
}

bool NetworkManager::RequestViewIDBatch()
{
    if (m_PeerType != kClient)
        return false;
    net::BitStream empty;
    if (!m_Peer->Call(kRequestViewIDBatchCall, empty, net::kHighPriority, net::kReliableOrdered, 0, m_ServerAddress, false,
                      std::nullopt))
        return false;
    ++m_ViewIDAllocator.pendingBatchRequests;
    return true;
}

void NetworkManager::ReceiveRequestViewIDBatch(const net::Address& sender)
{
    int player = m_PeerType == kServer ? GetPlayerIDForAddress(sender) : -1;
    if (player < 0)
    {
        LogDebugError(0, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const std::vector<int>& owners = m_ViewIDAllocator.GetOwnerTable();
    if (std::count(owners.begin(), owners.end(), player) >= kMaxBatchesPerPlayer)
    {
        LogDebugError(0, "Refused a view ID batch request from player %d, who already holds %d batches", player,
                      kMaxBatchesPerPlayer);
        return;
    }
    uint32_t batch = m_ViewIDAllocator.AllocateBatch(player);
    net::BitStream arguments;
    arguments.WriteU32(batch);
    const NetworkPlayerRecord* record = GetPlayerForAddress(sender);
    const bool sent = record != nullptr && record->relayed
                          ? SendToRelayedPlayer(net::Peer::MakeCallPacket(kReceiveViewIDBatchCall, arguments, std::nullopt),
                                                sender, net::kHighPriority, net::kReliableOrdered)
                          : m_Peer->Call(kReceiveViewIDBatchCall, arguments, net::kHighPriority, net::kReliableOrdered, 0,
                                         sender, false, std::nullopt);
    if (sent)
        LogDetail(0, "Sent batch %d of size %d to %d\n", static_cast<int>(batch),
                  static_cast<int>(m_ViewIDAllocator.GetBatchSize()), player);
    else
        LogDebugError(0, "Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatch(const uint8_t* data, size_t bitLength, const net::Address& sender)
{
    net::BitStream arguments = CallArguments(data, bitLength);
    uint32_t batch = 0;
    if (!arguments.ReadU32(batch) || m_PeerType != kClient || sender != m_ServerAddress)
    {
        LogDebugError(0, "Failed receiving RPC batch index");
        return;
    }
    m_ViewIDAllocator.FeedAvailableBatch(batch);
    if (m_ViewIDAllocator.pendingBatchRequests > 0)
        --m_ViewIDAllocator.pendingBatchRequests;
}

void NetworkManager::RelayRemoteCall(const std::string& name, int mode, const NetworkViewID& view, int group,
                                     uint64_t timestamp, const net::Address& sender, const net::BitStream& parameters)
{
    LogDetail(0, "Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode & 3, sender.ToString().c_str());
    if (m_PeerType != kServer)
        return;
    int target = mode & 3;
    if (target == kRemoteCallOthers || target == kRemoteCallOthersToo)
        SendRemoteCallToOthers(name, parameters, net::kHighPriority, sender, timestamp, group);
    if (mode & kRemoteCallBuffered)
        AddBufferedRemoteCall(name, GetPlayerIDForAddress(sender), view, group, parameters);
}

void NetworkManager::SendRemoteCallToOthers(const std::string& name, const net::BitStream& parameters, int priority,
                                            const net::Address& except, std::optional<uint64_t> timestamp, int group)
{
    if (group < 0 || group >= 32)
        return;
    for (const NetworkPlayerRecord& player : m_Players.GetRecords())
    {
        if (player.address == except || !((player.sendGroupMask >> group) & 1u) || player.disconnected)
            continue;
        if (player.relayed)
        {
            if (!SendToRelayedPlayer(net::Peer::MakeCallPacket(name, parameters, timestamp), player.address, priority,
                                     net::kReliableOrdered))
                LogDebugError(0, "Couldn't send RPC function '%s' through proxy\n", name.c_str());
        }
        else if (!m_Peer->Call(name, parameters, priority, net::kReliableOrdered, 0, player.address, false, timestamp))
            LogDebugError(0, "Couldn't send RPC function '%s'\n", name.c_str());
    }
}

void NetworkManager::SendRemoteCallToPlayer(const std::string& name, const net::BitStream& parameters, int playerID)
{
    const NetworkPlayerRecord* target = nullptr;
    for (const NetworkPlayerRecord& player : m_Players.GetRecords())
        if (player.playerID == playerID)
            target = &player;
    if (target == nullptr)
    {
        LogDebugError(0, "Couldn't relay RPC call '%s' because the player %d is not connected", name.c_str(), playerID);
        return;
    }
    bool sent = false;
    if (target->relayed)
    {
        LogDetail(0, "Server sending proxied relay specific target RPC '%s' to %s", name.c_str(),
                  target->address.ToString().c_str());
        sent = SendToRelayedPlayer(net::Peer::MakeCallPacket(name, parameters, net::GetTimeMS()), target->address,
                                   net::kHighPriority, net::kReliableOrdered);
    }
    else
        sent = m_Peer->Call(name, parameters, net::kHighPriority, net::kReliableOrdered, 0, target->address, false,
                            net::GetTimeMS());
    if (!sent)
        LogDebugError(0, "Couldn't relay RPC call '%s'", name.c_str());
}

void NetworkManager::AddBufferedRemoteCall(const std::string& name, int playerID, const NetworkViewID& view, int group,
                                           const net::BitStream& parameters)
{
    m_RemoteCalls.Add(name, playerID, view, group, parameters);
    LogInfo(0, "Added RPC '%s' to buffer.", name.c_str());
}

void NetworkManager::SendBufferedRemoteCalls(const NetworkPlayerRecord& player)
{
    for (const BufferedRemoteCall& entry : m_RemoteCalls.GetEntries())
    {
        if (player.relayed)
        {
            if (!SendToRelayedPlayer(net::Peer::MakeCallPacket(entry.name, entry.parameters, net::GetTimeMS()), player.address,
                                     net::kHighPriority, net::kReliableOrdered))
                LogError(0, "Couldn't send buffered RPCs to proxied client");
        }
        else if (!m_Peer->Call(entry.name, entry.parameters, net::kHighPriority, net::kReliableOrdered, 0, player.address,
                               false, net::GetTimeMS()))
            LogError(0, "Couldn't send buffered RPCs to client");
    }
}

void NetworkManager::RemoveBufferedRemoteCalls(int playerID, const NetworkViewID& view, uint32_t groupMask)
{
    if (m_PeerType == kClient)
    {
        m_Stream.Reset();
        m_Stream.WriteU8(ID_DROP_BUFFERED_RPCS);
        m_Stream.WriteI32(playerID);
        view.Write(m_Stream);
        m_Stream.WriteU32(groupMask);
        if (m_Peer->Send(m_Stream, kMessagePriority, kMessageReliability, 0, m_ServerAddress, false))
            LogInfo(0, "Sent remove RPCs player command to server");
        else
            LogDebugError(0, "Failed to send remove RPCs command to network");
        return;
    }
    const int removed = m_RemoteCalls.Remove(playerID, view, groupMask, [this](const BufferedRemoteCall& entry) {
        LogInfo(0, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry.name.c_str(),
                entry.view.ToString().c_str(), entry.playerID, entry.group);
    });
    LogInfo(0, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::HandleDropBufferedCalls(const net::Packet& packet)
{
    net::BitStream message(packet.data.data(), packet.data.size());
    int32_t playerID = 0;
    NetworkViewID view;
    uint32_t mask = 0;
    if (!message.IgnoreBytes(1) || !message.ReadI32(playerID) || !view.Read(message) || !message.ReadU32(mask))
    {
        LogDebugError(0, "Malformed remove RPCs command from %s", packet.sender.ToString().c_str());
        return;
    }
    // Only the server keeps a buffer, and a client may drop only its own calls: the sender's ID stands in
    // for whatever ID the message names.
    if (m_PeerType != kServer)
    {
        LogDebugError(0, "Unhandled message %d from %s", ID_DROP_BUFFERED_RPCS, packet.sender.ToString().c_str());
        return;
    }
    int sender = GetPlayerIDForAddress(packet.sender);
    if (sender < 0)
    {
        LogDebugError(0, "Ignored a remove RPCs command from %s, which is not a player", packet.sender.ToString().c_str());
        return;
    }
    RemoveBufferedRemoteCalls(sender, view, mask);
}
