/*
 * Answers the shell's player-settings queries from the installed provider, or from a
 * default-constructed struct while none is installed. Each getter fetches the whole struct again
 * and returns one field, so a provider installed later is seen at the next call.
 */
#include "Runtime/PlatformDependent/PlatformPlayerSettings.h"

constinit InstallSlot<PlatformPlayerSettingsProvider> gPlatformPlayerSettingsProvider;

namespace
{
PlatformPlayerSettings CurrentPlatformSettings()
{
    PlatformPlayerSettingsProvider* provider = gPlatformPlayerSettingsProvider.Get();
    return provider != nullptr ? provider() : PlatformPlayerSettings();
}

int DisplayLinkFrameRate(int targetFrameRate)
{
    // Zero or less, such as the default -1, becomes 30; the result is thus 1 to 60 and can be
    // divided by.
    if (targetFrameRate <= 0)
        return 30;
    return targetFrameRate > 60 ? 60 : targetFrameRate;
}
} // namespace

bool GetUse32BitDisplayBuffer()
{
    return CurrentPlatformSettings().use32BitDisplayBuffer;
}

bool GetUse24BitDepthBuffer()
{
    return CurrentPlatformSettings().use24BitDepthBuffer;
}

bool GetUseOSAutorotation()
{
    return CurrentPlatformSettings().useOSAutorotation;
}

int GetTargetResolutionSetting()
{
    return CurrentPlatformSettings().targetResolution;
}

int GetAccelerometerFrequency()
{
    return CurrentPlatformSettings().accelerometerFrequency;
}

int GetTargetFrameRateForDisplayLink()
{
    return DisplayLinkFrameRate(CurrentPlatformSettings().targetFrameRate);
}

int GetTargetIOSGraphics()
{
    return CurrentPlatformSettings().targetIOSGraphics;
}

int DisplayLinkFrameInterval(int targetFrameRate)
{
    // Whole-number division: 20 gives 3, 45 gives 1.
    return 60 / DisplayLinkFrameRate(targetFrameRate);
}
