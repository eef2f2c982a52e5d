#pragma once

// The shell's wrappers of the platform's ads. VornaADBanner places a banner view (a standard banner or a
// medium rectangle) over a parent view, keeps it laid out through rotations and moves it below the parent
// while no ad shows. VornaInterstitialAd holds a full-screen ad, presents it, pauses the player while it
// covers the game and loads a new one when it is done. Their events reach scripts as pending platform
// events (banner clicked, banner loaded, interstitial loaded). Main thread.

#include "Platform/Ads/AdViews.h"
#include "Platform/Host/NotificationCenter.h"

#include <functional>
#include <memory>
#include <vector>

// The player's pause setter as the ads need it (0 running, 2 paused): an ad's action pauses the player and
// its end sets it running.
struct AdPlayerPause
{
    std::function<void(int)> set;
};

class VornaADBanner : public ads::BannerDelegate
{
public:
    // Layout -1 is manual (the centre given by PositionForUserLayout); otherwise bits 0-1 place the banner
    // vertically (0 top, 1 bottom, 2 centre, 3 the user centre) and bits 2-3 horizontally (0 left, 1 right,
    // 2 centre, 3 the user centre). A standard banner uses bit 0 only and is always centred horizontally.
    VornaADBanner(host::View& parent, int layout, int adType, AdPlayerPause pause);
    ~VornaADBanner() override;
    VornaADBanner(const VornaADBanner&) = delete;
    VornaADBanner& operator=(const VornaADBanner&) = delete;

    void LayoutBanner(int layout);
    void PositionForUserLayout(float x, float y);
    void ShowBanner(bool show);
    ads::BannerView& View() { return *m_View; }
    bool AdVisible() const { return m_ShowingBanner; }

    bool BannerActionShouldBegin(bool willLeaveApplication) override;
    void BannerActionDidFinish() override;
    void BannerDidLoadAd() override;
    void BannerDidFailToReceiveAd(const std::string& error) override;

private:
    float LayoutX(const host::View& parent, float width) const;
    float LayoutY(const host::View& parent, float height) const;
    void LayoutBannerImpl();

    std::unique_ptr<ads::BannerView> m_View;
    float m_UserCenterX = 0.0f;
    float m_UserCenterY = 0.0f;
    int m_BannerLayout = 0;
    bool m_ShowingBanner = false;
    AdPlayerPause m_Pause;
    std::vector<host::NotificationCenter::ObserverID> m_Observers;
};

class VornaInterstitialAd : public ads::InterstitialDelegate
{
public:
    VornaInterstitialAd(host::ViewController* presenter, bool autoReload, AdPlayerPause pause);
    ~VornaInterstitialAd() override;
    VornaInterstitialAd(const VornaInterstitialAd&) = delete;
    VornaInterstitialAd& operator=(const VornaInterstitialAd&) = delete;

    void Show();
    void ReloadAD();
    void UnloadAD();
    ads::InterstitialAd* Ad() { return m_Ad.get(); }

    // The presentation shared by every interstitial: 0 idle, 1 asked to present, 2 covering the game
    // with the player paused.
    static int PresentationState();
    static void ResetPresentationStateForTesting();

    bool InterstitialActionShouldBegin(bool willLeaveApplication) override;
    void InterstitialDidFail(const std::string& error) override;
    void InterstitialDidUnload() override;
    void InterstitialActionDidFinish() override;
    void InterstitialDidLoad() override;

private:
    void ViewDidDisappear();
    void ViewWillAppear();

    std::unique_ptr<ads::InterstitialAd> m_Ad;
    host::ViewController* m_Presenter;
    bool m_AutoReload;
    AdPlayerPause m_Pause;
    std::vector<host::NotificationCenter::ObserverID> m_Observers;
};
