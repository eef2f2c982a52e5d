#pragma once

// The native-to-script queue and the pending platform events are the process's: what an earlier test
// queued or raised for scripts and no frame of its own delivered (an ad that loaded raises the
// interstitial event) would reach the next test's frames. A test that looks at deliveries drops them
// first.

#include "Runtime/MessageQueue/NativeMessageQueue.h"
#include "Runtime/Screen/PendingPlatformEvents.h"

inline void DropScriptDeliveries()
{
    struct DroppingReceiver : NativeMessageReceiver
    {
        Result Receive(const NativeMessage&) override { return Result::kDelivered; }
    } receiver;
    GetNativeMessageQueue().DeliverAll(receiver);
    DeliverPendingPlatformEvents([](const char*, const char*) {});
}
