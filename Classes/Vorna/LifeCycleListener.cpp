#include "Classes/Vorna/LifeCycleListener.h"

#include "Platform/Host/ApplicationLifeCycle.h"

std::vector<host::NotificationCenter::ObserverID> RegisterLifeCycleListener(const LifeCycleListener& listener)
{
    const std::pair<const std::function<void()>*, const char*> pairs[] = {
        {&listener.didFinishLaunching, host::kApplicationDidFinishLaunchingNotification},
        {&listener.didBecomeActive, host::kApplicationDidBecomeActiveNotification},
        {&listener.willResignActive, host::kApplicationWillResignActiveNotification},
        {&listener.didEnterBackground, host::kApplicationDidEnterBackgroundNotification},
        {&listener.willEnterForeground, host::kApplicationWillEnterForegroundNotification},
        {&listener.willTerminate, host::kApplicationWillTerminateNotification},
    };
    std::vector<host::NotificationCenter::ObserverID> observers;
    for (const auto& [callback, notification] : pairs)
    {
        if (*callback)
            observers.push_back(host::DefaultNotificationCenter().AddObserver(
                notification, [call = *callback](const host::Notification&) { call(); }));
    }
    return observers;
}
