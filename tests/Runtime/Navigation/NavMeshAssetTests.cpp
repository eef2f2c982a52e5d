#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/navtiles/NavTileBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace
{
// Answers one height for one terrain data object, anywhere; nothing else.
class FlatTerrains : public ITerrainManager
{
public:
    Object* terrainData = nullptr;
    float height = 0.0f;
    int samples = 0;

    bool SampleHeight(Object* data, const Vector3f&, const Vector3f&, float& out) override
    {
        ++samples;
        if (data != terrainData)
            return false;
        out = height;
        return true;
    }
    physics::HeightField* GetHeightmapPhysicsShape(Heightmap&) override { return nullptr; }
    int GetHeightmapMaterialIndex(Heightmap&) override { return 0; }
    Vector3f GetHeightmapSize(Heightmap&) override { return Vector3f(0, 0, 0); }
    void CullAllTerrains(uint32_t) override {}
    void SetLightmapIndexOnAllTerrains(int) override {}
    void AddTerrain(NativeTerrain&) override {}
    void RemoveTerrain(NativeTerrain&) override {}
    NativeTerrain* GetActiveTerrain() override { return nullptr; }
    const std::list<NativeTerrain*>& GetActiveTerrains() override { return m_None; }
    void InvalidateAllTerrainRenderers() override {}
    void VisitAllQuadTreeRenderers() override {}
    void AddTerrainShadowCasters(std::vector<SceneNode>&, std::vector<AABB>&) override {}

private:
    std::list<NativeTerrain*> m_None;
};

// A one-tile 2 x 2 grid at height 0 with the given walkable climb and tile flags.
std::vector<uint8_t> OneTileSet(float climb, uint8_t flags)
{
    navtiles::GridLayout grid;
    grid.cellsPerTile = 2;
    navtiles::TileLayout tile = navtiles::gridTileLayout(grid, 0, 0);
    tile.walkableClimb = climb;
    tile.flags = flags;
    return navtiles::buildMeshSet(navtiles::gridParams(grid, 1, 1, 4), {{(1u << 3) | 0u, navtiles::buildTile(tile)}});
}

class NavMeshAssetTest : public ObjectModelTest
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
    void TearDown() override
    {
        SetITerrainManager(nullptr);
        SetNavMeshReleaseCallback(nullptr);
        ObjectModelTest::TearDown();
    }

    NavMesh& Asset(const std::vector<uint8_t>& bytes)
    {
        auto* asset = Produce<NavMesh>();
        asset->GetMeshDataArray() = bytes;
        return *asset;
    }
};

// What loading builds from the stored bytes: nothing (silently) for no data or no tiles, nothing and one
// error for a bad set, the mesh and query otherwise; the height query only when tile 0 carries a height
// mesh or terrains are listed, lifted by the climb x 1.05.
TEST_F(NavMeshAssetTest, CreateBuildsRuntimeObjectsFromTheStoredSet)
{
    std::vector<uint8_t> badMagic = OneTileSet(0.5f, 0);
    badMagic[0] ^= 0xff;
    std::vector<uint8_t> badVersion = OneTileSet(0.5f, 0);
    badVersion[4] ^= 0x40;
    dtTileGridParams params = {};
    params.tileWidth = params.tileHeight = 2;
    params.maxTiles = 1;
    params.maxPolygons = 4;
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool heightmaps;
        bool mesh, heightQuery;
        int errors;
    } cases[] = {
        {"empty", {}, false, false, false, 0},
        {"no tiles", navtiles::buildMeshSet(params, {}), false, false, false, 0},
        {"bad magic", badMagic, false, false, false, 1},
        {"bad version", badVersion, false, false, false, 1},
        {"truncated", std::vector<uint8_t>(badMagic.begin(), badMagic.begin() + 10), false, false, false, 1},
        {"plain tile", OneTileSet(0.5f, 0), false, true, false, 0},
        {"plain tile, terrains listed", OneTileSet(0.5f, 0), true, true, true, 0},
        {"height mesh tile", OneTileSet(0.5f, DT_TILE_HEIGHT_MESH), false, true, true, 0},
    };
    for (const auto& c : cases)
    {
        NavMesh& asset = Asset(c.bytes);
        if (c.heightmaps)
            asset.GetHeightmaps().push_back(HeightmapData{Vector3f(0, 0, 0), PPtr<Object>()});
        ConsoleCapture console;
        asset.PostLoad(0);
        EXPECT_EQ(console.CountReports("Creating NavMesh failed"), c.errors) << c.what;
        EXPECT_EQ(asset.GetInternalNavMesh() != nullptr, c.mesh) << c.what;
        EXPECT_EQ(asset.GetInternalNavMeshQuery() != nullptr, c.mesh) << c.what;
        EXPECT_EQ(asset.GetHeightMeshQuery() != nullptr, c.heightQuery) << c.what;
        if (c.heightQuery)
        {
            EXPECT_FLOAT_EQ(asset.GetHeightMeshQuery()->GetVerticalOffset(), 0.5f * 1.05f) << c.what;
        }
    }
}

// Rebuilding tells the release callback about the old mesh first; destroying the asset tells it too.
TEST_F(NavMeshAssetTest, RebuildAndDestructionReleaseTheOldMeshFirst)
{
    static std::vector<const dtNavMesh*> released;
    released.clear();
    SetNavMeshReleaseCallback([](const dtNavMesh* mesh) { released.push_back(mesh); });
    NavMesh& asset = Asset(OneTileSet(0.5f, 0));
    asset.Create();
    const dtNavMesh* first = asset.GetInternalNavMesh();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(released.empty());
    asset.Create();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], first);
    const dtNavMesh* second = asset.GetInternalNavMesh();
    DestroySingleObject(&asset);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[1], second);
}

// The height under a point: the detail surface, a terrain, the nearer of both to the lifted point (ties
// to the terrain), and without either a failure that gives back the unlifted height.
TEST_F(NavMeshAssetTest, HeightQueryPicksTheNearerSurfaceTiesToTheTerrain)
{
    FlatTerrains terrains;
    terrains.terrainData = Produce<NavMeshLayers>();  // any live object stands for the terrain data
    SetITerrainManager(&terrains);
    NavMesh& asset = Asset(OneTileSet(0.0f, DT_TILE_HEIGHT_MESH));
    asset.GetHeightmaps().push_back(HeightmapData{Vector3f(0, 0, 0), PPtr<Object>(terrains.terrainData)});
    asset.Create();
    const HeightMeshQuery* query = asset.GetHeightMeshQuery();
    ASSERT_NE(query, nullptr);
    const dtMeshTile* tile = asset.GetInternalNavMesh()->tileBySlot(0);
    const dtPolygon* polygon = &tile->polygons[0];

    const struct
    {
        float terrain;
        float expected;
    } cases[] = {{2.0f, 2.0f}, {1.9f, 1.9f}, {2.1f, 0.0f}, {0.5f, 0.5f}, {-0.5f, 0.0f}};
    for (const auto& c : cases)
    {
        terrains.height = c.terrain;
        float height = -99.0f;
        EXPECT_EQ(query->getHeight(tile, polygon, Vector3f(0.5f, 1.0f, 0.5f), &height), NAV_SUCCESS) << c.terrain;
        EXPECT_FLOAT_EQ(height, c.expected) << c.terrain;
    }

    // Only the detail surface: a terrain entry whose data is gone is skipped.
    asset.GetHeightmaps()[0].terrainData = PPtr<Object>();
    float height = -99.0f;
    EXPECT_EQ(query->getHeight(tile, polygon, Vector3f(0.5f, 1.0f, 0.5f), &height), NAV_SUCCESS);
    EXPECT_FLOAT_EQ(height, 0.0f);
    // Outside the polygon and with no terrain: failure and the point's own height.
    EXPECT_EQ(query->getHeight(tile, polygon, Vector3f(7.5f, 1.25f, 7.5f), &height), NAV_FAILURE);
    EXPECT_FLOAT_EQ(height, 1.25f);
}

// The stored form: "m_MeshData" bytes and "m_Heightmaps" records of a vector-flagged position and a
// reference; written and read back unchanged.
TEST_F(NavMeshAssetTest, StoredFormRoundTrips)
{
    NavMesh& asset = Asset(OneTileSet(0.5f, 0));
    asset.GetHeightmaps().push_back(HeightmapData{Vector3f(1, 2, 3), PPtr<Object>()});
    TypeTree tree;
    GenerateTypeTree(asset, tree, 0);
    const TypeTree* data = TypeTree::FindChildByPath(tree, "m_MeshData.Array.data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_Type, "UInt8");
    const TypeTree* position = TypeTree::FindChildByPath(tree, "m_Heightmaps.Array.data.position");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->m_Type, "Vector3f");
    EXPECT_NE(position->m_MetaFlag & kVectorValueNodeFlag, 0u);
    const TypeTree* reference = TypeTree::FindChildByPath(tree, "m_Heightmaps.Array.data.terrainData");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->m_Type, "PPtr<Object>");

    DynamicArray<uint8_t> buffer;
    {
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        asset.TransferWrite(transfer);
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    auto* copy = Produce<NavMesh>();
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
    copy->TransferRead(transfer);
    transfer.GetCachedReader().End();
    EXPECT_EQ(copy->GetMeshDataArray(), asset.GetMeshDataArray());
    ASSERT_EQ(copy->GetHeightmaps().size(), 1u);
    EXPECT_EQ(copy->GetHeightmaps()[0].position, Vector3f(1, 2, 3));
    copy->PostLoad(0);
    EXPECT_NE(copy->GetInternalNavMesh(), nullptr);
}
}  // namespace

// Read with a resource image, the mesh set and the terrains are counts and offsets into the image, the
// terrains 16 bytes each (position, terrain data); a range outside the image is reported and leaves the
// list empty, and the read ends where the stored fields end.
TEST_F(NavMeshAssetTest, HeightmapsFromAResourceImageAreCheckedAgainstTheImage)
{
    auto* terrainA = Produce<NavMesh>();
    auto* terrainB = Produce<NavMesh>();
    TemporaryFolder folder;
    std::vector<int32_t> image = {7, 7};
    for (const auto& [position, id] : {std::pair{Vector3f(1, 2, 3), terrainA->GetInstanceID()},
                                        std::pair{Vector3f(-4, 0, 8), terrainB->GetInstanceID()}})
    {
        for (float value : {position.x, position.y, position.z})
        {
            int32_t bits;
            std::memcpy(&bits, &value, 4);
            image.push_back(bits);
        }
        image.push_back(id);
    }
    ASSERT_TRUE(WriteBytesToFile(image.data(), static_cast<int>(image.size() * 4), folder.PathTo("image.res")));
    ResourceImage resources(folder.PathTo("image.res"), false);
    ResourceImage* images[kResourceImageSlotCount] = {nullptr, &resources, nullptr};

    const struct
    {
        int32_t count;
        uint32_t offset;
        size_t entries;
    } cases[] = {{2, 8, 2}, {1, 24, 1}, {0, 0, 0}, {3, 8, 0}, {-1, 0, 0}, {1, 40, 0}, {1, 0xfffffff0u, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.offset);
        // The name "", the mesh set (the image's first 4 bytes), then the terrains' count and offset.
        const std::vector<int32_t> fields = {0, 4, 0, c.count, static_cast<int32_t>(c.offset)};
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        bytes.Assign(reinterpret_cast<const uint8_t*>(fields.data()), reinterpret_cast<const uint8_t*>(fields.data() + fields.size()));
        MemoryCacheReader cacher(bytes);
        BinaryReadTransfer transfer(0);
        BlockCachedReader& reader = transfer.GetCachedReader();
        reader.InitRead(cacher, 0, bytes.Size());
        reader.SetResourceImages(images);
        ConsoleCapture console;
        auto* asset = Produce<NavMesh>();
        asset->GetHeightmaps().resize(5);
        reader.SetActiveResourceImage(kResourceImageRes);
        asset->TransferRead(transfer);
        EXPECT_EQ((std::vector<uint8_t>{7, 0, 0, 0}), asset->GetMeshDataArray());
        EXPECT_EQ(bytes.Size(), reader.End());
        EXPECT_EQ(nullptr, reader.GetActiveResourceImage());
        ASSERT_EQ(c.entries, asset->GetHeightmaps().size());
        EXPECT_EQ(c.entries == 0 && c.count != 0 ? 1u : 0u, console.Reports().size());
        if (c.entries > 0)
        {
            const HeightmapData& first = asset->GetHeightmaps()[0];
            EXPECT_EQ(c.offset == 8 ? Vector3f(1, 2, 3) : Vector3f(-4, 0, 8), first.position);
            EXPECT_EQ(c.offset == 8 ? terrainA->GetInstanceID() : terrainB->GetInstanceID(), first.terrainData.GetInstanceID());
        }
        if (c.entries == 2)
            EXPECT_EQ(terrainB->GetInstanceID(), asset->GetHeightmaps()[1].terrainData.GetInstanceID());
    }
}
