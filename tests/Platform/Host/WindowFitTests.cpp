#include "Platform/Host/WindowFit.h"

#include <gtest/gtest.h>

namespace
{
using host::ChooseWindowSize;
using host::FitScreenRect;
using host::PlaceScreen;

// The window opens at the screen's pixel size where the desktop has room, and is scaled down keeping the
// screen's shape only as far as the desktop needs.
TEST(WindowFit, TheWindowTakesTheScreensPixelSizeScaledDownOnlyAsFarAsTheDesktopNeeds)
{
    struct Case
    {
        int screenWidth, screenHeight, areaWidth, areaHeight;
        int width, height;
    } const cases[] = {
        // A default phone (750 x 1334 pixels) on a 1080-line desktop less its frame room: 0.7616 x.
        {750, 1334, 1904, 1016, 571, 1016},
        // Turned: the width fits, so does the height.
        {1334, 750, 1904, 1016, 1334, 750},
        // Room enough: never scaled up.
        {640, 960, 2560, 1440, 640, 960},
        {1024, 768, 1024, 768, 1024, 768},
        // A tablet taller than the desktop in both directions: the tighter one wins.
        {1536, 2048, 1200, 1000, 750, 1000},
        {2048, 1536, 1000, 1200, 1000, 750},
        // No desktop known: the screen's own size.
        {750, 1334, 0, 0, 750, 1334},
    };
    for (const Case& c : cases)
    {
        const host::WindowSize size = ChooseWindowSize(c.screenWidth, c.screenHeight, c.areaWidth, c.areaHeight);
        EXPECT_EQ(size.width, c.width) << c.screenWidth << "x" << c.screenHeight << " on " << c.areaWidth << "x" << c.areaHeight;
        EXPECT_EQ(size.height, c.height) << c.screenWidth << "x" << c.screenHeight << " on " << c.areaWidth << "x" << c.areaHeight;
        EXPECT_LE(size.width, c.areaWidth > 0 ? c.areaWidth : c.screenWidth);
        EXPECT_LE(size.height, c.areaHeight > 0 ? c.areaHeight : c.screenHeight);
    }
}

// Whatever size the window has, the screen fills as much of it as fits, centred: the bars take the rest.
TEST(WindowFit, TheScreensImageFitsAnyWindowCentredWithBarsWhereTheShapeDiffers)
{
    struct Case
    {
        float windowWidth, windowHeight;
        float x, y, scale;
    } const cases[] = {
        {375, 667, 0, 0, 0.5f},           // half the pixel size, same shape
        {750, 1334, 0, 0, 1},             // the pixel size
        {1000, 1334, 125, 0, 1},          // wider: bars left and right
        {750, 2000, 0, 333, 1},           // taller: bars above and below
        {1500, 1000, 468.89f, 0, 0.7496f},  // a landscape window shows the portrait screen upright
    };
    for (const Case& c : cases)
    {
        const host::WindowPlacement placement = PlaceScreen(750, 1334, c.windowWidth, c.windowHeight);
        EXPECT_NEAR(placement.scale, c.scale, 1e-3) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_NEAR(placement.x, c.x, 0.5) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_NEAR(placement.y, c.y, 0.5) << c.windowWidth << "x" << c.windowHeight;
    }
    // In whole pixels for the framebuffer the image is drawn into.
    const host::WindowRect rect = FitScreenRect(750, 1334, 1000, 1334);
    EXPECT_EQ(rect.x, 125);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 750);
    EXPECT_EQ(rect.height, 1334);
    const host::WindowRect same = FitScreenRect(640, 960, 640, 960);
    EXPECT_EQ(same.x, 0);
    EXPECT_EQ(same.width, 640);
    EXPECT_EQ(same.height, 960);
    const host::WindowRect empty = FitScreenRect(0, 0, 320, 200);
    EXPECT_EQ(empty.width, 320);
    EXPECT_EQ(empty.height, 200);
}

// A position in the window maps back to the screen's coordinates through the placement: corners to
// corners at any scale, positions on the bars onto the nearest edge.
TEST(WindowFit, WindowPositionsMapBackToTheScreenAtAnyScale)
{
    const float screenWidth = 375, screenHeight = 667;  // points
    for (const auto& [windowWidth, windowHeight] : {std::pair{571.0f, 1016.0f}, std::pair{375.0f, 667.0f},
                                                    std::pair{1200.0f, 800.0f}, std::pair{300.0f, 900.0f}})
    {
        const host::WindowPlacement placement = PlaceScreen(screenWidth, screenHeight, windowWidth, windowHeight);
        const std::string what = std::to_string(int(windowWidth)) + "x" + std::to_string(int(windowHeight));
        // The screen's corners and middle, placed into the window and read back.
        for (const auto& [sx, sy] : {std::pair{0.0f, 0.0f}, std::pair{screenWidth, screenHeight}, std::pair{187.5f, 333.5f},
                                     std::pair{10.0f, 600.0f}})
        {
            const float wx = placement.x + sx * placement.scale, wy = placement.y + sy * placement.scale;
            EXPECT_NEAR(placement.ScreenX(wx, screenWidth), sx, 1e-3) << what;
            EXPECT_NEAR(placement.ScreenY(wy, screenHeight), sy, 1e-3) << what;
        }
        // The window's own corners: on the bars (or the screen's corners when there are none).
        EXPECT_EQ(placement.ScreenX(0, screenWidth), 0.0f) << what;
        EXPECT_EQ(placement.ScreenY(0, screenHeight), 0.0f) << what;
        EXPECT_NEAR(placement.ScreenX(windowWidth, screenWidth), screenWidth, 1e-3) << what;
        EXPECT_NEAR(placement.ScreenY(windowHeight, screenHeight), screenHeight, 1e-3) << what;
    }
}
} // namespace
