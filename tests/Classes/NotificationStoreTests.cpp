/*
 * Checks how push payloads become notification records, how the stores hand them back, and how
 * calendar numbers map to identifiers. The stores are reached through free functions and keep
 * their contents between calls, so the store test empties both lists before it counts. Records are
 * built from JSON by a small helper that both remote notification tests share.
 */
#include "Classes/Vorna/NotificationStore.h"

#include <gtest/gtest.h>

namespace
{
using nlohmann::json;

RemoteNotificationRecord Parse(const json& payload)
{
    RemoteNotificationRecord record;
    // A payload without a badge must therefore give 0, not 99.
    record.badge = 99;   // parsing starts from the defaults, whatever the record held
    ParseRemoteNotification(record, payload);
    return record;
}

TEST(NotificationStore, RemotePayloads)
{
    struct Case
    {
        const char* payload;
        const char* body;
        int hasAction;
        int badge;
        const char* sound;
        const char* userInfo;   // null: none
    };
    // A missing show-view counts as an action, while false and 0 turn it off. A badge may be a
    // number or a numeric string, so "5" gives 5. Keys beside "aps" are gathered into userInfo,
    // which stays unset when there are none or when the payload isn't a dictionary.
    const Case cases[] = {
        {R"({"aps":{"alert":"Harvest ready","badge":3,"sound":"ding.caf"}})", "Harvest ready", 1, 3, "ding.caf", nullptr},
        {R"({"aps":{"alert":{"body":"Rain","show-view":false}}})", "Rain", 0, 0, "", nullptr},
        {R"({"aps":{"alert":{"body":"Sun","show-view":"YES"}},"uid":"7"})", "Sun", 1, 0, "", R"({"uid":"7"})"},
        {R"({"aps":{"alert":{"show-view":0}}})", "", 0, 0, "", nullptr},
        {R"({"farm":12,"list":[1,2]})", "", 1, 0, "", R"({"farm":12,"list":[1,2]})"},
        {R"({"aps":{"badge":"5"}})", "", 1, 5, "", nullptr},
        // Values of unexpected types are skipped, never a crash.
        {R"({"aps":{"alert":17,"badge":null,"sound":4}})", "", 1, 0, "", nullptr},
        {R"({"aps":"not a dictionary"})", "", 1, 0, "", nullptr},
        {R"([1,2,3])", "", 1, 0, "", nullptr},
    };
    for (const Case& c : cases)
    {
        const RemoteNotificationRecord record = Parse(json::parse(c.payload));
        EXPECT_EQ(record.alertBody, c.body) << c.payload;
        EXPECT_EQ(record.hasAction, c.hasAction) << c.payload;
        EXPECT_EQ(record.badge, c.badge) << c.payload;
        EXPECT_EQ(record.sound, c.sound) << c.payload;
        if (c.userInfo == nullptr)
            EXPECT_FALSE(record.userInfo.has_value()) << c.payload;
        else
            EXPECT_EQ(record.userInfo.value_or(json()), json::parse(c.userInfo)) << c.payload;
    }
}

TEST(NotificationStore, StoresKeepOrderAndReplaceTokenAndError)
{
    ClearLocalNotifications();
    ClearRemoteNotifications();
    host::LocalNotification first;
    first.alertBody = "water";
    host::LocalNotification second;
    second.alertBody = "feed";
    StoreLocalNotification(first);
    StoreLocalNotification(second);
    ASSERT_EQ(GetLocalNotificationCount(), 2u);
    EXPECT_EQ(GetLocalNotification(1)->alertBody, "feed");
    // An index equal to the count is past the end and gives null.
    EXPECT_EQ(GetLocalNotification(2), nullptr);

    StoreRemoteNotification(Parse(json::parse(R"({"aps":{"alert":"a"}})")));
    StoreRemoteNotification(Parse(json::parse(R"({"aps":{"alert":"b"}})")));
    ASSERT_EQ(GetRemoteNotificationCount(), 2u);
    EXPECT_EQ(GetRemoteNotification(0)->alertBody, "a");
    ClearRemoteNotifications();
    EXPECT_EQ(GetRemoteNotification(0), nullptr);

    const unsigned char token[] = {0x00, 0xAB, 0xFF};
    StoreRemoteNotificationDeviceToken(token, 3);
    // Passes the last two bytes, so a store that appended would hold five bytes instead of AB FF.
    // The length is explicit because a token is binary and may contain zero bytes.
    StoreRemoteNotificationDeviceToken(token + 1, 2);
    EXPECT_EQ(GetRemoteNotificationDeviceToken(), std::string("\xAB\xFF", 2));

    // A null message is replaced by a fixed text.
    StoreRemoteNotificationError(nullptr);
    EXPECT_EQ(GetRemoteNotificationError(), "unknown error");
    StoreRemoteNotificationError("no network");
    EXPECT_EQ(GetRemoteNotificationError(), "no network");
}

TEST(NotificationStore, CalendarTablesRoundTrip)
{
    for (int number = 0; number <= 10; ++number)
    {
        const char* identifier = CalendarIdentifierForNumber(number);
        // Stops the test on null, before the identifier is looked up again.
        ASSERT_NE(identifier, nullptr) << number;
        EXPECT_EQ(CalendarNumberForIdentifier(identifier), number);
    }
    EXPECT_STREQ(CalendarIdentifierForNumber(0), "gregorian");
    EXPECT_STREQ(CalendarIdentifierForNumber(10), "iso8601");
    // Numbers run from 0 to 10. Outside them the result is null, and an unknown or null identifier
    // gives -1, which is no calendar's number.
    EXPECT_EQ(CalendarIdentifierForNumber(11), nullptr);
    EXPECT_EQ(CalendarIdentifierForNumber(-1), nullptr);
    EXPECT_EQ(CalendarNumberForIdentifier("lunar"), -1);
    EXPECT_EQ(CalendarNumberForIdentifier(nullptr), -1);
}
} // namespace
