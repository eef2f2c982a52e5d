#include "Classes/Vorna/SplashScreen.h"

#include "Platform/Host/DeviceProfile.h"

#include <algorithm>
#include <cstring>

namespace
{
int gIndicatorStyle = -1;

bool SystemAtLeast(const host::DeviceProfile& device, const char* version)
{
    return host::CompareVersionStrings(device.systemVersion, version) >= 0;
}

bool HasScreenSide(const host::DeviceProfile& device, int points)
{
    return device.screenWidth == points || device.screenHeight == points;
}

const char* ScalePart(float scale)
{
    if (scale <= 1.0f)
        return "";
    return scale <= 2.0f ? "@2x" : "@3x";
}

const char* OrientationPart(const SplashConfiguration& splash, int orientation)
{
    if (!splash.perOrientationImages)
        return "";
    const AllowedOrientations& allowed = splash.allowed;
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
    const bool pad = device.idiom != host::DeviceIdiom::kPhone;
    splash.perOrientationImages = pad || HasScreenSide(device, 736);
    splash.useStoryboard = launchStoryboardName != nullptr && std::strcmp(launchStoryboardName, "LaunchScreen") == 0 &&
                           SystemAtLeast(device, "8.0") && !pad;
    splash.storyboardInLandscape = splash.useStoryboard && !bundle.AnyPortrait();
    // One image for every orientation: portrait wins where it is allowed.
    if (!splash.perOrientationImages && splash.allowed.AnyPortrait())
        splash.allowed.landscapeRight = splash.allowed.landscapeLeft = false;
    if (splash.useStoryboard && splash.allowed.landscapeRight)
        splash.allowed.landscapeLeft = false;
    return splash;
}

int SplashConfiguration::SupportedInterfaceOrientationMask() const
{
    return (allowed.portrait ? 2 : 0) | (allowed.upsideDown ? 4 : 0) | (allowed.landscapeRight ? 8 : 0) |
           (allowed.landscapeLeft ? 16 : 0);
}

std::string LaunchImageName(const SplashConfiguration& splash, const host::DeviceProfile& device, int orientation)
{
    const char* orientationPart = OrientationPart(splash, orientation);
    const char* systemPart = SystemAtLeast(device, "7.0") ? "-700" : "";
    if (device.idiom != host::DeviceIdiom::kPhone)
    {
        return std::string("LaunchImage") + systemPart + orientationPart +
               ScalePart(std::min(device.scale, 2.0f)) + "~ipad";
    }
    const char* scalePart = ScalePart(std::min(device.scale, 3.0f));
    const char* heightPart = "";
    if (HasScreenSide(device, 568))
        heightPart = "-568h";
    else if (HasScreenSide(device, 667))
    {
        heightPart = "-667h";
        systemPart = "-800";
        if (device.scale > 2.0f)
            scalePart = "@2x";
    }
    else if (HasScreenSide(device, 736))
    {
        heightPart = "-736h";
        systemPart = "-800";
    }
    return std::string("LaunchImage") + systemPart + orientationPart + heightPart + scalePart;
}

void StartLoadingIndicator(int style)
{
    if (gIndicatorStyle >= 0 || style < 0)
        return;
    gIndicatorStyle = style;
}

void StopLoadingIndicator()
{
    gIndicatorStyle = -1;
}

int GetLoadingIndicatorStyle()
{
    return gIndicatorStyle;
}
