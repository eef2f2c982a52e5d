#include "Platform/Net/NetMasterService.h"
#include "Platform/Net/NetPeer.h"
#include "Platform/Net/NetProxyService.h"
#include "Platform/Net/NetTesterService.h"
#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkInterfaces.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Networking/PingTime.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// A legacy Animation component in name only: its states are the fake provider's.
class AnimationStandIn : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Animation)
    explicit AnimationStandIn(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    static void RegisterClass()
    {
        RegisterClassAfterBase<AnimationStandIn, Behaviour>(&ProduceObjectOfClass<AnimationStandIn>, false);
    }
    static void AddToClassRegistry() { RegisterClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr); }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// A server and a client manager in one process. Each pump installs a manager in slot 13 before it runs, so that
// views made while a manager is installed belong to it.
class NetworkLoopbackTest : public SceneObjectTest<PhysicsWorldTest>
{
protected:
    void SetUp() override
    {
        Events().clear();
        SceneObjectTest<PhysicsWorldTest>::SetUp();
        server = Produce<NetworkManager>();
        client = Produce<NetworkManager>();
        server->SetSendRate(1000.0f);
        client->SetSendRate(1000.0f);
        Make("events", {"MeshFilter"});    // the recording behaviour hears the broadcast messages
    }
    void TearDown() override
    {
        Use(nullptr);
        server->Disconnect(0, true);
        client->Disconnect(0, true);
        SceneObjectTest<PhysicsWorldTest>::TearDown();
    }
    void AddTestClasses() override
    {
        SceneObjectTest<PhysicsWorldTest>::AddTestClasses();
        AnimationStandIn::AddToClassRegistry();
    }
    void RegisterLaterSubsystemClasses() override
    {
        RegisterGlobalManagerStandIns<11, 94, 116, 30, 126, 19>();
        RegisterLevelManagerStandIns<29, 104, 127, 157, 196>();
        RegisterPhysicsClasses();
        RegisterNetworkingClasses();
    }
    void RegisterTestMessages() override
    {
        for (MessageIdentifier* message : {&kPlayerConnected, &kPlayerDisconnected, &kDisconnectedFromServer, &kFailedToConnect})
            RegisterMessageCallback(RecordingBehaviour::kClassID, *message, &RecordInt, kMessageParameterInt);
        RegisterMessageCallback(RecordingBehaviour::kClassID, kConnectedToServer, &RecordNone, kMessageParameterNone);
    }

    static std::vector<std::string>& Events()
    {
        static std::vector<std::string> events;
        return events;
    }
    static std::string Side() { return GetNetworkManagerPtr() != nullptr && GetNetworkManagerPtr()->IsServer() ? "S " : "C "; }
    static void RecordInt(Object*, int index, MessageData& data)
    {
        Events().push_back(Side() + GetMessageHandlerTable().GetMessageName(index) + " " + std::to_string(data.GetInt()));
    }
    static void RecordNone(Object*, int index, MessageData&)
    {
        Events().push_back(Side() + GetMessageHandlerTable().GetMessageName(index));
    }
    static bool Heard(const std::string& event)
    {
        return std::find(Events().begin(), Events().end(), event) != Events().end();
    }

    void Use(NetworkManager* manager) { SetManagerInContext(kNetworkManager, manager); }

    // Writes the object and reads the bytes into a fresh object of its class.
    template<class T>
    T& RoundTrip(T& source)
    {
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToMemory(source, bytes, 0);
        T& copy = *Produce<T>();
        ReadObjectFromMemory(copy, bytes, 0);
        return copy;
    }

    // Runs both managers' network steps until done() holds or three seconds pass.
    bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& extra = {})
    {
        uint64_t end = net::GetTimeMS() + 3000;
        while (net::GetTimeMS() < end)
        {
            for (NetworkManager* manager : {server, client})
            {
                Use(manager);
                manager->NetworkUpdate();
            }
            if (extra)
                extra();
            if (done())
                return true;
            net::SleepMilliseconds(1);
        }
        return false;
    }
    void Pump(int frames)
    {
        for (int i = 0; i < frames; ++i)
            PumpUntil([] { return true; });
        for (int i = 0; i < 20; ++i)
        {
            PumpUntil([] { return true; });
            net::SleepMilliseconds(2);
        }
    }

    bool StartServer(const std::string& password = std::string())
    {
        Use(server);
        return server->InitializeServer(8, 0, password);
    }
    bool ConnectClient(NetworkManager& manager, const std::string& password = std::string())
    {
        Use(&manager);
        return manager.Connect("127.0.0.1", server->GetOwnAddress().port, password) == 0;
    }
    bool Handshake()
    {
        if (!StartServer() || !ConnectClient(*client))
            return false;
        return PumpUntil([&] { return client->IsClient() && server->GetPlayerCount() == 1; });
    }

    // A game object with a network view observing its transform, made for the manager.
    NetworkView& MakeView(NetworkManager* manager, const char* name, NetworkViewID viewID, int mode)
    {
        Use(manager);
        GameObject& gameObject = Make(name, {"NetworkView"});
        NetworkView& view = Get<NetworkView>(gameObject);
        view.SetObserved(gameObject.GetTransform());
        view.SetStateSynchronization(mode);
        view.SetViewID(viewID);
        return view;
    }
    static NetworkViewID Scene(uint32_t id)
    {
        NetworkViewID viewID;
        viewID.SetSceneID(id);
        return viewID;
    }
    static NetworkViewID Allocated(uint32_t id)
    {
        NetworkViewID viewID;
        viewID.SetAllocatedID(id);
        return viewID;
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
};

TEST_F(NetworkLoopbackTest, HandshakeGivesPlayerIDsBatchesAndEventsOnBothSides)
{
    ASSERT_TRUE(Handshake());
    EXPECT_EQ(server->GetPlayerID(), 0);
    EXPECT_EQ(client->GetPlayerID(), 1);
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(server->GetViewIDAllocator().FindOwner(Allocated(99)), 1);
    EXPECT_TRUE(Heard("S OnPlayerConnected 1"));
    EXPECT_TRUE(Heard("C OnConnectedToServer"));
    std::vector<NetworkPlayerRecord> players = client->GetPlayers();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].playerID, 0);

    Use(client);
    client->Disconnect(200, false);
    EXPECT_TRUE(Heard("C OnDisconnectedFromServer 19"));
    EXPECT_TRUE(PumpUntil([] { return Heard("S OnPlayerDisconnected 1"); }));
    EXPECT_EQ(server->GetPlayerCount(), 0);
}

TEST_F(NetworkLoopbackTest, PlayerIDsAreNotReusedButSlotsAre)
{
    ASSERT_TRUE(StartServer());
    std::vector<int> slots;
    for (int round = 0; round < 3; ++round)
    {
        NetworkManager* joiner = Produce<NetworkManager>();
        ASSERT_TRUE(ConnectClient(*joiner));
        ASSERT_TRUE(PumpUntil([&] { return server->GetPlayerCount() == 1; }, [&] {
            Use(joiner);
            joiner->NetworkUpdate();
        }));
        EXPECT_EQ(server->GetPlayers()[0].playerID, round + 1);
        slots.push_back(server->GetPlayers()[0].slotIndex);
        Use(joiner);
        joiner->Disconnect(200, false);
        ASSERT_TRUE(PumpUntil([&] { return server->GetPlayerCount() == 0; }));
    }
    EXPECT_EQ(slots, (std::vector<int>{0, 0, 0}));
}

TEST_F(NetworkLoopbackTest, AWrongPasswordReachesScriptsAsAFailedConnection)
{
    ASSERT_TRUE(StartServer("secret"));
    ASSERT_TRUE(ConnectClient(*client, "guess"));
    EXPECT_TRUE(PumpUntil([] { return Heard("C OnFailedToConnect 23"); }));
    EXPECT_EQ(server->GetPlayerCount(), 0);
    EXPECT_FALSE(client->IsClient());
}

TEST_F(NetworkLoopbackTest, AServerTransformReachesTheClientInBothModes)
{
    ASSERT_TRUE(Handshake());
    for (int mode : {NetworkView::kReliableDeltaCompressed, NetworkView::kUnreliable})
    {
        NetworkViewID id = Scene(static_cast<uint32_t>(mode));
        NetworkView& source = MakeView(server, "source", id, mode);
        NetworkView& copy = MakeView(client, "copy", id, mode);
        Transform& moving = *source.GetGameObjectPtr()->GetTransform();
        Transform& mirrored = *copy.GetGameObjectPtr()->GetTransform();
        for (float x : {1.0f, 2.5f, -4.0f})
        {
            moving.SetLocalPositionRotationScale(Vector3f(x, 2.0f, 3.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
            EXPECT_TRUE(PumpUntil([&] { return mirrored.GetLocalPosition().x == x; })) << "mode " << mode << " x " << x;
        }
        EXPECT_EQ(mirrored.GetLocalPosition().y, 2.0f);
    }
}

TEST_F(NetworkLoopbackTest, AnUnchangedDeltaSendsNothing)
{
    ASSERT_TRUE(Handshake());
    NetworkView& source = MakeView(server, "source", Scene(7), NetworkView::kReliableDeltaCompressed);
    MakeView(client, "copy", Scene(7), NetworkView::kReliableDeltaCompressed);
    source.GetGameObjectPtr()->GetTransform()->SetLocalPositionRotationScale(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1),
                                                                            Vector3f(1, 1, 1));
    Pump(5);
    // With the state as last sent, a send builds an update and finds nothing changed.
    net::BitStream stream;
    std::vector<uint8_t> previous;
    Use(server);
    source.Pack(stream, &previous, nullptr, 0, ID_VIEW_STATE_FULL);
    std::vector<uint8_t> next;
    net::BitStream update;
    EXPECT_FALSE(source.Pack(update, &next, previous.data(), previous.size(), ID_VIEW_STATE));
    EXPECT_EQ(next, previous);
}

TEST_F(NetworkLoopbackTest, AClientOwnedTransformReachesTheServer)
{
    ASSERT_TRUE(Handshake());
    NetworkView& copy = MakeView(server, "copy", Allocated(5), NetworkView::kReliableDeltaCompressed);
    NetworkView& source = MakeView(client, "source", Allocated(5), NetworkView::kReliableDeltaCompressed);
    EXPECT_EQ(copy.GetOwnerAddress(), server->GetAddressForPlayer(1));
    EXPECT_EQ(source.GetOwnerAddress(), client->GetOwnAddress());
    source.GetGameObjectPtr()->GetTransform()->SetLocalPositionRotationScale(Vector3f(0, 7, 0), Quaternionf(0, 0, 0, 1),
                                                                            Vector3f(2, 2, 2));
    Transform& mirrored = *copy.GetGameObjectPtr()->GetTransform();
    EXPECT_TRUE(PumpUntil([&] { return mirrored.GetLocalPosition().y == 7.0f; }));
    EXPECT_EQ(mirrored.GetLocalScale().z, 2.0f);
}

TEST_F(NetworkLoopbackTest, ARigidbodyStateArrives)
{
    ASSERT_TRUE(Handshake());
    for (int mode : {NetworkView::kReliableDeltaCompressed, NetworkView::kUnreliable})
    {
        Use(server);
        GameObject& sourceObject = Make("body", {"Rigidbody", "NetworkView"});
        Use(client);
        GameObject& copyObject = Make("body copy", {"Rigidbody", "NetworkView"});
        for (auto [object, manager] : {std::pair{&sourceObject, server}, std::pair{&copyObject, client}})
        {
            Use(manager);
            NetworkView& view = Get<NetworkView>(*object);
            view.SetObserved(&Get<Rigidbody>(*object));
            view.SetStateSynchronization(mode);
            view.SetViewID(Scene(20 + static_cast<uint32_t>(mode)));
        }
        Get<Rigidbody>(sourceObject).SetVelocity(Vector3f(0, 0, 3.0f));
        Rigidbody& copyBody = Get<Rigidbody>(copyObject);
        EXPECT_TRUE(PumpUntil([&] { return copyBody.GetVelocity().z == 3.0f; })) << "mode " << mode;
    }
}

// A raw kit peer that speaks the protocol by hand.
struct RawPeer
{
    net::Peer peer;
    std::vector<net::Packet> inbox;
    net::Address serverAddress;

    void Send(std::initializer_list<uint8_t> bytes)
    {
        std::vector<uint8_t> data(bytes);
        (void)peer.Send(data.data(), data.size(), net::kHighPriority, net::kReliableOrdered, 0, serverAddress, false);
    }
    void Take()
    {
        while (std::optional<net::Packet> packet = peer.Receive())
            inbox.push_back(std::move(*packet));
    }
};

// A second request from a set-up peer and a request without its version are refused; the version a client
// announces is only logged.
TEST_F(NetworkLoopbackTest, DuplicateAndVersionlessSetupRequestsAreRefused)
{
    ASSERT_TRUE(StartServer());
    server->SetDebugLevel(2);  // the announced version is a detail
    // Each raw peer connects and then sends its setup requests as given.
    auto join = [&](RawPeer& raw, std::initializer_list<std::initializer_list<uint8_t>> requests) {
        ASSERT_TRUE(raw.peer.Start(1, 0));
        ASSERT_TRUE(raw.peer.ConnectTo("127.0.0.1", server->GetOwnAddress().port, "", 0));
        ASSERT_TRUE(PumpUntil([&] { raw.Take(); return !raw.inbox.empty(); }));
        raw.serverAddress = raw.inbox[0].sender;
        for (std::initializer_list<uint8_t> request : requests)
            raw.Send(request);
        Pump(10);
    };
    RawPeer twice, versionless, newer;
    join(twice, {{ID_PEER_SETUP_REQUEST, 0, 0, 0, 1}, {ID_PEER_SETUP_REQUEST, 0, 0, 0, 1}});
    EXPECT_EQ(server->GetPlayerCount(), 1) << "the second request makes no second player";
    join(versionless, {{ID_PEER_SETUP_REQUEST, 0, 0}});
    EXPECT_EQ(server->GetPlayerCount(), 1);
    EXPECT_TRUE(reports.Contains("without a network protocol version"));
    join(newer, {{ID_PEER_SETUP_REQUEST, 0, 0, 0, 2}});
    EXPECT_EQ(server->GetPlayerCount(), 2);
    EXPECT_TRUE(reports.Contains("Network protocol version 2 connected"));
}

TEST_F(NetworkLoopbackTest, AServerTakesStateOnlyFromTheViewsOwner)
{
    ASSERT_TRUE(Handshake());
    NetworkView& serverView = MakeView(server, "server owned", Scene(3), NetworkView::kUnreliable);
    serverView.GetGameObjectPtr()->GetTransform()->SetLocalPositionRotationScale(Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1),
                                                                                Vector3f(1, 1, 1));
    // The client forges a state for the server's view.
    net::BitStream forged;
    forged.WriteU8(ID_VIEW_STATE);
    Scene(3).Write(forged);
    for (int i = 0; i < 10; ++i)
        forged.WriteFloat(9.0f);
    Use(client);
    ASSERT_TRUE(client->GetPeer().Send(forged, net::kHighPriority, net::kReliableOrdered, 0, client->GetServerAddress(), false));
    Pump(10);
    EXPECT_EQ(serverView.GetGameObjectPtr()->GetTransform()->GetLocalPosition().x, 1.0f);
    EXPECT_TRUE(reports.Contains("does not own it"));
}

TEST_F(NetworkLoopbackTest, AClientIgnoresStateForAViewItOwns)
{
    ASSERT_TRUE(Handshake());
    NetworkView& serverCopy = MakeView(server, "copy", Allocated(6), NetworkView::kUnreliable);
    NetworkView& owned = MakeView(client, "owned", Allocated(6), NetworkView::kUnreliable);
    owned.GetGameObjectPtr()->GetTransform()->SetLocalPositionRotationScale(Vector3f(4, 0, 0), Quaternionf(0, 0, 0, 1),
                                                                           Vector3f(1, 1, 1));
    // The server sends the client's own view back to it.
    Use(server);
    serverCopy.Send(server->GetAddressForPlayer(1), false);
    Pump(10);
    EXPECT_EQ(owned.GetGameObjectPtr()->GetTransform()->GetLocalPosition().x, 4.0f);
    EXPECT_TRUE(reports.Contains("State update for an object this players owns has been received"));
}

TEST_F(NetworkLoopbackTest, AClientTakesSetupOnlyFromTheServerItConnectsTo)
{
    ASSERT_TRUE(Handshake());
    net::Packet forged;
    forged.sender = *net::ParseAddress("127.0.0.1:4000");
    forged.data = {ID_PEER_SETUP, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 7, 0, 0, 0, 50, 0, 0, 0, 0};
    Use(client);
    client->DispatchPacket(forged);
    forged.sender = client->GetServerAddress();
    client->DispatchPacket(forged);    // a second setup, once connected
    EXPECT_EQ(client->GetPlayerID(), 1);
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().size(), 2u);
}

TEST_F(NetworkLoopbackTest, ShortTimestampedPacketsAndUnknownIdentifiersAreReported)
{
    Use(client);
    net::Packet packet;
    packet.sender = *net::ParseAddress("127.0.0.1:4000");
    packet.data = {ID_TIMESTAMP, 1, 2, 3};
    client->DispatchPacket(packet);
    EXPECT_TRUE(reports.Contains("Unhandled message 27 from 127.0.0.1:4000"));
    packet.data = {ID_RELAY_TO_PEER};
    client->DispatchPacket(packet);
    EXPECT_TRUE(reports.Contains("Unhandled message 134"));
}

TEST_F(NetworkLoopbackTest, SceneViewIDsAreAllocatedAndFixed)
{
    Use(server);
    EXPECT_EQ(server->AllocateSceneViewID(), Scene(1));
    NetworkView& first = MakeView(server, "a", Scene(4), NetworkView::kOff);
    EXPECT_EQ(server->ValidateSceneViewID(first, first.GetViewID()), Scene(4)) << "a view does not clash with itself";
    NetworkView& second = MakeView(server, "b", Scene(4), NetworkView::kOff);
    EXPECT_EQ(server->ValidateSceneViewID(second, second.GetViewID()), Scene(5));
    EXPECT_TRUE(reports.Contains("Fixing invalid scene view ID SceneID: 4 Level Prefix: 0"));
    EXPECT_EQ(server->ViewFromID(Scene(4)), &first) << "unsynchronized views are found";
}
}

namespace
{
// Animation states kept per component, as the provider sees them.
class FakeAnimationStates : public IAnimationStateNetworkProvider
{
public:
    std::map<Object*, std::vector<AnimationStateSyncRecord>> states;
    int GetStateCount(Object& animation) override { return static_cast<int>(states[&animation].size()); }
    void WriteStates(Object& animation, AnimationStateSyncRecord* records, int count) override
    {
        for (int i = 0; i < count; ++i)
            records[i] = states[&animation][static_cast<size_t>(i)];
    }
    void ReadStates(Object& animation, const AnimationStateSyncRecord* records, int count) override
    {
        for (int i = 0; i < count; ++i)
            states[&animation][static_cast<size_t>(i)] = records[i];
    }
};

TEST_F(NetworkLoopbackTest, AnimationStatesTravelThroughTheProvider)
{
    ASSERT_TRUE(Handshake());
    FakeAnimationStates provider;
    ScopedModuleInterface<IAnimationStateNetworkProvider> install(GetIAnimationStateNetworkProvider,
                                                                  SetIAnimationStateNetworkProvider, &provider);
    Component* animations[2] = {};
    NetworkManager* managers[2] = {server, client};
    for (int side = 0; side < 2; ++side)
    {
        Use(managers[side]);
        GameObject& gameObject = Make(side == 0 ? "walker" : "walker copy", {"Animation", "NetworkView"});
        animations[side] = gameObject.FindComponentDerivedFrom(111);
        NetworkView& view = Get<NetworkView>(gameObject);
        view.SetObserved(animations[side]);
        view.SetViewID(Scene(30));
        provider.states[animations[side]].resize(200);    // past the stack's room for records
    }
    AnimationStateSyncRecord& walking = provider.states[animations[0]][199];
    walking.enabled = 1;
    walking.weight = 0.5f;
    walking.time = 1.25f;
    const AnimationStateSyncRecord& mirrored = provider.states[animations[1]][199];
    EXPECT_TRUE(PumpUntil([&] { return mirrored.time == 1.25f; }));
    EXPECT_EQ(mirrored.enabled, 1);
    EXPECT_EQ(mirrored.weight, 0.5f);
}

TEST_F(NetworkLoopbackTest, AnUnsupportedObservedComponentIsReportedOnBothSides)
{
    Use(server);
    GameObject& gameObject = Make("mesh", {"MeshFilter", "NetworkView"});
    NetworkView& view = Get<NetworkView>(gameObject);
    view.SetObserved(gameObject.FindComponentDerivedFrom(RecordingBehaviour::kClassID));
    view.SetViewID(Scene(40));
    net::BitStream stream;
    EXPECT_FALSE(view.Pack(stream, nullptr, nullptr, 0, ID_VIEW_STATE_FULL));
    EXPECT_TRUE(reports.Contains("Network View synchronization of  MeshFilter"));
    NetworkMessageInfo info;
    view.Unpack(stream, info, ID_VIEW_STATE_FULL);
    EXPECT_TRUE(reports.Contains("the observed class is not supported as a synchronization type"));
}

TEST_F(NetworkLoopbackTest, ScopeAndInitialStateBitsGrowOnDemand)
{
    NetworkView& view = MakeView(server, "scoped", Scene(41), NetworkView::kOff);
    EXPECT_TRUE(view.IsInScope(3)) << "a new index is in scope the first time";
    EXPECT_FALSE(view.IsInScope(1)) << "indexes skipped by the growth are out of scope";
    view.SetScope(1, true);
    EXPECT_TRUE(view.IsInScope(1));
    view.SetInitialStateSent(5, false);
    view.SetInitialStateSent(2, true);
    view.ClearOwnerAndInitialState();
    EXPECT_EQ(view.GetOwnerAddress().ip, 0u);
}

TEST_F(NetworkLoopbackTest, ViewsAndTheManagerKeepTheirSerializedFields)
{
    Use(server);
    NetworkView& view = MakeView(server, "stored", Scene(12), NetworkView::kUnreliable);
    NetworkView& copy = RoundTrip(view);
    EXPECT_EQ(copy.GetStateSynchronization(), NetworkView::kUnreliable);
    EXPECT_EQ(copy.GetViewID().id, 12u);
    EXPECT_EQ(copy.GetViewID().type, NetworkViewID::kSceneID);
    EXPECT_EQ(copy.GetObserved(), view.GetObserved());

    server->SetDebugLevel(2);
    server->SetSendRate(30.0f);
    GameObject& prefab = Make("prefab", {});
    GameObject& other = Make("other", {});
    const GUID late = {{2, 0, 0, 0}};
    const GUID early = {{1, 9, 9, 9}};
    const GUID otherAsset = {{1, 9, 9, 10}};
    server->GetAssetToPrefab()[late] = PPtr<GameObject>(&prefab);
    server->GetAssetToPrefab()[early] = PPtr<GameObject>(&prefab);
    server->GetAssetToPrefab()[otherAsset] = PPtr<GameObject>(&other);
    NetworkManager& managerCopy = RoundTrip(*server);
    managerCopy.PostLoad(0);
    EXPECT_EQ(managerCopy.GetDebugLevel(), 2);
    EXPECT_EQ(managerCopy.GetSendRate(), 30.0f);
    ASSERT_EQ(managerCopy.GetAssetToPrefab().size(), 3u);
    EXPECT_EQ(managerCopy.GetAssetToPrefab().begin()->first.data[3], 9u) << "ordered by the words in turn";
    EXPECT_EQ(managerCopy.GetAssetToPrefab()[late].GetInstanceID(), prefab.GetInstanceID());
    EXPECT_EQ(managerCopy.GetAssetToPrefab()[otherAsset].GetInstanceID(), other.GetInstanceID());
    // The reverse map: a prefab stored under two GUIDs keeps the first in order.
    const GUID* found = managerCopy.FindAssetOfPrefab(prefab.GetInstanceID());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data[0], 1u);
    EXPECT_EQ(found->data[3], 9u);
    ASSERT_NE(managerCopy.FindAssetOfPrefab(other.GetInstanceID()), nullptr);
    EXPECT_EQ(managerCopy.FindAssetOfPrefab(other.GetInstanceID())->data[3], 10u);
    EXPECT_EQ(managerCopy.FindAssetOfPrefab(view.GetInstanceID()), nullptr);

    TypeTree tree;
    GenerateTypeTree(*server, tree, 0);
    const TypeTree* map = TypeTree::FindChildByPath(tree, "m_AssetToPrefab");
    ASSERT_NE(map, nullptr);
    std::function<std::string(const TypeTree&)> describe = [&](const TypeTree& node) {
        std::string text = node.m_Name + ":" + node.m_Type;
        if (!node.m_Children.empty())
        {
            text += "(";
            for (const TypeTree& child : node.m_Children)
                text += describe(child) + (&child == &node.m_Children.back() ? "" : " ");
            text += ")";
        }
        return text;
    };
    EXPECT_EQ(describe(*map), "m_AssetToPrefab:map(Array:Array(size:int data:pair(first:GUID(data[0]:unsigned int "
                              "data[1]:unsigned int data[2]:unsigned int data[3]:unsigned int) "
                              "second:PPtr<GameObject>(m_FileID:int m_PathID:int))))");
    // The stored fields, by name and in order.
    std::string stored;
    for (const TypeTree& child : tree.m_Children)
        stored += child.m_Name + ":" + child.m_Type + " ";
    EXPECT_EQ(stored, "m_DebugLevel:int m_Sendrate:float m_AssetToPrefab:map ");
}

bool IcmpDatagramSocketsPermitted()
{
    int handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (handle < 0)
        return false;
    close(handle);
    return true;
}

// The manager measures queued pings one at a time on its thread. A ping of 127.0.0.1 finishes with a time
// where ICMP datagram sockets are permitted; elsewhere the socket cannot be opened and it ends early.
TEST_F(NetworkLoopbackTest, QueuedPingsRunOneAtATime)
{
    const bool permitted = IcmpDatagramSocketsPermitted();
    Use(server);
    PingTime* first = new PingTime("127.0.0.1");
    PingTime* second = new PingTime("127.0.0.1");
    server->QueuePing(first);
    server->QueuePing(second);
    EXPECT_EQ(server->GetQueuedPingCount(), 2u);
    server->NetworkUpdate();
    EXPECT_EQ(server->GetQueuedPingCount(), 1u) << "one measurement at a time";
    const uint64_t end = net::GetTimeMS() + 5000;
    while ((server->GetQueuedPingCount() != 0 || server->IsPingRunning()) && net::GetTimeMS() < end)
    {
        server->NetworkUpdate();
        net::SleepMilliseconds(1);
    }
    EXPECT_EQ(server->GetQueuedPingCount(), 0u);
    EXPECT_FALSE(server->IsPingRunning());
    // Without ICMP datagram sockets each measurement ends early: not done, time -1.
    for (PingTime* record : {first, second})
    {
        EXPECT_EQ(record->IsDone(), permitted);
        if (permitted)
            EXPECT_GE(record->GetTime(), 0);
        else
            EXPECT_EQ(record->GetTime(), -1);
    }
    EXPECT_EQ(first->GetAddress(), "127.0.0.1");
    first->Release();
    second->Release();
    if (!permitted)
        GTEST_SKIP() << "ICMP datagram sockets are not permitted here: the echo time itself was not measured";
}

// A manager destroyed with pings still queued releases them and waits for the running one.
TEST_F(NetworkLoopbackTest, DestroyingTheManagerReleasesQueuedPings)
{
    NetworkManager* manager = Produce<NetworkManager>();
    PingTime* record = new PingTime("");
    manager->QueuePing(record);
    manager->QueuePing(record);
    manager->NetworkUpdate();
    DestroySingleObject(manager);
    // The measurement of an empty address ended early: not done.
    EXPECT_FALSE(record->IsDone());
    EXPECT_EQ(record->GetTime(), -1);
    record->Release();
}
}

namespace
{
// The managers besides the fixture's pair that a test connects; each pump step runs them too.
struct Joiners
{
    std::vector<NetworkManager*> managers;
    void Update()
    {
        for (NetworkManager* manager : managers)
        {
            SetManagerInContext(kNetworkManager, manager);
            manager->NetworkUpdate();
        }
    }
};

net::BitStream IntArguments(int32_t value)
{
    net::BitStream stream;
    stream.WriteI32(value);
    return stream;
}
}

TEST_F(NetworkLoopbackTest, ViewIDBatchesAreHandedOutOnRequestUpToTheCap)
{
    ASSERT_TRUE(Handshake());
    Use(client);
    ASSERT_TRUE(client->RequestViewIDBatch());
    EXPECT_EQ(client->GetViewIDAllocator().pendingBatchRequests, 1);
    ASSERT_TRUE(PumpUntil([&] { return client->GetViewIDAllocator().GetOwnBatches().size() == 3; }));
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().back(), 2u);
    EXPECT_EQ(client->GetViewIDAllocator().pendingBatchRequests, 0);
    EXPECT_EQ(server->GetViewIDAllocator().FindOwner(Allocated(2 * 50 + 7)), 1);

    // A client asking without end gets no more than the cap.
    Use(client);
    for (int i = 0; i < NetworkManager::kMaxBatchesPerPlayer + 10; ++i)
        ASSERT_TRUE(client->RequestViewIDBatch());
    size_t cap = static_cast<size_t>(NetworkManager::kMaxBatchesPerPlayer);
    ASSERT_TRUE(PumpUntil([&] { return client->GetViewIDAllocator().GetOwnBatches().size() == cap; }));
    Pump(10);
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().size(), cap);
    EXPECT_EQ(server->GetViewIDAllocator().GetOwnerTable().size(), cap);
    EXPECT_TRUE(reports.Contains("Refused a view ID batch request from player 1"));

    // Only a server answers a request.
    Use(server);
    EXPECT_FALSE(server->RequestViewIDBatch());
}

TEST_F(NetworkLoopbackTest, ABatchIndexIsTakenOnlyFromTheServerAndWhole)
{
    ASSERT_TRUE(Handshake());
    Use(client);
    net::BitStream call;
    call.WriteU8(net::kIdRemoteCall);
    call.WriteU8(23);
    call.WriteBytes("__RPCReceiveViewIDBatch", 23);
    call.WriteU8(0);
    call.WriteU32(32);
    call.WriteU32(9);
    net::Packet forged;
    forged.data.assign(call.Data(), call.Data() + call.NumberOfBytes());
    forged.sender = net::Address::FromIPv4(0x7f000001, 4444);
    client->DispatchPacket(forged);
    EXPECT_TRUE(reports.Contains("Failed receiving RPC batch index"));
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().size(), 2u);

    // From the server, but with the index cut to 16 bits.
    reports.Clear();
    net::BitStream shortCall;
    shortCall.WriteU8(net::kIdRemoteCall);
    shortCall.WriteU8(23);
    shortCall.WriteBytes("__RPCReceiveViewIDBatch", 23);
    shortCall.WriteU8(0);
    shortCall.WriteU32(16);
    shortCall.WriteU16(9);
    forged.data.assign(shortCall.Data(), shortCall.Data() + shortCall.NumberOfBytes());
    forged.sender = client->GetServerAddress();
    client->DispatchPacket(forged);
    EXPECT_TRUE(reports.Contains("Failed receiving RPC batch index"));
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().size(), 2u);

    // And the real server's index is taken.
    reports.Clear();
    forged.data.assign(call.Data(), call.Data() + call.NumberOfBytes());
    client->DispatchPacket(forged);
    EXPECT_FALSE(reports.Contains("Failed receiving RPC batch index"));
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().back(), 9u);
}

TEST_F(NetworkLoopbackTest, RelayedCallsReachOthersAndLateJoinersAndDropsTakeTheSendersID)
{
    std::map<NetworkManager*, std::vector<int32_t>> heard;
    auto listen = [&](NetworkManager* manager) {
        manager->GetPeer().RegisterCall("Echo", [&heard, manager](const uint8_t* data, size_t bits, const net::Address&,
                                                                  const std::string&, uint64_t timestamp) {
            net::BitStream arguments(data, (bits + 7) / 8);
            int32_t value = 0;
            ASSERT_TRUE(arguments.ReadI32(value));
            EXPECT_NE(timestamp, 0u);
            heard[manager].push_back(value);
        });
    };
    // The server relays every "Echo" with the mode in the call's first argument's hundreds.
    server->GetPeer().RegisterCall("Echo", [this](const uint8_t* data, size_t bits, const net::Address& sender,
                                                  const std::string& name, uint64_t timestamp) {
        net::BitStream arguments;
        arguments.WriteBits(data, bits, false);
        int32_t value = 0;
        ASSERT_TRUE(arguments.ReadI32(value));
        arguments.ResetReadPointer();
        server->RelayRemoteCall(name, value / 100, NetworkViewID(), value % 100 / 10, timestamp, sender, arguments);
    });
    listen(client);
    server->SetDebugLevel(1);   // the removal counts are info
    ASSERT_TRUE(Handshake());
    Joiners joiners;
    NetworkManager* second = Produce<NetworkManager>();
    listen(second);
    joiners.managers.push_back(second);
    ASSERT_TRUE(ConnectClient(*second));
    ASSERT_TRUE(PumpUntil([&] { return server->GetPlayerCount() == 2; }, [&] { joiners.Update(); }));

    // Mode 6 from the first client: the second hears it, the sender does not, and it is buffered under player 1.
    Use(client);
    ASSERT_TRUE(client->GetPeer().Call("Echo", IntArguments(601), net::kHighPriority, net::kReliableOrdered, 0,
                                       client->GetServerAddress(), false, net::GetTimeMS()));
    // Mode 1 from the second client reaches the first and is not buffered.
    ASSERT_TRUE(PumpUntil([&] { return heard[second].size() == 1; }, [&] { joiners.Update(); }));
    Use(second);
    ASSERT_TRUE(second->GetPeer().Call("Echo", IntArguments(100), net::kHighPriority, net::kReliableOrdered, 0,
                                       second->GetServerAddress(), false, net::GetTimeMS()));
    ASSERT_TRUE(PumpUntil([&] { return heard[client].size() == 1; }, [&] { joiners.Update(); }));
    Pump(5);
    joiners.Update();
    EXPECT_EQ(heard[second], (std::vector<int32_t>{601}));
    EXPECT_EQ(heard[client], (std::vector<int32_t>{100}));
    ASSERT_EQ(server->GetBufferedRemoteCalls().size(), 1u);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[0].playerID, 1);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[0].group, 0);

    // A late joiner gets the buffered call at once.
    NetworkManager* late = Produce<NetworkManager>();
    listen(late);
    joiners.managers.push_back(late);
    ASSERT_TRUE(ConnectClient(*late));
    ASSERT_TRUE(PumpUntil([&] { return heard[late].size() == 1; }, [&] { joiners.Update(); }));
    EXPECT_EQ(heard[late], (std::vector<int32_t>{601}));

    // The second client asks to drop every player's calls: the server reads that as its own, so nothing goes.
    Use(second);
    second->RemoveBufferedRemoteCalls(-1, NetworkViewID(), ~0u);
    Pump(5);
    joiners.Update();
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("0 RPC function were removed"); }, [&] { joiners.Update(); }));
    EXPECT_EQ(server->GetBufferedRemoteCalls().size(), 1u);
    // The owner can, but a mask without group 0 or a view other than all-zero leaves the call.
    Use(client);
    NetworkViewID someView;
    someView.SetAllocatedID(3);
    client->RemoveBufferedRemoteCalls(-1, NetworkViewID(), ~1u);
    client->RemoveBufferedRemoteCalls(-1, someView, ~0u);
    Pump(5);
    EXPECT_EQ(server->GetBufferedRemoteCalls().size(), 1u);
    client->RemoveBufferedRemoteCalls(-1, NetworkViewID(), ~0u);
    ASSERT_TRUE(PumpUntil([&] { return server->GetBufferedRemoteCalls().empty(); }, [&] { joiners.Update(); }));

    for (NetworkManager* manager : joiners.managers)
    {
        Use(manager);
        manager->Disconnect(0, true);
    }
}

TEST_F(NetworkLoopbackTest, TheServersOwnBufferRemovalMatchesOnViewPlayerAndGroup)
{
    ASSERT_TRUE(StartServer());
    NetworkViewID view = Allocated(5);
    net::BitStream arguments = IntArguments(1);
    server->AddBufferedRemoteCall("a", 1, NetworkViewID(), 0, arguments);
    server->AddBufferedRemoteCall("b", 1, view, 2, arguments);
    server->AddBufferedRemoteCall("c", 2, view, 2, arguments);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[1].parameters.NumberOfBits(), 32u);

    server->RemoveBufferedRemoteCalls(-1, NetworkViewID(), 0);
    EXPECT_EQ(server->GetBufferedRemoteCalls().size(), 3u) << "mask 0 removes nothing";
    server->RemoveBufferedRemoteCalls(2, view, 1u << 2);
    ASSERT_EQ(server->GetBufferedRemoteCalls().size(), 2u);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[1].name, "b");
    server->RemoveBufferedRemoteCalls(-1, view, ~0u);
    ASSERT_EQ(server->GetBufferedRemoteCalls().size(), 1u) << "a call without a view goes only with the all-zero view";
    EXPECT_EQ(server->GetBufferedRemoteCalls()[0].name, "a");
    server->RemoveBufferedRemoteCalls(-1, NetworkViewID(), ~0u);
    EXPECT_TRUE(server->GetBufferedRemoteCalls().empty());
}

TEST_F(NetworkLoopbackTest, ARemoteDestroyIsTakenOnlyFromTheViewsOwnerAndForwarded)
{
    ASSERT_TRUE(Handshake());
    NetworkView& serverScene = MakeView(server, "scene on server", Scene(1), 0);
    NetworkView& clientScene = MakeView(client, "scene on client", Scene(1), 0);
    NetworkView& serverOwned = MakeView(server, "client's on server", Allocated(5), 0);
    NetworkView& clientOwned = MakeView(client, "client's on client", Allocated(5), 0);
    auto destroy = [&](NetworkManager* from, NetworkViewID viewID) {
        Use(from);
        net::BitStream arguments;
        viewID.Write(arguments);
        ASSERT_TRUE(from->GetPeer().Call("__RPCNetworkDestroy", arguments, net::kHighPriority, net::kReliableOrdered, 0,
                                         from == client ? client->GetServerAddress() : server->GetPlayers()[0].address,
                                         false, std::nullopt));
    };

    // The client may not destroy the server's scene view.
    destroy(client, Scene(1));
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("does not own it"); }));
    EXPECT_TRUE(serverScene.GetEnabled());

    // Its own view goes on the server; the server forwards to the others only, never back to the sender.
    destroy(client, Allocated(5));
    ASSERT_TRUE(PumpUntil([&] { return !serverOwned.GetEnabled(); }));
    Pump(5);
    EXPECT_TRUE(clientOwned.GetEnabled());

    // The server's word is taken by the client.
    destroy(server, Scene(1));
    ASSERT_TRUE(PumpUntil([&] { return !clientScene.GetEnabled(); }));
}

namespace
{
// The "__RPCNetworkInstantiate" payload: group, asset GUID, component index, place, then the view IDs.
net::BitStream InstantiatePayload(const GUID& asset, const std::vector<NetworkViewID>& viewIDs, int32_t count,
                                  uint8_t componentIndex = 255, int32_t group = 0)
{
    net::BitStream stream;
    stream.WriteI32(group);
    for (uint32_t word : asset.data)
        stream.WriteU32(word);
    stream.WriteU8(componentIndex);
    for (float value : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        stream.WriteFloat(value);
    stream.WriteI32(count);
    for (const NetworkViewID& viewID : viewIDs)
        viewID.Write(stream);
    return stream;
}

// The clones of the prefab, by name, with the view IDs of their three views in hierarchy order.
std::vector<std::vector<NetworkViewID>> ClonesOf(const char* name)
{
    std::vector<std::vector<NetworkViewID>> clones;
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, &gameObjects, false);
    for (Object* object : gameObjects)
    {
        GameObject& gameObject = *static_cast<GameObject*>(object);
        if (std::string(gameObject.GetName()) != std::string(name) + "(Clone)")
            continue;
        std::vector<NetworkViewID> ids;
        Transform& root = *gameObject.GetTransform();
        ids.push_back(static_cast<NetworkView*>(gameObject.FindComponentDerivedFrom(NetworkView::kClassID))->GetViewID());
        for (int i = 0; i < root.GetChildCount(); ++i)
            ids.push_back(static_cast<NetworkView*>(root.GetChild(i)->GetGameObjectPtr()->FindComponentDerivedFrom(NetworkView::kClassID))
                              ->GetViewID());
        clones.push_back(ids);
    }
    return clones;
}
}  // namespace

// A client's instantiation reaches the server, which clones the prefab with the sent view IDs in hierarchy
// order, buffers the call and replays it to a late joiner; too few IDs leave a view untouched, too many
// leave IDs unused (both reported, the clone kept), and the refusals (IDs outside the sender's batches, a
// count the message cannot hold, an unknown asset) make nothing and pass nothing on.
TEST_F(NetworkLoopbackTest, InstantiationsCloneThePrefabWithTheSentViewIDsAndReachLateJoiners)
{
    ASSERT_TRUE(Handshake());
    // The prefab: a root with a view and two children with a view each.
    Use(nullptr);
    GameObject& prefab = Make("Crate", {"NetworkView"});
    for (const char* child : {"Lid", "Base"})
        Make(child, {"NetworkView"}).GetTransform()->SetParent(prefab.GetTransform(), Transform::kLocalPositionStays);
    GUID asset;
    asset.data[0] = 7;
    asset.data[3] = 9;
    server->GetAssetToPrefab()[asset] = PPtr<GameObject>(&prefab);
    client->GetAssetToPrefab()[asset] = PPtr<GameObject>(&prefab);
    server->SetDebugLevel(1);
    const NetworkViewID fresh;

    auto send = [&](const net::BitStream& payload) {
        Use(client);
        ASSERT_TRUE(client->GetPeer().Call("__RPCNetworkInstantiate", payload, net::kHighPriority, net::kReliableOrdered, 0,
                                           client->GetServerAddress(), false, net::GetTimeMS()));
    };
    // The client owns batches 0 and 1 (IDs 0 to 99).
    send(InstantiatePayload(asset, {Allocated(10), Allocated(11), Allocated(12)}, 3));
    ASSERT_TRUE(PumpUntil([&] { return ClonesOf("Crate").size() == 1; }));
    EXPECT_EQ(ClonesOf("Crate")[0], (std::vector<NetworkViewID>{Allocated(10), Allocated(11), Allocated(12)}));
    ASSERT_EQ(server->GetBufferedRemoteCalls().size(), 1u);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[0].name, "__RPCNetworkInstantiate");
    EXPECT_EQ(server->GetBufferedRemoteCalls()[0].playerID, 1);

    // Too few: both IDs are given, the third view keeps its own, the mismatch is reported, the clone stays.
    send(InstantiatePayload(asset, {Allocated(20), Allocated(21)}, 2));
    ASSERT_TRUE(PumpUntil([&] { return ClonesOf("Crate").size() == 2; }));
    EXPECT_TRUE(reports.Contains("non-matching number of view id's"));
    bool sawShort = false;
    for (const auto& ids : ClonesOf("Crate"))
        sawShort |= ids == std::vector<NetworkViewID>{Allocated(20), Allocated(21), fresh};
    EXPECT_TRUE(sawShort);
    EXPECT_EQ(server->GetBufferedRemoteCalls().size(), 2u);

    // Too many: the views take the first IDs, the mismatch is reported, the clone stays and is passed on.
    reports.Clear();
    send(InstantiatePayload(asset, {Allocated(30), Allocated(31), Allocated(32), Allocated(33)}, 4));
    ASSERT_TRUE(PumpUntil([&] { return ClonesOf("Crate").size() == 3; }));
    EXPECT_TRUE(reports.Contains("non-matching number of view id's"));
    const std::vector<NetworkViewID> firstThree{Allocated(30), Allocated(31), Allocated(32)};
    const std::vector<std::vector<NetworkViewID>> clones = ClonesOf("Crate");
    EXPECT_EQ(std::count(clones.begin(), clones.end(), firstThree), 1);
    EXPECT_EQ(server->GetBufferedRemoteCalls().size(), 3u);

    // Refused: an ID of another player's batch, a scene ID, a count past the message, and a count that is
    // negative. Nothing is made and nothing buffered.
    reports.Clear();
    const struct
    {
        std::vector<NetworkViewID> ids;
        int32_t count;
        const char* report;
    } refusals[] = {
        {{Allocated(30), Allocated(150), Allocated(31)}, 3, "is not one of its own"},
        {{Allocated(30), Scene(1), Allocated(31)}, 3, "is not one of its own"},
        {{Allocated(30)}, 1000000, "malformed"},
        {{}, -1, "malformed"},
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.report);
        reports.Clear();
        send(InstantiatePayload(asset, refusal.ids, refusal.count));
        ASSERT_TRUE(PumpUntil([&] { return reports.Contains(refusal.report); }));
        EXPECT_EQ(ClonesOf("Crate").size(), 3u);
        EXPECT_EQ(server->GetBufferedRemoteCalls().size(), 3u);
    }
    // An asset the server does not know makes nothing (and is still passed on: others may know it).
    GUID unknown;
    unknown.data[0] = 1;
    send(InstantiatePayload(unknown, {Allocated(40), Allocated(41), Allocated(42)}, 3));
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("asset couldn't be found"); }));
    EXPECT_EQ(ClonesOf("Crate").size(), 3u);

    // A late joiner gets the buffered instantiations, with the sent IDs, in order.
    Joiners joiners;
    NetworkManager* late = Produce<NetworkManager>();
    late->GetAssetToPrefab()[asset] = PPtr<GameObject>(&prefab);
    joiners.managers.push_back(late);
    ASSERT_TRUE(ConnectClient(*late));
    ASSERT_TRUE(PumpUntil([&] { return ClonesOf("Crate").size() == 6; }, [&] { joiners.Update(); }));
    int full = 0, shortOnes = 0, longOnes = 0;
    for (const auto& ids : ClonesOf("Crate"))
    {
        full += ids == std::vector<NetworkViewID>{Allocated(10), Allocated(11), Allocated(12)} ? 1 : 0;
        shortOnes += ids == std::vector<NetworkViewID>{Allocated(20), Allocated(21), fresh} ? 1 : 0;
        longOnes += ids == firstThree ? 1 : 0;
    }
    EXPECT_EQ(full, 2);
    EXPECT_EQ(shortOnes, 2);
    EXPECT_EQ(longOnes, 2);
    Use(late);
    late->Disconnect(0, true);
}

// The sending side: a client's and the server's own instantiations clone here with IDs from their own
// batches, reach the other peer with those IDs and are buffered for late joiners; destroys switch the
// views off here and on the other peer, and a client may not destroy another player's view.
TEST_F(NetworkLoopbackTest, OwnInstantiationsAndDestroysTravelWithThisPeersViewIDs)
{
    Use(nullptr);
    GameObject& prefab = Make("Barrel", {"NetworkView"});
    for (const char* child : {"Hoop", "Tap"})
        Make(child, {"NetworkView"}).GetTransform()->SetParent(prefab.GetTransform(), Transform::kLocalPositionStays);
    GUID asset;
    asset.data[2] = 4;
    for (NetworkManager* manager : {server, client})
    {
        manager->GetAssetToPrefab()[asset] = PPtr<GameObject>(&prefab);
        manager->PostLoad(0);  // the reverse map, as after a load
    }
    // Not connected yet.
    Use(client);
    EXPECT_EQ(client->Instantiate(prefab, Vector3f(0, 0, 0), Quaternionf::Identity(), 0), nullptr);
    EXPECT_TRUE(reports.Contains("not connected"));
    ASSERT_TRUE(Handshake());

    // The client's: IDs 1 to 3 of its batch 0 (0 means no view), here and on the server, buffered as player 1's.
    Use(client);
    Object* made = client->Instantiate(prefab, Vector3f(4, 5, 6), Quaternionf::Identity(), 0);
    ASSERT_NE(made, nullptr) << reports.Text();
    EXPECT_EQ(made->GetClassID(), GameObject::kClassID);
    ASSERT_EQ(ClonesOf("Barrel").size(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return ClonesOf("Barrel").size() == 2; })) << reports.Text();
    const std::vector<NetworkViewID> clientIDs{Allocated(1), Allocated(2), Allocated(3)};
    for (const auto& ids : ClonesOf("Barrel"))
        EXPECT_EQ(ids, clientIDs);
    Use(server);
    ASSERT_NE(server->ViewFromID(Allocated(1)), nullptr);
    EXPECT_EQ(server->ViewFromID(Allocated(1))->GetGameObjectPtr()->GetTransform()->GetPosition().y, 5.0f);
    ASSERT_EQ(server->GetBufferedRemoteCalls().size(), 1u);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[0].playerID, 1);

    // The server's: a batch of its own (after the client's two), owned by player 0, sent and buffered.
    Object* served = server->Instantiate(prefab, Vector3f(7, 8, 9), Quaternionf::Identity(), 0);
    ASSERT_NE(served, nullptr) << reports.Text();
    ASSERT_TRUE(PumpUntil([&] { return ClonesOf("Barrel").size() == 4; })) << reports.Text();
    const std::vector<NetworkViewID> serverIDs{Allocated(100), Allocated(101), Allocated(102)};
    int fromServer = 0;
    for (const auto& ids : ClonesOf("Barrel"))
        fromServer += ids == serverIDs ? 1 : 0;
    EXPECT_EQ(fromServer, 2);
    EXPECT_EQ(server->GetViewIDAllocator().FindOwner(Allocated(100)), 0);
    ASSERT_EQ(server->GetBufferedRemoteCalls().size(), 2u);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[1].playerID, 0);

    // A component of the prefab: the clone's matching component comes back.
    Object* view = server->Instantiate(Get<NetworkView>(prefab), Vector3f(0, 0, 0), Quaternionf::Identity(), 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetClassID(), NetworkView::kClassID);
    ASSERT_TRUE(PumpUntil([&] { return ClonesOf("Barrel").size() == 6; }));

    // A late joiner gets all three, with their IDs.
    Joiners joiners;
    NetworkManager* late = Produce<NetworkManager>();
    late->GetAssetToPrefab()[asset] = PPtr<GameObject>(&prefab);
    joiners.managers.push_back(late);
    ASSERT_TRUE(ConnectClient(*late));
    ASSERT_TRUE(PumpUntil([&] { return ClonesOf("Barrel").size() == 9; }, [&] { joiners.Update(); }));

    // The client may not destroy the server's clone; its own goes here and on the server.
    reports.Clear();
    Use(client);
    EXPECT_FALSE(client->DestroyNetworkView(Allocated(100)));
    EXPECT_TRUE(reports.Contains("another player owns it"));
    NetworkView* own = client->ViewFromID(Allocated(1));
    EXPECT_TRUE(client->DestroyNetworkView(Allocated(1)));
    EXPECT_FALSE(own->GetEnabled());
    Use(server);
    NetworkView* copy = server->ViewFromID(Allocated(1));
    ASSERT_TRUE(PumpUntil([&] { return !copy->GetEnabled(); }, [&] { joiners.Update(); }));
    // The server's destroy reaches the client.
    Use(client);
    NetworkView* servedCopy = client->ViewFromID(Allocated(101));
    Use(server);
    EXPECT_TRUE(server->DestroyNetworkView(Allocated(101)));
    ASSERT_TRUE(PumpUntil([&] { return !servedCopy->GetEnabled(); }, [&] { joiners.Update(); }));
    Use(late);
    late->Disconnect(0, true);
}

namespace
{
// Puts the interface in slot 14 for the test's time.
struct MasterSlot
{
    explicit MasterSlot(MasterServerInterface* master) { SetManagerInContext(kMasterServerInterface, master); }
    ~MasterSlot() { SetManagerInContext(kMasterServerInterface, nullptr); }
};

// A query answer's host columns (before the service adds its identifier).
net::TableRow HostColumns(const std::string& name, const std::string& addresses, int port)
{
    return {net::TableCell::Numeric(0), net::TableCell::Text(name), net::TableCell::Numeric(2), net::TableCell::Numeric(4),
            net::TableCell::Numeric(1), net::TableCell::Binary(addresses), net::TableCell::Numeric(port),
            net::TableCell::Text("note")};
}
std::string AddressSlots(std::initializer_list<const char*> texts)
{
    std::string slots;
    for (const char* text : texts)
    {
        std::string slot(text);
        slot.resize(16, '\0');
        slots += slot;
    }
    return slots;
}
}  // namespace

// Against the loopback master server: a server's registration (after its connection is accepted), updates
// with the dedicated-server counts, a query that keeps well-formed rows and skips malformed ones, notices,
// a redirect of queries, and removal only by the row's owner.
TEST_F(NetworkLoopbackTest, HostsRegisterWithTheMasterServerAndQueriesListThem)
{
    net::MasterService service;
    ASSERT_TRUE(service.Start(0));
    MasterServerInterface* master = Produce<MasterServerInterface>();
    MasterServerInterface* lister = Produce<MasterServerInterface>();
    MasterSlot slot(master);
    const net::Address serviceAddress = net::Address::FromIPv4(0x7f000001, service.Port());
    master->SetMasterAddress(serviceAddress);
    lister->SetMasterAddress(serviceAddress);
    auto pump = [&](const std::function<bool()>& done) {
        return PumpUntil(done, [&] {
            service.Update();
            Use(client);
            lister->NetworkUpdate();
        });
    };

    // Refused registrations and queries.
    Use(server);
    const struct
    {
        const char* type;
        const char* name;
        const char* report;
    } refusals[] = {{"", "Valley", "Empty game type"}, {"farm", "", "Empty game name"},
                    {"farm", "Valley", "not possible to register a host until it is running"}};
    for (const auto& refusal : refusals)
    {
        master->RegisterHost(refusal.type, refusal.name, "");
        EXPECT_TRUE(reports.Contains(refusal.report)) << refusal.report;
    }
    lister->QueryHostList("");
    EXPECT_TRUE(reports.Contains("Empty game type given in QueryHostList(), aborting query."));
    EXPECT_FALSE(lister->IsQueryPending());

    // Registration: connect first, then the row; the identifier comes back.
    ASSERT_TRUE(Handshake());
    Use(server);
    master->RegisterHost("farm", "Valley", "cows");
    EXPECT_TRUE(master->IsRegistrationPending());
    ASSERT_TRUE(pump([&] { return master->GetRegistrationIdentifier() > 0; })) << reports.Text();
    EXPECT_TRUE(master->IsRegistered());
    ASSERT_EQ(service.Tables().at("farm").size(), 1u);
    const net::TableRow& sent = service.Tables().at("farm")[0].columns;
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(service.Tables().at("farm")[0].columnNames,
              (std::vector<std::string>{"NAT", "Game name", "Connected players", "Player limit", "Password protected",
                                        "IP address", "Port", "Comment"}));
    EXPECT_EQ(sent[2].number, 2.0);  // one client and the host
    EXPECT_EQ(sent[3].number, 9.0);  // eight connections and the host
    EXPECT_EQ(sent[6].number, server->GetOwnExternalPort());
    // A dedicated host does not count itself; the update keeps the row.
    master->SetDedicatedServer(true);
    Use(server);
    master->SendHostUpdate();
    ASSERT_TRUE(pump([&] { return service.Tables().at("farm")[0].columns[2].number == 1.0; }));
    EXPECT_EQ(service.Tables().at("farm")[0].columns[3].number, 8.0);
    EXPECT_EQ(service.Tables().at("farm").size(), 1u);

    // Rows of the query: the server's, one whose address cell is 20 bytes (kept without addresses), one whose
    // second address slot is empty (one address), and malformed ones (no name, port 0) that are skipped.
    service.AddRow("farm", HostColumns("Short", std::string(20, '1'), 7000), 50);
    service.AddRow("farm", HostColumns("Pair", AddressSlots({"10.0.0.7", ""}), 7001), 51);
    service.AddRow("farm", HostColumns("", AddressSlots({"10.0.0.8"}), 7002), 52);
    service.AddRow("farm", HostColumns("Portless", AddressSlots({"10.0.0.9"}), 0), 53);
    char slots[kInterfaceAddressSlots * kInterfaceAddressSlotBytes] = {};
    const bool serverHasAddresses = GetIPAddresses(slots) > 0;
    reports.Clear();
    Use(client);
    lister->QueryHostList("farm");
    EXPECT_TRUE(lister->IsQueryPending());
    const double firstQuery = lister->GetLastQueryTime();
    lister->QueryHostList("farm");  // while pending: only the time
    EXPECT_GE(lister->GetLastQueryTime(), firstQuery);
    ASSERT_TRUE(pump([&] { return !lister->GetHostList().empty(); })) << reports.Text();
    const std::vector<HostData>& hosts = lister->GetHostList();
    ASSERT_EQ(hosts.size(), serverHasAddresses ? 3u : 2u);
    EXPECT_TRUE(reports.Contains("Size was 20.000000"));
    EXPECT_TRUE(reports.Contains("Received malformed data in the host list"));
    std::map<std::string, HostData> byName;
    for (const HostData& host : hosts)
        byName[host.gameName] = host;
    EXPECT_TRUE(byName.at("Short").ipAddresses.empty());
    EXPECT_EQ(byName.at("Pair").ipAddresses, std::vector<std::string>{"10.0.0.7"});
    EXPECT_EQ(byName.at("Pair").guid, "51");
    EXPECT_EQ(byName.at("Pair").gameType, "farm");
    EXPECT_TRUE(byName.at("Pair").passwordProtected);
    if (serverHasAddresses)
    {
        const HostData& valley = byName.at("Valley");
        EXPECT_EQ(valley.connectedPlayers, 1);
        EXPECT_EQ(valley.playerLimit, 8);
        EXPECT_EQ(valley.port, server->GetOwnExternalPort());
        EXPECT_EQ(valley.comment, "cows");
        EXPECT_EQ(valley.guid, std::to_string(master->GetRegistrationIdentifier()));
    }
    lister->QueryHostList("barn");
    ASSERT_TRUE(pump([&] { return reports.Contains("Unkown game type"); }));

    // Notices: a whole one is logged, one whose length runs past the message is refused.
    const net::Address serverLink = service.Tables().at("farm")[0].owner;
    ASSERT_TRUE(service.SendNotice(serverLink, "maintenance at noon"));
    ASSERT_TRUE(pump([&] { return reports.Contains("Message from master server: maintenance at noon"); }));
    net::BitStream notice;
    notice.WriteU8(net::kIdMasterNotice);
    notice.WriteU32(100000);
    notice.WriteBytes("abc", 3);
    ASSERT_TRUE(service.GetPeer().Send(notice, net::kHighPriority, net::kReliableOrdered, 0, serverLink, false));
    ASSERT_TRUE(pump([&] { return reports.Contains("Malformed message from master server"); }));

    // Only the row's owner removes it: the lister's removal of the server's row changes nothing.
    net::TableRequest removal;
    removal.id = net::kIdTableRowRemoval;
    removal.table = "farm";
    removal.rowID = master->GetRegistrationIdentifier();
    net::BitStream request;
    net::WriteTableRequest(request, removal);
    ASSERT_TRUE(lister->GetOwnPeer().Send(request, net::kHighPriority, net::kReliableOrdered, 0, serviceAddress, false));
    Pump(10);
    service.Update();
    EXPECT_EQ(service.Tables().at("farm").size(), 5u);
    Use(server);
    master->UnregisterHost();
    EXPECT_FALSE(master->IsRegistered());
    ASSERT_TRUE(pump([&] { return service.Tables().at("farm").size() == 4u; }));

    // A redirect sends the lister's queries to another master server.
    net::MasterService other;
    ASSERT_TRUE(other.Start(0));
    other.AddRow("barn", HostColumns("Loft", AddressSlots({"10.0.0.5"}), 7100), 70);
    const net::Address otherAddress = net::Address::FromIPv4(0x7f000001, other.Port());
    Use(client);
    lister->QueryHostList("barn");  // unknown here, but it names the game type to repeat
    ASSERT_TRUE(pump([&] { return service.GetLastRequester() != net::Address::Unassigned(); }));
    ASSERT_TRUE(service.SendRedirect(service.GetLastRequester(), otherAddress, net::Address::FromIPv4(0x7f000001, 50005)));
    ASSERT_TRUE(pump([&] {
        other.Update();
        return lister->GetHostList().size() == 1 && lister->GetHostList()[0].gameName == "Loft";
    })) << reports.Text();
    EXPECT_EQ(lister->GetMasterAddress(), otherAddress);
}

// A master server that answers a registration with a redirect at once: the server connects to the new
// master server and registers there, though its last update was moments ago.
TEST_F(NetworkLoopbackTest, AServerRedirectedRightAfterRegisteringRegistersWithTheNewMasterServer)
{
    net::MasterService service;
    net::MasterService other;
    ASSERT_TRUE(service.Start(0));
    ASSERT_TRUE(other.Start(0));
    MasterServerInterface* master = Produce<MasterServerInterface>();
    MasterSlot slot(master);
    master->SetMasterAddress(net::Address::FromIPv4(0x7f000001, service.Port()));
    const net::Address otherAddress = net::Address::FromIPv4(0x7f000001, other.Port());
    auto update = [&] {
        service.Update();
        other.Update();
    };
    ASSERT_TRUE(StartServer());
    Use(server);
    master->RegisterHost("farm", "Valley", "cows");
    ASSERT_TRUE(PumpUntil([&] { return master->GetRegistrationIdentifier() > 0; }, update)) << reports.Text();
    const net::Address serverLink = service.Tables().at("farm")[0].owner;
    ASSERT_TRUE(service.SendRedirect(serverLink, otherAddress, net::Address::FromIPv4(0x7f000001, 50005)));
    ASSERT_TRUE(PumpUntil([&] { return other.Tables().count("farm") != 0 && other.Tables().at("farm").size() == 1; },
                          update))
        << reports.Text();
    EXPECT_EQ(master->GetMasterAddress(), otherAddress);
    EXPECT_EQ(other.Tables().at("farm")[0].columns[1].bytes, "Valley");
}

// A query whose connection to the master server fails is no longer pending, so the next query connects
// again.
TEST_F(NetworkLoopbackTest, AFailedQueryConnectionLetsTheNextQueryConnectAgain)
{
    // A loopback port that takes datagrams and never answers.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof bound;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    MasterServerInterface* lister = Produce<MasterServerInterface>();
    lister->SetMasterAddress(net::Address::FromIPv4(0x7f000001, ntohs(bound.sin_port)));
    Use(client);
    lister->QueryHostList("farm");
    ASSERT_TRUE(lister->IsQueryPending());
    // The kit gives up after its twelve attempts half a second apart.
    const uint64_t end = net::GetTimeMS() + 15000;
    while (!reports.Contains("Failed to connect to master server at") && net::GetTimeMS() < end)
    {
        lister->NetworkUpdate();
        net::SleepMilliseconds(5);
    }
    ASSERT_TRUE(reports.Contains("Failed to connect to master server at")) << reports.Text();
    EXPECT_FALSE(lister->IsQueryPending());
    lister->QueryHostList("farm");
    EXPECT_TRUE(lister->IsQueryPending()) << "a new connection was started";
    lister->ShutdownConnections();
    close(silent);
}

// In a running game the player loop runs the network steps of both managers (here the server's and its
// master-server interface's, which take the client's set-up request and the host list), and quitting shuts
// both down.
TEST_F(NetworkLoopbackTest, ThePlayerLoopRunsTheNetworkStepsAndQuittingShutsThemDown)
{
    net::MasterService service;
    ASSERT_TRUE(service.Start(0));
    service.AddRow("farm", HostColumns("Valley", AddressSlots({"10.0.0.7"}), 7000), 50);
    MasterServerInterface* master = Produce<MasterServerInterface>();
    MasterSlot slot(master);
    master->SetMasterAddress(net::Address::FromIPv4(0x7f000001, service.Port()));
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectClient(*client));
    Use(server);
    master->QueryHostList("farm");
    const uint64_t end = net::GetTimeMS() + 3000;
    while (net::GetTimeMS() < end && !(client->IsClient() && server->GetPlayerCount() == 1 && !master->GetHostList().empty()))
    {
        Use(client);
        client->NetworkUpdate();
        Use(server);
        PlayerLoop(true, false);
        service.Update();
        net::SleepMilliseconds(1);
    }
    EXPECT_TRUE(client->IsClient());
    EXPECT_EQ(server->GetPlayerCount(), 1);
    ASSERT_EQ(master->GetHostList().size(), 1u);
    EXPECT_EQ(master->GetHostList()[0].gameName, "Valley");

    // The input manager's quit flag, which this program does not link.
    static bool quitFlag = false;
    ScopedInstall<QuitRequestFlagFunction> installQuitFlag(gQuitRequestFlag, [] { return &quitFlag; });
    SetManagerInContext(kPlayerSettings, Produce<PlayerSettings>());
    EXPECT_TRUE(PlayerSendQuitMessage(true));
    SetQuitRequested(false);
    SetManagerInContext(kPlayerSettings, nullptr);
    EXPECT_FALSE(server->GetPeer().IsRunning());
    EXPECT_EQ(server->GetPeerType(), NetworkManager::kNotConnected);
    EXPECT_FALSE(master->GetOwnPeer().IsRunning());
    EXPECT_TRUE(master->GetHostList().empty());
}

// Connection tests against the loopback tester: reached back (not a player), a plain answer, each NAT type
// and an invalid one, and a tester that stays silent past the time-out; the status then stays.
TEST_F(NetworkLoopbackTest, ConnectionTestsMapTheTestersAnswersAndTimeOut)
{
    net::TesterService tester;
    ASSERT_TRUE(tester.Start(0));
    ASSERT_TRUE(StartServer());
    Use(server);
    server->SetTesterAddress(net::Address::FromIPv4(0x7f000001, tester.Port()));
    auto run = [&](int mode) {
        Use(server);
        server->StartConnectionTest(mode);
        EXPECT_EQ(server->GetTesterStatus(), -1);
        PumpUntil([&] { return server->GetTesterStatus() != -1; }, [&] { tester.Update(); });
        return server->GetTesterStatus();
    };
    EXPECT_EQ(run(2), 2);
    EXPECT_EQ(server->GetPlayerCount(), 0);
    tester.SetAnswer(net::TesterService::kSendResult);
    EXPECT_EQ(run(2), 3);
    const int statusOfType[] = {2, 7, 8, 5, 6};
    for (uint8_t type = 0; type < 5; ++type)
    {
        tester.SetNatType(type);
        EXPECT_EQ(run(1), statusOfType[type]) << int(type);
    }
    reports.Clear();
    tester.SetNatType(5);
    EXPECT_EQ(run(1), -2);
    EXPECT_TRUE(reports.Contains("Connection Tester returned invalid NAT type."));
    EXPECT_EQ(server->GetConnectionTester()->GetTestMode(), 0);

    // Silent: a test started more than 60 seconds ago times out, and stays timed out.
    tester.SetAnswer(net::TesterService::kStaySilent);
    const int requests = tester.RequestCount();
    Use(server);
    server->StartConnectionTest(2);
    ASSERT_TRUE(PumpUntil([&] { return tester.RequestCount() > requests; }, [&] { tester.Update(); }));
    EXPECT_EQ(server->GetTesterStatus(), -1);
    server->GetConnectionTester()->SetStartTime(ConnectionTester::Now() - 61.0);
    ASSERT_TRUE(PumpUntil([&] { return server->GetTesterStatus() == -2; }));
    EXPECT_TRUE(reports.Contains("Timeout during connection test"));
    Pump(3);
    EXPECT_EQ(server->GetTesterStatus(), -2);
    server->DestroyConnectionTester();
    EXPECT_EQ(server->GetTesterStatus(), -1);
}

namespace
{
// What a proxy stand-in (a plain kit peer) received, by message identifier.
struct ProxyInbox
{
    std::vector<net::Packet> packets;
    const net::Packet* Find(uint8_t id, uint8_t innerID = 0) const
    {
        for (const net::Packet& packet : packets)
            if (!packet.data.empty() && packet.data[0] == id && (innerID == 0 || (packet.data.size() > 7 && packet.data[7] == innerID)))
                return &packet;
        return nullptr;
    }
    // A call relayed to a player, by name.
    bool HasRelayedCall(const std::string& name) const
    {
        for (const net::Packet& packet : packets)
            if (packet.data.size() > 7 && packet.data[0] == ID_RELAY_TO_PEER && packet.data[7] == net::kIdRemoteCall &&
                std::string(packet.data.begin(), packet.data.end()).find(name) != std::string::npos)
                return true;
        return false;
    }
};
net::BitStream Relayed(const net::Address& client, const net::BitStream& message)
{
    net::BitStream stream;
    stream.WriteU8(ID_RELAYED_FROM_PEER);
    stream.WriteU32(~client.ip);
    stream.WriteU16(client.port);
    stream.WriteBytes(message.Data(), message.NumberOfBytes());
    return stream;
}
}  // namespace

// A server that turns the proxy off while it connects to it reports the accepted connection and asks the
// proxy for nothing.
TEST_F(NetworkLoopbackTest, AServerThatStoppedUsingTheProxyAsksItForNothing)
{
    net::Peer proxy;
    ASSERT_TRUE(proxy.Start(4, 0));
    const net::Address proxyAddress = net::Address::FromIPv4(0x7f000001, proxy.OwnAddress().port);
    ASSERT_TRUE(Handshake());
    Use(server);
    server->SetProxy(proxyAddress, true);
    ASSERT_TRUE(server->ConnectToProxy());
    server->SetProxy(proxyAddress, false);
    ProxyInbox inbox;
    auto drain = [&] {
        while (std::optional<net::Packet> packet = proxy.Receive())
            inbox.packets.push_back(*packet);
    };
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("Connected to proxy server but proxy support not enabled."); }, drain))
        << reports.Text();
    Pump(5);
    drain();
    EXPECT_EQ(inbox.Find(ID_PROXY_SERVICE), nullptr);
    EXPECT_EQ(inbox.Find(ID_PEER_SETUP_REQUEST), nullptr) << "a server does not set itself up as the proxy's client";
}

// A proxy that refuses the server's connection (it asks for a password the server does not give) is
// reported as the proxy's refusal and reaches scripts as a failed connection.
TEST_F(NetworkLoopbackTest, AServerRefusedByTheProxyHearsItsFailedConnection)
{
    net::Peer proxy;
    ASSERT_TRUE(proxy.Start(4, 0));
    proxy.SetAccessPassword("gate", 4);
    const net::Address proxyAddress = net::Address::FromIPv4(0x7f000001, proxy.OwnAddress().port);
    ASSERT_TRUE(StartServer());
    server->SetProxy(proxyAddress, true);
    ASSERT_TRUE(server->ConnectToProxy());
    auto drain = [&] {
        while (proxy.Receive())
        {
        }
    };
    ASSERT_TRUE(PumpUntil([&] { return Heard("S OnFailedToConnect 23"); }, drain)) << reports.Text();
    EXPECT_TRUE(reports.Contains("The proxy server is using a password and has refused our connection because we did not set it correctly."));
    EXPECT_FALSE(reports.Contains("Unhandled message"));
    proxy.Stop(0);
}

// A server behind the relay proxy: the proxy grants a relay port, a client relayed through it is set up
// through it, its calls run with its own address as sender and are answered through the proxy, and calls
// to it go out through the proxy with its address. Relayed messages from anyone but the proxy, and relayed setups on a server with a password,
// are refused.
TEST_F(NetworkLoopbackTest, AServerReachesRelayedPlayersThroughTheProxy)
{
    net::Peer proxy;
    ASSERT_TRUE(proxy.Start(4, 0));
    const net::Address proxyAddress = net::Address::FromIPv4(0x7f000001, proxy.OwnAddress().port);
    ASSERT_TRUE(Handshake());
    Use(server);
    server->SetProxy(proxyAddress, true);
    server->SetDebugLevel(1);  // the proxied client's registration is info
    ASSERT_TRUE(server->ConnectToProxy());
    ProxyInbox inbox;
    net::Address serverLink = net::Address::Unassigned();
    auto drain = [&] {
        while (std::optional<net::Packet> packet = proxy.Receive())
        {
            if (!packet->data.empty() && packet->data[0] == net::kIdNewIncomingConnection)
                serverLink = packet->sender;
            inbox.packets.push_back(*packet);
        }
    };
    ASSERT_TRUE(PumpUntil([&] { return inbox.Find(ID_PROXY_SERVICE) != nullptr; }, drain)) << reports.Text();
    net::BitStream grant;
    grant.WriteU8(ID_PROXY_SERVICE);
    grant.WriteI32(3);
    grant.WriteU16(4000);
    ASSERT_TRUE(proxy.Send(grant, net::kHighPriority, net::kReliableOrdered, 0, serverLink, false));
    ASSERT_TRUE(PumpUntil([&] { return server->GetRelayPort() == 4000; }, drain));

    // A relayed setup: the player is made and its set-up goes back through the proxy, addressed to it.
    const net::Address relayedClient = net::Address::FromIPv4(0x0a000009, 5000);
    net::BitStream setup;
    setup.WriteU8(ID_PEER_SETUP_REQUEST);
    setup.WriteI32(2);
    ASSERT_TRUE(proxy.Send(Relayed(relayedClient, setup), net::kHighPriority, net::kReliableOrdered, 0, serverLink, false));
    ASSERT_TRUE(PumpUntil([&] { return inbox.Find(ID_RELAY_TO_PEER, ID_PEER_SETUP) != nullptr; }, drain)) << reports.Text();
    {
        net::BitStream header(inbox.Find(ID_RELAY_TO_PEER, ID_PEER_SETUP)->data.data(), 7);
        uint8_t id = 0;
        uint32_t inverted = 0;
        uint16_t port = 0;
        ASSERT_TRUE(header.ReadU8(id) && header.ReadU32(inverted) && header.ReadU16(port));
        EXPECT_EQ(net::Address::FromIPv4(~inverted, port), relayedClient);
    }
    ASSERT_EQ(server->GetPlayerCount(), 2);
    const NetworkPlayerRecord relayedRecord = server->GetPlayers()[1];
    EXPECT_TRUE(relayedRecord.relayed);
    EXPECT_EQ(relayedRecord.address, relayedClient);
    EXPECT_TRUE(reports.Contains("Registering new proxied client " + relayedClient.ToString()));
    EXPECT_EQ(relayedRecord.identifier, std::to_string(proxy.Guid())) << "the peer the request came through";

    // A call from the relayed client runs as its own: its view-ID batch request counts against it.
    const size_t batchesBefore = server->GetViewIDAllocator().GetOwnerTable().size();
    ASSERT_TRUE(proxy.Send(Relayed(relayedClient, net::Peer::MakeCallPacket("__RPCRequestViewIDBatch", net::BitStream(), std::nullopt)),
                           net::kHighPriority, net::kReliableOrdered, 0, serverLink, false));
    ASSERT_TRUE(PumpUntil([&] { return inbox.HasRelayedCall("__RPCReceiveViewIDBatch"); }, drain)) << reports.Text();
    ASSERT_EQ(server->GetViewIDAllocator().GetOwnerTable().size(), batchesBefore + 1);
    EXPECT_EQ(server->GetViewIDAllocator().GetOwnerTable().back(), relayedRecord.playerID);

    // The server's destroy reaches the relayed player through the proxy, and the direct client directly.
    NetworkView& view = MakeView(server, "served", Scene(4), 0);
    MakeView(client, "copy", Scene(4), 0);
    Use(server);
    ASSERT_TRUE(server->DestroyNetworkView(Scene(4)));
    ASSERT_TRUE(PumpUntil([&] { return inbox.HasRelayedCall("__RPCNetworkDestroy"); }, drain));
    EXPECT_FALSE(view.GetEnabled());

    // Refusals: the direct client cannot speak for a relayed one; a server with a password takes no relayed setup.
    reports.Clear();
    Use(client);
    ASSERT_TRUE(client->GetPeer().Send(Relayed(net::Address::FromIPv4(0x0a00000a, 5001), setup), net::kHighPriority,
                                       net::kReliableOrdered, 0, client->GetServerAddress(), false));
    Pump(10);
    EXPECT_EQ(server->GetPlayerCount(), 2);
    Use(server);
    server->GetPeer().SetAccessPassword("secret", 6);
    ASSERT_TRUE(proxy.Send(Relayed(net::Address::FromIPv4(0x0a00000b, 5002), setup), net::kHighPriority, net::kReliableOrdered,
                           0, serverLink, false));
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("this server has a password"); }, drain));
    EXPECT_EQ(server->GetPlayerCount(), 2);
    server->GetPeer().SetAccessPassword("", 0);

    // The relayed client's disconnect, passed on by the proxy, removes its player.
    net::BitStream gone;
    gone.WriteU8(net::kIdDisconnectionNotification);
    ASSERT_TRUE(proxy.Send(Relayed(relayedClient, gone), net::kHighPriority, net::kReliableOrdered, 0, serverLink, false));
    ASSERT_TRUE(PumpUntil([&] { return server->GetPlayerCount() == 1; }, drain));

    // The proxy going away is a disconnect that names no player: reported as such, the players stay.
    reports.Clear();
    server->SetDebugLevel(2);  // the loss of the proxy is a detail
    proxy.CloseLink(serverLink, true);
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("A client which was not in the connected player list disconnected. ???"); },
                          drain))
        << reports.Text();
    EXPECT_TRUE(reports.Contains("Lost connection to proxy server at " + proxyAddress.ToString()));
    EXPECT_TRUE(reports.Contains("A client has disconnected from this server. Player ID -1, IP " + proxyAddress.ToString()));
    EXPECT_EQ(server->GetPlayerCount(), 1);
    EXPECT_TRUE(server->IsServer());
    proxy.Stop(0);
}

// A client through the proxy: it connects to the proxy (with the proxy's password), asks it for the real
// server (the connect password left out), takes its set-up from the proxy, and hears when the proxy goes.
TEST_F(NetworkLoopbackTest, AClientConnectsThroughTheProxy)
{
    net::Peer proxy;
    ASSERT_TRUE(proxy.Start(4, 0));
    proxy.SetAccessPassword("gate", 4);
    const net::Address proxyAddress = net::Address::FromIPv4(0x7f000001, proxy.OwnAddress().port);
    std::vector<net::Packet> inbox;
    net::Address clientLink = net::Address::Unassigned();
    auto drain = [&] {
        while (std::optional<net::Packet> packet = proxy.Receive())
        {
            if (!packet->data.empty() && packet->data[0] == net::kIdNewIncomingConnection)
                clientLink = packet->sender;
            inbox.push_back(*packet);
        }
    };
    auto find = [&](uint8_t id) -> const net::Packet* {
        for (const net::Packet& packet : inbox)
            if (!packet.data.empty() && packet.data[0] == id)
                return &packet;
        return nullptr;
    };

    // A proxy the kit refuses to connect to (its password is past the kit's limit) is -2; an unset proxy
    // address whose default host resolves to nothing is reported, and the attempt still runs.
    Use(client);
    client->SetDebugLevel(1);
    client->SetProxy(proxyAddress, true);
    client->SetProxyPassword(std::string(300, 'p'));
    EXPECT_EQ(client->Connect("127.0.0.1", 7001, "wheat"), -2);
    EXPECT_TRUE(reports.Contains("Failed to connect to proxy server at " + proxyAddress.ToString()));
    client->Disconnect(0, true);
    client->SetProxy(net::Address::FromIPv4(0, 10746), true);
    client->SetProxyPassword("");
    client->Connect("127.0.0.1", 7001, "wheat");
    EXPECT_TRUE(reports.Contains("Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server."));
    client->Disconnect(0, true);
    reports.Clear();

    // The wrong proxy password is the proxy's refusal.
    client->SetProxy(proxyAddress, true);
    client->SetProxyPassword("wrong");
    ASSERT_EQ(client->Connect("127.0.0.1", 7001, "wheat"), 0);
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("The proxy server is using a password"); }, drain));
    client->Disconnect(0, true);

    client->SetProxy(proxyAddress, true);
    client->SetProxyPassword("gate");
    ASSERT_EQ(client->Connect("127.0.0.1", 7001, "wheat"), 0);
    EXPECT_TRUE(reports.Contains("Sent connect request to proxy at " + proxyAddress.ToString()));
    ASSERT_TRUE(PumpUntil([&] { return find(ID_PROXIED_SETUP_REQUEST) != nullptr; }, drain)) << reports.Text();
    EXPECT_TRUE(reports.Contains("Connected to " + proxyAddress.ToString() + "\n")) << reports.Text();
    EXPECT_EQ(client->GetProxiedServerAddress(), net::Address::FromIPv4(0x7f000001, 7001));
    {
        const net::Packet& request = *find(ID_PROXIED_SETUP_REQUEST);
        net::BitStream stream(request.data.data(), request.data.size());
        int32_t first = 0, last = 0;
        net::Address server;
        ASSERT_TRUE(stream.IgnoreBytes(1) && stream.ReadI32(first) && ReadNetworkAddress(stream, server));
        // The connect password is flagged and reaches the proxy only as its SHA-256 digest in hex.
        bool hasPassword = false, nat = true;
        ASSERT_TRUE(stream.ReadBit(hasPassword));
        ASSERT_TRUE(hasPassword);
        uint64_t length = 0;
        ASSERT_TRUE(stream.ReadU64(length));
        ASSERT_EQ(length, 64u);
        std::string digest(64, '\0');
        ASSERT_TRUE(stream.ReadBits(reinterpret_cast<uint8_t*>(digest.data()), 64 * 8, false));
        EXPECT_EQ(digest, "de6c334339ac3d3209cd340b0153f365b4211e30a75556870409b5a98b657a57");
        ASSERT_TRUE(stream.ReadBit(nat) && stream.ReadI32(last));
        EXPECT_EQ(first, 1);
        EXPECT_EQ(server, net::Address::FromIPv4(0x7f000001, 7001));
        EXPECT_FALSE(nat);
        EXPECT_EQ(last, 1);
        EXPECT_LT(stream.UnreadBits(), 8u);  // only the last byte's padding
    }

    // The proxy answers for the server: the client is set up with the proxy as its server.
    net::BitStream setup;
    setup.WriteU8(ID_PEER_SETUP);
    setup.WriteI32(1);
    setup.WriteI32(0);
    setup.WriteI32(3);
    setup.WriteU32(50);
    setup.WriteU32(1);
    setup.WriteU32(2);
    ASSERT_TRUE(proxy.Send(setup, net::kHighPriority, net::kReliableOrdered, 0, clientLink, false));
    ASSERT_TRUE(PumpUntil([&] { return client->IsClient(); }, drain)) << reports.Text();
    EXPECT_EQ(client->GetPlayerID(), 3);
    EXPECT_EQ(client->GetServerAddress(), proxyAddress);

    // The proxy going away is the server going away.
    reports.Clear();
    client->SetDebugLevel(2);  // the loss is a detail
    proxy.CloseLink(clientLink, true);
    ASSERT_TRUE(PumpUntil([&] { return !client->IsClient(); }, drain)) << reports.Text();
    EXPECT_TRUE(reports.Contains("Lost connection to proxy server"));
}

// A whole proxied session against the loopback proxy: the server takes relay service, the client is set up
// through it as a relayed player, a call from the client reaches the server behind the client's address,
// and the client's leaving reaches the server. Nobody but the server's own clients is relayed.
TEST_F(NetworkLoopbackTest, AProxiedSessionRunsThroughTheLoopbackProxy)
{
    net::ProxyService proxy;
    ASSERT_TRUE(proxy.Start());
    const net::Address proxyAddress = net::Address::FromIPv4(0x7f000001, proxy.Port());
    auto update = [&] { proxy.Update(); };
    ASSERT_TRUE(StartServer());
    server->SetProxy(proxyAddress, true);
    ASSERT_TRUE(server->ConnectToProxy());
    ASSERT_TRUE(PumpUntil([&] { return server->GetRelayPort() == proxy.Port(); }, update)) << reports.Text();

    // A client naming a server without relay service is not set up.
    Use(client);
    client->SetProxy(proxyAddress, true);
    ASSERT_EQ(client->Connect("127.0.0.1", 9, ""), 0);
    const uint64_t end = net::GetTimeMS() + 200;
    PumpUntil([&] { return net::GetTimeMS() >= end; }, update);
    EXPECT_FALSE(client->IsClient());
    client->Disconnect(0, true);

    client->SetProxy(proxyAddress, true);
    ASSERT_TRUE(ConnectClient(*client));
    ASSERT_TRUE(PumpUntil([&] { return client->IsClient() && server->GetPlayerCount() == 1; }, update))
        << reports.Text();
    EXPECT_TRUE(server->GetPlayers()[0].relayed);
    EXPECT_EQ(client->GetServerAddress(), proxyAddress);

    // The client's view-ID batch request comes back through the proxy.
    Use(server);
    const size_t batches = server->GetViewIDAllocator().GetOwnerTable().size();
    Use(client);
    ASSERT_TRUE(client->GetPeer().Call("__RPCRequestViewIDBatch", net::BitStream(), net::kHighPriority,
                                       net::kReliableOrdered, 0, client->GetServerAddress(), false, std::nullopt));
    ASSERT_TRUE(PumpUntil([&] { return server->GetViewIDAllocator().GetOwnerTable().size() == batches + 1; }, update))
        << reports.Text();
    EXPECT_EQ(server->GetViewIDAllocator().GetOwnerTable().back(), client->GetPlayerID());

    Use(client);
    client->Disconnect(200, true);
    ASSERT_TRUE(PumpUntil([&] { return server->GetPlayerCount() == 0; }, update)) << reports.Text();
}

TEST_F(NetworkLoopbackTest, AClientReachesAServerThroughTheFacilitatorsIntroduction)
{
    net::FacilitatorService facilitator;
    ASSERT_TRUE(facilitator.Start());
    const net::Address facilitatorAddress = net::Address::FromIPv4(0x7f000001, facilitator.Port());
    auto update = [&] { facilitator.Update(); };
    server->SetDebugLevel(1);   // the punch-through steps are info
    client->SetDebugLevel(1);
    ASSERT_TRUE(StartServer("secret"));
    server->SetFacilitatorAddress(facilitatorAddress);
    ASSERT_TRUE(server->StartServerNat());
    EXPECT_TRUE(server->GetUsingNatPunchthrough());
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("Connected to facilitator at"); }, update)) << reports.Text();

    // A target the facilitator does not know fails the connection.
    Use(client);
    client->SetFacilitatorAddress(facilitatorAddress);
    ASSERT_TRUE(client->ConnectThroughNat(server->GetPeer().Guid() ^ 1u, "secret"));
    ASSERT_TRUE(PumpUntil([] { return Heard("C OnFailedToConnect 69"); }, update)) << reports.Text();
    EXPECT_TRUE(reports.Contains("not connected to NAT facilitator"));
    EXPECT_EQ(facilitator.IntroductionCount(), 0);

    // Introduced to the server, the client connects to it with the password and is set up.
    Use(client);
    ASSERT_TRUE(client->ConnectThroughNat(server->GetPeer().Guid(), "secret"));
    ASSERT_TRUE(PumpUntil([&] { return client->IsClient() && server->GetPlayerCount() == 1; }, update)) << reports.Text();
    EXPECT_EQ(facilitator.IntroductionCount(), 1);
    EXPECT_EQ(client->GetServerAddress(), server->GetOwnAddress());
    EXPECT_TRUE(reports.Contains("Successfully performed NAT punchthrough to"));
    EXPECT_TRUE(reports.Contains("Successfully accepted NAT punchthrough connection from"));
    EXPECT_TRUE(Heard("C OnConnectedToServer"));

    // The facilitator going away makes the server reconnect to it; the client stays with the server.
    facilitator.Stop();
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("Connection lost to NAT facilitator, reconnecting."); }))
        << reports.Text();
    Pump(5);
    EXPECT_TRUE(client->IsClient());
    EXPECT_EQ(server->GetPlayerCount(), 1);
}

// NAT stays in use across a disconnect; the next plain connect switches it off.
TEST_F(NetworkLoopbackTest, NatStaysInUseUntilThePlainConnectAfterADisconnect)
{
    ASSERT_TRUE(StartServer());
    Use(client);
    client->SetFacilitatorAddress(net::Address::FromIPv4(0x7f000001, server->GetOwnAddress().port));
    ASSERT_TRUE(client->ConnectThroughNat(42, ""));
    EXPECT_TRUE(client->GetUsingNatPunchthrough());
    client->Disconnect(0, false);
    EXPECT_TRUE(client->GetUsingNatPunchthrough());
    EXPECT_EQ(client->Connect("127.0.0.1", server->GetOwnAddress().port, ""), 0);
    EXPECT_FALSE(client->GetUsingNatPunchthrough());
}

TEST_F(NetworkLoopbackTest, PunchThroughResultsAreTakenFromTheFacilitatorOnlyAndChecked)
{
    RawPeer facilitator;
    ASSERT_TRUE(facilitator.peer.Start(4, 0));
    const net::Address facilitatorAddress = net::Address::FromIPv4(0x7f000001, facilitator.peer.OwnAddress().port);
    auto take = [&] { facilitator.Take(); };
    Use(client);
    client->SetFacilitatorAddress(facilitatorAddress);
    ASSERT_TRUE(client->ConnectThroughNat(42, ""));
    ASSERT_TRUE(PumpUntil([&] { return facilitator.inbox.size() == 2; }, take)) << reports.Text();
    EXPECT_EQ(facilitator.inbox[0].data[0], net::kIdNewIncomingConnection);
    facilitator.serverAddress = facilitator.inbox[0].sender;
    net::BitStream request(facilitator.inbox[1].data.data(), facilitator.inbox[1].data.size());
    uint8_t id = 0;
    uint64_t target = 0;
    ASSERT_TRUE(request.ReadU8(id) && request.ReadU64(target));
    EXPECT_EQ(id, net::kIdNatPunchRequest);
    EXPECT_EQ(target, 42u);

    auto send = [&](const net::BitStream& stream) {
        (void)facilitator.peer.Send(stream, net::kHighPriority, net::kReliableOrdered, 0, facilitator.serverAddress, false);
    };
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* report;
        const char* event;   // what scripts hear, or nothing
    };
    const Case cases[] = {
        {{69, 1, 2}, "Malformed NAT punchthrough result 69", nullptr},
        {{71, 0, 0, 0, 0, 0, 0, 0, 7}, "Connection to target 7 lost", "C OnFailedToConnect 71"},
        {{73, 0x00}, "Receiving NAT punchthrough attempt from target", nullptr},
        {{73}, "Receiving NAT punchthrough attempt from target", nullptr},
        {{73, 0x80}, "Initiating NAT punchthrough attempt to target", "C OnFailedToConnect 73"},
        {{74, 1}, "Unhandled message 74", nullptr},
        {{68, 1, 2, 3}, "Malformed NAT punchthrough introduction", nullptr},
    };
    for (const Case& c : cases)
    {
        reports.Clear();
        Events().clear();
        net::BitStream stream;
        for (uint8_t byte : c.bytes)
            stream.WriteU8(byte);
        send(stream);
        ASSERT_TRUE(PumpUntil([&] { return reports.Contains(c.report); })) << int(c.bytes[0]) << reports.Text();
        Pump(2);
        if (c.event != nullptr)
            EXPECT_TRUE(Heard(c.event)) << int(c.bytes[0]);
        else
            EXPECT_TRUE(Events().empty()) << int(c.bytes[0]);
    }
    EXPECT_FALSE(client->IsClient());

    // Another peer cannot speak for the facilitator: its results and introductions are not taken.
    RawPeer stranger;
    ASSERT_TRUE(stranger.peer.Start(2, 0));
    ASSERT_TRUE(StartServer());
    server->SetFacilitatorAddress(facilitatorAddress);
    ASSERT_TRUE(server->StartServerNat());
    ASSERT_TRUE(stranger.peer.ConnectTo("127.0.0.1", server->GetOwnAddress().port, nullptr, 0));
    ASSERT_TRUE(PumpUntil([&] { stranger.Take(); return !stranger.inbox.empty(); }, take));
    stranger.serverAddress = server->GetOwnAddress();
    reports.Clear();
    net::BitStream notConnected;
    notConnected.WriteU8(net::kIdNatTargetNotConnected);
    notConnected.WriteU64(5);
    (void)stranger.peer.Send(notConnected, net::kHighPriority, net::kReliableOrdered, 0, stranger.serverAddress, false);
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("Unhandled message 69"); }, take)) << reports.Text();
    net::BitStream introduction;
    introduction.WriteU8(net::kIdNatPunchIntroduction);
    introduction.WriteU32(~0x7f000001u);
    introduction.WriteU16(stranger.peer.OwnAddress().port);
    introduction.WriteU64(9);
    introduction.WriteU8(1);
    (void)stranger.peer.Send(introduction, net::kHighPriority, net::kReliableOrdered, 0, stranger.serverAddress, false);
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("Unhandled message 68"); }, take)) << reports.Text();
    EXPECT_FALSE(reports.Contains("NAT punchthrough to"));
}

TEST_F(NetworkLoopbackTest, AClientConnectsToTheFirstInternalAddressThatAnswersItsPing)
{
    ASSERT_TRUE(StartServer("secret"));
    Use(client);
    EXPECT_FALSE(client->ConnectInternally({"not an address"}, server->GetOwnAddress().port, "secret"));
    EXPECT_FALSE(client->IsWaitingForPong());
    ASSERT_TRUE(client->ConnectInternally({"not an address", "127.0.0.1"}, server->GetOwnAddress().port, "secret"));
    EXPECT_TRUE(client->IsWaitingForPong());
    ASSERT_TRUE(PumpUntil([&] { return client->IsClient() && server->GetPlayerCount() == 1; })) << reports.Text();
    EXPECT_FALSE(client->IsWaitingForPong());
    EXPECT_EQ(client->GetServerAddress(), server->GetOwnAddress());

    // Nothing answers at a port where no kit runs: the wait ends after five seconds and scripts hear -5.
    NetworkManager* other = Produce<NetworkManager>();
    Use(other);
    ASSERT_TRUE(other->ConnectInternally({"127.0.0.1"}, 9, ""));
    const uint64_t end = net::GetTimeMS() + 4500;
    while (net::GetTimeMS() < end)
    {
        other->NetworkUpdate();
        net::SleepMilliseconds(5);
    }
    EXPECT_TRUE(other->IsWaitingForPong());
    EXPECT_FALSE(Heard("C OnFailedToConnect -5"));
    const uint64_t limit = net::GetTimeMS() + 2000;
    while (other->IsWaitingForPong() && net::GetTimeMS() < limit)
    {
        other->NetworkUpdate();
        net::SleepMilliseconds(5);
    }
    EXPECT_FALSE(other->IsWaitingForPong());
    EXPECT_TRUE(Heard("C OnFailedToConnect -5"));
    EXPECT_TRUE(reports.Contains("Unable to connect internally to NAT target(s), no response."));
    other->Disconnect(0, true);
    Use(nullptr);
}

TEST_F(NetworkLoopbackTest, ChangingTheFacilitatorMovesALinkedServerToTheNewOne)
{
    net::FacilitatorService first, second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    const net::Address firstAddress = net::Address::FromIPv4(0x7f000001, first.Port());
    const net::Address secondAddress = net::Address::FromIPv4(0x7f000001, second.Port());
    auto update = [&] { first.Update(); second.Update(); };
    server->SetDebugLevel(1);
    ASSERT_TRUE(StartServer());
    server->SetFacilitatorAddress(firstAddress);
    ASSERT_TRUE(server->StartServerNat());
    ASSERT_TRUE(PumpUntil([&] { return server->GetPeer().IsLinked(firstAddress); }, update)) << reports.Text();

    reports.Clear();
    Use(server);
    server->ChangeFacilitator(secondAddress);
    EXPECT_EQ(server->GetFacilitatorAddress(), secondAddress);
    EXPECT_EQ(server->GetPreviousFacilitatorAddress(), firstAddress);
    ASSERT_TRUE(PumpUntil([&] { return reports.Contains("Connected to facilitator at " + secondAddress.ToString()); }, update))
        << reports.Text();
    Pump(5);
    EXPECT_FALSE(server->GetPeer().IsLinked(firstAddress));
    // Neither the old link's end nor the move is taken for a player leaving, nor for the facilitator lost.
    EXPECT_FALSE(reports.Contains("A client has disconnected"));
    EXPECT_FALSE(reports.Contains("reconnecting"));

    // A peer not linked to its facilitator only notes the new address.
    Use(client);
    client->ChangeFacilitator(firstAddress);
    EXPECT_EQ(client->GetFacilitatorAddress(), firstAddress);
    Pump(5);
    EXPECT_FALSE(client->GetPeer().IsRunning());
}
