// Device start-up takes the threaded client only when the player settings ask for it.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

namespace
{
GfxDevice* MakeGLES20Device() { return new RecordingGfxDevice(kGfxRendererOpenGLES20); }

class ClientGfxDeviceStartupTest : public PlayerManagerTest
{
protected:
    void TearDown() override
    {
        DestroyGfxDevice();
        PlayerManagerTest::TearDown();
    }

    // The tests install the client's factory; this puts back what was there before.
    ScopedInstall<ClientGfxDeviceFactory> m_ClientFactory{gClientGfxDeviceFactory, nullptr};

private:
    // Device start-up sets the capabilities' high-end flag; they are put back for the tests that follow.
    struct SavedCaps
    {
        const GraphicsCaps caps = gGraphicsCaps;
        ~SavedCaps() { gGraphicsCaps = caps; }
    };
    SavedCaps m_SavedCaps;
};

TEST_F(ClientGfxDeviceStartupTest, ThreadedClientOnlyWhenTheSettingAsks)
{
    ScopedInstall<GfxDeviceFactory> gles20(gGfxDeviceGLES20Factory, &MakeGLES20Device);
    InstallClientGfxDevice();
    PlayerSettings& settings = InstallManager<PlayerSettings>(kPlayerSettings);
    EXPECT_FALSE(settings.m_MobileMTRendering); // off by default

    ASSERT_TRUE(InitializeGfxDevice(2, 1024));
    EXPECT_EQ(dynamic_cast<GfxDeviceClient*>(&GetGfxDevice()), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingNone);
    DestroyGfxDevice();

    settings.m_MobileMTRendering = true;
    ASSERT_TRUE(InitializeGfxDevice(2, 1024));
    auto* client = dynamic_cast<GfxDeviceClient*>(&GetGfxDevice());
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->IsThreaded());
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingThreaded);
    EXPECT_EQ(GetRealGfxDevice(), client->GetRealDevice());
    client->SetViewport(0, 0, 4, 4);
    client->FinishRendering();
    EXPECT_EQ(static_cast<RecordingGfxDevice*>(client->GetRealDevice())->LastArguments("SetViewport"), "0, 0, 4, 4");
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevicePresent());
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingNone);
}
} // namespace
