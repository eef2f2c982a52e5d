#pragma once

// The platform's advertising views as the shell uses them: a banner view (a standard banner or a medium
// rectangle) that sits in the view tree and loads ads by itself, and a full-screen interstitial ad that a
// view controller presents. Linux has no ad network: ads arrive, fail, are tapped and finish only when
// tests say so (the ...ForTesting hooks). Everything runs on the main thread.

#include "Platform/Host/Views.h"

#include <string>
#include <vector>

namespace ads
{
class BannerDelegate
{
public:
    virtual ~BannerDelegate() = default;
    // The player tapped the ad. Answer whether its action may run; `willLeaveApplication` says the action
    // leaves the application instead of covering it.
    virtual bool BannerActionShouldBegin(bool willLeaveApplication) = 0;
    virtual void BannerActionDidFinish() = 0;
    virtual void BannerDidLoadAd() = 0;
    virtual void BannerDidFailToReceiveAd(const std::string& error) = 0;
};

class BannerView : public host::View
{
public:
    static constexpr int kStandardBanner = 0;
    static constexpr int kMediumRectangle = 1;

    // A standard banner where the ad type is not one the platform knows.
    explicit BannerView(int adType = kStandardBanner);
    ~BannerView();

    int AdType() const { return m_AdType; }
    // A standard banner spans the parent's width, 50 points high (32 in a landscape parent); a medium
    // rectangle is 300 x 250.
    void SizeThatFits(float parentWidth, float parentHeight, float& width, float& height) const;

    BannerDelegate* delegate = nullptr;

    // Test hooks: an ad arrives or fails; the player taps the ad (false when the delegate refused its
    // action) and the action ends.
    void LoadAdForTesting();
    void FailForTesting(const std::string& error);
    bool TapForTesting(bool willLeaveApplication);
    void FinishActionForTesting();
    static std::vector<BannerView*> LiveBannersForTesting();

private:
    int m_AdType;
};

class InterstitialDelegate
{
public:
    virtual ~InterstitialDelegate() = default;
    virtual bool InterstitialActionShouldBegin(bool willLeaveApplication) = 0;
    virtual void InterstitialDidFail(const std::string& error) = 0;
    virtual void InterstitialDidUnload() = 0;
    virtual void InterstitialActionDidFinish() = 0;
    virtual void InterstitialDidLoad() = 0;
};

class InterstitialAd
{
public:
    InterstitialAd();
    ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    // Covers the controller's view with the ad. The controller's view disappears and reappears around
    // it through the presenting code, not here.
    void PresentFromViewController(host::ViewController* controller);
    host::ViewController* PresentingController() const { return m_Presenter; }

    InterstitialDelegate* delegate = nullptr;

    // Test hooks: the ad arrives, fails, expires, or the player finishes with it.
    void LoadForTesting();
    void FailForTesting(const std::string& error);
    void UnloadForTesting();
    void FinishActionForTesting();
    static std::vector<InterstitialAd*> LiveInterstitialsForTesting();

private:
    host::ViewController* m_Presenter = nullptr;
};
}  // namespace ads
