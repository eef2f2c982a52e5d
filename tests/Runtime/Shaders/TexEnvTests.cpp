/*
 * Checks how a TexEnv turns its texture, tiling, offset and optional property names into a
 * TextureBinding. The binding's flags hold the dimension in the low four bits, the texgen mode in
 * the next four and the identity mark at 0x100. Its matrix comes from tiling and offset combined
 * with the texture's UV scale, or from a matrix property or an explicitly set matrix. Texture and
 * environment are linked both ways: the texture keeps a list of its users, pushes UV scale and mip
 * bias to them, and clears their pointers when it is destroyed.
 */
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Prismel::PropertySheet;
using Prismel::TexEnv;
using Prismel::TextureBinding;

namespace
{
    class TexEnvTest : public ShaderStateTest
    {
    protected:
        // The default, empty matrix property stands for a stage that names none, which leaves the
        // choice of matrix to the environment.
        TextureBinding Bind(TexEnv& environment, FastPropertyName matrixProperty = FastPropertyName())
        {
            TextureBinding binding;
            environment.PrepareBinding(FastPropertyName("_MainTex"), matrixProperty, &sheet, binding);
            return binding;
        }
        static std::vector<float> Matrix(const TextureBinding& binding)
        {
            return std::vector<float>(binding.matrix, binding.matrix + 16);
        }
        static constexpr uint16_t kIdentityFlag = 0x100;
        const std::vector<float> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

        PropertySheet sheet;
    };
}

TEST_F(TexEnvTest, TilingAndOffsetNearTheirNeutralValuesKeepTheIdentity)
{
    TexEnv environment;
    // As a float, 1.0000005f differs from 1.0f, since neighbouring values there are about
    // 0.00000012 apart. The exact getter results below therefore show that the setters snap
    // near-neutral values.
    environment.SetTiling(1.0000005f, 1.0f);
    environment.SetOffset(0.0000005f, 0.0f);
    EXPECT_TRUE(environment.IsIdentity());
    EXPECT_EQ(environment.GetTilingX(), 1.0f);
    EXPECT_EQ(environment.GetOffsetX(), 0.0f);
    EXPECT_EQ(Bind(environment).flags & kIdentityFlag, kIdentityFlag);

    environment.SetTiling(2.0f, 1.0f);
    EXPECT_FALSE(environment.IsIdentity());
    environment.SetOffset(0.5f, 0.25f);
    const TextureBinding binding = Bind(environment);
    EXPECT_EQ(binding.flags & kIdentityFlag, 0);
    // Tiling lands on the diagonal and offset in elements 12 and 13, so the translation is the
    // fourth group of four floats.
    EXPECT_EQ(binding.matrix[0], 2.0f);
    EXPECT_EQ(binding.matrix[12], 0.5f);
    EXPECT_EQ(binding.matrix[13], 0.25f);
}

TEST_F(TexEnvTest, AMissingTextureBindsTheDefaultOfTheRequiredDimension)
{
    struct Case
    {
        int required;
        TextureID texture;
        int dimension;
    };
    // The fake look-up answers 100 plus the dimension code. Texture 105 in the second row thus
    // shows that kTexDimAny was resolved to 2D, code 5, before the look-up.
    const Case cases[] = {
        {kTexDimCodeCube, 104, kTexDimCodeCube},
        {kTexDimAny, 105, kTexDimCode2D},
        {kTexDimCode3D, 103, kTexDimCode3D},
    };
    for (const Case& c : cases)
    {
        TexEnv environment(c.required, 3, "", "");
        const TextureBinding binding = Bind(environment);
        EXPECT_EQ(binding.texture, c.texture) << c.required;
        EXPECT_EQ(binding.flags & 0xF, c.dimension) << c.required;
        // With texgen mode 3 the cube row has 0x34 in the low byte of its flags: 3 in the upper
        // four bits and code 4 in the lower.
        EXPECT_EQ((binding.flags >> 4) & 0xF, 3) << "texgen mode";
        EXPECT_EQ(environment.GetEffectiveTextureID(), c.texture) << "kept for later bindings";
    }
}

TEST_F(TexEnvTest, TheUVScaleScalesTheMatrixRowsAndClearsTheIdentity)
{
    FakeTexture texture(7, kTexDimCode2D);
    texture.SetUVScale(0.5f, 1.0f);
    TexEnv environment;
    environment.SetTexture(texture.GetTextureID(), texture.GetDimension(), &texture, nullptr);
    environment.SetOffset(2.0f, 0.0f);
    const TextureBinding binding = Bind(environment);
    EXPECT_EQ(binding.texture, 7u);
    EXPECT_EQ(binding.flags & kIdentityFlag, 0);
    // The UV scale applies to the offset as well as the tiling: element 0 is 1 * 0.5 = 0.5 and
    // element 12 is 2 * 0.5 = 1.
    EXPECT_EQ(Matrix(binding), (std::vector<float>{0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}));

    texture.SetMipBias(-0.5f);
    EXPECT_EQ(Bind(environment).mipBias, -0.5f) << "the texture pushes its mip bias to its users";
}

TEST_F(TexEnvTest, MatrixPropertiesShorterThan16FloatsAreIgnored)
{
    // The nines would be visible in the result if a short array were copied, even in part.
    const float shortMatrix[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    float longMatrix[16];
    for (int i = 0; i < 16; ++i)
        longMatrix[i] = float(i);
    sheet.SetArray(FastPropertyName("_Short"), 9, shortMatrix);
    sheet.SetArray(FastPropertyName("_Long"), 16, longMatrix);

    TexEnv ownShort(kTexDimCode2D, 0, "", "_Short");
    TextureBinding binding = Bind(ownShort);
    // The matrix falls back to the identity while the flag stays clear, so a clear flag does not
    // prove that the matrix differs from the identity.
    EXPECT_EQ(Matrix(binding), identity);
    EXPECT_EQ(binding.flags & kIdentityFlag, 0) << "a matrix property is never taken as the identity";

    TexEnv plain;
    binding = Bind(plain, FastPropertyName("_Long"));
    EXPECT_EQ(binding.matrix[15], 15.0f) << "a stage's matrix property wins over the environment's own";
    EXPECT_EQ(binding.flags & kIdentityFlag, 0);

    plain.SetMatrix(longMatrix);
    // Element 1 is 0 in an identity matrix, so the 1 shows that the matrix set on the environment
    // is used when no property is named.
    EXPECT_EQ(Bind(plain).matrix[1], 1.0f);
}

TEST_F(TexEnvTest, TheDefaultTextureNameSuppliesTheEffectiveTexture)
{
    FakeTexture globalTexture(40, kTexDimCode2D);
    Prismel::GetGlobalProperties().SetTexture(FastPropertyName("_GlobalDefault"), &globalTexture);
    TexEnv byGlobal(kTexDimCode2D, 0, "_GlobalDefault", "");
    // Setting no texture leaves the environment to resolve its default name. The result shows up
    // only as the effective id; the environment's own id stays 0.
    byGlobal.SetTexture(0, kTexDimCodeNone, nullptr, nullptr);
    EXPECT_EQ(byGlobal.GetEffectiveTextureID(), 40u);
    EXPECT_EQ(byGlobal.GetTextureID(), 0u);

    FakeTexture black(41, kTexDimCode2D);
    // A built-in name is resolved through its index to a shared environment, not through the
    // global properties used above.
    Prismel::GetBuiltinTexEnv(FastPropertyName("black").BuiltinIndex()).SetTextureWithTexelSize(&black, nullptr, -1);
    TexEnv byBuiltin(kTexDimCode2D, 0, "black", "");
    byBuiltin.SetTexture(0, kTexDimCodeNone, nullptr, nullptr);
    EXPECT_EQ(byBuiltin.GetEffectiveTextureID(), 41u);

    TexEnv byNothing(kTexDimCode2D, 0, "_NoSuchTexture", "");
    byNothing.SetTexture(0, kTexDimCodeNone, nullptr, nullptr);
    // An unknown name gives 0 here because no binding has been prepared yet; it is PrepareBinding
    // that falls back to the device's default texture.
    EXPECT_EQ(byNothing.GetEffectiveTextureID(), 0u);
}

TEST_F(TexEnvTest, CopiesRegisterWithTheTextureAndTexturesOutliveNoUser)
{
    auto texture = std::make_unique<FakeTexture>(50, kTexDimCode2D);
    TexEnv original;
    original.SetTexture(50, kTexDimCode2D, texture.get(), nullptr);
    // The copy must register itself with the texture. Otherwise the texture could not push changes
    // to it or clear its pointer on destruction.
    TexEnv copy(original);
    EXPECT_EQ(copy.GetTexture(), texture.get());
    EXPECT_EQ(texture->GetMaterialUserCount(), 2u);
    original.DetachFromTexture();
    EXPECT_EQ(texture->GetMaterialUserCount(), 1u);
    // Detaching the first user moved the copy's entry in the list. The new scale reaches the copy
    // only if that entry is still valid, and must not reach the detached original.
    texture->SetUVScale(2.0f, 2.0f);
    EXPECT_EQ(copy.GetUVScaleX(), 2.0f) << "the moved entry kept its place in the user list";
    EXPECT_EQ(original.GetUVScaleX(), 1.0f);
    texture.reset();
    EXPECT_EQ(copy.GetTexture(), nullptr) << "a destroyed texture lets go of its users";
}

TEST_F(TexEnvTest, ATextureKnownOnlyByIdLeavesTheTexturesUserList)
{
    FakeTexture texture(60, kTexDimCode2D);
    texture.SetMipBias(2.0f);
    float scaleOffset[4] = {};
    TexEnv environment;
    // The last argument is a float array that the environment writes its scale into, so it has to
    // outlive that link.
    environment.SetTexture(60, kTexDimCode2D, &texture, scaleOffset);
    environment.SetScale(3.0f, 3.0f);
    ASSERT_EQ(scaleOffset[0], 3.0f);
    // Only an id is given here, with no Texture object. The environment therefore drops its
    // pointer, its place in the user list, the mip bias of 2 and the scale-offset target together.
    environment.AssignTexture(61, 0.5f, 0.25f);
    EXPECT_EQ(environment.GetEffectiveTextureID(), 61u);
    EXPECT_EQ(environment.GetTexture(), nullptr);
    EXPECT_EQ(texture.GetMaterialUserCount(), 0u);
    EXPECT_EQ(environment.GetMipBias(), 0.0f);
    environment.SetScale(2.0f, 2.0f);
    EXPECT_EQ(scaleOffset[0], 3.0f) << "no scale-offset target any more";
    EXPECT_EQ(Bind(environment).texture, 61u);
}
