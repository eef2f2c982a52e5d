/*
 * Shows banner and interstitial ads over the player's view and pauses the player while an ad
 * covers it. The banner is kept as a subview that is moved below its parent instead of being
 * removed, and each change of layout, visibility or rotation ends in the same layout routine. The
 * interstitial follows a small state shared by all its instances, advanced by the main view's
 * disappearance and return. Ad callbacks arrive through the delegate pointers, so these are
 * cleared before an ad or its wrapper goes away.
 */
#include "Classes/Vorna/AdWrappers.h"

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Vorna/AppController.h"
#include "Classes/Vorna/TouchInput.h"
#include "Classes/Vorna/ViewControllers.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Host/Screens.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Screen/PendingPlatformEvents.h"

namespace
{
constexpr int kAdPausedState = 2;
constexpr int kAdRunningState = 0;
// Goes from 0 to 1 when an ad is asked for, to 2 when the main view has disappeared behind it, and
// back to 0 when that view is about to return.
int gInterstitialPresentation = 0;

// The application delegate turns the screen to what its root view controller allows.
void UpdateOrientationFromRootController()
{
    AppController* application = GetAppController();
    ViewHierarchy* views = application != nullptr ? application->GetViewHierarchy() : nullptr;
    if (views != nullptr && views->GetRootViewController() != nullptr)
        views->UpdateOrientationFromController(*views->GetRootViewController());
}
}  // namespace

VornaADBanner::VornaADBanner(host::View& parent, int layout, int adType, AdPlayerPause pause) : m_Pause(std::move(pause))
{
    m_View = std::make_unique<ads::BannerView>(adType);
    m_View->contentScaleFactor = host::Screens().GetMainScreen().scale;
    m_View->width = parent.width;
    m_View->height = parent.height;
    m_View->autoresizingMask = 18;
    m_View->delegate = this;
    m_BannerLayout = layout;
    m_ShowingBanner = false;
    parent.AddSubview(*m_View);
    LayoutBannerImpl();  // out of sight until shown
    GetTouchInput().SetViewTouchProcessing(m_View.get(), TouchInput::kMainViewCoordinates);
    host::NotificationCenter& center = host::DefaultNotificationCenter();
    // The banner is hidden during a rotation and laid out again afterwards, when the parent may
    // have a new size. It becomes visible again only if it was being shown.
    m_Observers.push_back(center.AddObserver(VornaView::kViewWillRotate, [this](const host::Notification&) { m_View->hidden = true; }));
    m_Observers.push_back(center.AddObserver(VornaView::kViewDidRotate, [this](const host::Notification&) {
        m_View->hidden = !m_ShowingBanner;
        LayoutBannerImpl();
    }));
}

VornaADBanner::~VornaADBanner()
{
    // The observers capture this object and the view points to it as its delegate, so both ties
    // are cut before the members are destroyed.
    for (host::NotificationCenter::ObserverID observer : m_Observers)
        host::DefaultNotificationCenter().RemoveObserver(observer);
    GetTouchInput().ResetViewTouchProcessing(m_View.get());
    m_View->delegate = nullptr;
    m_View->RemoveFromSuperview();
}

void VornaADBanner::LayoutBanner(int layout)
{
    m_BannerLayout = layout;
    LayoutBannerImpl();
}

void VornaADBanner::PositionForUserLayout(float x, float y)
{
    m_UserCenterX = x;
    m_UserCenterY = y;
    LayoutBannerImpl();
}

void VornaADBanner::ShowBanner(bool show)
{
    // Visibility is decided by position: with show false the view stays unhidden, but the layout
    // puts it below the parent's bottom edge.
    m_View->hidden = false;
    m_ShowingBanner = show;
    LayoutBannerImpl();
}

float VornaADBanner::LayoutX(const host::View& parent, float width) const
{
    const float W = parent.width;
    // Only the medium rectangle can be placed sideways; the other types are centred, even with a
    // user layout.
    if (m_View->AdType() != ads::BannerView::kMediumRectangle)
        return W / 2.0f;
    if (m_BannerLayout == -1)
        return m_UserCenterX;
    // Bits 2 and 3 choose the horizontal place. Layout 6 gives 1, the right edge: a width of 300
    // in a parent of 320 has its centre at 170.
    switch ((m_BannerLayout >> 2) & 3)
    {
        case 0:
            return width / 2.0f;
        case 1:
            return W - width / 2.0f;
        case 2:
            return W / 2.0f;
        default:
            return m_UserCenterX;
    }
}

float VornaADBanner::LayoutY(const host::View& parent, float height) const
{
    const float H = parent.height;
    // Tested before any layout, so that a banner not shown is out of sight whatever its position.
    // With a parent height of 480 and a banner height of 50 the centre is 530 and the top edge
    // 505.
    if (!m_ShowingBanner)
        return H + height;
    if (m_BannerLayout == -1)
        return m_UserCenterY;
    // Only the lowest bit counts for ordinary banners, which gives top or bottom; the medium
    // rectangle uses two bits and can also be in the middle. Layout -1 has to be handled earlier,
    // because its lowest bit would read as bottom.
    const int vertical = m_BannerLayout & (m_View->AdType() == ads::BannerView::kMediumRectangle ? 3 : 1);
    switch (vertical)
    {
        case 0:
            return height / 2.0f;
        case 1:
            return H - height / 2.0f;
        case 2:
            return H / 2.0f;
        default:
            return m_UserCenterY;
    }
}

void VornaADBanner::LayoutBannerImpl()
{
    const host::View* parent = m_View->superview;
    if (parent == nullptr)
        return;
    float width = m_View->width, height = m_View->height;
    // The size is settled first because the edge positions depend on it. The current size goes in
    // as the starting value.
    m_View->SizeThatFits(parent->width, parent->height, width, height);
    const float centerX = LayoutX(*parent, width), centerY = LayoutY(*parent, height);
    m_View->width = width;
    m_View->height = height;
    // The layout functions give centres, while the view is placed by its top left corner. A banner
    // of 320 x 50 at the bottom of a 320 x 480 parent has its centre at 160, 455 and its origin at
    // 0, 430.
    m_View->originX = centerX - width / 2.0f;
    m_View->originY = centerY - height / 2.0f;
}

bool VornaADBanner::BannerActionShouldBegin(bool willLeaveApplication)
{
    // The player is paused here only when the action stays inside the application.
    if (!willLeaveApplication && m_Pause.set)
        m_Pause.set(kAdPausedState);
    return true;
}

void VornaADBanner::BannerActionDidFinish()
{
    // The screen is turned back to what the root controller allows before the player runs again.
    UpdateOrientationFromRootController();
    if (m_Pause.set)
        m_Pause.set(kAdRunningState);
    RaiseBannerClickedEvent();
}

void VornaADBanner::BannerDidLoadAd()
{
    RaiseBannerLoadedEvent();
}

void VornaADBanner::BannerDidFailToReceiveAd(const std::string& error)
{
    PrintConsole("ADBannerView error: %s\n", error.c_str());
    // A banner without an ad is moved out of sight, and stays there until ShowBanner is called
    // with true again.
    m_ShowingBanner = false;
    LayoutBannerImpl();
}

VornaInterstitialAd::VornaInterstitialAd(host::ViewController* presenter, bool autoReload, AdPlayerPause pause)
    : m_Presenter(presenter), m_AutoReload(autoReload), m_Pause(std::move(pause))
{
    // The main view's appearance is what tells this object that the ad covers the screen or has
    // gone. The listeners capture this object, so the destructor must stop them.
    MainViewAppearanceListener listener;
    listener.viewDidDisappear = [this] { ViewDidDisappear(); };
    listener.viewWillAppear = [this] { ViewWillAppear(); };
    m_Observers = ObserveMainViewAppearance(listener);
    m_Ad = std::make_unique<ads::InterstitialAd>();
    m_Ad->delegate = this;
}

VornaInterstitialAd::~VornaInterstitialAd()
{
    StopObservingMainViewAppearance(m_Observers);
    if (m_Ad)
        m_Ad->delegate = nullptr;
}

int VornaInterstitialAd::PresentationState()
{
    return gInterstitialPresentation;
}

void VornaInterstitialAd::ResetPresentationStateForTesting()
{
    gInterstitialPresentation = 0;
}

void VornaInterstitialAd::Show()
{
    // Set before the ad is presented, so a disappearance reported during that call is already
    // counted as the ad's.
    gInterstitialPresentation = 1;
    if (m_Ad)
        m_Ad->PresentFromViewController(m_Presenter);
}

void VornaInterstitialAd::ViewDidDisappear()
{
    // The main view can disappear for other reasons; only a disappearance that follows Show pauses
    // the player.
    if (gInterstitialPresentation != 1)
        return;
    if (m_Pause.set)
        m_Pause.set(kAdPausedState);
    gInterstitialPresentation = 2;
}

void VornaInterstitialAd::ViewWillAppear()
{
    // Resumes only after a pause made by ViewDidDisappear, so an ordinary appearance of the main
    // view leaves the player's state alone.
    if (gInterstitialPresentation != 2)
        return;
    if (m_Pause.set)
        m_Pause.set(kAdRunningState);
    gInterstitialPresentation = 0;
}

void VornaInterstitialAd::UnloadAD()
{
    // The delegate is cleared first, so the ad can't call back while it is being destroyed.
    if (m_Ad)
        m_Ad->delegate = nullptr;
    m_Ad.reset();
}

void VornaInterstitialAd::ReloadAD()
{
    UnloadAD();
    m_Ad = std::make_unique<ads::InterstitialAd>();
    m_Ad->delegate = this;
}

bool VornaInterstitialAd::InterstitialActionShouldBegin(bool)
{
    return true;
}

// A failed ad is loaded again whatever the auto-reload setting.
void VornaInterstitialAd::InterstitialDidFail(const std::string& error)
{
    PrintConsole("ADInterstitialAd error: %s\n", error.c_str());
    ReloadAD();
}

void VornaInterstitialAd::InterstitialDidUnload()
{
    UpdateOrientationFromRootController();
    // Without auto-reload no ad is left, and Show presents nothing until ReloadAD makes a new one.
    if (m_AutoReload)
        ReloadAD();
    else
        UnloadAD();
}

void VornaInterstitialAd::InterstitialActionDidFinish()
{
    UpdateOrientationFromRootController();
    if (m_AutoReload)
        ReloadAD();
    else
        UnloadAD();
}

void VornaInterstitialAd::InterstitialDidLoad()
{
    RaiseInterstitialLoadedEvent();
}
