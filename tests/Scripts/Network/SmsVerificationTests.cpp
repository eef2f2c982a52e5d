// The SMS binding without the engine's frame: the bridges' calls as the plug-in receives them (recorded
// by stand-in entry points registered under the plug-in's names) and the result entry's decoding.

#include "Scripts/Network/Sms/SmsVerification.h"

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "tests/Scripts/ReplacedCalls.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ManagedRaise.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using GameNet::SmsPlatformBridge;
using GameNet::SmsSecondaryBridge;
using GameNet::SmsVerification;

// One line per plug-in call: its name and its arguments, "<null>" for a null text.
std::vector<std::string>& PluginCalls()
{
    // The list lives as long as the process and is shared by all recorders, so calls would pile up
    // from test to test if the fixture did not clear it.
    static std::vector<std::string> calls;
    return calls;
}

std::string Arg(const char* text)
{
    // Building a std::string from a null pointer is undefined, so null is turned into a visible
    // marker first. It also keeps a null argument distinct from an empty one.
    return text ? text : "<null>";
}

void RecordRegister(const char* key, const char* secret)
{
    PluginCalls().push_back("register " + Arg(key) + " " + Arg(secret));
}
void RecordRequest(int32_t method, const char* phone, const char* zone, const char* object)
{
    PluginCalls().push_back("request " + std::to_string(method) + " " + Arg(phone) + " " + Arg(zone) + " " + Arg(object));
}
void RecordCommit(const char* phone, const char* zone, const char* code, const char* object)
{
    PluginCalls().push_back("commit " + Arg(phone) + " " + Arg(zone) + " " + Arg(code) + " " + Arg(object));
}
void RecordZones(const char* object)
{
    PluginCalls().push_back("zones " + Arg(object));
}
void RecordSubmit(const char* json, const char* object)
{
    PluginCalls().push_back("submit " + Arg(json) + " " + Arg(object));
}
void RecordEnable(int32_t flag)
{
    PluginCalls().push_back("enable " + std::to_string(flag));
}
void RecordEmptyWithValue(int32_t value, const char* object)
{
    PluginCalls().push_back("empty " + std::to_string(value) + " " + Arg(object));
}

// The entry points are stored as untyped pointers, so the compiler cannot compare a recorder's
// parameters with what the bridge passes. A recorder's signature has to change together with the
// call it stands for.
const InternalCallBinding kRecordingPlugin[] = {
    {"GameNet.SmsPlatformBridge::SmsBridgeRegisterApp", reinterpret_cast<const void*>(&RecordRegister)},
    {"GameNet.SmsPlatformBridge::SmsBridgeRequestVerificationCode", reinterpret_cast<const void*>(&RecordRequest)},
    {"GameNet.SmsPlatformBridge::SmsBridgeCommitVerificationCode", reinterpret_cast<const void*>(&RecordCommit)},
    {"GameNet.SmsPlatformBridge::SmsBridgeGetCountryZones", reinterpret_cast<const void*>(&RecordZones)},
    {"GameNet.SmsPlatformBridge::SmsBridgeSubmitUserInfo", reinterpret_cast<const void*>(&RecordSubmit)},
    {"GameNet.SmsPlatformBridge::SmsBridgeEnableContactFriends", reinterpret_cast<const void*>(&RecordEnable)},
    {"GameNet.SmsSecondaryBridge::SmsBridgeEmptyCallWithValue", reinterpret_cast<const void*>(&RecordEmptyWithValue)},
};

class SmsBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A call site keeps the implementation it found on its first call, so repeating the
        // registration for later tests does not disturb it. The table is the same each time, and
        // what separates the tests is the clearing of the list.
        RegisterInternalCalls(kRecordingPlugin);
        PluginCalls().clear();
    }
};

dorvan::String* S(const char* text)
{
    return text ? dorvan::NewStringUtf8(text) : nullptr;
}

// The platform the engine reports while a test holds the replacement.
int32_t& ReportedPlatform()
{
    // The value outlasts a test, so a test that changes it should leave it at 8, as the platform
    // test below does with its last assignment.
    static int32_t platform = 8;
    return platform;
}
int32_t ReportPlatform()
{
    // The replacement is named as a template argument and must be a plain function without
    // captures, which is why the platform travels through a static that the test can set.
    return ReportedPlatform();
}
// This must stay at namespace scope: the set has to exist before main calls RegisterReplacedCalls,
// and making one later aborts the program.
const testcalls::ReplacedCalls kPlatformCalls{
    testcalls::Replace<&ReportPlatform>("VornaEngine.Application::get_platform()"),
};

// The plug-in is called on the iOS player only (platform 8); on any other platform no bridge
// operation reaches it, and a null record is not even looked at.
TEST_F(SmsBindingTest, OnlyTheIPhonePlayerCallsThePlugin)
{
    // The replacement ends with this object, so the real platform call answers again however the
    // test is left.
    testcalls::ScopedReplacement platform{kPlatformCalls};
    SmsPlatformBridge* bridge = SmsPlatformBridge::New(nullptr);
    SmsSecondaryBridge* secondary = SmsSecondaryBridge::New(nullptr);
    auto callEveryOperation = [&] {
        bridge->Register(S("k"), S("s"), false);
        bridge->RequestCode(1, S("13800000000"), S("86"));
        bridge->CommitCode(S("13800000000"), S("86"), S("1234"));
        bridge->GetCountryZones();
        // An empty record and not null: on platform 8 a null record raises, which would leave the
        // lambda before its last two operations.
        bridge->SubmitUserInfo(dorvan::New<GameNet::SmsUserInfo>());
        bridge->EnableContactFriends(true);
        secondary->ForwardValue(5);
    };
    for (int32_t other : {0, 2, 7, 11})
    {
        SCOPED_TRACE(other);
        ReportedPlatform() = other;
        callEveryOperation();
        bridge->SubmitUserInfo(nullptr);
        // Nothing is cleared between the rounds, so a call that slipped through on one platform
        // would also fail the rounds after it.
        EXPECT_TRUE(PluginCalls().empty());
    }
    ReportedPlatform() = 8;
    callEveryOperation();
    // Six operations of the first bridge and one of the second, each reaching the plug-in exactly
    // once.
    EXPECT_EQ(PluginCalls().size(), 7u);
}

TEST_F(SmsBindingTest, BridgesPassTheirArgumentsInThePluginsOrder)
{
    // Without a game object the bridge keeps the default callback object.
    SmsPlatformBridge* bridge = SmsPlatformBridge::New(nullptr);
    // No platform replacement is held in this test, so the forwarder passes on to the call
    // registered before it, and the expected list holds only if that one lets the plug-in be
    // reached.
    bridge->Register(S("k"), S("s"), false);
    bridge->RequestCode(1, S("13800000000"), S("86"));
    bridge->CommitCode(S("13800000000"), S("86"), S("1234"));
    // A null phone number must arrive as null and not as an empty text.
    bridge->RequestCode(0, nullptr, S("86"));
    bridge->GetCountryZones();
    bridge->EnableContactFriends(true);
    SmsSecondaryBridge::New(nullptr)->ForwardValue(5);
    // The list also fixes what is added or left out: the name of the callback object comes last
    // wherever the entry point takes one, the third argument of Register does not travel, and true
    // arrives as the number 1.
    EXPECT_EQ(PluginCalls(), (std::vector<std::string>{
                                 "register k s",
                                 "request 1 13800000000 86 SmsVerification",
                                 "commit 13800000000 86 1234 SmsVerification",
                                 "request 0 <null> 86 SmsVerification",
                                 "zones SmsVerification",
                                 "enable 1",
                                 "empty 5 SmsVerification",
                             }));
}

TEST_F(SmsBindingTest, UserInfoTravelsAsJsonAndANullRecordSendsNothing)
{
    SmsPlatformBridge* bridge = SmsPlatformBridge::New(nullptr);
    auto* info = dorvan::New<GameNet::SmsUserInfo>();
    // The avatar is left unset so that the JSON shows how a missing text is written, as null with
    // its key kept, and the quotes in the nickname show the escaping.
    info->phoneNumber = S("13800000000");
    info->nickName = S("Ada \"K\"");
    info->uid = S("7");
    bridge->SubmitUserInfo(info);
    ASSERT_EQ(PluginCalls().size(), 1u);
    EXPECT_EQ(PluginCalls()[0],
              "submit {\"phoneNumber\":\"13800000000\",\"avatar\":null,\"nickName\":\"Ada \\\"K\\\"\",\"uid\":\"7\"} "
              "SmsVerification");
    // The exception has to come before the plug-in is reached, so the count below stays at the one
    // call made earlier.
    EXPECT_EQ(RaisedManagedException([&] { bridge->SubmitUserInfo(nullptr); }).first, "NullReferenceException");
    EXPECT_EQ(PluginCalls().size(), 1u);
}

TEST_F(SmsBindingTest, OperationsBeforeTheBridgesExistDoNothing)
{
    // Creating the object makes no bridges, and Init does not make them either, so the operations
    // below must return quietly without using a null bridge.
    auto* sms = dorvan::New<SmsVerification>();
    sms->Init(S("k"), S("s"), true);
    sms->GetVerificationCode(0, S("13800000000"), S("86"));
    sms->CommitVerificationCode(S("1"), S("13800000000"), S("86"));
    sms->ForwardSecondaryValue(1);
    EXPECT_TRUE(PluginCalls().empty());
    // The handler comes in as a general object and its type is checked during the call, so a wrong
    // one raises at once.
    EXPECT_EQ(RaisedManagedException([&] { sms->SetHandler(S("not a handler")); }).first, "InvalidCastException");
}

// A finished request (status 1) and a failed one (status 2) both put the plug-in's message itself into
// the debug log before their own line; other statuses stop after the table.
TEST_F(SmsBindingTest, AnsweredResultsLogThePluginsMessage)
{
    auto* sms = dorvan::New<SmsVerification>();
    const struct
    {
        const char* message;
        const char* line;
    } cases[] = {{"{\"status\":1,\"action\":2,\"res\":\"sent\"}", "request done: sent"},
                 {"{\"status\":2,\"action\":2,\"res\":\"refused\"}", "request failed: refused"},
                 {"{\"status\":3,\"action\":2,\"res\":\"later\"}", nullptr}};
    for (const auto& [message, line] : cases)
    {
        SCOPED_TRACE(message);
        // A new capture for each case keeps the counts below free of lines from the case before.
        ConsoleCapture console;
        sms->CallBack(S(message));
        // The whole JSON text is expected behind the prefix, once for status 1 and 2 and not at
        // all for status 3, whose null line also skips the second check.
        EXPECT_EQ(console.LinesContaining(std::string("SmsVerification: ") + message), line ? 1 : 0) << console.Text();
        if (line)
            EXPECT_EQ(console.LinesContaining(line), 1) << console.Text();
    }
}
}  // namespace
