/*
 * Turns plain callbacks into observers on the default notification center. Nothing here removes
 * them, so the caller has to keep the returned IDs for that.
 */
#include "Classes/Vorna/LifeCycleListener.h"

#include "Platform/Host/ApplicationLifeCycle.h"

std::vector<host::NotificationCenter::ObserverID> ObserveNotificationCallbacks(
    std::initializer_list<NotificationCallback> callbacks)
{
    std::vector<host::NotificationCenter::ObserverID> observers;
    for (const NotificationCallback& entry : callbacks)
    {
        // The entry holds only a reference, so the lambda takes its own copy of the function; the
        // listener may be gone when the notification comes.
        if (entry.callback)
            observers.push_back(host::DefaultNotificationCenter().AddObserver(
                entry.notification, [call = entry.callback](const host::Notification&) { call(); }));
    }
    // In list order without gaps: two set callbacks out of six give two IDs.
    return observers;
}

std::vector<host::NotificationCenter::ObserverID> RegisterLifeCycleListener(const LifeCycleListener& listener)
{
    return ObserveNotificationCallbacks({
        {listener.didFinishLaunching, host::kApplicationDidFinishLaunchingNotification},
        {listener.didBecomeActive, host::kApplicationDidBecomeActiveNotification},
        {listener.willResignActive, host::kApplicationWillResignActiveNotification},
        {listener.didEnterBackground, host::kApplicationDidEnterBackgroundNotification},
        {listener.willEnterForeground, host::kApplicationWillEnterForegroundNotification},
        {listener.willTerminate, host::kApplicationWillTerminateNotification},
    });
}
