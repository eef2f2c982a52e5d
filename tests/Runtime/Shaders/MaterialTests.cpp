/*
 * Tests the native Material, the two colour space conversions and MaterialPropertyBlock. A
 * material keeps its values twice: in the saved properties, which are written to disk, and in a
 * property sheet built for its shader. Setters feed both, but the saved side takes only declared
 * properties and keeps colours unconverted, while the sheet takes undeclared values too and holds
 * colours in linear form when that space is active. Most tests change one side and look at the
 * other, often after a reload, a copy or a change of shader. The fixture makes an error shader and
 * a lit shader for each test.
 */
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/Runtime/Shaders/ShaderAssetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // Declares two floats, two vectors and one texture, which the counts of saved entries rely on.
    // _ZWriteValue is bound to the pass's ZWrite state, so it is the property that can move the
    // state hash.
    const char* const kLitShader = R"(Shader "Test/Lit" {
        Properties {
            _Color ("Color", Color) = (1, 0.5, 0.25, 1)
            _Shininess ("Shininess", Range(0, 1)) = 0.7
            _Offset ("Offset", Vector) = (1, 2, 3, 4)
            _MainTex ("Base", 2D) = "white" {}
            _ZWriteValue ("ZWrite", Float) = 1
        }
        SubShader { Tags { "RenderType"="Opaque" } Pass { ZWrite [_ZWriteValue] } }
        FallBack Off })";

    const char* const kOtherShader = R"(Shader "Test/Other" {
        Properties { _Tint ("Tint", Color) = (0, 1, 0, 1) }
        SubShader { Pass { } } })";

    // Holds the shaders and the interned names. The names are assigned in SetUp and not by
    // initialisers, because the base set-up cleans the name table.
    class MaterialTest : public ShaderAssetTest
    {
    protected:
        void SetUp() override
        {
            ShaderAssetTest::SetUp();
            // Interned after the set-up's clean-up of the name table.
            color = FastPropertyName("_Color");
            shininess = FastPropertyName("_Shininess");
            offset = FastPropertyName("_Offset");
            mainTex = FastPropertyName("_MainTex");
            errorShader = MakeErrorShader();
            lit = NewShader(kLitShader);
        }
        // Call this before making a material or setting a colour, because colours are converted as
        // they enter the sheet.
        void UseLinearSpace()
        {
            gTestColorSpace = 1;
            gActiveColorSpaceQuery.Install(&TestColorSpace);
        }
        Texture2D* NewTexture()
        {
            Texture2D* texture = Produce<Texture2D>();
            EXPECT_TRUE(texture->InitTexture(4, 4, 4, 0, 1));
            return texture;
        }

        Shader* errorShader = nullptr;
        Shader* lit = nullptr;
        FastPropertyName color;
        FastPropertyName shininess;
        FastPropertyName offset;
        FastPropertyName mainTex;
    };

    // Keeps the order of the entries, so a test can check sorting by comparing the result with a
    // list.
    std::vector<std::string> Names(const std::vector<std::pair<FastPropertyName, float>>& entries)
    {
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back(entry.first.GetName());
        return names;
    }

    // The tolerance leaves room for the rounding of colour conversions; for example, 0.5 becomes
    // about 0.2140 in linear space.
    void ExpectNear(const Vector4f& value, float x, float y, float z, float w)
    {
        EXPECT_NEAR(value.x, x, 1e-3f);
        EXPECT_NEAR(value.y, y, 1e-3f);
        EXPECT_NEAR(value.z, z, 1e-3f);
        EXPECT_NEAR(value.w, w, 1e-3f);
    }
}

TEST_F(MaterialTest, NewMaterialSavesEveryShaderPropertyButTheTextureCompanions)
{
    Material* material = Material::CreateMaterial(lit, 0);
    EXPECT_STREQ(material->GetName(), "Test/Lit");
    ASSERT_NE(material->GetPropertySheet(), nullptr);
    EXPECT_EQ(material->GetPropertySheet()->GetOwner(), material);
    const VornaPropertySheet& saved = material->GetSavedProperties();
    // These are _Shininess and _ZWriteValue.
    EXPECT_EQ(saved.GetFloats().size(), 2u);
    EXPECT_EQ(saved.GetColors().size(), 2u) << "_Color and _Offset; not _MainTex_ST or _MainTex_TexelSize";
    ASSERT_EQ(saved.GetTexEnvs().count(mainTex), 1u);
    const VornaTexEnv& texEnv = saved.GetTexEnvs().at(mainTex);
    // A texture property starts with scale 1 and offset 0.
    EXPECT_EQ(texEnv.m_Scale.x, 1.0f);
    EXPECT_EQ(texEnv.m_Offset.y, 0.0f);
    EXPECT_EQ(texEnv.m_Texture.GetInstanceID(), 0) << "the shader's default texture is not saved";
    EXPECT_EQ(saved.GetFloats().at(shininess), 0.7f);
}

TEST_F(MaterialTest, SettersChangeSavedValuesOnlyForDeclaredPropertiesAndSurviveTheWriter)
{
    Material* material = Material::CreateMaterial(lit, 0);
    material->SetName("mat");
    Texture2D* texture = NewTexture();
    material->SetFloat(shininess, 0.25f);
    // The lit shader does not declare this name, so the value goes to the sheet only and is lost
    // by the reload below.
    material->SetFloat(FastPropertyName("_Undeclared"), 9.0f);
    material->SetColor(color, Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    // Component 2 is z, so the default (1, 2, 3, 4) becomes (1, 2, 7, 4).
    material->SetColorComponent(offset, 2, 7.0f);
    material->SetTexture(mainTex, texture);
    material->SetTextureScale(mainTex, 2.0f, 3.0f);
    // Component 3 is the y of the offset, which is read back as m_Offset.y.
    material->SetTextureScaleOffsetComponent(mainTex, 3, 0.5f);
    material->SetShaderKeywords({"KEY_B", "KEY_A"});
    material->SetCustomRenderQueue(3100);
    EXPECT_TRUE(material->ArePropertiesChanged());
    EXPECT_EQ(material->GetFloat(FastPropertyName("_Undeclared")), 9.0f) << "the sheet has it";

    const int textureID = texture->GetInstanceID();
    // The returned IDs follow the order of the list: ids[0] is the shader, ids[1] the texture and
    // ids[2] the material.
    const std::vector<int> ids = WriteAndReload({lit, texture, material});
    Material* read = PPtr<Material>(ids[2]);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName(), "mat");
    EXPECT_EQ(read->GetShaderInstanceID(), ids[0]);
    // The texture comes back under a new ID, so the reference checked below must have been
    // remapped and cannot be the old number kept as it was.
    EXPECT_NE(ids[1], textureID);
    EXPECT_EQ(read->GetFloat(shininess), 0.25f);
    EXPECT_EQ(read->GetFloat(FastPropertyName("_Undeclared")), 0.0f) << "not saved, not declared";
    ExpectNear(read->GetColor(color), 0.1f, 0.2f, 0.3f, 0.4f);
    ExpectNear(read->GetColor(offset), 1, 2, 7, 4);
    ASSERT_NE(read->GetTexture(mainTex), nullptr);
    EXPECT_EQ(read->GetTexture(mainTex)->GetInstanceID(), ids[1]);
    const VornaTexEnv& texEnv = read->GetSavedProperties().GetTexEnvs().at(mainTex);
    EXPECT_EQ(texEnv.m_Scale.x, 2.0f);
    EXPECT_EQ(texEnv.m_Scale.y, 3.0f);
    EXPECT_EQ(texEnv.m_Offset.y, 0.5f);
    // Keywords keep the order in which they were set; they are not sorted.
    EXPECT_EQ(read->GetShaderKeywords(), (std::vector<std::string>{"KEY_B", "KEY_A"}));
    EXPECT_TRUE(read->GetShaderKeywordSet().IsEnabled(ShaderKeywordMap::Create("KEY_A")));
    EXPECT_EQ(read->GetActualRenderQueue(), 3100);
    // Reads the sheet and not the saved record, to show that the sheet was rebuilt from the loaded
    // values.
    EXPECT_EQ(read->GetPropertySheet()->GetTexEnvByID(mainTex)->GetTilingX(), 2.0f);
}

TEST_F(MaterialTest, WrittenMapsAreInNameOrderAndTheWriteIsStable)
{
    // Interned in reverse order, so that ids and names disagree.
    const FastPropertyName zeta("_Zeta"), alpha("_Alpha");
    Shader* shader = NewShader(R"(Shader "Test/Order" { Properties {
        _Zeta ("Z", Float) = 1 _Alpha ("A", Float) = 2 _Color ("C", Color) = (1,1,1,1) _MainTex ("T", 2D) = "white" {} }
        SubShader { Pass { } } })");
    Material* material = Material::CreateMaterial(shader, 0);
    // Confirms the set-up: sorting by id would put _Zeta first, so the expected order below can
    // only come from sorting by name.
    EXPECT_LT(zeta.GetId(), alpha.GetId());
    EXPECT_EQ(Names(material->GetSavedProperties().GetSortedFloats()), (std::vector<std::string>{"_Alpha", "_Zeta"}));

    const std::vector<uint8_t> first = WrittenBytes(*material);
    const std::vector<uint8_t> second = WrittenBytes(*material);
    EXPECT_EQ(first, second);
    const std::string bytes(first.begin(), first.end());
    // The first place where each name occurs in the bytes stands for its place in the file.
    EXPECT_LT(bytes.find("_Alpha"), bytes.find("_Zeta"));
    EXPECT_LT(bytes.find("_MainTex"), bytes.find("_Color")) << "texture environments are written before colours";
}

TEST_F(MaterialTest, ReadingKeepsTheFirstOfTwoEqualNames)
{
    Material* material = Material::CreateMaterial(lit, 0);
    material->SetFloat(shininess, 0.5f);
    std::vector<uint8_t> bytes = WrittenBytes(*material);
    // The second float's name, "_ZWriteValue" (12 bytes), becomes "_Shininess" (10 bytes and 2 of padding).
    std::string text(bytes.begin(), bytes.end());
    const size_t shine = text.find("_Shininess");
    const size_t zwrite = text.find("_ZWriteValue");
    ASSERT_NE(shine, std::string::npos);
    ASSERT_NE(zwrite, std::string::npos);
    // The order matters: the record of _Shininess, with value 0.5, must be the first of the two
    // that will share a name.
    ASSERT_LT(shine, zwrite);
    const int32_t length = 10;
    // The length is a 4-byte integer just before the characters. Ten characters and two of padding
    // fill the same 12 bytes as the old name, so nothing after it moves.
    std::memcpy(&bytes[zwrite - 4], &length, 4);
    std::memcpy(&bytes[zwrite], "_Shininess\0\0", 12);
    const std::string path = folder.PathTo("sharedassets1.assets");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // Loads the edited file as a new object through the persistent manager; the material has local
    // ID 1 in it.
    Material* read = PPtr<Material>(GetPersistentManager()->PathAndLocalIDToInstanceID("sharedassets1.assets", 1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetSavedProperties().GetFloats().size(), 1u);
    // The surviving value is 0.5 of the first record and not 1, the default of the renamed
    // _ZWriteValue.
    EXPECT_EQ(read->GetSavedProperties().GetFloats().at(shininess), 0.5f);
}

// Saved values outlive a change of shader: each new shader adds the defaults the record lacks and
// removes nothing.
TEST_F(MaterialTest, ShaderChangesKeepSavedValuesAndAddTheNewDefaults)
{
    Material* material = Material::CreateMaterial(lit, 0);
    material->SetFloat(shininess, 0.3f);
    Shader* other = NewShader(kOtherShader);
    material->SetShader(other);
    const FastPropertyName tint("_Tint");
    EXPECT_EQ(material->GetSavedProperties().GetColors().count(tint), 1u);
    EXPECT_FALSE(material->HasProperty(shininess)) << "the record keeps it but the sheet does not declare it";
    material->SetShader(lit);
    // The record supplied 0.3; a reset to the shader's default would give 0.7.
    EXPECT_EQ(material->GetFloat(shininess), 0.3f);
    EXPECT_EQ(material->GetSavedProperties().GetColors().count(tint), 1u);

    Prismel::PropertySheet* sheet = material->GetPropertySheet();
    material->SetShader(nullptr);
    EXPECT_EQ(material->GetPropertySheet(), sheet) << "null keeps the sheet";
    // With no shader of its own, the material answers the error shader.
    EXPECT_EQ(material->GetShader(), errorShader);
}

TEST_F(MaterialTest, LinearSpaceConvertsColoursOnTheWayToTheSheetOnly)
{
    UseLinearSpace();
    Material* material = Material::CreateMaterial(lit, 0);
    material->SetColor(color, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    const SavedColor& saved = material->GetSavedProperties().GetColors().at(color);
    EXPECT_EQ(saved, (SavedColor{0.5f, 0.5f, 0.5f, 0.5f}));
    // Each colour channel becomes ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.2140, while SetColor
    // leaves alpha at 0.5.
    ExpectNear(*material->GetPropertySheet()->GetVectorPointer(color), 0.2140f, 0.2140f, 0.2140f, 0.5f);
    ExpectNear(material->GetColor(color), 0.5f, 0.5f, 0.5f, 0.5f);

    // Covers values outside 0 to 1. Above 1 the conversion is a plain power of 2.4, so 2 becomes
    // about 5.278; below 0 it divides by 12.92.
    material->SetColor(color, Vector4f(2.0f, 0.0f, -1.0f, 1.0f));
    const Vector4f sheetValue = *material->GetPropertySheet()->GetVectorPointer(color);
    EXPECT_NEAR(sheetValue.x, std::pow(2.0f, 2.4f), 1e-3f);
    EXPECT_EQ(sheetValue.z, -1.0f / 12.92f);
    const Vector4f back = material->GetColor(color);
    EXPECT_NEAR(back.x, 2.0f, 1e-3f);
    // Converting back clamps negatives to 0, so GetColor does not return the -1 that was set. This
    // also shows that it reads from the sheet, not from the saved colour.
    EXPECT_EQ(back.z, 0.0f);

    // Setting a single component converts alpha as well, unlike SetColor.
    material->SetColorComponent(color, 3, 0.5f);
    EXPECT_NEAR(material->GetPropertySheet()->GetVectorPointer(color)->w, 0.2140f, 1e-3f) << "alpha too";
    // _Offset is declared as a Vector, not a Color, so it enters the sheet unconverted.
    material->SetColor(offset, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    ExpectNear(*material->GetPropertySheet()->GetVectorPointer(offset), 0.5f, 0.5f, 0.5f, 0.5f);

    // A colour saved before is converted when the sheet is built.
    Material* copy = Material::CreateMaterialCopy(*material, 0);
    EXPECT_NEAR(copy->GetPropertySheet()->GetVectorPointer(color)->x, std::pow(2.0f, 2.4f), 1e-3f);
}

TEST_F(MaterialTest, KeywordsAndRenderQueue)
{
    Material* material = Material::CreateMaterial(lit, 0);
    material->EnableKeyword("MY_KEY");
    // Held by value, so it is a snapshot to compare with after the keyword is enabled a second
    // time.
    const ShaderKeywordSet set = material->GetShaderKeywordSet();
    EXPECT_TRUE(set.IsEnabled(ShaderKeywordMap::Create("MY_KEY")));
    material->EnableKeyword("MY_KEY");
    EXPECT_EQ(material->GetShaderKeywords().size(), 1u);
    EXPECT_EQ(material->GetShaderKeywordSet(), set);

    const struct
    {
        int custom;
        // Any negative queue falls back to the shader's 2000, while 0 is a real queue of its own
        // and is kept.
        int expected;
    } cases[] = {{-1, 2000}, {-5, 2000}, {0, 0}, {4000, 4000}};
    for (const auto& c : cases)
    {
        material->SetCustomRenderQueue(c.custom);
        EXPECT_EQ(material->GetActualRenderQueue(), c.expected) << c.custom;
    }
    material->SetCustomRenderQueue(3100);
    // The copy drops the keywords and the custom queue, which returns to -1, but its tags still
    // answer because they come from the shared shader.
    Material* copy = Material::CreateMaterialCopy(*material, 0);
    EXPECT_TRUE(copy->GetShaderKeywords().empty());
    EXPECT_EQ(copy->GetCustomRenderQueue(), -1);
    EXPECT_EQ(copy->GetTag("RenderType", false, "none"), "Opaque");
    // The third argument is returned when the tag is not found.
    EXPECT_EQ(copy->GetTag("Missing", true, "none"), "none");
}

TEST_F(MaterialTest, StateHashFollowsStateBoundPropertiesOnly)
{
    Material* material = Material::CreateMaterial(lit, 0);
    const int32_t initial = material->GetStateHash();
    EXPECT_NE(initial, 0);
    // No pass state refers to _Shininess, so the hash must stay the same.
    material->SetFloat(shininess, 0.9f);
    EXPECT_EQ(material->GetStateHash(), initial);
    // The pass reads ZWrite from this property, so going from 1 to 0 has to change the hash.
    material->SetFloat(FastPropertyName("_ZWriteValue"), 0.0f);
    EXPECT_NE(material->GetStateHash(), initial);
}

TEST_F(MaterialTest, TexturesAreSavedEvenWhenTheSheetRefusesThemAndTexEnvChangesMarkTheMaterial)
{
    Material* material = Material::CreateMaterial(lit, 0);
    Texture* cube = static_cast<Texture*>(ProduceObject(89, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(cube, nullptr);
    ConsoleCapture console;
    material->SetTexture(mainTex, cube);
    // _MainTex is declared as 2D and this texture is not, yet the material still saves it and
    // returns it.
    EXPECT_EQ(material->GetTexture(mainTex), cube);
    // Clears the changed mark, so that only the edit of the texture environment below can set it
    // again.
    material->ReleaseCachedPassData();
    EXPECT_FALSE(material->ArePropertiesChanged());
    // The edit goes straight to the texture environment and not through a Material setter, so the
    // change has to find its way back to the owning material.
    material->GetPropertySheet()->GetTexEnvByID(mainTex)->SetMipBias(1.0f);
    EXPECT_TRUE(material->ArePropertiesChanged());
}

TEST_F(MaterialTest, InstancesPerRendererAndCopiesOfProperties)
{
    Material* material = Material::CreateMaterial(lit, 0);
    material->SetName("shared");
    material->EnableKeyword("INST");
    material->SetFloat(shininess, 0.4f);
    // Only the instance ID of the renderer is checked here, so another material serves as the
    // owner.
    Object* renderer = Produce<Material>();
    ConsoleCapture console;
    Material* instance = Material::GetInstantiatedMaterial(material, renderer, false);
    EXPECT_NE(instance, material);
    EXPECT_STREQ(instance->GetName(), "shared (Instance)");
    EXPECT_EQ(instance->GetOwnerRendererID(), renderer->GetInstanceID());
    // An instance keeps its source's keywords, whereas CreateMaterialCopy and
    // CopyPropertiesFromMaterial drop them.
    EXPECT_EQ(instance->GetShaderKeywords(), material->GetShaderKeywords());
    EXPECT_EQ(instance->GetFloat(shininess), 0.4f);
    EXPECT_NE(instance->GetPropertySheet(), material->GetPropertySheet());
    // The instance has its own sheet, and that sheet must name the instance as owner, not the
    // source it was made from.
    EXPECT_EQ(instance->GetPropertySheet()->GetOwner(), instance);
    EXPECT_EQ(console.CountReports("Instantiating material due to calling renderer.material during edit mode. This will "
                                   "leak materials into the scene. You most likely want to use renderer.sharedMaterial "
                                   "instead."),
              IsPlayMode() ? 0 : 1);
    // A material already owned by this renderer is returned as it is, so repeated requests do not
    // pile up copies.
    EXPECT_EQ(Material::GetInstantiatedMaterial(instance, renderer, true), instance);

    Material* target = Material::CreateMaterial(NewShader(kOtherShader), 0);
    target->CopyPropertiesFromMaterial(*material);
    // The target's shader does not declare _Shininess, but the value is copied all the same.
    EXPECT_EQ(target->GetFloat(shininess), 0.4f);
    EXPECT_TRUE(target->GetShaderKeywords().empty());
    EXPECT_EQ(target->GetPropertySheet()->GetOwner(), target);
}

TEST_F(MaterialTest, DefaultMaterialsComeFromDiffuseOrTheErrorShader)
{
    Material* fallback = Material::GetDefaultMaterial();
    ASSERT_NE(fallback, nullptr);
    // No Diffuse shader has been registered yet, so the default material falls back to the error
    // shader.
    EXPECT_EQ(fallback->GetShader(), errorShader);
    EXPECT_EQ(fallback->GetHideFlags(), 13);
    EXPECT_EQ(Material::GetDefaultMaterial(), fallback);
    // The default material is cached. Without destroying it, the next request would return this
    // one and never look for Diffuse.
    DestroySingleObject(fallback);

    ScriptMapper& mapper = InstallScriptMapper();
    Shader* diffuse = NewShader(R"(Shader "Diffuse" { SubShader { Pass { } } })");
    mapper.AddShader(diffuse, "Diffuse");
    Material* made = Material::GetDefaultMaterial();
    EXPECT_EQ(made->GetShader(), diffuse);

    Material* empty = Material::GetEmptyDefault();
    // The material really has no shader; the error shader is supplied only when GetShader is
    // asked.
    EXPECT_EQ(empty->GetShaderInstanceID(), 0);
    EXPECT_EQ(empty->GetShader(), errorShader);
    EXPECT_EQ(Material::GetEmptyDefault(), empty);
}

TEST(MaterialColorSpace, ConversionsFollowTheTwoCurves)
{
    const struct
    {
        float gamma;
        float linear;
    } cases[] = {{0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f}, {0.5f, 0.21404f}, {1.0f, 1.0f}, {2.0f, 5.278f}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(GammaToLinearSpace(c.gamma), c.linear, 1e-3f) << c.gamma;
        EXPECT_NEAR(LinearToGammaSpace(c.linear), c.gamma, 2e-3f) << c.linear;
    }
    // The two directions differ below zero: converting to gamma clamps to 0, while converting to
    // linear keeps the sign and divides by 12.92.
    EXPECT_EQ(LinearToGammaSpace(-1.0f), 0.0f);
    EXPECT_EQ(GammaToLinearSpace(-1.0f), -1.0f / 12.92f);
}

TEST(MaterialPropertyBlock, SettersAddOrChangeTheFirstRecordOfTheirShape)
{
    MaterialPropertyBlock block;
    const FastPropertyName a("_BlockA"), b("_BlockB"), t("_BlockTex");
    block.SetFloat(a, 1.5f);
    ASSERT_EQ(block.GetPropertyCount(), 1u);
    EXPECT_EQ(*block.FindFloat(a), 1.5f);
    // Adds a record four floats wide, filled with zeros, and then sets component 2, which gives
    // {0, 0, 0.5, 0}.
    block.SetFloatComponent(b, 4, 2, 0.5f);
    const float* vector = block.FindVector(b);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(std::vector<float>(vector, vector + 4), (std::vector<float>{0, 0, 0.5f, 0}));
    // Lookups go by shape as well as by name, so a single float is not found as a vector.
    EXPECT_EQ(block.FindVector(a), nullptr);

    ConsoleCapture console;
    const float values[4] = {1, 2, 3, 4};
    // The name already has a record of one float, so a vector does not fit: the call reports it
    // and the stored 1.5 stays.
    block.SetVector(a, values);
    EXPECT_TRUE(console.HasReport("The material property is different from already stored property."));
    EXPECT_EQ(*block.FindFloat(a), 1.5f);

    // A texture takes one slot, like a float, so it reuses the first record instead of adding one.
    block.SetTexture(a, 2, 77);
    uint32_t id;
    // The slot holds the integer ID bit for bit, so it is copied out as raw bytes; reading it as a
    // float would give a meaningless number.
    std::memcpy(&id, block.FindFloat(a), 4);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(block.GetProperties()[0].texDim, 2);

    // AddPropertyFloat appends without looking for the name, unlike SetFloat, so _BlockTex now has
    // two records.
    block.AddPropertyFloat(t, 1.0f);
    block.AddPropertyFloat(t, 2.0f);
    EXPECT_EQ(*block.FindFloat(t), 1.0f) << "lookups take the first record";
    // One record each for _BlockA and _BlockB, and two for _BlockTex.
    EXPECT_EQ(block.GetPropertyCount(), 4u);

    MaterialPropertyBlock::Property records[1] = {{a.GetId(), 1, 1, 0, 0, 1, 0}};
    float stored[1] = {3.0f};
    MaterialPropertyBlock view = MaterialPropertyBlock::ConstructFromBuffer(records, 1, stored, 1);
    // The equal addresses show that the block reads the caller's buffers in place, so records and
    // stored must outlive view.
    EXPECT_EQ(view.FindFloat(a), &stored[0]);
}

TEST(MaterialPropertyBlock, ColoursAreLinearInsideInLinearSpace)
{
    gTestColorSpace = 1;
    ScopedInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, &TestColorSpace);
    MaterialPropertyBlock block;
    const FastPropertyName c("_BlockColor");
    const float color[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    block.AddPropertyColor(c, color);
    EXPECT_NEAR(block.FindVector(c)[0], 0.2140f, 1e-3f);
    // Adding a whole colour leaves alpha unconverted, while setting component 3 alone, as done
    // below, converts it to about 0.2140.
    EXPECT_EQ(block.FindVector(c)[3], 0.5f);
    float back[4];
    // GetColor converts back, so callers see the 0.5 they passed in and not the linear value
    // stored.
    ASSERT_TRUE(block.GetColor(c, back));
    EXPECT_NEAR(back[0], 0.5f, 1e-3f);
    block.SetColorComponent(c, 4, 3, 0.5f);
    EXPECT_NEAR(block.FindVector(c)[3], 0.2140f, 1e-3f);
}
