/*
 * Checks that shader state ends up pointing at the right textures, both for the built-in ones and
 * for a render texture published under a global name. The shader state is global, so the fixture
 * clears it before and after each test. Expected values are compared by texture ID, by pointer or
 * as exact floats.
 */
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/BuiltinTextureSetup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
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
        // The shader state goes first, since its environments can still refer to the built-in
        // textures forgotten next; the base class tears down last.
        Prismel::CleanupGlobalState();
        ForgetBuiltinTextures();
        TextureTest::TearDown();
    }
    // As a member it is in place before SetUp and outlasts TearDown, so the lookup starts as null
    // for each test.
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
        // Stops the test on an unknown name, so the lookup below does not run with a stale index.
        ASSERT_TRUE(GetBuiltinTexEnvParamIndexByName(c.environment, index));
        const Prismel::TexEnv& environment = Prismel::GetBuiltinTexEnv(index);
        EXPECT_EQ(environment.GetEffectiveTextureID(), c.texture->GetTextureID()) << c.environment;
        EXPECT_EQ(environment.GetTexture(), c.texture);
    }
    int texelSize = -1;
    ASSERT_TRUE(GetBuiltinParamIndexByName("grayscaleRamp_TexelSize", texelSize));
    const Vector4f ramp = device.GetBuiltinParamValues().GetVectorParam(texelSize);
    // The ramp is 256 texels wide: x is the reciprocal and z the width. 1/256 is a power of two,
    // so exact comparison works.
    EXPECT_EQ(ramp.x, 1.0f / 256);
    EXPECT_EQ(ramp.z, 256.0f);
    EXPECT_EQ(gBuiltinTextureByDimension.Get()(kTexDimCode2D), t.grey2D->GetTextureID());
}

TEST_F(BuiltinTextureSetupTest, ARenderTextureBecomesAnUntransformedGlobalTexture)
{
    const FastPropertyName name("_GlobalTarget");
    Prismel::PropertySheet& globals = Prismel::GetGlobalProperties();
    Texture2D* previous = Produce<Texture2D>();
    // Tiling, offset and matrix all start away from their defaults, so anything left over from the
    // previous texture would show up in the checks below.
    globals.SetTextureWithTilingOffset(name, previous, 2.0f, 3.0f, 0.5f, 0.25f);
    const float skewed[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    globals.GetTexEnvByID(name)->SetMatrix(skewed);

    RenderTexture* target = Produce<RenderTexture>();
    target->SetWidth(32);
    target->SetHeight(16);
    target->PostLoad(4);
    target->SetGlobalShaderTexture(name.GetId());

    const Prismel::PropertySheet::TexEnvEntry* entry = globals.GetTexEnv(name);
    // Stops here on a missing entry, because the checks that follow dereference it.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texEnv->GetTextureID(), target->GetTextureID());
    EXPECT_EQ(std::vector<float>(entry->scaleOffset, entry->scaleOffset + 4), (std::vector<float>{1, 1, 0, 0}));
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(std::vector<float>(entry->texEnv->GetMatrix(), entry->texEnv->GetMatrix() + 16),
              std::vector<float>(identity.GetPtr(), identity.GetPtr() + 16));
}
