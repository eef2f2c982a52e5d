#pragma once

#include <functional>

// Events that the shell's display and ad code raise at any moment and that scripts get once per frame,
// each through a static method of a managed class. An event raised several times between two frames
// is delivered once; one raised again while it is being delivered is delivered in the next frame.
void RaiseDisplaysUpdatedEvent();      // Display.FireDisplaysUpdated
void RaiseBannerClickedEvent();        // ADBannerView.FireBannerWasClicked
void RaiseBannerLoadedEvent();         // ADBannerView.FireBannerWasLoaded
void RaiseInterstitialLoadedEvent();   // ADInterstitialAd.FireInterstitialWasLoaded

// Calls a managed class's static method without arguments.
using ManagedStaticCall = std::function<void(const char* className, const char* methodName)>;

// Once per frame, from the player loop: the raised events in the order above.
void DeliverPendingPlatformEvents(const ManagedStaticCall& call);
