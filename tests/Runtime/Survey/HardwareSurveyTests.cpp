/*
 * Tests a hardware report sent as a form-encoded POST, from its text to the decision to send it.
 * The report tests feed fixed values to the text functions and compare the results. The send tests
 * run against a loopback server and an in-memory preference store, so that both the request and
 * its StatsDone record can be inspected. Sending depends on the settings, the command line and
 * that record, which the fixture sets up afresh for each test.
 */
#include "Runtime/Survey/HardwareSurvey.h"

#include "Runtime/Core/Utilities/BoolSettings.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/PlayerPreferenceStore.h"
#include "Runtime/Core/Utilities/VornaVersion.h"
#include "Runtime/WebRequests/WWW.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "tests/Runtime/WebRequests/LoopbackHttpServer.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The values are chosen so that the conversions show in the report: vramMB 511.9 is cut to 511,
// the & in the vendor becomes %26, and the driver text at the end of the version is trimmed away.
HardwareSurveyValues SampleValues()
{
    HardwareSurveyValues values;
    values.os = "iOS 9.3";
    values.cpu = "arm64";
    values.gfxName = "Mesa GLES/3";
    values.gfxVendor = "Vor&na";
    values.gfxVersion = "OpenGL ES 3.0 Mesa 22.3";
    values.gfxDriver = "Mesa 22.3";
    values.cpuCount = 4;
    values.ramMB = 2048;
    values.vramMB = 511.9f;
    values.screenWidth = 1136;
    values.screenHeight = 640;
    values.platform = 8;
    values.appId = "com.vorna.farm game";
    values.uuid = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    values.model = "iPhone8,1";
    values.vorna = "1.0.0f1";
    values.build = "2.1";
    return values;
}

TEST(HardwareSurveyReportTest, IsBuiltByteForByte)
{
    // The check value is the MD5 of the check text, uuid, os, cpu, renderer, vendor and trimmed version.
    EXPECT_EQ(BuildHardwareSurveyReport(SampleValues(), "0123456789abcdef0123456789ab"),
              "os=iOS+9.3&cpu=arm64&gfxname=Mesa+GLES%2f3&gfxvendor=Vor%26na&gfxversion=OpenGL+ES+3.0"
              "&gfxdriver=Mesa+22.3&cpucount=4&ram=2048&vram=511&screen=1136+x+640&platform=8&flags=-1073739584"
              "&hash=de4c18c2f361e7d366bf1cf0e4e370da&appId=com.vorna.farm+game"
              "&uuid=6F9619FF-8B86-D011-B42D-00C04FC964FF&model=iPhone8,1&vorna=1.0.0f1&build=2.1");
}

TEST(HardwareSurveyReportTest, FlagsCarryTheTwoDepthCapabilities)
{
    // The bools stand for native depth textures and native shadow maps. Against the first row they
    // add 16777216 and 33554432, and the last row adds both, 50331648, so each capability has a
    // bit of its own.
    const std::pair<std::pair<bool, bool>, const char*> cases[] = {
        {{false, false}, "&flags=-1073739584&"},
        {{true, false}, "&flags=-1056962368&"},
        {{false, true}, "&flags=-1040185152&"},
        {{true, true}, "&flags=-1023407936&"},
    };
    for (const auto& [capabilities, field] : cases)
    {
        HardwareSurveyValues values = SampleValues();
        values.nativeDepthTextures = capabilities.first;
        values.nativeShadowMaps = capabilities.second;
        // The & on both sides of the field makes the search match the whole number and not just
        // part of a longer one.
        EXPECT_NE(BuildHardwareSurveyReport(values, "").find(field), std::string::npos) << field;
    }
}

TEST(HardwareSurveyReportTest, EscapesFormValues)
{
    // A space becomes a plus. Other escapes are lower-case hex, one per byte, so the two bytes c3
    // a9 of a single UTF-8 character give %c3%a9. The punctuation in the fourth row passes
    // unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "a+b"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {std::string("\x01\x1f\x7f\xc3\xa9", 5), "%01%1f%7f%c3%a9"},
        {"A-z_0.9~*,()[]$", "A-z_0.9~*,()[]$"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(EscapeFormValue(text), escaped) << text;
}

TEST(HardwareSurveyReportTest, TrimsTheDriverTextFromTheVersionFromPositionTwoOn)
{
    // In the first row the driver text is found at position 14 and goes together with the space
    // before it. A match at position 0 or 1 leaves the version as it was, and so does a driver
    // text that does not occur.
    const struct
    {
        const char* version;
        const char* driver;
        const char* trimmed;
    } cases[] = {
        {"OpenGL ES 3.0 Mesa 22", "Mesa 22", "OpenGL ES 3.0"},
        {"ES 3.0 d1 d1", "d1", "ES 3.0 d1"},   // the first occurrence only
        {"d1 OpenGL", "d1", "d1 OpenGL"},       // at position 0
        {"xd1 OpenGL", "d1", "xd1 OpenGL"},     // at position 1
        {"OpenGL ES 3.0", "n/a", "OpenGL ES 3.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimDriverFromVersion(c.version, c.driver), c.trimmed) << c.version;
}

// Keeps string preferences in a public map, so that tests can seed and read them directly.
// Integers are not stored: GetInt hands back the default.
class MapPreferenceStore final : public PlayerPreferenceStore
{
public:
    std::string GetString(const std::string& key, const std::string& defaultValue) override
    {
        // Unlike operator[], find adds no entry for a missing key. The tests look at which entries
        // exist to see whether anything was recorded, so a read must not create one.
        const auto found = values.find(key);
        return found != values.end() ? found->second : defaultValue;
    }
    void SetString(const std::string& key, const std::string& value) override { values[key] = value; }
    int GetInt(const std::string&, int defaultValue) override { return defaultValue; }

    std::map<std::string, std::string> values;
};

class HardwareSurveySendTest : public PlayerManagerTest
{
protected:
    void SetUp() override
    {
        PlayerManagerTest::SetUp();
        settings = &InstallManager<PlayerSettings>(0);
        // A command line without -batchmode is the starting state, and TearDown puts it back after
        // a test that changed it.
        SetCommandLine({"player"});
    }
    void TearDown() override
    {
        // Releases the request a test left behind while the managers are still installed, so
        // before the base TearDown.
        WWW::ReleaseAndClear(request);
        SetCommandLine({"player"});
        PlayerManagerTest::TearDown();
    }

    static void SetCommandLine(std::vector<const char*> arguments)
    {
        // The static vector keeps the argument array alive after this function returns, until the
        // next call replaces it.
        static std::vector<const char*> kept;
        kept = std::move(arguments);
        SetupCommandLine(int(kept.size()), kept.data());
    }

    MapPreferenceStore preferences;
    // Declared after preferences, so it is destroyed before the store it points to.
    ScopedInstall<PlayerPreferenceStore> installPreferences{gPlayerPreferenceStore, &preferences};
    LoopbackHttpServer server{[](const auto&, auto& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }};
    PlayerSettings* settings = nullptr;
    WWW* request = nullptr;
};

TEST_F(HardwareSurveySendTest, PostsTheReportOnceWhenEnabled)
{
    settings->enableHWStatistics = true;
    // The pointer goes in null and comes back holding the started request, which TearDown
    // releases.
    SendHardwareSurvey(request, server.Url("/HWStats.cgi").c_str());
    ASSERT_NE(request, nullptr);
    // The record is already written when the call returns, before the test has waited for the
    // answer.
    EXPECT_EQ(preferences.values["StatsDone"], "yes");
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/HWStats.cgi");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("X-Vorna-Version"), kVornaVersion);
    // Gathering again in the same process must give the same values, so the body can be compared
    // as a whole.
    EXPECT_EQ(requests[0].body, BuildHardwareSurveyReport(GatherHardwareSurveyValues(), kHardwareSurveyCheckText));

    // A later launch sends nothing, whatever became of the first report.
    WWW* second = nullptr;
    SendHardwareSurvey(second, server.Url("/HWStats.cgi").c_str());
    EXPECT_EQ(second, nullptr);
}

TEST_F(HardwareSurveySendTest, SendsNothingUnlessAllowed)
{
    // Each row has a single obstacle and leaves the other two conditions favourable, which shows
    // that each obstacle is enough by itself.
    const struct
    {
        const char* name;
        bool enabled;
        bool batchMode;
        const char* statsDone;   // stored before, "" for none
    } cases[] = {
        {"disabled in the settings", false, false, ""},
        {"batch mode", true, true, ""},
        {"already done", true, false, "yes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        preferences.values.clear();
        if (*c.statsDone != '\0')
            preferences.values["StatsDone"] = c.statsDone;
        settings->enableHWStatistics = c.enabled;
        SetCommandLine(c.batchMode ? std::vector<const char*>{"player", "-batchmode"}
                                   : std::vector<const char*>{"player"});
        SendHardwareSurvey(request, server.Url("/HWStats.cgi").c_str());
        EXPECT_EQ(request, nullptr);
        // A refused send must not write the record: the count is 1 in the row that stored "yes"
        // beforehand and 0 in the others.
        EXPECT_EQ(preferences.values.count("StatsDone"), size_t(*c.statsDone != '\0'));
    }
    EXPECT_TRUE(server.Requests().empty());
}

// The forms the player's start-up and clean-up install: with the survey switched off in the settings
// nothing is sent and nothing is recorded; a held request is released and the word cleared.
TEST_F(HardwareSurveySendTest, PlayerSlotFormsSendNothingWhenSwitchedOffAndReleaseWhatIsHeld)
{
    settings->enableHWStatistics = false;
    void* held = nullptr;
    SendHardwareSurveyRequest(held);
    EXPECT_EQ(held, nullptr);
    EXPECT_TRUE(preferences.values.empty());
    ReleaseHardwareSurveyRequest(held);
    EXPECT_EQ(held, nullptr);

    // The request is made directly, because a switched-off survey leaves nothing to release.
    held = WWW::Create(server.Url("/held").c_str(), nullptr, 0, {}, false, false, 0, 0);
    ASSERT_NE(held, nullptr);
    ReleaseHardwareSurveyRequest(held);
    EXPECT_EQ(held, nullptr);
}

} // namespace
