/*
 * Keeps what the platform reported about notifications in process-wide lists and strings until a
 * script asks for it. A remote payload is first turned into a record by ParseRemoteNotification
 * and then added with StoreRemoteNotification; the two steps are separate, and parsing touches no
 * stored state. The lists grow until their clear function is called, while the token and the error
 * hold just the latest value. The calendar functions at the end share only a table whose usable
 * length depends on the system version.
 */
#include "Classes/Vorna/NotificationStore.h"

#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Platform/Host/DeviceProfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
std::vector<host::LocalNotification> gLocalNotifications;
std::vector<RemoteNotificationRecord> gRemoteNotifications;
std::string gDeviceToken;
std::string gRegistrationError;

// The platform's calendar identifiers by engine number.
const char* const kCalendars[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                  "japanese", "roc", "persian", "indian", "iso8601"};

// Rows 7 and up exist from system version 4.0 on.
int CalendarCount()
{
    // Worked out once, at the first call, and kept for the life of the process.
    static const int count = host::CompareVersionStrings(DeviceSystemVersion(), "4.0") >= 0 ? 11 : 7;
    return count;
}

// A payload value read as a yes/no the way the platform reads numbers and texts: a text is yes when
// its first significant character is Y, y, T, t or a digit 1-9.
std::optional<bool> BoolValue(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string())
    {
        // Skips spaces, then one sign, then zeros, and judges the next character: " +012" stops at
        // 1 and is yes, while "-0" runs out of text and is no, as is "no".
        const std::string& text = value.get_ref<const std::string&>();
        size_t i = 0;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        while (i < text.size() && text[i] == '0')
            ++i;
        return i < text.size() && std::strchr("YyTt123456789", text[i]) != nullptr;
    }
    // Null, arrays and objects give no answer, so the caller leaves its field as it was.
    return std::nullopt;
}

// Fractions are cut off, so 3.7 gives 3. Texts are read up to the first character that is not part
// of a number: "12abc" gives 12 and "abc" gives 0.
std::optional<int32_t> IntValue(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return static_cast<int32_t>(value.get<int64_t>());
    if (value.is_number())
        return static_cast<int32_t>(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return static_cast<int32_t>(std::strtol(value.get_ref<const std::string&>().c_str(), nullptr, 10));
    return std::nullopt;
}

void ParseAps(RemoteNotificationRecord& record, const nlohmann::json& aps)
{
    if (!aps.is_object())
        return;
    if (auto alert = aps.find("alert"); alert != aps.end())
    {
        if (alert->is_object())
        {
            if (auto body = alert->find("body"); body != alert->end() && body->is_string())
                record.alertBody = body->get<std::string>();
            // Without a usable "show-view" the record keeps its default of 1.
            if (auto showView = alert->find("show-view"); showView != alert->end())
                if (const std::optional<bool> flag = BoolValue(*showView))
                    record.hasAction = *flag ? 1 : 0;
        }
        else if (alert->is_string())
            record.alertBody = alert->get<std::string>();
    }
    if (auto badge = aps.find("badge"); badge != aps.end())
        if (const std::optional<int32_t> number = IntValue(*badge))
            record.badge = *number;
    if (auto sound = aps.find("sound"); sound != aps.end() && sound->is_string())
        record.sound = sound->get<std::string>();
}
} // namespace

void ParseRemoteNotification(RemoteNotificationRecord& record, const nlohmann::json& payload)
{
    // Clears values left from an earlier use of the record, even when the payload turns out not to
    // be an object.
    record = RemoteNotificationRecord();
    if (!payload.is_object())
        return;
    for (const auto& [key, value] : payload.items())
    {
        if (key == "aps")
        {
            ParseAps(record, value);
            continue;
        }
        // Created at the first foreign entry, so a payload with only "aps" leaves it unset. With
        // "aps" and "id": 7 it becomes {"id": 7}.
        if (!record.userInfo)
            record.userInfo = nlohmann::json::object();
        (*record.userInfo)[key] = value;
    }
}

void StoreLocalNotification(const host::LocalNotification& notification)
{
    gLocalNotifications.push_back(notification);
}

void StoreRemoteNotification(RemoteNotificationRecord record)
{
    gRemoteNotifications.push_back(std::move(record));
}

void StoreRemoteNotificationDeviceToken(const void* data, size_t length)
{
    // The token is binary and may contain zero bytes, so its length is kept. Null data stores an
    // empty token whatever the length.
    gDeviceToken.assign(static_cast<const char*>(data), data != nullptr ? length : 0);
}

void StoreRemoteNotificationError(const char* localizedDescription)
{
    gRegistrationError = localizedDescription != nullptr && localizedDescription[0] != '\0'
                              ? localizedDescription
                              : "unknown error";
}

size_t GetLocalNotificationCount()
{
    return gLocalNotifications.size();
}

// The pointer leads into the list, so storing another local notification or clearing the list may
// leave it dangling.
const host::LocalNotification* GetLocalNotification(size_t index)
{
    return index < gLocalNotifications.size() ? &gLocalNotifications[index] : nullptr;
}

void ClearLocalNotifications()
{
    gLocalNotifications.clear();
}

size_t GetRemoteNotificationCount()
{
    return gRemoteNotifications.size();
}

// Valid only until the next remote notification is stored or the list is cleared.
const RemoteNotificationRecord* GetRemoteNotification(size_t index)
{
    return index < gRemoteNotifications.size() ? &gRemoteNotifications[index] : nullptr;
}

void ClearRemoteNotifications()
{
    gRemoteNotifications.clear();
}

const std::string& GetRemoteNotificationDeviceToken()
{
    return gDeviceToken;
}

const std::string& GetRemoteNotificationError()
{
    return gRegistrationError;
}

const char* CalendarIdentifierForNumber(int number)
{
    // Before system version 4.0 the numbers 7 to 10 give null as well.
    return number >= 0 && number < CalendarCount() ? kCalendars[number] : nullptr;
}

int CalendarNumberForIdentifier(const char* identifier)
{
    if (identifier == nullptr)
        return -1;
    // The same limit applies here: "roc", at number 7, gives -1 on those older systems.
    for (int i = 0; i < CalendarCount(); ++i)
        if (std::strcmp(kCalendars[i], identifier) == 0)
            return i;
    return -1;
}
