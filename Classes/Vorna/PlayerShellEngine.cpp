#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"

#include "Classes/Vorna/DisplayManager.h"
#include "Classes/Vorna/FrameStats.h"
#include "Classes/Vorna/GLESContextHooks.h"
#include "Classes/Vorna/GlesHelper.h"
#include "Classes/Vorna/MetalHelper.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Image/ImageFiles.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"
#include "Runtime/Screen/PendingPlatformEvents.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Preferences/PlayerPrefs.h"
#include "Runtime/Screen/ScreenState.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingStartup.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <utility>

constinit InstallSlot<PlayerLoopFunction> gPlayerLoop;
constinit InstallSlot<NativeMessageReceiver> gNativeMessageReceiver;
constinit InstallSlot<ManagedStaticCallFunction> gManagedStaticCall;

// The records of an interface whose device does not exist: the shell engine's own, handed out under the
// device's handle type and never read as a device's.
struct PlayerShellEngine::SurfaceRecord
{
    DisplayBufferDesc desc;
};

namespace
{
// The engine whose shell the OpenGL ES device's present ends in.
PlayerShellEngine* s_PresentingEngine = nullptr;

void PresentFrameThroughShell()
{
    if (s_PresentingEngine != nullptr)
        s_PresentingEngine->PresentFrameToDisplay();
}

// Whether the engine has a device back end for the interface.
bool HasGfxDeviceBackEnd(int renderingAPI)
{
    switch (GetRendererForRenderingAPI(renderingAPI))
    {
        case kGfxRendererOpenGLES20: return gGfxDeviceGLES20Factory.Get() != nullptr;
        case kGfxRendererOpenGLES30: return gGfxDeviceGLES30Factory.Get() != nullptr;
        case kGfxRendererMetal: return gGfxDeviceMetalFactory.Get() != nullptr;
        default: return false;
    }
}
}

int GetQualityAntiAliasing(const QualitySettings* settings)
{
    if (settings == nullptr || settings->m_CurrentQuality < 0 ||
        static_cast<size_t>(settings->m_CurrentQuality) >= settings->m_QualitySettings.size())
        return 0;
    return std::clamp(settings->GetCurrent().antiAliasing, 0, 4);
}

namespace
{
// The shell reaches the back end and the GL context directly to keep its display surfaces. Behind a threaded
// client both belong to the render thread: for the guard's scope the calling thread takes them over (the
// client waits until the render thread has let go) and hands them back at its end. Nothing without a render
// thread, and nothing on the thread that owns the back end already (the render thread presenting a frame).
class BackEndOwnership
{
public:
    BackEndOwnership()
    {
        if (IsGfxDevicePresent() && GetGfxThreadingMode() == kGfxThreadingThreaded && !IsGfxThread())
        {
            m_Client = &GetGfxDevice();
            m_Client->BindContextToThread();
        }
    }
    ~BackEndOwnership()
    {
        if (m_Client != nullptr)
            m_Client->UnbindContextFromThread();
    }
    BackEndOwnership(const BackEndOwnership&) = delete;
    BackEndOwnership& operator=(const BackEndOwnership&) = delete;

private:
    GfxDevice* m_Client = nullptr;
};
}  // namespace

PlayerShellEngine::PlayerShellEngine(const host::Clock& clock, GLContextFactory makeContext,
                                     std::vector<const char*> arguments, std::function<void()> presentFrameToDisplay)
    : m_Clock(clock),
      m_MakeContext(std::move(makeContext)),
      m_Arguments(std::move(arguments)),
      m_PresentFrameToDisplay(std::move(presentFrameToDisplay))
{
}

PlayerShellEngine::~PlayerShellEngine()
{
    if (m_Context != nullptr && m_Context->MakeCurrent())
        m_MovieDrawer.Release();
    ReleaseDisplays();
    ReleaseGfxDevice();
    m_RenderingWarmUp.reset();
}

void PlayerShellEngine::PresentFrameToDisplay()
{
    m_PresentFrameToDisplay();
}

bool PlayerShellEngine::ScriptingInitializeRuntime(const std::string& managedFolder)
{
    // The driver loads meanwhile.
    if (m_WarmUpRendering && m_RenderingWarmUp == nullptr)
        m_RenderingWarmUp = m_WarmUpRendering();
    // The managed runtime's own diagnostics (a foreign metadata file, misuse) reach the engine's error
    // report through the platform status sink, which the error report fills.
    return ::ScriptingInitializeRuntime(managedFolder.c_str(), managedFolder.c_str(),
                                        static_cast<int>(m_Arguments.size()), m_Arguments.data());
}

bool PlayerShellEngine::PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath)
{
    return ::PlayerInitEngineNoGraphics(dataFolder, bundlePath);
}

// Metal exists on device profiles that say they have a Metal GPU: the stand-in device, which renders
// through its own GPU thread. OpenGL ES comes from the host's context, for the versions the engine has a
// device of.
bool PlayerShellEngine::CreateRenderingInterface(int renderingAPI)
{
    if (renderingAPI == kRenderingAPIMetal)
    {
        if (!host::CurrentDeviceProfile().hasMetalGPU || !HasGfxDeviceBackEnd(renderingAPI))
            return false;
        // The warm-up loads the driver that the GPU thread's context needs too.
        m_RenderingWarmUp.reset();
        if (!mtl::Device::GpuAvailable())
            return false;
        m_MetalDevice = std::make_shared<mtl::Device>();
        return true;
    }
    if (!IsGLESRenderingAPI(renderingAPI) || !HasGfxDeviceBackEnd(renderingAPI))
        return false;
    m_Context = m_MakeContext(renderingAPI);
    m_RenderingWarmUp.reset();
    return m_Context != nullptr;
}

void PlayerShellEngine::InitializeDisplayManager(int renderingAPI)
{
    if (m_DisplayManager != nullptr)
        return;
    if (renderingAPI == kRenderingAPIMetal && m_MetalDevice != nullptr)
        m_DisplayManager = std::make_unique<DisplayManager>(host::Screens(), *this, m_MetalDevice, m_MainMetalLayer);
    else if (IsGLESRenderingAPI(renderingAPI) && m_Context != nullptr)
    {
        // External screens show off-screen on this host, in a context of the main context's API.
        m_DisplayManager = std::make_unique<DisplayManager>(
            host::Screens(), *this, renderingAPI, m_Context.get(), [this](const host::Screen& screen) {
                return CreateSharedEAGLContext(m_Context.get(), screen.width, screen.height);
            });
    }
    else
        return;
    gDisplayManager.Install(m_DisplayManager.get());
    gMainScreenSizeProvider.Install(&GetMainDisplayScreenSize);
    gDisplayCountSource.Install(&GetDisplayCount);
}

// The device of the context, whose present ends in the shell; then the displays: the capabilities of
// the context, the display manager (made at launch, else here) with the main display on the context's layer, the render size that
// the device tables give for the main screen, and the main display's surface record.
bool PlayerShellEngine::InitializeGfxDevice(int renderingAPI)
{
    if (renderingAPI == kRenderingAPIMetal)
        return InitializeGfxDeviceMetal();
    if (!IsGLESRenderingAPI(renderingAPI) || m_Context == nullptr || !m_Context->MakeCurrent())
        return false;
    s_PresentingEngine = this;
    gPresentFrameToDisplayGLES.Install(&PresentFrameThroughShell);
    gPlatformCheckGfxDeviceResetGLES.Install(&PlatformCheckGfxDeviceReset);
    if (!::InitializeGfxDevice(renderingAPI, GetPhysicalMemoryMB()))
    {
        ReleaseGfxDevice();
        return false;
    }
    const BackEndOwnership owner;
    m_DeviceAPI = renderingAPI;
    InitRenderingGLES(renderingAPI, &host::CurrentGLHasExtension);
    InitializeDisplayManager(renderingAPI);
    int width = 0;
    int height = 0;
    RenderResolutionForTarget(&width, &height);
    RequestRenderingResolution(width, height);
    m_DisplayManager->GetMainDisplay().InitRendering(renderingAPI);
    return true;
}

// The same steps over the Metal device: its back buffer becomes the main display's surface, its present
// ends in the shell, and the displays' layers are Metal layers of the device.
bool PlayerShellEngine::InitializeGfxDeviceMetal()
{
    if (m_MetalDevice == nullptr)
        return false;
    const host::Screen screen = host::Screens().GetMainScreen();
    SetShellMetalDevice(m_MetalDevice, screen.width, screen.height);
    s_PresentingEngine = this;
    gPresentFrameToDisplayMetal.Install(&PresentFrameThroughShell);
    gStartFrameRenderingMetal.Install(&StartFrameRendering);
    m_DeviceAPI = kRenderingAPIMetal;
    if (!::InitializeGfxDevice(kRenderingAPIMetal, GetPhysicalMemoryMB()) || GetDeviceMetal() == nullptr)
    {
        ReleaseGfxDevice();
        return false;
    }
    const BackEndOwnership owner;
    m_CompletingDevice.store(GetDeviceMetal());
    gDisplaySurfaceCapabilities.discardSupported = true;
    gDisplaySurfaceCapabilities.msaaSupported = true;
    gDisplaySurfaceCapabilities.packedDepthStencilSupported = true;
    InitializeDisplayManager(kRenderingAPIMetal);
    int width = 0;
    int height = 0;
    RenderResolutionForTarget(&width, &height);
    RequestRenderingResolution(width, height);
    m_DisplayManager->GetMainDisplay().InitRendering(kRenderingAPIMetal, m_MetalDevice);
    return true;
}

// The back end itself: behind a threaded client it is the real device, not the current one.
GfxDeviceMetal* PlayerShellEngine::GetDeviceMetal() const
{
    if (m_DeviceAPI != kRenderingAPIMetal || !IsGfxDevicePresent())
        return nullptr;
    return dynamic_cast<GfxDeviceMetal*>(GetRealGfxDevice());
}

RenderSurfaceHandle PlayerShellEngine::CreateDisplayColorSurfaceMTL(RenderSurfaceHandle record,
                                                                    const std::shared_ptr<mtl::Texture>& texture,
                                                                    const std::shared_ptr<mtl::Texture>& resolveTexture,
                                                                    const DisplayBufferDesc& desc)
{
    return GfxDeviceMetal::CreateDisplayColorSurface(record, texture, resolveTexture, desc.width, desc.height,
                                                     desc.samples);
}

RenderSurfaceHandle PlayerShellEngine::CreateDisplayDepthSurfaceMTL(RenderSurfaceHandle record,
                                                                    const std::shared_ptr<mtl::Texture>& depthTexture,
                                                                    const std::shared_ptr<mtl::Texture>& stencilTexture,
                                                                    const DisplayBufferDesc& desc)
{
    return GfxDeviceMetal::CreateDisplayDepthSurface(record, depthTexture, stencilTexture, desc.width, desc.height,
                                                     desc.samples);
}

RenderSurfaceHandle PlayerShellEngine::CreateDisplayPlaceholderSurfaceMTL(RenderSurfaceHandle record, bool color,
                                                                          const DisplayBufferDesc& desc)
{
    return GfxDeviceMetal::CreateDisplayPlaceholderSurface(record, color, desc.width, desc.height);
}

void PlayerShellEngine::DestroyDisplaySurfaceMTL(RenderSurfaceHandle record)
{
    if (GfxDeviceMetal* device = GetDeviceMetal())
        device->DestroyDisplaySurface(record);
    else
        FreeRenderSurfaceMetal(reinterpret_cast<RenderSurfaceMetal*>(record));
}

void PlayerShellEngine::SetBackBufferMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (GfxDeviceMetal* device = GetDeviceMetal())
        device->SetBackBufferSurfaces(color, depth);
}

// By the device's interface; the back buffer then measures the colour record, and so does the screen.
void PlayerShellEngine::SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_DeviceAPI == kRenderingAPIMetal)
        SetBackBufferMTL(color, depth);
    else
        SetBackBufferForAPI(m_DeviceAPI, color, depth);
    if (color != nullptr && HasGfxDevice() && IsGfxDevicePresent())
    {
        const GfxDevice& device = *GetRealGfxDevice();
        GetScreenState().SetCurrentSize(device.GetBackBufferWidth(), device.GetBackBufferHeight());
    }
}

void PlayerShellEngine::BeginFrameBackBufferMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                                uint32_t frameNumber)
{
    if (GfxDeviceMetal* device = GetDeviceMetal())
        device->BeginFrameWithBackBuffer(color, depth, frameNumber);
}

void PlayerShellEngine::SetRenderTargetsMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (GfxDeviceMetal* device = GetDeviceMetal())
        device->SetDisplayRenderTargets(color, depth);
}

void PlayerShellEngine::BlitTargetToSystemMTL(const std::shared_ptr<mtl::Texture>& texture, int targetWidth,
                                              int targetHeight, int systemWidth, int systemHeight)
{
    if (GfxDeviceMetal* device = GetDeviceMetal())
        ::BlitTargetToSystemMTL(*device, texture, targetWidth, targetHeight, systemWidth, systemHeight);
}

std::shared_ptr<mtl::CommandBuffer> PlayerShellEngine::GetMetalCommandBuffer()
{
    GfxDeviceMetal* device = GetDeviceMetal();
    return device != nullptr ? device->GetFrameCommandBuffer() : nullptr;
}

std::shared_ptr<mtl::CommandBuffer> PlayerShellEngine::TakeMetalCommandBuffer()
{
    GfxDeviceMetal* device = GetDeviceMetal();
    return device != nullptr ? device->TakeFrameCommandBuffer() : nullptr;
}

void PlayerShellEngine::CompleteFrameMTL(uint32_t frameNumber)
{
    if (GfxDeviceMetal* device = m_CompletingDevice.load())
        device->CompleteFrame(frameNumber);
}

namespace
{
RenderingSurfaceParams MainSurfaceParams()
{
    RenderingSurfaceParams params;
    params.msaaSampleCount = GetQualityAntiAliasing(GetQualitySettings());
    params.use32BitColor = GetUse32BitDisplayBuffer();
    params.use24BitDepth = GetUse24BitDepthBuffer();
    GetScreenState().GetRequestedResolution(&params.renderWidth, &params.renderHeight);
    return params;
}
}  // namespace

bool PlayerShellEngine::RecreateSurfaceIfNeeded(RenderPluginDelegate* delegate)
{
    if (m_DisplayManager == nullptr)
        return false;
    DisplayConnection& main = m_DisplayManager->GetMainDisplay();
    const RenderingSurfaceParams params = MainSurfaceParams();
    main.UpdateScreenSize();
    const VornaDisplaySurfaceBase* current = main.GetSurface();
    if (current != nullptr && current->engineColorBuffer != nullptr &&
        SurfaceMatchesParams(*current, params, static_cast<uint32_t>(main.GetScreenWidth()),
                             static_cast<uint32_t>(main.GetScreenHeight())))
        return false;
    RecreateSurface(delegate);
    return HasGfxDevice();
}

void PlayerShellEngine::RecreateSurface(RenderPluginDelegate* delegate)
{
    if (m_DisplayManager == nullptr || !HasGfxDevice())
        return;
    const BackEndOwnership owner;
    DisplayConnection& main = m_DisplayManager->GetMainDisplay();
    RenderingSurfaceParams params = MainSurfaceParams();
    main.UpdateScreenSize();
    if (delegate != nullptr)
        delegate->OnBeforeMainDisplaySurfaceRecreate(&params);
    main.RecreateSurface(params, *this);
    if (VornaDisplaySurfaceBase* surface = main.GetSurface())
    {
        // Pending screenshots are taken from the main display at present time.
        surface->screenshotEnabled = 1;
        // Scenes load and cameras are made against the engine's pair, at the render size.
        SetBackBufferSurfaces(surface->engineColorBuffer, surface->engineDepthBuffer);
        // Cameras without a target texture measure their viewports against the main surface.
        if (RenderManager* renderManager = GetRenderManagerPtr())
            renderManager->SetWindowRect(
                Rectf(0.0f, 0.0f, static_cast<float>(surface->targetWidth), static_cast<float>(surface->targetHeight)));
    }
    if (delegate != nullptr)
        delegate->OnAfterMainDisplaySurfaceRecreate();
}

VornaDisplaySurfaceBase* PlayerShellEngine::GetMainDisplaySurface()
{
    return m_DisplayManager != nullptr ? m_DisplayManager->GetMainDisplay().GetSurface() : nullptr;
}

void PlayerShellEngine::ReleaseDisplays()
{
    if (m_DisplayManager == nullptr)
        return;
    const BackEndOwnership owner;
    if (gDisplayManager.Get() == m_DisplayManager.get())
    {
        gDisplayManager.Install(nullptr);
        gMainScreenSizeProvider.Install(nullptr);
        gDisplayCountSource.Install(nullptr);
    }
    m_DisplayManager.reset();
}

bool PlayerShellEngine::PlayerInitEngineGraphics()
{
    return (m_Context != nullptr || m_MetalDevice != nullptr) && ::PlayerInitEngineGraphics();
}

void PlayerShellEngine::UpdateDisplayListInVorna()
{
    if (m_DisplayManager != nullptr)
        m_DisplayManager->UpdateDisplayListInVorna();
}

void PlayerShellEngine::PlayerLoadFirstLevel()
{
    ::PlayerLoadFirstLevel();
}

bool PlayerShellEngine::IsQuitRequested()
{
    return ::IsQuitRequested();
}

void PlayerShellEngine::SetPlayerPause(int pauseState)
{
    ::SetPlayerPause(pauseState);
}

int PlayerShellEngine::GetPlayerPause()
{
    return ::GetPlayerPause();
}

void PlayerShellEngine::PlayerSendApplicationStateMessage(bool focused)
{
    ::PlayerSendApplicationStateMessage(focused);
}

// The engine renders into the main display's surface, whose pair the frame starts on.
void PlayerShellEngine::PlayerLoop()
{
    ++m_FrameNumber;
    m_FrameStartTime = m_Clock.Now();
    const bool prepared =
        m_DisplayManager != nullptr && (m_MetalDevice != nullptr || (m_Context != nullptr && m_Context->MakeCurrent()));
    if (prepared)
        m_DisplayManager->PrepareFrameRendering();
    if (PlayerLoopFunction* loop = gPlayerLoop.Get())
        loop();
    else
        RunShellFrame();
    // Also a frame whose present was suppressed or skipped ends here.
    if (prepared && m_DisplayManager != nullptr)
        m_DisplayManager->TeardownRendering();
}

void PlayerShellEngine::RunShellFrame()
{
    DeliverNativeMessages();
    DeliverPlatformEvents();
    PresentClearedFrame();
}

void PlayerShellEngine::DeliverNativeMessages()
{
    if (NativeMessageReceiver* receiver = gNativeMessageReceiver.Get())
        GetNativeMessageQueue().DeliverAll(*receiver);
}

void PlayerShellEngine::DeliverPlatformEvents()
{
    if (ManagedStaticCallFunction* call = gManagedStaticCall.Get())
        DeliverPendingPlatformEvents(call);
}

void PlayerShellEngine::PresentClearedFrame()
{
    const bool metal = GetDeviceMetal() != nullptr;
    if (!metal && (m_Context == nullptr || !m_Context->IsCurrent()))
        return;
    if (IsGfxDevicePresent() && m_DeviceAPI != kRenderingAPINone)
    {
        BeginDeviceFrame();
        ClearBackBuffer();
        EndDeviceFrame();
        PresentDeviceFrame();
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GetBackBufferFramebuffer());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The device's present ends in the shell.
    m_PresentFrameToDisplay();
}

void PlayerShellEngine::BeginDeviceFrame()
{
    if (!IsGfxDevicePresent() || m_InDeviceFrame)
        return;
    GetGfxDevice().BeginFrame();
    m_InDeviceFrame = true;
}

void PlayerShellEngine::ClearBackBuffer()
{
    static constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (IsGfxDevicePresent())
        GetGfxDevice().Clear(kGfxClearAll, kBlack, 1.0f, 0);
}

void PlayerShellEngine::EndDeviceFrame()
{
    if (!IsGfxDevicePresent() || !m_InDeviceFrame)
        return;
    GetGfxDevice().EndFrame();
    m_InDeviceFrame = false;
}

void PlayerShellEngine::PresentDeviceFrame()
{
    if (IsGfxDevicePresent())
        GetGfxDevice().PresentFrame();
    else
        m_PresentFrameToDisplay();
}

void PlayerShellEngine::FinishDeviceRendering()
{
    if (IsGfxDevicePresent())
        GetGfxDevice().FinishRendering();
}

void PlayerShellEngine::PresentDisplays(RenderPluginDelegate* delegate)
{
    if (m_DisplayManager != nullptr)
        m_DisplayManager->Present(delegate);
}

bool PlayerShellEngine::PresentMovieFrame()
{
    if (GetDeviceMetal() != nullptr)
        return false;
    auto* surface = static_cast<VornaDisplaySurfaceGLES*>(GetMainDisplaySurface());
    if (surface == nullptr || surface->context == nullptr || surface->systemFramebuffer == 0)
        return false;
    {
        const EAGLContextSetCurrentGuard guard(*surface);
        glBindFramebuffer(GL_FRAMEBUFFER, surface->systemFramebuffer);
        const bool drawn = DrawMovieOverMainView(m_MovieDrawer, static_cast<int>(surface->systemWidth),
                                                 static_cast<int>(surface->systemHeight));
        // The drawing changed GL state behind the device's mirror of it.
        if (IsGfxDevicePresent())
            GetGfxDevice().InvalidateState();
        if (!drawn)
            return false;
    }
    PresentSurfaceGLES(*surface);
    return true;
}

void PlayerShellEngine::GetFrameStats(VornaFrameStats& stats)
{
    stats.loop.frameNumber = m_FrameNumber;
    stats.loop.frameStartTime = m_FrameStartTime;
    stats.loop.frameSeconds = m_Clock.Now() - m_FrameStartTime;
    if (IsGfxDevicePresent())
    {
        const GfxDevice& device = GetGfxDevice();
        stats.draw = device.GetFrameStats().GetDrawStats();
        stats.state = device.GetFrameStats().GetStateStats();
    }
}

void PlayerShellEngine::SyncPlayerPrefs()
{
    PlayerPrefs::Sync();
}

void PlayerShellEngine::PlayerCleanup(bool forceQuit)
{
    // Behind a threaded client the last frames still present on the render thread, and a present may start a
    // screenshot's writer: they are done before the writer is waited for.
    FinishDeviceRendering();
    WritePendingScreenshot();
    WaitForScreenshotWriter();
    SyncPlayerPrefs();
    ::PlayerCleanup(true, forceQuit);
}

void PlayerShellEngine::PlayerShutdown()
{
    if (m_Context != nullptr && m_Context->MakeCurrent())
        m_MovieDrawer.Release();
    ReleaseDisplays();
    ReleaseGfxDevice();
    m_Context.reset();
    m_MetalDevice.reset();
    // The Metal objects released above hand the deletion of their GL objects to the GPU's thread, which
    // allocates and frees through the engine's allocators (Mesa's compiler too). The engine's shutdown
    // tears those allocators down and no other thread may use them meanwhile, so the GPU's thread must
    // have run everything first; a lagging thread otherwise frees into an allocator being destroyed.
    mtl::Device::WaitForIdle();
    ::PlayerShutdown();
}

void PlayerShellEngine::ReleaseGfxDevice()
{
    // Completion handlers still running report to nobody once the GPU's thread has gone idle.
    if (m_CompletingDevice.exchange(nullptr) != nullptr)
        mtl::Device::WaitForIdle();
    if (m_DeviceAPI != kRenderingAPINone)
        DestroyGfxDevice();
    if (m_DeviceAPI == kRenderingAPIMetal)
        SetShellMetalDevice(nullptr, 0, 0);
    m_DeviceAPI = kRenderingAPINone;
    m_InDeviceFrame = false;
    if (s_PresentingEngine == this)
    {
        s_PresentingEngine = nullptr;
        gPresentFrameToDisplayGLES.Install(nullptr);
        gPlatformCheckGfxDeviceResetGLES.Install(nullptr);
        gPresentFrameToDisplayMetal.Install(nullptr);
        gStartFrameRenderingMetal.Install(nullptr);
    }
}

// The OpenGL ES 3.0 device is an OpenGL ES 2.0 device with more: both keep their display surfaces alike.
// The back end itself: a threaded client in front reports the back end's renderer but is another class.
GfxDeviceGLES20* PlayerShellEngine::GetDeviceGLES(int api) const
{
    if (!IsGLESRenderingAPI(api) || api != m_DeviceAPI || !IsGfxDevicePresent())
        return nullptr;
    return dynamic_cast<GfxDeviceGLES20*>(GetRealGfxDevice());
}

PlayerShellEngine::SurfaceRecord* PlayerShellEngine::ToRecord(RenderSurfaceHandle handle)
{
    return reinterpret_cast<SurfaceRecord*>(handle);
}

RenderSurfaceHandle PlayerShellEngine::CreateRecord(RenderSurfaceHandle handle, const DisplayBufferDesc& desc)
{
    SurfaceRecord* record = ToRecord(handle);
    if (record == nullptr)
        record = m_Records.emplace_back(std::make_unique<SurfaceRecord>()).get();
    record->desc = desc;
    return reinterpret_cast<RenderSurfaceHandle>(record);
}

void PlayerShellEngine::DestroyRecord(int api, RenderSurfaceHandle handle)
{
    if (handle == nullptr)
        return;
    if (handle == m_BackBufferColor)
        m_BackBufferColor = nullptr;
    m_RecordFramebuffers.erase(handle);
    const BackEndOwnership owner;
    if (GfxDeviceGLES20* device = GetDeviceGLES(api))
    {
        device->DestroyDisplaySurface(handle);
        return;
    }
    const SurfaceRecord* record = ToRecord(handle);
    std::erase_if(m_Records, [record](const std::unique_ptr<SurfaceRecord>& kept) { return kept.get() == record; });
}

// With the OpenGL ES 2 device the records are the device's, over the shell's GL objects.
RenderSurfaceHandle PlayerShellEngine::CreateDisplayColorSurfaceForAPI(int api, RenderSurfaceHandle record,
                                                                       const DisplayBufferDesc& desc)
{
    const BackEndOwnership owner;
    if (GfxDeviceGLES20* device = GetDeviceGLES(api))
        return device->CreateDisplayColorSurface(record, desc.texture, desc.renderbuffer, desc.width, desc.height,
                                                 desc.highPrecision, desc.samples, desc.backBuffer);
    return CreateRecord(record, desc);
}

RenderSurfaceHandle PlayerShellEngine::CreateDisplayDepthSurfaceForAPI(int api, RenderSurfaceHandle record,
                                                                       const DisplayBufferDesc& desc)
{
    const BackEndOwnership owner;
    if (GfxDeviceGLES20* device = GetDeviceGLES(api))
        return device->CreateDisplayDepthSurface(record, desc.texture, desc.renderbuffer, desc.width, desc.height,
                                                 gDisplaySurfaceCapabilities.packedDepthStencilSupported,
                                                 desc.samples, desc.backBuffer);
    return CreateRecord(record, desc);
}

void PlayerShellEngine::DestroyDisplayColorSurfaceForAPI(int api, RenderSurfaceHandle record)
{
    DestroyRecord(api, record);
}

void PlayerShellEngine::DestroyDisplayDepthSurfaceForAPI(int api, RenderSurfaceHandle record)
{
    DestroyRecord(api, record);
}

void PlayerShellEngine::SetRenderTargetsForAPI(int api, RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                               uint32_t framebuffer)
{
    for (RenderSurfaceHandle handle : {color, depth})
        if (handle != nullptr)
            m_RecordFramebuffers[handle] = framebuffer;
    const BackEndOwnership owner;
    if (GfxDeviceGLES20* device = GetDeviceGLES(api))
        device->RegisterFramebufferForSurfaces(color, depth, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

// A new pair becomes the device's back buffer and its active target, cleared on first use.
void PlayerShellEngine::SetBackBufferForAPI(int api, RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    const bool changed = color != m_BackBufferColor;
    m_BackBufferColor = color;
    const BackEndOwnership owner;
    if (GfxDeviceGLES20* device = GetDeviceGLES(api); device != nullptr && color != nullptr)
    {
        if (changed)
            device->InitBackBuffer(color, depth);
        else
            device->SetBackBufferSurfaces(color, depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GetBackBufferFramebuffer());
}

uint32_t PlayerShellEngine::GetBackBufferFramebuffer() const
{
    if (m_BackBufferColor != nullptr)
        if (const auto found = m_RecordFramebuffers.find(m_BackBufferColor); found != m_RecordFramebuffers.end())
            return found->second;
    return m_Context != nullptr ? m_Context->GetDefaultFramebuffer() : 0;
}

// Through the engine's texture blit on the device made here. Surfaces built before the engine has a
// device of its own get the target scaled with linear filtering by a framebuffer copy.
void PlayerShellEngine::BlitTargetToSystemGLES(uint32_t texture, int targetWidth, int targetHeight, int systemWidth,
                                               int systemHeight)
{
    if (GfxDeviceGLES20* device = GetDeviceGLES(m_DeviceAPI))
    {
        ::BlitTargetToSystemGLES(*device, texture, targetWidth, targetHeight, systemWidth, systemHeight);
        return;
    }
    GLuint source = 0;
    glGenFramebuffers(1, &source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GetBackBufferFramebuffer());
    glBlitFramebuffer(0, 0, targetWidth, targetHeight, 0, 0, systemWidth, systemHeight, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &source);
    glBindFramebuffer(GL_FRAMEBUFFER, GetBackBufferFramebuffer());
}

// A frame that the player quit after before it reached the display (the first frame fills the surface
// without showing it) is read from where the present would have taken it.
void PlayerShellEngine::WritePendingScreenshot()
{
    if (!HasPendingScreenshot())
        return;
    const BackEndOwnership owner;
    if (GfxDeviceMetal* device = GetDeviceMetal())
    {
        if (const VornaDisplaySurfaceBase* main = GetMainDisplaySurface())
            device->SetDisplayRenderTargets(main->engineColorBuffer, main->engineDepthBuffer);
        CaptureScreenshot();
        return;
    }
    const auto* surface = static_cast<const VornaDisplaySurfaceGLES*>(GetMainDisplaySurface());
    if (surface != nullptr && m_Context != nullptr && m_Context->MakeCurrent())
        glBindFramebuffer(GL_FRAMEBUFFER,
                          surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer);
    CaptureScreenshot();
}

// Called with the framebuffer the display shows bound: the offscreen target's when there is one, else
// the displayed buffer's.
void PlayerShellEngine::CaptureScreenshot()
{
    ::CaptureScreenshot();
}

void ResetCamerasTargetingSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    RenderManager* renderManager = GetRenderManagerPtr();
    if (renderManager == nullptr)
        return;
    std::vector<Camera*> targetting;
    for (const std::vector<int>* list : {&renderManager->GetOffscreenCameras(), &renderManager->GetOnscreenCameras()})
    {
        for (int id : *list)
        {
            Camera* camera = PPtr<Camera>::Resolve(id);
            if (camera == nullptr)
                continue;
            bool uses = depth != nullptr && camera->GetTargetDepthSurface() == depth;
            for (int index = 0; index < camera->GetTargetColorCount(); ++index)
                uses = uses || (color != nullptr && camera->GetTargetColorSurface(index) == color);
            if (uses)
                targetting.push_back(camera);
        }
    }
    // Retargeting moves a camera between the lists, so it waits until they have been walked.
    for (Camera* camera : targetting)
        camera->SetTargetTexture(nullptr);
}

// The GL work is finished so that the buffers can go.
void PlayerShellEngine::ResetCamerasForDisplay(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_Context != nullptr && m_Context->IsCurrent())
        glFinish();
    if (GfxDeviceMetal* device = GetDeviceMetal())
        device->FinishRendering();
    ResetCamerasTargetingSurfaces(color, depth);
}

// Display.RecreateDisplayList with an array of native-pointer-sized elements holding the IDs, when the
// scripts have the Display class.
void PlayerShellEngine::RecreateDisplayList(const std::vector<uint64_t>& displayIDs)
{
    const DorvanManager* manager = GetDorvanManager();
    if (manager == nullptr)
        return;
    const CommonScriptingClasses& classes = manager->GetCommonScriptingClasses();
    if (classes.displayRecreateDisplayList.IsNull() || classes.systemIntPtr == nullptr)
        return;
    constexpr size_t kElementSize = sizeof(uint64_t);
    ScriptingArrayPtr array = ScriptingArrayNew(classes.systemIntPtr, kElementSize, displayIDs.size());
    for (size_t index = 0; index < displayIDs.size(); ++index)
        std::memcpy(ScriptingArrayElementAddress(array, index, kElementSize), &displayIDs[index], kElementSize);
    ScriptingInvocation invocation(classes.displayRecreateDisplayList);
    invocation.arguments.AddObject(array);
    invocation.InvokeChecked();
}
