#pragma once

#include "Platform/Host/Views.h"

#include <memory>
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

// The interface orientation the splash controller starts in: portrait where allowed, else the first
// allowed of upside down, landscape right (3) and landscape left (4); portrait when none is.
int SplashInterfaceOrientation(const AllowedOrientations& allowed);

// The view that covers the window until the first frame: the launch image's view (or the launch
// storyboard's) fills it. The image is the bundle's "<name>.png"; a missing one leaves the image view
// without an image, and nothing is reported.
class SplashScreen : public host::View
{
public:
    SplashScreen(const SplashConfiguration& configuration, const host::DeviceProfile& device);

    // Chooses and loads the launch image for screen orientation `orientation`.
    void UpdateOrientation(int orientation);
    // The storyboard view, else the image view, fills the bounds.
    void LayoutSubviews();
    void UnloadImage();
    void FreeSubviews();

    const SplashConfiguration& GetConfiguration() const { return m_Configuration; }
    // The image view and the storyboard view; null when there is none.
    const host::View* GetImageView() const { return m_ImageView.get(); }
    const host::View* GetStoryboardView() const { return m_StoryboardView.get(); }
    // The resource the image view shows ("LaunchImage-800-667h@2x"), empty for none; and the file it
    // came from.
    const std::string& GetImageName() const { return m_ImageName; }
    const std::string& GetImagePath() const { return m_ImagePath; }

private:
    SplashConfiguration m_Configuration;
    const host::DeviceProfile& m_Device;
    std::unique_ptr<host::View> m_ImageView;
    std::unique_ptr<host::View> m_StoryboardView;
    std::string m_ImageName;
    std::string m_ImagePath;
};

// Covers `window` with the splash view under its own controller, which becomes the window's root view
// controller, turned to the controller's interface orientation. The allowed orientations come from the
// bundle's "UISupportedInterfaceOrientations", the storyboard from its launch storyboard name.
void PresentSplashScreen(host::Window& window);
// The splash controller's rotation callbacks (the platform calls them through the controller): before
// the turn a splash with per-orientation images loads the image of the new interface orientation;
// after it, one without them is turned back to its fixed orientation. Nothing without a splash.
void SplashScreenWillRotate(int interfaceOrientation);
void SplashScreenDidRotate();
// Takes the splash view out of the window and frees the splash view and its controller.
void DismissSplashScreen();
// Null while no splash is shown.
SplashScreen* GetSplashScreen();
host::ViewController* GetSplashScreenController();

// The spinning indicator, centred in `parent`: a negative style (the bundle key
// "Vorna_LoadingActivityIndicatorStyle" absent gives -1) shows none; a second start keeps the first.
void StartLoadingIndicator(host::View& parent, int style);
// Stops the indicator and takes it out of its parent.
void StopLoadingIndicator();
// The style of the indicator shown, -1 when none is; the indicator's view, null when none is.
int GetLoadingIndicatorStyle();
const host::View* GetLoadingIndicator();
