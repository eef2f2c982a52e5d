/*
 * Exercises the static registry of BaseVideoTexture and its pixel buffer without a real video
 * source. LoggingVideoTexture writes its calls into a log owned by the fixture, so the tests can
 * check which textures the static update, pause and stop calls reach and in what order. The last
 * test follows one texture from its placeholder size through allocating, filling, copying and
 * releasing its buffer.
 */
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Video/BaseVideoTexture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A video texture that logs its frame updates, pauses and stops under its own name.
class LoggingVideoTexture : public BaseVideoTexture
{
public:
    // The log is held by reference and must outlive the texture. The fixture owns it, and the
    // textures are locals of the tests.
    LoggingVideoTexture(std::string name, std::vector<std::string>& log)
        : BaseVideoTexture(kMemTexture), m_Name(std::move(name)), m_Log(log)
    {
    }
    void UpdateVideoFrame() override
    {
        m_Log.push_back("update " + m_Name);
        // The override raises the flag itself; the registry's update clears it for textures that
        // get no call.
        m_UpdatedThisFrame = true;
        // Runs while the registry is still walking its textures, which lets a test create or
        // destroy some in mid-walk.
        if (onUpdate)
            onUpdate();
    }
    void Pause() override
    {
        // Logs first and then forwards, because the base call is what changes the playing state.
        m_Log.push_back("pause " + m_Name);
        BaseVideoTexture::Pause();
    }
    void Stop() override
    {
        m_Log.push_back("stop " + m_Name);
        BaseVideoTexture::Stop();
    }

    std::function<void()> onUpdate;

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

class BaseVideoTextureTest : public TextureTest
{
protected:
    std::vector<std::string> log;
};
} // namespace

TEST_F(BaseVideoTextureTest, RegistryDrivesLiveTexturesInConstructionOrder)
{
    // The registry is static, so counts are compared with the starting value instead of zero.
    const size_t before = BaseVideoTexture::GetVideoTextureCount();
    auto a = std::make_unique<LoggingVideoTexture>("a", log);
    auto b = std::make_unique<LoggingVideoTexture>("b", log);
    auto c = std::make_unique<LoggingVideoTexture>("c", log);
    EXPECT_EQ(BaseVideoTexture::GetVideoTextureCount(), before + 3);
    EXPECT_FALSE(a->IsPlaying());

    // Only playing textures update; the flag of the others is cleared all the same.
    a->Play();
    c->Play();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "update c"}));
    EXPECT_TRUE(a->IsUpdatedThisFrame());
    EXPECT_FALSE(b->IsUpdatedThisFrame());
    // c was updated a moment ago and its flag is set. Once paused it gets no call, yet the next
    // update must still clear the flag.
    c->Pause();
    log.clear();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(c->IsUpdatedThisFrame());

    // Removing one keeps the order of the rest.
    b.reset();
    EXPECT_EQ(BaseVideoTexture::GetVideoTextureCount(), before + 2);
    log.clear();
    BaseVideoTexture::PauseVideoTextures();
    // c was paused already and is logged again: the call goes to the live textures whether or not
    // they are playing.
    EXPECT_EQ(log, (std::vector<std::string>{"pause a", "pause c"}));
    EXPECT_FALSE(a->IsPlaying());
    // Plays again so that the stop below has a playing texture to change.
    a->Play();
    log.clear();
    BaseVideoTexture::StopVideoTextures();
    EXPECT_EQ(log, (std::vector<std::string>{"stop a", "stop c"}));
    EXPECT_FALSE(a->IsPlaying());

    a.reset();
    c.reset();
    EXPECT_EQ(BaseVideoTexture::GetVideoTextureCount(), before);
}

TEST_F(BaseVideoTextureTest, TextureDestroyedOrMadeDuringTheUpdateIsNotVisited)
{
    auto first = std::make_unique<LoggingVideoTexture>("first", log);
    auto second = std::make_unique<LoggingVideoTexture>("second", log);
    std::unique_ptr<LoggingVideoTexture> made;
    first->Play();
    second->Play();
    first->onUpdate = [&]
    {
        // second would come next in the walk, so a walk over a plain copy of the pointers would
        // call a destroyed object.
        second.reset();
        // The new texture is registered and playing at once, but its first update comes with the
        // next walk.
        made = std::make_unique<LoggingVideoTexture>("made", log);
        made->Play();
    };
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(log, (std::vector<std::string>{"update first"}));
    // Left in place, the hook would replace made during the second walk, and its update would be
    // missing from the log.
    first->onUpdate = nullptr;
    log.clear();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(log, (std::vector<std::string>{"update first", "update made"}));
}

TEST_F(BaseVideoTextureTest, GraphicsViewAndPixelCopy)
{
    // Before it has a buffer, the texture reports a 16 x 16 data size and a matching memory size
    // of 1024 bytes, while its buffer width is 0.
    LoggingVideoTexture texture("t", log);
    EXPECT_EQ(texture.GetDimension(), int(kTexDim2D));
    EXPECT_FALSE(texture.HasMipMap());
    EXPECT_EQ(texture.GetDataWidth(), 16);
    EXPECT_EQ(texture.GetDataHeight(), 16);
    EXPECT_EQ(texture.GetRuntimeMemorySize(), 16u * 16u * 4u);
    EXPECT_EQ(texture.GetBufferWidth(), 0);
    EXPECT_TRUE(texture.UsesCPUImage());
    EXPECT_EQ(texture.GetBufferTextureFormat(), int(kTexFormatARGB32));
    EXPECT_EQ(texture.GetVideoRotationAngle(), 0);
    EXPECT_FALSE(texture.IsVideoVerticallyMirrored());
    // Staying readable is accepted and giving it up is refused.
    EXPECT_TRUE(texture.CanSetReadable(true));
    EXPECT_FALSE(texture.CanSetReadable(false));

    uint32_t out[4] = {};
    // Two pixels of 4 bytes make the row stride of 8.
    const ImageReference target(kTexFormatARGB32, 2, 2, 8, out);
    EXPECT_FALSE(texture.CopyPixelsToImage(target, 0)); // no pixel copy yet

    texture.InitVideoMemory(3, 2);
    EXPECT_EQ(texture.GetBufferWidth(), 3);
    EXPECT_EQ(texture.GetTextureHeight(), 2);
    EXPECT_EQ(texture.GetRuntimeMemorySize(), 3u * 2u * 4u);
    uint32_t* pixels = texture.GetImageBuffer();
    ASSERT_NE(pixels, nullptr);
    // All four bytes of a pixel are equal, so the check doesn't depend on byte order: pixel 0 is
    // 0x01010101 and pixel 3 is 0x04040404.
    for (uint32_t i = 0; i < 6; ++i)
        pixels[i] = 0x01010101u * (i + 1);
    ASSERT_TRUE(texture.CopyPixelsToImage(target, 0));
    // The buffer's stride is three pixels; the 2x2 view takes the top-left corner.
    EXPECT_EQ(out[0], 0x01010101u);
    EXPECT_EQ(out[1], 0x02020202u);
    // The second row of the copy starts at buffer index 3, hence 4 and not 3.
    EXPECT_EQ(out[2], 0x04040404u);
    EXPECT_EQ(out[3], 0x05050505u);
    // Index 1 is refused even though the buffer exists and 0 has just worked.
    EXPECT_FALSE(texture.CopyPixelsToImage(target, 1));

    texture.ReleaseVideoMemory();
    EXPECT_EQ(texture.GetImageBuffer(), nullptr);
    EXPECT_EQ(texture.GetBufferWidth(), 0);
    // A zero width allocates nothing, so the buffer pointer stays null.
    texture.InitVideoMemory(0, 4);
    EXPECT_EQ(texture.GetImageBuffer(), nullptr);
}
