/*
 * Checks tree storage on a TerrainData asset, the records built from tree prefabs, and the wind a
 * Tree component passes to its renderer. The database tests fill m_Prototypes or m_Instances by
 * hand, run the validation or refresh step, and then read back the surviving instances, the
 * derived records and the console reports. RefreshPrototypes turns prefabs into
 * m_PrototypeRecords, so prototypes must be set before it is called. The wind test bypasses the
 * database and sends the render message straight to game objects.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Camera/Wind/WindZone.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"

#include <gtest/gtest.h>

namespace
{
// Gives the tests a terrain with a sloping heightmap, a script mapper for finding shaders by name,
// and helpers that build shaders, prefabs and instances in code. The inherited scene fixture
// supplies object creation and the captured console reports.
class TreeDatabaseTest : public CameraSceneTest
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
        // The base set-up runs first because the lines below already produce objects and set a
        // manager in the context.
        CameraSceneTest::SetUp();
        mapper = Produce<ScriptMapper>();
        // The mapper is installed as the context's manager so that a shader registered under a
        // name can be found as another shader's billboard dependency.
        SetManagerInContext(kScriptMapper, mapper);
        data = Produce<TerrainData>();
        data->SetName("Orchard");
        // The vertical scale of 10 is what the adding test divides by to turn an interpolated
        // height into a normalised y.
        data->GetHeightmap().SetResolution(0, Vector3f(1, 10, 1));
        // Heights rise with x and do not depend on z, so the ground differs from zero away from x
        // = 0. The largest stored value, 16 * 1000 = 16000, fits in int16_t.
        for (int x = 0; x <= 16; ++x)
            for (int z = 0; z <= 16; ++z)
                data->GetHeightmap().SetStoredHeight(x, z, int16_t(x * 1000));
    }

    Shader* NewShader(const std::string& text)
    {
        Shader* shader = Produce<Shader>();
        shader->SetScriptText(text);
        // SetScriptText just supplies the source; PostLoad follows it so that the shader is ready
        // before a material is made from it.
        shader->PostLoad(0);
        return shader;
    }
    Material* NewMaterial(Shader* shader) { return Material::CreateMaterial(shader, 0); }

    // A prefab with a mesh of the given bounds and the materials (null entries are empty slots).
    GameObject& Prefab(const AABB& bounds, const std::vector<Material*>& materials)
    {
        GameObject& prefab = MakeGameObject({MeshFilter::kClassID, MeshRenderer::kClassID});
        prefab.SetName("Pine");
        Mesh* mesh = Produce<Mesh>();
        // Two opposite corners are enough: the bounds recalculated from them equal the box passed
        // in, and the tests need no triangles.
        const Vector3f corners[2] = {bounds.GetMin(), bounds.GetMax()};
        mesh->SetVertices(corners, 2);
        mesh->RecalculateBounds();
        static_cast<MeshFilter*>(prefab.FindComponentOfExactClass(MeshFilter::kClassID))->SetSharedMesh(mesh);
        auto* renderer = static_cast<MeshRenderer*>(prefab.FindComponentOfExactClass(MeshRenderer::kClassID));
        // The slots are sized before they are filled, so a null entry still counts as a slot that
        // lacks a material.
        renderer->SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterialAt(int(i), PPtr<Material>(materials[i]));
        return prefab;
    }

    TreeInstance Instance(float x, float y, float z, int index)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, y, z);
        tree.index = index;
        return tree;
    }

    ScriptMapper* mapper = nullptr;
    TerrainData* data = nullptr;
};

// Validation clamps positions and erases instances of unknown prototypes, reporting each index once in
// ascending order; adding checks the index and puts the tree on the heightmap.
TEST_F(TreeDatabaseTest, ValidationAddingAndRemoving)
{
    TreeDatabase& trees = data->GetTreeDatabase();
    // Two prototypes make 0 and 1 the valid indices; the instances below with 9, 7 and 3 are
    // therefore unknown.
    trees.m_Prototypes.resize(2);
    EXPECT_FLOAT_EQ(trees.m_Prototypes[0].bendFactor, 1.0f);
    trees.m_Instances = {Instance(1.2f, -0.1f, 0.5f, 0), Instance(0, 0, 0, 9), Instance(0, 0, 0, 7), Instance(0, 0, 0, 3),
                         Instance(0.5f, 0, 0, 7), Instance(0.2f, 0.3f, 0.4f, 1), Instance(0, 0, 0, 7)};
    data->CheckConsistency();
    ASSERT_EQ(trees.m_Instances.size(), 2u);
    // The first position (1.2, -0.1, 0.5) is clamped per component to (1, 0, 0.5).
    EXPECT_EQ(trees.m_Instances[0].position, Vector3f(1, 0, 0.5f));
    EXPECT_EQ(trees.m_Instances[1].index, 1);
    std::vector<std::string> removed;
    for (const ConsoleCapture::Report& report : reports.Reports())
        if (report.message.rfind("Tree removed", 0) == 0)
            removed.push_back(report.message);
    // Index 7 occurs in three instances but is reported once, and the order is 3, 7, 9 although 9
    // came first in the list.
    EXPECT_EQ(removed, (std::vector<std::string>{"Tree removed: invalid prototype index 3", "Tree removed: invalid prototype index 7",
                                                 "Tree removed: invalid prototype index 9"}));

    // Index 2 equals the prototype count, the first value out of range. The rejected tree leaves
    // the list at two instances.
    EXPECT_FALSE(trees.AddTree(Instance(0.5f, 0.5f, 0.5f, 2)));
    EXPECT_EQ(reports.CountReports("Cannot add tree instance: invalid prototype index 2"), 1);
    EXPECT_EQ(trees.m_Instances.size(), 2u);
    EXPECT_TRUE(trees.AddTree(Instance(0.5f, 0.9f, 0.25f, 0)));
    // The given y of 0.9 is replaced by the terrain height at x 0.5, z 0.25, normalised by the
    // vertical scale.
    EXPECT_NEAR(trees.m_Instances.back().position.y, data->GetHeightmap().GetInterpolatedHeight(0.5f, 0.25f) / 10.0f, 1e-6f);
    EXPECT_LT(trees.m_Instances.back().position.y, 0.9f);

    // Radius 0 removes only a tree exactly at the point and of the prototype asked for.
    EXPECT_EQ(trees.RemoveTrees(Vector2f(0.5f, 0.25f), 0.0f, 1), 0);
    // The point is (x, z). The same query for prototype 1 removed nothing, because the tree
    // standing here belongs to prototype 0.
    EXPECT_EQ(trees.RemoveTrees(Vector2f(0.5f, 0.25f), 0.0f, 0), 1);
    // A prototype of -1 matches both remaining trees, which have indices 0 and 1. Their (x, z)
    // points, (1, 0.5) and (0.2, 0.4), lie about 0.5 and 0.32 from the centre, inside the radius
    // of 1.
    EXPECT_EQ(trees.RemoveTrees(Vector2f(0.5f, 0.5f), 1.0f, -1), 2);
    EXPECT_TRUE(trees.m_Instances.empty());
}

// The prototype record: owned material copies, the billboard shader on the imposter copies, the cut-off
// and colour per slot, and the measures of the mesh's bounds.
TEST_F(TreeDatabaseTest, PrototypeRecordsAndTheirReports)
{
    Shader* billboard = NewShader(R"(Shader "Test/TreeBillboard" { Properties { _Color ("C", Color) = (1,1,1,1)
        _HalfOverCutoff ("H", Float) = 1 } SubShader { Pass { } } FallBack Off })");
    // The bark shader names its billboard shader by this string, so it has to be registered before
    // the records are refreshed.
    mapper->AddShader(billboard, "Test/TreeBillboard");
    Shader* bark = NewShader(R"(Shader "Test/Bark" { Properties { _Color ("C", Color) = (1,1,1,1) _Cutoff ("Cut", Float) = 0.3 }
        Dependency "BillboardShader" = "Test/TreeBillboard" SubShader { Pass { } } FallBack Off })");
    // This shader has no colour, no cut-off and no billboard dependency, which exercises the
    // fallback for each of them.
    Shader* plain = NewShader(R"(Shader "Test/Plain" { SubShader { Pass { } } FallBack Off })");
    Material* barkMaterial = NewMaterial(bark);
    barkMaterial->SetColor(FastPropertyName("_Color"), Vector4f(0.5f, 0.25f, 1, 1));
    Material* plainMaterial = NewMaterial(plain);

    TreeDatabase& trees = data->GetTreeDatabase();
    trees.m_Prototypes.resize(4);
    // The box reaches from y 0 to y 8, which gives the tree height of 8 expected below.
    trees.m_Prototypes[0].prefab = &Prefab(AABB(Vector3f(0.5f, 4, 0), Vector3f(1, 4, 2)), {barkMaterial, plainMaterial});
    trees.m_Prototypes[0].bendFactor = 0.25f;
    trees.m_Prototypes[1].prefab = &Prefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {barkMaterial, nullptr});
    trees.m_Prototypes[2].prefab = &MakeGameObject({});
    trees.RefreshPrototypes();
    // Prototypes that fail to load still get a record, so record indices keep matching prototype
    // indices.
    ASSERT_EQ(trees.m_PrototypeRecords.size(), 4u);

    const TreeDatabase::Prototype& pine = trees.m_PrototypeRecords[0];
    EXPECT_FLOAT_EQ(pine.treeHeight, 8.0f);
    EXPECT_FLOAT_EQ(pine.treeVisibleHeight, 8.0f);
    EXPECT_FLOAT_EQ(pine.treeWidth, 3.8f);
    // Width over height: 3.8 / 8 = 0.475.
    EXPECT_FLOAT_EQ(pine.treeAspectRatio, 0.475f);
    EXPECT_FLOAT_EQ(pine.bendFactor, 0.25f);
    ASSERT_EQ(pine.materials.size(), 2u);
    // The factor is 0.5 divided by the material's cut-off: 0.5 / 0.3 is about 1.667. The second
    // slot has no cut-off and gets 1.
    EXPECT_NEAR(pine.halfOverCutoff[0], 0.5f / 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(pine.halfOverCutoff[1], 1.0f);
    EXPECT_FLOAT_EQ(pine.materialColors[0].g, 0.25f);
    EXPECT_FLOAT_EQ(pine.materialColors[1].r, 1.0f);
    ASSERT_NE(pine.GetMaterial(0), nullptr);
    // The record holds a copy, so changes to it do not reach the prefab's own material. The hide
    // flags checked next keep that copy out of saved data.
    EXPECT_NE(pine.GetMaterial(0), barkMaterial);
    EXPECT_EQ(pine.GetMaterial(0)->GetHideFlags(), kHideFlagsHideAndDontSave);
    EXPECT_EQ(pine.GetImposterMaterial(0)->GetShader(), billboard);
    EXPECT_NEAR(pine.GetImposterMaterial(0)->GetFloat(FastPropertyName("_HalfOverCutoff")), 0.5f / 0.3f, 1e-5f);
    EXPECT_EQ(pine.GetImposterMaterial(1)->GetShader(), plain) << "no billboard shader: the copy keeps its own";
    EXPECT_EQ(reports.CountReports("The tree Pine must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting "
                                   "will not work correctly."),
              1);

    // A missing second material: no copies, measures 1. No mesh renderer, and no prefab at all.
    const TreeDatabase::Prototype& broken = trees.m_PrototypeRecords[1];
    // The first material is valid, yet it is not copied either: one empty slot rejects the whole
    // set. The height stays at 1 although the mesh is 2 high, while the mesh reference is still
    // recorded.
    EXPECT_TRUE(broken.materials.empty());
    EXPECT_FLOAT_EQ(broken.treeHeight, 1.0f);
    EXPECT_NE(static_cast<Mesh*>(broken.mesh), nullptr);
    EXPECT_EQ(reports.CountReports("The tree Pine couldn't be instanced because one of the materials is missing"), 1);
    EXPECT_EQ(reports.CountReports("The tree Thing couldn't be instanced because the prefab contains no valid mesh renderer"), 1);
    EXPECT_EQ(reports.CountReports("A tree couldn't be loaded because the prefab is missing.\nPlease select any instance of "
                                   "the Orchard asset in a scene and make it reference only tree prefabs that exist."),
              1);

    // Refreshing replaces the records and destroys the old copies.
    const int copy = pine.materials[0];
    // The copy's instance ID is saved as a plain int beforehand, because the refresh replaces the
    // records and the references pine and broken must not be used after it.
    trees.RefreshPrototypes();
    EXPECT_EQ(PPtr<Material>::Resolve(copy), nullptr);
    EXPECT_NE(trees.m_PrototypeRecords[0].GetMaterial(0), nullptr);
}

// A shader system shut down and started again in the same process (an engine started anew) interns the
// property names under fresh ids: the records read the colour and the cut-off of materials made since.
TEST_F(TreeDatabaseTest, PrototypeRecordsReadMaterialsMadeAfterTheNamesWereCleanedUp)
{
    // Builds a new shader, material and prefab on each call, so the property names are looked up
    // again under whatever ids are current. The result is returned by value and does not depend on
    // the records staying alive.
    const auto refreshWithBark = [this](float cutoff) {
        Shader* bark = NewShader(R"(Shader "Test/Bark" { Properties { _Color ("C", Color) = (1,1,1,1) _Cutoff ("Cut", Float) = 0.3 }
            SubShader { Pass { } } FallBack Off })");
        Material* material = NewMaterial(bark);
        material->SetFloat(FastPropertyName("_Cutoff"), cutoff);
        material->SetColor(FastPropertyName("_Color"), Vector4f(0.5f, 0.25f, 1, 1));
        TreeDatabase& trees = data->GetTreeDatabase();
        trees.m_Prototypes.resize(1);
        trees.m_Prototypes[0].prefab = &Prefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {material});
        trees.RefreshPrototypes();
        return std::make_pair(trees.m_PrototypeRecords.at(0).halfOverCutoff.at(0),
                              trees.m_PrototypeRecords.at(0).materialColors.at(0).g);
    };
    // 0.5 / 0.25 = 2. This first run also gives the record code a chance to hold on to property
    // ids before they are cleared.
    EXPECT_NEAR(refreshWithBark(0.25f).first, 2.0f, 1e-5f);
    CleanupFastPropertyNames();
    const auto [halfOverCutoff, green] = refreshWithBark(0.125f);
    // 0.5 / 0.125 = 4. A lookup through an outdated id would miss the property and yield the
    // fallback of 1 instead, for the cut-off and for the green channel alike.
    EXPECT_NEAR(halfOverCutoff, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(green, 0.25f);
}
}

namespace
{
// The tree hands the summed wind, in its own space, to its mesh renderer as the one property "_Wind";
// without an exact mesh renderer it does nothing.
TEST_F(TreeDatabaseTest, TreeComponentHandsTheWindToItsRenderer)
{
    const Quaternionf quarterTurn(0, 0.70710678f, 0, 0.70710678f); // forward becomes +x
    GameObject& pine = MakeGameObject({MeshFilter::kClassID, MeshRenderer::kClassID, Tree::kClassID});
    pine.GetTransform()->SetRotation(quarterTurn);
    static_cast<MeshFilter*>(pine.FindComponentOfExactClass(MeshFilter::kClassID))->SetSharedMesh(Quad());
    auto* renderer = static_cast<MeshRenderer*>(pine.FindComponentOfExactClass(MeshRenderer::kClassID));
    auto* tree = static_cast<Tree*>(pine.FindComponentOfExactClass(Tree::kClassID));
    EXPECT_EQ(tree->GetCallbackMask(), 16u);
    const float stale[4] = {9, 9, 9, 9};
    // A leftover property is planted so that the count of 1 checked below proves the handler
    // clears the block before it writes the wind.
    renderer->GetOrCreatePropertyBlock().AddPropertyVector(FastPropertyName("_Stale"), stale);

    MessageData message;
    // Sending the message directly runs the handler without rendering a frame.
    pine.SendMessage(kOnWillRenderObject, message);
    const float* wind = renderer->GetOrCreatePropertyBlock().FindVector(FastPropertyName("_Wind"));
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ((std::vector<float>(wind, wind + 4)), (std::vector<float>{0, 0, 0, 0})) << "no wind zones";
    EXPECT_EQ(renderer->GetOrCreatePropertyBlock().GetPropertyCount(), 1u);

    GameObject& zoneObject = MakeGameObject({WindZone::kClassID});
    // The zone has the same rotation as the tree. Both face world +x, so in the tree's space the
    // wind must point along +z.
    zoneObject.GetTransform()->SetRotation(quarterTurn);
    auto* zone = static_cast<WindZone*>(zoneObject.FindComponentOfExactClass(WindZone::kClassID));
    zone->SetMode(WindZone::kModeDirectional);
    zone->SetWindMain(2.0f);
    zone->SetWindTurbulence(0.5f);
    // With no pulse, the expected strength is simply the main wind of 2.
    zone->SetWindPulseMagnitude(0.0f);
    pine.SendMessage(kOnWillRenderObject, message);
    // The vector is looked up again because the second message rewrites the block, and the earlier
    // pointer may no longer be valid.
    wind = renderer->GetOrCreatePropertyBlock().FindVector(FastPropertyName("_Wind"));
    ASSERT_NE(wind, nullptr);
    EXPECT_NEAR(wind[0], 0.0f, 1e-5f);
    EXPECT_NEAR(wind[2], 2.0f, 1e-5f) << "the zone blows along the tree's own forward axis";
    // The fourth component carries the turbulence, not a direction.
    EXPECT_NEAR(wind[3], 0.5f, 1e-5f);

    // Only an exact mesh renderer takes the wind.
    GameObject& skinned = MakeGameObject({SkinnedMeshRenderer::kClassID, Tree::kClassID});
    skinned.SendMessage(kOnWillRenderObject, message);
    auto* skin = static_cast<SkinnedMeshRenderer*>(skinned.FindComponentOfExactClass(SkinnedMeshRenderer::kClassID));
    // GetCustomProperties is used here because GetOrCreatePropertyBlock would create the very
    // block whose absence is being checked.
    EXPECT_EQ(skin->GetCustomProperties(), nullptr);
}
}
