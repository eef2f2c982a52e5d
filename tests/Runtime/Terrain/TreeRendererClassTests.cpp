/*
 * Builds small groups of trees from one two-submesh prototype and checks what a TreeRenderer makes
 * of them: scene renderers, mesh and billboard lists, batches and camera records. The fixture
 * supplies a shader mapper and terrain data; a test then installs shaders, adds the prototype and
 * its instances, and only after that constructs the renderer, which reads the tree database.
 * Render sorts trees by distance from the camera, and the getters expose the result of that last
 * call. The final test drives the same path through NativeTerrain and camera culling. Render
 * texture support is global state that tests switch on and TearDown switches off.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/NativeTerrain.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <gtest/gtest.h>

namespace
{
const char* const kMissingShaders = "Unable to find shaders used for the terrain engine. Please include "
                                    "Nature/Terrain/Diffuse shader in Graphics settings.";

// A flat terrain of 1000 x 10 x 1000 with one tree prototype of two submeshes (8 high, 4 wide) whose
// bark shader names a billboard shader.
class TreeRendererClassTest : public CameraSceneTest
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterTerrainClasses();
        PhysicMaterial::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
    }
    void SetUp() override
    {
        CameraSceneTest::SetUp();
        // Size, non-power-of-two support and formats are all granted here, so the tests can turn
        // imposters on and off with hasRenderToTexture alone.
        gGraphicsCaps.maxRenderBufferSize = 4096;
        gGraphicsCaps.npotRenderTextureSupport = 2;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
        mapper = Produce<ScriptMapper>();
        SetManagerInContext(kScriptMapper, mapper);
        data = Produce<TerrainData>();
        data->SetName("Grove");
        // AddInstance divides world positions by 1000 to match this terrain size, so the scale
        // here and that divisor have to change together.
        data->GetHeightmap().SetResolution(0, Vector3f(62.5f, 10, 62.5f));
    }
    void TearDown() override
    {
        // gGraphicsCaps outlives a test. Without this line a later test that expects no imposters
        // would start with them enabled.
        gGraphicsCaps.hasRenderToTexture = false;
        CameraSceneTest::TearDown();
    }

    Shader* NewShader(const std::string& text)
    {
        Shader* shader = Produce<Shader>();
        shader->SetScriptText(text);
        shader->PostLoad(0);
        return shader;
    }
    // With billboardShader false only Diffuse can be found, which drives the renderer into its
    // fallback: it reports kMissingShaders and builds its billboard material on Diffuse.
    void InstallShaders(bool billboardShader)
    {
        mapper->AddShader(NewShader(R"(Shader "Diffuse" { Properties { _MainTex ("B", 2D) = "white" {} } SubShader { Pass { } } FallBack Off })"),
                          "Diffuse");
        if (billboardShader)
            mapper->AddShader(NewShader(R"(Shader "Hidden/TerrainEngine/BillboardTree" { Properties { _MainTex ("B", 2D) = "white" {} }
                SubShader { Pass { } } FallBack Off })"),
                              "Hidden/TerrainEngine/BillboardTree");
    }
    void AddPrototype()
    {
        // The bark shader refers to this one by name in its Dependency line, so it is put into the
        // mapper before the bark shader is created.
        Shader* imposter = NewShader(R"(Shader "Test/TreeImposter" { Properties { _Color ("C", Color) = (1,1,1,1) }
            SubShader { Pass { } } FallBack Off })");
        mapper->AddShader(imposter, "Test/TreeImposter");
        // The _Cutoff default of 0.3 travels through the prototype's material copies and comes
        // back as the _Cutoff property of a fading tree.
        Shader* bark = NewShader(R"(Shader "Test/Bark" { Properties { _Color ("C", Color) = (1,1,1,1) _Cutoff ("Cut", Float) = 0.3 }
            Dependency "BillboardShader" = "Test/TreeImposter" SubShader { Pass { } } FallBack Off })");
        GameObject& prefab = MakeGameObject({MeshFilter::kClassID, MeshRenderer::kClassID});
        prefab.SetName("Oak");
        Mesh* mesh = Produce<Mesh>();
        // The corners span x -2 to 2, y 0 to 8 and z -2 to 2. The base lies at y 0, so scaling the
        // height by 2 must give a box from 0 to 16.
        const Vector3f corners[4] = {Vector3f(-2, 0, -2), Vector3f(2, 0, -2), Vector3f(-2, 8, 2), Vector3f(2, 8, 2)};
        mesh->SetVertices(corners, 4);
        mesh->SetSubMeshCount(2, false);
        // Each submesh is one triangle over the same four vertices. A tree therefore needs two
        // renderers but adds only four vertices to a batch of billboards' size, as its billboard
        // is a quad too.
        const uint16_t first[3] = {0, 1, 2};
        const uint16_t second[3] = {1, 3, 2};
        mesh->SetTriangles(first, 3, 0, kPrimitiveTriangles, kIndices16Bit);
        mesh->SetTriangles(second, 3, 1, kPrimitiveTriangles, kIndices16Bit);
        mesh->RecalculateBounds();
        static_cast<MeshFilter*>(prefab.FindComponentOfExactClass(MeshFilter::kClassID))->SetSharedMesh(mesh);
        auto* renderer = static_cast<MeshRenderer*>(prefab.FindComponentOfExactClass(MeshRenderer::kClassID));
        renderer->SetMaterialCount(2);
        renderer->SetMaterialAt(0, PPtr<Material>(Material::CreateMaterial(bark, 0)));
        renderer->SetMaterialAt(1, PPtr<Material>(Material::CreateMaterial(bark, 0)));
        TreeDatabase& trees = data->GetTreeDatabase();
        trees.m_Prototypes.resize(1);
        trees.m_Prototypes[0].prefab = &prefab;
        // Refreshing comes last, once mesh, bounds, materials and prefab are in place, because the
        // renderer works from the prototype records and stays empty without material copies.
        trees.RefreshPrototypes();
    }
    // A tree on the terrain at world (x, z).
    void AddInstance(float x, float z, float heightScale = 1.0f)
    {
        // Positions are stored as fractions of the terrain size, so x 40 becomes 0.04. The
        // instance goes straight into the list without telling any renderer, so this has to be
        // called before the renderer is built.
        TreeInstance tree;
        tree.position = Vector3f(x / 1000.0f, 0, z / 1000.0f);
        tree.heightScale = heightScale;
        tree.index = 0;
        data->GetTreeDatabase().m_Instances.push_back(tree);
    }
    // A camera on the ground at (0, 0, 500) looking along +x.
    Camera& Viewer()
    {
        // Trees at z 500 stand straight ahead of this camera, which makes their world x their
        // distance from it.
        Camera& camera = MakeCamera(Vector3f(0, 0, 500));
        camera.GetGameObjectPtr()->GetTransform()->SetEulerAngles(Vector3f(0, 90, 0));
        camera.SetFarClipPlane(5000);
        GetRenderManager().SetCurrentCameraID(camera.GetInstanceID());
        return camera;
    }
    static float Value(const BaseRenderer& renderer, const char* name)
    {
        // A missing block and a missing property both give -1, a value that none of the
        // expectations uses, so either case fails the comparison.
        const MaterialPropertyBlock* block = renderer.GetCustomProperties();
        const float* value = block != nullptr ? block->FindFloat(FastPropertyName(name)) : nullptr;
        return value != nullptr ? *value : -1.0f;
    }

    ScriptMapper* mapper = nullptr;
    TerrainData* data = nullptr;
};

TEST_F(TreeRendererClassTest, RenderersPerInstanceAndSubmeshThroughReloadAndInjection)
{
    {
        // No prototype with material copies: the renderer stays empty and draws nothing.
        TreeRenderer empty(data->GetTreeDatabase(), Vector3f(0, 0, 0), -1);
        EXPECT_TRUE(empty.IsEmpty());
        Camera& camera = Viewer();
        empty.Render(camera, {}, 50, 0, 50, 200, 5);
        EXPECT_TRUE(empty.GetMeshTrees().empty());
    }
    InstallShaders(false);
    AddPrototype();
    AddInstance(40, 500);
    AddInstance(100, 520, 2.0f);
    AddInstance(700, 100);
    ConsoleCapture console;
    // The offset of 10 is the terrain's position. It is added to each tree, so the one at x 100
    // ends up at 110.
    TreeRenderer renderer(data->GetTreeDatabase(), Vector3f(10, 0, 0), 3);
    EXPECT_TRUE(console.HasReport(kMissingShaders));
    ASSERT_FALSE(renderer.IsEmpty());
    ASSERT_NE(renderer.GetBillboardMaterial(), nullptr);
    EXPECT_EQ(renderer.GetBillboardMaterial()->GetShader(), mapper->FindShader("Diffuse"));
    EXPECT_EQ(renderer.GetBillboardMaterial()->GetHideFlags(), 13);
    ASSERT_NE(renderer.GetRoot(), nullptr);
    // Three trees times two submeshes make six renderers. They are laid out per instance as
    // (first, count): (0, 2), (2, 2), (4, 2).
    EXPECT_EQ(renderer.GetSceneNodeCount(), 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(renderer.GetInstanceRenderers(i), std::make_pair(2 * i, 2)) << i;
    // Placed at the tree's world position; the box scaled by the instance, its bottom kept.
    TreeMeshIntermediateRenderer* tall = renderer.GetSceneRenderer(3);
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->GetSubsetIndex(0), 1);
    const AABB& box = tall->GetTransformInfo().worldAABB;
    EXPECT_NEAR(box.m_Center.x, 110.0f, 1e-3f);
    EXPECT_NEAR(box.m_Center.z, 520.0f, 1e-3f);
    EXPECT_NEAR(box.GetMin().y, 0.0f, 1e-3f);
    EXPECT_NEAR(box.GetMax().y, 16.0f, 1e-3f);
    // Render has not run on this renderer yet, and shadows are switched on per tree by distance
    // only there.
    EXPECT_FALSE(tall->GetCastShadows());

    // One more tree: its renderers follow; a reload rebuilds all in the first block.
    TreeInstance added;
    added.position = Vector3f(0.2f, 0, 0.2f);
    // InjectTree takes no argument and picks the new tree up from the database, so AddTree has to
    // succeed first.
    ASSERT_TRUE(data->GetTreeDatabase().AddTree(added));
    renderer.InjectTree();
    EXPECT_EQ(renderer.GetInstanceRenderers(3), std::make_pair(6, 2));
    EXPECT_EQ(renderer.GetSceneNodeCount(), 8);
    // Removal follows the same order: database first, then the renderer with the same position and
    // radius. The other trees are much further than 0.01 away, so exactly one goes.
    ASSERT_EQ(data->GetTreeDatabase().RemoveTrees(Vector2f(0.2f, 0.2f), 0.01f, -1), 1);
    renderer.RemoveTrees(Vector3f(0.2f, 0.2f, 0), 0.01f, -1);
    EXPECT_EQ(renderer.GetSceneNodeCount(), 6);
    // The pair (-1, 0) stands for an index that has no renderers.
    EXPECT_EQ(renderer.GetInstanceRenderers(3), std::make_pair(-1, 0));
    EXPECT_EQ(renderer.GetAllocatorBlockCount(), 1u);
}

// Billboard distance 50, cross-fade 5, tree distance 200: trees at 40 and 52.5 are meshes (the second
// half faded, without shadows), one at 60 a single billboard, one at 300 not drawn.
TEST_F(TreeRendererClassTest, FadeSquashShadowsAndBillboardsByDistance)
{
    InstallShaders(true);
    AddPrototype();
    AddInstance(40, 500);
    AddInstance(52.5f, 500);
    AddInstance(60, 500);
    AddInstance(300, 500);
    gGraphicsCaps.hasRenderToTexture = true;
    TreeRenderer renderer(data->GetTreeDatabase(), Vector3f(0, 0, 0), -1);
    ASSERT_NE(renderer.GetImposters(), nullptr);
    ASSERT_TRUE(renderer.GetImposters()->IsSupported());
    EXPECT_EQ(renderer.GetBillboardMaterial()->GetShader(), mapper->FindShader("Hidden/TerrainEngine/BillboardTree"));
    Camera& camera = Viewer();
    // After the camera and the lights, the fourth argument is the cross-fade, the fifth the
    // billboard distance, the sixth the tree distance and the last the layer.
    renderer.Render(camera, {}, 50, 5, 50, 200, 5);

    EXPECT_EQ(renderer.GetMeshTrees(), (std::vector<int>{0, 1}));
    TreeMeshIntermediateRenderer* near = renderer.GetSceneRenderer(0);
    TreeMeshIntermediateRenderer* fading = renderer.GetSceneRenderer(2);
    EXPECT_TRUE(near->GetCastShadows());
    EXPECT_TRUE(near->GetReceiveShadows());
    EXPECT_FLOAT_EQ(Value(*near, "_SquashAmount"), 1.0f);
    EXPECT_EQ(near->GetLayer(), 5);
    EXPECT_FALSE(fading->GetCastShadows());
    EXPECT_FALSE(fading->GetReceiveShadows());
    // The cross-fade runs from 50 to 55, so 52.5 is halfway and the fade is 0.5. The squash amount
    // runs from 0.04 to 1, giving 0.04 + 0.5 x 0.96 = 0.52.
    EXPECT_NEAR(Value(*fading, "_SquashAmount"), 0.52f, 1e-4f);
    EXPECT_NEAR(Value(*fading, "_Cutoff"), 0.3f, 1e-5f);
    EXPECT_EQ(renderer.GetSingleBillboards(), (std::vector<int>{2}));
    Mesh* billboards = renderer.GetBillboardMesh();
    ASSERT_NE(billboards, nullptr);
    EXPECT_EQ(billboards->GetVertexCount(), 4u);

    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectTreeRenderers(nodes, bounds);
    // Only mesh trees are collected: trees 0 and 1 with two submeshes each. The last node is the
    // second submesh of tree 1.
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(bounds.size(), 4u);
    EXPECT_EQ(nodes[3].renderer, renderer.GetSceneRenderer(3));
    EXPECT_EQ(nodes[3].layer, 5u);

    // The single billboards are queued on the camera with the frame's billboard properties.
    IntermediateRendererList& queued = camera.GetIntermediateRenderers();
    // Mesh trees are not queued here, as they are handed over by CollectTreeRenderers, so the one
    // entry is the billboard mesh.
    ASSERT_EQ(queued.GetCount(), 1);
    const BaseRenderer* quad = queued.GetNodes()[0].renderer;
    const float* distances = quad->GetCustomProperties()->FindVector(FastPropertyName("_TreeBillboardDistances"));
    ASSERT_NE(distances, nullptr);
    // The shader property holds the squared tree distance, 40000 here.
    EXPECT_FLOAT_EQ(distances[0], 200.0f * 200.0f);
    EXPECT_EQ(renderer.GetBillboardMaterial()->GetTexture(FastPropertyName("_MainTex")),
              static_cast<Texture*>(renderer.GetImposters()->GetTexture()));

    // Without render textures the trees end at the billboard distance.
    gGraphicsCaps.hasRenderToTexture = false;
    // The cross-fade is dropped as well, so the tree at 52.5 vanishes instead of fading, and only
    // the one at 40 is left.
    renderer.Render(camera, {}, 50, 5, 50, 200, 5);
    EXPECT_EQ(renderer.GetMeshTrees(), (std::vector<int>{0}));
    EXPECT_TRUE(renderer.GetSingleBillboards().empty());
    EXPECT_FALSE(renderer.GetImposters()->IsSupported());
    // The billboard distance replaces the tree distance rather than being limited by it. With 3000
    // even the tree at 300, beyond the tree distance of 200, is drawn as a mesh.
    renderer.Render(camera, {}, 50, 5, 3000, 200, 5);
    EXPECT_EQ(renderer.GetMeshTrees(), (std::vector<int>{0, 1, 2, 3}));
}

// A leaf drawn as a batch and then refused an insert: the partition is rebuilt and no batch of the old
// one is kept.
TEST_F(TreeRendererClassTest, InjectingIntoAFullLeafRebuildsWithoutStaleBatches)
{
    InstallShaders(true);
    AddPrototype();
    // All trees share one spot, so they land in one leaf and fill it. At distance 150 they are
    // past the mesh range of 50 but within 200, so the leaf is drawn as a batch.
    for (int i = 0; i < 1000; ++i)
        AddInstance(150, 500);
    gGraphicsCaps.hasRenderToTexture = true;
    TreeRenderer renderer(data->GetTreeDatabase(), Vector3f(0, 0, 0), -1);
    Camera& camera = Viewer();
    renderer.Render(camera, {}, 50, 0, 50, 200, 5);
    ASSERT_EQ(renderer.GetVisibleBatches().size(), 1u);
    EXPECT_NE(renderer.GetVisibleBatches()[0]->m_BatchMesh, nullptr);
    // Kept for comparing addresses only. The injection replaces the tree it points to, so it must
    // not be dereferenced afterwards.
    const TreeBinaryTree* oldRoot = renderer.GetRoot();

    TreeInstance added;
    // The same spot as the others, 0.15 x 1000 = 150 and 0.5 x 1000 = 500, so the tree is sent to
    // the full leaf.
    added.position = Vector3f(0.15f, 0, 0.5f);
    ASSERT_TRUE(data->GetTreeDatabase().AddTree(added));
    renderer.InjectTree();
    EXPECT_NE(renderer.GetRoot(), oldRoot);
    // Visible batches point at leaves of the partition. They have to be dropped with the old one
    // and stay empty until the next Render.
    EXPECT_TRUE(renderer.GetVisibleBatches().empty());
    EXPECT_EQ(renderer.GetInstanceRenderers(1000), std::make_pair(2000, 2));
    renderer.Render(camera, {}, 50, 0, 50, 200, 5);
    ASSERT_EQ(renderer.GetVisibleBatches().size(), 1u);
    // 1001 trees with one quad of four vertices each.
    EXPECT_EQ(renderer.GetVisibleBatches()[0]->m_BatchMesh->GetVertexCount(), 4004u);
}

// Every camera record of a terrain has a tree renderer: remade when the first tree arrives, extended by
// later ones, rebuilt on removal; the mesh trees near the camera join its culling as terrain renderers.
TEST_F(TreeRendererClassTest, TerrainRecordsKeepATreeRendererPerCamera)
{
    InstallShaders(true);
    AddPrototype();
    GameObject& terrainObject = MakeGameObject({});
    NativeTerrain terrain(&terrainObject);
    terrain.SetTerrainData(data->GetInstanceID());
    terrain.OnEnable();
    terrain.SetEditorRenderFlags(NativeTerrain::kRenderTrees);
    Camera& camera = Viewer();
    // Each cull queues renderers on the camera, so those of the previous one are cleared first.
    // The nodes are returned as a copy because the results end with the lambda.
    const auto cull = [&camera]() {
        camera.ClearIntermediateRenderers();
        CullResults results;
        camera.Cull(results);
        return results.terrainNodes;
    };
    cull();
    ASSERT_EQ(terrain.GetCameraRecords().size(), 1u);
    ASSERT_NE(terrain.GetCameraRecords()[0].trees, nullptr);
    EXPECT_EQ(terrain.GetCameraRecords()[0].trees->GetRoot(), nullptr) << "no trees yet";

    TreeInstance tree;
    tree.position = Vector3f(0.02f, 0, 0.5f);
    terrain.AddTreeInstance(tree);
    // The pointer is taken after the first tree, since that tree makes the terrain replace the
    // renderer. One taken earlier would no longer be valid.
    TreeRenderer* trees = terrain.GetCameraRecords()[0].trees.get();
    ASSERT_NE(trees->GetRoot(), nullptr) << "remade for the first tree";
    tree.position = Vector3f(0.03f, 0, 0.49f);
    terrain.AddTreeInstance(tree);
    EXPECT_EQ(terrain.GetCameraRecords()[0].trees.get(), trees) << "later trees are injected";
    EXPECT_EQ(trees->GetInstanceRenderers(1), std::make_pair(2, 2));

    const std::vector<SceneNode> nodes = cull();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].renderer, trees->GetSceneRenderer(0));

    // The first tree is 0.01 away on both axes, well outside the radius of 0.001, so only the
    // second is removed. The renderer is rebuilt in place, and the pointer in trees stays usable.
    terrain.RemoveTrees(Vector2f(0.03f, 0.49f), 0.001f, -1);
    EXPECT_EQ(trees->GetSceneNodeCount(), 2);
    EXPECT_EQ(cull().size(), 2u);
    terrain.SetTreeDistance(0.0f);
    EXPECT_TRUE(cull().empty()) << "tree distance 0 draws no trees";
    terrain.OnDisable();
}
} // namespace
