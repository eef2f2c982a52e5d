/*
 * Turns the host's reports into delegate callbacks, each followed by its notification, and drops
 * reports that change nothing. Three flags hold the state; Activate and EnterBackground first run
 * the opposite step, so a skipped report is filled in. After Terminate the state changes and
 * memory warnings are ignored.
 */
#include "Platform/Host/ApplicationLifeCycle.h"

#include "Platform/Host/NotificationCenter.h"

namespace host
{
const char* const kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

void ApplicationLifeCycle::FinishedLaunching()
{
    // Posted directly, since the delegate has no callback for launching.
    DefaultNotificationCenter().Post(kApplicationDidFinishLaunchingNotification);
}

void ApplicationLifeCycle::Tell(void (ApplicationDelegate::*callback)(), const char* notification)
{
    (m_Delegate.*callback)();
    DefaultNotificationCenter().Post(notification);
}

void ApplicationLifeCycle::Activate()
{
    // From the background, one Activate gives WillEnterForeground and then DidBecomeActive; in the
    // foreground this call does nothing.
    EnterForeground();
    if (m_Active || m_Terminated)
        return;
    // Set before Tell, so that a callback or observer sees the new state and a nested Activate
    // returns early.
    m_Active = true;
    Tell(&ApplicationDelegate::DidBecomeActive, kApplicationDidBecomeActiveNotification);
}

void ApplicationLifeCycle::Deactivate()
{
    if (!m_Active || m_Terminated)
        return;
    m_Active = false;
    Tell(&ApplicationDelegate::WillResignActive, kApplicationWillResignActiveNotification);
}

void ApplicationLifeCycle::EnterBackground()
{
    Deactivate();
    if (m_InBackground || m_Terminated)
        return;
    m_InBackground = true;
    Tell(&ApplicationDelegate::DidEnterBackground, kApplicationDidEnterBackgroundNotification);
}

void ApplicationLifeCycle::EnterForeground()
{
    if (!m_InBackground || m_Terminated)
        return;
    m_InBackground = false;
    Tell(&ApplicationDelegate::WillEnterForeground, kApplicationWillEnterForegroundNotification);
}

void ApplicationLifeCycle::MemoryWarning()
{
    if (!m_Terminated)
        m_Delegate.DidReceiveMemoryWarning();
}

void ApplicationLifeCycle::Terminate()
{
    if (m_Terminated)
        return;
    // Tell does not check this flag, so WillTerminate still goes out. An active application gets
    // no WillResignActive first.
    m_Terminated = true;
    Tell(&ApplicationDelegate::WillTerminate, kApplicationWillTerminateNotification);
}
} // namespace host
