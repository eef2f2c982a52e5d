/*
 * Checks the pool that lends out temporary render textures and takes them back for reuse. A
 * request is served by a released texture that matches it, or else by a new one whose name carries
 * a running number, which the tests use to tell the two apart. Released textures age with each
 * collection and are destroyed once older than the limit. Most tests use a pool owned by the
 * fixture; one goes through the process-wide pool and its frame hook.
 */
#include "TextureTestSupport.h"

#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Returning true reports that there is a camera; with no such function installed, camera-relative
// requests give null.
bool CameraOf1024x768(int& width, int& height)
{
    width = 1024;
    height = 768;
    return true;
}

class RenderBufferManagerTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.maxRenderBufferSize = 4096;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
        pool = std::make_unique<RenderBufferManager>();
    }
    void TearDown() override
    {
        // The pool's textures are destroyed before the base class takes down what they were made
        // with.
        pool->Cleanup();
        pool.reset();
        TextureTest::TearDown();
    }
    RenderTexture* Get(int width, int height, uint32_t flags = 0, int antiAliasing = 1)
    {
        // The arguments fixed here are the same for each request, so whether a texture is reused
        // depends on size, flags and sample count alone.
        return pool->GetTempBuffer(width, height, 2, 0, flags, RenderBufferManager::kReadWriteDefault, antiAliasing);
    }
    std::unique_ptr<RenderBufferManager> pool;
};
} // namespace

TEST_F(RenderBufferManagerTest, ReleasedTexturesAreReusedAndNamedByCount)
{
    RenderTexture* first = Get(256, 256);
    RenderTexture* second = Get(256, 256);
    ASSERT_NE(first, nullptr);
    // The first texture is still taken, so an equal request may not share it.
    ASSERT_NE(second, first);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1");
    EXPECT_STREQ(second->GetName(), "TempBuffer 2");
    EXPECT_EQ(first->GetHideFlags(), 4);
    EXPECT_TRUE(first->IsListed());
    pool->ReleaseTempBuffer(first);
    RenderTexture* other = Get(256, 128);
    EXPECT_NE(other, first) << "a different size makes a new texture";
    EXPECT_STREQ(other->GetName(), "TempBuffer 3");
    // The 256x256 texture was passed over by the 256x128 request and is still free for this one.
    EXPECT_EQ(Get(256, 256), first);
    EXPECT_EQ(pool->GetFreeCount(), 0u);
}

TEST_F(RenderBufferManagerTest, ReusedTexturesComeBackWithDefaultSampling)
{
    RenderTexture* texture = Get(64, 64, RenderBufferManager::kDiscardHint);
    // These values differ from the defaults, so the checks below show that handing the texture out
    // again resets them.
    texture->GetSettings().m_WrapMode = 0;
    texture->GetSettings().m_Aniso = 9;
    texture->GetSettings().m_FilterMode = 0;
    ASSERT_TRUE(texture->Create());
    pool->ReleaseTempBuffer(texture);
    // Clearing after the release leaves just the calls made by the second request.
    device.ClearCalls();
    ASSERT_EQ(Get(64, 64, RenderBufferManager::kDiscardHint), texture);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(texture->GetSettings().m_Aniso, 0);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 1);
    EXPECT_EQ(CallsNamed("DiscardContents").size(), 2u);
}

TEST_F(RenderBufferManagerTest, SizesRelativeToTheCamera)
{
    // A width of zero means the camera's width, so the request fails even though its height is
    // given.
    EXPECT_EQ(Get(0, 64), nullptr) << "no current camera";
    ScopedInstall<CurrentCameraTargetSize> camera(gCurrentCameraTargetSize, &CameraOf1024x768);
    // A negative size divides the camera's: -2 gives 1024 / 2 = 512 and 768 / 2 = 384. Zero takes
    // the full size.
    RenderTexture* half = Get(-2, -2);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetDataWidth(), 512);
    EXPECT_EQ(half->GetDataHeight(), 384);
    RenderTexture* full = Get(0, 0);
    EXPECT_EQ(full->GetDataWidth(), 1024);
    // The camera's 1024x768 is not square, so it cannot be the size of a cube map.
    EXPECT_EQ(Get(0, 0, RenderBufferManager::kCube), nullptr);
}

TEST_F(RenderBufferManagerTest, InvalidRequestsGiveNull)
{
    EXPECT_EQ(Get(128, 64, RenderBufferManager::kCube), nullptr);
    // Three is not a valid sample count.
    EXPECT_EQ(Get(64, 64, 0, 3), nullptr);
    RenderTexture* cube = Get(64, 64, RenderBufferManager::kCube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), 4);
}

TEST_F(RenderBufferManagerTest, UnusedTexturesAreDestroyedAfterFifteenFrames)
{
    RenderTexture* texture = Get(32, 32);
    // The ID is kept because the pointer must not be used once the texture is destroyed.
    const int id = texture->GetInstanceID();
    pool->ReleaseTempBuffer(texture);
    // Fifteen collections bring the age to 15, which is not yet over the limit of 15; the
    // sixteenth destroys the texture.
    for (int frame = 0; frame < 15; ++frame)
        pool->GarbageCollect(RenderBufferManager::kFramesToKeep);
    EXPECT_NE(FindObjectInRegistry(id), nullptr);
    pool->GarbageCollect(RenderBufferManager::kFramesToKeep);
    EXPECT_EQ(FindObjectInRegistry(id), nullptr) << "age 16 > 15";
    EXPECT_EQ(pool->GetFreeCount(), 0u);

    RenderTexture* afterLoad = Get(32, 32);
    const int loadID = afterLoad->GetInstanceID();
    pool->ReleaseTempBuffer(afterLoad);
    // With a limit of zero, a single collection is enough: age 1 is already over it.
    pool->GarbageCollect(0);
    EXPECT_EQ(FindObjectInRegistry(loadID), nullptr) << "a level load frees every released texture";
}

// The process-wide pool's frame step, installed when the pool is made, collects as above.
TEST_F(RenderBufferManagerTest, TheFrameCollectsTheProcessPoolsIdleTextures)
{
    CreateRenderBufferManager();
    RenderBufferManager& global = *GetRenderBufferManager();
    RenderTexture* texture =
        global.GetTempBuffer(32, 32, 2, 0, 0, RenderBufferManager::kReadWriteDefault, 1);
    ASSERT_NE(texture, nullptr);
    const int id = texture->GetInstanceID();
    global.ReleaseTempBuffer(texture);
    // The hook is called through the player loop's table, as a frame would, and not on the pool
    // directly.
    PlayerLoopHook* collect = gPlayerLoopHooks.CollectIdleRenderTextures.Get();
    ASSERT_NE(collect, nullptr);
    for (int frame = 0; frame < 15; ++frame)
        collect();
    EXPECT_NE(FindObjectInRegistry(id), nullptr);
    collect();
    EXPECT_EQ(FindObjectInRegistry(id), nullptr);
    ReleaseRenderBufferManager();
    collect();  // no pool: nothing
}

TEST_F(RenderBufferManagerTest, ForeignAndDestroyedTextures)
{
    RenderTexture* foreign = Produce<RenderTexture>();
    ConsoleCapture console;
    pool->ReleaseTempBuffer(foreign);
    pool->ReleaseTempBuffer(nullptr);
    // Two releases give one report: the foreign texture is refused aloud, null is ignored.
    EXPECT_EQ(console.CountReports("Attempting to release RenderTexture that were not gotten as a temp buffer"), 1);
    EXPECT_EQ(pool->GetFreeCount(), 0u);

    RenderTexture* destroyed = Get(16, 16);
    pool->ReleaseTempBuffer(destroyed);
    // The texture dies while on the free list. The pool must not hand it out again, and the name
    // with number 2 shows that a new one was made.
    DestroySingleObject(destroyed);
    RenderTexture* fresh = Get(16, 16);
    EXPECT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->GetName(), "TempBuffer 2");

    // The last texture was never released, so this also covers textures still lent out.
    pool->Cleanup();
    EXPECT_EQ(pool->GetTakenCount(), 0u);
    EXPECT_EQ(FindObjectInRegistry(foreign->GetInstanceID()), foreign) << "the pool destroys only its own";
}
