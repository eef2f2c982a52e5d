#pragma once

#include <functional>
#include <memory>

class VornaView;

namespace host
{
struct DeviceProfile;
struct View;
struct ViewController;
struct Window;
}

// The root view controller around the main view, chosen by the orientation that the engine requests:
// one controller per fixed orientation, or an auto-rotating one whose answers follow the engine's
// allowed orientations. Engine orientation codes: 1 portrait, 2 portrait upside down, 3 landscape
// left, 4 landscape right, 5 auto-rotation (a request only). Main thread.

enum class RootControllerKind
{
    kNone,
    kAutorotating,
    kPortraitOnly,
    kPortraitUpsideDownOnly,
    kLandscapeLeftOnly,
    kLandscapeRightOnly
};

// The controller's class name ("VornaDefaultViewController", "VornaPortraitOnlyViewController", ...).
const char* RootControllerClassName(RootControllerKind kind);

// The interface-orientation mask a controller supports (portrait 2, upside down 4, landscape left 8,
// landscape right 16). The auto-rotating one answers from the requested orientation and, for
// auto-rotation, the engine's allowed orientations (bits 1, 2, 4, 8 for codes 1-4).
int SupportedInterfaceOrientations(RootControllerKind kind, int requestedOrientation, int allowedMask);

// Status-bar answers from the bundle's information dictionary, read at the first question and kept:
// hidden unless "UIStatusBarHidden" says otherwise; style 1 for the two black styles, else 0.
bool PrefersStatusBarHidden();
int PreferredStatusBarStyle();

// The application's answer for any window: all four orientations (portrait 2 | upside down 4 |
// landscape 8 | 16).
constexpr int kApplicationSupportedInterfaceOrientations = 30;

// Whether `bit` (1, 2, 4, 8 for orientation codes 1-4) is set in the engine screen manager's
// allowed-orientation mask; false without a screen manager.
bool IsOrientationEnabled(int bit);

// Asks the platform to turn the interface to the device's orientation when the root controller now
// allows it; the screen manager calls it after changing the allowed orientations. Nothing happens
// before the application controller has a window.
void AttemptRotationToDeviceOrientation();
// The main view's content orientation (engine code); 1 while there is no main view.
int VornaCurrentOrientation();

// The window's view hierarchy around the main view: the root view and its controller, the splash
// screen until the game shows, and the orientation steps that scripts and the platform drive. New root
// controllers follow the requested orientation of the screen state. While the root view is in the
// window, each change of root controller posts the main view's disappearance and appearance news
// (kVornaMainViewWillAppear and the rest) for plug-ins.
class ViewHierarchy
{
public:
    ViewHierarchy(const host::DeviceProfile& device, host::Window& window, VornaView& mainView);
    ~ViewHierarchy();
    ViewHierarchy(const ViewHierarchy&) = delete;
    ViewHierarchy& operator=(const ViewHierarchy&) = delete;

    // Below system 8.0, or for auto-rotation, the auto-rotating controller; else the orientation's own.
    RootControllerKind CreateRootController(int requestedOrientation) const;
    // The orientation's own controller; kNone (reported) for a code outside 1-4, and below system 8.0.
    RootControllerKind CreateControllerForOrientation(int orientation) const;

    // createViewHierarchyImpl's default: the main view is the root view, under the controller for the
    // requested orientation.
    void AssignRoot(host::View* rootView, RootControllerKind controller);
    // At launch, after AssignRoot: the window shows, with the splash screen and the loading indicator
    // (the style is the bundle's "Vorna_LoadingActivityIndicatorStyle", none when absent).
    void CreateViewHierarchy();
    // The views' side of showing the game: the indicator and the splash go, and the root view and its
    // controller take the window.
    void HideSplash();
    void ShowRootInWindow();
    // Takes the splash screen and the indicator down.
    void ReleaseViewHierarchy();

    // At the start of every repaint: applies the orientation that scripts requested (the screen
    // state's). A request outside 1-5 is no request.
    void CheckOrientationRequest();
    // Forces the content and the interface into `orientation`. Once the engine is ready, the graphics
    // device first finishes its rendering (through the hook below).
    void OrientVorna(int orientation);
    // Waits for the graphics device to finish all rendering, when the engine is ready; called before a
    // forced rotation.
    void SetFinishRendering(std::function<void()> finishRendering) { m_FinishRendering = std::move(finishRendering); }
    // The engine takes the interface orientation of `controller` (the splash screen's at the start).
    void UpdateOrientationFromController(const host::ViewController& controller);

    // The platform's rotation callbacks. View animations are on during the turn only when the player
    // setting useOSAutorotation is set, and on again after it.
    void WillRotateToInterfaceOrientation(int interfaceOrientation);
    void DidRotateFromInterfaceOrientation();
    // The platform re-evaluates the rotation (AttemptRotationToDeviceOrientation) for this window.
    bool AttemptRotationToDeviceOrientation();

    RootControllerKind GetRootController() const { return m_RootKind; }
    const host::ViewController* GetRootViewController() const { return m_RootController.get(); }
    const host::View* GetRootView() const { return m_RootView; }
    int GetContentOrientation() const;
    int GetStatusBarOrientation() const { return m_StatusBarOrientation; }
    bool IsAutorotating() const { return m_Autorotating; }
    // How many times the root controller was replaced.
    int GetTransitionCount() const { return m_Transitions; }

private:
    std::unique_ptr<host::ViewController> MakeController(RootControllerKind kind);
    void TransitionTo(RootControllerKind controller);
    void OnForcedOrientation(int orientation);

    bool m_SystemBelow8;
    host::Window& m_Window;
    VornaView& m_MainView;
    host::View* m_RootView = nullptr;
    RootControllerKind m_RootKind = RootControllerKind::kNone;
    std::unique_ptr<host::ViewController> m_RootController;
    bool m_ShownInWindow = false;
    int m_StatusBarOrientation = 1;
    bool m_Autorotating = false;
    int m_Transitions = 0;
    std::function<void()> m_FinishRendering;
};
