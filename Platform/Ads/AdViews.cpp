/*
 * Simulates banner and interstitial ads without a network: each object enters a list of live
 * objects when constructed and leaves it when destroyed, so tests can find the ads the shell made.
 * The test hooks then play the network's and the player's part by calling the object's delegate,
 * and do nothing towards it when none is set. The lists hold plain pointers and own nothing.
 */
#include "Platform/Ads/AdViews.h"

#include <algorithm>

namespace ads
{
namespace
{
std::vector<BannerView*>& LiveBanners()
{
    static std::vector<BannerView*> banners;
    return banners;
}

std::vector<InterstitialAd*>& LiveInterstitials()
{
    static std::vector<InterstitialAd*> interstitials;
    return interstitials;
}

// Closes the gap left by the removed pointer and keeps the others in creation order; an item that
// is not listed changes nothing.
template<class T>
void Forget(std::vector<T*>& live, T* item)
{
    live.erase(std::remove(live.begin(), live.end(), item), live.end());
}
}  // namespace

BannerView::BannerView(int adType) : m_AdType(adType == kMediumRectangle ? kMediumRectangle : kStandardBanner)
{
    kind = "AdBannerView";
    handlesTouches = true;
    LiveBanners().push_back(this);
}

BannerView::~BannerView()
{
    Forget(LiveBanners(), this);
}

// The parent's shape decides the banner's height: 480 x 320 gives 480 x 32, and 320 x 480 gives
// 320 x 50. A square parent counts as portrait.
void BannerView::SizeThatFits(float parentWidth, float parentHeight, float& width, float& height) const
{
    if (m_AdType == kMediumRectangle)
    {
        width = 300.0f;
        height = 250.0f;
        return;
    }
    width = parentWidth;
    height = parentWidth > parentHeight ? 32.0f : 50.0f;
}

void BannerView::LoadAdForTesting()
{
    if (delegate != nullptr)
        delegate->BannerDidLoadAd();
}

void BannerView::FailForTesting(const std::string& error)
{
    if (delegate != nullptr)
        delegate->BannerDidFailToReceiveAd(error);
}

// Without a delegate the tap counts as refused.
bool BannerView::TapForTesting(bool willLeaveApplication)
{
    return delegate != nullptr && delegate->BannerActionShouldBegin(willLeaveApplication);
}

void BannerView::FinishActionForTesting()
{
    if (delegate != nullptr)
        delegate->BannerActionDidFinish();
}

std::vector<BannerView*> BannerView::LiveBannersForTesting()
{
    return LiveBanners();
}

InterstitialAd::InterstitialAd()
{
    LiveInterstitials().push_back(this);
}

InterstitialAd::~InterstitialAd()
{
    Forget(LiveInterstitials(), this);
}

void InterstitialAd::PresentFromViewController(host::ViewController* controller)
{
    m_Presenter = controller;
}

void InterstitialAd::LoadForTesting()
{
    if (delegate != nullptr)
        delegate->InterstitialDidLoad();
}

void InterstitialAd::FailForTesting(const std::string& error)
{
    if (delegate != nullptr)
        delegate->InterstitialDidFail(error);
}

void InterstitialAd::UnloadForTesting()
{
    if (delegate != nullptr)
        delegate->InterstitialDidUnload();
}

void InterstitialAd::FinishActionForTesting()
{
    // Cleared before the delegate hears of it, so a delegate that presents the ad again from this
    // call keeps its new presenter.
    m_Presenter = nullptr;
    if (delegate != nullptr)
        delegate->InterstitialActionDidFinish();
}

std::vector<InterstitialAd*> InterstitialAd::LiveInterstitialsForTesting()
{
    return LiveInterstitials();
}
}  // namespace ads
