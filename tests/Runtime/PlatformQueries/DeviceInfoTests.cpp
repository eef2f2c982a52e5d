/*
 * Checks the pure lookups from model name to device generation, screen density and render size
 * against tables, then the functions that apply them to the current device. Those take their input
 * from the device profile or from installable providers, which the last test replaces for a
 * limited scope.
 */
#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

#include "Platform/Host/DeviceProfile.h"

#include <gtest/gtest.h>

namespace
{
TEST(DeviceInfo, GenerationAndDensityFromModel)
{
    struct Case
    {
        const char* model;
        int generation;
        int dpi;
    };
    // iPhone2,2 and iPhone1,2 both give 10001, and iPad5,1 and iPad6,11 both give 10002, yet each
    // still gets a density. A name outside the three families, or an empty one, gives generation 0
    // and density -1.
    const Case cases[] = {
        {"iPhone2,1", 3, 163},    {"iPhone2,2", 10001, 326}, {"iPhone3,3", 8, 326},   {"iPhone4,1", 11, 326},
        {"iPhone5,2", 13, 326},   {"iPhone5,3", 17, 326},    {"iPhone6,2", 18, 326},  {"iPhone7,2", 21, 326},
        {"iPhone7,1", 22, 401},   {"iPhone8,1", 25, 326},    {"iPhone8,2", 26, 401},  {"iPhone1,2", 10001, 326},
        {"iPod1,1", 4, 163},      {"iPod4,1", 9, 326},       {"iPod5,1", 14, 326},    {"iPod7,1", 10003, 326},
        {"iPad1,1", 7, 132},      {"iPad2,4", 10, 132},      {"iPad2,5", 15, 163},    {"iPad3,3", 12, 264},
        {"iPad3,4", 16, 264},     {"iPad4,3", 19, 264},      {"iPad4,4", 20, 326},    {"iPad4,7", 23, 326},
        {"iPad5,1", 10002, 264},  {"iPad5,3", 24, 264},      {"iPad6,3", 28, 326},    {"iPad6,8", 27, 264},
        {"iPad6,11", 10002, 264}, {"x86_64", 0, -1},         {"", 0, -1},
    };
    for (const Case& c : cases)
    {
        const int generation = DeviceGenerationForModel(c.model);
        EXPECT_EQ(generation, c.generation) << c.model;
        // Uses the generation just computed, so a wrong generation can fail both checks of a row.
        EXPECT_EQ(DeviceScreenDPIForGeneration(generation), c.dpi) << c.model;
    }
    EXPECT_EQ(DeviceGenerationForModel(nullptr), 0);
}

TEST(DeviceInfo, RenderResolutionBySetting)
{
    struct Case
    {
        int setting;
        int generation;
        int width, height;
    };
    // All rows use a 640 x 960 screen. Settings 3 and 4 scale it by generation: setting 3 gives
    // 0.6 for generation 8 (384 x 576), 0.5 for 7 and 0.75 for 21. Settings 5, 6 and 7 give the
    // same size as their row whatever the screen, and 0 or an unknown 99 keeps the screen's size.
    const Case cases[] = {
        {3, 8, 384, 576}, {3, 7, 320, 480}, {3, 21, 480, 720},  {4, 8, 512, 768},  {4, 7, 480, 720},
        {4, 21, 640, 960}, {5, 21, 320, 480}, {6, 7, 640, 960}, {7, 21, 768, 1024}, {0, 21, 640, 960},
        {99, 21, 640, 960},
    };
    for (const Case& c : cases)
    {
        // Zeroed for each row, so a call that writes nothing cannot pass on the previous row's
        // result.
        int width = 0, height = 0;
        RenderResolutionForSetting(c.setting, c.generation, 640, 960, &width, &height);
        EXPECT_EQ(width, c.width) << "setting " << c.setting << " generation " << c.generation;
        EXPECT_EQ(height, c.height) << "setting " << c.setting << " generation " << c.generation;
    }
    int width = 0, height = 0;
    RenderResolutionForSetting(5, 21, 2048, 1536, &width, &height);
    EXPECT_EQ(width, 320) << "whatever the screen's orientation or size";
    EXPECT_EQ(height, 480);
}

TEST(DeviceInfo, AnswersComeFromTheDeviceProfileAndProviders)
{
    const host::DeviceProfile& profile = host::CurrentDeviceProfile();
    EXPECT_STREQ(DeviceSystemName(), profile.systemName);
    EXPECT_STREQ(DeviceSystemVersion(), profile.systemVersion);
    EXPECT_STREQ(DeviceHardwareModel(), profile.model);
    EXPECT_EQ(DeviceGenerationFromModel(), DeviceGenerationForModel(profile.model));
    EXPECT_EQ(DeviceScreenDPI(), static_cast<float>(DeviceScreenDPIForGeneration(DeviceGenerationFromModel())));
    EXPECT_EQ(std::string(GetOSVersionString()), std::string(profile.systemName) + " " + profile.systemVersion);

    int width = 0, height = 0;
    GetMainScreenSize(&width, &height);
    // The profile's width times its scale gives pixels, cut to a whole number.
    EXPECT_EQ(width, static_cast<int>(profile.screenWidth * profile.scale));

    // Stays installed to the end of the test, so both target checks below start from a 1000 x 2000
    // screen.
    ScopedInstall screenSize(gMainScreenSizeProvider, [](int* w, int* h) { *w = 1000; *h = 2000; });
    {
        // Lives only inside these braces. Setting 7 gives a width of 768 there, and once it is
        // gone the screen's own size comes through again.
        ScopedInstall settings(gPlatformPlayerSettingsProvider, [] {
            PlatformPlayerSettings settings;
            settings.targetResolution = 7;
            return settings;
        });
        RenderResolutionForTarget(&width, &height);
        EXPECT_EQ(width, 768);
    }
    RenderResolutionForTarget(&width, &height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 2000);
}
} // namespace
