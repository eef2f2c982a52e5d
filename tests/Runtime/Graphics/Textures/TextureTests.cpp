/*
 * Texture settings, anisotropy limits, material users, format properties and reloading are checked
 * through the calls that reach a recording device. Most tests create 4 x 4 textures, clear the
 * calls this produced, change one thing and count or parse what was recorded since. The anisotropy
 * mode and limits and the master texture limit are static state shared by all textures, so a test
 * that changes them relies on the TextureTest teardown to reset them. The format table needs
 * neither objects nor a device and runs without the fixture.
 */
#include "TextureTestSupport.h"

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
// A material binding that remembers what its texture told it.
class RecordingTextureUser : public TextureUser
{
public:
    void SetScale(float x, float y) override
    {
        scaleX = x;
        scaleY = y;
    }
    void SetMipBias(float bias) override { mipBias = bias; }
    // Zero differs from each value the tests send, so a notification that never arrives shows up
    // as a mismatch.
    float scaleX = 0, scaleY = 0, mipBias = 0;
};

class TextureBaseTest : public TextureTest
{
protected:
    Texture2D* NewTexture()
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
        return texture;
    }
    // The anisotropy level of the last SetTextureParams call.
    std::string LastAnisoLevel() const
    {
        // Only the newest call counts, so callers need not clear the device between changes.
        // Without any call the result is empty, which matches no expected level.
        const std::vector<std::string> calls = CallsNamed("SetTextureParams");
        if (calls.empty())
            return "";
        // texture, dimension, filter, wrap, aniso, mips, colour space
        std::string arguments = calls.back();
        // Each round drops one field with its separator. From "7, 2, 1, 0, 4, 1, 0", four rounds
        // leave "4, 1, 0", and the cut at the next comma gives "4".
        for (int i = 0; i < 4; ++i)
            arguments = arguments.substr(arguments.find(", ") + 2);
        return arguments.substr(0, arguments.find(','));
    }
};
} // namespace

TEST_F(TextureBaseTest, EffectiveAnisotropyFollowsFilterModeAndLimits)
{
    struct Case
    {
        int minimum, maximum, filterMode, aniso;
        const char* applied;
    };
    // Filter mode 0 holds the level at 1 although 4 is asked for. With filter mode 1 the level is
    // kept within the limits: 4 stays, 2 rises to the minimum 9 and 20 falls to the maximum 16.
    const Case cases[] = {
        {1, 16, 2, 0, "1"}, {1, 16, 0, 4, "1"}, {1, 16, 1, 4, "4"}, {9, 16, 1, 2, "9"}, {9, 16, 1, 20, "16"},
    };
    Texture2D* texture = NewTexture();
    for (const Case& c : cases)
    {
        Texture::SetAnisoLimits(c.minimum, c.maximum);
        // Writing the fields directly sends nothing by itself; ApplySettings then sends all of
        // them together.
        texture->GetSettings().m_FilterMode = c.filterMode;
        texture->GetSettings().m_Aniso = c.aniso;
        texture->ApplySettings();
        EXPECT_EQ(LastAnisoLevel(), c.applied) << c.filterMode << " " << c.aniso;
    }
}

// A mode change reaches every live texture, so with two textures each effective change adds two
// calls.
TEST_F(TextureBaseTest, AnisotropicModeReappliesOnlyOnChangeOrForce)
{
    NewTexture();
    NewTexture();
    device.ClearCalls();
    // Mode 1 is already in force, the same one the teardown restores, so nothing is sent.
    Texture::SetAnisotropicMode(1);
    EXPECT_EQ(CallsNamed("SetTextureParams").size(), 0u);
    Texture::SetAnisotropicMode(2);
    Texture::SetAnisotropicMode(2);
    // Two calls rather than four: the second request for mode 2 changes nothing.
    EXPECT_EQ(CallsNamed("SetTextureParams").size(), 2u);
    int minimum = 0, maximum = 0;
    Texture::GetAnisoLimits(minimum, maximum);
    // Mode 2 also replaces the limits, raising the minimum to 9 for all textures.
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
    Texture::SetAnisotropicMode(2, true);
    // The calls were not cleared, so the forced repeat adds two to the two before.
    EXPECT_EQ(CallsNamed("SetTextureParams").size(), 4u);
}

// Out-of-range limits produce a report but are neither clamped nor refused, so callers read back
// exactly 0 and 32.
TEST_F(TextureBaseTest, AnisoLimitsAreStoredEvenWhenReported)
{
    ConsoleCapture console;
    Texture::SetAnisoLimits(0, 32);
    int minimum = -1, maximum = -1;
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 32);
    EXPECT_TRUE(console.HasReport("gUserMinAniso < 1"));
    EXPECT_TRUE(console.HasReport("gUserMaxAniso > 16"));
}

TEST_F(TextureBaseTest, SettersApplyOnlyChangedValues)
{
    Texture2D* texture = NewTexture();
    RecordingTextureUser user;
    texture->AddMaterialUser(user);
    device.ClearCalls();
    // A new texture already has filter mode 1 and wrap mode 0, so these two setters send nothing.
    texture->SetFilterMode(1);
    texture->SetWrapMode(0);
    EXPECT_EQ(CallsNamed("SetTextureParams").size(), 0u);
    texture->SetMipBias(-1.5f);
    EXPECT_EQ(CallsNamed("SetTextureParams").size(), 1u);
    EXPECT_EQ(user.mipBias, -1.5f);
    // The scale goes to the material users, which keep their own copy of it.
    texture->SetUVScale(0.5f, 2.0f);
    EXPECT_EQ(user.scaleX, 0.5f);
    EXPECT_EQ(user.scaleY, 2.0f);
    // The user is a local variable and the texture outlives this function, so the link is cut
    // while both exist.
    texture->RemoveMaterialUser(user);
}

TEST_F(TextureBaseTest, DestroyedTextureLeavesItsBindingsWithoutTexture)
{
    Texture2D* texture = NewTexture();
    RecordingTextureUser first, second, third;
    texture->AddMaterialUser(first);
    texture->AddMaterialUser(second);
    texture->AddMaterialUser(third);
    texture->RemoveMaterialUser(first);
    EXPECT_EQ(texture->GetMaterialUserCount(), 2u);
    EXPECT_EQ(first.GetTexture(), nullptr);
    texture->RemoveMaterialUser(first); // no longer a user: nothing happens
    EXPECT_EQ(texture->GetMaterialUserCount(), 2u);
    // From here on the texture pointer dangles; only the users may be asked, and they must have
    // been told to forget it.
    DestroySingleObject(texture);
    EXPECT_EQ(second.GetTexture(), nullptr);
    EXPECT_EQ(third.GetTexture(), nullptr);
}

TEST_F(TextureBaseTest, ConsistencyCheckClampsFilterAndWrapModes)
{
    Texture2D* texture = NewTexture();
    // Set through the fields, since the values have to be out of range when the check runs: 7
    // comes down to 2 and -3 goes up to 0.
    texture->GetSettings().m_FilterMode = 7;
    texture->GetSettings().m_WrapMode = -3;
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 0);
}

TEST_F(TextureBaseTest, ReleaseFreesTheDeviceHandle)
{
    Texture2D* texture = NewTexture();
    EXPECT_NE(texture->GetTextureID(), 0u);
    texture->ReleaseBeforeDestroy();
    EXPECT_EQ(texture->GetTextureID(), 0u);
}

TEST(TextureFormatTest, PropertiesOfTheFormatCodes)
{
    struct Case
    {
        uint32_t format;
        bool valid, compressed;
        int alignment, footprint;
    };
    // The invalid codes in the table (0, 15, 18, 37 and 60) answer as uncompressed with alignment
    // and footprint 1. Codes 30 and 33 show that alignment and footprint are separate: 1 against
    // 16 and 1 against 8.
    const Case cases[] = {
        {0, false, false, 1, 1},  {1, true, false, 1, 1},  {5, true, false, 1, 1},   {9, true, false, 1, 1},
        {10, true, true, 4, 4},   {12, true, true, 4, 4},  {15, false, false, 1, 1}, {17, true, false, 1, 1},
        {18, false, false, 1, 1}, {30, true, true, 1, 16}, {33, true, true, 1, 8},   {36, true, true, 4, 4},
        {37, false, false, 1, 1}, {39, true, true, 1, 1},  {44, true, true, 4, 4},   {47, true, true, 4, 4},
        {59, true, true, 1, 1},   {60, false, false, 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsValidTextureFormat(c.format), c.valid) << c.format;
        EXPECT_EQ(IsCompressedFormat(c.format), c.compressed) << c.format;
        EXPECT_EQ(GetSizeAlignment(c.format), c.alignment) << c.format;
        EXPECT_EQ(GetBlockFootprint(c.format), c.footprint) << c.format;
    }
    // Three bytes per pixel and no padding at the row's end: 10 * 3 = 30.
    EXPECT_EQ(CalculateImageRowBytes(10, kTexFormatRGB24), 30u);
}

TEST_F(TextureBaseTest, MasterTextureLimitReloadsEveryTexture)
{
    Texture2D* first = NewTexture();
    Texture2D* second = NewTexture();
    // Puts both textures on the device first, so the reload has something to delete.
    first->UploadTexture(false);
    second->UploadTexture(false);
    device.ClearCalls();
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_TRUE(device.GetCalls().empty()) << "an unchanged limit does nothing";
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    // Each texture is deleted once and uploaded once, which makes two of each.
    EXPECT_EQ(CallsNamed("DeleteTexture").size(), 2u);
    EXPECT_EQ(CallsNamed("UploadTexture2D").size(), 2u);
    device.ClearCalls();
    Texture::ReloadAll(true, false, true);
    EXPECT_EQ(CallsNamed("DeleteTexture").size(), 2u);
    // With these arguments ReloadAll stops after the deletion, so the textures are left without
    // device data.
    EXPECT_TRUE(CallsNamed("UploadTexture2D").empty());
}
