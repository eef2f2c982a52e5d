#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Video/BaseVideoTexture.h"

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

// The audio module's video calls reach every live video texture: the frame's update the playing ones, a
// level load pauses them, the quit stops them.
TEST_F(VideoModuleTest, AudioModuleDrivesTheVideoTextures)
{
    AudioModule audio;
    IAudio& module = audio;
    CountingVideoTexture playing, stopped;
    playing.Play();
    module.VideoTexturesEndFrame();
    EXPECT_EQ(playing.updates, 1);
    EXPECT_EQ(stopped.updates, 0);
    module.VideoTexturesOnLevelLoad();
    EXPECT_FALSE(playing.IsPlaying());
    module.VideoTexturesEndFrame();
    EXPECT_EQ(playing.updates, 1);
    playing.Play();
    module.StopAllVideoTextures();
    EXPECT_FALSE(playing.IsPlaying());
}
}
