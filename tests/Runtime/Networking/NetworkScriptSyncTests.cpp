// Scripts and the network: a network view observing a script (its OnSerializeNetworkView gets a managed bit
// stream whose pointer leads to the state packer of the message being packed or unpacked, and the message's
// info), and scripts' remote calls over loopback (a client calls an RPC method on the server's copy of a
// view's game object; the arguments are read by the method's parameter types; a call for one player is
// passed on by the server only). The managed engine classes are registered under one definition each.

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Net/NetBitStream.h"
#include "Runtime/Core/Memory/LinearBlockAllocator.h"
#include "Runtime/Networking/NetworkInternalCalls.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkStatePacker.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Networking/RemoteCalls.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/support/ScriptingSceneTest.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
class SyncObject : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(SyncObject)
};
class SyncComponent : public SyncObject
{
    DORVAN_CLASS(SyncComponent)
};
class SyncScriptBehaviour : public SyncComponent
{
    DORVAN_CLASS(SyncScriptBehaviour)
};
// VornaEngine.BitStream as the engine fills it: m_Ptr is the native packer while the call lasts.
class SyncBitStream : public dorvan::Object
{
    DORVAN_CLASS(SyncBitStream)
public:
    void* m_Ptr;
};
// VornaEngine.NetworkMessageInfo, laid out as the native record.
struct SyncMessageInfo
{
    DORVAN_CLASS(SyncMessageInfo)
public:
    double timestamp;
    int32_t sender;
    uint32_t levelPrefix;
    uint32_t id;
    uint32_t type;
};

NetworkStatePacker* PackerOf(SyncBitStream* stream) { return static_cast<NetworkStatePacker*>(stream->m_Ptr); }

// Keeps a health value and a counter in step; remembers what the last call saw.
class HealthSync : public SyncScriptBehaviour
{
    DORVAN_CLASS(HealthSync)
public:
    void OnSerializeNetworkView(SyncBitStream* stream, SyncMessageInfo info)
    {
        NetworkStatePacker* packer = PackerOf(stream);
        ++calls;
        seenViewID = info.id;
        if (packer == nullptr)
            return;
        writing = packer->IsWriting();
        packer->Serialize(health, 0.01f);
        packer->Serialize(count);
    }
    float health;
    int32_t count;
    int32_t calls;
    uint32_t seenViewID;
    bool writing;
};
// The one-parameter form.
class CountOnlySync : public SyncScriptBehaviour
{
    DORVAN_CLASS(CountOnlySync)
public:
    void OnSerializeNetworkView(SyncBitStream* stream)
    {
        if (NetworkStatePacker* packer = PackerOf(stream))
            packer->Serialize(count);
    }
    int32_t count;
};
class ThrowingSync : public SyncScriptBehaviour
{
    DORVAN_CLASS(ThrowingSync)
public:
    void OnSerializeNetworkView(SyncBitStream*, SyncMessageInfo)
    {
        dorvan::Raise<dorvan::ArgumentException>("the state broke");
    }
};

DORVAN_DEFINE_CLASS(SyncObject, "VornaEngine", "Object", "VornaEngine", dorvan::Object) {}
DORVAN_DEFINE_CLASS(SyncComponent, "VornaEngine", "Component", "VornaEngine", SyncObject) {}
DORVAN_DEFINE_CLASS(SyncScriptBehaviour, "VornaEngine", "ScriptBehaviour", "VornaEngine", SyncComponent) {}
DORVAN_DEFINE_CLASS(SyncBitStream, "VornaEngine", "BitStream", "VornaEngine", dorvan::Object)
{
    c.Field("m_Ptr", &SyncBitStream::m_Ptr, dorvan::kFieldPrivate);
}
DORVAN_DEFINE_VALUE_TYPE(SyncMessageInfo, "VornaEngine", "NetworkMessageInfo", "VornaEngine")
{
    c.Field("timestamp", &SyncMessageInfo::timestamp);
    c.Field("sender", &SyncMessageInfo::sender);
    c.Field("levelPrefix", &SyncMessageInfo::levelPrefix);
    c.Field("id", &SyncMessageInfo::id);
    c.Field("type", &SyncMessageInfo::type);
}
DORVAN_DEFINE_CLASS(HealthSync, "Game", "HealthSync", "Game", SyncScriptBehaviour)
{
    c.Field("health", &HealthSync::health);
    c.Field("count", &HealthSync::count);
    c.Method<&HealthSync::OnSerializeNetworkView>("OnSerializeNetworkView");
}
DORVAN_DEFINE_CLASS(CountOnlySync, "Game", "CountOnlySync", "Game", SyncScriptBehaviour)
{
    c.Field("count", &CountOnlySync::count);
    c.Method<&CountOnlySync::OnSerializeNetworkView>("OnSerializeNetworkView");
}
DORVAN_DEFINE_CLASS(ThrowingSync, "Game", "ThrowingSync", "Game", SyncScriptBehaviour)
{
    c.Method<&ThrowingSync::OnSerializeNetworkView>("OnSerializeNetworkView");
}

class NetworkScriptSyncTest : public ScriptingSceneTest
{
protected:
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        network = Install<NetworkManager>(kNetworkManager);
    }
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&SyncObject::StaticClass, &SyncComponent::StaticClass, &SyncScriptBehaviour::StaticClass,
                                 &SyncBitStream::StaticClass, &SyncMessageInfo::StaticClass, &HealthSync::StaticClass,
                                 &CountOnlySync::StaticClass, &ThrowingSync::StaticClass});
    }
    void RegisterFixtureClasses() override { RegisterNetworkingClasses(); }

    // A game object with a script of the class and a view observing it, in delta mode.
    template<class T>
    NetworkView& ViewOnScript(T** script, uint32_t viewID)
    {
        GameObject* gameObject = nullptr;
        ScriptBehaviour* behaviour = AddScript(dorvan::ClassOf<T>(), &gameObject);
        *script = static_cast<T*>(behaviour->GetInstance());
        NetworkView* view = Produce<NetworkView>();
        gameObject->AddComponentInternal(view);
        view->SetObserved(behaviour);
        view->SetStateSynchronization(NetworkView::kReliableDeltaCompressed);
        NetworkViewID id;
        id.SetAllocatedID(viewID);
        view->SetViewID(id);
        return *view;
    }
    // Skips the timestamp, message identifier and view ID that Pack writes ahead of the state.
    static void SkipHeader(net::BitStream& stream)
    {
        uint8_t byte = 0;
        uint64_t time = 0;
        NetworkViewID viewID;
        ASSERT_TRUE(stream.ReadU8(byte));
        ASSERT_EQ(byte, ID_TIMESTAMP);
        ASSERT_TRUE(stream.ReadU64(time));
        ASSERT_TRUE(stream.ReadU8(byte));
        ASSERT_TRUE(viewID.Read(stream));
    }

    NetworkManager* network = nullptr;
};

// The script writes through the managed stream on one side and reads on the other; the info carries the
// view's ID; a delta with nothing changed is not worth sending; the stream's pointer is cleared after the call.
TEST_F(NetworkScriptSyncTest, ScriptStateTravelsThroughTheManagedStream)
{
    HealthSync* writer = nullptr;
    HealthSync* reader = nullptr;
    NetworkView& source = ViewOnScript(&writer, 7);
    NetworkView& target = ViewOnScript(&reader, 8);
    writer->health = 42.5f;
    writer->count = -3;

    net::BitStream full;
    std::vector<uint8_t> sentState;
    ASSERT_TRUE(source.Pack(full, &sentState, nullptr, 0, ID_VIEW_STATE_FULL));
    EXPECT_EQ(writer->calls, 1);
    EXPECT_TRUE(writer->writing);
    EXPECT_EQ(writer->seenViewID, 7u);

    SkipHeader(full);
    NetworkMessageInfo info;
    info.sender = 0;
    info.viewID = target.GetViewID();
    target.Unpack(full, info, ID_VIEW_STATE_FULL);
    EXPECT_EQ(reader->calls, 1);
    EXPECT_FALSE(reader->writing);
    EXPECT_EQ(reader->seenViewID, 8u);
    EXPECT_FLOAT_EQ(reader->health, 42.5f);
    EXPECT_EQ(reader->count, -3);

    net::BitStream unchanged;
    std::vector<uint8_t> nextState;
    EXPECT_FALSE(source.Pack(unchanged, &nextState, sentState.data(), sentState.size(), ID_VIEW_STATE));

    writer->count = 9;
    net::BitStream update;
    ASSERT_TRUE(source.Pack(update, &nextState, sentState.data(), sentState.size(), ID_VIEW_STATE));
    SkipHeader(update);
    target.Unpack(update, info, ID_VIEW_STATE);
    EXPECT_EQ(reader->count, 9);
    EXPECT_FLOAT_EQ(reader->health, 42.5f);
    EXPECT_EQ(reader->calls, 2);
    EXPECT_TRUE(Reports().Text().find("truncated") == std::string::npos) << Reports().Text();
}

// The one-parameter form is called too; a throwing script is logged, nothing is sent and nothing breaks.
TEST_F(NetworkScriptSyncTest, OneParameterFormAndThrowingScript)
{
    CountOnlySync* writer = nullptr;
    CountOnlySync* reader = nullptr;
    NetworkView& source = ViewOnScript(&writer, 3);
    NetworkView& target = ViewOnScript(&reader, 4);
    writer->count = 1234;
    net::BitStream stream;
    std::vector<uint8_t> state;
    ASSERT_TRUE(source.Pack(stream, &state, nullptr, 0, ID_VIEW_STATE_FULL));
    SkipHeader(stream);
    NetworkMessageInfo info;
    target.Unpack(stream, info, ID_VIEW_STATE_FULL);
    EXPECT_EQ(reader->count, 1234);

    ThrowingSync* thrower = nullptr;
    NetworkView& broken = ViewOnScript(&thrower, 5);
    Reports().Clear();
    net::BitStream nothing;
    std::vector<uint8_t> brokenState;
    EXPECT_FALSE(broken.Pack(nothing, &brokenState, nullptr, 0, ID_VIEW_STATE_FULL));
    EXPECT_EQ(Reports().Lines().size(), 1u) << Reports().Text();  // the exception, logged once
}
}  // namespace

namespace
{
class RpcAttribute : public dorvan::Object
{
    DORVAN_CLASS(RpcAttribute)
};
struct RpcVector3
{
    DORVAN_CLASS(RpcVector3)
public:
    float x, y, z;
};
struct RpcQuaternion
{
    DORVAN_CLASS(RpcQuaternion)
public:
    float x, y, z, w;
};

// What the calls saw, shared by every script instance.
struct Seen
{
    int greets = 0;
    int throwerGreets = 0;
    int32_t number = 0;
    float amount = 0;
    bool flag = false;
    std::string text;
    bool textWasNull = false;
    RpcVector3 place{};
    SyncMessageInfo info{};
    std::vector<int32_t> counts;
    int names = 0;
    int weighs = 0;
    int instantiations = 0;
    SyncMessageInfo instantiateInfo{};
};
Seen& Calls()
{
    static Seen seen;
    return seen;
}

std::string Narrow(dorvan::String* text)
{
    std::string result;
    if (text != nullptr)
        for (int32_t i = 0; i < text->Length(); ++i)
            result.push_back(static_cast<char>(text->Chars()[i]));
    return result;
}

class Farmer : public SyncScriptBehaviour
{
    DORVAN_CLASS(Farmer)
public:
    void Greet() { ++Calls().greets; }
    void Trade(int32_t number, float amount, bool flag, dorvan::String* text, RpcVector3 place, SyncMessageInfo info)
    {
        Calls().number = number;
        Calls().amount = amount;
        Calls().flag = flag;
        Calls().text = Narrow(text);
        Calls().textWasNull = text == nullptr;
        Calls().place = place;
        Calls().info = info;
    }
    void Count(dorvan::Array<int32_t>* values)
    {
        Calls().counts.assign(values->begin(), values->end());
    }
    void Name(dorvan::Array<dorvan::String*>*) { ++Calls().names; }
    void Weigh(uint8_t) { ++Calls().weighs; }
    void Plain() {}
};
// Hears that it was made by a network instantiation.
class Seedling : public SyncScriptBehaviour
{
    DORVAN_CLASS(Seedling)
public:
    void OnNetworkInstantiate(SyncMessageInfo info)
    {
        ++Calls().instantiations;
        Calls().instantiateInfo = info;
    }
};
// Also answers Greet, but throws.
class Grumbler : public SyncScriptBehaviour
{
    DORVAN_CLASS(Grumbler)
public:
    void Greet()
    {
        ++Calls().throwerGreets;
        dorvan::Raise<dorvan::ArgumentException>("not today");
    }
};

DORVAN_DEFINE_CLASS(RpcAttribute, "VornaEngine", "RPC", "VornaEngine", dorvan::Object) {}
DORVAN_DEFINE_VALUE_TYPE(RpcVector3, "VornaEngine", "Vector3", "VornaEngine")
{
    c.Field("x", &RpcVector3::x);
    c.Field("y", &RpcVector3::y);
    c.Field("z", &RpcVector3::z);
}
DORVAN_DEFINE_VALUE_TYPE(RpcQuaternion, "VornaEngine", "Quaternion", "VornaEngine")
{
    c.Field("x", &RpcQuaternion::x);
    c.Field("y", &RpcQuaternion::y);
    c.Field("z", &RpcQuaternion::z);
    c.Field("w", &RpcQuaternion::w);
}
DORVAN_DEFINE_CLASS(Farmer, "Game", "Farmer", "Game", SyncScriptBehaviour)
{
    c.Method<&Farmer::Greet>("Greet").Attribute<RpcAttribute>();
    c.Method<&Farmer::Trade>("Trade").Attribute<RpcAttribute>();
    c.Method<&Farmer::Count>("Count").Attribute<RpcAttribute>();
    c.Method<&Farmer::Name>("Name").Attribute<RpcAttribute>();
    c.Method<&Farmer::Weigh>("Weigh").Attribute<RpcAttribute>();
    c.Method<&Farmer::Plain>("Plain");
}
DORVAN_DEFINE_CLASS(Seedling, "Game", "Seedling", "Game", SyncScriptBehaviour)
{
    c.Method<&Seedling::OnNetworkInstantiate>("OnNetworkInstantiate");
}
DORVAN_DEFINE_CLASS(Grumbler, "Game", "Grumbler", "Game", SyncScriptBehaviour)
{
    c.Method<&Grumbler::Greet>("Greet").Attribute<RpcAttribute>();
}

class NetworkRemoteCallTest : public ScriptingSceneTest
{
protected:
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        Calls() = Seen();
        server = Install<NetworkManager>(kNetworkManager);
        client = Produce<NetworkManager>();
    }
    void TearDown() override
    {
        for (NetworkManager* manager : {server, client})
        {
            SetManagerInContext(kNetworkManager, manager);
            manager->Disconnect(0, true);
        }
        ScriptingSceneTest::TearDown();
    }
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&RpcAttribute::StaticClass, &SyncObject::StaticClass, &SyncComponent::StaticClass,
                                 &SyncScriptBehaviour::StaticClass, &RpcVector3::StaticClass, &RpcQuaternion::StaticClass,
                                 &SyncMessageInfo::StaticClass, &Farmer::StaticClass, &Grumbler::StaticClass,
                                 &Seedling::StaticClass});
    }
    void RegisterFixtureClasses() override { RegisterNetworkingClasses(); }

    void Use(NetworkManager* manager) { SetManagerInContext(kNetworkManager, manager); }
    bool PumpUntil(const std::function<bool()>& done)
    {
        const uint64_t end = net::GetTimeMS() + 3000;
        while (net::GetTimeMS() < end)
        {
            for (NetworkManager* manager : {server, client})
            {
                Use(manager);
                manager->NetworkUpdate();
            }
            if (done())
                return true;
            net::SleepMilliseconds(1);
        }
        return false;
    }
    bool Connect()
    {
        Use(server);
        if (!server->InitializeServer(4, 0))
            return false;
        Use(client);
        if (client->Connect("127.0.0.1", server->GetOwnAddress().port, "") != 0)
            return false;
        return PumpUntil([&] { return client->IsClient() && server->GetPlayerCount() == 1; });
    }
    // A game object with the scripts (in order) and a view with the ID, made for the manager.
    GameObject& Holder(NetworkManager* owner, std::initializer_list<ScriptingClassPtr> scripts, uint32_t viewID)
    {
        Use(owner);
        GameObject* gameObject = nullptr;
        for (ScriptingClassPtr klass : scripts)
        {
            if (gameObject == nullptr)
                AddScript(klass, &gameObject);
            else
            {
                ScriptBehaviour* behaviour = Produce<ScriptBehaviour>();
                behaviour->SetScript(manager->FindScriptAssetForClass(klass) != nullptr
                                         ? manager->FindScriptAssetForClass(klass)->GetInstanceID()
                                         : CreateScriptAssetForClass(klass)->GetInstanceID(),
                                     nullptr);
                gameObject->AddComponentInternal(behaviour);
            }
        }
        NetworkView* view = Produce<NetworkView>();
        gameObject->AddComponentInternal(view);
        NetworkViewID id;
        id.SetAllocatedID(viewID);
        view->SetViewID(id);
        return *gameObject;
    }
    static net::BitStream Header(uint32_t viewID, uint8_t mode)
    {
        net::BitStream stream;
        NetworkViewID id;
        id.SetAllocatedID(viewID);
        id.Write(stream);
        stream.WriteBits(&mode, 3, true);
        return stream;
    }
    void CallServer(const char* name, const net::BitStream& payload, uint64_t timestamp = 5000)
    {
        Use(client);
        ASSERT_TRUE(client->GetPeer().Call(name, payload, net::kHighPriority, net::kReliableOrdered, 0,
                                           client->GetServerAddress(), false, timestamp));
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
};
}  // namespace

// Every argument kind arrives by the method's parameter types, the message info is filled locally, and an
// int[] of 3 reads 32 + 96 bits.
TEST_F(NetworkRemoteCallTest, ArgumentsArriveByTheMethodsParameterTypes)
{
    ASSERT_TRUE(Connect());
    Holder(server, {dorvan::ClassOf<Farmer>()}, 7);

    CallServer("Greet", Header(7, 0));
    ASSERT_TRUE(PumpUntil([] { return Calls().greets == 1; }));

    net::BitStream trade = Header(7, 0);
    trade.WriteI32(-42);
    trade.WriteFloat(2.5f);
    trade.WriteBit(true);
    WriteRPCString(trade, "wheat");
    for (float value : {1.0f, 2.0f, 3.0f})
        trade.WriteFloat(value);
    CallServer("Trade", trade, 7250);
    ASSERT_TRUE(PumpUntil([] { return !Calls().text.empty(); })) << Reports().Text();
    EXPECT_EQ(Calls().number, -42);
    EXPECT_EQ(Calls().amount, 2.5f);
    EXPECT_TRUE(Calls().flag);
    EXPECT_EQ(Calls().text, "wheat");
    EXPECT_EQ(Calls().place.y, 2.0f);
    EXPECT_EQ(Calls().info.timestamp, 7.25);
    EXPECT_EQ(Calls().info.sender, 1);
    EXPECT_EQ(Calls().info.id, 7u);

    net::BitStream count = Header(7, 0);
    const size_t headerBits = count.NumberOfBits();
    const int32_t values[3] = {4, -5, 6};
    count.WriteI32(3);
    count.WriteBytes(values, sizeof values);
    EXPECT_EQ(count.NumberOfBits() - headerBits, 128u);
    CallServer("Count", count);
    ASSERT_TRUE(PumpUntil([] { return Calls().counts.size() == 3; }));
    EXPECT_EQ(Calls().counts, (std::vector<int32_t>{4, -5, 6}));
}

// Failures: a string[] parameter, a single byte parameter (a byte travels only inside a byte array), an
// array count past the message and an unknown view are reported and nothing runs; of two scripts with the
// method, the second runs when the first throws.
TEST_F(NetworkRemoteCallTest, FailuresAreReportedAndTheNextScriptIsTried)
{
    ASSERT_TRUE(Connect());
    Holder(server, {dorvan::ClassOf<Farmer>()}, 7);
    Holder(server, {dorvan::ClassOf<Grumbler>(), dorvan::ClassOf<Farmer>()}, 8);

    net::BitStream names = Header(7, 0);
    names.WriteI32(0);
    CallServer("Name", names);
    ASSERT_TRUE(PumpUntil([&] { return Reports().Text().find("parameters didn't match") != std::string::npos; }));
    EXPECT_EQ(Calls().names, 0);

    Reports().Clear();
    net::BitStream weight = Header(7, 0);
    weight.WriteU8(9);
    CallServer("Weigh", weight);
    ASSERT_TRUE(PumpUntil([&] { return Reports().Text().find("parameters didn't match") != std::string::npos; }));
    EXPECT_EQ(Calls().weighs, 0);

    Reports().Clear();
    net::BitStream tooMany = Header(7, 0);
    tooMany.WriteI32(1000);
    tooMany.WriteI32(1);
    CallServer("Count", tooMany);
    ASSERT_TRUE(PumpUntil([&] { return Reports().Text().find("parameters didn't match") != std::string::npos; }));
    EXPECT_TRUE(Calls().counts.empty());

    Reports().Clear();
    CallServer("Greet", Header(99, 0));
    ASSERT_TRUE(PumpUntil([&] { return Reports().Text().find("doesn't exist") != std::string::npos; }));

    Reports().Clear();
    CallServer("Greet", Header(8, 0));
    ASSERT_TRUE(PumpUntil([] { return Calls().greets == 1; }));
    EXPECT_EQ(Calls().throwerGreets, 1);
}

// A call for one player with the relay flag goes through the server to that player with the flag cleared
// and the rest as it came, and is not invoked on the server; the player's script hears the server as the
// sender (the peer it came from); a client refuses to relay.
TEST_F(NetworkRemoteCallTest, ACallForOnePlayerIsRelayedOnlyByTheServer)
{
    ASSERT_TRUE(Connect());
    Holder(server, {dorvan::ClassOf<Farmer>()}, 7);
    std::vector<std::vector<uint8_t>> forwarded;
    // What reaches the client is recorded by the kit in place of the generic receiver.
    Use(client);
    client->GetPeer().RegisterCall("Greet", [&forwarded](const uint8_t* data, size_t bits, const net::Address&,
                                                        const std::string&, uint64_t) {
        forwarded.emplace_back(data, data + (bits + 7) / 8);
        forwarded.back().push_back(static_cast<uint8_t>(bits));
    });
    // A client asks the server to pass Greet on to player 1 (itself, the only other player).
    net::BitStream relay = Header(7, 3);
    relay.WriteBit(true);
    relay.WriteI32(1);
    CallServer("Greet", relay);
    ASSERT_TRUE(PumpUntil([&] { return !forwarded.empty(); }));
    EXPECT_EQ(Calls().greets, 0) << "not invoked on the server";
    // The forwarded payload: the packed view ID (16 bits here), mode 3 and a cleared relay flag: 20 bits.
    EXPECT_EQ(forwarded[0].back(), 20u);
    net::BitStream copy;
    copy.WriteBits(forwarded[0].data(), 20, false);
    NetworkViewID id;
    ASSERT_TRUE(id.Read(copy));
    EXPECT_EQ(id.id, 7u);
    uint8_t mode = 0;
    bool flag = true;
    ASSERT_TRUE(copy.ReadBits(&mode, 3, true));
    ASSERT_TRUE(copy.ReadBit(flag));
    EXPECT_EQ(mode, 3);
    EXPECT_FALSE(flag);
    EXPECT_EQ(copy.UnreadBits(), 0u);

    // On the client, a passed-on call gives the script the server's player ID as the sender.
    Holder(client, {dorvan::ClassOf<Farmer>()}, 9);
    Use(client);
    RegisterKnownRPCNames(client->GetPeer());  // the generic receiver again, in place of the recorder
    net::BitStream trade = Header(9, 3);
    trade.WriteBit(false);
    trade.WriteI32(8);
    trade.WriteFloat(1.0f);
    trade.WriteBit(false);
    WriteRPCString(trade, "oats");
    for (float value : {0.0f, 0.0f, 0.0f})
        trade.WriteFloat(value);
    Use(server);
    ASSERT_TRUE(server->GetPeer().Call("Trade", trade, net::kHighPriority, net::kReliableOrdered, 0,
                                       server->GetPlayers()[0].address, false, 1000));
    ASSERT_TRUE(PumpUntil([] { return Calls().text == "oats"; })) << Reports().Text();
    EXPECT_EQ(Calls().info.sender, 0);
    EXPECT_EQ(Calls().number, 8);

    // The client does not relay what the server asks it to.
    net::BitStream back = Header(9, 3);
    back.WriteBit(true);
    back.WriteI32(0);
    ASSERT_TRUE(server->GetPeer().Call("Greet", back, net::kHighPriority, net::kReliableOrdered, 0, server->GetPlayers()[0].address,
                                       false, 1000));
    ASSERT_TRUE(PumpUntil([&] { return Reports().Text().find("only the server relays") != std::string::npos; }));
    EXPECT_EQ(Calls().greets, 0);
}

// A network instantiation tells the clone's scripts through OnNetworkInstantiate, with the call's time in
// seconds and the sender; the prefab's own script hears nothing.
TEST_F(NetworkRemoteCallTest, InstantiatedScriptsHearOnNetworkInstantiate)
{
    GameObject& prefab = Holder(server, {dorvan::ClassOf<Seedling>()}, 3);
    GUID asset;
    asset.data[1] = 5;
    server->GetAssetToPrefab()[asset] = PPtr<GameObject>(&prefab);
    net::BitStream payload;
    payload.WriteI32(0);
    for (uint32_t word : asset.data)
        payload.WriteU32(word);
    payload.WriteU8(255);
    for (float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        payload.WriteFloat(value);
    payload.WriteI32(1);
    NetworkViewID id;
    id.SetAllocatedID(12);
    id.Write(payload);
    Use(server);
    GameObject* clone = server->NetworkInstantiate(payload, net::Address::FromIPv4(0x7f000001, 9), 4500);
    ASSERT_NE(clone, nullptr) << Reports().Text();
    EXPECT_EQ(static_cast<NetworkView*>(clone->FindComponentDerivedFrom(NetworkView::kClassID))->GetViewID(), id);
    EXPECT_EQ(Calls().instantiations, 1) << Reports().Text();
    EXPECT_EQ(Calls().instantiateInfo.timestamp, 4.5);
    EXPECT_EQ(Calls().instantiateInfo.sender, -1);  // not a player of this peer
}

namespace
{
// A script call's managed arguments (value types boxed) in their wire form.
net::BitStream ManagedArguments(std::initializer_list<dorvan::Object*> values)
{
    auto* arguments = dorvan::NewArrayOf<dorvan::Object*>(values.size());
    size_t at = 0;
    for (dorvan::Object* value : values)
        arguments->Data()[at++] = value;
    net::BitStream stream;
    EXPECT_TRUE(WriteRPCArguments(stream, reinterpret_cast<ScriptingArrayPtr>(arguments)));
    return stream;
}
NetworkView& ViewOf(GameObject& gameObject)
{
    return *static_cast<NetworkView*>(gameObject.FindComponentDerivedFrom(NetworkView::kClassID));
}
}  // namespace

// The sending side: each mode reaches the peers it names (the server only, the others, all with this one
// at once, buffered), the managed arguments travel by their types, and a call for one player goes straight
// from the server, through the server from a client, or runs here when the player is this peer.
TEST_F(NetworkRemoteCallTest, ScriptCallsAreSentByModeWithTheirManagedArguments)
{
    GameObject& onServer = Holder(server, {dorvan::ClassOf<Farmer>()}, 7);
    GameObject& onClient = Holder(client, {dorvan::ClassOf<Farmer>()}, 7);
    Use(client);
    EXPECT_FALSE(SendRPC(ViewOf(onClient), "Greet", 0, net::BitStream()));
    EXPECT_NE(Reports().Text().find("no connection was started"), std::string::npos);
    ASSERT_TRUE(Connect());
    RegisterKnownRPCNames(client->GetPeer());  // the client was made before the scripts' names were known
    const net::BitStream none;
    // Lets anything in flight arrive.
    auto settle = [&] { PumpUntil([end = net::GetTimeMS() + 200] { return net::GetTimeMS() >= end; }); };

    // Mode 0 from the client: the server runs it, the client does not.
    Use(client);
    ASSERT_TRUE(SendRPC(ViewOf(onClient), "Greet", 0, none));
    ASSERT_TRUE(PumpUntil([] { return Calls().greets == 1; }));
    // Mode 2: here at once, then on the server.
    Use(client);
    ASSERT_TRUE(SendRPC(ViewOf(onClient), "Greet", 2, none));
    EXPECT_EQ(Calls().greets, 2);
    ASSERT_TRUE(PumpUntil([] { return Calls().greets == 3; }));
    // Mode 5 (others, buffered): the server runs it and keeps it as player 1's.
    Use(client);
    ASSERT_TRUE(SendRPC(ViewOf(onClient), "Greet", 5, none));
    ASSERT_TRUE(PumpUntil([] { return Calls().greets == 4; }));
    ASSERT_EQ(server->GetBufferedRemoteCalls().size(), 1u);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[0].name, "Greet");
    EXPECT_EQ(server->GetBufferedRemoteCalls()[0].playerID, 1);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[0].view.id, 7u);
    // Mode 6 from the server: here at once, on the client, and buffered as the server's.
    Use(server);
    ASSERT_TRUE(SendRPC(ViewOf(onServer), "Greet", 6, none));
    EXPECT_EQ(Calls().greets, 5);
    ASSERT_TRUE(PumpUntil([] { return Calls().greets == 6; }));
    ASSERT_EQ(server->GetBufferedRemoteCalls().size(), 2u);
    EXPECT_EQ(server->GetBufferedRemoteCalls()[1].playerID, 0);
    settle();
    EXPECT_EQ(Calls().greets, 6);

    // Every argument kind from managed values; the server hears player 1 at the client's time.
    Use(client);
    auto* counts = dorvan::NewArrayOf<int32_t>(3);
    counts->Data()[0] = 4;
    counts->Data()[1] = -5;
    counts->Data()[2] = 6;
    ASSERT_TRUE(SendRPC(ViewOf(onClient), "Trade", 0,
                        ManagedArguments({dorvan::BoxValue<int32_t>(-42), dorvan::BoxValue<float>(2.5f),
                                          dorvan::BoxValue<bool>(true), dorvan::NewStringUtf8("wheat"),
                                          dorvan::BoxValue(RpcVector3{1.0f, 2.0f, 3.0f})})));
    ASSERT_TRUE(SendRPC(ViewOf(onClient), "Count", 0, ManagedArguments({counts})));
    ASSERT_TRUE(PumpUntil([] { return Calls().counts.size() == 3; })) << Reports().Text();
    EXPECT_EQ(Calls().number, -42);
    EXPECT_EQ(Calls().amount, 2.5f);
    EXPECT_TRUE(Calls().flag);
    EXPECT_EQ(Calls().text, "wheat");
    EXPECT_EQ(Calls().place.z, 3.0f);
    EXPECT_EQ(Calls().info.sender, 1);
    EXPECT_EQ(Calls().info.id, 7u);
    EXPECT_EQ(Calls().counts, (std::vector<int32_t>{4, -5, 6}));

    // Arguments that cannot be sent: null, an array of strings, and a single byte.
    Reports().Clear();
    net::BitStream refused;
    auto* nulls = dorvan::NewArrayOf<dorvan::Object*>(1);
    EXPECT_FALSE(WriteRPCArguments(refused, reinterpret_cast<ScriptingArrayPtr>(nulls)));
    EXPECT_NE(Reports().Text().find("is null"), std::string::npos);
    auto* wrapped = dorvan::NewArrayOf<dorvan::Object*>(1);
    wrapped->Data()[0] = dorvan::NewArrayOf<dorvan::String*>(1);
    EXPECT_FALSE(WriteRPCArguments(refused, reinterpret_cast<ScriptingArrayPtr>(wrapped)));
    EXPECT_NE(Reports().Text().find("unsupported type"), std::string::npos);
    Reports().Clear();
    wrapped->Data()[0] = dorvan::BoxValue<uint8_t>(9);
    EXPECT_FALSE(WriteRPCArguments(refused, reinterpret_cast<ScriptingArrayPtr>(wrapped)));
    EXPECT_NE(Reports().Text().find("unsupported type"), std::string::npos);

    // One player: the client to the server, the server to the client (naming itself), the client to itself.
    Calls() = Seen();
    Use(client);
    ASSERT_TRUE(SendRPCToPlayer(ViewOf(onClient), "Greet", 0, none));
    ASSERT_TRUE(PumpUntil([] { return Calls().greets == 1; }));
    Use(server);
    ASSERT_TRUE(SendRPCToPlayer(ViewOf(onServer), "Trade", 1,
                                ManagedArguments({dorvan::BoxValue<int32_t>(8), dorvan::BoxValue<float>(1.0f),
                                                  dorvan::BoxValue<bool>(false), dorvan::NewStringUtf8("oats"),
                                                  dorvan::BoxValue(RpcVector3{0.0f, 0.0f, 0.0f})})));
    ASSERT_TRUE(PumpUntil([] { return Calls().text == "oats"; })) << Reports().Text();
    EXPECT_EQ(Calls().info.sender, 0);
    Use(client);
    ASSERT_TRUE(SendRPCToPlayer(ViewOf(onClient), "Greet", 1, none));
    EXPECT_EQ(Calls().greets, 2);
    // A client's call for a player who is not there goes through the server, which reports it.
    Reports().Clear();
    ASSERT_TRUE(SendRPCToPlayer(ViewOf(onClient), "Greet", 5, none));
    ASSERT_TRUE(PumpUntil([&] { return Reports().Text().find("player 5 is not connected") != std::string::npos; }));
    settle();
    EXPECT_EQ(Calls().greets, 2);
    // The server refuses a player it does not have.
    Use(server);
    EXPECT_FALSE(SendRPCToPlayer(ViewOf(onServer), "Greet", 9, none));
}

// What the managed Network and NetworkView classes call: a view's remote calls with a managed argument
// array (by mode, and to one player), Network.Destroy by view ID and Network.Instantiate of an unknown prefab.
TEST_F(NetworkRemoteCallTest, ManagedCallsSendThroughTheNetworkManager)
{
    RegisterInternalCalls(kNetworkInternalCalls);
    dorvan::InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr, int32_t, ScriptingArrayPtr)> rpc(
        "VornaEngine.NetworkView::Internal_RPC");
    dorvan::InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr, int32_t, ScriptingArrayPtr)> rpcToPlayer(
        "VornaEngine.NetworkView::Internal_RPC_Target");
    dorvan::InternalCall<void(const NetworkViewID*)> destroy("VornaEngine.Network::INTERNAL_CALL_Destroy");
    dorvan::InternalCall<ScriptingObjectPtr(ScriptingObjectPtr, const Vector3f*, const Quaternionf*, int32_t)>
        instantiate("VornaEngine.Network::INTERNAL_CALL_Instantiate");

    GameObject& onServer = Holder(server, {dorvan::ClassOf<Farmer>()}, 7);
    GameObject& onClient = Holder(client, {dorvan::ClassOf<Farmer>()}, 7);
    ASSERT_TRUE(Connect());
    RegisterKnownRPCNames(client->GetPeer());
    ScriptingObjectPtr clientView = GetOrCreateScriptingWrapper(&ViewOf(onClient));
    ScriptingObjectPtr serverView = GetOrCreateScriptingWrapper(&ViewOf(onServer));
    ASSERT_NE(clientView, nullptr);

    // Mode 0 with no arguments, then mode 2 with managed ones: here at once and on the server.
    Use(client);
    rpc(clientView, dorvan::NewStringUtf8("Greet"), 0, nullptr);
    ASSERT_TRUE(PumpUntil([] { return Calls().greets == 1; })) << Reports().Text();
    auto* arguments = dorvan::NewArrayOf<dorvan::Object*>(5);
    arguments->Data()[0] = dorvan::BoxValue<int32_t>(11);
    arguments->Data()[1] = dorvan::BoxValue<float>(0.5f);
    arguments->Data()[2] = dorvan::BoxValue<bool>(true);
    arguments->Data()[3] = dorvan::NewStringUtf8("barley");
    arguments->Data()[4] = dorvan::BoxValue(RpcVector3{4.0f, 5.0f, 6.0f});
    Use(client);
    rpc(clientView, dorvan::NewStringUtf8("Trade"), 2, reinterpret_cast<ScriptingArrayPtr>(arguments));
    EXPECT_EQ(Calls().text, "barley");
    Calls().text.clear();
    ASSERT_TRUE(PumpUntil([] { return Calls().text == "barley"; })) << Reports().Text();
    EXPECT_EQ(Calls().number, 11);
    EXPECT_EQ(Calls().info.sender, 1);

    // The server to player 1 only.
    Use(server);
    arguments->Data()[3] = dorvan::NewStringUtf8("rye");
    rpcToPlayer(serverView, dorvan::NewStringUtf8("Trade"), 1, reinterpret_cast<ScriptingArrayPtr>(arguments));
    ASSERT_TRUE(PumpUntil([] { return Calls().text == "rye"; })) << Reports().Text();
    EXPECT_EQ(Calls().info.sender, 0);

    // Refusals: a bad mode and an argument that cannot be sent are reported and nothing goes out; a null
    // name or view is a managed exception.
    Reports().Clear();
    Use(client);
    const int greets = Calls().greets;
    rpc(clientView, dorvan::NewStringUtf8("Greet"), 3, nullptr);
    EXPECT_NE(Reports().Text().find("invalid mode 3"), std::string::npos) << Reports().Text();
    auto* nulls = dorvan::NewArrayOf<dorvan::Object*>(1);
    rpc(clientView, dorvan::NewStringUtf8("Greet"), 0, reinterpret_cast<ScriptingArrayPtr>(nulls));
    EXPECT_NE(Reports().Text().find("is null"), std::string::npos);
    EXPECT_THROW(rpc(clientView, nullptr, 0, nullptr), dorvan::ManagedThrow);
    EXPECT_THROW(rpcToPlayer(nullptr, dorvan::NewStringUtf8("Greet"), 0, nullptr), dorvan::ManagedThrow);
    PumpUntil([end = net::GetTimeMS() + 200] { return net::GetTimeMS() >= end; });
    EXPECT_EQ(Calls().greets, greets);

    // Instantiating something that is no registered prefab makes nothing.
    Reports().Clear();
    Use(server);
    const Vector3f position(1.0f, 2.0f, 3.0f);
    const Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(instantiate(serverView, &position, &rotation, 0), nullptr);
    EXPECT_FALSE(Reports().Text().empty());

    // The server's destroy of the view reaches the client.
    const NetworkViewID viewID = ViewOf(onServer).GetViewID();
    NetworkView& clientCopy = ViewOf(onClient);
    Use(server);
    destroy(&viewID);
    ASSERT_TRUE(PumpUntil([&] { return !clientCopy.GetEnabled(); })) << Reports().Text();
}
