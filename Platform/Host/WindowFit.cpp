/*
 * Fits a screen into a desktop area or window by the smaller of the width and height ratios, which
 * keeps its shape. PlaceScreen fits in floats, FitScreenRect turns its scale into whole pixels,
 * and ScreenX and ScreenY undo a placement for single positions.
 */
#include "Platform/Host/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace host
{
WindowSize ChooseWindowSize(int screenWidth, int screenHeight, int areaWidth, int areaHeight)
{
    if (screenWidth < 1 || screenHeight < 1)
        return {std::max(screenWidth, 1), std::max(screenHeight, 1)};
    if (areaWidth < 1 || areaHeight < 1)
        return {screenWidth, screenHeight};
    // The 1.0 keeps the window from growing: 2000 x 1000 in 1000 x 800 takes min(1, 0.5, 0.8) and
    // gives 1000 x 500.
    const double scale = std::min({1.0, double(areaWidth) / screenWidth, double(areaHeight) / screenHeight});
    // Rounded down, so that the window never exceeds the area.
    return {std::max(1, int(std::floor(screenWidth * scale))), std::max(1, int(std::floor(screenHeight * scale)))};
}

WindowPlacement PlaceScreen(float screenWidth, float screenHeight, float windowWidth, float windowHeight)
{
    // Written as a negated test so that a NaN size also gets the default placement.
    if (!(screenWidth > 0.0f && screenHeight > 0.0f && windowWidth > 0.0f && windowHeight > 0.0f))
        return {};
    WindowPlacement placement;
    placement.scale = std::min(windowWidth / screenWidth, windowHeight / screenHeight);
    placement.x = (windowWidth - screenWidth * placement.scale) / 2.0f;
    placement.y = (windowHeight - screenHeight * placement.scale) / 2.0f;
    return placement;
}

WindowRect FitScreenRect(int screenWidth, int screenHeight, int targetWidth, int targetHeight)
{
    if (screenWidth <= 0 || screenHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return {0, 0, targetWidth, targetHeight};
    const float scale = PlaceScreen(float(screenWidth), float(screenHeight), float(targetWidth), float(targetHeight)).scale;
    WindowRect rect;
    rect.width = std::clamp(static_cast<int>(std::lround(float(screenWidth) * scale)), 1, targetWidth);
    rect.height = std::clamp(static_cast<int>(std::lround(float(screenHeight) * scale)), 1, targetHeight);
    // An odd leftover pixel goes right or below: 50 in 101 starts at 25 and leaves 26.
    rect.x = (targetWidth - rect.width) / 2;
    rect.y = (targetHeight - rect.height) / 2;
    return rect;
}

float WindowPlacement::ScreenX(float windowX, float screenWidth) const
{
    // With x 50 and scale 2, window position 20 gives -15 and is held to 0. The inner max keeps
    // the bounds in the order std::clamp requires.
    return std::clamp((windowX - x) / scale, 0.0f, std::max(screenWidth, 0.0f));
}

float WindowPlacement::ScreenY(float windowY, float screenHeight) const
{
    return std::clamp((windowY - y) / scale, 0.0f, std::max(screenHeight, 0.0f));
}
} // namespace host
