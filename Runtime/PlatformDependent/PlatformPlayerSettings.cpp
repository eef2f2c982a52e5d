#include "Runtime/PlatformDependent/PlatformPlayerSettings.h"

constinit InstallSlot<PlatformPlayerSettingsProvider> gPlatformPlayerSettingsProvider;

namespace
{
PlatformPlayerSettings PlayerSettings()
{
    PlatformPlayerSettingsProvider* provider = gPlatformPlayerSettingsProvider.Get();
    return provider != nullptr ? provider() : PlatformPlayerSettings();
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
    const int rate = PlayerSettings().targetFrameRate;
    if (rate <= 0)
        return 30;
    return rate > 60 ? 60 : rate;
}
