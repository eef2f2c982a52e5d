#pragma once

// How a desktop window shows the device's screen: the window opens at the screen's own pixel size,
// scaled down (never up, keeping its shape) only as far as the desktop needs, and whatever size the
// window is given later the screen's image fills as much of it as fits, centred, with bars around.
// Positions in the window map back to the screen through the same placement. Pure arithmetic.

namespace host
{
struct WindowSize
{
    int width = 0;
    int height = 0;
};

// The window's size for a screen of the size on a desktop area of the size (both in the same units).
// Sizes below 1 give the screen's size; the result is at least 1 by 1.
WindowSize ChooseWindowSize(int screenWidth, int screenHeight, int areaWidth, int areaHeight);

// Where the screen's image lands in a window: window = (x, y) + screen position * scale.
struct WindowPlacement
{
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;

    // A window position in the screen's coordinates, held to the screen (a touch on the bars lands on
    // the nearest edge).
    float ScreenX(float windowX, float screenWidth) const;
    float ScreenY(float windowY, float screenHeight) const;
};

// The largest placement of the screen that fits the window, centred; scale 1 at the origin for empty
// sizes.
WindowPlacement PlaceScreen(float screenWidth, float screenHeight, float windowWidth, float windowHeight);

// The placement in whole pixels of a target (a window's framebuffer or surface): the rectangle the
// screen's image is drawn into. The whole target for empty sizes.
struct WindowRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
WindowRect FitScreenRect(int screenWidth, int screenHeight, int targetWidth, int targetHeight);
} // namespace host
