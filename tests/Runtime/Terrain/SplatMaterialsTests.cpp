/*
 * Checks the materials that SplatMaterials builds for a terrain's splats, without drawing
 * anything. The fixture starts with "Diffuse" as the only terrain-related shader in the script
 * mapper, so a test decides whether the splat pass shaders exist by calling InstallSplatShaders
 * before it asks for materials. AddSplats fills the splat database of the shared terrain data,
 * which SplatMaterials receives by instance ID. The tests then read the shaders, queues and saved
 * texture properties of the returned materials and compare texture instance IDs with those in the
 * database.
 */
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/VornaPropertySheet.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "tests/Runtime/Shaders/ShaderAssetTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The fallback test counts reports by this text, so it has to follow the wording of the reported
// message.
const char* const kMissingShaders = "Unable to find shaders used for the terrain engine. Please include "
                                    "Nature/Terrain/Diffuse shader in Graphics settings.";

// A splat pass shader: four splat and normal slots, the control map and the base map.
std::string PassShader(const char* name, const char* queue, const char* extraTags)
{
    // extraTags lands inside the Tags block, so it must consist of complete "key"="value" pairs.
    // The pass is empty because the tests look only at properties, tags and queues.
    return std::string("Shader \"") + name + "\" { Properties {"
           " _Control (\"Control\", 2D) = \"red\" {} _MainTex (\"Base\", 2D) = \"white\" {}"
           " _Splat0 (\"L0\", 2D) = \"white\" {} _Splat1 (\"L1\", 2D) = \"white\" {}"
           " _Splat2 (\"L2\", 2D) = \"white\" {} _Splat3 (\"L3\", 2D) = \"white\" {}"
           " _Normal0 (\"N0\", 2D) = \"bump\" {} _Normal1 (\"N1\", 2D) = \"bump\" {}"
           " _Normal2 (\"N2\", 2D) = \"bump\" {} _Normal3 (\"N3\", 2D) = \"bump\" {} }"
           " SubShader { Tags { \"Queue\"=\"" + queue + "\" " + extraTags + " } Pass { } } FallBack Off }";
}

class SplatMaterialsTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        TerrainData::AddToClassRegistry();
        InitializeEngineClasses();
        MakeErrorShader();
        mapper = &InstallScriptMapper();
        diffuse = NewShader(R"(Shader "Diffuse" { Properties { _MainTex ("Base", 2D) = "white" {} }
            SubShader { Tags { "Queue"="Geometry" } Pass { } } FallBack Off })");
        // Registered for every test: it serves both as the fallback when the splat shaders are
        // absent and as the shader of the template material.
        mapper->AddShader(diffuse, "Diffuse");
        data = Produce<TerrainData>();
        // Level 0 has 16 cells per side: 16 x 2 = 32 metres along x and 16 x 4 = 64 along z. The
        // unequal sides make swapped axes show up in the tiling checks.
        data->GetHeightmap().SetResolution(0, Vector3f(2, 100, 4));  // 32 x 64 metres
    }
    void InstallSplatShaders()
    {
        firstPass = NewShader(PassShader("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Geometry-100",
                                         "\"SplatCount\"=\"4\""));
        addPass = NewShader(PassShader("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Geometry-99",
                                       "\"SplatCount\"=\"4\""));
        mapper->AddShader(firstPass, "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass");
        mapper->AddShader(addPass, "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass");
    }
    Texture2D* NewTexture()
    {
        Texture2D* texture = Produce<Texture2D>();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function has to return the texture.
        EXPECT_TRUE(texture->InitTexture(4, 4, 4, 0, 1));
        return texture;
    }
    // count splats with textures of their own, tile size (8, 16) and offset (2, 4); one alpha texture
    // per four.
    void AddSplats(int count)
    {
        SplatDatabase& splats = data->GetSplatDatabase();
        for (int i = 0; i < count; ++i)
        {
            // Fresh textures for each splat give each slot a distinct instance ID, so a splat
            // bound to the wrong slot or pass cannot go unnoticed.
            SplatPrototype prototype;
            prototype.texture = NewTexture();
            prototype.normalMap = NewTexture();
            prototype.tileSize = Vector2f(8, 16);
            prototype.tileOffset = Vector2f(2, 4);
            splats.m_Splats.push_back(prototype);
        }
        // Rounds up to whole groups of four: 5 splats give (5 + 3) / 4 = 2 alpha textures, 4 give
        // 1 and 0 give none.
        for (int i = 0; i < (count + 3) / 4; ++i)
            splats.m_AlphaTextures.push_back(NewTexture());
    }
    static const VornaTexEnv* TexEnv(Material* material, const char* name)
    {
        const auto& envs = material->GetSavedProperties().GetTexEnvs();
        auto found = envs.find(FastPropertyName(name));
        return found != envs.end() ? &found->second : nullptr;
    }
    // Tells two cases apart: -1 when the material has no saved entry of that name, 0 when the
    // entry exists but holds no texture.
    static int TextureID(Material* material, const char* name)
    {
        const VornaTexEnv* env = TexEnv(material, name);
        return env != nullptr ? env->m_Texture.GetInstanceID() : -1;
    }

    ScriptMapper* mapper = nullptr;
    Shader* diffuse = nullptr;
    // Both pass shaders stay null unless the test calls InstallSplatShaders.
    Shader* firstPass = nullptr;
    Shader* addPass = nullptr;
    TerrainData* data = nullptr;
};

// Five splats: the first pass holds splats 0-3, the add pass splat 4 in slot 0 with its queue one later.
TEST_F(SplatMaterialsTest, PassesTakeFourSplatsEachWithTheirTilingAndQueues)
{
    InstallSplatShaders();
    AddSplats(5);
    // Built before the materials are requested, so that the first pass can pick it up as _MainTex.
    data->GetSplatDatabase().RecalculateBasemap(data->GetHeightmap().GetSize(), true);
    const int basemap = data->GetSplatDatabase().GetBasemap()->GetInstanceID();
    ASSERT_NE(basemap, 0) << "the uploaded base map is registered: materials refer to it by instance ID";
    EXPECT_EQ(data->GetSplatDatabase().GetBasemap()->GetHideFlags(), kHideFlagsHideAndDontSave);
    SplatMaterials materials(data->GetInstanceID());
    int passes = 0;
    Material** pass = materials.GetMaterials(nullptr, passes);
    ASSERT_EQ(passes, 2);
    EXPECT_EQ(pass[0]->GetShader(), firstPass);
    EXPECT_EQ(pass[1]->GetShader(), addPass);
    EXPECT_EQ(pass[0]->GetActualRenderQueue(), 1900);
    // Geometry is 2000, so the shaders ask for 1900 and 1901; the add pass material must come out
    // one above its shader's own queue, at 1902.
    EXPECT_EQ(pass[1]->GetActualRenderQueue(), 1902);
    EXPECT_EQ(pass[0]->GetHideFlags(), kHideFlagsHideAndDontSave);

    const SplatDatabase& splats = data->GetSplatDatabase();
    for (int i = 0; i < 5; ++i)
    {
        // Splat 4 maps to pass 4 / 4 = 1 and slot 4 % 4 = 0.
        Material* material = pass[i / 4];
        const std::string slot = std::to_string(i % 4);
        SCOPED_TRACE(i);
        EXPECT_EQ(TextureID(material, ("_Splat" + slot).c_str()), splats.m_Splats[size_t(i)].texture.GetInstanceID());
        EXPECT_EQ(TextureID(material, ("_Normal" + slot).c_str()), splats.m_Splats[size_t(i)].normalMap.GetInstanceID());
        const VornaTexEnv* env = TexEnv(material, ("_Splat" + slot).c_str());
        // The scale is terrain size over tile size, 32 / 8 = 4 and 64 / 16 = 4. With the axes
        // swapped it would be 8 and 2.
        EXPECT_FLOAT_EQ(env->m_Scale.x, 32.0f / 8.0f);
        EXPECT_FLOAT_EQ(env->m_Scale.y, 64.0f / 16.0f);
        EXPECT_FLOAT_EQ(env->m_Offset.x, 2.0f / 8.0f);
        EXPECT_FLOAT_EQ(env->m_Offset.y, 4.0f / 16.0f);
    }
    EXPECT_EQ(TextureID(pass[0], "_Control"), splats.m_AlphaTextures[0].GetInstanceID());
    EXPECT_EQ(TextureID(pass[1], "_Control"), splats.m_AlphaTextures[1].GetInstanceID());
    EXPECT_EQ(TextureID(pass[0], "_MainTex"), basemap);
    EXPECT_EQ(TextureID(pass[1], "_Splat1"), 0) << "slots past the last splat of an add pass are left alone";

    // A second frame reuses the same materials.
    Material* first = pass[0];
    EXPECT_EQ(materials.GetMaterials(nullptr, passes)[0], first);
    EXPECT_EQ(passes, 2);
}

// No splats: one pass whose control map and first slot are cleared.
TEST_F(SplatMaterialsTest, NoSplatsGiveOnePassWithClearedSlots)
{
    InstallSplatShaders();
    SplatMaterials materials(data->GetInstanceID());
    int passes = 0;
    Material** pass = materials.GetMaterials(nullptr, passes);
    ASSERT_EQ(passes, 1);
    EXPECT_EQ(TextureID(pass[0], "_Control"), 0);
    EXPECT_EQ(TextureID(pass[0], "_Splat0"), 0);
    EXPECT_EQ(TextureID(pass[0], "_Normal0"), 0);
    // With the shaders installed, an empty splat list alone must not be reported.
    EXPECT_TRUE(reports.Reports().empty());
}

// Without the terrain shaders "Diffuse" draws one pass that only shows the base map; reported once.
TEST_F(SplatMaterialsTest, MissingShadersFallBackToDiffuseWithOnePass)
{
    // Six splats would take two passes with the splat shaders, so the single pass expected below
    // comes from the fallback.
    AddSplats(6);
    SplatMaterials materials(data->GetInstanceID());
    int passes = 0;
    Material** pass = materials.GetMaterials(nullptr, passes);
    ASSERT_EQ(passes, 1);
    EXPECT_EQ(pass[0]->GetShader(), diffuse);
    // -1 and not 0: "Diffuse" declares only _MainTex, so the material has no _Splat0 entry at all.
    EXPECT_EQ(TextureID(pass[0], "_Splat0"), -1);
    EXPECT_EQ(reports.CountReports(kMissingShaders), 1);
    materials.Cleanup();
    // Asking again after Cleanup must not repeat the report.
    materials.GetMaterials(nullptr, passes);
    EXPECT_EQ(reports.CountReports(kMissingShaders), 1);
    EXPECT_EQ(materials.GetSplatBaseMaterial(nullptr)->GetShader(), diffuse);
}

// A template's shader is the first pass (its dependencies the others); its properties are copied; a
// new template discards the old materials.
TEST_F(SplatMaterialsTest, TemplateShaderAndPropertiesAreUsedAndAChangeDiscardsMaterials)
{
    InstallSplatShaders();
    AddSplats(2);
    Material* templated = Material::CreateMaterial(diffuse, 0);
    // Gives the template a _MainTex that differs from the base map, so the checks below can tell
    // which of the two was used.
    Texture2D* marker = NewTexture();
    SplatMaterials materials(data->GetInstanceID());
    int passes = 0;
    Material* plain = materials.GetMaterials(nullptr, passes)[0];
    // The ID is kept because the pointer must not be used once the template change has destroyed
    // the material.
    const int plainID = plain->GetInstanceID();
    templated->SetTexture(FastPropertyName("_MainTex"), marker);
    Material* pass = materials.GetMaterials(templated, passes)[0];
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(pass->GetShader(), diffuse) << "the template's shader lacks SplatCount = 4";
    EXPECT_EQ(PPtr<Material>::Resolve(plainID), nullptr) << "the old pass material is destroyed";
    EXPECT_EQ(materials.GetBaseMapShader(), diffuse);

    data->GetSplatDatabase().RecalculateBasemap(data->GetHeightmap().GetSize(), true);
    Material* base = materials.GetSplatBaseMaterial(templated);
    EXPECT_EQ(TextureID(base, "_MainTex"), data->GetSplatDatabase().GetBasemap()->GetInstanceID())
        << "the base map wins over the template's _MainTex";
    EXPECT_NE(TextureID(base, "_MainTex"), TextureID(templated, "_MainTex"));
    EXPECT_EQ(materials.GetSplatBaseMaterial(templated), base) << "a material showing the base map is kept";
}

// More than 128 splats: the 32 pass slots are filled and the rest reported once.
TEST_F(SplatMaterialsTest, SplatsBeyondThirtyTwoPassesAreReportedOnce)
{
    InstallSplatShaders();
    AddSplats(130);
    SplatMaterials materials(data->GetInstanceID());
    int passes = 0;
    Material** pass = materials.GetMaterials(nullptr, passes);
    EXPECT_EQ(passes, SplatMaterials::kMaxPasses);
    // The last slot drawn is 31 * 4 + 3 = 127; splats 128 and 129 would need a 33rd pass.
    EXPECT_EQ(TextureID(pass[31], "_Splat3"), data->GetSplatDatabase().m_Splats[127].texture.GetInstanceID());
    // A second call, as on the next frame, must not add another report.
    materials.GetMaterials(nullptr, passes);
    EXPECT_EQ(reports.CountReports("Terrain has 130 splats; only the first 128 are drawn."), 1);
}
}
