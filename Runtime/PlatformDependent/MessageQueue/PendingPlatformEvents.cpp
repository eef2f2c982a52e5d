#include "Runtime/PlatformDependent/MessageQueue/PendingPlatformEvents.h"

#include <atomic>

namespace
{
struct PendingEvent
{
    const char* className;
    const char* methodName;
    std::atomic<bool> raised;
};

// In the order of PlatformEvent.
PendingEvent gPendingEvents[] = {
    {"Display", "FireDisplaysUpdated", false},
    {"ADBannerView", "FireBannerWasClicked", false},
    {"ADBannerView", "FireBannerWasLoaded", false},
    {"ADInterstitialAd", "FireInterstitialWasLoaded", false},
};
}

void RaisePlatformEvent(PlatformEvent event)
{
    gPendingEvents[static_cast<int>(event)].raised = true;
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
