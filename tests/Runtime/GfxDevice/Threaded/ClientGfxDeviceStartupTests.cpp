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

// Device start-up creates the back end directly, with the client installed and whatever the player
// settings store about multithreaded rendering: no client, no render thread.
TEST_F(ClientGfxDeviceStartupTest, StartUpNeverPutsTheClientInFront)
{
    ScopedInstall<GfxDeviceFactory> gles20(gGfxDeviceGLES20Factory, &MakeGLES20Device);
    InstallClientGfxDevice();
    PlayerSettings& settings = InstallManager<PlayerSettings>(kPlayerSettings);
    EXPECT_FALSE(settings.m_MobileMTRendering); // off by default
    for (const bool multithreaded : {false, true})
    {
        settings.m_MobileMTRendering = multithreaded;
        ASSERT_TRUE(InitializeGfxDevice(2, 1024)) << multithreaded;
        EXPECT_EQ(dynamic_cast<GfxDeviceClient*>(&GetGfxDevice()), nullptr) << multithreaded;
        EXPECT_NE(dynamic_cast<RecordingGfxDevice*>(&GetGfxDevice()), nullptr) << multithreaded;
        EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingNone) << multithreaded;
        DestroyGfxDevice();
        EXPECT_FALSE(IsGfxDevicePresent());
    }
}
} // namespace
