#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/support/ObjectTestSupport.h"
#include "tools/navtiles/NavTileBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class NavMeshManagerTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        RegisterNavigationClasses();
        InitializeEngineClasses();
        CallClassInitializeHooks();
    }

    static std::vector<uint8_t> GridSet()
    {
        navtiles::GridLayout grid;
        grid.cellsPerTile = 4;
        return navtiles::buildGridMeshSet(grid, 2, 1);
    }

    NavMesh& Asset(const std::vector<uint8_t>& bytes)
    {
        auto* asset = Produce<NavMesh>();
        asset->GetMeshDataArray() = bytes;
        return *asset;
    }

    NavMeshSettings& Settings(NavMesh* mesh)
    {
        auto* settings = Produce<NavMeshSettings>();
        settings->SetNavMesh(mesh);
        return *settings;
    }
};

// The class initialisation makes the manager and puts its step on the player loop; the clean-up takes
// both away.
TEST_F(NavMeshManagerTest, ManagerLivesFromClassInitialisationToCleanup)
{
    ASSERT_NE(GetNavMeshManager(), nullptr);
    EXPECT_NE(gPlayerLoopHooks.NavMeshUpdate.Get(), nullptr);
    EXPECT_EQ(GetNavMeshManager()->GetCrowd(), nullptr);
    gPlayerLoopHooks.NavMeshUpdate.Get()();  // no crowd: nothing to do
    CallClassCleanupHooks();
    EXPECT_EQ(GetNavMeshManager(), nullptr);
    EXPECT_EQ(gPlayerLoopHooks.NavMeshUpdate.Get(), nullptr);
}

// Loading the settings builds the asset's mesh and attaches a crowd to it with the four avoidance sets;
// settings without a mesh, or a mesh without tiles, leave no crowd.
TEST_F(NavMeshManagerTest, SettingsLoadAttachesTheCrowdToTheNamedMesh)
{
    NavMeshManager& manager = *GetNavMeshManager();
    NavMesh& asset = Asset(GridSet());
    NavMeshSettings& settings = Settings(&asset);
    settings.PostLoad(0);
    ASSERT_NE(manager.GetCrowd(), nullptr);
    ASSERT_NE(asset.GetInternalNavMesh(), nullptr);
    EXPECT_EQ(manager.GetCrowdNavMesh(), asset.GetInternalNavMesh());
    EXPECT_EQ(settings.GetRuntimeNavMesh(), asset.GetInternalNavMesh());
    const struct
    {
        int set, divisions, rings, depth;
    } sets[] = {{1, 5, 2, 1}, {2, 5, 2, 2}, {3, 7, 2, 3}, {4, 7, 3, 3}};
    for (const auto& s : sets)
    {
        const dtVelocitySamplingParams& params = manager.GetCrowd()->avoidanceParams(s.set);
        EXPECT_EQ(params.sampleDivisions, s.divisions) << s.set;
        EXPECT_EQ(params.sampleRings, s.rings) << s.set;
        EXPECT_EQ(params.refinementDepth, s.depth) << s.set;
        EXPECT_EQ(params.horizonTime, manager.GetCrowd()->avoidanceParams(0).horizonTime) << s.set;
    }

    NavMeshSettings& empty = Settings(nullptr);
    empty.PostLoad(0);
    EXPECT_EQ(manager.GetCrowd(), nullptr);

    dtTileGridParams params = {};
    params.tileWidth = params.tileHeight = 4;
    params.maxTiles = 1;
    params.maxPolygons = 16;
    NavMesh& noTiles = Asset(navtiles::buildMeshSet(params, {}));
    settings.PostLoad(0);
    ASSERT_NE(manager.GetCrowd(), nullptr);
    Settings(&noTiles).PostLoad(0);
    EXPECT_EQ(manager.GetCrowd(), nullptr);
}

// A second load rebuilds the asset's mesh, the crowd leaving the old one first; destroying the asset in use
// or the settings unloads the crowd before the mesh goes.
TEST_F(NavMeshManagerTest, ReloadAndDestructionUnloadTheCrowdFirst)
{
    NavMeshManager& manager = *GetNavMeshManager();
    NavMesh& asset = Asset(GridSet());
    NavMeshSettings& settings = Settings(&asset);
    settings.PostLoad(0);
    const dtAgentCrowd* crowd = manager.GetCrowd();
    ASSERT_NE(crowd, nullptr);
    settings.PostLoad(0);
    ASSERT_NE(manager.GetCrowd(), nullptr);
    EXPECT_EQ(manager.GetCrowdNavMesh(), asset.GetInternalNavMesh());

    // Another asset's mesh going away leaves the crowd alone.
    NavMesh& other = Asset(GridSet());
    other.Create();
    DestroySingleObject(&other);
    EXPECT_NE(manager.GetCrowd(), nullptr);

    DestroySingleObject(&asset);
    EXPECT_EQ(manager.GetCrowd(), nullptr);
    EXPECT_EQ(settings.GetRuntimeNavMesh(), nullptr);

    NavMesh& again = Asset(GridSet());
    settings.SetNavMesh(&again);
    settings.PostLoad(0);
    ASSERT_NE(manager.GetCrowd(), nullptr);
    DestroySingleObject(&settings);
    EXPECT_EQ(manager.GetCrowd(), nullptr);
    EXPECT_NE(again.GetInternalNavMesh(), nullptr) << "leaving the scene keeps the asset";
}

// The settings store one reference, "m_NavMesh", of type "PPtr<NavMesh>".
TEST_F(NavMeshManagerTest, SettingsStoredForm)
{
    NavMeshSettings& settings = Settings(nullptr);
    TypeTree tree;
    GenerateTypeTree(settings, tree, 0);
    ASSERT_EQ(tree.m_Children.size(), 1u);
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_NavMesh");
    EXPECT_EQ(tree.m_Children.front().m_Type, "PPtr<NavMesh>");
}
}  // namespace
