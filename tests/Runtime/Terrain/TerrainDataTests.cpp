#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Meshes/MeshRecords.h"
#include "Runtime/Terrain/TerrainMeshBuilder.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

class TerrainDataTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterTerrainClasses();
        PhysicMaterial::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
        InitializeEngineClasses();
    }

    TerrainData& Data(int levels, Vector3f scale = Vector3f(1, 1, 1))
    {
        TerrainData* data = Produce<TerrainData>();
        data->SetName("Meadow");
        data->GetHeightmap().SetResolution(levels, scale);
        return *data;
    }

    static std::vector<uint8_t> Write(TerrainData& data)
    {
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        data.TransferWrite(transfer);
        EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    static void Read(const std::vector<uint8_t>& bytes, TerrainData& data)
    {
        DynamicArray<uint8_t> buffer;
        buffer.Assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        data.TransferRead(transfer);
        transfer.GetCachedReader().End();
    }

    ConsoleCapture reports;
};

// Stored 32766 is the full scale.y; coordinates clamp to the grid.
TEST_F(TerrainDataTest, HeightsScaleStoredValuesAndClampCoordinates)
{
    Heightmap& map = Data(0, Vector3f(2, 600, 3)).GetHeightmap();
    EXPECT_EQ(map.GetWidth(), 17);
    map.SetStoredHeight(3, 4, 32766);
    map.SetStoredHeight(0, 3, -16383);
    map.SetStoredHeight(16, 16, 16383);
    struct Case
    {
        int x, z;
        float height;
    };
    const Case cases[] = {{3, 4, 600.0f}, {1, 1, 0.0f}, {0, 3, -300.0f}, {-5, 3, -300.0f},
                          {40, 99, 300.0f}, {16, 16, 300.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(map.GetHeight(c.x, c.z), c.height) << c.x << "," << c.z;
    EXPECT_EQ(map.GetSize().x, 32.0f);
    EXPECT_EQ(map.GetSize().y, 600.0f);
    EXPECT_EQ(map.GetSize().z, 48.0f);
}

// The cell splits along its diagonal; samples read exactly; u = 1 reads the last column; a negative u
// extrapolates from cell 0.
TEST_F(TerrainDataTest, InterpolationSplitsEachCellAlongItsDiagonal)
{
    Heightmap& map = Data(0, Vector3f(1, 32766, 1)).GetHeightmap();
    map.SetStoredHeight(0, 0, 0);
    map.SetStoredHeight(1, 0, 10);
    map.SetStoredHeight(0, 1, 20);
    map.SetStoredHeight(1, 1, 40);
    map.SetStoredHeight(16, 5, 7);
    const float cell = 1.0f / 16.0f;
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(cell, cell), 40.0f);
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(0.75f * cell, 0.25f * cell), 0.75f * 10 + 0.25f * 30)
        << "below the diagonal: h00 + dx (h10 - h00) + dz (h11 - h10)";
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(0.25f * cell, 0.75f * cell), 0.25f * 20 + 0.75f * 20)
        << "above the diagonal: h00 + dx (h11 - h01) + dz (h01 - h00)";
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(0.5f * cell, 0.5f * cell), 20.0f) << "both formulas agree on it";
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(1.0f, 5.0f * cell), 7.0f);
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(-0.2f * cell, 0.0f), -0.2f * (40.0f - 20.0f))
        << "extrapolated from cell 0 (dx < dz: the upper triangle's formula)";
}

// Sobel normals: flat is straight up; a slope along x tilts against it; a sample beyond the border comes
// from the -X neighbour with the border row shared.
TEST_F(TerrainDataTest, NormalsAndNeighbourHeights)
{
    Heightmap& flat = Data(0).GetHeightmap();
    const Vector3f up = flat.ComputeSampleNormal(5, 5);
    EXPECT_FLOAT_EQ(up.y, 1.0f);
    EXPECT_FLOAT_EQ(flat.GetInterpolatedNormal(0.3f, 0.7f).y, 1.0f);

    Heightmap& slope = Data(0, Vector3f(2, 32766, 1)).GetHeightmap();
    for (int x = 0; x < 17; ++x)
        for (int z = 0; z < 17; ++z)
            slope.SetStoredHeight(x, z, int16_t(3 * x));
    const Vector3f n = slope.ComputeSampleNormal(5, 5);
    const float a = 3.0f / 2.0f;  // rise per unit of x
    const float length = std::sqrt(a * a + 1.0f);
    EXPECT_NEAR(n.x, -a / length, 1e-6f);
    EXPECT_NEAR(n.y, 1.0f / length, 1e-6f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);

    struct Source : TerrainNeighbourSource
    {
        Heightmap* map = nullptr;
        Source* neighbours[4] = {};
        TerrainNeighbourSource* GetNeighbour(int slot) const override { return neighbours[slot]; }
        Heightmap* GetNeighbourHeightmap() const override { return map; }
    };
    Heightmap& west = Data(0, Vector3f(1, 32766, 1)).GetHeightmap();
    west.SetStoredHeight(15, 4, 99);
    Source self, westSource;
    self.map = &slope;
    westSource.map = &west;
    self.neighbours[TerrainNeighbourSource::kNegativeX] = &westSource;
    EXPECT_FLOAT_EQ(slope.GetHeightAcrossNeighbours(-1, 4, &self), 99.0f);
    EXPECT_FLOAT_EQ(slope.GetHeightAcrossNeighbours(-1, 4, nullptr), slope.GetHeight(0, 4)) << "no neighbours: clamped";
    westSource.map = nullptr;
    EXPECT_FLOAT_EQ(slope.GetHeightAcrossNeighbours(-1, 4, &self), slope.GetHeight(0, 4)) << "data gone: clamped";
}

// Patch indices run level by level; only +infinity errors are recomputed; level 0 errors are 0; a bump
// between the samples a level draws is that level's error; ranges and bounds follow the drawn samples.
TEST_F(TerrainDataTest, PatchErrorsRangesAndBounds)
{
    Heightmap& map = Data(1, Vector3f(2, 100, 3)).GetHeightmap();
    EXPECT_EQ(map.GetTotalPatchCount(), 5);
    EXPECT_EQ(map.GetPatchIndex(1, 1, 0), 3);
    EXPECT_EQ(map.GetPatchIndex(0, 0, 1), 4);
    map.SetStoredHeight(3, 5, 32766 / 2);  // odd x: not drawn at level 1
    map.SetStoredHeight(4, 4, 32766 / 4);
    map.GetPrecomputedErrors()[1] = 7.0f;
    std::vector<int> recomputed{42};
    map.RecomputeInvalidPatches(recomputed);
    EXPECT_EQ(recomputed, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(map.GetPatchError(1, 0, 0), 7.0f) << "a stored error stays";
    EXPECT_EQ(map.GetPatchError(0, 0, 0), 0.0f);
    // The bump of 50 sits amid the drawn samples (2, 4), (4, 4), (2, 6), (4, 6), of which (4, 4) is 25.
    EXPECT_NEAR(map.GetPatchError(0, 0, 1), 50.0f - 25.0f / 4.0f, 0.01f);
    const AABB bounds = map.GetPatchBounds(0, 0, 1);
    EXPECT_FLOAT_EQ(bounds.GetMin().x, 0.0f);
    EXPECT_FLOAT_EQ(bounds.GetMax().x, 64.0f);
    EXPECT_FLOAT_EQ(bounds.GetMax().z, 96.0f);
    EXPECT_NEAR(bounds.GetMax().y, 25.0f, 0.01f) << "only the drawn samples count";
    EXPECT_FLOAT_EQ(bounds.GetMin().y, 0.0f);
    map.RecomputeInvalidPatches(recomputed);
    EXPECT_TRUE(recomputed.empty());
}

// Patch vertices: positions, texture coordinates and normals of the sampled grid.
TEST_F(TerrainDataTest, PatchVerticesSampleEveryStepOfTheirLevel)
{
    Heightmap& map = Data(1, Vector3f(2, 32766, 3)).GetHeightmap();
    map.SetStoredHeight(32, 2, 5);
    std::vector<TerrainPatchVertex> vertices(289);
    map.ComputePatchVertices(1, 0, 0, nullptr, vertices.data());
    const TerrainPatchVertex& v = vertices[16 * 17 + 2];  // sample (32, 2)
    EXPECT_FLOAT_EQ(v.position.x, 64.0f);
    EXPECT_FLOAT_EQ(v.position.y, 5.0f);
    EXPECT_FLOAT_EQ(v.position.z, 6.0f);
    EXPECT_FLOAT_EQ(v.uv.x, 1.0f);
    EXPECT_FLOAT_EQ(v.uv.y, 2.0f / 32.0f);
    map.ComputePatchVertices(0, 0, 1, nullptr, vertices.data());
    EXPECT_FLOAT_EQ(vertices[16 * 17 + 1].position.x, 64.0f);
    EXPECT_FLOAT_EQ(vertices[16 * 17 + 1].position.y, 5.0f) << "level 1 takes every second sample";
    EXPECT_FLOAT_EQ(vertices[0].normal.y, 1.0f);
    // Inner vertices read their neighbourhood straight from the grid: the same normals as the query.
    for (int x = 0; x < 33; ++x)
        for (int z = 0; z < 33; ++z)
            map.SetStoredHeight(x, z, int16_t((x * 7 + z * z) % 50));
    map.ComputePatchVertices(0, 1, 0, nullptr, vertices.data());
    for (int i : {0, 5, 16})
        for (int j : {0, 7, 16})
        {
            const Vector3f expected = map.ComputeSampleNormal(i, 16 + j);
            EXPECT_EQ(vertices[size_t(i * 17 + j)].normal.x, expected.x) << i << "," << j;
            EXPECT_EQ(vertices[size_t(i * 17 + j)].normal.z, expected.z) << i << "," << j;
        }
}

// A patch goes to its buffer as 289 vertices of 32 bytes (texture coordinate 1 sharing 0) with the patch's
// bounds, and as the cached strip of its neighbour mask.
TEST_F(TerrainDataTest, PatchesFillTheirBufferThroughTheDevice)
{
    Heightmap& map = Data(1, Vector3f(2, 32766, 3)).GetHeightmap();
    map.SetStoredHeight(32, 2, 5);
    std::vector<int> recomputed;
    map.RecomputeInvalidPatches(recomputed);
    RecordingGfxDevice device;
    VBO* buffer = device.CreateVBO();
    auto* recording = static_cast<RecordingGfxDevice::RecordingVBO*>(buffer);
    SubMesh subMesh;
    map.FillPatchVertices(*buffer, subMesh, 1, 0, 0, nullptr);
    EXPECT_EQ(subMesh.vertexCount, 289u);
    EXPECT_EQ(recording->vertexData.vertexCount, 289u);
    EXPECT_EQ(recording->vertexData.dataSize, 9248u);
    EXPECT_EQ(recording->vertexData.streams[0].stride, 32);
    EXPECT_EQ(recording->vertexData.channels[kChannelTexCoord1].offset, 24);
    ASSERT_EQ(recording->vertexBytes.size(), 9248u);
    TerrainPatchVertex vertex;
    std::memcpy(&vertex, recording->vertexBytes.data() + 32 * (16 * 17 + 2), sizeof(vertex));
    EXPECT_FLOAT_EQ(vertex.position.y, 5.0f);
    EXPECT_FLOAT_EQ(subMesh.localAABB.GetMax().y, 5.0f);
    EXPECT_FLOAT_EQ(subMesh.localAABB.GetMin().x, 32.0f);

    Heightmap::FillPatchIndices(*buffer, subMesh, 0);
    EXPECT_EQ(subMesh.topology, 1);
    EXPECT_EQ(recording->indexData.topologyMask, 2u);
    EXPECT_EQ(subMesh.indexCount, recording->indexData.count);
    EXPECT_EQ(CountTrianglesInStrip(recording->indexData.indices, recording->indexData.count), 480u);
    device.DeleteVBO(buffer);
}

// Physics samples: the stored height in the low 16 bits, the material index's low 7 bits for both
// triangles, the tessellation bit.
TEST_F(TerrainDataTest, PhysicsSamplesCarryHeightMaterialAndTessellation)
{
    Heightmap& map = Data(0).GetHeightmap();
    map.SetStoredHeight(2, 3, -2);
    std::vector<uint32_t> samples = map.BuildPhysicsSamples();
    ASSERT_EQ(samples.size(), 289u);
    EXPECT_EQ(samples[2 * 17 + 3], 0x80FFFEu);
    EXPECT_EQ(samples[0], 0x800000u);
    PhysicMaterial* material = Produce<PhysicMaterial>();
    ASSERT_NE(material, nullptr);
    map.SetDefaultPhysicMaterial(PPtr<PhysicMaterial>(material->GetInstanceID()));
    const uint32_t m = uint32_t(material->GetMaterialIndex()) & 0x7F;
    samples = map.BuildPhysicsSamples();
    EXPECT_EQ(samples[0], (m << 16) | (m << 24) | 0x800000u);
}

// The asset round-trips byte for byte; a heightmap whose sizes do not fit its levels is reported with
// the terrain's name and keeps no heights.
TEST_F(TerrainDataTest, SerializedDataRoundTripsAndBrokenHeightmapsAreEmptied)
{
    TerrainData& data = Data(1, Vector3f(2, 50, 2));
    data.GetHeightmap().SetStoredHeight(4, 4, 100);
    SplatPrototype splat;
    splat.tileSize = Vector2f(4, 5);
    data.GetSplatDatabase().m_Splats.push_back(splat);
    data.GetSplatDatabase().m_AlphaTextures.resize(1);
    DetailPatch patch;
    patch.layerIndices = {1, 2, 3};
    patch.numberOfObjects = {9};
    data.GetDetailDatabase().m_Patches.push_back(patch);
    data.GetDetailDatabase().m_DetailPrototypes.resize(2);
    data.GetDetailDatabase().m_RandomRotations.push_back(Vector3f(1, 2, 3));
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0, 0.25f);
    tree.color.rgba = 0x11223344;
    data.GetTreeDatabase().m_Instances.push_back(tree);
    data.GetTreeDatabase().m_Prototypes.resize(1);
    const std::vector<uint8_t> bytes = Write(data);

    TerrainData& copy = *Produce<TerrainData>();
    Read(bytes, copy);
    EXPECT_EQ(Write(copy), bytes);
    EXPECT_EQ(copy.GetDetailDatabase().m_Patches[0].layerIndices, (std::vector<uint8_t>{1, 2, 3}));
    copy.PostLoad(1);
    // Read on the main thread: the missing alpha texture of its splat is made, with splat 0 at full weight.
    Texture2D* alpha = copy.GetSplatDatabase().m_AlphaTextures[0];
    ASSERT_NE(alpha, nullptr);
    EXPECT_STREQ(alpha->GetName(), "SplatAlpha 1");
    std::vector<uint8_t> weights;
    copy.GetSplatDatabase().GetAlphamaps(weights);
    EXPECT_EQ(weights[0], 255);
    EXPECT_EQ(copy.GetName(), std::string("Meadow"));
    EXPECT_FLOAT_EQ(copy.GetHeightmap().GetHeight(4, 4), 100.0f * 50.0f / 32766.0f);
    ASSERT_EQ(copy.GetTreeDatabase().m_Instances.size(), 1u);
    EXPECT_EQ(copy.GetTreeDatabase().m_Instances[0].color.rgba, 0x11223344u);
    // Its patch names prototypes that do not exist and holds too few counts: its layers are dropped.
    EXPECT_TRUE(copy.GetDetailDatabase().m_Patches[0].layerIndices.empty());
    EXPECT_TRUE(copy.GetDetailDatabase().IsPatchEmpty(0, 0));
    // Its splat has no texture and its alpha texture is missing: the base map bake says so.
    EXPECT_EQ(reports.CountReports("Terrain splat 0 is null."), 1);
    // The splat messages name the terrain data they concern.
    for (const ConsoleCapture::Report& report : reports.Reports())
        if (report.message.find("Terrain splat 0 is null.") != std::string::npos)
            EXPECT_EQ(report.instanceID, copy.GetInstanceID());

    // The base map it baked is registered, hidden and clamped: the terrain's materials refer to it by ID.
    Texture2D* basemap = copy.GetSplatDatabase().GetBasemap();
    ASSERT_NE(basemap, nullptr);
    EXPECT_EQ(PPtr<Texture2D>::Resolve(basemap->GetInstanceID()), basemap);
    EXPECT_EQ(basemap->GetHideFlags(), kHideFlagsHideAndDontSave);

    // Read on the loading thread: the base map baked there is registered when it is integrated, and no
    // alpha texture is made.
    TerrainData& threaded = *Produce<TerrainData>();
    Read(bytes, threaded);
    threaded.PostLoadThreaded();
    ASSERT_NE(threaded.GetSplatDatabase().GetBasemap(), nullptr);
    EXPECT_EQ(threaded.GetSplatDatabase().GetBasemap()->GetInstanceID(), 0);
    threaded.PostLoad(3);
    EXPECT_EQ(threaded.GetSplatDatabase().GetAlphaTexture(0), nullptr);
    ASSERT_NE(threaded.GetSplatDatabase().GetBasemap(), nullptr);
    EXPECT_NE(threaded.GetSplatDatabase().GetBasemap()->GetInstanceID(), 0);
    EXPECT_EQ(threaded.GetSplatDatabase().GetBasemap()->GetHideFlags(), kHideFlagsHideAndDontSave);

    // One patch error short of what one level needs (the copy keeps the source's name).
    TerrainData& broken = *Produce<TerrainData>();
    Read(Write(Data(1)), broken);
    broken.GetHeightmap().GetPrecomputedErrors().pop_back();
    broken.PostLoad(1);
    EXPECT_FALSE(broken.GetHeightmap().HasSamples());
    EXPECT_EQ(broken.GetHeightmap().GetWidth(), 0);
    EXPECT_FLOAT_EQ(broken.GetHeightmap().GetHeight(3, 3), 0.0f);
    EXPECT_EQ(reports.CountReports("The terrain data 'Meadow' has a broken heightmap (it holds 4 patch errors and 10 "
                                   "patch ranges instead of 5 and 10); it keeps no heights."),
              1);
}

// Every vector value of the stored terrain data is marked as one in its type tree, array elements too.
TEST_F(TerrainDataTest, TypeTreeMarksEveryVectorValue)
{
    TypeTree root;
    GenerateTypeTree(Data(1), root, 0);
    for (const char* path : {"m_SplatDatabase.m_Splats.Array.data.tileSize",
                             "m_DetailDatabase.m_RandomRotations.Array.data",
                             "m_DetailDatabase.m_TreeInstances.Array.data.position", "m_Heightmap.m_Scale"})
    {
        SCOPED_TRACE(path);
        const TypeTree* node = TypeTree::FindChildByPath(root, path);
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node->m_MetaFlag & kVectorValueNodeFlag, 0u);
        EXPECT_EQ(node->m_Children.size(), node->m_Type == "Vector2f" ? 2u : 3u);
    }
    const TypeTree* rotations = TypeTree::FindChildByPath(root, "m_DetailDatabase.m_RandomRotations");
    ASSERT_NE(rotations, nullptr);
    EXPECT_EQ(rotations->m_Type, "vector");
    EXPECT_EQ(rotations->m_ByteSize, -1);
}

// After a load the heightmap hands its samples to the physics kit; a ray cast through the kit onto a
// height-field shape of them hits the interpolated height. A kit that shuts down takes the field along.
TEST_F(TerrainDataTest, PhysicsHeightFieldMatchesTheInterpolatedHeights)
{
    TerrainData& data = Data(1, Vector3f(2, 300, 3));
    Heightmap& map = data.GetHeightmap();
    for (int x = 0; x < 33; ++x)
        for (int z = 0; z < 33; ++z)
            map.SetStoredHeight(x, z, int16_t((x * 997 + z * z * 31) % 30000));
    EXPECT_EQ(map.GetPhysicsHeightField(), nullptr) << "no physics module";
    StartPhysics();
    data.PostLoad(1);
    physics::HeightField* field = map.GetPhysicsHeightField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetRows(), 33u);
    EXPECT_EQ(field->GetSample(4, 5), map.BuildPhysicsSamples()[4 * 33 + 5]);
    map.RebuildPhysics();
    EXPECT_EQ(map.GetPhysicsHeightField(), field) << "reloaded in place";

    physics::ShapeDesc shape;
    shape.type = physics::kShapeHeightField;
    shape.heightField = field;
    shape.heightScale = 300.0f / 32766.0f;
    shape.rowScale = 2.0f;
    shape.columnScale = 3.0f;
    physics::ActorDesc actor;
    actor.shapes.push_back(shape);
    physics::Scene* scene = GetPhysicsScene();
    ASSERT_NE(scene, nullptr);
    physics::Actor* ground = scene->CreateActor(actor);
    ASSERT_NE(ground, nullptr);
    for (const auto& [u, v] : {std::pair{0.3f, 0.6f}, {0.51f, 0.07f}, {0.9f, 0.93f}, {0.125f, 0.25f}})
    {
        const Vector3f size = map.GetSize();
        physics::RaycastHit hit;
        physics::Shape* found = scene->RaycastClosestShape(physics::Ray{{u * size.x, 1000, v * size.z}, {0, -1, 0}},
                                                           physics::kAllShapes, hit, ~0u, 5000.0f);
        ASSERT_NE(found, nullptr) << u << "," << v;
        EXPECT_NEAR(hit.point.y, map.GetInterpolatedHeight(u, v), 0.01f) << u << "," << v;
    }
    scene->ReleaseActor(*ground);
    StopPhysics();
    EXPECT_EQ(map.GetPhysicsHeightField(), nullptr) << "the kit is gone";
}

// A size x size RGBA32 texture of one colour (bytes r, g, b, a).
Texture2D& SolidTexture(int size, uint32_t rgba)
{
    auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemTexture, kCreateObjectDefault));
    EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1));
    uint32_t* pixels = reinterpret_cast<uint32_t*>(texture->GetImageData());
    for (int i = 0; i < size * size; ++i)
        pixels[i] = rgba;
    return *texture;
}

uint32_t BaseTexel(const SplatDatabase& splats, int x, int y)
{
    const int r = splats.GetBasemap()->GetDataWidth();
    return reinterpret_cast<const uint32_t*>(splats.GetBasemap()->GetImageData())[y * r + x];
}

// The base map: every byte 0xFF without splats; a white splat at full weight gives 254, 254, 254 and alpha
// 0; two splats add their terms, each channel scaled by weight / 256; a null splat is reported and
// counts as white.
TEST_F(TerrainDataTest, BaseMapBlendsTheSplatsByTheirWeightsInFixedPoint)
{
    TerrainData& data = Data(0, Vector3f(1, 1, 1));
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.m_BaseMapResolution = 8;
    splats.m_AlphamapResolution = 4;
    splats.RecalculateBasemap(data.GetHeightmap().GetSize(), false);
    ASSERT_NE(splats.GetBasemap(), nullptr);
    for (int i = 0; i < 8 * 8 * 4; ++i)
        ASSERT_EQ(splats.GetBasemap()->GetImageData()[i], 0xFF) << i;
    EXPECT_FALSE(splats.IsBasemapDirty());

    Texture2D& white = SolidTexture(4, 0xFFFFFFFFu);
    Texture2D& colour = SolidTexture(4, 0x80402010u);  // r 0x10, g 0x20, b 0x40, a 0x80
    Texture2D& weights = SolidTexture(4, 0x000080FFu);  // splat 0 weight 255, splat 1 weight 128
    splats.m_Splats.resize(1);
    splats.m_Splats[0].texture = PPtr<Texture2D>(white.GetInstanceID());
    splats.m_AlphaTextures = {PPtr<Texture2D>(weights.GetInstanceID())};
    splats.RecalculateBasemap(data.GetHeightmap().GetSize(), false);
    EXPECT_EQ(BaseTexel(splats, 0, 0), 0x00FEFEFEu);
    EXPECT_EQ(BaseTexel(splats, 7, 5), 0x00FEFEFEu);

    splats.m_Splats.resize(2);
    splats.m_Splats[1].texture = PPtr<Texture2D>(colour.GetInstanceID());
    splats.RecalculateBasemap(data.GetHeightmap().GetSize(), false);
    auto term = [](uint32_t p, uint32_t w) {
        return ((((p & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu) | ((((p >> 8) & 0x00FF00FFu) * w) & 0x0000FF00u);
    };
    EXPECT_EQ(BaseTexel(splats, 3, 3), term(0xFFFFFFFFu, 255) + term(0x80402010u, 128));

    splats.m_Splats[1].texture = PPtr<Texture2D>();
    splats.RecalculateBasemap(data.GetHeightmap().GetSize(), false);
    EXPECT_EQ(reports.CountReports("Terrain splat 1 is null."), 1);
    EXPECT_EQ(BaseTexel(splats, 3, 3), term(0xFFFFFFFFu, 255) + term(0xFFFFFFFFu, 128));

    // Alpha textures: a first one of another size corrects the resolution (warning); a missing one is null.
    splats.m_AlphamapResolution = 2;
    splats.m_AlphaTextures.push_back(PPtr<Texture2D>());
    std::vector<uint8_t> alphamaps;
    splats.GetAlphamaps(alphamaps);
    EXPECT_EQ(splats.m_AlphamapResolution, 4);
    EXPECT_EQ(alphamaps.size(), 2u * 4 * 4);
    EXPECT_EQ(alphamaps[0], 255);
    EXPECT_EQ(alphamaps[1], 128);
    EXPECT_EQ(reports.CountReports("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: "
                                   "please resave the terrain asset."),
              1);
    EXPECT_EQ(reports.CountReports("splatdatabase alphamap 1 is null"), 1);
    EXPECT_EQ(reports.CountReports("splatdatabase alphamap 1 is invalid"), 1) << "also past the splats it covers";

    // A stored resolution no texture can have: reported, nothing allocated, the splats weigh 0.
    splats.m_AlphaTextures.clear();
    splats.m_AlphamapResolution = 1 << 30;
    splats.GetAlphamaps(alphamaps);
    EXPECT_TRUE(alphamaps.empty());
    EXPECT_EQ(reports.CountReports("splatdatabase alphamap resolution 1073741824 with 2 splats is out of range; the "
                                   "splats weigh 0."),
              1);
    splats.RecalculateBasemap(data.GetHeightmap().GetSize(), false);
    EXPECT_EQ(BaseTexel(splats, 3, 3), 0u);
}

// A block-compressed splat whose best-fitting level is smaller than one block is read as a whole block.
TEST_F(TerrainDataTest, BaseMapReadsASmallCompressedSplatLevelAsOneBlock)
{
    TerrainData& data = Data(0, Vector3f(1, 1, 1));
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.m_BaseMapResolution = 8;
    splats.m_AlphamapResolution = 4;
    auto* compressed = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT1, 1, 1));
    // Every block: both end colours white, every texel the first.
    const uint8_t whiteBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    for (int i = 0; i + 8 <= compressed->GetImageSize(); i += 8)
        std::memcpy(compressed->GetImageData() + i, whiteBlock, 8);
    splats.m_Splats.resize(1);
    splats.m_Splats[0].texture = PPtr<Texture2D>(compressed->GetInstanceID());
    // Four tiles across 16 metres on an 8-texel base map: 2 x 2 base texels a tile for 64 splat texels,
    // so level 2 (2 x 2 texels, inside one 4 x 4 block).
    splats.m_Splats[0].tileSize = Vector2f(4, 4);
    splats.m_AlphaTextures = {PPtr<Texture2D>(SolidTexture(4, 0x000000FFu).GetInstanceID())};
    splats.RecalculateBasemap(data.GetHeightmap().GetSize(), false);
    EXPECT_EQ(BaseTexel(splats, 0, 0), 0x00FEFEFEu);
    EXPECT_EQ(BaseTexel(splats, 7, 7), 0x00FEFEFEu);
}

TEST_F(TerrainDataTest, UsersAreKeptOnceEachInInstanceIDOrder)
{
    TerrainData& data = Data(0);
    GameObject* a = Produce<GameObject>();
    GameObject* b = Produce<GameObject>();
    data.AddUser(b);
    data.AddUser(a);
    data.AddUser(a);
    EXPECT_EQ(data.GetUsers().size(), 2u);
    EXPECT_TRUE(data.HasUser(a));
    EXPECT_FALSE(data.HasUser(nullptr));
    data.AddUser(nullptr);
    EXPECT_TRUE(data.HasUser(nullptr));
    data.RemoveUser(a);
    EXPECT_FALSE(data.HasUser(a));
    data.RemoveUser(a);
    EXPECT_EQ(data.GetUsers().size(), 2u);
    DestroySingleObject(b);
    data.NotifyUsers(RebuildAll);  // a gone user is skipped and stays
    EXPECT_EQ(data.GetUsers().size(), 2u);
}
}  // namespace
