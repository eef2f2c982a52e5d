// The engine's shutdown with the threaded client's render thread still busy: what the objects queued for
// it as they were destroyed runs before the services it uses are torn down.

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/PlayerStartup.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace
{
// What a rendering plug-in keeps while the engine's services live: its render events write into it.
struct PluginRecord
{
    int eventsSeen = 0;
};
PluginRecord* gPluginRecord = nullptr;
std::atomic<int> gEventsRun{0};
std::atomic<int> gEventsWithoutRecord{0};

void SlowPluginEvent(int)
{
    // Long enough for the main thread to go on with the shutdown meanwhile.
    Thread::Sleep(0.002);
    if (gPluginRecord != nullptr)
        ++gPluginRecord->eventsSeen;
    else
        ++gEventsWithoutRecord;
    ++gEventsRun;
}

class OnePluginEvents : public NativePluginRenderEvents
{
public:
    int GetCallbackCount() const override { return 1; }
    RenderEventCallback GetCallback(int) const override { return &SlowPluginEvent; }
};

// The services of a player with the plug-in: rendering finishes on the device; their destruction frees
// the plug-in's record.
class PluginServices : public PlayerServices
{
public:
    void FinishRendering() override { GetGfxDevice().FinishRendering(); }
    void DestroyServices() override
    {
        delete gPluginRecord;
        gPluginRecord = nullptr;
    }
};

constexpr int kEventsPerObject = 10;

// An object whose destruction (a script's, say) issues the plug-in's render events.
void IssueEventsWhenDestroyed(void*, Object*, int eventKind)
{
    if (eventKind == kObjectEventWillDestroy)
        for (int event = 0; event < kEventsPerObject; ++event)
            GetGfxDevice().IssueRenderEvent(event);
}

// The threaded client over each back end; the Metal one executes on the GPU's thread of its own too.
class EngineShutdownTest : public ObjectModelTest, public testing::WithParamInterface<GfxDeviceRenderer>
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterStandInClasses();
        m_SavedCaps = gGraphicsCaps;
        if (GetParam() == kGfxRendererMetal)
        {
            if (!mtl::Device::GpuAvailable())
                GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
            InstallGfxDeviceMetal();
            SetShellMetalDevice(std::make_shared<mtl::Device>(), 16, 16);
        }
        else
        {
            host::GLContextParams params;
            params.version = GetParam() == kGfxRendererOpenGLES30 ? host::GLESVersion::kGLES3 : host::GLESVersion::kGLES2;
            params.width = 16;
            params.height = 16;
            platform::Status error;
            m_Context = host::CreateHeadlessGLContext(params, &error);
            ASSERT_TRUE(m_Context) << error.Text();
            InstallGfxDeviceGLES30();
        }
        m_Device.reset(CreateClientGfxDevice(GetParam(), kClientGfxDeviceThreaded));
        ASSERT_TRUE(m_Device);
        m_InstallDevice.emplace(m_Device.get());
    }
    void TearDown() override
    {
        m_Device.reset();
        m_InstallDevice.reset();
        m_Context.reset();
        if (GetParam() == kGfxRendererMetal)
            SetShellMetalDevice(nullptr, 0, 0);
        gGraphicsCaps = m_SavedCaps;
        delete gPluginRecord;
        gPluginRecord = nullptr;
        ObjectModelTest::TearDown();
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<GfxDevice> m_Device;
    std::optional<ScopedGfxDevice> m_InstallDevice;
};

TEST_P(EngineShutdownTest, RenderThreadRunsWhatTheDestroyedObjectsQueuedBeforeTheServicesGo)
{
    OnePluginEvents events;
    ScopedInstall<NativePluginRenderEvents> installEvents(gNativePluginRenderEvents, &events);
    PluginServices services;
    ScopedInstall<PlayerServices> installServices(gPlayerServices, &services);
    gPluginRecord = new PluginRecord;
    gEventsRun = 0;
    gEventsWithoutRecord = 0;
    constexpr int kObjects = 3;
    for (int i = 0; i < kObjects; ++i)
        Produce<StandInTexture2D>()->AddEvent(&IssueEventsWhenDestroyed, nullptr);

    CleanupEngine();
    EXPECT_EQ(gEventsRun.load(), kObjects * kEventsPerObject) << "the render thread is done before the services go";
    // The shutdown frees the list of declared messages.
    int declared = 0;
    ForEachDeclaredMessageIdentifier([](MessageIdentifier&, void* count) { ++*static_cast<int*>(count); }, &declared);
    EXPECT_EQ(declared, 0);
    EXPECT_EQ(gEventsWithoutRecord.load(), 0);
    // The device goes, as the shell releases it after the engine's clean-up; nothing was left for it.
    m_Device.reset();
    EXPECT_EQ(gEventsWithoutRecord.load(), 0);
    EXPECT_EQ(gEventsRun.load(), kObjects * kEventsPerObject);
}

INSTANTIATE_TEST_SUITE_P(Devices, EngineShutdownTest,
                         testing::Values(kGfxRendererOpenGLES20, kGfxRendererOpenGLES30, kGfxRendererMetal),
                         [](const testing::TestParamInfo<GfxDeviceRenderer>& info) {
                             return info.param == kGfxRendererMetal        ? "Metal"
                                    : info.param == kGfxRendererOpenGLES30 ? "GLES30"
                                                                            : "GLES20";
                         });
} // namespace
