#pragma once

#include "Classes/Vorna/RenderingAPI.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Host/ApplicationLifeCycle.h"
#include "Platform/Host/LocalNotification.h"
#include "Platform/Host/Views.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class RenderPluginDelegate;
class ShellEngine;
class ViewHierarchy;
struct OSVersionFlags;
struct VornaFrameStats;

namespace host
{
class DisplayLink;
class RunLoop;
}

// Whether the player settings' `targetIOSGraphics` (-1 allows all, else the highest code allowed) allows
// a rendering interface code; the first form reads the settings.
bool IsRenderingAPIAllowed(int renderingAPI);
bool IsRenderingAPIAllowed(int renderingAPI, int targetIOSGraphics);
// The first interface that the OS offers, the settings allow and `create` makes, trying Metal, OpenGL ES
// 3 (both from iOS 8) and OpenGL ES 2 in turn; kRenderingAPINone when none is made.
int SelectRenderingAPI(const OSVersionFlags& os, int targetIOSGraphics, const std::function<bool(int)>& create);

// Notification names posted on the default notification center for plug-ins, each with the application
// controller's news as user info.
extern const char* const kVornaDidReceiveLocalNotification;
extern const char* const kVornaDidReceiveRemoteNotification;
extern const char* const kVornaDidRegisterForRemoteNotificationsWithDeviceToken;
extern const char* const kVornaDidFailToRegisterForRemoteNotificationsWithError;
extern const char* const kVornaOnOpenURL;

// What the application was launched for.
struct LaunchOptions
{
    std::optional<host::LocalNotification> localNotification;
    std::optional<nlohmann::json> remoteNotification;   // the payload
};

// What the controller records for scripts of the notifications it receives, also before the engine
// runs: a copy of a local notification, the flat record of a remote payload, the device token and the
// registration error's description ("unknown error" for none).
void QueueLocalNotification(const host::LocalNotification& notification);
void QueueRemoteNotification(const nlohmann::json& userInfo);
void SetRemoteNotificationDeviceToken(const std::string& deviceToken);
void SetRemoteNotificationError(const std::string& localizedDescription);

class AppController;
// The shared application's delegate: the application controller that lives now, null when none does.
AppController* GetAppController();

// Through the shared application's delegate (kRenderingAPINone, false and null without one): the
// rendering interface chosen at launch, whether the player is paused (pause state 2), and the main view,
// the root view and the root view controller for plug-ins.
int VornaSelectedRenderingAPI();
int PlatformGetRenderingAPI();
bool IsPausedForShell();
VornaView* GetMainVornaView();
const host::View* GetRootView();
const host::ViewController* GetRootViewController();

// Ends the process with a code. Start-up failures and a quit request call it; tests give their own,
// which records the code and returns, and the controller then stops where it was.
using ExitFunction = std::function<void(int code)>;

// The application delegate: turns the platform's launch and life-cycle callbacks into the engine's
// start-up, pause, focus and shutdown, and drives frames from a display link. The engine is paused
// exactly while the application is inactive. It owns the window on the main screen, the main view and
// the view hierarchy around it (the splash screen until the game shows). Main thread; all callbacks
// come from the run loop.
class AppController : public host::ApplicationDelegate, private VornaViewDelegate
{
public:
    AppController(ShellEngine& engine, host::RunLoop& loop, ExitFunction exitProcess);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Starts the managed runtime and the engine without graphics from the bundle folder and chooses
    // the rendering interface. Graphics, the first level and frames wait for the first activation.
    // Answers true (YES), whatever happened.
    bool DidFinishLaunching(const std::string& bundlePath, const LaunchOptions& options = LaunchOptions());
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void DidReceiveMemoryWarning() override;
    void WillTerminate() override;

    // Notifications and opened URLs are posted to plug-ins and recorded for scripts, also before the
    // engine runs. The user info of the posts: the local notification's own user info, the remote
    // payload, {"deviceToken": the token's bytes as an array of numbers}, {"error": the description}
    // and, for a URL, those of "url", "sourceApplication" and "annotation" that are given.
    void DidReceiveLocalNotification(const host::LocalNotification& notification);
    void DidReceiveRemoteNotification(const nlohmann::json& payload);
    void DidRegisterForRemoteNotifications(const std::string& deviceToken);
    void DidFailToRegisterForRemoteNotifications(const std::string& localizedDescription);
    bool OpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                 const std::optional<nlohmann::json>& annotation);

    // Called by the graphics device at the end of its present.
    void PresentFrameToDisplay();
    // The engine's target frame rate changed.
    void CallbackFramerateChange(int targetFrameRate);

    bool IsEngineReady() const { return m_EngineReady; }
    // The application's state as the platform reports it: 0 active, 1 inactive (before the first
    // activation and after a resign), 2 in the background.
    int GetApplicationState() const { return m_Active ? 0 : m_InBackground ? 2 : 1; }
    // Chooses the rendering interface, once; a second choice is an assertion failure.
    void SelectRenderingApi();
    // The chosen interface's code; asked before the choice, an assertion failure.
    int GetRenderingAPI() const;
    bool HasSelectedRenderingAPI() const { return m_RenderingAPISelected; }
    bool IsPaused() const;
    // Null until the first start.
    const host::DisplayLink* GetDisplayLink() const { return m_DisplayLink.get(); }
    // The render plug-in delegate that ShouldAttachRenderDelegate attached; null for none.
    RenderPluginDelegate* GetRenderDelegate() const { return m_RenderDelegate.get(); }

    // application:supportedInterfaceOrientationsForWindow: all four orientations, whatever the window.
    int SupportedInterfaceOrientationsForWindow(const host::Window&) const;

    // The window on the main screen (points), and from the launch on the main view and its hierarchy.
    host::Window& GetWindow() { return m_Window; }
    VornaView* GetVornaView() const { return m_VornaView.get(); }
    ViewHierarchy* GetViewHierarchy() const { return m_Views.get(); }

protected:
    // Called last in the launch; subclasses may override it.
    virtual void PreStartVorna() {}
    // Every frame that the graphics device presents, with its statistics: presents the displays unless
    // presents are suppressed or the application is inactive. Subclasses that override it call it.
    virtual void CallbackPresent(const VornaFrameStats& stats);
    // Called once the graphics device exists; subclasses attach a render delegate here (none by default).
    virtual void ShouldAttachRenderDelegate() {}
    void AttachRenderDelegate(std::unique_ptr<RenderPluginDelegate> delegate);
    // Assigns the root view and its controller; by default the main view under the controller for the
    // requested orientation. Subclasses may override it.
    virtual void CreateViewHierarchyImpl();

private:
    void InitEngineNoGraphics(const std::string& bundlePath);
    void InstallMoviePlayerShell();
    void SetTextureCacheEnvironment();
    void RequestDefaultOrientation();
    void InitVornaView();
    void CreateViewHierarchy();
    void OrientationChanged(int orientation) override;
    void RecreateMainSurface() override;
    void RenderFrameAfterRotation() override;
    void StartVorna();
    bool InitEngineGraphics();
    void CallbackGfxInited();
    void ShowGameUI();
    void CreateDisplayLink();
    void RepaintDisplayLink();
    void Repaint();
    void RenderOneFrame(bool lastFrame);
    // The main surface made anew when the settings ask for it; once the engine runs, one frame then fills
    // it without reaching the display.
    void RecreateMainSurfaceIfNeeded();
    void RenderFrameWithoutPresent();
    // The frame at resign: the player loop runs although the player is paused, and is presented.
    void RenderLastFrameOnResign();
    void PlayerLoopUnconditional();
    void UpdateMotionInput();
    void PlayerLoopOrQuit();
    void PauseFromShell(bool paused);
    void SetFocusFromShell(bool focused);
    void ShutdownEngine();
    // Prints the start-up failure and ends the process with code 1.
    void FailStartup(const char* what);

    ShellEngine& m_Engine;
    host::RunLoop& m_Loop;
    ExitFunction m_ExitProcess;
    std::unique_ptr<host::DisplayLink> m_DisplayLink;
    std::unique_ptr<RenderPluginDelegate> m_RenderDelegate;
    host::Window m_Window;
    std::unique_ptr<VornaView> m_VornaView;
    std::unique_ptr<ViewHierarchy> m_Views;
    // The keyboard that the launch made, which goes with the controller.
    bool m_OwnsKeyboard = false;
    bool m_MovieShellInstalled = false;
    bool m_WebCamCaptureInstalled = false;
    bool m_RenderingInited = false;
    int m_RenderingAPI = kRenderingAPINone;
    bool m_RenderingAPISelected = false;
    bool m_EngineReady = false;
    bool m_StartRequested = false;
    bool m_DidResignActive = false;
    bool m_Active = false;
    bool m_InBackground = false;
    bool m_PresentSuppressed = false;
    bool m_Exited = false;
    // The screen manager asks this controller's window to re-evaluate its rotation.
    std::unique_ptr<ScopedInstall<void()>> m_AllowedOrientationsInstall;
};
