/*
 * Checks the shell-facing platform queries against fixed expectations: version comparison, elapsed
 * time, MD5, machine figures, media permission, idle timer, player settings, fonts and file
 * attributes. Where a query depends on outside state, the test first sets that state through the
 * host layer, a settings provider or a loaded settings object, then reads it back through the
 * query. Much of that state is shared by the whole process, so the order of steps inside a test
 * matters. What has been overridden for the death test is put back by hand, and the settings
 * provider goes away with its scope.
 */
#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include "Platform/Host/AppContainer.h"
#include "Platform/Host/HostServices.h"
#include "tests/Platform/Host/HostTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/xattr.h>

namespace
{
TEST(PlatformQueries, OSVersionFlags)
{
    struct Case
    {
        const char* version;
        bool flags[6];   // 6.0 7.0 8.0 8.1 8.2 9.0
    };
    // "10.2" would sort before "6.0" as text, so its row holds only if the parts are compared as
    // numbers. "5.1.1" lies below the lowest threshold and sets no flag, while "8.1.3" shows that
    // a third part does not lift 8.1 to 8.2.
    const Case cases[] = {
        {"8.1", {true, true, true, true, false, false}},
        {"8.1.3", {true, true, true, true, false, false}},
        {"9.0", {true, true, true, true, true, true}},
        {"10.2", {true, true, true, true, true, true}},
        {"5.1.1", {false, false, false, false, false, false}},
        {"7.0", {true, true, false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        const OSVersionFlags got = OSVersionFlagsFor(c.version);
        const bool flags[6] = {got.ios60OrLater, got.ios70OrLater, got.ios80OrLater,
                               got.ios81OrLater, got.ios82OrLater, got.ios90OrLater};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(flags[i], c.flags[i]) << c.version << " flag " << i;
    }
}

TEST(PlatformQueries, SystemVersionRanges)
{
    // The arguments are the lower and upper end of a range that the running system's version is
    // tested against. This row expects the host to report a version outside 4.3 to 5.0.
    EXPECT_FALSE(CompareSystemVersion("4.3", "5.0"));
    const std::string version = DeviceSystemVersion();
    // With the running version as the lower end the result is true, so that end is included.
    EXPECT_TRUE(CompareSystemVersion(version.c_str(), "999.0"));
    EXPECT_FALSE(CompareSystemVersion("1.0", version.c_str())) << "the upper end is excluded";
}

// The clock's origin is the first call in the process, which another test may have made: the first call is
// checked in a fresh run of this program (a death test in the "threadsafe" style runs the program again
// for this test alone), later calls here.
TEST(PlatformQueries, ElapsedSecondsStartNearZeroAndIncrease)
{
    // The style is a flag of the whole test program, so the previous value is kept and put back
    // for the death tests that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the exit code decides the result; the empty pattern accepts whatever the child prints.
    // The two printed values are there to be read when the check fails.
    EXPECT_EXIT(
        {
            const double first = GetElapsedSeconds();
            const double second = GetElapsedSeconds();
            std::fprintf(stderr, "first %.9f second %.9f\n", first, second);
            std::exit(first >= 0.0 && first < 0.5 && second > first ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    const double later = GetElapsedSeconds();
    // The comparison is strict, so two calls in a row must already differ.
    EXPECT_GT(GetElapsedSeconds(), later);
}

TEST(PlatformQueries, MD5Digest)
{
    unsigned char digest[16];
    ASSERT_TRUE(ComputeMD5("abc", 3, digest));
    const unsigned char abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                   0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(std::memcmp(digest, abc, 16), 0);
    // A null pointer is accepted when the length is 0 and gives the digest of empty input, of
    // which the first and last byte are compared.
    ASSERT_TRUE(ComputeMD5(nullptr, 0, digest));
    EXPECT_EQ(digest[0], 0xd4);   // d41d8cd98f00b204e9800998ecf8427e
    EXPECT_EQ(digest[15], 0x7e);
}

TEST(PlatformQueries, MachineAndCounts)
{
    EXPECT_GE(GetCpuCount(), 1);
    EXPECT_GT(GetPhysicalMemoryMB(), 64);
    // Two calls must agree, so the figure has to be a fixed property of the machine and not the
    // memory free at the moment.
    EXPECT_EQ(GetPhysicalMemoryMB(), GetPhysicalMemoryMB());
    EXPECT_FALSE(GetArchitectureName().empty());
}

TEST(PlatformQueries, MediaAuthorizationCodes)
{
    struct Case
    {
        host::MediaAuthorization status;
        int code;
    };
    // Restricted and denied share code 2, so a caller cannot tell them apart.
    const Case cases[] = {{host::MediaAuthorization::kNotDetermined, 0}, {host::MediaAuthorization::kAuthorized, 1},
                          {host::MediaAuthorization::kRestricted, 2}, {host::MediaAuthorization::kDenied, 2}};
    for (const Case& c : cases)
    {
        host::SetMediaAuthorization(host::MediaKind::kAudio, c.status);
        EXPECT_EQ(AuthorizationStatusForMedia(2), c.code);
    }
    // The loop ends with audio denied, which also reads as 2. Authorizing audio first shows that
    // the 2 for arguments 0 and 3 comes from the argument and not from the audio state.
    host::SetMediaAuthorization(host::MediaKind::kAudio, host::MediaAuthorization::kAuthorized);
    EXPECT_EQ(AuthorizationStatusForMedia(0), 2);
    EXPECT_EQ(AuthorizationStatusForMedia(3), 2);
}

TEST(PlatformQueries, IdleTimerAndPlayerSettings)
{
    SetIdleTimerEnabled(false);
    EXPECT_FALSE(IsIdleTimerEnabled());
    // The host keeps the opposite sense: enabled as false here is disabled as true there.
    EXPECT_TRUE(host::IsIdleTimerDisabled());
    SetIdleTimerEnabled(true);
    EXPECT_TRUE(IsIdleTimerEnabled());

    // Static storage lets the lambda below read the current value without a capture, so one
    // installed provider serves all rows.
    static int rate = 0;
    {
        ScopedInstall provider(gPlatformPlayerSettingsProvider, [] {
            PlatformPlayerSettings settings;
            settings.targetFrameRate = rate;
            settings.use24BitDepthBuffer = false;
            return settings;
        });
        // Settings of 0 or less fall back to 30 and those above 60 are cut to 60, so -1 gives 30
        // and 240 gives 60. Values in between pass unchanged.
        const std::pair<int, int> rates[] = {{-1, 30}, {0, 30}, {1, 1}, {45, 45}, {60, 60}, {61, 60}, {240, 60}};
        for (const auto& [setting, expected] : rates)
        {
            rate = setting;
            EXPECT_EQ(GetTargetFrameRateForDisplayLink(), expected) << setting;
        }
        EXPECT_FALSE(GetUse24BitDepthBuffer());
    }
    // The provider is gone with its scope, so these are the defaults: the depth buffer is back to
    // 24 bits although the provider said false.
    EXPECT_TRUE(GetUse24BitDepthBuffer());
    EXPECT_EQ(GetAccelerometerFrequency(), 60);
}

// Without a provider in their place the shell's queries read the loaded player settings.
class LoadedPlayerSettingsTest : public PlayerManagerTest
{
};

TEST_F(LoadedPlayerSettingsTest, TheShellsQueriesReadTheLoadedPlayerSettings)
{
    PlayerSettings* settings = Produce<PlayerSettings>();
    settings->use32BitDisplayBuffer = false;
    settings->use24BitDepthBuffer = false;
    settings->useOSAutorotation = false;
    settings->targetResolution = 5;
    settings->accelerometerFrequency = 15;
    settings->targetIOSGraphics = 3;
    // The queries find the object through the manager context, so it has to be placed there before
    // they are called.
    SetManagerInContext(kPlayerSettings, settings);
    ASSERT_EQ(GetPlayerSettings(), settings);
    EXPECT_FALSE(GetUse32BitDisplayBuffer());
    EXPECT_FALSE(GetUse24BitDepthBuffer());
    EXPECT_FALSE(GetUseOSAutorotation());
    EXPECT_EQ(GetTargetResolutionSetting(), 5);
    EXPECT_EQ(GetAccelerometerFrequency(), 15);
    EXPECT_EQ(GetTargetIOSGraphics(), 3);
    EXPECT_EQ(GetTargetFrameRateForDisplayLink(), 30) << "the loop sets no target frame rate";
}

TEST(PlatformPlayerSettings, DisplayLinkFrameIntervalForTargetFrameRates)
{
    // The interval is the number of 60 Hz refreshes per frame, at least 1: a rate of 25 gives 60 /
    // 25 = 2.4, hence 2, and 200 still gives 1. Rates of 0 or less count as 30 and give 2.
    const std::pair<int, int> intervals[] = {{0, 2}, {-1, 2}, {200, 1}, {25, 2}, {45, 1}, {30, 2}, {1, 60}, {60, 1}};
    for (const auto& [rate, interval] : intervals)
        EXPECT_EQ(DisplayLinkFrameInterval(rate), interval) << rate;
}

TEST(PlatformQueries, FontListsAreNullTerminated)
{
    const char* const* folders = GetFontSearchPaths();
    ASSERT_NE(folders[0], nullptr);
    const char* const* names = GetDefaultFontNames();
    EXPECT_STREQ(names[0], "Hiragino Kaku Gothic ProN");
    int count = 0;
    while (names[count] != nullptr)
        ++count;
    EXPECT_STREQ(names[count - 1], "DejaVu Sans");
}

class PlatformFilesTest : public TemporaryContainerTest
{
};

TEST_F(PlatformFilesTest, ExcludeFromBackupSetsTheAttribute)
{
    const std::string file = root + "/cache.bin";
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // attribute is set.
    std::ofstream(file) << "x";
    if (ExcludeFromBackup(file.c_str()) != 0)
    {
        if (errno == ENOTSUP)
            GTEST_SKIP() << "this file system keeps no user attributes";
        FAIL() << std::strerror(errno);
    }
    unsigned char value = 0;
    // The call returns the size of the value, so 1 means the attribute holds exactly one byte.
    ASSERT_EQ(getxattr(file.c_str(), "user.com.apple.MobileBackup", &value, 1), 1);
    EXPECT_EQ(value, 1);
    EXPECT_NE(ExcludeFromBackup((root + "/missing").c_str()), 0);
}

TEST_F(PlatformFilesTest, LaunchNamesFromTheInfoDictionary)
{
    host::SetBundlePath(root);
    // These first calls run before Info.json exists. The image name is looked up again on the
    // later call, but the storyboard name keeps this first null result, so swapping the steps
    // would change the outcome.
    EXPECT_EQ(GetLaunchImageFileName(), "");
    EXPECT_EQ(GetLaunchStoryboardName(), nullptr);
    std::ofstream(root + "/Info.json") << R"({"UILaunchImageFile": "LaunchImage", "UILaunchStoryboardName": "LaunchScreen"})";
    EXPECT_EQ(GetLaunchImageFileName(), "LaunchImage");
    EXPECT_EQ(GetLaunchStoryboardName(), nullptr) << "read once and kept";
}
} // namespace
