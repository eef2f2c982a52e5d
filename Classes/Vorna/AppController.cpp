#include "Classes/Vorna/AppController.h"
#include "Classes/Vorna/MoviePlayerContext.h"

#include "Classes/Vorna/CVTextureCache.h"
#include "Classes/Vorna/MetalHelper.h"
#include "Classes/Vorna/RenderingAPI.h"

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Vorna/FrameStats.h"
#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/MotionSensors.h"
#include "Classes/Vorna/NotificationStore.h"
#include "Classes/Vorna/PlatformInputStores.h"
#include "Classes/Vorna/ShellEngine.h"
#include "Classes/Vorna/SplashScreen.h"
#include "Classes/Vorna/TouchInput.h"
#include "Classes/Vorna/ViewControllers.h"
#include "Classes/Vorna/WebCamCaptureHost.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/HostServices.h"
#include "Platform/Host/DisplayLink.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Host/Screens.h"
#include "Platform/Host/SystemKeyboard.h"
#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Screen/ScreenState.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

#include <algorithm>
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
// The player setting's default orientation: 0-3 portrait, upside down, landscape right, landscape left
// (engine codes 1, 2, 4, 3); 4 auto-rotation.
constexpr int kOrientationOfSetting[4] = {1, 2, 4, 3};
constexpr int kSettingAutoRotation = 4;
}

void QueueLocalNotification(const host::LocalNotification& notification)
{
    StoreLocalNotification(notification);
}

void QueueRemoteNotification(const nlohmann::json& userInfo)
{
    RemoteNotificationRecord record;
    ParseRemoteNotification(record, userInfo);
    StoreRemoteNotification(std::move(record));
}

void SetRemoteNotificationDeviceToken(const std::string& deviceToken)
{
    StoreRemoteNotificationDeviceToken(deviceToken.data(), deviceToken.size());
}

void SetRemoteNotificationError(const std::string& localizedDescription)
{
    StoreRemoteNotificationError(localizedDescription.c_str());
}

bool IsRenderingAPIAllowed(int renderingAPI)
{
    return IsRenderingAPIAllowed(renderingAPI, GetTargetIOSGraphics());
}

bool IsRenderingAPIAllowed(int renderingAPI, int targetIOSGraphics)
{
    return targetIOSGraphics == -1 || targetIOSGraphics >= renderingAPI;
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
        if (candidate.offered && IsRenderingAPIAllowed(candidate.api, targetIOSGraphics) && create(candidate.api))
            return candidate.api;
    }
    return kRenderingAPINone;
}

namespace
{
AppController* gAppController = nullptr;
}

AppController* GetAppController()
{
    return gAppController;
}

int VornaSelectedRenderingAPI()
{
    return gAppController != nullptr && gAppController->HasSelectedRenderingAPI() ? gAppController->GetRenderingAPI()
                                                                                  : kRenderingAPINone;
}

int PlatformGetRenderingAPI()
{
    return VornaSelectedRenderingAPI();
}

bool IsPausedForShell()
{
    return gAppController != nullptr && gAppController->IsPaused();
}

VornaView* GetMainVornaView()
{
    return gAppController != nullptr ? gAppController->GetVornaView() : nullptr;
}

const host::View* GetRootView()
{
    const ViewHierarchy* views = gAppController != nullptr ? gAppController->GetViewHierarchy() : nullptr;
    return views != nullptr ? views->GetRootView() : nullptr;
}

const host::ViewController* GetRootViewController()
{
    const ViewHierarchy* views = gAppController != nullptr ? gAppController->GetViewHierarchy() : nullptr;
    return views != nullptr ? views->GetRootViewController() : nullptr;
}

AppController::AppController(ShellEngine& engine, host::RunLoop& loop, ExitFunction exitProcess)
    : m_Engine(engine), m_Loop(loop), m_ExitProcess(std::move(exitProcess))
{
    gAppController = this;
    m_AllowedOrientationsInstall = std::make_unique<ScopedInstall<void()>>(gAllowedOrientationsChanged,
                                                                           &AttemptRotationToDeviceOrientation);
    const host::Screen screen = host::Screens().GetMainScreen();
    const float scale = screen.scale > 0.0f ? screen.scale : 1.0f;
    m_Window.kind = "UIWindow";
    m_Window.width = static_cast<float>(screen.width) / scale;
    m_Window.height = static_cast<float>(screen.height) / scale;
    m_Window.contentScaleFactor = scale;
    host::GetSystemKeyboard().SetScreenSize(m_Window.width, m_Window.height);
}

AppController::~AppController()
{
    StopMotionSensors();
    m_AllowedOrientationsInstall.reset();
    if (m_MovieShellInstalled)
        SetMoviePlayerShell({});
    if (m_WebCamCaptureInstalled)
        UninstallWebCamCapture();
    if (gAppController == this)
        gAppController = nullptr;
    if (m_Views != nullptr)
        m_Views->ReleaseViewHierarchy();
    m_Views.reset();
    if (m_VornaView != nullptr)
        KeyboardDelegate::SetMainView(nullptr);
    if (m_OwnsKeyboard)
        KeyboardDelegate::Destroy();
}

int AppController::SupportedInterfaceOrientationsForWindow(const host::Window&) const
{
    return kApplicationSupportedInterfaceOrientations;
}

bool AppController::IsPaused() const
{
    return m_Engine.GetPlayerPause() == kPlayerPaused;
}

bool AppController::DidFinishLaunching(const std::string& bundlePath, const LaunchOptions& options)
{
    PrintConsole("-> applicationDidFinishLaunching()\n");
    if (options.localNotification)
        QueueLocalNotification(*options.localNotification);
    if (options.remoteNotification)
        QueueRemoteNotification(*options.remoteNotification);
    InitEngineNoGraphics(bundlePath);
    if (m_Exited)
        return true;
    SelectRenderingApi();
    VornaRenderingView::InitializeForAPI(m_RenderingAPI);
    InitVornaView();
    m_Engine.InitializeDisplayManager(m_RenderingAPI);
    if (!KeyboardDelegate::Exists())
    {
        KeyboardDelegate::Initialize();
        m_OwnsKeyboard = true;
    }
    CreateViewHierarchy();
    PreStartVorna();
    return true;
}

void AppController::InitVornaView()
{
    m_VornaView = VornaView::InitFromMainScreen();
    m_VornaView->contentScaleFactor = host::Screens().GetMainScreen().scale;
    m_VornaView->autoresizingMask = 18;
    m_VornaView->SetDelegate(this);
    KeyboardDelegate::SetMainView(m_VornaView.get());
}

void AppController::CreateViewHierarchy()
{
    if (m_VornaView == nullptr)
    {
        host::HandleAssertionFailure("createViewHierarchy", __FILE__, __LINE__,
                                     "_vornaView should be inited at this point");
    }
    m_Views = std::make_unique<ViewHierarchy>(host::CurrentDeviceProfile(), m_Window, *m_VornaView);
    m_Views->SetFinishRendering([this] {
        if (m_EngineReady)
            m_Engine.FinishRendering();
    });
    CreateViewHierarchyImpl();
    m_Views->CreateViewHierarchy();
    InstallMoviePlayerShell();
}

// A full-screen movie plays over the game's view and pauses the engine while it runs.
void AppController::InstallMoviePlayerShell()
{
    MoviePlayerShell shell;
    shell.rootView = m_VornaView.get();
    shell.setPlayerPause = [this](int state) { m_Engine.SetPlayerPause(state); };
    shell.statusBarHiddenInInfo = [] { return PrefersStatusBarHidden(); };
    SetMoviePlayerShell(std::move(shell));
    m_MovieShellInstalled = true;
}

// Camera and movie frames become textures of the interface chosen at launch, in the main display's
// GL context or on its Metal device.
void AppController::SetTextureCacheEnvironment()
{
    CVTextureCacheEnvironment environment;
    environment.renderingAPI = m_RenderingAPI;
    // The surface's own interface code tells which form it is; a record of neither form gives nothing.
    if (VornaDisplaySurfaceBase* surface = m_Engine.GetMainDisplaySurface())
    {
        if (surface->api == kRenderingAPIMetal)
            environment.metalDevice = static_cast<VornaDisplaySurfaceMTL*>(surface)->device;
        else if (IsGLESRenderingAPI(surface->api))
            environment.mainDisplayContext = static_cast<VornaDisplaySurfaceGLES*>(surface)->context;
    }
    SetCVTextureCacheEnvironment(environment);
}

void AppController::CreateViewHierarchyImpl()
{
    m_Views->AssignRoot(m_VornaView.get(),
                        m_Views->CreateRootController(GetScreenState().GetRequestedOrientation()));
}

void AppController::InitEngineNoGraphics(const std::string& bundlePath)
{
    const std::string dataFolder = AppendPathName(bundlePath, "Data");
    const std::string managedFolder = AppendPathName(dataFolder, "Managed");
    if (!m_Engine.ScriptingInitializeRuntime(managedFolder))
        return FailStartup("DORVAN intialization failed");
    if (!m_Engine.PlayerInitEngineNoGraphics(dataFolder, bundlePath))
        return FailStartup("engine intialization failed");
    // The orientations the player settings allow for auto-rotation, before the start orientation.
    if (ScreenManager* screen = GetScreenManager())
        screen->SetDefaultAllowedOrientations();
    RequestDefaultOrientation();
}

// The orientation the player settings start in (auto-rotation without settings), requested through the
// engine's screen manager, which keeps the screen state.
void AppController::RequestDefaultOrientation()
{
    const PlayerSettings* settings = GetPlayerSettings();
    int setting = settings != nullptr ? settings->defaultScreenOrientation : kSettingAutoRotation;
    // A stored code outside 0-4 names no orientation: requesting none would leave the views to ask for a
    // root controller of no orientation, which is the platform's assertion and ends the process.
    if (setting < 0 || setting > kSettingAutoRotation)
    {
        ReportError(FormatToString("The player settings' default screen orientation %d is none of 0-4; the player "
                                   "starts with auto-rotation",
                                   setting)
                        .c_str(),
                    __LINE__);
        setting = kSettingAutoRotation;
    }
    ScreenManager* screen = GetScreenManager();
    if (setting == kSettingAutoRotation)
    {
        if (screen != nullptr)
            screen->RequestOrientation(ScreenState::kAutoRotation);
        else
            GetScreenState().RequestOrientation(ScreenState::kAutoRotation);
    }
    else
    {
        if (screen != nullptr)
            screen->DispatchDefaultOrientation(setting);
        else
            GetScreenState().RequestOrientation(kOrientationOfSetting[setting]);
    }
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
        if (m_DidResignActive)
            PauseFromShell(false);
        SetFocusFromShell(true);
    }
    else if (!m_StartRequested)
    {
        // The start runs on the next turn of the run loop, after this callback has returned.
        m_StartRequested = true;
        m_Loop.Post([this] { StartVorna(); });
    }
    m_DidResignActive = false;
    m_Active = true;
}

void AppController::WillResignActive()
{
    PrintConsole("-> applicationWillResignActive()\n");
    if (m_EngineReady && !m_Exited)
    {
        // A movie's finish sets the player running, so it goes before the resign's own pause: the
        // engine stays paused while the application is inactive.
        StopCurrentMovie();
        SetFocusFromShell(false);
        PauseFromShell(true);
        // Scripts handle the pause in one more frame, which reaches the display.
        RenderLastFrameOnResign();
    }
    m_DidResignActive = true;
    m_Active = false;
}

void AppController::SelectRenderingApi()
{
    if (m_RenderingAPISelected)
        host::HandleAssertionFailure("selectRenderingAPI", __FILE__, __LINE__,
                                     "[VornaAppController selectRenderingApi] called twice");
    m_RenderingAPI = SelectRenderingAPI(gOSVersionFlags, GetTargetIOSGraphics(),
                                        [this](int api) { return m_Engine.CreateRenderingInterface(api); });
    m_RenderingAPISelected = true;
}

int AppController::GetRenderingAPI() const
{
    if (!m_RenderingAPISelected)
        host::HandleAssertionFailure("renderingAPI", __FILE__, __LINE__,
                                     "[VornaAppController renderingAPI] called before [VornaAppController selectRenderingApi]");
    return m_RenderingAPI;
}

void AppController::DidEnterBackground()
{
    PrintConsole("-> applicationDidEnterBackground()\n");
    m_InBackground = true;
}

void AppController::WillEnterForeground()
{
    PrintConsole("-> applicationWillEnterForeground()\n");
    m_InBackground = false;
    if (m_EngineReady && !m_Exited)
        RecreateMainSurfaceIfNeeded();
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
        host::HandleAssertionFailure("startVorna:", __FILE__, __LINE__,
                                     "[VornaAppController startVorna:] called after Vorna has been initialized");
    }
    if (!InitEngineGraphics())
        return;
    m_Engine.UpdateDisplayListInVorna();
    // The engine takes the orientation the splash screen shows.
    if (const host::ViewController* splash = GetSplashScreenController())
        m_Views->UpdateOrientationFromController(*splash);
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
    m_RenderingInited = true;
    CallbackGfxInited();
    // The rendering back end is set up and the main surface made before the engine's graphics start.
    m_Engine.RecreateSurfaceIfNeeded(m_RenderDelegate.get());
    SetTextureCacheEnvironment();
    InstallWebCamCapture();
    m_WebCamCaptureInstalled = true;
    if (!m_Engine.PlayerInitEngineGraphics())
    {
        FailStartup("gfx intialization failed");
        return false;
    }
    StartMotionSensors();
    // Touches that arrived before graphics only filled the working table.
    ResetInputState();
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

// The game's view takes the window from the splash screen. The first frame renders twice: once to fill
// the surfaces without reaching the display, then presented.
void AppController::ShowGameUI()
{
    m_Views->HideSplash();
    if (const host::ViewController* root = m_Views->GetRootViewController())
        m_Views->UpdateOrientationFromController(*root);
    m_VornaView->RecreateGLESSurface();
    m_Views->ShowRootInWindow();
    m_EngineReady = true;
    m_PresentSuppressed = true;
    if (!IsPaused())
        RenderOneFrame(false);
    m_PresentSuppressed = false;
    if (!m_Exited)
        Repaint();
    host::SetViewAnimationsEnabled(true);
}

void AppController::OrientationChanged(int orientation)
{
    if (m_RenderDelegate != nullptr)
        m_RenderDelegate->OnOrientationChange(orientation);
}

// The main view's surface is made anew; once the engine runs, one frame fills it without reaching the
// display.
void AppController::RecreateMainSurface()
{
    if (!m_RenderingInited)
        return;
    m_Engine.RecreateSurface(m_RenderDelegate.get());
    RenderFrameWithoutPresent();
}

void AppController::RecreateMainSurfaceIfNeeded()
{
    if (m_Engine.RecreateSurfaceIfNeeded(m_RenderDelegate.get()))
        RenderFrameWithoutPresent();
}

void AppController::RenderFrameWithoutPresent()
{
    if (!m_EngineReady)
        return;
    m_PresentSuppressed = true;
    RenderOneFrame(false);
    m_PresentSuppressed = false;
}

void AppController::RenderFrameAfterRotation()
{
    if (m_EngineReady && !IsPaused() && !m_Exited)
        RenderOneFrame(false);
}

void AppController::CreateDisplayLink()
{
    m_DisplayLink = std::make_unique<host::DisplayLink>(m_Loop, [this] { RepaintDisplayLink(); });
    m_DisplayLink->SetFrameInterval(DisplayLinkFrameInterval(m_Engine.GetTargetFrameRate()));
}

void AppController::CallbackFramerateChange(int targetFrameRate)
{
    // Unlike the link's creation, a rate of 0 or less means every refresh here.
    if (m_DisplayLink != nullptr)
        m_DisplayLink->SetFrameInterval(targetFrameRate <= 0 ? 1 : std::max(int(60.0 / targetFrameRate), 1));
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
    m_Views->CheckOrientationRequest();
    // The view's own mark (a new size) remakes the surface; otherwise only when the settings changed.
    if (m_VornaView != nullptr && m_VornaView->NeedsRecreate())
        m_VornaView->RecreateGLESSurface();
    else
        RecreateMainSurfaceIfNeeded();
    // A full-screen movie shows through the paused frame.
    if (!IsPaused() || MoviePlayerContext::isPlaying())
        RenderOneFrame(false);
}

void AppController::RenderLastFrameOnResign()
{
    RenderOneFrame(true);
}

void AppController::PlayerLoopUnconditional()
{
    m_Engine.PlayerLoop();
}

// The last frame, at resign, runs the player loop although the player is paused.
void AppController::RenderOneFrame(bool lastFrame)
{
    UpdateMotionInput();
    if (lastFrame)
        PlayerLoopUnconditional();
    else
        PlayerLoopOrQuit();
}

// The frame's scripts see the touches that arrived since the previous frame.
void AppController::UpdateMotionInput()
{
    if (m_Engine.GetPlayerPause() != kPlayerRunning)
        return;
    ReadMotionSamples();
    UpdateTouchesForFrame();
}

// A script that asked to quit ends the process right after its frame. While the engine is paused for a
// full-screen movie, the movie's frame is drawn over the main view and shown instead.
void AppController::PlayerLoopOrQuit()
{
    if (m_Engine.GetPlayerPause() != kPlayerRunning)
    {
        if (MoviePlayerContext::isPlaying() && !m_DidResignActive)
            m_Engine.PresentMovieFrame();
        return;
    }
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
    QueueLocalNotification(notification);
}

void AppController::DidReceiveRemoteNotification(const nlohmann::json& payload)
{
    host::DefaultNotificationCenter().Post(kVornaDidReceiveRemoteNotification, &payload);
    QueueRemoteNotification(payload);
}

void AppController::DidRegisterForRemoteNotifications(const std::string& deviceToken)
{
    const nlohmann::json userInfo = {{"deviceToken", std::vector<uint8_t>(deviceToken.begin(), deviceToken.end())}};
    host::DefaultNotificationCenter().Post(kVornaDidRegisterForRemoteNotificationsWithDeviceToken, &userInfo);
    SetRemoteNotificationDeviceToken(deviceToken);
}

void AppController::DidFailToRegisterForRemoteNotifications(const std::string& localizedDescription)
{
    const nlohmann::json userInfo = {{"error", localizedDescription}};
    host::DefaultNotificationCenter().Post(kVornaDidFailToRegisterForRemoteNotificationsWithError, &userInfo);
    SetRemoteNotificationError(localizedDescription);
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
