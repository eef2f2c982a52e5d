#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace host
{
// A local notification as the platform schedules and delivers it.
struct LocalNotification
{
    int64_t fireDate = 0;          // seconds since 1970-01-01 00:00:00 UTC
    std::string alertBody;
    std::string alertAction;
    bool hasAction = true;
    std::string soundName;
    int applicationIconBadgeNumber = 0;
    int repeatInterval = 0;        // calendar unit bits; 0 fires once
    std::string repeatCalendar;    // calendar identifier, empty for the current calendar
    nlohmann::json userInfo;       // an object, or null
};
} // namespace host
