/*
 * Drives the SMS plug-in's entry points against the shared in-process SMS service and checks the
 * JSON messages they queue for the callback object. A request completes away from the main thread
 * and its answer lands in the native message queue, so the fixture waits for the service to go
 * idle before it drains the queue. In an answer, "action" tells which request it belongs to and
 * "status" is 1 for success or 2 for failure. A sent code also appears as an alert, but only once
 * the main run loop has turned.
 */
#include "Plugins/Sms/SmsBridge.h"

#include "Platform/Host/DeviceServices.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/SmsService/SmsService.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keeps whole messages, since the tests check the object, the method and the JSON text separately.
class RecordingSmsReceiver : public NativeMessageReceiver
{
public:
    Result Receive(const NativeMessage& message) override
    {
        messages.push_back(message);
        return Result::kDelivered;
    }
    std::vector<NativeMessage> messages;
};

class SmsBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The service is one shared instance; the reset drops the registration, codes and users
        // that an earlier test left in it.
        sms::SmsService::Shared().ResetForTesting();
        Delivered();  // whatever an earlier test left
        // The main loop is made on this (the main) thread before any completion posts to it; the alerts
        // of codes an earlier test was sent are shown now.
        host::MainRunLoop().RunOneTurn();
    }
    void TearDown() override { sms::SmsService::Shared().ResetForTesting(); }

    // The messages the plug-in queued since the last call, once its requests completed.
    std::vector<NativeMessage> Delivered()
    {
        // Must come before the drain: a request still running would queue its answer afterwards,
        // and the next call would pick it up.
        sms::SmsService::Shared().WaitUntilIdle();
        RecordingSmsReceiver receiver;
        GetNativeMessageQueue().DeliverAll(receiver);
        return receiver.messages;
    }

    // The one message delivered, parsed; fails the test when there is not exactly one.
    nlohmann::json OnlyResult(const char* object = "SmsHolder")
    {
        std::vector<NativeMessage> messages = Delivered();
        EXPECT_EQ(messages.size(), 1u);
        // ASSERT_EQ cannot be used in a function that returns a value, so the failure is recorded
        // above and a null JSON value returned, which keeps messages[0] from being read on an
        // empty list.
        if (messages.size() != 1)
            return {};
        EXPECT_EQ(messages[0].objectName, object);
        EXPECT_EQ(messages[0].methodName, "_callBack");
        return nlohmann::json::parse(messages[0].value.text);
    }
};

TEST_F(SmsBridgeTest, RequestsAnswerTheirCallbackObjectWithResultMessages)
{
    SmsBridgeRegisterApp("key", "secret");
    SmsBridgeRequestVerificationCode(0, "13800000000", "86", "SmsHolder");
    EXPECT_EQ(OnlyResult(), (nlohmann::json{{"action", 1}, {"status", 1}, {"res", "getCodeSuccess"}}));

    // Each run takes the code from the service's outbox, where the newest is last, so no test
    // depends on a fixed code.
    const std::string code = sms::SmsService::Shared().Outbox().back().code;
    SmsBridgeCommitVerificationCode("13800000000", "86", code.c_str(), "SmsHolder");
    EXPECT_EQ(OnlyResult(), (nlohmann::json{{"action", 2}, {"status", 1}, {"res", "commitVerificationCode"}}));

    SmsBridgeCommitVerificationCode("13800000000", "86", "x", "SmsHolder");
    nlohmann::json failure = OnlyResult();
    EXPECT_EQ(failure["action"], 2);
    EXPECT_EQ(failure["status"], 2);
    ASSERT_TRUE(failure["res"].is_string()) << "the error object travels as its JSON text";
    // "res" is a string in every answer, so structured results are JSON inside JSON and need a
    // second parse, here and for the zones below.
    const nlohmann::json error = nlohmann::json::parse(failure["res"].get<std::string>());
    EXPECT_EQ(error["code"], sms::kErrorWrongCode);
    EXPECT_EQ(error["domain"], sms::kErrorDomain);
    EXPECT_TRUE(error["userInfo"].is_string());

    SmsBridgeGetCountryZones("SmsHolder");
    nlohmann::json zones = OnlyResult();
    EXPECT_EQ(zones["action"], 3);
    EXPECT_TRUE(nlohmann::json::parse(zones["res"].get<std::string>()).is_array());

    // With contact friends switched off the request still answers, with a failure; switched on, it
    // succeeds with an empty list.
    SmsBridgeEnableContactFriends(0);
    SmsBridgeGetContactFriends("SmsHolder");
    EXPECT_EQ(OnlyResult()["status"], 2);
    SmsBridgeEnableContactFriends(1);
    SmsBridgeGetContactFriends("SmsHolder");
    EXPECT_EQ(OnlyResult(), (nlohmann::json{{"action", 5}, {"status", 1}, {"res", "[]"}}));
}

TEST_F(SmsBridgeTest, ASentCodeArrivesOnTheDeviceAsAnAlertOnTheMainThread)
{
    host::RunLoop& mainLoop = host::MainRunLoop();
    // Presented alerts are not cleared by this fixture, so the test counts from where the list
    // stands.
    const size_t alertsBefore = host::GetPresentedAlerts().size();
    SmsBridgeRegisterApp("key", "secret");
    // The first argument selects the way the code is sent: 1 gives the "Voice call" alert expected
    // below.
    SmsBridgeRequestVerificationCode(1, "13800000000", "86", "SmsHolder");
    // Waits for the request to complete. The alert has been posted to the main loop by now, but
    // that loop has not turned yet.
    Delivered();
    EXPECT_EQ(host::GetPresentedAlerts().size(), alertsBefore) << "nothing is shown off the main thread";

    mainLoop.RunOneTurn();
    const std::vector<host::AlertRecord>& alerts = host::GetPresentedAlerts();
    ASSERT_EQ(alerts.size(), alertsBefore + 1);
    const std::string code = sms::SmsService::Shared().Outbox().back().code;
    EXPECT_EQ(alerts.back().title, "Voice call");
    EXPECT_EQ(alerts.back().message, "Your verification code is " + code + " (for +86 13800000000).");
    EXPECT_EQ(alerts.back().buttons, std::vector<std::string>{"OK"});

    SmsBridgeRequestVerificationCode(0, "12", "86", "SmsHolder");  // refused: no code, no alert
    // Waiting first and then turning the loop gives a wrongly posted alert its chance to appear,
    // so the unchanged count means something.
    Delivered();
    mainLoop.RunOneTurn();
    EXPECT_EQ(host::GetPresentedAlerts().size(), alertsBefore + 1);
}

TEST_F(SmsBridgeTest, VersionAnswersAtOnce)
{
    // Needs no registered app. The queue is drained directly, not through Delivered, because
    // waiting for the service would hide an answer that came late.
    SmsBridgeGetVersion("Other");
    RecordingSmsReceiver receiver;
    GetNativeMessageQueue().DeliverAll(receiver);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(receiver.messages[0].value.text),
              (nlohmann::json{{"action", 6}, {"status", 1}, {"res", sms::kVersion}}));
}

TEST_F(SmsBridgeTest, UserInfoFillsTheRecordOnlyFromANonEmptyObject)
{
    SmsBridgeRegisterApp("key", "secret");
    SmsBridgeSubmitUserInfo(R"({"phoneNumber":"1","avatar":"a","nickName":"n","uid":"7","extra":3})", "SmsHolder");
    EXPECT_EQ(OnlyResult(), (nlohmann::json{{"action", 4}, {"status", 1}, {"res", "submitUserInfoSuccess"}}));
    ASSERT_EQ(sms::SmsService::Shared().SubmittedUsers().size(), 1u);
    const sms::UserInfo user = sms::SmsService::Shared().SubmittedUsers()[0];
    // Each field has its own value, so the joined text "1an7" shows that none is missing or
    // swapped. The unknown member "extra" does not stop the record from being accepted.
    EXPECT_EQ(user.phoneNumber + user.avatar + user.nickName + user.uid, "1an7");

    // An empty record, which the service refuses: the answer still comes.
    for (const char* text : {"{}", "[1]", "{\"uid\":", "{\"uid\":7}"})
    {
        SCOPED_TRACE(text);
        SmsBridgeSubmitUserInfo(text, "SmsHolder");
        EXPECT_EQ(OnlyResult()["status"], 2);
    }
}

// Each call leaves out one argument and gives the others, so every null is tested by itself. The
// queue is checked once at the end, after the service is idle.
TEST_F(SmsBridgeTest, NullArgumentsDoNothing)
{
    SmsBridgeRegisterApp("key", "secret");
    SmsBridgeRequestVerificationCode(0, nullptr, "86", "SmsHolder");
    SmsBridgeRequestVerificationCode(0, "13800000000", nullptr, "SmsHolder");
    SmsBridgeRequestVerificationCode(0, "13800000000", "86", nullptr);
    SmsBridgeCommitVerificationCode(nullptr, "86", "1", "SmsHolder");
    SmsBridgeCommitVerificationCode("13800000000", "86", nullptr, "SmsHolder");
    SmsBridgeGetCountryZones(nullptr);
    SmsBridgeGetContactFriends(nullptr);
    SmsBridgeSubmitUserInfo(nullptr, "SmsHolder");
    SmsBridgeSubmitUserInfo("{}", nullptr);
    SmsBridgeGetVersion(nullptr);
    // These two are given a callback object and still must not answer.
    SmsBridgeEmptyCall("SmsHolder");
    SmsBridgeEmptyCallWithValue(3, "SmsHolder");
    EXPECT_TRUE(Delivered().empty());
    EXPECT_TRUE(sms::SmsService::Shared().Outbox().empty());
}
}  // namespace
