// A network view observing a script: the script's OnSerializeNetworkView gets a managed bit stream whose
// pointer leads to the state packer of the message being packed or unpacked, and the message's info.

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Net/NetBitStream.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkStatePacker.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "tests/support/ScriptingSceneTest.h"

#include <string>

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
