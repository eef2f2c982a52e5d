#pragma once

#include "Platform/Host/NotificationCenter.h"

#include <functional>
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

// Makes each set callback an observer of its life-cycle notification on the default notification
// center; answers the observers, for removing them.
std::vector<host::NotificationCenter::ObserverID> RegisterLifeCycleListener(const LifeCycleListener& listener);
