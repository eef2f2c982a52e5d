#pragma once

#include "Platform/Host/LocalNotification.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What the platform delivered about notifications, kept for the scripts: received local and remote
// notifications in order of arrival, the device token for remote notifications and the error of a
// failed registration. Main thread only.

struct RemoteNotificationRecord
{
    std::string alertBody;
    int32_t hasAction = 1;
    int32_t badge = 0;
    std::string sound;
    std::optional<nlohmann::json> userInfo;   // every top-level entry other than "aps"; none without any
};

// Fills the record from a remote notification's payload (a JSON object; anything else leaves the
// defaults). Entries of an unexpected type are skipped.
void ParseRemoteNotification(RemoteNotificationRecord& record, const nlohmann::json& payload);

void StoreLocalNotification(const host::LocalNotification& notification);
void StoreRemoteNotification(RemoteNotificationRecord record);
void StoreRemoteNotificationDeviceToken(const void* data, size_t length);
// A null or empty description stores "unknown error".
void StoreRemoteNotificationError(const char* localizedDescription);

size_t GetLocalNotificationCount();
const host::LocalNotification* GetLocalNotification(size_t index);   // null out of range
void ClearLocalNotifications();
size_t GetRemoteNotificationCount();
const RemoteNotificationRecord* GetRemoteNotification(size_t index);   // null out of range
void ClearRemoteNotifications();
const std::string& GetRemoteNotificationDeviceToken();   // the token's bytes
const std::string& GetRemoteNotificationError();

// The engine's calendar numbers 0-10 and the platform's calendar identifiers ("gregorian", ...).
const char* CalendarIdentifierForNumber(int number);   // null when unknown
int CalendarNumberForIdentifier(const char* identifier);   // -1 when unknown
