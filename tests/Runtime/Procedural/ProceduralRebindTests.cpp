/*
 * Checks how a copied procedural material moves its texture binding from the source's output to
 * its own clone of that output. The copy is first bound to the source's texture, then its textures
 * are cloned, then pixels are uploaded to the clone. The upload does the swap, so these steps must
 * stay in this order: the copy's property sheet is read before and after it. A second upload shows
 * that the source material keeps its own texture.
 */
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/Runtime/Shaders/ShaderAssetTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const char* const kTwoTextureShader = R"(Shader "Test/Procedural" {
    Properties {
        _MainTex ("Base", 2D) = "white" {}
        _DetailTex ("Detail", 2D) = "white" {}
    }
    SubShader { Pass { } } })";

class ProceduralRebindTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        ProceduralTexture::RegisterClass();
        SubstanceArchive::RegisterClass();
        ProceduralMaterial::RegisterClass();
        InitializeEngineClasses();
        MakeErrorShader();
        mainTex = FastPropertyName("_MainTex");
        detailTex = FastPropertyName("_DetailTex");
    }

    FastPropertyName mainTex;
    FastPropertyName detailTex;
};
} // namespace

TEST_F(ProceduralRebindTest, AClonesFirstUploadTakesOverTheSourcesProperties)
{
    Shader* shader = NewShader(kTwoTextureShader);
    SubstanceArchive* package = Produce<SubstanceArchive>();
    ProceduralTexture* output = Produce<ProceduralTexture>();
    output->SetFormat(1);
    output->UpdateFormat();
    output->PostLoad(0);
    Texture2D* detail = Produce<Texture2D>();
    ASSERT_TRUE(detail->InitTexture(4, 4, 4, 0, 1));

    ProceduralMaterial* source = Produce<ProceduralMaterial>();
    source->SetPackageInstanceID(package->GetInstanceID());
    source->GetTextureReferences() = {PPtr<ProceduralTexture>(output)};
    source->ResolveReferences(false);
    ProceduralMaterial* copy = source->CreateCopy();
    ASSERT_NE(copy, nullptr);
    copy->SetShader(shader);
    // _MainTex gets the source's output, the texture that is about to be cloned, and _DetailTex a
    // plain texture, so the upload has to swap the first and leave the second.
    copy->SetTexture(mainTex, output);
    copy->SetTexture(detailTex, detail);
    copy->CloneTextures();
    ProceduralTexture* clone = copy->GetTextures()[0];
    ASSERT_NE(clone, output);

    // Until the clone has pixels the copy shows the source's texture.
    Prismel::PropertySheet* sheet = copy->GetPropertySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetTexEnvByID(mainTex)->GetTextureID(), output->GetTextureID());

    // One level of 4 by 4 pixels at 4 bytes each, 64 bytes in all, in the RGBA layout that stored
    // format 1 stands for.
    std::vector<uint8_t> pixels(CalculateMipChainSize(4, 4, 4, 1));
    SubstanceOutputData data{pixels.data(), 4, 4, 0, 0, 1, 0};
    clone->UploadOutput(data);
    EXPECT_EQ(sheet->GetTexEnvByID(mainTex)->GetTextureID(), clone->GetTextureID());
    EXPECT_EQ(sheet->GetTexEnvByID(detailTex)->GetTextureID(), detail->GetTextureID());
    // The first upload uses the flag up, so later uploads of the clone have no swap left to do.
    EXPECT_EQ(clone->GetTextureFlags() & ProceduralTexture::kFlagRebindAfterUpload, 0u);

    // The source material's own binding is left alone.
    source->SetShader(shader);
    source->SetTexture(mainTex, output);
    clone->UploadOutput(data);
    EXPECT_EQ(source->GetPropertySheet()->GetTexEnvByID(mainTex)->GetTextureID(), output->GetTextureID());
}
