#pragma once

// The engine's one network manager (global manager slot 13): the kit peer through which this process is a
// server or a client, the per-frame dispatch of arriving messages, the set-up handshake and the state sends.
// What it keeps lies in the parts it owns: the player table, the view registry, the remote-call buffer, the
// view-ID allocator, the ping queue, the connection test, and the proxy and NAT settings; its log writes
// through the network log's channels (NetworkLog.h).

#include "Platform/Net/NetPeer.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Networking/NetworkingClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializeGUID.h"
#include "Runtime/Networking/ConnectionTestState.h"
#include "Runtime/Networking/NetworkNatSettings.h"
#include "Runtime/Networking/NetworkPingQueue.h"
#include "Runtime/Networking/NetworkPlayerTable.h"
#include "Runtime/Networking/NetworkProxySettings.h"
#include "Runtime/Networking/NetworkViewIDAllocator.h"
#include "Runtime/Networking/NetworkViewRegistry.h"
#include "Runtime/Networking/RemoteCallBuffer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NetworkView;
class MessageIdentifier;
namespace Vorna { class GameObject; }
using Vorna::GameObject;
class PingTime;
class ConnectionTester;
class Object;
struct Vector3f;
struct Quaternionf;

// Orders asset GUIDs by their words in turn, first word first.
struct AssetGUIDLess
{
    bool operator()(const GUID& a, const GUID& b) const
    {
        for (int i = 0; i < 4; ++i)
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        return false;
    }
};

class NetworkManager : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(NetworkManager)
    enum PeerType { kNotConnected = 0, kServer = 1, kClient = 2 };

    explicit NetworkManager(MemoryLabel label);
    ~NetworkManager() override;
    int GetClassID() const override { return kClassID; }
    bool IsAssetLike() const override { return true; }

    void ShutdownConnections() override;
    void NetworkUpdate() override;
    // Rebuilds the prefab-to-asset map from the stored asset-to-prefab map.
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER()

    void Disconnect(int timeoutMs, bool reset);
    // 0, -2 (the proxy could not be reached) or -3 (the kit refused the attempt).
    int Connect(const std::string& host, uint16_t port, const std::string& password);
    // Starts listening as the server, player 0, for up to maxConnections clients; false when the port cannot
    // be opened. The password (at most 255 bytes) is what connecting clients must give.
    bool InitializeServer(int maxConnections, uint16_t port, const std::string& password = std::string());

    typedef std::map<GUID, PPtr<GameObject>, AssetGUIDLess> AssetToPrefabMap;
    AssetToPrefabMap& GetAssetToPrefab() { return m_AssetToPrefab; }
    // The asset GUID of a prefab known to the asset-to-prefab map, or null.
    const GUID* FindAssetOfPrefab(int prefabInstanceID) const;

    // Queues a measurement (the manager holds a reference until its thread takes it); NetworkUpdate starts
    // one at a time.
    void QueuePing(PingTime* record) { m_Pings.Queue(record); }
    bool IsPingRunning() const { return m_Pings.IsRunning(); }
    size_t GetQueuedPingCount() const { return m_Pings.GetQueuedCount(); }

    int GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    net::Peer& GetPeer() { return *m_Peer; }
    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }
    uint64_t GetTimeMS() const { return net::GetTimeMS(); }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    bool GetUsingProxy() const { return m_Proxy.inUse; }
    bool GetUsingNatPunchthrough() const { return m_Nat.inUse; }
    const net::Address& GetFacilitatorAddress() const { return m_Nat.facilitatorAddress; }
    void SetFacilitatorAddress(const net::Address& address) { m_Nat.facilitatorAddress = address; }
    const net::Address& GetPreviousFacilitatorAddress() const { return m_Nat.previousFacilitatorAddress; }
    // Moves to a new facilitator (the master server's redirect): the link to the current one is closed and,
    // when the peer was linked to it, the new one is connected.
    void ChangeFacilitator(const net::Address& address);
    // NAT punch-through. A server that uses it stays connected to the facilitator so that clients can be
    // introduced to it; a client asks the facilitator to introduce it to the server with the given peer
    // identifier, then connects to the address the introduction gives, with the password.
    bool StartServerNat();
    bool ConnectThroughNat(uint64_t target, const std::string& password);
    uint64_t GetNatTarget() const { return m_Nat.target; }
    // A client inside the server's network: pings the server's internal addresses and connects, with the
    // password, to the first that answers; when none answers within 5 seconds the connection fails (-5).
    bool ConnectInternally(const std::vector<std::string>& hosts, uint16_t port, const std::string& password);
    bool IsWaitingForPong() const { return m_Nat.waitingForPong; }
    const net::Address& GetPreviousMasterAddress() const { return m_PreviousMasterAddress; }
    void SetPreviousMasterAddress(const net::Address& address) { m_PreviousMasterAddress = address; }
    const net::Address& GetProxyAddress() const { return m_Proxy.address; }
    const net::Address& GetServerAddress() const { return m_ServerAddress; }
    uint32_t GetGroupSendMask() const { return m_GroupSendMask; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return m_ViewIDAllocator; }
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }

    int GetPlayerIDForAddress(const net::Address& address) const;
    NetworkPlayerRecord* GetPlayerForAddress(const net::Address& address);
    net::Address GetAddressForPlayer(int playerID) const;
    int GetPlayerCount() const { return m_Players.GetCount(); }
    std::vector<NetworkPlayerRecord> GetPlayers() const { return m_Players.GetRecords(); }
    bool IsReceiveGroupEnabled(const net::Address& address, int group);
    bool IsSendGroupEnabled(const net::Address& address, int group);
    net::Address GetOwnAddress() const { return m_Peer->OwnAddress(); }
    uint16_t GetOwnExternalPort() const { return m_Peer->IsRunning() ? m_Peer->OwnAddress().port : 0; }
    bool IsPasswordProtected() const { return m_Peer->GetAccessPasswordLength() != 0; }
    int GetMaxConnections() const { return m_MaxConnections; }
    // The number of player slots handed out so far (the width of the views' per-player bit arrays).
    int GetPlayerSlotCount() const { return m_Players.GetSlotCount(); }

    // Views by view ID: the synchronized list first, then the unsynchronized one; a miss is reported.
    NetworkView* ViewFromID(const NetworkViewID& viewID);
    void AddToSynchronized(IntrusiveListNode<NetworkView>& node) { m_Views.AddToSynchronized(node); }
    void AddToUnsynchronized(IntrusiveListNode<NetworkView>& node) { m_Views.AddToUnsynchronized(node); }
    void AddToAllViews(IntrusiveListNode<NetworkView>& node) { m_Views.AddToAllViews(node); }
    NetworkViewID AllocateSceneViewID();
    NetworkViewID ValidateSceneViewID(NetworkView& view, const NetworkViewID& viewID);

    // The network log: errors and plain messages always, debug errors and the views' errors at level 0 or
    // more, info at 1 or more, detail at 2 or more.
    void LogError(int instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogDebugError(int instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogViewError(int instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogInfo(int instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogDetail(int instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Remote-call modes: the low two bits pick the receivers, bit 2 asks the server to buffer the call.
    enum { kRemoteCallServer = 0, kRemoteCallOthers = 1, kRemoteCallOthersToo = 2, kRemoteCallOnePlayer = 3,
           kRemoteCallBuffered = 4 };
    // The most view-ID batches a server hands one player (the set-up batches included); further requests
    // are refused, so a peer cannot drain the ID space.
    static constexpr int kMaxBatchesPerPlayer = 64;

    // The server's forwarding (modes 1 and 2) and buffering (bit 2) of an arriving call.
    void RelayRemoteCall(const std::string& name, int mode, const NetworkViewID& view, int group, uint64_t timestamp,
                         const net::Address& sender, const net::BitStream& parameters);
    void SendRemoteCallToOthers(const std::string& name, const net::BitStream& parameters, int priority,
                                const net::Address& except, std::optional<uint64_t> timestamp, int group);
    void SendRemoteCallToPlayer(const std::string& name, const net::BitStream& parameters, int playerID);
    void AddBufferedRemoteCall(const std::string& name, int playerID, const NetworkViewID& view, int group,
                               const net::BitStream& parameters);
    // On a client the request goes to the server; elsewhere matching entries leave the buffer. -1 and the
    // all-zero view match every player and view.
    void RemoveBufferedRemoteCalls(int playerID, const NetworkViewID& view, uint32_t groupMask);
    const std::vector<BufferedRemoteCall>& GetBufferedRemoteCalls() const { return m_RemoteCalls.GetEntries(); }
    // Asks the server for one more view-ID batch.
    bool RequestViewIDBatch();

    // The receiving side of a network instantiation: the prefab of the payload's asset GUID (or one of its
    // components) cloned at the payload's place, its network views given the payload's view IDs in
    // hierarchy order, then awoken and told through OnNetworkInstantiate. Null when nothing was made.
    // refused (when given) is set when the payload was refused outright (malformed, or view IDs the
    // sender may not use), so that it is not passed on.
    GameObject* NetworkInstantiate(net::BitStream& stream, const net::Address& sender, uint64_t timestamp,
                                   bool* refused = nullptr);

    // The sending side of a network instantiation: the prefab (a GameObject of the asset-to-prefab map, or one
    // of its components) is cloned here with view IDs from this peer's batches and the call goes to the
    // server (from a client) or to every player and into the buffer (on the server). The clone of what was
    // given, or null (reported) when not connected, the prefab is unknown or no view IDs are left.
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    // The sending side of a network destroy: the view's game object is destroyed here and on the other
    // peers (a client's request goes through the server, which takes it only from the view's owner).
    bool DestroyNetworkView(const NetworkViewID& viewID);
    // The next ID of this peer's own batches; a server allocates itself a batch when it runs out, a client
    // asks its server for another one when its last ID is taken. False when none is left.
    bool AllocateOwnViewID(NetworkViewID& viewID);

    // Starts a connection test against the tester address (mode 1: the NAT type; any other positive mode:
    // whether the tester reaches this peer); the result is polled every frame into the tester status.
    void StartConnectionTest(int testMode);
    int GetTesterStatus() const { return m_ConnectionTest.GetStatus(); }
    ConnectionTester* GetConnectionTester() { return m_ConnectionTest.GetTester(); }
    const net::Address& GetTesterAddress() const { return m_ConnectionTest.GetAddress(); }
    void SetTesterAddress(const net::Address& address) { m_ConnectionTest.SetAddress(address); }
    // Ends and forgets the test; the status returns to -1.
    void DestroyConnectionTester();

    // A server's use of the relay proxy: the proxy address and whether it is used; ConnectToProxy starts the
    // server's connection to it, after which the proxy grants a relay port and passes on the messages of
    // the clients that reach the server through it.
    void SetProxy(const net::Address& address, bool use) { m_Proxy.address = address; m_Proxy.inUse = use; }
    // The password the proxy asks of a client connecting through it.
    void SetProxyPassword(const std::string& password) { m_Proxy.password = password; }
    // A client connecting through the proxy: the real server the proxy relays to.
    const net::Address& GetProxiedServerAddress() const { return m_Proxy.proxiedServerAddress; }
    bool ConnectToProxy();
    uint16_t GetRelayPort() const { return m_Proxy.relayPort; }
    // Sends a message to a player reached through the proxy.
    bool SendToRelayedPlayer(const net::BitStream& message, const net::Address& player, int priority, int reliability);

    // Handles one arriving packet as NetworkUpdate does (exposed for the dispatch fuzz target).
    void DispatchPacket(const net::Packet& packet);

private:
    // Engine messages go out with the kit's high priority, reliable and ordered, on channel 0.
    static constexpr int kMessagePriority = net::kHighPriority;
    static constexpr int kMessageReliability = net::kReliableOrdered;
    // The system calls' names, registered with the peer like scripts' remote calls.
    static constexpr char kRequestViewIDBatchCall[] = "__RPCRequestViewIDBatch";
    static constexpr char kReceiveViewIDBatchCall[] = "__RPCReceiveViewIDBatch";
    static constexpr char kNetworkDestroyCall[] = "__RPCNetworkDestroy";
    static constexpr char kNetworkInstantiateCall[] = "__RPCNetworkInstantiate";
    // The time manager's real time since start-up, or the kit's clock before there is one.
    static double RealtimeSinceStartup();

    void ProcessPacket(const net::Packet& packet);
    void HandleConnectionAccepted(const net::Packet& packet);
    void HandleNewIncoming(const net::Packet& packet);
    void HandleDisconnect(const net::Packet& packet, uint8_t id);
    void PlayerLeft(const net::Address& address);
    void HandleSetupRequest(const net::Packet& packet);
    void HandleClientSetup(const net::Packet& packet);
    void HandleStateUpdate(const net::Packet& packet);
    void FailedToConnect(int error);
    bool HandleFacilitatorPacket(const net::Packet& packet);
    void HandleNatResult(const net::Packet& packet, uint8_t id);
    void Broadcast(MessageIdentifier& message);
    void Broadcast(MessageIdentifier& message, int argument);
    int ReservePlayerSlot();
    void SendStates();
    void RegisterSystemCalls();
    void SendBufferedRemoteCalls(const NetworkPlayerRecord& player);
    void HandleDropBufferedCalls(const net::Packet& packet);
    void ReceiveRequestViewIDBatch(const net::Address& sender);
    void ReceiveViewIDBatch(const uint8_t* data, size_t bitLength, const net::Address& sender);
    void ReceiveNetworkDestroy(const uint8_t* data, size_t bitLength, const net::Address& sender);
    void ReceiveNetworkInstantiate(const uint8_t* data, size_t bitLength, const net::Address& sender, uint64_t timestamp);
    void HandleProxyPacket(const net::Packet& packet);
    void HandleRelayedMessage(const net::Packet& packet);
    // Registers a new player at the address (reached directly or through the proxy) and sends its set-up.
    void AddNewPlayer(const net::Address& address, uint64_t guid, bool relayed);
    // Clones the prefab of the asset (or its component) with the view IDs, as an instantiation from
    // senderPlayer; refused when there are more IDs than views.
    GameObject* InstantiateWithViewIDs(const GUID& asset, uint8_t componentIndex, const Vector3f& position,
                                       const Quaternionf& rotation, const std::vector<NetworkViewID>& viewIDs,
                                       int senderPlayer, uint64_t timestamp, bool& refused);

    std::unique_ptr<net::Peer> m_Peer;
    bool m_MessageQueueRunning = true;
    float m_Sendrate = 15.0f;
    double m_LastSendTime = -1.0;
    int m_PeerType = kNotConnected;
    int m_PlayerID = -1;
    int m_MinimumAllocatableViewIDs = 100;
    uint32_t m_LevelPrefix = 0;
    net::BitStream m_Stream;
    net::Address m_ServerAddress;
    std::string m_ConnectPassword;
    NetworkViewRegistry m_Views;
    NetworkPlayerTable m_Players;
    int m_DebugLevel = 0;
    AssetToPrefabMap m_AssetToPrefab;
    std::map<int, GUID> m_PrefabToAsset;
    NetworkPingQueue m_Pings;
    NetworkViewIDAllocator m_ViewIDAllocator;
    uint32_t m_GroupSendMask = 0;
    RemoteCallBuffer m_RemoteCalls;
    int m_MaxConnections = 0;
    NetworkProxySettings m_Proxy;
    ConnectionTestState m_ConnectionTest;
    NetworkNatSettings m_Nat;
    net::Address m_PreviousMasterAddress = net::Address::Unassigned();
};

NetworkManager* GetNetworkManagerPtr();
