/*
 * Creates and destroys graphics devices through replaceable global factories and checks the state
 * that each step leaves behind. A rendering API code selects a renderer, the renderer selects a
 * factory, and the factory's device becomes the one the accessors return. Factories, capabilities,
 * recreation callbacks and the threading mode are process-wide, so a test that left its changes
 * behind could break a later one.
 */
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
GfxDevice* MakeGLES20Device() { return new RecordingGfxDevice(kGfxRendererOpenGLES20); }
GfxDevice* MakeGLES30Device() { return new RecordingGfxDevice(kGfxRendererOpenGLES30); }
GfxDevice* MakeMetalDevice() { return new RecordingGfxDevice(kGfxRendererMetal); }
// A back end reports failure by returning null, which InitializeGfxDevice has to turn into false
// with no device present.
GfxDevice* FailToStart() { return nullptr; }

TEST(GfxDeviceCreation, TheRenderingApiCodeChoosesTheInstalledBackEnd)
{
    ScopedInstall<GfxDeviceFactory> gles20(gGfxDeviceGLES20Factory, &MakeGLES20Device);
    ScopedInstall<GfxDeviceFactory> gles30(gGfxDeviceGLES30Factory, &MakeGLES30Device);
    ScopedInstall<GfxDeviceFactory> metal(gGfxDeviceMetalFactory, &MakeMetalDevice);
    // Codes 2 to 4 lead to a back end. Those on either side give kGfxRendererNull, and creation
    // fails although all three factories are installed.
    const struct
    {
        int renderingAPI;
        GfxDeviceRenderer renderer;
    } cases[] = {
        {2, kGfxRendererOpenGLES20}, {3, kGfxRendererOpenGLES30}, {4, kGfxRendererMetal},
        {0, kGfxRendererNull},       {1, kGfxRendererNull},       {5, kGfxRendererNull},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetRendererForRenderingAPI(c.renderingAPI), c.renderer) << c.renderingAPI;
        const bool created = InitializeGfxDevice(c.renderingAPI, 1024);
        EXPECT_EQ(created, c.renderer != kGfxRendererNull) << c.renderingAPI;
        EXPECT_EQ(IsGfxDevicePresent(), created) << c.renderingAPI;
        // Get() returns the installed callback and the second parentheses call it; its answer has
        // to agree with IsGfxDevicePresent.
        EXPECT_EQ(gGfxDevicePresentQuery.Get()(), created) << c.renderingAPI;
        if (created)
        {
            EXPECT_EQ(GetGfxDevice().GetRenderer(), c.renderer);
            EXPECT_EQ(GetRealGfxDevice(), &GetGfxDevice());
            EXPECT_EQ(GetUncheckedGfxDevice(), &GetGfxDevice());
        }
        // Runs after failed creations too, so it must cope with having no device to destroy.
        DestroyGfxDevice();
        EXPECT_FALSE(IsGfxDevicePresent());
        EXPECT_EQ(GetUncheckedGfxDevice(), nullptr);
        EXPECT_FALSE(gGfxDevicePresentQuery.Get()());
    }
    EXPECT_EQ(CreateGfxDevice(kGfxRendererOpenGLES20Alternate), nullptr);
    EXPECT_EQ(CreateGfxDevice(kGfxRendererNull), nullptr);
}

TEST(GfxDeviceCreation, WithoutABackEndOrWhenItFailsThereIsNoDevice)
{
    // No factory may be installed for code 3 here, so this depends on the previous test's installs
    // having been undone.
    EXPECT_FALSE(InitializeGfxDevice(3, 1024));
    EXPECT_FALSE(IsGfxDevicePresent());

    ScopedInstall<GfxDeviceFactory> gles30(gGfxDeviceGLES30Factory, &FailToStart);
    EXPECT_FALSE(InitializeGfxDevice(3, 1024));
    EXPECT_FALSE(IsGfxDevicePresent());
}

TEST(GfxDeviceCreation, CreationSetsTheHighEndFlagFromTheFilledCapabilities)
{
    // The capabilities are global, so they are copied whole and put back at the end. EXPECT checks
    // do not leave the function on failure, so the restoring line is still reached.
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.shaderLevel = 30;
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    gGraphicsCaps.hasDepthStencilTexture = true;
    gGraphicsCaps.hasRenderTargetStencil = true;
    ScopedInstall<GfxDeviceFactory> gles30(gGfxDeviceGLES30Factory, &MakeGLES30Device);

    // Only the second argument differs between the two calls: with equal capabilities, 256 leaves
    // the flag off and 2048 sets it.
    EXPECT_TRUE(InitializeGfxDevice(3, 256));
    EXPECT_FALSE(gGraphicsCaps.isHighEnd);
    EXPECT_TRUE(InitializeGfxDevice(3, 2048));
    EXPECT_TRUE(gGraphicsCaps.isHighEnd);
    DestroyGfxDevice();
    gGraphicsCaps = saved;
}

// Lives at namespace scope because the callbacks below are lambdas without captures and could not
// reach a local vector.
std::vector<std::string> gRecreated;

TEST(GfxDeviceCreation, ResourcesAreRecreatedTexturesFirstAndOnlyThoseAskedFor)
{
    gRecreated.clear();
    RecreateGfxResources(kRecreateAllGfxResources); // nothing installed: nothing to do

    ScopedInstall<GfxResourceRecreation> textures(gReloadAllTextures, [] { gRecreated.push_back("textures"); });
    ScopedInstall<GfxResourceRecreation> shaders(gRecreateAllShaders, [] { gRecreated.push_back("shaders"); });
    ScopedInstall<GfxResourceRecreation> targets(gReleaseAllRenderTextures,
                                                 [] { gRecreated.push_back("render textures"); });
    RecreateGfxResources(kRecreateAllGfxResources);
    EXPECT_EQ(gRecreated, (std::vector<std::string>{"textures", "shaders", "render textures"}));
    gRecreated.clear();
    RecreateGfxResources(kRecreateShaders);
    EXPECT_EQ(gRecreated, std::vector<std::string>{"shaders"});
}

// Reports its own deletion through a bool held by the test, which must therefore outlive the
// device.
class DestructionFlagDevice : public RecordingGfxDevice
{
public:
    explicit DestructionFlagDevice(bool& destroyed) : m_Destroyed(destroyed) {}
    ~DestructionFlagDevice() override { m_Destroyed = true; }

private:
    bool& m_Destroyed;
};

TEST(GfxDeviceCreation, TheRealDeviceIsOwnedByItsRegistrationAndNamesTheRenderThread)
{
    RecordingGfxDevice client;
    ScopedGfxDevice current(&client);
    bool destroyed = false;
    // Registering on another thread makes that one the render thread, so IsGfxThread is false here
    // until SetGfxThreadToCurrent. The join ensures that the device is registered before the
    // checks.
    std::thread([&] { SetRealGfxDevice(new DestructionFlagDevice(destroyed)); }).join();
    EXPECT_NE(GetRealGfxDevice(), &client);
    EXPECT_FALSE(IsGfxThread());
    SetGfxThreadToCurrent();
    EXPECT_TRUE(IsGfxThread());

    DestroyRealGfxDevice();
    EXPECT_TRUE(destroyed);
    // With no real device registered, the accessor falls back to the current device.
    EXPECT_EQ(GetRealGfxDevice(), &client);
    DestroyRealGfxDevice(); // none registered: nothing happens
}

TEST(GfxDeviceCreation, ThreadingModeIsKeptForTheProcess)
{
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingNone);
    SetGfxThreadingMode(kGfxThreadingClientWithoutThread);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingClientWithoutThread);
    // Put back because the mode outlives the test, and the first check above expects
    // kGfxThreadingNone if the test is repeated in the same process.
    SetGfxThreadingMode(kGfxThreadingNone);
}
} // namespace
