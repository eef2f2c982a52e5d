/*
 * Calls the shell's services directly and checks the device calls they cause and which objects
 * survive. The fixture adds a render buffer manager and a screen manager to the texture fixture.
 * Each test clears the recorded calls just before the service call, so the counts belong to that
 * call alone.
 */
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The shell's services over a recording device, as the player loop and the level loading call them.
class ShellGraphicsServicesTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        gGraphicsCaps.hasRenderToTexture = true;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
        CreateRenderBufferManager();
        CreateScreenManager();
    }
    void TearDown() override
    {
        // The pool is emptied before it is released, and both managers go before the base fixture
        // they were built on.
        GetRenderBufferManager()->Cleanup();
        ReleaseRenderBufferManager();
        ReleaseScreenManager();
        TextureTest::TearDown();
    }

    // Declaration order matters: the engine is built from the clock and the services from the
    // engine. The context factory returns null, so no GL context is made.
    host::VirtualClock clock;
    PlayerShellEngine engine{clock, [](int) { return std::unique_ptr<host::GLContext>(); }, {}, [] {}};
    ShellPlayerServices services{engine};
};
} // namespace

TEST_F(ShellGraphicsServicesTest, TexturesReadByTheLoadingThreadAreUploadedWhenLoadingIntegrates)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    texture->PostLoadThreaded();
    // Anything recorded while the texture was prepared is dropped, so the one upload counted below
    // comes from the integration step.
    device.ClearCalls();
    services.IntegratePendingTextureUploads();
    EXPECT_EQ(CallsNamed("UploadTexture2D").size(), 1u);
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(ShellGraphicsServicesTest, ALevelLoadDestroysIdleTemporaryRenderTexturesAndForgetsDeviceState)
{
    RenderBufferManager& pool = *GetRenderBufferManager();
    RenderTexture* idle = pool.GetTempBuffer(64, 64, 2, 0, 0, RenderBufferManager::kReadWriteDefault, 1);
    RenderTexture* taken = pool.GetTempBuffer(32, 32, 2, 0, 0, RenderBufferManager::kReadWriteDefault, 1);
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(taken, nullptr);
    // The ID is read while the texture is alive; after the load the pointer may dangle, so only
    // the registry is asked.
    const int idleID = idle->GetInstanceID();
    pool.ReleaseTempBuffer(idle);
    device.ClearCalls();
    services.AfterLevelLoaded();
    EXPECT_EQ(FindObjectInRegistry(idleID), nullptr) << "released just before the load";
    EXPECT_EQ(FindObjectInRegistry(taken->GetInstanceID()), taken) << "still handed out";
    // The buffer still handed out does not count as free, so zero means the idle one has left the
    // pool.
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_EQ(CallsNamed("InvalidateState").size(), 1u);
}
