/*
 * Checks the hooks through which texture reloads, quality levels, device resets and the sRGB query
 * reach other parts of the graphics code. Tests either install their own recording function for
 * the length of a scope, or call InstallGraphicsHooks and then go through the installed global
 * hook. Results are read from static variables, from Texture's global settings or from the calls
 * recorded by the fixture's device.
 */
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/GraphicsHooks.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The two hooks share one list, so the order between them can be checked as well. The flags are
// added as digits: "procedural 10" means unload without upload.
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
    // Static, so that the test can read it although it reaches the screen only as a ScreenManager.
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
    // The second call with the same limit adds nothing: the three calls from here on leave only
    // two pairs of entries, "11" from the changed limit and "10" from ReloadAll.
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
    // An ASSERT, because the pointer is dereferenced from here on.
    ASSERT_NE(target, nullptr);
    target->SetGlobalAnisotropicMode(2);
    EXPECT_EQ(Texture::GetAnisotropicMode(), 2);
    int minimum = 0, maximum = 0;
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);

    // Static because the lambda below captures nothing and so cannot write to ordinary locals.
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
    // Has to follow the installation of the factory and come before GetScreenManager, whose result
    // is dereferenced at once.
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
    // Released by hand, since the manager does not end with a scope here and would otherwise stay
    // behind for later tests.
    ReleaseScreenManager();

}

// After the context was made again, the device-reset path re-uploads the textures.
TEST_F(TextureTest, RecreatingTexturesUploadsThemAgain)
{
    InstallGraphicsHooks();
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    // The texture has to be on the device before the reset, so that there is an old one to delete.
    // The log is emptied next, leaving only the calls of RecreateGfxResources.
    texture->UploadTexture(false);
    device.ClearCalls();
    RecreateGfxResources(kRecreateTextures);
    ASSERT_EQ(CallsNamed("UploadTexture2D").size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests that the
    // recorded arguments begin with the texture's id. The comma keeps id 1 from matching 12.
    EXPECT_EQ(CallsNamed("UploadTexture2D")[0].rfind(std::to_string(texture->GetTextureID()) + ",", 0), 0u);
    EXPECT_EQ(CallsNamed("DeleteTexture").size(), 1u);
}

TEST_F(TextureTest, SRGBSupportFollowsTheCapabilities)
{
    InstallGraphicsHooks();
    // The flag changes after the hooks were installed, so the query must read the capabilities at
    // each call and not keep an earlier answer.
    gGraphicsCaps.hasSRGBReadWrite = false;
    EXPECT_FALSE(gSRGBSupportQuery.Get()());
    gGraphicsCaps.hasSRGBReadWrite = true;
    EXPECT_TRUE(gSRGBSupportQuery.Get()());
}
