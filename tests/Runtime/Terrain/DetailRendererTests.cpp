#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"

#include <gtest/gtest.h>

namespace
{
const char* const kMissingShaders = "Unable to find shaders used for the terrain engine. Please include "
                                    "Nature/Terrain/Diffuse shader in Graphics settings.";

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
        ScriptMapper* mapper = Produce<ScriptMapper>();
        SetManagerInContext(kScriptMapper, mapper);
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
            patch.numberOfObjects.assign(16, 1);
        }
        DetailPrototype grass;
        grass.prototypeTexture = Produce<Texture2D>();
        details.m_DetailPrototypes.push_back(grass);
        return *data;
    }

    static int Cached(const DetailRenderer& renderer, int mode) { return int(renderer.GetPatches(mode).size()); }
};

// The range example: patch count 16, size 1000, distance 80 and the camera above the origin corner give
// patches 0-3; a camera far outside is clamped to the edge patches.
TEST_F(DetailRendererTest, PatchRange)
{
    int x0, x1, z0, z1;
    DetailRenderer::ComputePatchRange(16, Vector3f(1000, 50, 1000), Vector3f(0, 30, 0), 80, x0, x1, z0, z1);
    EXPECT_EQ((std::vector<int>{x0, x1, z0, z1}), (std::vector<int>{0, 3, 0, 3}));
    DetailRenderer::ComputePatchRange(16, Vector3f(1000, 50, 1000), Vector3f(5000, 30, -3000), 80, x0, x1, z0, z1);
    EXPECT_EQ((std::vector<int>{x0, x1, z0, z1}), (std::vector<int>{15, 15, 0, 0}));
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
    camera.GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.3826834f, 0, 0, 0.9238795f)); // looks down
    DetailRenderer renderer(&data, -1, Vector3f(0, 0, 0));
    EXPECT_FALSE(reports.HasReport(kMissingShaders));
    ASSERT_NE(renderer.GetMaterial(kDetailMeshGrass), nullptr);
    EXPECT_FLOAT_EQ(renderer.GetMaterial(kDetailMeshGrass)->GetFloat(FastPropertyName("_Cutoff")), 0.375f);

    renderer.Render(&camera, 0, true, 80, 1.5f);
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 16) << "patches 0-3 in x and z";
    EXPECT_EQ(Cached(renderer, kDetailMeshLit), 16) << "requested, but empty";
    const DetailPatchMeshEntry& origin = renderer.GetPatches(kDetailMeshGrass).at(0);
    EXPECT_FALSE(origin.empty);
    const int originMesh = origin.mesh;
    Mesh* mesh = PPtr<Mesh>::Resolve(originMesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 16u * 4u) << "density 1.5 works as 1";
    EXPECT_TRUE(renderer.GetPatches(kDetailMeshLit).at(0).empty);
    const int drawn = camera.GetIntermediateRenderers().GetCount();
    EXPECT_GE(drawn, 1);
    EXPECT_LT(drawn, 16) << "patches whose mesh centre is beyond the distance or out of view are not drawn";
    for (const auto& [key, entry] : renderer.GetPatches(kDetailMeshGrass))
        if (entry.x == 3 && entry.z == 3)
            EXPECT_FALSE(entry.visible) << "centre beyond 80 metres";

    // The camera moves across the terrain: the old patches go at once.
    camera.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(1000, 10, 1000));
    renderer.Render(&camera, 0, true, 80, 1.0f);
    EXPECT_EQ(PPtr<Mesh>::Resolve(originMesh), nullptr);
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 9) << "patches 13-15: the range ends at the edge";
    EXPECT_EQ(renderer.GetPatches(kDetailMeshGrass).begin()->second.x, 13);

    // A dirty patch is made again; a reset drops all.
    DetailPatchMeshEntry& corner = renderer.GetPatchMesh(15, 15, kDetailMeshGrass, 1.0f);
    const int cornerMesh = corner.mesh;
    data.GetDetailDatabase().m_Patches[255].dirty = true;
    renderer.ReloadDirtyPatches();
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
    data.GetDetailDatabase().m_Patches[5].numberOfObjects.clear();
    Camera& camera = MakeCamera(Vector3f(0, 10, 0));
    DetailRenderer renderer(&data, 2, Vector3f(0, 0, 0));
    EXPECT_EQ(reports.CountReports(kMissingShaders), 1);
    ASSERT_NE(renderer.GetMaterial(kDetailMeshGrass), nullptr);
    renderer.Render(&camera, 0, false, 20, 1.0f);
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 15);
    renderer.Render(&camera, 0, false, 20, 1.0f);
    EXPECT_EQ(Cached(renderer, kDetailMeshGrass), 15);
    EXPECT_EQ(renderer.GetFrameCounter(), 2);
    for (int i = 0; i < camera.GetIntermediateRenderers().GetCount(); ++i)
        EXPECT_EQ(camera.GetIntermediateRenderers().GetNodes()[i].renderer->GetLightmapIndex(), 2);
}
}
