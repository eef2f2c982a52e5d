#pragma once

#include <span>
#include <string>

namespace host
{
struct DeviceProfile;
}

// The orientations the bundle allows ("UISupportedInterfaceOrientations").
struct AllowedOrientations
{
    bool portrait = false;
    bool upsideDown = false;
    bool landscapeRight = false;  // interface orientation 3
    bool landscapeLeft = false;   // interface orientation 4

    static AllowedOrientations FromNames(std::span<const std::string> names);
    bool AnyPortrait() const { return portrait || upsideDown; }
    bool AnyLandscape() const { return landscapeRight || landscapeLeft; }
};

// What the splash screen covers the window with until the first frame: the launch image for the device
// (or the launch storyboard's view), turned to the interface orientation.
struct SplashConfiguration
{
    AllowedOrientations allowed;  // after the splash's own restrictions
    bool perOrientationImages = false;
    bool useStoryboard = false;
    bool storyboardInLandscape = false;

    static SplashConfiguration Make(const AllowedOrientations& bundle, const host::DeviceProfile& device,
                                    const char* launchStoryboardName);
    // The splash controller's mask: portrait 2, upside down 4, landscape right 8, landscape left 16.
    int SupportedInterfaceOrientationMask() const;
    // The orientation the splash is shown in without per-orientation images: 3 for a landscape
    // storyboard, else 1.
    int FixedOrientation() const { return storyboardInLandscape ? 3 : 1; }
};

// The launch image resource (type "png") for the device in screen orientation `orientation`.
std::string LaunchImageName(const SplashConfiguration& splash, const host::DeviceProfile& device, int orientation);

// The spinning indicator over the splash: a negative style (the bundle key
// "Vorna_LoadingActivityIndicatorStyle" absent gives -1) shows none; a second start keeps the first.
void StartLoadingIndicator(int style);
void StopLoadingIndicator();
// The style of the indicator shown, -1 when none is.
int GetLoadingIndicatorStyle();
