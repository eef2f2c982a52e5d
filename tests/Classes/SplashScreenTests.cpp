/*
 * Table tests build a SplashConfiguration from a device profile, the allowed orientations and an
 * optional storyboard name, then compare the launch image name, orientation mask and fixed
 * orientation with expected values. The bundle tests take the longer path: they write Info.json
 * and perhaps an image to a temporary folder, present the splash over a window and inspect the
 * views it adds. Bundle path, splash and loading indicator are process-wide state, so a test that
 * sets one has to undo it before the next runs. The last test covers orientation codes and view
 * rotation on their own.
 */
#include "Classes/Vorna/OrientationSupport.h"
#include "Classes/Vorna/SplashScreen.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// The initializer is positional, so its order has to follow the members of host::DeviceProfile.
// Width and height are given as held in portrait, even for rows that expect a landscape image.
host::DeviceProfile Device(host::DeviceIdiom idiom, int width, int height, float scale, const char* version)
{
    return {"test", "iPhone OS", version, "test", idiom, width, height, scale, "en_US"};
}

const host::DeviceIdiom kPhone = host::DeviceIdiom::kPhone;
const host::DeviceIdiom kPad = host::DeviceIdiom::kPad;

AllowedOrientations Allowed(std::vector<std::string> names)
{
    return AllowedOrientations::FromNames(names);
}

TEST(SplashScreenTest, LaunchImageNames)
{
    const AllowedOrientations portraitOnly = Allowed({"UIInterfaceOrientationPortrait"});
    const AllowedOrientations landscapeOnly =
        Allowed({"UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"});
    struct Case
    {
        host::DeviceProfile device;
        AllowedOrientations allowed;
        // Codes 1 and 2 are the portrait orientations, 3 and 4 the landscape ones.
        int orientation;
        const char* name;
    };
    // The scale suffix is not simply the device's scale: a 320 x 480 phone at 4.0 expects @3x,
    // while a pad at 3.0 and a 375 x 667 phone at 3.0 expect @2x. The allowed orientations
    // outweigh the requested one: 414 x 736 asked for 3 with portrait only gives the Portrait
    // name, and a pad asked for 1 with landscape only gives the Landscape name.
    const Case cases[] = {
        {Device(kPhone, 320, 480, 1.0f, "6.1"), portraitOnly, 1, "LaunchImage"},
        {Device(kPhone, 320, 480, 2.0f, "7.1"), portraitOnly, 1, "LaunchImage-700@2x"},
        {Device(kPhone, 320, 568, 2.0f, "7.0"), portraitOnly, 1, "LaunchImage-700-568h@2x"},
        {Device(kPhone, 375, 667, 2.0f, "8.0"), portraitOnly, 1, "LaunchImage-800-667h@2x"},
        {Device(kPhone, 375, 667, 3.0f, "9.0"), portraitOnly, 1, "LaunchImage-800-667h@2x"},
        {Device(kPhone, 414, 736, 3.0f, "9.0"), portraitOnly, 3, "LaunchImage-800-Portrait-736h@3x"},
        {Device(kPhone, 414, 736, 3.0f, "9.0"), landscapeOnly, 3, "LaunchImage-800-Landscape-736h@3x"},
        {Device(kPhone, 320, 480, 4.0f, "7.0"), portraitOnly, 1, "LaunchImage-700@3x"},
        {Device(kPad, 768, 1024, 1.0f, "6.0"), portraitOnly, 2, "LaunchImage-Portrait~ipad"},
        {Device(kPad, 768, 1024, 2.0f, "8.0"), landscapeOnly, 1, "LaunchImage-700-Landscape@2x~ipad"},
        {Device(kPad, 1024, 1366, 3.0f, "9.0"), landscapeOnly, 4, "LaunchImage-700-Landscape@2x~ipad"},
    };
    for (const Case& c : cases)
    {
        const SplashConfiguration splash = SplashConfiguration::Make(c.allowed, c.device, nullptr);
        EXPECT_EQ(c.name, LaunchImageName(splash, c.device, c.orientation))
            << c.device.screenWidth << "x" << c.device.screenHeight << "@" << c.device.scale << " "
            << c.device.systemVersion;
    }
}

TEST(SplashScreenTest, OrientationsTheSplashAllows)
{
    // "Other" names no orientation and must add no bit: the pad row with this set expects just 2 |
    // 4 | 8 | 16.
    const AllowedOrientations all =
        Allowed({"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
                 "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft", "Other"});
    const AllowedOrientations landscape =
        Allowed({"UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"});
    struct Case
    {
        host::DeviceProfile device;
        AllowedOrientations allowed;
        const char* storyboard;
        // One bit per orientation code, 1 << code, so code 3 is 8. InterfaceOrientationToScreen,
        // tested below, counts from 1 << (code - 1) instead; the two masks can't be mixed.
        int mask;
        // True for a single row: a phone on 9.0, landscape only, with "LaunchScreen". The same
        // input on 7.1 or on a pad turns it off, and the mask widens from 8 to 8 | 16 while the
        // fixed orientation goes from 3 back to 1.
        bool storyboardUsed;
        int fixedOrientation;
    };
    const Case cases[] = {
        // One image: portrait only, whatever else the bundle allows.
        {Device(kPhone, 375, 667, 2.0f, "9.0"), all, nullptr, 2 | 4, false, 1},
        {Device(kPhone, 375, 667, 2.0f, "9.0"), landscape, nullptr, 8 | 16, false, 1},
        {Device(kPad, 768, 1024, 2.0f, "9.0"), all, nullptr, 2 | 4 | 8 | 16, false, 1},
        {Device(kPhone, 375, 667, 2.0f, "9.0"), landscape, "LaunchScreen", 8, true, 3},
        {Device(kPhone, 375, 667, 2.0f, "7.1"), landscape, "LaunchScreen", 8 | 16, false, 1},
        {Device(kPad, 768, 1024, 2.0f, "9.0"), landscape, "LaunchScreen", 8 | 16, false, 1},
        {Device(kPhone, 375, 667, 2.0f, "9.0"), all, "Launch", 2 | 4, false, 1},
    };
    for (const Case& c : cases)
    {
        const SplashConfiguration splash = SplashConfiguration::Make(c.allowed, c.device, c.storyboard);
        EXPECT_EQ(c.mask, splash.SupportedInterfaceOrientationMask()) << c.device.systemVersion;
        EXPECT_EQ(c.storyboardUsed, splash.useStoryboard) << c.device.systemVersion;
        EXPECT_EQ(c.fixedOrientation, splash.FixedOrientation());
    }
}

TEST(SplashScreenTest, LoadingIndicatorOnlyForANonNegativeStyle)
{
    host::View parent;
    parent.width = 320.0f;
    parent.height = 480.0f;
    StartLoadingIndicator(parent, -1);
    EXPECT_EQ(-1, GetLoadingIndicatorStyle());
    EXPECT_TRUE(parent.subviews.empty());
    StartLoadingIndicator(parent, 2);
    // A start while an indicator is running changes nothing: the style stays 2 and no second
    // subview appears.
    StartLoadingIndicator(parent, 0);
    EXPECT_EQ(2, GetLoadingIndicatorStyle());
    ASSERT_EQ(1u, parent.subviews.size());
    EXPECT_EQ(GetLoadingIndicator(), parent.subviews[0]);
    EXPECT_EQ(160.0f, parent.subviews[0]->originX);  // centred
    EXPECT_EQ(240.0f, parent.subviews[0]->originY);
    // Also clears the global indicator, which would otherwise still refer to this test's local
    // parent view.
    StopLoadingIndicator();
    EXPECT_EQ(-1, GetLoadingIndicatorStyle());
    EXPECT_TRUE(parent.subviews.empty());
}

// A bundle whose information dictionary and launch images the test writes; the device is the
// process's profile, whose images the splash looks for.
class SplashBundleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedBundle = host::GetBundlePath();
        host::SetBundlePath(bundle.Path());
        window.width = 375.0f;
        window.height = 667.0f;
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ends the body early, and while the window member still exists.
        // A test may already have dismissed the splash, so a second dismissal has to be harmless.
        DismissSplashScreen();
        host::SetBundlePath(m_SavedBundle);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // splash looks for it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(bundle.Path() + "/" + name) << text; }
    // Reads the orientations from the bundle's information dictionary, so Info.json has to be
    // written first. The name depends on the current device profile, which is why tests ask for it
    // rather than spell it out.
    std::string ImageFor(int orientation)
    {
        const SplashConfiguration splash = SplashConfiguration::Make(
            AllowedOrientations::FromNames(host::GetInfoDictionaryStrings("UISupportedInterfaceOrientations")),
            host::CurrentDeviceProfile(), nullptr);
        return LaunchImageName(splash, host::CurrentDeviceProfile(), orientation);
    }

    TemporaryFolder bundle;
    host::Window window;

private:
    std::string m_SavedBundle;
};

TEST_F(SplashBundleTest, CoversTheWindowWithTheLaunchImageUntilDismissed)
{
    Write("Info.json", R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationPortrait"]})");
    const std::string image = ImageFor(1);
    Write(image + ".png", "png");
    // Added before the splash, so that finding the splash last in subviews shows it was put in
    // front. It must also be the one view left after dismissal.
    host::View other;
    window.AddSubview(other);

    PresentSplashScreen(window);
    SplashScreen* splash = GetSplashScreen();
    ASSERT_NE(nullptr, splash);
    EXPECT_EQ(GetSplashScreenController(), window.rootViewController);
    EXPECT_EQ(1, GetSplashScreenController()->interfaceOrientation);
    ASSERT_EQ(2u, window.subviews.size());
    EXPECT_EQ(splash, window.subviews.back());  // in front
    EXPECT_EQ(image, splash->GetImageName());
    EXPECT_EQ(bundle.Path() + "/" + image + ".png", splash->GetImagePath());
    ASSERT_NE(nullptr, splash->GetImageView());
    EXPECT_EQ(splash->width, splash->GetImageView()->width);  // the image fills the splash

    DismissSplashScreen();
    EXPECT_EQ(nullptr, GetSplashScreen());
    EXPECT_EQ(nullptr, window.rootViewController);
    EXPECT_EQ(1u, window.subviews.size());
}

TEST_F(SplashBundleTest, AMissingImageLeavesTheImageViewEmptyAndLandscapeTurnsTheSplash)
{
    Write("Info.json", R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationLandscapeLeft"]})");
    // Capture starts before the splash is presented, so a message about the image that was not
    // written would be caught.
    ConsoleCapture console;
    PresentSplashScreen(window);
    SplashScreen* splash = GetSplashScreen();
    ASSERT_NE(nullptr, splash);
    ASSERT_NE(nullptr, splash->GetImageView());
    EXPECT_EQ("", splash->GetImageName());
    EXPECT_TRUE(console.Lines().empty());
    // LandscapeLeft is the only orientation allowed, and it is code 4.
    EXPECT_EQ(4, GetSplashScreenController()->interfaceOrientation);
}

TEST(OrientationSupportTest, CodesMasksAndRotations)
{
    int mask = 0;
    // Indexed by code. 0 and 5 lie outside 1 to 4 and fall back to portrait, screen 1 with mask 1;
    // code 4 gives 8.
    const int expectedMask[] = {1, 1, 2, 4, 8, 1};
    for (int code = 0; code <= 5; ++code)
    {
        const int screen = InterfaceOrientationToScreen(code, &mask);
        EXPECT_EQ(code >= 1 && code <= 4 ? code : 1, screen);
        EXPECT_EQ(expectedMask[code], mask) << code;
        EXPECT_EQ(screen, ScreenOrientationToInterface(code));
    }
    // A view of 320 x 480 turned from portrait to each orientation, and between landscapes.
    struct Case
    {
        // The controller's orientation and the target decide the turn; from only sets the view's
        // starting transform. The values a and b are the cosine and sine of the resulting
        // rotation.
        int controller, from, to;
        float width, height, a, b;
    };
    // From 1 to 3 is a quarter turn, so 320 x 480 becomes 480 x 320 with a = 0 and b = 1. From 3
    // to 4 is a half turn between landscapes: the size stays and a is -1. Controller 9 is no valid
    // code and acts as portrait, so turning to 1 leaves the view as it was.
    const Case cases[] = {{1, 1, 3, 480, 320, 0, 1}, {1, 1, 4, 480, 320, 0, -1}, {1, 1, 2, 320, 480, -1, 0},
                          {9, 1, 1, 320, 480, 1, 0}, {3, 1, 4, 320, 480, -1, 0}};
    for (const Case& c : cases)
    {
        OrientedView view{RotationForOrientation(c.from), 320, 480};
        ApplyOrientationToView(c.controller, view, c.to);
        EXPECT_NEAR(c.width, view.width, 1e-3f) << c.controller << " to " << c.to;
        EXPECT_NEAR(c.height, view.height, 1e-3f) << c.controller << " to " << c.to;
        EXPECT_NEAR(c.a, view.transform.a, 1e-6f);
        EXPECT_NEAR(c.b, view.transform.b, 1e-6f);
    }
}
}
