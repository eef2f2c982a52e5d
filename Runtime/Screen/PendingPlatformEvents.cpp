#include "Runtime/Screen/PendingPlatformEvents.h"

#include <atomic>

namespace
{
struct PendingEvent
{
    const char* className;
    const char* methodName;
    std::atomic<bool> raised;
};

enum PendingEventIndex
{
    kDisplaysUpdated,
    kBannerClicked,
    kBannerLoaded,
    kInterstitialLoaded,
};

// In the order of PendingEventIndex, which is the order of delivery.
PendingEvent gPendingEvents[] = {
    {"Display", "FireDisplaysUpdated", false},
    {"ADBannerView", "FireBannerWasClicked", false},
    {"ADBannerView", "FireBannerWasLoaded", false},
    {"ADInterstitialAd", "FireInterstitialWasLoaded", false},
};
}

void RaiseDisplaysUpdatedEvent()
{
    gPendingEvents[kDisplaysUpdated].raised = true;
}

void RaiseBannerClickedEvent()
{
    gPendingEvents[kBannerClicked].raised = true;
}

void RaiseBannerLoadedEvent()
{
    gPendingEvents[kBannerLoaded].raised = true;
}

void RaiseInterstitialLoadedEvent()
{
    gPendingEvents[kInterstitialLoaded].raised = true;
}

void DeliverPendingPlatformEvents(const ManagedStaticCall& call)
{
    for (PendingEvent& event : gPendingEvents)
    {
        // Cleared before the call, so that the call itself may raise it again for the next frame.
        if (event.raised.exchange(false))
            call(event.className, event.methodName);
    }
}
