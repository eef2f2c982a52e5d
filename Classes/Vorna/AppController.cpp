#include "Classes/Vorna/AppController.h"

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Vorna/FrameStats.h"
#include "Classes/Vorna/NotificationStore.h"
#include "Classes/Vorna/ShellEngine.h"
#include "Classes/Vorna/TouchInput.h"
#include "Platform/Host/DisplayLink.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/RunLoop.h"
#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/PlatformDependent/PlatformPlayerSettings.h"
#include "Runtime/PlatformDependent/PlatformQueries.h"

#include <utility>

const char* const kVornaDidReceiveLocalNotification = "kVornaDidReceiveLocalNotification";
const char* const kVornaDidReceiveRemoteNotification = "kVornaDidReceiveRemoteNotification";
const char* const kVornaDidRegisterForRemoteNotificationsWithDeviceToken =
    "kVornaDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kVornaDidFailToRegisterForRemoteNotificationsWithError =
    "kVornaDidFailToRegisterForRemoteNotificationsWithError";
const char* const kVornaOnOpenURL = "kVornaOnOpenURL";

namespace
{
constexpr int kPlayerRunning = 0;
constexpr int kPlayerPaused = 2;

void RecordRemoteNotification(const nlohmann::json& payload)
{
    RemoteNotificationRecord record;
    ParseRemoteNotification(record, payload);
    StoreRemoteNotification(std::move(record));
}
}

int SelectRenderingAPI(const OSVersionFlags& os, int targetIOSGraphics, const std::function<bool(int)>& create)
{
    struct Candidate
    {
        int api;
        bool offered;
    };
    const Candidate candidates[] = {
        {kRenderingAPIMetal, os.ios80OrLater},
        {kRenderingAPIGLES3, os.ios80OrLater},
        {kRenderingAPIGLES2, true},
    };
    for (const Candidate& candidate : candidates)
    {
        const bool allowed = targetIOSGraphics == -1 || targetIOSGraphics >= candidate.api;
        if (candidate.offered && allowed && create(candidate.api))
            return candidate.api;
    }
    return kRenderingAPINone;
}

AppController::AppController(ShellEngine& engine, host::RunLoop& loop, ExitFunction exitProcess)
    : m_Engine(engine), m_Loop(loop), m_ExitProcess(std::move(exitProcess))
{
}

AppController::~AppController() = default;

bool AppController::IsPaused() const
{
    return m_Engine.GetPlayerPause() == kPlayerPaused;
}

void AppController::DidFinishLaunching(const std::string& bundlePath, const LaunchOptions& options)
{
    PrintConsole("-> applicationDidFinishLaunching()\n");
    if (options.localNotification)
        StoreLocalNotification(*options.localNotification);
    if (options.remoteNotification)
        RecordRemoteNotification(*options.remoteNotification);
    InitEngineNoGraphics(bundlePath);
    if (m_Exited)
        return;
    m_RenderingAPI = SelectRenderingAPI(gOSVersionFlags, GetTargetIOSGraphics(),
                                        [this](int api) { return m_Engine.CreateRenderingInterface(api); });
    PreStartVorna();
}

void AppController::InitEngineNoGraphics(const std::string& bundlePath)
{
    const std::string dataFolder = AppendPathName(bundlePath, "Data");
    const std::string managedFolder = AppendPathName(dataFolder, "Managed");
    if (!m_Engine.ScriptingInitializeRuntime(managedFolder))
        return FailStartup("DORVAN intialization failed");
    if (!m_Engine.PlayerInitEngineNoGraphics(dataFolder, bundlePath))
        return FailStartup("engine intialization failed");
}

void AppController::FailStartup(const char* what)
{
    PrintConsole("   %s\n", what);
    m_Exited = true;
    m_ExitProcess(1);
}

void AppController::DidBecomeActive()
{
    PrintConsole("-> applicationDidBecomeActive()\n");
    if (m_Exited)
        return;
    if (m_EngineReady)
    {
        if (m_PausedOnResign)
            PauseFromShell(false);
        m_PausedOnResign = false;
        SetFocusFromShell(true);
    }
    else if (!m_StartRequested)
    {
        // The start runs on the next turn of the run loop, after this callback has returned.
        m_StartRequested = true;
        m_Loop.Post([this] { StartVorna(); });
    }
    m_DidResignActive = false;
}

void AppController::WillResignActive()
{
    PrintConsole("-> applicationWillResignActive()\n");
    if (m_EngineReady && !m_Exited)
    {
        SetFocusFromShell(false);
        PauseFromShell(true);
        m_PausedOnResign = true;
        // Scripts handle the pause in one more frame, which reaches the display.
        RenderOneFrame(true);
    }
    m_DidResignActive = true;
}

void AppController::DidEnterBackground()
{
    PrintConsole("-> applicationDidEnterBackground()\n");
}

void AppController::WillEnterForeground()
{
    PrintConsole("-> applicationWillEnterForeground()\n");
    if (m_EngineReady && !m_Exited)
        m_Engine.RecreateSurfaceIfNeeded();
}

void AppController::DidReceiveMemoryWarning()
{
    PrintConsole("WARNING -> applicationDidReceiveMemoryWarning()\n");
}

void AppController::WillTerminate()
{
    PrintConsole("-> applicationWillTerminate()\n");
    if (!m_Exited)
        ShutdownEngine();
}

void AppController::StartVorna()
{
    if (m_Exited)
        return;
    if (m_EngineReady)
    {
        ReportAssert("[VornaAppController startVorna:] called after Vorna has been initialized", __LINE__);
        return;
    }
    if (!InitEngineGraphics())
        return;
    m_Engine.PlayerLoadFirstLevel();
    m_Engine.StartFrameStatsTiming();
    ShowGameUI();
    if (m_Exited)
        return;
    CreateDisplayLink();
    SetFocusFromShell(true);
}

bool AppController::InitEngineGraphics()
{
    if (!m_Engine.InitializeGfxDevice(m_RenderingAPI))
    {
        FailStartup("gfx device intialization failed");
        return false;
    }
    CallbackGfxInited();
    // The rendering back end is set up and the main surface made before the engine's graphics start.
    m_Engine.RecreateSurfaceIfNeeded();
    if (!m_Engine.PlayerInitEngineGraphics())
    {
        FailStartup("gfx intialization failed");
        return false;
    }
    return true;
}

// The graphics device exists: a render delegate may attach and hears of the main display.
void AppController::CallbackGfxInited()
{
    ShouldAttachRenderDelegate();
    if (m_RenderDelegate != nullptr)
        m_RenderDelegate->MainDisplayInited(m_Engine.GetMainDisplaySurface());
}

void AppController::AttachRenderDelegate(std::unique_ptr<RenderPluginDelegate> delegate)
{
    m_RenderDelegate = std::move(delegate);
}

void AppController::ShowGameUI()
{
    m_EngineReady = true;
    // The first frame fills the surfaces without reaching the display.
    m_PresentSuppressed = true;
    if (!IsPaused())
        RenderOneFrame(false);
    m_PresentSuppressed = false;
}

void AppController::CreateDisplayLink()
{
    m_DisplayLink = std::make_unique<host::DisplayLink>(m_Loop, [this] { RepaintDisplayLink(); });
    m_DisplayLink->SetFrameInterval(DisplayLinkFrameInterval(m_Engine.GetTargetFrameRate()));
}

void AppController::FramerateChanged(int targetFrameRate)
{
    if (m_DisplayLink != nullptr)
        m_DisplayLink->SetFrameInterval(DisplayLinkFrameInterval(targetFrameRate));
}

// At most one frame is pending: the link stays paused from the tick until the frame has run.
void AppController::RepaintDisplayLink()
{
    m_DisplayLink->SetPaused(true);
    m_Loop.Post([this] {
        if (!m_DidResignActive && !m_Exited)
            Repaint();
        if (!m_Exited)
            m_DisplayLink->SetPaused(false);
    });
}

void AppController::Repaint()
{
    m_Engine.RecreateSurfaceIfNeeded();
    if (!IsPaused())
        RenderOneFrame(false);
}

// The last frame, at resign, runs the player loop although the player is paused.
void AppController::RenderOneFrame(bool lastFrame)
{
    UpdateMotionInput();
    if (lastFrame)
        m_Engine.PlayerLoop();
    else
        PlayerLoopOrQuit();
}

// The frame's scripts see the touches that arrived since the previous frame.
void AppController::UpdateMotionInput()
{
    if (m_Engine.GetPlayerPause() == kPlayerRunning)
        UpdateTouchesForFrame();
}

// A script that asked to quit ends the process right after its frame.
void AppController::PlayerLoopOrQuit()
{
    if (m_Engine.GetPlayerPause() != kPlayerRunning)
        return;
    m_Engine.PlayerLoop();
    if (!m_Engine.IsQuitRequested())
        return;
    ShutdownEngine();
    m_Exited = true;
    m_ExitProcess(0);
}

void AppController::DidReceiveLocalNotification(const host::LocalNotification& notification)
{
    host::DefaultNotificationCenter().Post(kVornaDidReceiveLocalNotification, &notification.userInfo);
    StoreLocalNotification(notification);
}

void AppController::DidReceiveRemoteNotification(const nlohmann::json& payload)
{
    host::DefaultNotificationCenter().Post(kVornaDidReceiveRemoteNotification, &payload);
    RecordRemoteNotification(payload);
}

void AppController::DidRegisterForRemoteNotifications(const std::string& deviceToken)
{
    const nlohmann::json userInfo = {{"deviceToken", std::vector<uint8_t>(deviceToken.begin(), deviceToken.end())}};
    host::DefaultNotificationCenter().Post(kVornaDidRegisterForRemoteNotificationsWithDeviceToken, &userInfo);
    StoreRemoteNotificationDeviceToken(deviceToken.data(), deviceToken.size());
}

void AppController::DidFailToRegisterForRemoteNotifications(const std::string& localizedDescription)
{
    const nlohmann::json userInfo = {{"error", localizedDescription}};
    host::DefaultNotificationCenter().Post(kVornaDidFailToRegisterForRemoteNotificationsWithError, &userInfo);
    StoreRemoteNotificationError(localizedDescription.c_str());
}

// The URL itself is not looked at: whoever observes the post handles it.
bool AppController::OpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                            const std::optional<nlohmann::json>& annotation)
{
    nlohmann::json userInfo = {{"url", url}};
    if (sourceApplication)
        userInfo["sourceApplication"] = *sourceApplication;
    if (annotation)
        userInfo["annotation"] = *annotation;
    host::DefaultNotificationCenter().Post(kVornaOnOpenURL, &userInfo);
    return true;
}

void AppController::PresentFrameToDisplay()
{
    VornaFrameStats stats;
    m_Engine.GetFrameStats(stats);
    CallbackPresent(stats);
}

void AppController::CallbackPresent(const VornaFrameStats&)
{
    if (m_PresentSuppressed || m_DidResignActive)
        return;
    m_Engine.PresentDisplays(m_RenderDelegate.get());
}

void AppController::PauseFromShell(bool paused)
{
    m_Engine.SetPlayerPause(paused ? kPlayerPaused : kPlayerRunning);
    m_Engine.SyncPlayerPrefs();
}

void AppController::SetFocusFromShell(bool focused)
{
    m_Engine.PlayerSendApplicationStateMessage(focused);
}

void AppController::ShutdownEngine()
{
    // Forced: scripts cannot cancel the quit.
    m_Engine.PlayerCleanup(true);
    m_Engine.PlayerShutdown();
}
