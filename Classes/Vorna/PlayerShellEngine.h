#pragma once

#include "Classes/Vorna/MoviePlayerContext.h"
#include "Classes/Vorna/ScreenshotCapture.h"
#include "Classes/Vorna/ShellEngine.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DisplayManager;
class GfxDeviceGLES20;
class GfxDeviceMetal;
class NativeMessageReceiver;
class QualitySettings;

namespace host
{
class Clock;
class GLContext;
}

// The engine's frame. The player loop installs it when it starts the shell; while nothing is installed
// the shell's frame stands in: it delivers what native code queued for scripts (the message queue,
// then the pending platform events) and clears the back buffer, which the device's present shows.
using PlayerLoopFunction = void();
extern constinit InstallSlot<PlayerLoopFunction> gPlayerLoop;
// What the shell's frame delivers through, installed by the scripting side: the receiver of the native
// messages (without one they wait in the queue) and the call of the pending platform events' static
// methods (without one the events stay raised).
extern constinit InstallSlot<NativeMessageReceiver> gNativeMessageReceiver;
using ManagedStaticCallFunction = void(const char* className, const char* methodName);
extern constinit InstallSlot<ManagedStaticCallFunction> gManagedStaticCall;

// The samples of the quality level in force, clamped to 0-4: the main display's multisampling. 0
// without quality settings or levels.
int GetQualityAntiAliasing(const QualitySettings* settings);

// Points every camera of the render manager that draws into `color` or `depth` (null matches nothing)
// back at the back buffer, before a display's surface goes away.
void ResetCamerasTargetingSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth);

// The ShellEngine of the player, over what exists of the engine: the managed runtime's start, the
// OpenGL ES context of the chosen interface (made by the host: a window's, or off-screen; only for an
// interface whose device back end is installed) or, on device profiles with a Metal GPU, the Metal
// stand-in device, the graphics device on it, whose present ends in the
// shell and whose back buffer is the main display's surface, with the display manager and its surfaces
// (installed as the process's), the engine's frame, pause state and shutdown. Main thread.
class PlayerShellEngine : public ShellEngine
{
public:
    // Makes the GL context for a GLES interface code (2 or 3); null when that version is not available.
    using GLContextFactory = std::function<std::unique_ptr<host::GLContext>(int renderingAPI)>;

    // `arguments` is the process's command line, handed to the managed runtime. `presentFrameToDisplay`
    // is what the graphics device calls at the end of its present (the application controller's).
    PlayerShellEngine(const host::Clock& clock, GLContextFactory makeContext, std::vector<const char*> arguments,
                      std::function<void()> presentFrameToDisplay);
    ~PlayerShellEngine() override;

    // Starts what the host's contexts need before the first one is made (the GL driver's loading) and
    // answers what keeps it going; run as the managed runtime starts, so that the driver loads while the
    // runtime starts and the bundle is read, and dropped once the context is made. The runtime's collector
    // walks the loaded libraries as it starts and so waits for the driver's libraries to be loaded, a
    // wait the first context would make in any case.
    using RenderingWarmUp = std::function<std::shared_ptr<void>()>;
    void SetRenderingWarmUp(RenderingWarmUp warmUp) { m_WarmUpRendering = std::move(warmUp); }
    // Waits for a started warm-up and drops it. A process that exits during start-up calls it first: a
    // driver still loading on the warm-up's thread while the process tears down its globals crashes.
    void FinishRenderingWarmUp() { m_RenderingWarmUp.reset(); }
    // On Metal, the main display's layer: one whose presented drawables a host window shows. Without it
    // the main display gets a layer that shows nothing (headless play).
    void SetMainMetalLayer(std::shared_ptr<mtl::MetalLayer> layer) { m_MainMetalLayer = std::move(layer); }

    bool ScriptingInitializeRuntime(const std::string& managedFolder) override;
    bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath) override;
    bool CreateRenderingInterface(int renderingAPI) override;
    void InitializeDisplayManager(int renderingAPI) override;
    bool InitializeGfxDevice(int renderingAPI) override;
    bool PlayerInitEngineGraphics() override;
    void UpdateDisplayListInVorna() override;
    void PlayerLoadFirstLevel() override;
    void StartFrameStatsTiming() override {}

    void PlayerLoop() override;
    bool IsQuitRequested() override;
    int GetTargetFrameRate() override { return -1; }
    bool RecreateSurfaceIfNeeded(RenderPluginDelegate* delegate = nullptr) override;
    void RecreateSurface(RenderPluginDelegate* delegate = nullptr) override;
    void PresentDisplays(RenderPluginDelegate* delegate) override;
    // Draws into the main surface's displayed buffer, over the whole of it, and presents that.
    bool PresentMovieFrame() override;
    VornaDisplaySurfaceBase* GetMainDisplaySurface() override;
    void GetFrameStats(VornaFrameStats& stats) override;

    void SetPlayerPause(int pauseState) override;
    int GetPlayerPause() override;
    void PlayerSendApplicationStateMessage(bool focused) override;
    void SyncPlayerPrefs() override;
    void PlayerCleanup(bool forceQuit) override;
    void PlayerShutdown() override;

    RenderSurfaceHandle CreateDisplayColorSurfaceForAPI(int api, RenderSurfaceHandle record,
                                                        const DisplayBufferDesc& desc) override;
    RenderSurfaceHandle CreateDisplayDepthSurfaceForAPI(int api, RenderSurfaceHandle record,
                                                        const DisplayBufferDesc& desc) override;
    void DestroyDisplayColorSurfaceForAPI(int api, RenderSurfaceHandle record) override;
    void DestroyDisplayDepthSurfaceForAPI(int api, RenderSurfaceHandle record) override;
    void SetRenderTargetsForAPI(int api, RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                uint32_t framebuffer) override;
    void SetBackBufferForAPI(int api, RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void BlitTargetToSystemGLES(uint32_t texture, int targetWidth, int targetHeight, int systemWidth,
                                int systemHeight) override;
    bool HasPendingScreenshot() override { return ::HasPendingScreenshot(); }
    // Writes the main display's frame, read back through the graphics device, as the requested PNG file.
    void CaptureScreenshot() override;
    void ResetCamerasForDisplay(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // On Metal the records are the Metal device's, over the display's textures.
    RenderSurfaceHandle CreateDisplayColorSurfaceMTL(RenderSurfaceHandle record, const std::shared_ptr<mtl::Texture>& texture,
                                                     const std::shared_ptr<mtl::Texture>& resolveTexture,
                                                     const DisplayBufferDesc& desc) override;
    RenderSurfaceHandle CreateDisplayDepthSurfaceMTL(RenderSurfaceHandle record,
                                                     const std::shared_ptr<mtl::Texture>& depthTexture,
                                                     const std::shared_ptr<mtl::Texture>& stencilTexture,
                                                     const DisplayBufferDesc& desc) override;
    RenderSurfaceHandle CreateDisplayPlaceholderSurfaceMTL(RenderSurfaceHandle record, bool color,
                                                           const DisplayBufferDesc& desc) override;
    void DestroyDisplaySurfaceMTL(RenderSurfaceHandle record) override;
    void SetBackBufferMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void BeginFrameBackBufferMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth, uint32_t frameNumber) override;
    // The pair becomes the engine's back buffer, and the screen's current size the colour record's size.
    void SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    void SetRenderTargetsMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void BlitTargetToSystemMTL(const std::shared_ptr<mtl::Texture>& texture, int targetWidth, int targetHeight,
                               int systemWidth, int systemHeight) override;
    std::shared_ptr<mtl::CommandBuffer> GetMetalCommandBuffer() override;
    std::shared_ptr<mtl::CommandBuffer> TakeMetalCommandBuffer() override;
    // Any thread (the GPU's completion handlers).
    void CompleteFrameMTL(uint32_t frameNumber) override;
    void RecreateDisplayList(const std::vector<uint64_t>& displayIDs) override;

    // The context of the chosen interface; null before it is made, after shutdown and on Metal.
    host::GLContext* GetGLContext() const { return m_Context.get(); }
    // The system Metal device when Metal is the chosen interface; null otherwise.
    const std::shared_ptr<mtl::Device>& GetMetalDevice() const { return m_MetalDevice; }
    // The GL framebuffer the back buffer draws into: the one its colour record was last bound with,
    // else the context's own.
    uint32_t GetBackBufferFramebuffer() const;

    // The steps of the shell's own frame, which the engine's frame also takes: what native code queued
    // for scripts, and the back buffer cleared and shown.
    void DeliverNativeMessages();
    void DeliverPlatformEvents();
    void PresentClearedFrame();

    // The graphics device's frame, for the engine's frame; each does nothing without a device.
    bool HasGfxDevice() const { return m_DeviceAPI != 0; }
    void BeginDeviceFrame();
    // Clears the back buffer to opaque black: the frame while no camera renders.
    void ClearBackBuffer();
    void EndDeviceFrame();
    // The device's present, which ends in PresentFrameToDisplay.
    void PresentDeviceFrame();
    void FinishDeviceRendering();
    void FinishRendering() override { FinishDeviceRendering(); }
    // What the graphics device's present ends in: the shell's presentation of the displays.
    void PresentFrameToDisplay();
    // The next frame the main display presents is written as a PNG file at `path`.
    void RequestScreenshot(const std::string& path) { ::RequestScreenshot(path, 1); }

private:
    struct SurfaceRecord;

    static SurfaceRecord* ToRecord(RenderSurfaceHandle handle);
    RenderSurfaceHandle CreateRecord(RenderSurfaceHandle record, const DisplayBufferDesc& desc);
    void DestroyRecord(int api, RenderSurfaceHandle record);
    // The OpenGL ES device (2.0 or 3.0) when it is the current device and the interface is its; else null.
    GfxDeviceGLES20* GetDeviceGLES(int api) const;
    // The Metal device when it is the current device; else null.
    GfxDeviceMetal* GetDeviceMetal() const;
    bool InitializeGfxDeviceMetal();
    void ReleaseGfxDevice();

    // The stand-in for the engine's frame while no player loop is installed.
    void RunShellFrame();
    void WritePendingScreenshot();
    void ReleaseDisplays();

    const host::Clock& m_Clock;
    GLContextFactory m_MakeContext;
    RenderingWarmUp m_WarmUpRendering;
    std::shared_ptr<void> m_RenderingWarmUp;
    std::vector<const char*> m_Arguments;
    std::function<void()> m_PresentFrameToDisplay;
    std::unique_ptr<host::GLContext> m_Context;
    // On Metal, instead of the context: the stand-in device, made only for profiles with a Metal GPU.
    std::shared_ptr<mtl::Device> m_MetalDevice;
    std::shared_ptr<mtl::MetalLayer> m_MainMetalLayer;
    // The device the frames' completion handlers report to (they run on the GPU's thread).
    std::atomic<GfxDeviceMetal*> m_CompletingDevice{nullptr};
    // The movie's GL objects live in the main context and go before it.
    MovieFrameDrawer m_MovieDrawer;
    std::unique_ptr<DisplayManager> m_DisplayManager;
    std::vector<std::unique_ptr<SurfaceRecord>> m_Records;
    RenderSurfaceHandle m_BackBufferColor = nullptr;
    // The framebuffer each record was last bound with as a render target.
    std::map<RenderSurfaceHandle, uint32_t> m_RecordFramebuffers;
    int m_DeviceAPI = 0;   // the interface of the device made here; 0 for none
    bool m_InDeviceFrame = false;
    uint64_t m_FrameNumber = 0;
    double m_FrameStartTime = 0.0;
};
