/*
 * Covers the window at launch with a launch image or a storyboard view, and separately runs a
 * loading indicator. PresentSplashScreen turns the allowed orientations and the device profile
 * into a SplashConfiguration, then hangs a SplashScreen and its controller on the window. On
 * rotation, a splash with an image per orientation picks a new image beforehand, while a fixed one
 * is turned again afterwards. The splash, its controller and the covered window are file-level
 * globals; DismissSplashScreen detaches them before destroying, and presenting dismisses first, so
 * there is at most one splash.
 */
#include "Classes/Vorna/SplashScreen.h"

#include "Classes/Vorna/OrientationSupport.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/Screens.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace
{
// The spinning indicator: its view, with the style as its kind's suffix.
struct ActivityIndicator : host::View
{
    // Stays -1 until StartLoadingIndicator sets it, the same value GetLoadingIndicatorStyle gives
    // when there is no indicator.
    int style = -1;
};
std::unique_ptr<ActivityIndicator> gIndicator;

// These two own the splash and its controller. The window and the controller refer to them by
// plain pointer, so they must be detached before the owners are reset.
std::unique_ptr<SplashScreen> gSplash;
std::unique_ptr<host::ViewController> gSplashController;
// The window the splash covers, whose root view controller it is until dismissed.
host::Window* gSplashWindow = nullptr;

bool SystemAtLeast(const host::DeviceProfile& device, const char* version)
{
    return host::CompareVersionStrings(device.systemVersion, version) >= 0;
}

bool HasScreenSide(const host::DeviceProfile& device, int points)
{
    // Either side may match, so the answer does not depend on how the device is held: 320 by 568
    // and 568 by 320 both have a side of 568.
    return device.screenWidth == points || device.screenHeight == points;
}

const char* ScalePart(float scale)
{
    // Scales between the steps round up: 1.5 gives "@2x" and 2.5 gives "@3x".
    if (scale <= 1.0f)
        return "";
    return scale <= 2.0f ? "@2x" : "@3x";
}

const char* OrientationPart(const SplashConfiguration& splash, int orientation)
{
    if (!splash.perOrientationImages)
        return "";
    const AllowedOrientations& allowed = splash.allowed;
    // An orientation that the app does not allow falls through to the kind it does: landscape 3
    // with only portrait allowed gives "-Portrait". If neither kind is allowed, the result is
    // "-Landscape".
    if ((orientation == 1 || orientation == 2) && allowed.AnyPortrait())
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && allowed.AnyLandscape())
        return "-Landscape";
    return allowed.AnyPortrait() ? "-Portrait" : "-Landscape";
}
}

AllowedOrientations AllowedOrientations::FromNames(std::span<const std::string> names)
{
    AllowedOrientations allowed;
    for (const std::string& name : names)
    {
        // Or-ing keeps a flag that an earlier name set, so order and duplicates do not matter.
        // Unknown names change nothing.
        allowed.portrait |= name == "UIInterfaceOrientationPortrait";
        allowed.upsideDown |= name == "UIInterfaceOrientationPortraitUpsideDown";
        allowed.landscapeRight |= name == "UIInterfaceOrientationLandscapeRight";
        allowed.landscapeLeft |= name == "UIInterfaceOrientationLandscapeLeft";
    }
    return allowed;
}

SplashConfiguration SplashConfiguration::Make(const AllowedOrientations& bundle, const host::DeviceProfile& device,
                                              const char* launchStoryboardName)
{
    SplashConfiguration splash;
    splash.allowed = bundle;
    // Every idiom other than the phone counts as a pad here.
    const bool pad = device.idiom != host::DeviceIdiom::kPhone;
    splash.perOrientationImages = pad || HasScreenSide(device, 736);
    // The null test must precede strcmp. The storyboard is used only on phones from system 8.0 on,
    // and only under exactly this name; everything else gets a launch image.
    splash.useStoryboard = launchStoryboardName != nullptr && std::strcmp(launchStoryboardName, "LaunchScreen") == 0 &&
                           SystemAtLeast(device, "8.0") && !pad;
    splash.storyboardInLandscape = splash.useStoryboard && !bundle.AnyPortrait();
    // One image for every orientation: portrait wins where it is allowed.
    if (!splash.perOrientationImages && splash.allowed.AnyPortrait())
        splash.allowed.landscapeRight = splash.allowed.landscapeLeft = false;
    // A storyboard splash keeps a single landscape side, and right wins. With both landscapes
    // allowed and no portrait, only landscape right remains and the mask is 8.
    if (splash.useStoryboard && splash.allowed.landscapeRight)
        splash.allowed.landscapeLeft = false;
    return splash;
}

int SplashConfiguration::SupportedInterfaceOrientationMask() const
{
    // Each bit is 1 shifted by the orientation's number, 1 to 4 in the order tested. A 667-point
    // phone that allows all four has lost its landscapes in Make, which leaves 2 + 4 = 6.
    return (allowed.portrait ? 2 : 0) | (allowed.upsideDown ? 4 : 0) | (allowed.landscapeRight ? 8 : 0) |
           (allowed.landscapeLeft ? 16 : 0);
}

std::string LaunchImageName(const SplashConfiguration& splash, const host::DeviceProfile& device, int orientation)
{
    const char* orientationPart = OrientationPart(splash, orientation);
    const char* systemPart = SystemAtLeast(device, "7.0") ? "-700" : "";
    if (device.idiom != host::DeviceIdiom::kPhone)
    {
        // Pads stop at "@2x" and carry no height part. A pad at scale 2 on system 7.0 or later, in
        // an allowed portrait, gives "LaunchImage-700-Portrait@2x~ipad".
        return std::string("LaunchImage") + systemPart + orientationPart +
               ScalePart(std::min(device.scale, 2.0f)) + "~ipad";
    }
    const char* scalePart = ScalePart(std::min(device.scale, 3.0f));
    const char* heightPart = "";
    // The screen's long side picks the height part; a phone of another size gets none. At 568
    // points the system part stays as it was, while the two larger sizes replace it.
    if (HasScreenSide(device, 568))
        heightPart = "-568h";
    else if (HasScreenSide(device, 667))
    {
        heightPart = "-667h";
        systemPart = "-800";
        // A 667-point screen at scale 3 still asks for the "@2x" image. The name there is
        // "LaunchImage-800-667h@2x" when one image serves every orientation.
        if (device.scale > 2.0f)
            scalePart = "@2x";
    }
    else if (HasScreenSide(device, 736))
    {
        // Phones of this size have an image per orientation, so at scale 3 in an allowed landscape
        // the name is "LaunchImage-800-Landscape-736h@3x".
        heightPart = "-736h";
        systemPart = "-800";
    }
    return std::string("LaunchImage") + systemPart + orientationPart + heightPart + scalePart;
}

int SplashInterfaceOrientation(const AllowedOrientations& allowed)
{
    // The order is the preference when several are allowed: both landscapes without portrait give
    // 3. With nothing allowed the answer is portrait, 1.
    if (allowed.portrait)
        return 1;
    if (allowed.upsideDown)
        return 2;
    if (allowed.landscapeRight)
        return 3;
    return allowed.landscapeLeft ? 4 : 1;
}

SplashScreen::SplashScreen(const SplashConfiguration& configuration, const host::DeviceProfile& device)
    : m_Configuration(configuration), m_Device(device)
{
    kind = "SplashScreen";
}

void SplashScreen::UpdateOrientation(int orientation)
{
    if (m_Configuration.useStoryboard)
    {
        // The storyboard view is the same in every orientation, so it is made once and later calls
        // leave it alone.
        if (m_StoryboardView != nullptr)
            return;
        m_StoryboardView = std::make_unique<host::View>();
        m_StoryboardView->kind = "LaunchScreen";
        AddSubview(*m_StoryboardView);
        LayoutSubviews();
        return;
    }
    const std::string name = LaunchImageName(m_Configuration, m_Device, orientation);
    const std::string path = host::GetBundlePath() + "/" + name + ".png";
    std::error_code error;
    // The error_code overload answers false for a missing or unreadable path instead of throwing.
    const bool found = std::filesystem::is_regular_file(path, error);
    // The view is reused, but the old name and path are cleared first. If the new image is not
    // found they stay empty, and do not go on naming the previous orientation's image.
    if (m_ImageView != nullptr)
        UnloadImage();
    else
    {
        m_ImageView = std::make_unique<host::View>();
        m_ImageView->kind = "LaunchImage";
        AddSubview(*m_ImageView);
    }
    if (found)
    {
        m_ImageName = name;
        m_ImagePath = path;
    }
    LayoutSubviews();
}

void SplashScreen::LayoutSubviews()
{
    // The configuration uses either the storyboard or the image, so at most one of them exists. It
    // fills the splash from the origin, and has to be laid out again whenever the splash changes
    // size.
    host::View* content = m_StoryboardView != nullptr ? m_StoryboardView.get() : m_ImageView.get();
    if (content == nullptr)
        return;
    content->originX = content->originY = 0.0f;
    content->width = width;
    content->height = height;
}

void SplashScreen::UnloadImage()
{
    m_ImageName.clear();
    m_ImagePath.clear();
}

void SplashScreen::FreeSubviews()
{
    m_ImageView.reset();
    m_StoryboardView.reset();
    UnloadImage();
}

namespace
{
// The splash view shows its content in screen orientation `orientation` under its controller.
void TurnSplashTo(int orientation)
{
    // The transform and size are copied out, turned and copied back. Both the splash and its
    // controller must exist, because the turn is worked out from the controller's current
    // interface orientation.
    OrientedView oriented{ViewTransform{gSplash->transformA, gSplash->transformB, gSplash->transformC,
                                        gSplash->transformD},
                          gSplash->width, gSplash->height};
    ApplyOrientationToView(gSplashController->interfaceOrientation, oriented, orientation);
    gSplash->transformA = oriented.transform.a;
    gSplash->transformB = oriented.transform.b;
    gSplash->transformC = oriented.transform.c;
    gSplash->transformD = oriented.transform.d;
    gSplash->width = oriented.width;
    gSplash->height = oriented.height;
    // The turn can change the width and height, so the content is fitted again.
    gSplash->LayoutSubviews();
}
}

void PresentSplashScreen(host::Window& window)
{
    DismissSplashScreen();
    const host::DeviceProfile& device = host::CurrentDeviceProfile();
    const std::vector<std::string> names = host::GetInfoDictionaryStrings("UISupportedInterfaceOrientations");
    const SplashConfiguration configuration =
        SplashConfiguration::Make(AllowedOrientations::FromNames(names), device, GetLaunchStoryboardName());

    gSplash = std::make_unique<SplashScreen>(configuration, device);
    const host::Screen screen = host::Screens().GetMainScreen();
    // A screen without a usable scale counts as 1, which avoids dividing by zero. The pixel size
    // becomes points: 750 by 1334 at scale 2 gives 375 by 667.
    const float scale = screen.scale > 0.0f ? screen.scale : 1.0f;
    gSplash->width = static_cast<float>(screen.width) / scale;
    gSplash->height = static_cast<float>(screen.height) / scale;
    gSplash->contentScaleFactor = scale;
    // Only a splash with an image per orientation resizes with its window; a fixed one gets its
    // size back from TurnSplashTo after a rotation.
    if (configuration.perOrientationImages)
        gSplash->autoresizingMask = 18;

    gSplashController = std::make_unique<host::ViewController>();
    gSplashController->kind = "SplashScreenController";
    gSplashController->view = gSplash.get();
    gSplashController->interfaceOrientation = SplashInterfaceOrientation(configuration.allowed);
    window.AddSubview(*gSplash);
    window.rootViewController = gSplashController.get();
    gSplashWindow = &window;
    window.BringSubviewToFront(*gSplash);

    gSplashController->supportedInterfaceOrientations = [] {
        // The callback reads the global when it is called, so it must allow for a splash already
        // gone; it then answers portrait only.
        return gSplash != nullptr ? gSplash->GetConfiguration().SupportedInterfaceOrientationMask() : 2;
    };
    gSplashController->willRotate = [](int interfaceOrientation) {
        SplashScreenWillRotate(interfaceOrientation);
    };
    gSplashController->didRotate = [] { SplashScreenDidRotate(); };

    const int orientation = InterfaceOrientationToScreen(gSplashController->interfaceOrientation, nullptr);
    // The content is made before the turn, so that the turn's closing layout fits it to the final
    // size.
    gSplash->UpdateOrientation(orientation);
    TurnSplashTo(configuration.perOrientationImages ? orientation : configuration.FixedOrientation());
}

void SplashScreenWillRotate(int interfaceOrientation)
{
    // Runs before the rotation so that the right image is already in place. A fixed splash waits
    // for SplashScreenDidRotate.
    if (gSplash != nullptr && gSplash->GetConfiguration().perOrientationImages)
        gSplash->UpdateOrientation(InterfaceOrientationToScreen(interfaceOrientation, nullptr));
}

void SplashScreenDidRotate()
{
    // The controller's orientation has changed by now, so the same fixed orientation needs a
    // different turn to keep the picture where it was on the screen.
    if (gSplash != nullptr && !gSplash->GetConfiguration().perOrientationImages)
        TurnSplashTo(gSplash->GetConfiguration().FixedOrientation());
}

void DismissSplashScreen()
{
    // The root is cleared only while it is still the splash's controller; one that the application
    // has put there since is kept. The window must still exist at this point.
    if (gSplashWindow != nullptr && gSplashWindow->rootViewController == gSplashController.get())
        gSplashWindow->rootViewController = nullptr;
    gSplashWindow = nullptr;
    if (gSplash != nullptr)
    {
        // The splash leaves its parent before it is destroyed, so the window does not keep a
        // pointer to a dead view.
        gSplash->RemoveFromSuperview();
        gSplash->FreeSubviews();
    }
    gSplash.reset();
    gSplashController.reset();
}

SplashScreen* GetSplashScreen()
{
    return gSplash.get();
}

host::ViewController* GetSplashScreenController()
{
    return gSplashController.get();
}

void StartLoadingIndicator(host::View& parent, int style)
{
    // A negative style means no indicator. While one is up, a second start is ignored, even with
    // another style or parent, until StopLoadingIndicator.
    if (gIndicator != nullptr || style < 0)
        return;
    gIndicator = std::make_unique<ActivityIndicator>();
    gIndicator->kind = "ActivityIndicator";
    gIndicator->style = style;
    gIndicator->contentScaleFactor = host::Screens().GetMainScreen().scale;
    parent.AddSubview(*gIndicator);
    // Centred: the indicator's origin is its centre's place less half its (zero) size.
    gIndicator->originX = parent.width / 2.0f;
    gIndicator->originY = parent.height / 2.0f;
}

void StopLoadingIndicator()
{
    gIndicator.reset();
}

int GetLoadingIndicatorStyle()
{
    return gIndicator != nullptr ? gIndicator->style : -1;
}

const host::View* GetLoadingIndicator()
{
    return gIndicator.get();
}
