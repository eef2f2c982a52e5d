/*
 * Tests how DetailRenderer caches patch meshes around a camera, and how the detail prototypes'
 * textures are packed into one atlas. The renderer looks up its shaders by name when constructed,
 * so tests that draw install them first. Each Render then picks a patch range, makes missing
 * meshes, queues the visible ones on the camera and, in collect mode, drops those that fell out of
 * range. The atlas tests go through the DetailDatabase, whose refresh packs the textures, or
 * finishes an atlas packed earlier, and moves the texture coordinates to match.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Compared with the text of the renderer's report, so it has to change whenever that message
// changes.
const char* const kMissingShaders = "Unable to find shaders used for the terrain engine. Please include "
                                    "Nature/Terrain/Diffuse shader in Graphics settings.";

// Adds to the camera scene a by-name shader lookup and a flat terrain whose patches all carry
// grass, so that cache sizes follow directly from the patch range.
class DetailRendererTest : public CameraSceneTest
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterTerrainClasses();
        PhysicMaterial::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
    }

    Shader* NewShader(const std::string& text)
    {
        Shader* shader = Produce<Shader>();
        shader->SetScriptText(text);
        shader->PostLoad(0);
        return shader;
    }
    // The terrain's detail shaders (or only "Diffuse"), reachable by name.
    void InstallShaders(bool detailShaders)
    {
        // The mapper has to be in the context before a DetailRenderer is constructed, because the
        // constructor finds its shaders through it.
        ScriptMapper* mapper = Produce<ScriptMapper>();
        SetManagerInContext(kScriptMapper, mapper);
        // "Diffuse" stands first so that a loop of one step installs the fallback alone.
        const char* names[4] = {"Diffuse", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"};
        for (int i = 0; i < (detailShaders ? 4 : 1); ++i)
            mapper->AddShader(NewShader(std::string("Shader \"") + names[i] +
                                        "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} _Cutoff (\"C\", Float) = 0.5 }"
                                        " SubShader { Pass { } } FallBack Off }"),
                              names[i]);
    }

    // A flat terrain of patchCount² patches of 4 x 4 cells, every patch holding one waving-grass layer.
    TerrainData& Data(int patchCount, const Vector3f& size)
    {
        TerrainData* data = Produce<TerrainData>();
        data->GetHeightmap().SetResolution(0, Vector3f(size.x / 16.0f, size.y, size.z / 16.0f));
        DetailDatabase& details = data->GetDetailDatabase();
        details.m_PatchCount = patchCount;
        details.m_PatchSamples = 4;
        details.m_Patches.assign(size_t(patchCount * patchCount), DetailPatch());
        for (DetailPatch& patch : details.m_Patches)
        {
            patch.layerIndices = {0};
            // One object in each of the 4 x 4 cells, so a full patch mesh has 16 quads.
            patch.numberOfObjects.assign(16, 1);
        }
        DetailPrototype grass;
        grass.prototypeTexture = Produce<Texture2D>();
        // The prototypes are not refreshed here. Tests that inspect them without rendering have to
        // mark the database dirty and refresh it themselves.
        details.m_DetailPrototypes.push_back(grass);
        return *data;
    }

    // Counts cache entries, including those whose patch turned out to be empty, so the number can
    // exceed the number of meshes.
    static int Cached(const DetailRenderer& renderer, int mode) { return int(renderer.GetPatches(mode).size()); }
};

// The range example: patch count 16, size 1000, distance 80 and the camera above the origin corner give
// patches 0-3; a camera far outside is clamped to the edge patches.
TEST_F(DetailRendererTest, PatchRange)
{
    int x0, x1, z0, z1;
    DetailRenderer::ComputePatchRange(16, Vector3f(1000, 50, 1000), Vector3f(0, 30, 0), 80, x0, x1, z0, z1);
    EXPECT_EQ((std::vector<int>{x0, x1, z0, z1}), (std::vector<int>{0, 3, 0, 3}));
    // Patches are 1000 / 16 = 62.5 wide, so this camera stands at patch coordinates 80 and -48,
    // which are clamped to 15 and 0.
    DetailRenderer::ComputePatchRange(16, Vector3f(1000, 50, 1000), Vector3f(5000, 30, -3000), 80, x0, x1, z0, z1);
    EXPECT_EQ((std::vector<int>{x0, x1, z0, z1}), (std::vector<int>{15, 15, 0, 0}));
    // The camera stands at 500 / 62.5 = 8 and the range reaches three patches each way, 5 to 11.
    // The distance of 80 is only 1.28 patches, so the range is wider than the distance strictly
    // needs; the distance test on each mesh does the rest.
    DetailRenderer::ComputePatchRange(16, Vector3f(1000, 50, 1000), Vector3f(500, 30, 500), 80, x0, x1, z0, z1);
    EXPECT_EQ((std::vector<int>{x0, x1, z0, z1}), (std::vector<int>{5, 11, 5, 11}));
}

// Collect mode keeps only the patches around the camera; a patch leaving the range loses its mesh at the
// end of the first render it lies outside. Heights, density and dirty patches drop meshes.
TEST_F(DetailRendererTest, CollectModeCachesAndDropsPatches)
{
    InstallShaders(true);
    TerrainData& data = Data(16, Vector3f(1000, 50, 1000));
    Camera& camera = MakeCamera(Vector3f(0, 10, 0));
    // A turn of 45 degrees about x.
    camera.GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.3826834f, 0, 0, 0.9238795f)); // looks down
    DetailRenderer renderer(&data, -1, Vector3f(0, 0, 0));
    // Checked before any rendering, because the shader lookup already happens in the constructor.
    EXPECT_FALSE(reports.HasReport(kMissingShaders));
    ASSERT_NE(renderer.GetMaterial(kDetailMeshGrass), nullptr);
    // The test shader's own default for _Cutoff is 0.5, so 0.375 shows that the renderer sets the
    // value on its material.
    EXPECT_FLOAT_EQ(renderer.GetMaterial(kDetailMeshGrass)->GetFloat(FastPropertyName("_Cutoff")), 0.375f);

    renderer.Render(&camera, 0, true, 80, 1.5f);
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 16) << "patches 0-3 in x and z";
    EXPECT_EQ(Cached(renderer, kDetailMeshLit), 16) << "requested, but empty";
    const DetailPatchMeshEntry& origin = renderer.GetPatches(kDetailMeshGrass).at(0);
    EXPECT_FALSE(origin.empty);
    // The ID is copied because a later render removes the entry, after which the reference must
    // not be used. An ID can still be resolved then, and gives null once the mesh is destroyed.
    const int originMesh = origin.mesh;
    Mesh* mesh = PPtr<Mesh>::Resolve(originMesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 16u * 4u) << "density 1.5 works as 1";
    EXPECT_TRUE(renderer.GetPatches(kDetailMeshLit).at(0).empty);
    const int drawn = camera.GetIntermediateRenderers().GetCount();
    EXPECT_GE(drawn, 1);
    EXPECT_LT(drawn, 16) << "patches whose mesh centre is beyond the distance or out of view are not drawn";
    // The middle of patch (3, 3) lies at 3.5 * 62.5 = 218.75 in both x and z, far beyond the
    // distance. The patch is cached because it is in range, but it is not visible.
    for (const auto& [key, entry] : renderer.GetPatches(kDetailMeshGrass))
        if (entry.x == 3 && entry.z == 3)
            EXPECT_FALSE(entry.visible) << "centre beyond 80 metres";

    // The camera moves across the terrain: the old patches go at once.
    camera.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(1000, 10, 1000));
    // The camera is at patch coordinate 16, so the range begins at 13 and is cut off at 15, which
    // makes 3 x 3 patches.
    renderer.Render(&camera, 0, true, 80, 1.0f);
    EXPECT_EQ(PPtr<Mesh>::Resolve(originMesh), nullptr);
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 9) << "patches 13-15: the range ends at the edge";
    EXPECT_EQ(renderer.GetPatches(kDetailMeshGrass).begin()->second.x, 13);

    // A dirty patch is made again; a reset drops all.
    DetailPatchMeshEntry& corner = renderer.GetPatchMesh(15, 15, kDetailMeshGrass, 1.0f);
    const int cornerMesh = corner.mesh;
    // Patch (15, 15) has index 15 + 15 * 16 = 255.
    data.GetDetailDatabase().m_Patches[255].dirty = true;
    renderer.ReloadDirtyPatches();
    // The reload just drops the entry and its mesh. A new one is made when the patch is next
    // requested.
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 8);
    EXPECT_EQ(PPtr<Mesh>::Resolve(cornerMesh), nullptr);
    renderer.ResetDetails();
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 0);
    EXPECT_EQ(Cached(renderer, kDetailMeshLit), 0);
}

// Without collect every non-empty patch is made once and kept; missing detail shaders fall back to
// "Diffuse" with one report.
TEST_F(DetailRendererTest, WithoutCollectEveryPatchStaysAndMissingShadersFallBack)
{
    InstallShaders(false);
    TerrainData& data = Data(4, Vector3f(64, 10, 64));
    // Index 5 is patch (1, 1). Its layer stays listed, but without counts the patch is empty and
    // gets no entry, which leaves 15 of 16.
    data.GetDetailDatabase().m_Patches[5].numberOfObjects.clear();
    Camera& camera = MakeCamera(Vector3f(0, 10, 0));
    DetailRenderer renderer(&data, 2, Vector3f(0, 0, 0));
    EXPECT_EQ(reports.CountReports(kMissingShaders), 1);
    ASSERT_NE(renderer.GetMaterial(kDetailMeshGrass), nullptr);
    // Patches are 16 wide and the distance is 20, yet the far ones are cached too: without collect
    // the distance does not limit what is made.
    renderer.Render(&camera, 0, false, 20, 1.0f);
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 15);
    renderer.Render(&camera, 0, false, 20, 1.0f);
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 15);
    EXPECT_EQ(renderer.GetFrameCounter(), 2);
    // The 2 given to the constructor has to arrive at each renderer queued on the camera.
    for (int i = 0; i < camera.GetIntermediateRenderers().GetCount(); ++i)
        EXPECT_EQ(camera.GetIntermediateRenderers().GetNodes()[i].renderer->GetLightmapIndex(), 2);
}
}

namespace
{
// Adds textures with real pixel data and prototype game objects, which packing an atlas needs.
class DetailAtlasTest : public DetailRendererTest
{
protected:
    void SetUp() override
    {
        DetailRendererTest::SetUp();
        // Leaves ample room for the atlases here, which are 128 and 64 pixels wide.
        gGraphicsCaps.maxTextureSize = 4096;
    }

    // Returns a square texture whose bytes all hold the value, so its four channels are equal. It
    // has pixels to copy, unlike the bare texture that Data gives its grass prototype.
    Texture2D* Filled(int side, uint8_t value)
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(side, side, kTexFormatARGB32, 0, 1));
        std::memset(texture->GetImageData(), value, size_t(texture->GetImageSize()));
        return texture;
    }

    // A prototype game object: a mesh renderer of the materials over a two-triangle mesh with texture
    // coordinates (0, 0)..(1, 1).
    GameObject& MeshPrototype(std::vector<Material*> materials)
    {
        GameObject& object = MakeGameObject({MeshFilter::kClassID, MeshRenderer::kClassID}, Vector3f(0, 0, 0));
        Mesh* mesh = Produce<Mesh>();
        const Vector3f positions[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
        mesh->SetVertices(positions, 4);
        // Vertex 2 has the coordinates (1, 1). The atlas test reads that vertex to find the far
        // corner of the rectangle.
        const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        mesh->SetUV(0, uvs, 4);
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        mesh->SetTriangles(indices, 6, 0, kPrimitiveTriangles, kIndices16Bit);
        static_cast<MeshFilter*>(object.FindComponentOfExactClass(MeshFilter::kClassID))->SetSharedMesh(mesh);
        auto* renderer = static_cast<MeshRenderer*>(object.FindComponentOfExactClass(MeshRenderer::kClassID));
        // The count makes room for the slots that the loop then fills.
        renderer->SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterialAt(int(i), PPtr<Material>(materials[i]));
        return object;
    }
};

// Every prototype's texture goes into one atlas (a prototype game object's through its material), the
// object meshes' texture coordinates move into their rectangles, and each detail material samples the
// atlas. A prototype that fails a requirement places nothing and has an empty rectangle.
TEST_F(DetailAtlasTest, PrototypeTexturesArePackedIntoTheAtlasEveryMaterialSamples)
{
    InstallShaders(true);
    TerrainData& data = Data(1, Vector3f(16, 10, 16));
    DetailDatabase& details = data.GetDetailDatabase();
    details.m_DetailPrototypes[0].prototypeTexture = Filled(64, 0x40);
    Texture2D* onMaterial = Filled(64, 0x80);
    Material* material = Produce<Material>();
    material->SetShader(NewShader("Shader \"M\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { } } }"));
    material->SetTexture(FastPropertyName("_MainTex"), onMaterial);
    DetailPrototype mesh;
    mesh.usePrototypeMesh = 1;
    mesh.prototype = PPtr<GameObject>(&MeshPrototype({material}));
    // A copy of the valid prototype with just the game object exchanged, so the second material is
    // the sole reason for it to fail.
    DetailPrototype twoMaterials = mesh;
    twoMaterials.prototype = PPtr<GameObject>(&MeshPrototype({material, material}));
    DetailPrototype untextured;
    details.m_DetailPrototypes.insert(details.m_DetailPrototypes.end(), {mesh, twoMaterials, untextured});

    // The prototypes were changed directly, so without this mark the conditional refresh would
    // have no reason to run.
    details.SetDirty();
    details.RefreshPrototypesIfDirty();
    Texture2D* atlas = details.GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas->GetInstanceID(), 0);
    EXPECT_EQ(atlas->GetHideFlags(), kHideFlagsHideAndDontSave);
    EXPECT_EQ(atlas->GetDataWidth(), 128) << "two 64-pixel textures side by side";
    // Prototypes that place nothing keep a rectangle of zero width, so the rectangles have the
    // same indices as the prototypes.
    ASSERT_EQ(details.m_AtlasRects.size(), 4u);
    const Rectf grass = details.m_AtlasRects[0], onMesh = details.m_AtlasRects[1];
    // Each texture takes 64 of the 128 pixels, and rectangles are stored as fractions of the
    // atlas.
    EXPECT_FLOAT_EQ(grass.width, 0.5f);
    EXPECT_FLOAT_EQ(onMesh.width, 0.5f);
    EXPECT_NE(grass.x, onMesh.x);
    for (int i : {2, 3})
        EXPECT_EQ(details.m_AtlasRects[size_t(i)].width, 0.0f) << "prototype " << i << " has no place";
    EXPECT_TRUE(details.m_DetailPrototypes[2].vertices.empty()) << "a renderer of two materials places nothing";
    EXPECT_TRUE(details.m_DetailPrototypes[3].vertices.empty());

    const DetailPrototype& placed = details.m_DetailPrototypes[1];
    ASSERT_EQ(placed.vertices.size(), 4u);
    EXPECT_EQ(placed.triangles, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(placed.colors[0], ColorRGBA32(255, 255, 255, 255)) << "a mesh without colours is white";
    EXPECT_EQ(placed.normals[0], Vector3f(0, 1, 0)) << "and without normals faces up";
    // A coordinate u becomes x + u * width. At u = 1 that is the right edge of the rectangle, and
    // at u = 0, as for the grass below, it is x itself.
    EXPECT_FLOAT_EQ(placed.uvs[2].x, onMesh.x + onMesh.width);
    EXPECT_FLOAT_EQ(placed.uvs[2].y, onMesh.y + onMesh.height);
    EXPECT_FLOAT_EQ(details.m_DetailPrototypes[0].uvs[0].x, grass.x);

    Camera& camera = MakeCamera(Vector3f(8, 5, 8));
    DetailRenderer renderer(&data, -1, Vector3f(0, 0, 0));
    renderer.Render(&camera, 0, true, 80, 1.0f);
    // Modes without a material are skipped.
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
        if (Material* detailMaterial = renderer.GetMaterial(mode))
            EXPECT_EQ(detailMaterial->GetTexture(FastPropertyName("_MainTex")), atlas) << "mode " << mode;
}

// Stored atlas textures are packed on the loading thread into an atlas without instance ID; the main
// thread's refresh registers it and moves the texture coordinates without packing again.
TEST_F(DetailAtlasTest, APreloadedAtlasIsFinishedByTheMainThreadsRefresh)
{
    TerrainData& data = Data(1, Vector3f(16, 10, 16));
    DetailDatabase& details = data.GetDetailDatabase();
    Texture2D* stored = Filled(32, 0x20);
    details.m_DetailPrototypes[0].prototypeTexture = stored;
    // The stored list has two textures while the terrain has one prototype. The rectangles follow
    // the stored list, so there are two of them.
    details.m_PreloadTextureAtlasData = {PPtr<Texture2D>(stored), PPtr<Texture2D>(Filled(32, 0x60))};
    details.PreparePreloadedAtlas();
    EXPECT_EQ(details.GetAtlas(), nullptr) << "not the main thread's yet";
    ASSERT_EQ(details.m_AtlasRects.size(), 2u);
    // Copied before the refresh, to show afterwards that the texture coordinates were moved into
    // the rectangle packed earlier.
    const Rectf first = details.m_AtlasRects[0];
    EXPECT_FLOAT_EQ(first.width, 0.5f);

    details.RefreshPrototypes();
    Texture2D* atlas = details.GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas->GetInstanceID(), 0);
    // Two 32-pixel textures side by side. Packing again from the single prototype would not need
    // the second one, so the width shows that the preloaded atlas was kept.
    EXPECT_EQ(atlas->GetDataWidth(), 64);
    EXPECT_FLOAT_EQ(details.m_DetailPrototypes[0].uvs[2].x, first.x + first.width);

    // A stored list with a texture that does not resolve leaves the atlas to the main thread.
    details.m_PreloadTextureAtlasData.push_back(PPtr<Texture2D>());
    // The list now holds a null reference, so nothing is prepared here and the refresh below does
    // the packing.
    details.PreparePreloadedAtlas();
    details.RefreshPrototypes();
    // The same texture object is reused, so pointers to the atlas stay valid when it is packed
    // again.
    EXPECT_EQ(details.GetAtlas(), atlas) << "packed again in place";
}
}  // namespace
