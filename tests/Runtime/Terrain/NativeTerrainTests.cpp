#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Terrain/NativeTerrain.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace nativeterraintest
{
class NativeTerrainWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(NativeTerrainWrapper)
};
DORVAN_DEFINE_CLASS(NativeTerrainWrapper, "Test", "NativeTerrainWrapper", "Test.NativeTerrain", dorvan::Object) {}

namespace
{
class NativeTerrainTest : public CameraSceneTest
{
protected:
    void SetUp() override
    {
        dorvan_start_runtime("DORVAN Root Domain");
        CameraSceneTest::SetUp();
    }
    void TearDown() override
    {
        m_Terrains.clear();
        CameraSceneTest::TearDown();
    }
    void RegisterMoreClasses() override
    {
        RegisterTerrainClasses();
        PhysicMaterial::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
    }

    ITerrainManager& Manager() { return *GetITerrainManager(); }

    // 16 x 2^levels one-metre cells, heights 0, 10 metres high at most.
    TerrainData& FlatData(int levels = 1)
    {
        TerrainData* data = Produce<TerrainData>();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(levels, Vector3f(1, 10, 1));
        std::vector<int> recomputed;
        map.RecomputeInvalidPatches(recomputed);
        return *data;
    }

    // An enabled terrain on a new game object.
    NativeTerrain& MakeTerrain(TerrainData* data, const Vector3f& position = Vector3f(0, 0, 0), uint32_t layer = 0)
    {
        GameObject& gameObject = MakeGameObject({}, position, layer);
        m_Terrains.push_back(std::make_unique<NativeTerrain>(&gameObject));
        NativeTerrain& terrain = *m_Terrains.back();
        terrain.SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
        terrain.OnEnable();
        return terrain;
    }

    void Cull(Camera& camera)
    {
        camera.ClearIntermediateRenderers();
        CullResults results;
        camera.Cull(results);
    }

    std::vector<std::unique_ptr<NativeTerrain>> m_Terrains;
};

// The manager's lists: enabling twice keeps one entry, the last enabled is the active terrain; disabling
// removes it and clears the active terrain; a destroyed terrain leaves neither lists nor neighbours.
TEST_F(NativeTerrainTest, ActiveListsAndNeighbourCleanUp)
{
    TerrainData& data = FlatData();
    NativeTerrain& a = MakeTerrain(&data);
    NativeTerrain& b = MakeTerrain(&data);
    a.OnEnable();
    EXPECT_EQ(Manager().GetActiveTerrains(), (std::list<NativeTerrain*>{&a, &b}));
    EXPECT_EQ(Manager().GetActiveTerrain(), &a);
    EXPECT_TRUE(data.HasUser(a.GetGameObject()));

    b.OnDisable();
    EXPECT_EQ(Manager().GetActiveTerrains(), (std::list<NativeTerrain*>{&a}));
    EXPECT_EQ(Manager().GetActiveTerrain(), &a);
    EXPECT_FALSE(data.HasUser(b.GetGameObject()));
    a.OnDisable();
    EXPECT_EQ(Manager().GetActiveTerrain(), nullptr);

    b.OnEnable();
    b.SetNeighbors(&a, nullptr, &a, nullptr);
    a.OnEnable();
    m_Terrains.erase(m_Terrains.begin()); // destroys a
    EXPECT_EQ(b.GetNeighbor(0), nullptr);
    EXPECT_EQ(b.GetNeighbor(2), nullptr);
    EXPECT_EQ(Manager().GetActiveTerrains(), (std::list<NativeTerrain*>{&b}));
    EXPECT_EQ(Manager().GetActiveTerrain(), nullptr);
}

// Height sampling: the manager's answers inside the terrain including its edges, none outside or for an
// object that is no terrain data; the terrain's own sampling is relative to its height origin.
TEST_F(NativeTerrainTest, SampleHeightInsideAndAtTheEdges)
{
    TerrainData& data = FlatData();
    Heightmap& map = data.GetHeightmap();
    for (int x = 0; x <= 32; ++x)
        for (int z = 0; z <= 32; ++z)
            map.SetStoredHeight(x, z, int16_t(x * 500));
    const Vector3f origin(10, 2, 20);
    const float step = 10.0f * 500.0f / float(Heightmap::kMaxStoredHeight);
    const struct
    {
        float x, z;
        bool inside;
        float height;
    } cases[] = {
        {10, 20, true, 2.0f},
        {42, 52, true, 2.0f + 32 * step},
        {26, 36, true, 2.0f + 16 * step},
        {9.99f, 30, false, 0},
        {42.01f, 30, false, 0},
        {20, 52.01f, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        float height = -1.0f;
        EXPECT_EQ(Manager().SampleHeight(&data, origin, Vector3f(c.x, 0, c.z), height), c.inside);
        if (c.inside)
            EXPECT_NEAR(height, c.height, 1e-3f);
    }
    float height = 0.0f;
    EXPECT_FALSE(Manager().SampleHeight(nullptr, origin, origin, height));
    EXPECT_FALSE(Manager().SampleHeight(Quad(), origin, origin, height));

    NativeTerrain& terrain = MakeTerrain(&data, origin);
    EXPECT_NEAR(terrain.SampleHeight(Vector3f(26, 100, 36)), 16 * step, 1e-3f);
    EXPECT_NEAR(terrain.SampleHeight(Vector3f(100, 0, 36)), 32 * step, 1e-3f) << "clamped by the heightmap";
    EXPECT_EQ(Manager().GetHeightmapSize(map), Vector3f(32, 10, 32));
}

// The cull: a record per camera that sees the terrain's layer, patches queued on the camera, records
// discarded when the terrain moves, its data goes or RebuildAll arrives, and kept otherwise.
TEST_F(NativeTerrainTest, CullMakesRecordsPerCameraAndQueuesPatches)
{
    ConsoleCapture console; // no terrain shaders here: the splat materials report it
    TerrainData& data = FlatData();
    NativeTerrain& terrain = MakeTerrain(&data, Vector3f(0, 0, 0), 3);
    terrain.SetBasemapDistance(0.0f); // everything in the base map, which needs no pass shaders
    NativeTerrain& hidden = MakeTerrain(&data, Vector3f(0, 0, 0), 5);
    NativeTerrain& empty = MakeTerrain(nullptr);
    Camera& camera = MakeCamera(Vector3f(16, 50, -40));
    camera.SetCullingMask(~(1u << 5));

    Cull(camera);
    ASSERT_EQ(terrain.GetCameraRecords().size(), 1u);
    // The culled list's nodes come from the terrain code's general pool.
    const CulledTerrainList& culled = static_cast<TerrainManager&>(Manager()).GetCulledTerrains();
    ASSERT_FALSE(culled.empty());
    EXPECT_TRUE(gTerrainNodePool.Get()->Owns(&culled.front()));
    EXPECT_EQ(hidden.GetCameraRecords().size(), 0u) << "its layer is not seen";
    EXPECT_EQ(empty.GetCameraRecords().size(), 0u) << "no terrain data";
    TerrainQuadTreeRenderer* quadTree = terrain.GetCameraRecords()[0].quadTree.get();
    EXPECT_GE(camera.GetIntermediateRenderers().GetCount(), 1);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetNodes()[0].layer, 3u);

    Cull(camera);
    EXPECT_EQ(terrain.GetCameraRecords()[0].quadTree.get(), quadTree) << "kept across frames";

    // Other flags wait for the next cull; RebuildAll discards at once.
    terrain.OnTerrainChanged(HeightsChanged | PatchErrorsChanged);
    EXPECT_EQ(terrain.GetPendingChanges(), 5);
    Cull(camera);
    EXPECT_EQ(terrain.GetPendingChanges(), 0);
    terrain.OnTerrainChanged(RebuildAll | TreesChanged);
    EXPECT_TRUE(terrain.GetCameraRecords().empty());
    EXPECT_EQ(terrain.GetPendingChanges(), 0);

    // A second camera gets its own record; a moved terrain starts over at its new position.
    Camera& other = MakeCamera(Vector3f(16, 80, -40));
    Cull(camera);
    Cull(other);
    ASSERT_EQ(terrain.GetCameraRecords().size(), 2u);
    terrain.GetGameObject()->GetTransform()->SetPosition(Vector3f(100, 0, 0));
    Cull(camera);
    ASSERT_EQ(terrain.GetCameraRecords().size(), 1u);
    EXPECT_EQ(terrain.GetLastPosition(), Vector3f(100, 0, 0));
    EXPECT_FLOAT_EQ(camera.GetIntermediateRenderers().GetBounds()[0].GetMin().x, 100.0f);

    // A destroyed camera's record goes at the next cull; a destroyed terrain data discards the rest.
    Cull(other);
    DestroyObjectImmediate(&other);
    Cull(camera);
    EXPECT_EQ(terrain.GetCameraRecords().size(), 1u);
    DestroySingleObject(&data);
    Cull(camera);
    EXPECT_TRUE(terrain.GetCameraRecords().empty());
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0);
}

// Editor render flags exactly 1 draw every patch with the pass materials; without bit 0 no quad tree is
// prepared. The lightmap index reaches the renderers of every camera.
TEST_F(NativeTerrainTest, EditorFlagsAndLightmapIndex)
{
    ConsoleCapture console;
    TerrainData& data = FlatData(2);
    NativeTerrain& terrain = MakeTerrain(&data);
    terrain.SetBasemapDistance(0.0f);
    Camera& camera = MakeCamera(Vector3f(16, 50, -40));
    Cull(camera);
    TerrainQuadTreeRenderer& quadTree = *terrain.GetCameraRecords()[0].quadTree;
    EXPECT_EQ(quadTree.GetNode(0, 0, 2).flags & QuadTreeNode::kNearFlag, 0);

    terrain.SetEditorRenderFlags(NativeTerrain::kRenderHeightmap);
    Cull(camera);
    EXPECT_NE(quadTree.GetNode(0, 0, 2).flags & QuadTreeNode::kNearFlag, 0);

    terrain.SetEditorRenderFlags(NativeTerrain::kRenderTrees | NativeTerrain::kRenderDetails);
    Cull(camera);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0);

    terrain.SetLightmapIndex(4);
    EXPECT_EQ(quadTree.GetLightmapIndex(), 4);
    Manager().SetLightmapIndexOnAllTerrains(7);
    EXPECT_EQ(terrain.GetLightmapIndex(), 7);
    EXPECT_EQ(quadTree.GetLightmapIndex(), 7);
}

// Two neighbouring terrains seen by one camera are linked for the level fix-up; a neighbour the camera
// does not see is not.
TEST_F(NativeTerrainTest, NeighboursAreLinkedForTheCamera)
{
    ConsoleCapture console;
    TerrainData& data = FlatData(2);
    NativeTerrain& west = MakeTerrain(&data, Vector3f(0, 0, 0));
    NativeTerrain& east = MakeTerrain(&data, Vector3f(64, 0, 0));
    west.SetBasemapDistance(0.0f);
    east.SetBasemapDistance(0.0f);
    west.SetNeighbors(nullptr, nullptr, &east, nullptr);
    east.SetNeighbors(&west, nullptr, nullptr, nullptr);
    Camera& camera = MakeCamera(Vector3f(64, 50, -40));
    Cull(camera);
    TerrainQuadTreeRenderer* westTree = west.GetCameraRecords()[0].quadTree.get();
    TerrainQuadTreeRenderer* eastTree = east.GetCameraRecords()[0].quadTree.get();
    EXPECT_EQ(westTree->GetNeighbour(TerrainNeighbourSource::kPositiveX), eastTree);
    EXPECT_EQ(eastTree->GetNeighbour(TerrainNeighbourSource::kNegativeX), westTree);

    east.GetGameObject()->SetLayer(6);
    camera.SetCullingMask(~(1u << 6));
    Cull(camera);
    EXPECT_EQ(westTree->GetNeighbour(TerrainNeighbourSource::kPositiveX), nullptr);
}

// The managed calls: settings through a handle, the density clamp, any non-zero flag as true, the
// lightmap size kept, zero and stale handles refused, the active terrains with a slot for a terrain
// without the managed component.
TEST_F(NativeTerrainTest, ManagedCallsReachTheTerrainByHandle)
{
    TerrainData& data = FlatData();
    NativeTerrain& terrain = MakeTerrain(&data);
    const intptr_t t = terrain.GetHandle();
    ASSERT_EQ(NativeTerrain::FromHandle(t), &terrain);

    Terrain_CUSTOM_Internal_SetDetailObjectDensity(t, 1.5f);
    EXPECT_EQ(Terrain_CUSTOM_Internal_GetDetailObjectDensity(t), 1.0f);
    Terrain_CUSTOM_Internal_SetDetailObjectDensity(t, -1.0f);
    EXPECT_EQ(Terrain_CUSTOM_Internal_GetDetailObjectDensity(t), 0.0f);
    Terrain_CUSTOM_Internal_SetCastShadows(t, 0);
    EXPECT_FALSE(Terrain_CUSTOM_Internal_GetCastShadows(t));
    Terrain_CUSTOM_Internal_SetCastShadows(t, 2);
    EXPECT_TRUE(Terrain_CUSTOM_Internal_GetCastShadows(t));
    Terrain_CUSTOM_Internal_SetLightmapSize(t, 512);
    EXPECT_EQ(Terrain_CUSTOM_Internal_GetLightmapSize(t), 1024);

    NativeTerrainWrapper* wrapper = dorvan::New<NativeTerrainWrapper>();
    wrapper->m_InstanceID = data.GetInstanceID();
    Terrain_CUSTOM_Internal_SetTerrainData(t, nullptr);
    EXPECT_EQ(terrain.GetTerrainDataID(), 0);
    Terrain_CUSTOM_Internal_SetTerrainData(t, wrapper);
    EXPECT_EQ(terrain.GetTerrainDataID(), data.GetInstanceID());

    // Neighbours: unknown handles mean none.
    NativeTerrain& other = MakeTerrain(&data);
    Terrain_CUSTOM_Internal_SetNeighbors(t, other.GetHandle(), 0, 987654, other.GetHandle());
    EXPECT_EQ(terrain.GetNeighbor(0), &other);
    EXPECT_EQ(terrain.GetNeighbor(1), nullptr);
    EXPECT_EQ(terrain.GetNeighbor(2), nullptr);
    EXPECT_EQ(terrain.GetNeighbor(3), &other);

    // Active terrains: one slot each, null without the managed component.
    ScriptingArrayPtr active = Terrain_Get_Custom_PropActiveTerrains();
    ASSERT_EQ(ScriptingArrayLength(active), 2u);
    EXPECT_EQ(ScriptingArrayGetObjectElement(active, 0), nullptr);
    EXPECT_EQ(Terrain_Get_Custom_PropActiveTerrain(), nullptr);
    terrain.OnDisable();
    other.OnDisable();
    EXPECT_EQ(ScriptingArrayLength(Terrain_Get_Custom_PropActiveTerrains()), 0u);

    // Zero and stale handles; Cleanup of zero does nothing, of a live handle destroys the terrain.
    EXPECT_THROW(Terrain_CUSTOM_Internal_GetCastShadows(0), dorvan::ManagedThrow);
    Terrain_CUSTOM_Cleanup(0);
    const intptr_t stale = other.GetHandle();
    for (auto& owned : m_Terrains)
        if (owned.get() == &other)
            owned.release();
    Terrain_CUSTOM_Cleanup(stale);
    EXPECT_EQ(NativeTerrain::FromHandle(stale), nullptr);
    EXPECT_EQ(terrain.GetNeighbor(0), nullptr) << "the destroyed neighbour is unlinked";
    EXPECT_THROW(Terrain_CUSTOM_Internal_OnEnable(stale), dorvan::ManagedThrow);
    EXPECT_THROW(Terrain_CUSTOM_Internal_SetLightmapSize(stale, 1), dorvan::ManagedThrow);
    Terrain_CUSTOM_Cleanup(stale);

    // Construct needs a script component behind the wrapper; the alive check only resolves it.
    EXPECT_THROW(Terrain_CUSTOM_Construct(nullptr), dorvan::ManagedThrow);
    EXPECT_THROW(Terrain_CUSTOM_Construct(wrapper), dorvan::ManagedThrow);
    EXPECT_NO_THROW(Terrain_CUSTOM_MakeSureObjectIsAlive(nullptr));
    EXPECT_NO_THROW(Terrain_CUSTOM_MakeSureObjectIsAlive(wrapper));

    // The terrain data getter answers null once the data is gone.
    DestroySingleObject(&data);
    EXPECT_EQ(Terrain_CUSTOM_Internal_GetTerrainData(t), nullptr);
}

// Trees kept by the terrain data: an invalid prototype is reported and not added; a valid one stands on
// the heightmap; removal by prototype and radius.
TEST_F(NativeTerrainTest, TreesAreAddedAndRemoved)
{
    TerrainData& data = FlatData();
    data.GetTreeDatabase().m_Prototypes.resize(2);
    Heightmap& map = data.GetHeightmap();
    for (int x = 0; x <= 32; ++x)
        for (int z = 0; z <= 32; ++z)
            map.SetStoredHeight(x, z, int16_t(Heightmap::kMaxStoredHeight / 2));
    NativeTerrain& terrain = MakeTerrain(&data);
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0.9f, 0.5f);
    tree.index = 2;
    {
        ConsoleCapture console;
        terrain.AddTreeInstance(tree);
        EXPECT_TRUE(console.Contains("Cannot add tree instance: invalid prototype index 2"));
    }
    EXPECT_TRUE(data.GetTreeDatabase().m_Instances.empty());
    tree.index = 1;
    terrain.AddTreeInstance(tree);
    tree.index = 0;
    tree.position = Vector3f(0.6f, 0.0f, 0.5f);
    terrain.AddTreeInstance(tree);
    ASSERT_EQ(data.GetTreeDatabase().m_Instances.size(), 2u);
    EXPECT_NEAR(data.GetTreeDatabase().m_Instances[0].position.y, 0.5f, 1e-3f);

    terrain.RemoveTrees(Vector2f(0.5f, 0.5f), 0.0f, 0);
    EXPECT_EQ(data.GetTreeDatabase().m_Instances.size(), 2u) << "radius 0 and another prototype";
    terrain.RemoveTrees(Vector2f(0.5f, 0.5f), 0.0f, 1);
    EXPECT_EQ(data.GetTreeDatabase().m_Instances.size(), 1u);
    terrain.RemoveTrees(Vector2f(0.5f, 0.5f), 0.2f, -1);
    EXPECT_TRUE(data.GetTreeDatabase().m_Instances.empty());
}
}  // namespace
}  // namespace nativeterraintest
