/*
 * Drives the SMS service through its public calls and checks the answers and the state they leave
 * behind. Requests finish on a worker thread of the service, so each test passes a completion that
 * stores its result and then waits for the service to go idle before reading it. Calls that send
 * or commit codes are expected to work only after RegisterApp has been given both a key and a
 * secret. Sent codes and submitted users are read back from the service itself.
 */
#include "Platform/SmsService/SmsService.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using sms::CodeMethod;
using sms::ServiceResult;
using sms::SmsService;

// Completions as they arrived, with the thread each ran on.
struct Answers
{
    // Guards both vectors while completions append. The tests read them without the lock, which
    // relies on WaitUntilIdle having returned first.
    std::mutex mutex;
    std::vector<ServiceResult> results;
    std::vector<std::thread::id> threads;

    // The returned completion captures this, so the Answers object must outlive every request it
    // was passed to. Each call appends to both vectors, so entry i of one belongs to entry i of
    // the other.
    sms::Completion Record()
    {
        return [this](const ServiceResult& result) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(result);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

class SmsServiceTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, m_Answers first, so a test must let its queued
    // requests finish before it ends.
    SmsService m_Service;
    Answers m_Answers;

    // Returns a reference into the vector, which the next completion may invalidate by growing it.
    // Read the result before starting another request.
    const ServiceResult& Last()
    {
        m_Service.WaitUntilIdle();
        EXPECT_FALSE(m_Answers.results.empty());
        return m_Answers.results.back();
    }
};

TEST_F(SmsServiceTest, SentCodeGoesToTheOutboxAndCommitsOnlyAsTheLastOneSent)
{
    m_Service.RegisterApp("key", "secret");
    m_Service.RequestCode(CodeMethod::kVoiceCall, "13800000000", "86", m_Answers.Record());
    ASSERT_TRUE(Last().succeeded);
    m_Service.RequestCode(CodeMethod::kTextMessage, "13800000000", "86", m_Answers.Record());
    ASSERT_TRUE(Last().succeeded);
    // The outbox keeps sending order: the voice call is entry 0 and the text message entry 1.
    const std::vector<sms::SentCode> outbox = m_Service.Outbox();
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0].method, CodeMethod::kVoiceCall);
    EXPECT_EQ(outbox[1].phoneNumber, "13800000000");
    EXPECT_EQ(outbox[1].zone, "86");
    EXPECT_EQ(outbox[1].code.size(), 4u);

    // Only the last code sent to that number in that zone commits.
    struct Case
    {
        std::string phone, zone, code;
        bool succeeds;
        int32_t error;
    } cases[] = {
        {"13800000000", "86", outbox[1].code, true, 0},
        {"13800000000", "86", outbox[0].code == outbox[1].code ? "0000" : outbox[0].code, false, sms::kErrorWrongCode},
        {"13800000000", "1", outbox[1].code, false, sms::kErrorNoCodeSent},
        {"13900000000", "86", outbox[1].code, false, sms::kErrorNoCodeSent},
    };
    // Should both codes happen to be equal, the second row commits "0000", since the older code
    // would then match. That row still expects a wrong code after the first has succeeded, so a
    // successful commit must not make the service forget the code.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.phone + " +" + c.zone + " " + c.code);
        m_Service.CommitCode(c.phone, c.zone, c.code, m_Answers.Record());
        const ServiceResult& result = Last();
        EXPECT_EQ(result.succeeded, c.succeeds);
        EXPECT_EQ(result.error.code, c.error);
        if (!c.succeeds)
        {
            EXPECT_EQ(result.error.domain, sms::kErrorDomain);
        }
    }
}

TEST_F(SmsServiceTest, RequestsFailBeforeRegistrationAndForBadNumbers)
{
    m_Service.RequestCode(CodeMethod::kTextMessage, "13800000000", "86", m_Answers.Record());
    EXPECT_EQ(Last().error.code, sms::kErrorNotRegistered);
    // An empty secret must leave the app unregistered; the next call supplies both values.
    m_Service.RegisterApp("key", "");
    EXPECT_FALSE(m_Service.IsRegistered());
    m_Service.RegisterApp("key", "secret");
    // Each row spoils one input: first the number (empty, a letter among the digits, only four
    // digits), then the zone.
    for (const auto& [phone, zone, error] : std::vector<std::tuple<std::string, std::string, int32_t>>{
             {"", "86", sms::kErrorInvalidPhoneNumber},
             {"1380000000x", "86", sms::kErrorInvalidPhoneNumber},
             {"1234", "86", sms::kErrorInvalidPhoneNumber},
             {"13800000000", "999", sms::kErrorUnknownZone},
             {"13800000000", "", sms::kErrorUnknownZone}})
    {
        m_Service.RequestCode(CodeMethod::kTextMessage, phone, zone, m_Answers.Record());
        EXPECT_EQ(Last().error.code, error) << phone << " +" << zone;
    }
    // Covers the unregistered request as well: a refused request must send nothing.
    EXPECT_TRUE(m_Service.Outbox().empty());
}

TEST_F(SmsServiceTest, ZonesFriendsAndUserInfo)
{
    m_Service.RegisterApp("key", "secret");
    m_Service.GetCountryZones(m_Answers.Record());
    const nlohmann::json zones = nlohmann::json::parse(Last().text);
    ASSERT_TRUE(zones.is_array());
    ASSERT_FALSE(zones.empty());
    EXPECT_TRUE(zones[0].contains("zone") && zones[0].contains("country") && zones[0].contains("rule"));

    // The third field is the nickname and the fourth the uid, as the checks on nickName and uid
    // rely on.
    m_Service.SetContactFriends({{"13800000001", "", "Ada", "11"}});
    m_Service.GetContactFriends(m_Answers.Record());
    EXPECT_EQ(nlohmann::json::parse(Last().text)[0]["nickName"], "Ada");
    // The friend set above is still there, so the error comes from the switch and not from an
    // empty list.
    m_Service.EnableContactFriends(false);
    m_Service.GetContactFriends(m_Answers.Record());
    EXPECT_EQ(Last().error.code, sms::kErrorContactFriendsDisabled);

    m_Service.SubmitUserInfo({"13800000000", "a.png", "Bo", "12"}, m_Answers.Record());
    EXPECT_TRUE(Last().succeeded);
    m_Service.SubmitUserInfo({}, m_Answers.Record());
    EXPECT_EQ(Last().error.code, sms::kErrorInvalidUserInfo);
    // Still one user: the empty info was refused and not stored.
    ASSERT_EQ(m_Service.SubmittedUsers().size(), 1u);
    EXPECT_EQ(m_Service.SubmittedUsers()[0].nickName, "Bo");
}

TEST_F(SmsServiceTest, CompletionsRunInOrderOnOneWorkerThread)
{
    m_Service.RegisterApp("key", "secret");
    // Only the uid is filled in, and it carries the loop number so that the order can be read back
    // below.
    for (int i = 0; i < 20; ++i)
        m_Service.SubmitUserInfo({"", "", "", std::to_string(i)}, m_Answers.Record());
    m_Service.WaitUntilIdle();
    ASSERT_EQ(m_Answers.results.size(), 20u);
    for (size_t i = 0; i < m_Answers.threads.size(); ++i)
    {
        EXPECT_NE(m_Answers.threads[i], std::this_thread::get_id());
        EXPECT_EQ(m_Answers.threads[i], m_Answers.threads[0]);
    }
    // Storage order must match request order too, so users[7] has uid "7".
    const std::vector<sms::UserInfo> users = m_Service.SubmittedUsers();
    for (size_t i = 0; i < users.size(); ++i)
        EXPECT_EQ(users[i].uid, std::to_string(i));
}
}  // namespace
