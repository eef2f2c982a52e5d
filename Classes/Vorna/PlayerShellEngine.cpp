#include "Classes/Vorna/PlayerShellEngine.h"

#include "Classes/Vorna/FrameStats.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/PlatformDependent/NativeMessageQueue.h"
#include "Runtime/PlatformDependent/PendingPlatformEvents.h"
#include "Runtime/PlatformDependent/PlayerPrefs.h"
#include "Runtime/Scripting/ScriptingStartup.h"

#include <GLES2/gl2.h>

#include <utility>

constinit InstallSlot<PlayerLoopFunction> gPlayerLoop;
constinit InstallSlot<NativeMessageReceiver> gNativeMessageReceiver;
constinit InstallSlot<ManagedStaticCallFunction> gManagedStaticCall;

namespace
{
constexpr int kRenderingAPIGLES2 = 2;
constexpr int kRenderingAPIGLES3 = 3;
}

PlayerShellEngine::PlayerShellEngine(const host::Clock& clock, GLContextFactory makeContext,
                                     std::vector<const char*> arguments, std::function<void()> presentFrameToDisplay)
    : m_Clock(clock),
      m_MakeContext(std::move(makeContext)),
      m_Arguments(std::move(arguments)),
      m_PresentFrameToDisplay(std::move(presentFrameToDisplay))
{
}

PlayerShellEngine::~PlayerShellEngine() = default;

bool PlayerShellEngine::ScriptingInitializeRuntime(const std::string& managedFolder)
{
    return ::ScriptingInitializeRuntime(managedFolder.c_str(), managedFolder.c_str(),
                                        static_cast<int>(m_Arguments.size()), m_Arguments.data());
}

// Nothing of the engine's start without graphics exists yet beyond what the process entry did.
bool PlayerShellEngine::PlayerInitEngineNoGraphics(const std::string&, const std::string&)
{
    return true;
}

// There is no Metal on this host; OpenGL ES comes from the host's context.
bool PlayerShellEngine::CreateRenderingInterface(int renderingAPI)
{
    if (renderingAPI != kRenderingAPIGLES2 && renderingAPI != kRenderingAPIGLES3)
        return false;
    m_Context = m_MakeContext(renderingAPI);
    return m_Context != nullptr;
}

bool PlayerShellEngine::InitializeGfxDevice(int renderingAPI)
{
    const bool gles = renderingAPI == kRenderingAPIGLES2 || renderingAPI == kRenderingAPIGLES3;
    return gles && m_Context != nullptr && m_Context->MakeCurrent();
}

bool PlayerShellEngine::PlayerInitEngineGraphics()
{
    return m_Context != nullptr;
}

void PlayerShellEngine::PlayerLoop()
{
    ++m_FrameNumber;
    m_FrameStartTime = m_Clock.Now();
    if (PlayerLoopFunction* loop = gPlayerLoop.Get())
        loop();
    else
        RunShellFrame();
}

void PlayerShellEngine::RunShellFrame()
{
    if (NativeMessageReceiver* receiver = gNativeMessageReceiver.Get())
        GetNativeMessageQueue().DeliverAll(*receiver);
    if (ManagedStaticCallFunction* call = gManagedStaticCall.Get())
        DeliverPendingPlatformEvents(call);
    if (m_Context == nullptr || !m_Context->MakeCurrent())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_Context->GetDefaultFramebuffer());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The device's present ends in the shell.
    m_PresentFrameToDisplay();
}

void PlayerShellEngine::PresentDisplays()
{
    if (m_Context != nullptr)
        m_Context->Present();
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

void PlayerShellEngine::PlayerCleanup(bool)
{
    SyncPlayerPrefs();
}

void PlayerShellEngine::PlayerShutdown()
{
    m_Context.reset();
}
