#pragma once

// The application delegate of a program with the native toolkit: the application controller that also
// keeps the launched-from-notification flag. Launched with a local notification sets it, a launch
// without one clears it; a notification that arrives while the application is inactive (the user
// opened it from outside) sets it, one that arrives while it is active clears it, one that arrives in
// the background leaves it.

#include "Classes/Vorna/AppController.h"

class LocalNotifications : public AppController
{
public:
    using AppController::AppController;

    // The base's launch after noting whether a notification launched the application; answers false
    // (NO), whatever the base answered.
    bool DidFinishLaunching(const std::string& bundlePath, const LaunchOptions& options = LaunchOptions());
    void DidReceiveLocalNotification(const host::LocalNotification& notification);
};
