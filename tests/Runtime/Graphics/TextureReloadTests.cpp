#include "TextureTestSupport.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Graphics/GfxDeviceCreation.h"
#include "Runtime/Graphics/GraphicsHooks.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Textures read from a file of the engine's own writer through the persistent manager.
class TextureReloadTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        SetCurrentDirectory(folder.PathTo(""));
        CreatePersistentManager();
    }
    void TearDown() override
    {
        DestroyPersistentManager();
        ClearCurrentDirectory();
        TextureTest::TearDown();
    }

    // A non-readable 4x4 RGBA32 texture with recognisable pixels, stored as path ID 1 of "textures.assets"
    // and loaded from there.
    Texture2D* LoadNonReadableTexture()
    {
        Texture2D stored(kMemTexture);
        EXPECT_TRUE(stored.InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
        for (int i = 0; i < stored.GetImageSize(); ++i)
            stored.GetImageData()[i] = uint8_t(i);
        stored.SetIsReadable(false);
        SerializedFileWriter writer("textures.assets");
        writer.AddObject(1, stored);
        EXPECT_TRUE(writer.WriteToFile(folder.PathTo("textures.assets")));
        const int id = GetPersistentManager()->PathAndLocalIDToInstanceID("textures.assets", 1);
        return static_cast<Texture2D*>(LoadObjectByInstanceID(id));
    }

    TemporaryFolder folder;
};
} // namespace

// A non-readable texture keeps no pixels after its upload; uploading it again reads them from its file,
// and the settings it was given since are kept.
TEST_F(TextureReloadTest, NonReadableTextureIsReadAgainFromItsFile)
{
    Texture2D* texture = LoadNonReadableTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetImageData(), nullptr) << "the upload dropped the pixels";
    EXPECT_EQ(CallsNamed("UploadTexture2D").size(), 1u);
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);

    device.ClearCalls();
    texture->UnloadFromDevice(false);
    texture->UploadToDevice();
    const std::string id = std::to_string(texture->GetTextureID());
    ASSERT_EQ(CallsNamed("UploadTexture2D").size(), 1u);
    EXPECT_EQ(CallsNamed("UploadTexture2D")[0].rfind(id + ", 2, 64, 4, 4, 4, 1,", 0), 0u) << CallsNamed("UploadTexture2D")[0];
    EXPECT_EQ(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    const std::vector<std::string> params = CallsNamed("SetTextureParams");
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.back().rfind(id + ", 2, 0, 1,", 0), 0u) << params.back();

    // The same through the quality settings' path: a new master texture limit reloads every texture.
    InstallGraphicsHooks();
    device.ClearCalls();
    gQualityLevelTarget.Get()->SetGlobalMasterTextureLimit(1);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
    EXPECT_EQ(CallsNamed("UploadTexture2D").size(), 1u);
}

// A texture that no file holds has nothing to read again: it stays without pixels, quietly.
TEST_F(TextureReloadTest, NonReadableTextureWithoutAFileStaysEmpty)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    ASSERT_EQ(texture->GetImageData(), nullptr);
    device.ClearCalls();
    ConsoleCapture console;
    texture->UploadToDevice();
    EXPECT_TRUE(CallsNamed("UploadTexture2D").empty());
    EXPECT_TRUE(console.Reports().empty());
}

namespace
{
struct RefreshLog
{
    static inline std::vector<std::string> calls;
    static void Procedural(bool unload, bool upload)
    {
        calls.push_back("procedural " + std::to_string(unload) + std::to_string(upload));
    }
    static void Sprites() { calls.push_back("sprites"); }
};

// A screen that records the resolution it is set to.
struct RecordingScreen : ScreenManager
{
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
    {
        applied = std::to_string(width) + "x" + std::to_string(height) + (fullScreen ? " full " : " window ") +
                  std::to_string(refreshRate);
        return true;
    }
    static inline std::string applied;
};
} // namespace

// Texture-wide reloads let the procedural materials and the sprites follow, with the reload's flags.
TEST_F(TextureTest, ReloadsRefreshProceduralTexturesAndSprites)
{
    ScopedInstall<ProceduralTexturesRefresh> procedural{gRefreshProceduralTextures, &RefreshLog::Procedural};
    ScopedInstall<SpritesRefresh> sprites{gMarkAllSpritesForRefresh, &RefreshLog::Sprites};
    RefreshLog::calls.clear();
    Texture::SetMasterTextureLimit(2, false);
    EXPECT_TRUE(RefreshLog::calls.empty()) << "without reload nothing follows";
    Texture::SetMasterTextureLimit(3, true);
    Texture::SetMasterTextureLimit(3, true);
    Texture::ReloadAll(true, false, false);
    EXPECT_EQ(RefreshLog::calls,
              (std::vector<std::string>{"procedural 11", "sprites", "procedural 10", "sprites"}));
}

// A quality level reaches the textures, the LOD settings and the screen through the installed target.
TEST_F(TextureTest, QualityTargetForwardsToTexturesLODAndScreen)
{
    InstallGraphicsHooks();
    QualityLevelTarget* target = gQualityLevelTarget.Get();
    ASSERT_NE(target, nullptr);
    target->SetGlobalAnisotropicMode(2);
    EXPECT_EQ(Texture::GetAnisotropicMode(), 2);
    int minimum = 0, maximum = 0;
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);

    static float lodBias = 0.0f;
    static int maximumLevel = 0;
    ScopedInstall<LODGroupSettings> lod{gLODGroupSettings, [](float bias, int level) {
                                            lodBias = bias;
                                            maximumLevel = level;
                                        }};
    target->SetLODSettings(0.7f, 3);
    EXPECT_FLOAT_EQ(lodBias, 0.7f);
    EXPECT_EQ(maximumLevel, 3);

    target->RequestResolutionAgain(); // no screen manager: nothing
    ScopedInstall<ScreenManagerFactory> factory{gScreenManagerFactory, [] { return static_cast<ScreenManager*>(new RecordingScreen); }};
    CreateScreenManager();
    ScreenManager& screen = *GetScreenManager();
    screen.SetScreenSize(320, 480);
    // Only a full-screen request is pending: the size becomes the current one.
    screen.SetResolutionRequest(-1, -1, 1, -1);
    target->RequestResolutionAgain();
    EXPECT_TRUE(screen.ApplyPendingRequests());
    EXPECT_EQ(RecordingScreen::applied, "320x480 full 0");
    // A pending size stays.
    screen.SetResolutionRequest(640, 960, -1, 60);
    target->RequestResolutionAgain();
    EXPECT_TRUE(screen.ApplyPendingRequests());
    EXPECT_EQ(RecordingScreen::applied, "640x960 window 60");
    ReleaseScreenManager();

}

// After the context was made again, the device-reset path re-uploads the textures.
TEST_F(TextureTest, RecreatingTexturesUploadsThemAgain)
{
    InstallGraphicsHooks();
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    texture->UploadTexture(false);
    device.ClearCalls();
    RecreateGfxResources(kRecreateTextures);
    ASSERT_EQ(CallsNamed("UploadTexture2D").size(), 1u);
    EXPECT_EQ(CallsNamed("UploadTexture2D")[0].rfind(std::to_string(texture->GetTextureID()) + ",", 0), 0u);
    EXPECT_EQ(CallsNamed("DeleteTexture").size(), 1u);
}
