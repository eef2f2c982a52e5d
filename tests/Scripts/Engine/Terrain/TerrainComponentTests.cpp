// The managed Terrain component against a native terrain stood in by doubles of its managed calls: the
// lazy native instance and the order the settings reach it, the sync rule of reads, the lightmap index
// messages, neighbours and the clean-up.

#include "Scripts/Engine/Terrain/Terrain.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace VE = VornaEngine;

// The native terrain the doubles keep: one instance at handle 42.
struct FakeNativeTerrain
{
    // Everything starts at zero, false or null, so most of the component's defaults (5000, 1024,
    // -1, true) become visible once they are pushed. The data, the heightmap LOD and the material
    // already equal their defaults, so for those only the log shows that a write took place.
    VE::TerrainData* terrainData = nullptr;
    float treeDistance = 0, treeBillboardDistance = 0, treeCrossFadeLength = 0;
    int32_t treeMaximumFullLODCount = 0;
    float detailObjectDistance = 0, detailObjectDensity = 0, heightmapPixelError = 0, basemapDistance = 0;
    int32_t heightmapMaximumLOD = 0;
    bool castShadows = false;
    int32_t lightmapIndex = 0, lightmapSize = 0;
    bool drawTreesAndFoliage = false, collectDetailPatches = false;
    VE::Material* materialTemplate = nullptr;
    intptr_t neighbors[4] = {};
};
// The setting doubles ignore the handle they are given, so all terrains of a test read and write
// this one copy. Only the logged handles tell the instances apart.
FakeNativeTerrain g_Native;
std::vector<std::string> g_Log;
int g_Constructed = 0;
constexpr intptr_t kHandle = 42;

// Accepts every terrain, so the liveness call has no effect in these tests.
void AliveDouble(VE::Terrain*) {}
// The counter goes up first, so the first instance after a reset gets 42 - 1 + 1 = 42, the second
// 43 and so on. Handles therefore show the order of construction.
intptr_t ConstructDouble(VE::Terrain*)
{
    ++g_Constructed;
    g_Log.push_back("Construct");
    return kHandle - 1 + g_Constructed;
}
void CleanupDouble(intptr_t t)
{
    g_Log.push_back("Cleanup " + std::to_string(t));
}
void OnEnableDouble(intptr_t t)
{
    g_Log.push_back("OnEnable " + std::to_string(t));
}
void OnDisableDouble(intptr_t t)
{
    g_Log.push_back("OnDisable " + std::to_string(t));
}
// The active terrains the engine reports.
dorvan::Array<VE::Terrain*>* g_Active = nullptr;
// Stays null except in the reattach test, which fills it with its own three terrains.
dorvan::Array<VE::Terrain*>* ActiveTerrainsDouble()
{
    return g_Active;
}
// Keeps the four handles in argument order, so a test can tell which side got which neighbour.
void NeighborsDouble(intptr_t, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    g_Native.neighbors[0] = a;
    g_Native.neighbors[1] = b;
    g_Native.neighbors[2] = c;
    g_Native.neighbors[3] = d;
}

// Makes the getter and setter double of one setting. Only the setter logs, so an empty log means
// that nothing was written, even though values may have been read.
#define SETTING_DOUBLES(Name, Type, field)                                                                   \
    Type Get##Name##Double(intptr_t) { return g_Native.field; }                                               \
    void Set##Name##Double(intptr_t, Type value)                                                              \
    {                                                                                                         \
        g_Log.push_back("Set" #Name);                                                                         \
        g_Native.field = value;                                                                               \
    }
// The first argument becomes part of both function names and of the log text, here
// GetTerrainDataDouble, SetTerrainDataDouble and "SetTerrainData". SETTING_CALLS pastes the same
// names together, so a setting has to be spelled alike in both lists.
SETTING_DOUBLES(TerrainData, VE::TerrainData*, terrainData)
SETTING_DOUBLES(TreeDistance, float, treeDistance)
SETTING_DOUBLES(TreeBillboardDistance, float, treeBillboardDistance)
SETTING_DOUBLES(TreeCrossFadeLength, float, treeCrossFadeLength)
SETTING_DOUBLES(TreeMaximumFullLODCount, int32_t, treeMaximumFullLODCount)
SETTING_DOUBLES(DetailObjectDistance, float, detailObjectDistance)
SETTING_DOUBLES(DetailObjectDensity, float, detailObjectDensity)
SETTING_DOUBLES(HeightmapPixelError, float, heightmapPixelError)
SETTING_DOUBLES(BasemapDistance, float, basemapDistance)
SETTING_DOUBLES(HeightmapMaximumLOD, int32_t, heightmapMaximumLOD)
SETTING_DOUBLES(CastShadows, bool, castShadows)
SETTING_DOUBLES(LightmapIndex, int32_t, lightmapIndex)
SETTING_DOUBLES(LightmapSize, int32_t, lightmapSize)
SETTING_DOUBLES(DrawTreesAndFoliage, bool, drawTreesAndFoliage)
SETTING_DOUBLES(CollectDetailPatches, bool, collectDetailPatches)
SETTING_DOUBLES(MaterialTemplate, VE::Material*, materialTemplate)
#undef SETTING_DOUBLES

#define CALL(name, function) {"VornaEngine.Terrain::" name, reinterpret_cast<const void*>(&function)}
#define SETTING_CALLS(Name)                                                                                  \
    CALL("Internal_Get" #Name, Get##Name##Double), CALL("Internal_Set" #Name, Set##Name##Double)

class TerrainComponentTest : public ::testing::Test
{
public:
    // Public because TerrainSceneTest, which does not derive from this class, calls it to get the
    // same doubles.
    static void SetUpTestSuite()
    {
        static const InternalCallBinding doubles[] = {
            CALL("get_activeTerrains", ActiveTerrainsDouble),
            CALL("MakeSureObjectIsAlive", AliveDouble),
            CALL("Construct", ConstructDouble),
            CALL("Cleanup", CleanupDouble),
            CALL("Internal_OnEnable", OnEnableDouble),
            CALL("Internal_OnDisable", OnDisableDouble),
            CALL("Internal_SetNeighbors", NeighborsDouble),
            SETTING_CALLS(TerrainData),
            SETTING_CALLS(TreeDistance),
            SETTING_CALLS(TreeBillboardDistance),
            SETTING_CALLS(TreeCrossFadeLength),
            SETTING_CALLS(TreeMaximumFullLODCount),
            SETTING_CALLS(DetailObjectDistance),
            SETTING_CALLS(DetailObjectDensity),
            SETTING_CALLS(HeightmapPixelError),
            SETTING_CALLS(BasemapDistance),
            SETTING_CALLS(HeightmapMaximumLOD),
            SETTING_CALLS(CastShadows),
            SETTING_CALLS(LightmapIndex),
            SETTING_CALLS(LightmapSize),
            SETTING_CALLS(DrawTreesAndFoliage),
            SETTING_CALLS(CollectDetailPatches),
            SETTING_CALLS(MaterialTemplate),
        };
        RegisterInternalCalls(doubles);
    }
    void SetUp() override
    {
        // The bindings stay for the suite while the state starts over for each test; resetting the
        // counter makes the next handle 42 again.
        g_Native = FakeNativeTerrain();
        g_Log.clear();
        g_Constructed = 0;
    }
protected:
    // The engine's object equality (registered by the program) reads the native pointer cached in the
    // wrappers through the engine's bridge.
    ScopedInstall<ScriptingObjectBridge> m_Bridge{gScriptingObjectBridge, &GetEngineScriptingObjectBridge()};

    // Returns a component that has its managed defaults but no native instance yet; the first use
    // of a setting makes that.
    static VE::Terrain* NewTerrain()
    {
        auto* terrain = dorvan::New<VE::Terrain>();
        terrain->Ctor();
        return terrain;
    }
};
#undef SETTING_CALLS
#undef CALL

TEST_F(TerrainComponentTest, FirstReadMakesTheInstanceAndPushesEverySettingInOrder)
{
    VE::Terrain* terrain = NewTerrain();
    EXPECT_EQ(terrain->m_TerrainData, nullptr);
    EXPECT_EQ(terrain->m_TreeDistance, 5000.0f);
    EXPECT_EQ(terrain->m_TreeBillboardDistance, 50.0f);
    EXPECT_EQ(terrain->m_TreeCrossFadeLength, 5.0f);
    EXPECT_EQ(terrain->m_TreeMaximumFullLODCount, 50);
    EXPECT_EQ(terrain->m_DetailObjectDistance, 80.0f);
    EXPECT_EQ(terrain->m_DetailObjectDensity, 1.0f);
    EXPECT_EQ(terrain->m_HeightmapPixelError, 5.0f);
    EXPECT_EQ(terrain->m_BasemapDistance, 1000.0f);
    EXPECT_EQ(terrain->m_HeightmapMaximumLOD, 0);
    EXPECT_TRUE(terrain->m_CastShadows);
    EXPECT_EQ(terrain->m_LightmapIndex, -1);
    EXPECT_EQ(terrain->m_LightmapSize, 1024);
    EXPECT_TRUE(terrain->m_DrawTreesAndFoliage);
    EXPECT_TRUE(terrain->m_CollectDetailPatches);
    EXPECT_EQ(terrain->m_MaterialTemplate, nullptr);
    EXPECT_EQ(terrain->m_NativeTerrain, nullptr);
    // Construction alone stays on the managed side: the handle is null and no engine call has been
    // logged.
    EXPECT_TRUE(g_Log.empty());

    // Reading a single setting makes the instance and pushes all sixteen. The getter's own
    // comparison then finds both copies equal, so the log ends at the material with no second
    // SetTreeDistance.
    EXPECT_EQ(terrain->GetTreeDistance(), 5000.0f);
    const std::vector<std::string> expected = {
        "Construct", "SetTerrainData", "SetTreeDistance", "SetTreeBillboardDistance", "SetTreeCrossFadeLength",
        "SetTreeMaximumFullLODCount", "SetDetailObjectDistance", "SetDetailObjectDensity",
        "SetHeightmapPixelError", "SetBasemapDistance", "SetHeightmapMaximumLOD", "SetCastShadows",
        "SetLightmapIndex", "SetLightmapSize", "SetDrawTreesAndFoliage", "SetCollectDetailPatches",
        "SetMaterialTemplate"};
    // The terrain data, heightmap LOD and material are in the list although the native copy
    // already held the same values, so the first push writes without comparing.
    EXPECT_EQ(g_Log, expected);
    EXPECT_EQ(g_Native.treeBillboardDistance, 50.0f);
    EXPECT_EQ(g_Native.lightmapSize, 1024);
    EXPECT_EQ(reinterpret_cast<intptr_t>(terrain->m_NativeTerrain), kHandle);

    // Later reads neither construct again nor write while the copies agree.
    g_Log.clear();
    EXPECT_EQ(terrain->GetHeightmapPixelError(), 5.0f);
    EXPECT_TRUE(terrain->GetCastShadows());
    EXPECT_TRUE(g_Log.empty());
    EXPECT_EQ(g_Constructed, 1);
}

// A native copy changed behind the component's back is overwritten on the next read; writes store
// both; the lightmap index messages.
TEST_F(TerrainComponentTest, ReadsRepairTheNativeCopyAndLightmapMessagesWrite)
{
    VE::Terrain* terrain = NewTerrain();
    // The first read makes the instance, so that the log cleared below holds only the repair and
    // not the initial push.
    terrain->GetLightmapIndex();
    g_Native.lightmapIndex = 9;
    g_Log.clear();
    // The managed -1 wins over the native 9: the getter finds a difference, writes its own value
    // and returns it.
    EXPECT_EQ(terrain->GetLightmapIndex(), -1);
    EXPECT_EQ(g_Native.lightmapIndex, -1);
    EXPECT_EQ(g_Log, std::vector<std::string>{"SetLightmapIndex"});

    // Shifting adds to the current index, -1 + 3 = 2, whereas SetLightmapIndex below replaces it.
    terrain->ShiftLightmapIndex(3);
    EXPECT_EQ(terrain->m_LightmapIndex, 2);
    EXPECT_EQ(g_Native.lightmapIndex, 2);
    terrain->SetLightmapIndex(7);
    EXPECT_EQ(g_Native.lightmapIndex, 7);

    terrain->SetDetailObjectDensity(0.25f);
    EXPECT_EQ(terrain->m_DetailObjectDensity, 0.25f);
    EXPECT_EQ(g_Native.detailObjectDensity, 0.25f);
    g_Native.basemapDistance = 12.0f;
    EXPECT_EQ(terrain->GetBasemapDistance(), 1000.0f);
    EXPECT_EQ(g_Native.basemapDistance, 1000.0f);
}

// The setting's older name, as scripts call it, reads and writes the same setting.
TEST_F(TerrainComponentTest, TheOlderBasemapDistanceNameIsTheSameSetting)
{
    VE::Terrain* terrain = NewTerrain();
    // The accessors are looked up by name and argument count on the runtime class, the way a
    // script would reach them, so this also fails if the older name is not exposed there.
    DorvanClass* klass = dorvan_object_get_class(terrain);
    DorvanMethod* set = dorvan_class_get_method_from_name(klass, "set_baseDistance", 1);
    DorvanMethod* get = dorvan_class_get_method_from_name(klass, "get_baseDistance", 0);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(get, nullptr);
    DorvanException* exception = nullptr;
    float value = 250.0f;
    // A value type argument is passed as the address of its value, so the array holds a pointer to
    // the float. An exception would come back through the last parameter of the invoke and not be
    // thrown here, hence the check after each call.
    void* arguments[] = {&value};
    dorvan_runtime_invoke(set, terrain, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // The write is the first use of this terrain, so it also makes the instance; both copies hold
    // 250 afterwards.
    EXPECT_EQ(terrain->m_BasemapDistance, 250.0f);
    EXPECT_EQ(g_Native.basemapDistance, 250.0f);
    terrain->SetBasemapDistance(75.0f);
    DorvanObject* read = dorvan_runtime_invoke(get, terrain, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(read, nullptr);
    // The float result comes back as a boxed object, so it has to be non-null and unboxed before
    // it can be read.
    EXPECT_EQ(*static_cast<float*>(dorvan_object_unbox(read)), 75.0f);
}

// Neighbours: a null one passes zero; the others their instance. OnDestroy disables, frees the
// instance and forgets the handle, so a later use constructs again.
TEST_F(TerrainComponentTest, NeighboursAndDestruction)
{
    VE::Terrain* terrain = NewTerrain();
    VE::Terrain* neighbor = NewTerrain();
    // Any non-null pointer makes the wrapper count as live in the engine's equality; its own
    // address serves for that, and nothing in this test reads through it.
    neighbor->m_CachedPtr = neighbor; // a live engine object
    neighbor->m_InstanceID = 5;
    // Neither terrain has an instance yet. The terrain makes its own first, as 42, and then the
    // neighbour's, as 43, which is why the check expects kHandle + 1.
    terrain->SetNeighbors(nullptr, neighbor, nullptr, nullptr);
    EXPECT_EQ(g_Native.neighbors[0], 0);
    EXPECT_EQ(g_Native.neighbors[1], kHandle + 1) << "the neighbour's own instance";
    EXPECT_EQ(g_Native.neighbors[2], 0);
    // With the cached pointer gone the wrapper equals null for the engine although the C++ pointer
    // does not, so zero is passed even though the neighbour's native instance was already made.
    neighbor->m_CachedPtr = nullptr; // destroyed
    terrain->SetNeighbors(nullptr, neighbor, nullptr, nullptr);
    EXPECT_EQ(g_Native.neighbors[1], 0);

    g_Log.clear();
    terrain->OnDestroy();
    // Disabling has to come before the clean-up, because both use the handle and the clean-up
    // frees it.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"OnDisable 42", "Cleanup 42"}));
    EXPECT_EQ(terrain->m_NativeTerrain, nullptr);
    const int before = g_Constructed;
    // Comparing the counter before and after shows that enabling made exactly one new instance
    // instead of using the freed handle.
    terrain->OnEnable();
    EXPECT_EQ(g_Constructed, before + 1);
}

// ReattachTerrains, on terrain components of real game objects, walks a copy of the active terrains: one
// without data is disabled, one its data no longer lists is disabled and enabled again, the others are
// left alone.
int32_t g_LostUser = 0;
// Says no for a single game object, picked by its instance ID. The double stands in for the data's
// list of users, so the test can lose one of them without building real data.
bool HasUserExceptLostDouble(VE::TerrainData*, VE::GameObject* user)
{
    return user->m_InstanceID != g_LostUser;
}

// Runs the terrain doubles on top of a real scene, so that components sit on game objects with
// instance IDs that the user check can compare.
class TerrainSceneTest : public ScriptingSceneTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the script asset lookup below uses its manager.
        ScriptingSceneTest::SetUp();
        TerrainComponentTest::SetUpTestSuite();
        static const InternalCallBinding doubles[] = {
            {"VornaEngine.TerrainData::HasUser", reinterpret_cast<const void*>(&HasUserExceptLostDouble)},
        };
        RegisterInternalCalls(doubles);
        // The script asset for the component class is created only when the manager has none, so
        // repeated set-ups do not add a second one.
        if (manager->FindScriptAssetForClass(VE::Terrain::StaticClass()) == nullptr)
            CreateScriptAssetForClass(VE::Terrain::StaticClass());
        g_Native = FakeNativeTerrain();
        g_Log.clear();
        g_Constructed = 0;
    }
    void TearDown() override
    {
        // The array is let go before the scene is torn down, so the double cannot hand out
        // terrains of a finished test.
        g_Active = nullptr;
        ScriptingSceneTest::TearDown();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the rules stay
    // installed for the whole life of the scene.
    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
};

TEST_F(TerrainSceneTest, ReattachTerrainsReenablesLostUsers)
{
    auto* data = dorvan::New<VE::TerrainData>();
    // Without a cached pointer the data would compare equal to null, and the second and third
    // terrains would be treated as having none.
    data->m_CachedPtr = data; // a live engine object to the comparison
    g_Active = dorvan::NewArrayOf<VE::Terrain*>(3);
    const char* const names[3] = {"Bare", "Kept", "Lost"};
    for (int32_t i = 0; i < 3; ++i)
    {
        VE::GameObject* gameObject = VE::GameObject::New(dorvan::NewStringUtf8(names[i]));
        VE::Terrain* terrain = gameObject->AddComponent<VE::Terrain>();
        ASSERT_NE(terrain, nullptr);
        terrain->m_TerrainData = i == 0 ? nullptr : data;
        // Forces the instance to exist before the next terrain is made, which ties the handle to
        // the loop index: 42 for "Bare", 43 for "Kept" and 44 for "Lost".
        terrain->GetTreeDistance(); // handles 42, 43, 44 in order (enabling may have made them already)
        (*g_Active)[size_t(i)] = terrain;
        if (i == 2)
            g_LostUser = gameObject->GetInstanceID();
    }
    // Drops the entries from building the terrains, among them any OnEnable from adding the
    // components.
    g_Log.clear();
    VE::Terrain::ReattachTerrains();
    const std::vector<std::string> expected = {"OnDisable 42", "OnDisable 44", "OnEnable 44"};
    // Only entries that start with "On" are kept. ReattachTerrains may also read settings and so
    // log writes such as "SetTerrainData", and those do not matter for the enable order.
    std::vector<std::string> calls;
    for (const std::string& entry : g_Log)
        if (entry.rfind("On", 0) == 0)
            calls.push_back(entry);
    // Terrain 42 has no data and stays disabled, 43 is still listed and is absent from the log,
    // and 44 is disabled before it is enabled again.
    EXPECT_EQ(calls, expected);
}
}  // namespace
