/*
 * Tests how a DetailDatabase turns per-cell object counts into grass and billboard geometry. The
 * fixture builds a small sloped terrain; Grid sets the patch layout and prototypes, and Fill then
 * adds layers of counts to single patches. From there the tests follow the path of the data:
 * random numbers and dithering, validation of the layers, computing the mesh size, and generating
 * geometry of that size. The size step and the generating step must be given the same patch, mode
 * and density, because the counts of the first are passed to the second.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Terrain/TerrainData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Owns the setup shared by the tests: a TerrainData named Meadow, so that reports can be searched
// for that name, and one texture used by the grass prototypes.
class DetailPatchMeshTest : public ObjectModelTest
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
        Mesh::AddToClassRegistry();
        InitializeEngineClasses();
        data = Produce<TerrainData>();
        data->SetName("Meadow");
        data->GetHeightmap().SetResolution(2, Vector3f(4, 10, 4));
        // The heights rise by 1000 per step in x and 300 per step in z, so swapped axes would give
        // different heights. The largest, 5200, fits in int16_t.
        for (int x = 0; x < 5; ++x)
            for (int z = 0; z < 5; ++z)
                data->GetHeightmap().SetStoredHeight(x, z, int16_t(1000 * x + 300 * z));
        grass = Produce<Texture2D>();
    }

    DetailDatabase& Details() { return data->GetDetailDatabase(); }

    // A grid of patchCount² patches of s² cells; each prototype of the list is a grass texture of the mode.
    void Grid(int patchCount, int samples, const std::vector<int>& modes)
    {
        DetailDatabase& db = Details();
        db.m_PatchCount = patchCount;
        db.m_PatchSamples = samples;
        // Replaces the patches with empty ones, so Fill has to come after Grid.
        db.m_Patches.assign(size_t(patchCount * patchCount), DetailPatch());
        db.m_DetailPrototypes.clear();
        for (int mode : modes)
        {
            DetailPrototype prototype;
            prototype.prototypeTexture = PPtr<Texture2D>(grass->GetInstanceID());
            prototype.renderMode = mode;
            db.m_DetailPrototypes.push_back(prototype);
        }
        // The prototype list was edited directly, so the database has to be marked dirty before
        // the refresh rebuilds the prototype meshes.
        db.SetDirty();
        db.RefreshPrototypesIfDirty();
    }
    // Layer of prototype with every cell holding count.
    void Fill(int x, int z, uint8_t prototype, uint8_t count)
    {
        DetailDatabase& db = Details();
        // Patches are stored row by row in z. The counts of a layer follow those of the layer
        // before it, one run of samples² values per entry in layerIndices, so a second Fill on a
        // patch stacks another layer.
        DetailPatch& patch = db.m_Patches[size_t(x + z * db.m_PatchCount)];
        patch.layerIndices.push_back(prototype);
        patch.numberOfObjects.insert(patch.numberOfObjects.end(), size_t(db.m_PatchSamples * db.m_PatchSamples), count);
    }

    // The reports of this test's own doing (class registration may report repeats when tests share a process).
    int OwnReports() const
    {
        int count = 0;
        for (const ConsoleCapture::Report& report : reports.Reports())
            count += report.message.find("is already registered") == std::string::npos ? 1 : 0;
        return count;
    }

    TerrainData* data = nullptr;
    Texture2D* grass = nullptr;
    ConsoleCapture reports;
};

TEST_F(DetailPatchMeshTest, GeneratorDitherAndColourModulation)
{
    DetailRandom random;
    random.Seed(5);
    EXPECT_EQ(random.x, 5u);
    // The product wraps at 32 bits: 5 * 1812433253 + 1 = 9062166266 becomes 472231674.
    EXPECT_EQ(random.y, 5u * 1812433253u + 1u);
    // The state is copied first, because Next changes it. The expected result is then worked out
    // here from the old x and w.
    const uint32_t x = random.x, w = random.w;
    const uint32_t t = x ^ (x << 11);
    EXPECT_EQ(random.Next(), w ^ (w >> 19) ^ t ^ (t >> 8));
    for (int i = 0; i < 1000; ++i)
    {
        const float f = random.NextFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }

    // Table lines run along the column.
    EXPECT_EQ(DetailDitherValue(0, 1), 49);
    EXPECT_EQ(DetailDitherValue(1, 0), 33);
    EXPECT_EQ(DetailDitherValue(9, 15), 32);
    // At density 0.5 a cell of one object keeps it exactly when its dither value is 33 or more.
    int kept = 0;
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r)
        {
            // With n at most 1 and density 0.5, the dither value alone decides whether the object
            // stays. Over the 8 x 8 cells that keeps 32 of 64, exactly half. Densities 1 and 0
            // keep everything and nothing, whatever the dither value.
            const int n = DetailObjectsInCell(1, 0.5f, c, r);
            EXPECT_EQ(n, DetailDitherValue(c, r) >= 33 ? 1 : 0) << c << "," << r;
            kept += n;
            EXPECT_EQ(DetailObjectsInCell(7, 1.0f, c, r), 7);
            EXPECT_EQ(DetailObjectsInCell(7, 0.0f, c, r), 0);
        }
    EXPECT_EQ(kept, 32);

    const ColorRGBA32 source[2] = {ColorRGBA32(255, 160, 0, 255), ColorRGBA32(100, 100, 100, 0)};
    ColorRGBA32 destination[3];
    // The last two arguments are the first destination index and the number of colours, so
    // destination[0] is left out. The expected channels fit value * (modulator + 1) / 256 rounded
    // down: 160 * 128 / 256 = 80, and 100 * 10 / 256 = 3.9 gives 3.
    ModulateColors32(source, destination, ColorRGBA32(255, 127, 9, 0), 1, 2);
    EXPECT_EQ(destination[1], ColorRGBA32(255, 80, 0, 0));
    EXPECT_EQ(destination[2], ColorRGBA32(100, 50, 3, 0));
}

TEST_F(DetailPatchMeshTest, PrototypesPatchesAndValidation)
{
    DetailPrototype defaults;
    EXPECT_EQ(defaults.renderMode, 2);
    EXPECT_FLOAT_EQ(defaults.noiseSpread, 10.0f);
    EXPECT_EQ(Details().m_PatchSamples, 8);

    Grid(8, 2, {kDetailMeshGrass, kDetailMeshGrass});
    // The second prototype has no texture: no mesh.
    Details().m_DetailPrototypes[1].prototypeTexture = PPtr<Texture2D>();
    // Called directly because changing a prototype in place does not mark the database dirty.
    Details().RefreshPrototypes();
    EXPECT_EQ(Details().m_DetailPrototypes[0].vertices.size(), 4u);
    EXPECT_EQ(Details().m_DetailPrototypes[0].triangles, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(Details().m_DetailPrototypes[0].colors[0], ColorRGBA32(160, 160, 160, 0));
    EXPECT_TRUE(Details().m_DetailPrototypes[1].vertices.empty());

    // With eight patches per side, patch (3, 2) has index 3 + 2 * 8 = 19.
    Fill(3, 2, 0, 1);
    EXPECT_FALSE(Details().m_Patches[19].numberOfObjects.empty());
    EXPECT_FALSE(Details().IsPatchEmpty(3, 2));
    // The mirrored patch stays empty, which shows that x and z are not swapped.
    EXPECT_TRUE(Details().IsPatchEmpty(2, 3));
    // Valid coordinates run from 0 to 7; a patch outside the grid counts as empty.
    EXPECT_TRUE(Details().IsPatchEmpty(8, 0));
    Details().m_Patches[19].dirty = true;
    EXPECT_TRUE(Details().IsPatchDirty(3, 2));

    int v = 0, i = 0;
    // The layer has five objects in each cell, but its prototype has no vertices, so the size is
    // zero and no mesh is created.
    Fill(0, 0, 1, 5);
    Details().ComputePatchMeshSize(Details().m_Patches[0], kDetailMeshGrass, 1.0f, v, i);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(Details().CreatePatchMesh(0, 0, kDetailMeshGrass, Vector3f(4, 10, 4), 1.0f), nullptr);

    // A layer with an unknown prototype and one with short counts are dropped with one report.
    DetailPatch& patch = Details().m_Patches[1];
    patch.layerIndices = {0, 7, 1};
    // Patches of 2 x 2 cells need four counts per layer. These 11 values fill two layers and leave
    // the third one short by one; prototype 7 does not exist in a list of two.
    patch.numberOfObjects.assign(4 * 2 + 3, 2);
    Details().ValidatePatches("Meadow");
    EXPECT_EQ(patch.layerIndices, (std::vector<uint8_t>{0}));
    EXPECT_EQ(patch.numberOfObjects.size(), 4u);
    EXPECT_EQ(OwnReports(), 1);
    EXPECT_TRUE(reports.Contains("Meadow"));

    // The layers after a dropped one keep their own counts, in order.
    patch.layerIndices = {0, 7, 1, 0};
    patch.numberOfObjects.clear();
    // Each layer's counts hold its position, 1 to 4, so the values left over tell which layers
    // survived: without the second, 1, 3 and 4 remain.
    for (uint8_t layer = 1; layer <= 4; ++layer)
        patch.numberOfObjects.insert(patch.numberOfObjects.end(), 4, layer);
    Details().ValidatePatches("Meadow");
    EXPECT_EQ(patch.layerIndices, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(patch.numberOfObjects, (std::vector<uint8_t>{1, 1, 1, 1, 3, 3, 3, 3, 4, 4, 4, 4}));
}

TEST_F(DetailPatchMeshTest, MeshesAreReproducibleAndCountsFollowDensity)
{
    Grid(2, 8, {kDetailMeshGrass, kDetailBillboard});
    Fill(1, 0, 0, 2);
    Fill(1, 0, 1, 1);
    const Vector3f size(4, 10, 4);
    DetailDatabase& db = Details();

    int v = 0, i = 0;
    db.ComputePatchMeshSize(db.m_Patches[1], kDetailMeshGrass, 1.0f, v, i);
    // 64 cells with two objects of four vertices give 512 vertices, and six indices per object
    // give 768. The billboard layer on the same patch is not counted in grass mode.
    EXPECT_EQ(v, 64 * 2 * 4);
    EXPECT_EQ(i, 64 * 2 * 6);
    DetailPatchGeometry first, second, half;
    db.GeneratePatchGeometry(first, 1, 0, kDetailMeshGrass, size, 1.0f, v, i);
    db.GeneratePatchGeometry(second, 1, 0, kDetailMeshGrass, size, 1.0f, v, i);
    ASSERT_EQ(first.positions.size(), size_t(v));
    // Compared byte by byte, because a patch that is generated again has to come out identical,
    // not just close.
    EXPECT_EQ(0, std::memcmp(first.positions.data(), second.positions.data(), first.positions.size() * sizeof(Vector3f)));
    EXPECT_EQ(0, std::memcmp(first.colors.data(), second.colors.data(), first.colors.size() * 4));

    // Every object stands inside its cell, on the terrain.
    for (size_t o = 0; o < first.uvs2.size(); o += 4)
    {
        const Vector2f uv = first.uvs2[o];
        EXPECT_GE(uv.x, 0.5f);
        EXPECT_LE(uv.x, 1.0f);
        EXPECT_LE(uv.y, 0.5f);
        // Vertices 0 and 3 are the lower corners of the quad, so their midpoint is the spot where
        // the object stands.
        const Vector3f base = (first.positions[o] + first.positions[o + 3]) * 0.5f;
        EXPECT_NEAR(base.x, uv.x * 4.0f, 1e-3f);
        EXPECT_NEAR(base.y, data->GetHeightmap().GetInterpolatedHeight(uv.x, uv.y), 1e-3f);
        EXPECT_EQ(first.indices[o / 4 * 6], uint16_t(o));
    }
    // Cells of one count differ in position inside the cell.
    EXPECT_NE(first.uvs2[0].x - 0.5f, first.uvs2[16].x - 0.5f - 1.0f / 16.0f);

    // Half density keeps a subset at the same places: the position depends on the cell only.
    db.ComputePatchMeshSize(db.m_Patches[1], kDetailMeshGrass, 0.5f, v, i);
    // Two objects at density 0.5 make exactly one per cell, so dithering has no fraction left to
    // decide.
    EXPECT_EQ(v, 64 * 4);
    db.GeneratePatchGeometry(half, 1, 0, kDetailMeshGrass, size, 0.5f, v, i);
    ASSERT_EQ(half.positions.size(), size_t(v));
    EXPECT_EQ(half.uvs2[0].x, first.uvs2[0].x);
    db.ComputePatchMeshSize(db.m_Patches[1], kDetailMeshGrass, 0.0f, v, i);
    EXPECT_EQ(v, 0);

    // Billboards: four vertices at one point, spread by the tangent; the bounds hold the tallest.
    Mesh* mesh = db.CreatePatchMesh(1, 0, kDetailBillboard, size, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 64u * 4u);
    EXPECT_EQ(mesh->GetHideFlags(), 13);
    DetailPatchGeometry boards;
    // The geometry is generated a second time because the checks below need tangents and maxHeight
    // next to the bounds of the finished mesh.
    db.GeneratePatchGeometry(boards, 1, 0, kDetailBillboard, size, 1.0f, 64 * 4, 64 * 6);
    for (size_t o = 0; o < boards.positions.size(); o += 4)
    {
        EXPECT_EQ(boards.positions[o].x, boards.positions[o + 2].x);
        EXPECT_EQ(boards.tangents[o].x, -boards.tangents[o + 2].x);
        EXPECT_EQ(boards.tangents[o].y, 0.0f);
        EXPECT_LE(boards.tangents[o + 1].y, boards.maxHeight);
        // The four positions of a billboard coincide, so bounds taken from positions alone would
        // miss its height. They have to include the upward offset kept in the tangent.
        EXPECT_LE(boards.positions[o].y + boards.tangents[o + 1].y, mesh->GetBounds().GetMax().y + 1e-4f);
    }
    EXPECT_GT(boards.maxHeight, 0.0f);
    // The created mesh belongs to the caller, so the test destroys it.
    DestroySingleObject(mesh);
    EXPECT_EQ(OwnReports(), 0);
}

TEST_F(DetailPatchMeshTest, GrassStopsAtTheVertexBudget)
{
    // 16 x 16 cells of 255 grass objects each far exceed 50 000 vertices; the later layer loses first.
    Grid(1, 16, {kDetailMeshGrass, kDetailMeshGrass});
    Fill(0, 0, 0, 255);
    Fill(0, 0, 1, 255);
    int v = 0, i = 0;
    Details().ComputePatchMeshSize(Details().m_Patches[0], kDetailMeshGrass, 1.0f, v, i);
    // One layer alone asks for 256 * 255 = 65280 objects, or 261120 vertices. The budget of 50000
    // vertices leaves 12500 objects, which the first layer uses up.
    EXPECT_EQ(v, 12500 * 4);
    EXPECT_EQ(i, 12500 * 6);
    DetailPatchGeometry geometry;
    Details().GeneratePatchGeometry(geometry, 0, 0, kDetailMeshGrass, Vector3f(4, 10, 4), 1.0f, v, i);
    EXPECT_EQ(geometry.positions.size(), 50000u);
    EXPECT_EQ(geometry.indices.back(), 49996); // the last quad starts at vertex 49 996
}
}
