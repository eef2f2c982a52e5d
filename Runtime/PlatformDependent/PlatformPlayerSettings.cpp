#include "Runtime/PlatformDependent/PlatformPlayerSettings.h"

constinit InstallSlot<PlatformPlayerSettingsProvider> gPlatformPlayerSettingsProvider;

namespace
{
PlatformPlayerSettings PlayerSettings()
{
    PlatformPlayerSettingsProvider* provider = gPlatformPlayerSettingsProvider.Get();
    return provider != nullptr ? provider() : PlatformPlayerSettings();
}

int DisplayLinkFrameRate(int targetFrameRate)
{
    if (targetFrameRate <= 0)
        return 30;
    return targetFrameRate > 60 ? 60 : targetFrameRate;
}
} // namespace

bool GetUse32BitDisplayBuffer()
{
    return PlayerSettings().use32BitDisplayBuffer;
}

bool GetUse24BitDepthBuffer()
{
    return PlayerSettings().use24BitDepthBuffer;
}

bool GetUseOSAutorotation()
{
    return PlayerSettings().useOSAutorotation;
}

int GetTargetResolutionSetting()
{
    return PlayerSettings().targetResolution;
}

int GetAccelerometerFrequency()
{
    return PlayerSettings().accelerometerFrequency;
}

int GetTargetFrameRateForDisplayLink()
{
    return DisplayLinkFrameRate(PlayerSettings().targetFrameRate);
}

int GetTargetIOSGraphics()
{
    return PlayerSettings().targetIOSGraphics;
}

int DisplayLinkFrameInterval(int targetFrameRate)
{
    return 60 / DisplayLinkFrameRate(targetFrameRate);
}
