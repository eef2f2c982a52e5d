#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/BuiltinTextureSetup.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/TexEnv.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class BuiltinTextureSetupTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        Prismel::CleanupGlobalState();
    }
    void TearDown() override
    {
        Prismel::CleanupGlobalState();
        ForgetBuiltinTextures();
        TextureTest::TearDown();
    }
    ScopedInstall<BuiltinTextureLookup> restoreLookup{gBuiltinTextureByDimension, nullptr};
};
} // namespace

TEST_F(BuiltinTextureSetupTest, DefaultEnvironmentsShowTheBuiltinTextures)
{
    InitBuiltinTextures();
    const BuiltinTextures t = GetBuiltinTextures();
    int index = -1;
    struct Case
    {
        const char* environment;
        Texture2D* texture;
    };
    for (const Case& c : {Case{"white", t.white}, Case{"grey", t.gray}, Case{"greyscaleRamp", t.ramp},
                          Case{"bump", t.bump}, Case{"vorna_LightmapInd", t.black},
                          Case{"vorna_RandomRotation16", t.randomRotation}})
    {
        ASSERT_TRUE(GetBuiltinTexEnvParamIndexByName(c.environment, index));
        const Prismel::TexEnv& environment = Prismel::GetBuiltinTexEnv(index);
        EXPECT_EQ(environment.GetEffectiveTextureID(), c.texture->GetTextureID()) << c.environment;
        EXPECT_EQ(environment.GetTexture(), c.texture);
    }
    int texelSize = -1;
    ASSERT_TRUE(GetBuiltinParamIndexByName("grayscaleRamp_TexelSize", texelSize));
    const Vector4f ramp = device.GetBuiltinParamValues().GetVectorParam(texelSize);
    EXPECT_EQ(ramp.x, 1.0f / 256);
    EXPECT_EQ(ramp.z, 256.0f);
    EXPECT_EQ(gBuiltinTextureByDimension.Get()(kTexDimCode2D), t.grey2D->GetTextureID());
}
