// The managed side of the legacy networking hands each call to the engine unchanged: the view itself, the
// call's name, the mode or the target player's index, the argument array, and the values of Instantiate
// and Destroy. The engine's side lives in the networking library above this one (tested there over
// loopback); recording functions stand in for it under the same names.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Networking/Network.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace VornaEngine;

struct Recorded
{
    void* self = nullptr;
    std::string name;
    int32_t modeOrPlayer = -100;
    void* args = nullptr;
    bool toPlayer = false;
    Vector3 position{};
    Quaternion rotation{};
    int32_t group = -1;
    NetworkViewID destroyed{};
};
Recorded gSeen;

void RecordRPC(void* self, dorvan::String* name, int32_t mode, void* args)
{
    gSeen = Recorded{self, dorvan::ToUtf8(name), mode, args, false};
}
void RecordRPCToPlayer(void* self, dorvan::String* name, int32_t player, void* args)
{
    gSeen = Recorded{self, dorvan::ToUtf8(name), player, args, true};
}
void* RecordInstantiate(void* prefab, const Vector3* position, const Quaternion* rotation, int32_t group)
{
    gSeen.self = prefab;
    gSeen.position = *position;
    gSeen.rotation = *rotation;
    gSeen.group = group;
    return prefab;
}
void RecordDestroy(const NetworkViewID* viewID)
{
    gSeen.destroyed = *viewID;
}

class NetworkApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gSeen = Recorded{};
        const InternalCallBinding doubles[] = {
            {"VornaEngine.NetworkView::Internal_RPC", reinterpret_cast<const void*>(&RecordRPC)},
            {"VornaEngine.NetworkView::Internal_RPC_Target", reinterpret_cast<const void*>(&RecordRPCToPlayer)},
            {"VornaEngine.Network::INTERNAL_CALL_Instantiate", reinterpret_cast<const void*>(&RecordInstantiate)},
            {"VornaEngine.Network::INTERNAL_CALL_Destroy", reinterpret_cast<const void*>(&RecordDestroy)},
        };
        RegisterInternalCalls(doubles);
    }
};

TEST_F(NetworkApiTest, CallsReachTheEngineWithTheirValues)
{
    NetworkView* view = dorvan::New<NetworkView>();
    auto* args = dorvan::NewArrayOf<dorvan::Object*>(1);
    args->Data()[0] = dorvan::NewStringUtf8("wheat");

    view->RPC(dorvan::NewStringUtf8("Trade"), RPCMode::AllBuffered, args);
    EXPECT_EQ(gSeen.self, view);
    EXPECT_EQ(gSeen.name, "Trade");
    EXPECT_EQ(gSeen.modeOrPlayer, 6);
    EXPECT_EQ(gSeen.args, args);
    EXPECT_FALSE(gSeen.toPlayer);

    NetworkPlayer player;
    player.index = 3;
    view->RPC(dorvan::NewStringUtf8("Greet"), player, nullptr);
    EXPECT_EQ(gSeen.name, "Greet");
    EXPECT_EQ(gSeen.modeOrPlayer, 3);
    EXPECT_EQ(gSeen.args, nullptr);
    EXPECT_TRUE(gSeen.toPlayer);

    gSeen = Recorded{};
    EXPECT_EQ(Network::Instantiate(view, Vector3(1.0f, 2.0f, 3.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f), 4), view);
    EXPECT_EQ(gSeen.position.z, 3.0f);
    EXPECT_EQ(gSeen.rotation.w, 1.0f);
    EXPECT_EQ(gSeen.group, 4);

    NetworkViewID id;
    id.m_LevelPrefix = 2;
    id.m_ID = 77;
    id.m_Type = 1;
    Network::Destroy(id);
    EXPECT_EQ(gSeen.destroyed.m_LevelPrefix, 2);
    EXPECT_EQ(gSeen.destroyed.m_ID, 77);
    EXPECT_EQ(gSeen.destroyed.m_Type, 1);
}
}  // namespace
