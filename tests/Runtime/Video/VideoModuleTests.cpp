/*
 * Checks that AudioModule's video calls depend on gVideoTextureHooks: they do nothing while the
 * hooks are null and reach the live textures once InstallVideoModule has run.
 */
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/VideoTextureHooks.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/VideoModule.h"

#include <gtest/gtest.h>

namespace
{
// Counts the frame updates it gets.
class CountingVideoTexture : public BaseVideoTexture
{
public:
    CountingVideoTexture() : BaseVideoTexture(kMemTexture) {}
    void UpdateVideoFrame() override { ++updates; }
    int updates = 0;
};

using VideoModuleTest = TextureTest;

TEST_F(VideoModuleTest, AudioModuleDrivesTheVideoTexturesOnceTheModuleIsInstalled)
{
    // Starts without hooks even if another test installed them, and puts the earlier value back at
    // the end of the scope.
    ScopedInstall<VideoTextureHooks> restore(gVideoTextureHooks, nullptr);
    AudioModule audio;
    IAudio& module = audio;
    CountingVideoTexture playing, stopped;
    playing.Play();
    // Before the video module is installed the audio module's video calls reach nothing.
    module.VideoTexturesEndFrame();
    EXPECT_EQ(playing.updates, 0);

    InstallVideoModule();
    module.VideoTexturesEndFrame();
    EXPECT_EQ(playing.updates, 1);
    EXPECT_EQ(stopped.updates, 0);
    // A level load ends playback, so the next end of frame leaves the count at 1.
    module.VideoTexturesOnLevelLoad();
    EXPECT_FALSE(playing.IsPlaying());
    module.VideoTexturesEndFrame();
    EXPECT_EQ(playing.updates, 1);
    playing.Play();
    // Needs the Play just before it, since the level load had already ended playback.
    module.StopAllVideoTextures();
    EXPECT_FALSE(playing.IsPlaying());
}
}
