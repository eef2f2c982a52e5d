#include "Classes/Vorna/PlayerShellEngine.h"

#include "Classes/Vorna/DisplayManager.h"
#include "Classes/Vorna/FrameStats.h"
#include "Classes/Vorna/GlesHelper.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/PlatformDependent/DeviceInfo.h"
#include "Runtime/PlatformDependent/NativeMessageQueue.h"
#include "Runtime/PlatformDependent/PendingPlatformEvents.h"
#include "Runtime/PlatformDependent/PlatformPlayerSettings.h"
#include "Runtime/PlatformDependent/PlayerPrefs.h"
#include "Runtime/PlatformDependent/ScreenState.h"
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

// The device's render-surface records stand here until the OpenGL ES device exists: the shell engine's
// own records, handed out under the device's handle type and never read as the device's.
struct PlayerShellEngine::SurfaceRecord
{
    DisplayBufferDesc desc;
    uint32_t framebuffer = 0;   // the framebuffer the record was last bound with as a render target
};

int GetQualityAntiAliasing(const QualitySettings* settings)
{
    if (settings == nullptr || settings->m_CurrentQuality < 0 ||
        static_cast<size_t>(settings->m_CurrentQuality) >= settings->m_QualitySettings.size())
        return 0;
    return std::clamp(settings->GetCurrent().antiAliasing, 0, 4);
}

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
    ReleaseDisplays();
}

bool PlayerShellEngine::ScriptingInitializeRuntime(const std::string& managedFolder)
{
    return ::ScriptingInitializeRuntime(managedFolder.c_str(), managedFolder.c_str(),
                                        static_cast<int>(m_Arguments.size()), m_Arguments.data());
}

bool PlayerShellEngine::PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath)
{
    return ::PlayerInitEngineNoGraphics(dataFolder, bundlePath);
}

// There is no Metal on this host; OpenGL ES comes from the host's context.
bool PlayerShellEngine::CreateRenderingInterface(int renderingAPI)
{
    if (!IsGLESRenderingAPI(renderingAPI))
        return false;
    m_Context = m_MakeContext(renderingAPI);
    return m_Context != nullptr;
}

namespace
{
// External screens show off-screen on this host.
std::unique_ptr<host::GLContext> MakeExternalDisplayLayer(const host::Screen& screen, host::GLESVersion version)
{
    host::GLContextParams params;
    params.version = version;
    params.width = screen.width;
    params.height = screen.height;
    return host::CreateHeadlessGLContext(params, nullptr);
}
}

// The device's creation sets up the displays: the capabilities of the context, the display manager
// with the main display on the context's layer, the render size that the device tables give for the
// main screen, and the main display's surface record.
bool PlayerShellEngine::InitializeGfxDevice(int renderingAPI)
{
    if (!IsGLESRenderingAPI(renderingAPI) || m_Context == nullptr || !m_Context->MakeCurrent())
        return false;
    InitRenderingGLES(renderingAPI, &host::CurrentGLHasExtension);
    const host::GLESVersion version = m_Context->GetVersion();
    m_DisplayManager = std::make_unique<DisplayManager>(
        host::Screens(), *this, renderingAPI, m_Context.get(),
        [version](const host::Screen& screen) { return MakeExternalDisplayLayer(screen, version); });
    gDisplayManager.Install(m_DisplayManager.get());
    gMainScreenSizeProvider.Install(&GetMainDisplayScreenSize);
    int width = 0;
    int height = 0;
    RenderResolutionForTarget(&width, &height);
    RequestRenderingResolution(width, height);
    m_DisplayManager->GetMainDisplay().InitRendering(renderingAPI);
    return true;
}

void PlayerShellEngine::RecreateSurfaceIfNeeded()
{
    if (m_DisplayManager == nullptr)
        return;
    DisplayConnection& main = m_DisplayManager->GetMainDisplay();
    RenderingSurfaceParams params;
    params.msaaSampleCount = GetQualityAntiAliasing(GetQualitySettings());
    params.use32BitColor = GetUse32BitDisplayBuffer();
    params.use24BitDepth = GetUse24BitDepthBuffer();
    GetScreenState().GetRequestedResolution(&params.renderWidth, &params.renderHeight);
    main.RecreateSurface(params, *this);
    if (VornaDisplaySurfaceBase* surface = main.GetSurface())
    {
        // Pending screenshots are taken from the main display at present time.
        surface->screenshotEnabled = 1;
        GetScreenState().SetCurrentSize(static_cast<int>(surface->targetWidth), static_cast<int>(surface->targetHeight));
    }
}

VornaDisplaySurfaceBase* PlayerShellEngine::GetMainDisplaySurface()
{
    return m_DisplayManager != nullptr ? m_DisplayManager->GetMainDisplay().GetSurface() : nullptr;
}

void PlayerShellEngine::ReleaseDisplays()
{
    if (m_DisplayManager == nullptr)
        return;
    if (gDisplayManager.Get() == m_DisplayManager.get())
    {
        gDisplayManager.Install(nullptr);
        gMainScreenSizeProvider.Install(nullptr);
    }
    m_DisplayManager.reset();
}

bool PlayerShellEngine::PlayerInitEngineGraphics()
{
    return m_Context != nullptr && ::PlayerInitEngineGraphics();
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
    if (m_Context != nullptr && m_Context->MakeCurrent() && m_DisplayManager != nullptr)
        m_DisplayManager->PrepareFrameRendering();
    if (PlayerLoopFunction* loop = gPlayerLoop.Get())
        loop();
    else
        RunShellFrame();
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
    if (m_Context == nullptr || !m_Context->IsCurrent())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, GetBackBufferFramebuffer());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The device's present ends in the shell.
    m_PresentFrameToDisplay();
}

void PlayerShellEngine::PresentDisplays(RenderPluginDelegate* delegate)
{
    if (m_DisplayManager != nullptr)
        m_DisplayManager->Present(delegate);
}

void PlayerShellEngine::GetFrameStats(VornaFrameStats& stats)
{
    stats.loop.frameNumber = m_FrameNumber;
    stats.loop.frameStartTime = m_FrameStartTime;
    stats.loop.frameSeconds = m_Clock.Now() - m_FrameStartTime;
    if (const GfxDevice* device = GetUncheckedGfxDevice())
    {
        stats.draw = device->GetFrameStats().GetDrawStats();
        stats.state = device->GetFrameStats().GetStateStats();
    }
}

void PlayerShellEngine::SyncPlayerPrefs()
{
    PlayerPrefs::Sync();
}

void PlayerShellEngine::PlayerCleanup(bool forceQuit)
{
    SyncPlayerPrefs();
    ::PlayerCleanup(true, forceQuit);
}

void PlayerShellEngine::PlayerShutdown()
{
    ReleaseDisplays();
    m_Context.reset();
    ::PlayerShutdown();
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

void PlayerShellEngine::DestroyRecord(RenderSurfaceHandle handle)
{
    if (handle == nullptr)
        return;
    if (handle == m_BackBufferColor)
        m_BackBufferColor = nullptr;
    const SurfaceRecord* record = ToRecord(handle);
    std::erase_if(m_Records, [record](const std::unique_ptr<SurfaceRecord>& kept) { return kept.get() == record; });
}

RenderSurfaceHandle PlayerShellEngine::CreateDisplayColorSurfaceForAPI(int, RenderSurfaceHandle record,
                                                                       const DisplayBufferDesc& desc)
{
    return CreateRecord(record, desc);
}

RenderSurfaceHandle PlayerShellEngine::CreateDisplayDepthSurfaceForAPI(int, RenderSurfaceHandle record,
                                                                       const DisplayBufferDesc& desc)
{
    return CreateRecord(record, desc);
}

void PlayerShellEngine::DestroyDisplayColorSurfaceForAPI(int, RenderSurfaceHandle record)
{
    DestroyRecord(record);
}

void PlayerShellEngine::DestroyDisplayDepthSurfaceForAPI(int, RenderSurfaceHandle record)
{
    DestroyRecord(record);
}

void PlayerShellEngine::SetRenderTargetsForAPI(int, RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                               uint32_t framebuffer)
{
    for (RenderSurfaceHandle handle : {color, depth})
        if (handle != nullptr)
            ToRecord(handle)->framebuffer = framebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void PlayerShellEngine::SetBackBufferForAPI(int, RenderSurfaceHandle color, RenderSurfaceHandle)
{
    m_BackBufferColor = color;
    glBindFramebuffer(GL_FRAMEBUFFER, GetBackBufferFramebuffer());
}

uint32_t PlayerShellEngine::GetBackBufferFramebuffer() const
{
    if (m_BackBufferColor != nullptr)
        return ToRecord(m_BackBufferColor)->framebuffer;
    return m_Context != nullptr ? m_Context->GetDefaultFramebuffer() : 0;
}

// Scaled with linear filtering, as the engine's texture blit draws it.
void PlayerShellEngine::BlitTargetToSystemGLES(uint32_t texture, int targetWidth, int targetHeight, int systemWidth,
                                               int systemHeight)
{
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

// There are no cameras yet; the GL work is finished so that the buffers can go.
void PlayerShellEngine::ResetCamerasForDisplay(RenderSurfaceHandle, RenderSurfaceHandle)
{
    if (m_Context != nullptr && m_Context->IsCurrent())
        glFinish();
}

// Display.RecreateDisplayList with an array of native-pointer-sized elements holding the IDs, when the
// scripts have the Display class.
void PlayerShellEngine::RecreateDisplayList(const std::vector<uint64_t>& displayIDs)
{
    const DorvanManager* manager = GetDorvanManagerPtr();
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
