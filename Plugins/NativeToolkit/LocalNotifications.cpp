/*
 * Schedules local notifications with the host, fires them from timers on the main run loop, and
 * keeps the flag that tells scripts whether a notification opened the application. A scheduled
 * entry sits in the host's pending list under an id, and its timer carries only that id, so
 * removing the entry is enough to make the timer do nothing. A fired notification goes to the
 * application delegate, which updates the flag before the base controller handles it. Clearing by
 * identifier compares the uid kept in the notification's user info.
 */
#include "Plugins/NativeToolkit/LocalNotifications.h"

#include "Classes/Vorna/NotificationStore.h"
#include "Classes/Vorna/StringTools.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/DeviceServices.h"
#include "Platform/Host/RunLoop.h"
#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>
#include <ctime>

namespace
{
// False until a launch or a delivery sets it; reading it does not reset it.
bool gLaunchedFromNotification = false;

// A scheduled notification that is due: no longer pending, and delivered to the application delegate
// (or, before one exists, kept for the scripts as a received one).
void FireScheduledNotification(uint64_t id)
{
    const std::vector<host::ScheduledNotification>& pending = host::GetScheduledLocalNotifications();
    auto found = std::find_if(pending.begin(), pending.end(), [id](const host::ScheduledNotification& entry) { return entry.id == id; });
    if (found == pending.end())
        return;  // cancelled before it fired
    // Copied before the cancel, because found points into the host's pending list, which the
    // cancel may change.
    const host::LocalNotification notification = found->notification;
    if (!host::CancelLocalNotification(id))
        return;
    // The derived delegate is tried first so that its own handler runs and updates the flag; a
    // plain controller leaves the flag alone.
    if (auto* delegate = dynamic_cast<LocalNotifications*>(GetAppController()))
        delegate->DidReceiveLocalNotification(notification);
    else if (AppController* controller = GetAppController())
        controller->DidReceiveLocalNotification(notification);
    else
        QueueLocalNotification(notification);
}

// A string uid is returned as it is, any other value as its JSON text, so a stored number 7
// matches the identifier "7". A missing uid reads as empty.
std::string UidText(const nlohmann::json& userInfo)
{
    if (!userInfo.is_object() || !userInfo.contains("uid"))
        return {};
    const nlohmann::json& uid = userInfo["uid"];
    return uid.is_string() ? uid.get<std::string>() : uid.dump();
}
}  // namespace

void SetLaunchedFromNotification(bool launched)
{
    gLaunchedFromNotification = launched;
}

bool wasLaunchedFromNotification()
{
    PrintConsole("###### check if launched from notification\n");
    return gLaunchedFromNotification;
}

void scheduleLocalNotification(const char* identifier, const char*, const char* message, int32_t delayMinutes,
                               const char* sound)
{
    // From system version 8 every call registers for alerts, badges and sounds again.
    if (host::CompareVersionStrings(host::CurrentDeviceProfile().systemVersion, "8.0") >= 0)
        PrintConsole("###### register for notifications\n");
    // A negative delay counts as zero. The product is taken in double, since a large minute count
    // times 60 would overflow 32 bits; 2 minutes give 120 seconds.
    const double delaySeconds = std::max(0.0, static_cast<double>(delayMinutes) * 60.0);
    host::LocalNotification notification;
    notification.fireDate = static_cast<int64_t>(std::time(nullptr)) + static_cast<int64_t>(delaySeconds);
    // Worked out when scheduling, not when firing: with the badge at 2 now, the notification
    // carries 3.
    notification.applicationIconBadgeNumber = host::GetApplicationIconBadgeNumber() + 1;
    notification.repeatInterval = 0;
    notification.alertBody = StringTools::createNSString(message);
    const std::string soundName = StringTools::createNSString(sound);
    // "default_sound" becomes "default", and another name gets the extension: "bell" becomes
    // "bell.caf". An empty name leaves soundName unset.
    if (soundName == "default_sound")
        notification.soundName = "default";
    else if (!soundName.empty())
        notification.soundName = soundName + ".caf";
    notification.userInfo = nlohmann::json{{"uid", StringTools::createNSString(identifier)}};
    const uint64_t id = host::ScheduleLocalNotification(notification);
    // The timer looks the entry up by id when it runs, so it holds no reference into the host's
    // list.
    host::MainRunLoop().AddTimer(delaySeconds, 0.0, [id] { FireScheduledNotification(id); });
    PrintConsole("###### send local notification\n");
}

void clearLocalNotification(const char* identifier)
{
    PrintConsole("###### clear local notification\n");
    const std::string wanted = StringTools::createNSString(identifier);
    for (const host::ScheduledNotification& entry : host::GetScheduledLocalNotifications())
    {
        if (UidText(entry.notification.userInfo) != wanted)
            continue;
        host::CancelLocalNotification(entry.id);
        // The check keeps the badge from going below zero.
        if (host::GetApplicationIconBadgeNumber() >= 1)
            host::SetApplicationIconBadgeNumber(host::GetApplicationIconBadgeNumber() - 1);
        // Leaves straight after the cancel, which may have invalidated the list this loop walks.
        // Further entries with the same uid therefore stay scheduled.
        return;
    }
}

void clearAllLocalNotifications()
{
    PrintConsole("###### clear all local notifications\n");
    host::SetApplicationIconBadgeNumber(0);
    host::CancelAllLocalNotifications();
}

bool LocalNotifications::DidFinishLaunching(const std::string& bundlePath, const LaunchOptions& options)
{
    if (options.localNotification)
    {
        SetLaunchedFromNotification(true);
        PrintConsole("didFinishLaunchingWithOptions: From notification\n");
    }
    else
    {
        SetLaunchedFromNotification(false);
        PrintConsole("didFinishLaunchingWithOptions: Not from notification\n");
    }
    // Runs after the flag is written, so whatever the base launch starts already reads the right
    // value.
    AppController::DidFinishLaunching(bundlePath, options);
    return false;
}

void LocalNotifications::DidReceiveLocalNotification(const host::LocalNotification& notification)
{
    // Inactive: the user came from outside through the notification. In the background it says nothing.
    const int state = GetApplicationState();
    if (state == 1)
    {
        SetLaunchedFromNotification(true);
        PrintConsole("didReceiveLocalNotification: App was in background\n");
    }
    else if (state == 0)
    {
        SetLaunchedFromNotification(false);
        PrintConsole("didReceiveLocalNotification: App was in foreground\n");
    }
    AppController::DidReceiveLocalNotification(notification);
}
