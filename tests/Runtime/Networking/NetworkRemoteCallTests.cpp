// Scripts' remote calls over loopback: a client calls an RPC method on the server's copy of a view's game
// object; the arguments are read by the method's parameter types; a call for one player is passed on by the
// server only.

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Net/NetBitStream.h"
#include "Runtime/Networking/LinearBlockAllocator.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Networking/RemoteCalls.h"
#include "tests/support/ScriptingSceneTest.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
class RpcAttribute : public dorvan::Object
{
    DORVAN_CLASS(RpcAttribute)
};
class RpcObject : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(RpcObject)
};
class RpcComponent : public RpcObject
{
    DORVAN_CLASS(RpcComponent)
};
class RpcScriptBehaviour : public RpcComponent
{
    DORVAN_CLASS(RpcScriptBehaviour)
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
struct RpcMessageInfo
{
    DORVAN_CLASS(RpcMessageInfo)
public:
    double timestamp;
    int32_t sender;
    uint32_t levelPrefix;
    uint32_t id;
    uint32_t type;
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
    RpcMessageInfo info{};
    std::vector<int32_t> counts;
    int names = 0;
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

class Farmer : public RpcScriptBehaviour
{
    DORVAN_CLASS(Farmer)
public:
    void Greet() { ++Calls().greets; }
    void Trade(int32_t number, float amount, bool flag, dorvan::String* text, RpcVector3 place, RpcMessageInfo info)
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
    void Plain() {}
};
// Also answers Greet, but throws.
class Grumbler : public RpcScriptBehaviour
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
DORVAN_DEFINE_CLASS(RpcObject, "VornaEngine", "Object", "VornaEngine", dorvan::Object) {}
DORVAN_DEFINE_CLASS(RpcComponent, "VornaEngine", "Component", "VornaEngine", RpcObject) {}
DORVAN_DEFINE_CLASS(RpcScriptBehaviour, "VornaEngine", "ScriptBehaviour", "VornaEngine", RpcComponent) {}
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
DORVAN_DEFINE_VALUE_TYPE(RpcMessageInfo, "VornaEngine", "NetworkMessageInfo", "VornaEngine")
{
    c.Field("timestamp", &RpcMessageInfo::timestamp);
    c.Field("sender", &RpcMessageInfo::sender);
    c.Field("levelPrefix", &RpcMessageInfo::levelPrefix);
    c.Field("id", &RpcMessageInfo::id);
    c.Field("type", &RpcMessageInfo::type);
}
DORVAN_DEFINE_CLASS(Farmer, "Game", "Farmer", "Game", RpcScriptBehaviour)
{
    c.Method<&Farmer::Greet>("Greet").Attribute<RpcAttribute>();
    c.Method<&Farmer::Trade>("Trade").Attribute<RpcAttribute>();
    c.Method<&Farmer::Count>("Count").Attribute<RpcAttribute>();
    c.Method<&Farmer::Name>("Name").Attribute<RpcAttribute>();
    c.Method<&Farmer::Plain>("Plain");
}
DORVAN_DEFINE_CLASS(Grumbler, "Game", "Grumbler", "Game", RpcScriptBehaviour)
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
        dorvan::RegisterClasses({&RpcAttribute::StaticClass, &RpcObject::StaticClass, &RpcComponent::StaticClass,
                                 &RpcScriptBehaviour::StaticClass, &RpcVector3::StaticClass, &RpcQuaternion::StaticClass,
                                 &RpcMessageInfo::StaticClass, &Farmer::StaticClass, &Grumbler::StaticClass});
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

// Failures: a string[] parameter, an array count past the message and an unknown view are reported and
// nothing runs; of two scripts with the method, the second runs when the first throws.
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
// and is not invoked on the server; a client refuses to relay.
TEST_F(NetworkRemoteCallTest, ACallForOnePlayerIsRelayedOnlyByTheServer)
{
    ASSERT_TRUE(Connect());
    Holder(server, {dorvan::ClassOf<Farmer>()}, 7);
    std::vector<std::vector<uint8_t>> forwarded;
    // The client side of the view: what reaches it is recorded by the kit before the generic receiver runs.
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

    // The client does not relay what the server asks it to.
    Holder(client, {dorvan::ClassOf<Farmer>()}, 9);
    Use(client);
    RegisterKnownRPCNames(client->GetPeer());  // the generic receiver again, in place of the recorder
    net::BitStream back = Header(9, 3);
    back.WriteBit(true);
    back.WriteI32(0);
    Use(server);
    ASSERT_TRUE(server->GetPeer().Call("Greet", back, net::kHighPriority, net::kReliableOrdered, 0, server->GetPlayers()[0].address,
                                       false, 1000));
    ASSERT_TRUE(PumpUntil([&] { return Reports().Text().find("only the server relays") != std::string::npos; }));
    EXPECT_EQ(Calls().greets, 0);
}

// The bump allocator: 1 then 4 bytes at alignment 4 take positions 0 and 4; what does not fit starts a new
// block; a reset keeps and rewinds the first block.
TEST(LinearBlockAllocator, AlignsBumpsAndStartsNewBlocks)
{
    LinearBlockAllocator allocator(16, kMemTempAlloc);
    auto* first = static_cast<uint8_t*>(allocator.Allocate(1, 4));
    auto* second = static_cast<uint8_t*>(allocator.Allocate(4, 4));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first + 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    auto* third = static_cast<uint8_t*>(allocator.Allocate(12, 4));
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(third) % 16, 0u);
    auto* big = static_cast<uint8_t*>(allocator.Allocate(100, 8));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    big[99] = 1;
    allocator.Reset(false);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.Allocate(1, 1), first);
    allocator.Reset(true);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
}
