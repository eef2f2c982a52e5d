#pragma once

#include "Platform/Host/NotificationCenter.h"

#include <functional>
#include <initializer_list>
#include <vector>

// Code outside the application controller (render plug-ins) that follows the application's life cycle.
// Only the callbacks that are set are called.
struct LifeCycleListener
{
    std::function<void()> didFinishLaunching;
    std::function<void()> didBecomeActive;
    std::function<void()> willResignActive;
    std::function<void()> didEnterBackground;
    std::function<void()> willEnterForeground;
    std::function<void()> willTerminate;
};

// A callback for a notification of the default notification center; an unset callback is not observed.
struct NotificationCallback
{
    const std::function<void()>& callback;
    const char* notification;
};
// Observes the notifications of the set callbacks; answers the observers, for removing them.
std::vector<host::NotificationCenter::ObserverID> ObserveNotificationCallbacks(
    std::initializer_list<NotificationCallback> callbacks);

// Makes each set callback an observer of its life-cycle notification on the default notification
// center; answers the observers, for removing them.
std::vector<host::NotificationCenter::ObserverID> RegisterLifeCycleListener(const LifeCycleListener& listener);
