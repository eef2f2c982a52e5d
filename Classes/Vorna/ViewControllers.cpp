/*
 * Keeps the root controller, the window's size and the main view's content orientation in step
 * when scripts or the platform ask for a turn. A forced turn runs from CheckOrientationRequest
 * through OrientVorna and OnForcedOrientation to TransitionTo, which replaces the controller; a
 * platform turn comes in through the two rotation callbacks and keeps the controller that is
 * there. Both lay out the main view and then call its DidRotate, in that order, because the layout
 * decides whether the surface must be made again. AssignRoot must come before CreateViewHierarchy,
 * and ShowRootInWindow puts the root view into the window later.
 */
#include "Classes/Vorna/ViewControllers.h"

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Vorna/AppController.h"
#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/OrientationSupport.h"
#include "Classes/Vorna/SplashScreen.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/HostServices.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/Screens.h"
#include "Platform/Host/SystemKeyboard.h"
#include "Platform/Host/Views.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"
#include "Runtime/Screen/ScreenState.h"

#include <algorithm>

namespace
{
const int kAutoRotation = 5;
// Flexible width and height.
const int kFlexibleSize = 18;

// Interface masks of the engine codes 1-4.
int InterfaceMask(int orientation)
{
    // Code n gives the bit 1 << n, so 3 gives 8; a code outside 1-4 counts as portrait.
    switch (orientation)
    {
        case 2: return 4;
        case 3: return 8;
        case 4: return 16;
        default: return 2;
    }
}

struct StatusBarAnswers
{
    // Stays true when the dictionary has no such key.
    bool hidden = true;
    int style = 0;
};

const StatusBarAnswers& StatusBar()
{
    static const StatusBarAnswers answers = [] {
        StatusBarAnswers read;
        if (const auto hidden = host::GetInfoDictionaryString("UIStatusBarHidden"))
            read.hidden = *hidden != "NO" && *hidden != "false" && *hidden != "0";
        const auto style = host::GetInfoDictionaryString("UIStatusBarStyle");
        // An absent style is an empty optional, which equals neither name, so the style is 0.
        read.style = style == "UIStatusBarStyleBlackOpaque" || style == "UIStatusBarStyleBlackTranslucent" ? 1 : 0;
        return read;
    }();
    return answers;
}

// The window turns with the interface (on this host the screen is the window, which a person turns to
// the game's orientation), the system keyboard with it, and the controller's view fills it.
void TurnWindowTo(host::Window& window, host::View& view, int interfaceOrientation)
{
    if (window.width <= 0.0f || window.height <= 0.0f)
        return;
    const bool landscape = interfaceOrientation == 3 || interfaceOrientation == 4;
    // Sorting the sides makes the result independent of how the window lies now: 320 by 480 turned
    // to 3 becomes 480 by 320, and a turn to 4 after that changes nothing.
    const float shortSide = std::min(window.width, window.height);
    const float longSide = std::max(window.width, window.height);
    window.width = landscape ? longSide : shortSide;
    window.height = landscape ? shortSide : longSide;
    host::GetSystemKeyboard().SetScreenSize(window.width, window.height);
    view.originX = view.originY = 0.0f;
    view.width = window.width;
    view.height = window.height;
}

void PostMainViewNotification(const char* name)
{
    host::DefaultNotificationCenter().Post(name);
}
}

const char* RootControllerClassName(RootControllerKind kind)
{
    switch (kind)
    {
        case RootControllerKind::kAutorotating: return "VornaDefaultViewController";
        case RootControllerKind::kPortraitOnly: return "VornaPortraitOnlyViewController";
        case RootControllerKind::kPortraitUpsideDownOnly: return "VornaPortraitUpsideDownOnlyViewController";
        case RootControllerKind::kLandscapeLeftOnly: return "VornaLandscapeLeftOnlyViewController";
        case RootControllerKind::kLandscapeRightOnly: return "VornaLandscapeRightOnlyViewController";
        default: return "";
    }
}

int SupportedInterfaceOrientations(RootControllerKind kind, int requestedOrientation, int allowedMask)
{
    switch (kind)
    {
        case RootControllerKind::kPortraitOnly: return 2;
        case RootControllerKind::kPortraitUpsideDownOnly: return 4;
        case RootControllerKind::kLandscapeLeftOnly: return 8;
        case RootControllerKind::kLandscapeRightOnly: return 16;
        default: break;
    }
    // For the auto-rotating kind, a fixed request narrows the answer to that one orientation,
    // whatever the engine allows.
    if (requestedOrientation != kAutoRotation)
        return InterfaceMask(requestedOrientation);
    int mask = 0;
    // An allowed mask of 5 holds the bits of codes 1 and 3, which gives 2 | 8 = 10; an empty mask
    // gives 0.
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        if ((allowedMask & (1 << (orientation - 1))) != 0)
            mask |= InterfaceMask(orientation);
    }
    return mask;
}

bool PrefersStatusBarHidden()
{
    return StatusBar().hidden;
}

int PreferredStatusBarStyle()
{
    return StatusBar().style;
}

ViewHierarchy::ViewHierarchy(const host::DeviceProfile& device, host::Window& window, VornaView& mainView)
    : m_SystemBelow8(host::CompareVersionStrings(device.systemVersion, "8.0") < 0),
      m_Window(window),
      m_MainView(mainView)
{
}

ViewHierarchy::~ViewHierarchy()
{
    // The window holds a plain pointer to the controller that this object owns, so it is cleared
    // before the controller goes; a root controller set by someone else stays.
    if (m_Window.rootViewController == m_RootController.get())
        m_Window.rootViewController = nullptr;
}

RootControllerKind ViewHierarchy::CreateRootController(int requestedOrientation) const
{
    if (m_SystemBelow8 || requestedOrientation == kAutoRotation)
        return RootControllerKind::kAutorotating;
    return CreateControllerForOrientation(requestedOrientation);
}

RootControllerKind ViewHierarchy::CreateControllerForOrientation(int orientation) const
{
    // CreateRootController has already answered for such systems, so this check matters to direct
    // callers.
    if (m_SystemBelow8)
        return RootControllerKind::kNone;
    switch (orientation)
    {
        case 1: return RootControllerKind::kPortraitOnly;
        case 2: return RootControllerKind::kPortraitUpsideDownOnly;
        case 3: return RootControllerKind::kLandscapeLeftOnly;
        case 4: return RootControllerKind::kLandscapeRightOnly;
        default:
            host::HandleAssertionFailure("createVornaViewControllerForOrientation:", __FILE__, __LINE__,
                                         "bad ScreenOrientation provided");
    }
}

// A fixed controller is laid out for its orientation; the auto-rotating one for the content's.
// Every controller answers the platform's rotation questions; the hierarchy outlives its controllers.
std::unique_ptr<host::ViewController> ViewHierarchy::MakeController(RootControllerKind kind)
{
    if (kind == RootControllerKind::kNone)
        return nullptr;
    auto controller = std::make_unique<host::ViewController>();
    controller->kind = RootControllerClassName(kind);
    // Evaluated at each question, so a later change of the request or of the allowed orientations
    // counts without a new controller.
    controller->supportedInterfaceOrientations = [kind] {
        int allowed = 0;
        for (int bit : {1, 2, 4, 8})
            allowed |= IsOrientationEnabled(bit) ? bit : 0;
        return SupportedInterfaceOrientations(kind, GetScreenState().GetRequestedOrientation(), allowed);
    };
    controller->willRotate = [this](int orientation) { WillRotateToInterfaceOrientation(orientation); };
    controller->didRotate = [this] { DidRotateFromInterfaceOrientation(); };
    switch (kind)
    {
        case RootControllerKind::kPortraitOnly: controller->interfaceOrientation = 1; break;
        case RootControllerKind::kPortraitUpsideDownOnly: controller->interfaceOrientation = 2; break;
        case RootControllerKind::kLandscapeLeftOnly: controller->interfaceOrientation = 3; break;
        case RootControllerKind::kLandscapeRightOnly: controller->interfaceOrientation = 4; break;
        default:
            // Starts where the content is, so switching to auto-rotation leaves the picture as it
            // stands until the platform turns it.
            controller->interfaceOrientation = ScreenOrientationToInterface(m_MainView.ContentOrientation());
            break;
    }
    return controller;
}

void ViewHierarchy::AssignRoot(host::View* rootView, RootControllerKind controller)
{
    // The view is not owned here and must stay alive while the hierarchy uses it; the window is
    // not touched yet.
    m_RootView = rootView;
    m_RootKind = controller;
    m_RootController = MakeController(controller);
}

void ViewHierarchy::CreateViewHierarchy()
{
    if (m_RootView == nullptr)
        host::HandleAssertionFailure("createViewHierarchy", __FILE__, __LINE__,
                                     "createViewHierarchyImpl must assign _rootView");
    if (m_RootController == nullptr)
        host::HandleAssertionFailure("createViewHierarchy", __FILE__, __LINE__,
                                     "createViewHierarchyImpl must assign _rootController");
    if (m_RootView != nullptr)
    {
        m_RootView->contentScaleFactor = host::Screens().GetMainScreen().scale;
        m_RootView->autoresizingMask = kFlexibleSize;
        if (m_RootController != nullptr)
            m_RootController->view = m_RootView;
    }
    m_Window.MakeKeyAndVisible();
    // DidRotateFromInterfaceOrientation turns them on again after a platform rotation.
    host::SetViewAnimationsEnabled(false);
    PresentSplashScreen(m_Window);
    if (SplashScreen* splash = GetSplashScreen())
    {
        const auto style = host::GetInfoDictionaryInteger("Vorna_LoadingActivityIndicatorStyle");
        StartLoadingIndicator(*splash, style.has_value() ? static_cast<int>(*style) : -1);
    }
}

void ViewHierarchy::HideSplash()
{
    // The indicator was started on the splash screen, so it stops while that is still up.
    StopLoadingIndicator();
    DismissSplashScreen();
}

void ViewHierarchy::ShowRootInWindow()
{
    if (m_RootView == nullptr)
        return;
    PostMainViewNotification(kVornaMainViewWillAppear);
    m_Window.AddSubview(*m_RootView);
    m_Window.rootViewController = m_RootController.get();
    m_Window.BringSubviewToFront(*m_RootView);
    m_ShownInWindow = true;
    PostMainViewNotification(kVornaMainViewDidAppear);
}

void ViewHierarchy::ReleaseViewHierarchy()
{
    // The root view and its controller stay in place; the destructor detaches the controller from
    // the window.
    HideSplash();
}

// The old controller gives up its view first.
void ViewHierarchy::TransitionTo(RootControllerKind kind)
{
    // Built while the old controller still exists, so the view can pass from one to the other
    // without belonging to both.
    std::unique_ptr<host::ViewController> controller = MakeController(kind);
    if (m_ShownInWindow)
        PostMainViewNotification(kVornaMainViewWillDisappear);
    if (m_RootController != nullptr)
        m_RootController->view = nullptr;
    if (controller != nullptr)
        controller->view = m_RootView;
    if (m_ShownInWindow)
    {
        PostMainViewNotification(kVornaMainViewDidDisappear);
        PostMainViewNotification(kVornaMainViewWillAppear);
    }
    // The move destroys the old controller, so the window's pointer to it has to be replaced
    // before anything reads it.
    m_RootController = std::move(controller);
    m_RootKind = kind;
    m_Window.rootViewController = m_RootController.get();
    // The window takes the new controller's shape before the layout: when the main view is the
    // root view, LayoutSubviews finds the changed size and marks the surface for recreation.
    if (m_RootView != nullptr && m_RootController != nullptr)
        TurnWindowTo(m_Window, *m_RootView, m_RootController->interfaceOrientation);
    m_MainView.LayoutSubviews();
    ++m_Transitions;
    if (m_ShownInWindow)
        PostMainViewNotification(kVornaMainViewDidAppear);
}

int ViewHierarchy::GetContentOrientation() const
{
    return m_MainView.ContentOrientation();
}

void ViewHierarchy::CheckOrientationRequest()
{
    const int requestedOrientation = GetScreenState().GetRequestedOrientation();
    if (requestedOrientation < 1 || requestedOrientation > kAutoRotation)
        return;
    if (requestedOrientation == kAutoRotation)
    {
        // The flag keeps later repaints from replacing the controller again while the request
        // stays at 5; a fixed request clears it, so a return to 5 makes a new controller.
        if (!m_Autorotating)
        {
            TransitionTo(CreateRootController(requestedOrientation));
            AttemptRotationToDeviceOrientation();
        }
        m_Autorotating = true;
        return;
    }
    // When the content already has the requested orientation, the controller is not replaced.
    // Going from auto-rotation to code 3 with the content at 3 keeps the auto-rotating controller,
    // whose mask is then 8 because the request is no longer 5.
    if (requestedOrientation != m_MainView.ContentOrientation())
        OrientVorna(requestedOrientation);
    m_Autorotating = false;
}

void ViewHierarchy::OrientVorna(int orientation)
{
    // Rendering has to be over before the turn, since DidRotate may have the main surface made
    // again.
    if (m_FinishRendering)
        m_FinishRendering();
    KeyboardDelegate::StartReorientation();
    OnForcedOrientation(orientation);
    m_StatusBarOrientation = ScreenOrientationToInterface(orientation);
    KeyboardDelegate::FinishReorientation();
}

void ViewHierarchy::OnForcedOrientation(int orientation)
{
    // The content orientation is set first, because an auto-rotating controller takes its layout
    // from it. The controller's kind follows the screen state's request, not `orientation`: with a
    // request of 5, a turn to 3 gives an auto-rotating controller laid out for 3.
    m_MainView.WillRotateTo(orientation);
    TransitionTo(CreateRootController(GetScreenState().GetRequestedOrientation()));
    m_MainView.DidRotate();
}

void ViewHierarchy::UpdateOrientationFromController(const host::ViewController& controller)
{
    const int orientation = InterfaceOrientationToScreen(controller.interfaceOrientation, nullptr);
    // OrientVorna reports the same orientation again through WillRotateTo, so the delegate hears
    // it twice and must accept the repeat.
    if (VornaViewDelegate* delegate = m_MainView.GetDelegate())
        delegate->OrientationChanged(orientation);
    OrientVorna(orientation);
}

void ViewHierarchy::WillRotateToInterfaceOrientation(int interfaceOrientation)
{
    host::SetViewAnimationsEnabled(GetUseOSAutorotation());
    // The content orientation changes here while the window still has its old size; the sizes
    // follow in DidRotateFromInterfaceOrientation.
    m_MainView.WillRotateTo(InterfaceOrientationToScreen(interfaceOrientation, nullptr));
    KeyboardDelegate::StartReorientation();
}

void ViewHierarchy::DidRotateFromInterfaceOrientation()
{
    // The controller's view (the root view) is laid out for the new interface orientation.
    if (m_RootView != nullptr && m_RootController != nullptr)
        TurnWindowTo(m_Window, *m_RootView, m_RootController->interfaceOrientation);
    m_MainView.LayoutSubviews();
    m_MainView.DidRotate();
    host::SetViewAnimationsEnabled(true);
    KeyboardDelegate::FinishReorientation();
}

bool ViewHierarchy::AttemptRotationToDeviceOrientation()
{
    // The mask passed is the application's, with all four orientations; the controller's narrower
    // answer stays in its own supportedInterfaceOrientations.
    return host::RotateToDeviceOrientation(m_Window, kApplicationSupportedInterfaceOrientations);
}

bool IsOrientationEnabled(int bit)
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && (static_cast<int>(screen->GetAllowedOrientations()) & bit) != 0;
}

void AttemptRotationToDeviceOrientation()
{
    if (AppController* controller = GetAppController())
    {
        // Without a hierarchy the window is turned directly, with the mask that the application
        // controller answers for it.
        if (ViewHierarchy* views = controller->GetViewHierarchy())
            views->AttemptRotationToDeviceOrientation();
        else
            host::RotateToDeviceOrientation(controller->GetWindow(),
                                            controller->SupportedInterfaceOrientationsForWindow(controller->GetWindow()));
    }
}

int VornaCurrentOrientation()
{
    // Portrait covers both gaps: no application controller, and a controller that has no main view
    // yet.
    const AppController* controller = GetAppController();
    const VornaView* view = controller != nullptr ? controller->GetVornaView() : nullptr;
    return view != nullptr ? view->ContentOrientation() : 1;
}
