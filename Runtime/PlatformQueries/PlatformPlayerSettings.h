#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

// The player settings that the shell asks for: the loaded player settings answer (their defaults while
// none are loaded), unless a provider is installed in their place.
struct PlatformPlayerSettings
{
    bool use32BitDisplayBuffer = true;
    bool use24BitDepthBuffer = true;
    bool useOSAutorotation = true;
    int targetResolution = 0;
    int accelerometerFrequency = 60;
    int targetFrameRate = -1;   // the engine's target frame rate; -1 when not set
    int targetIOSGraphics = -1;   // the highest rendering interface code allowed; -1 allows all
};
using PlatformPlayerSettingsProvider = PlatformPlayerSettings();
extern InstallSlot<PlatformPlayerSettingsProvider> gPlatformPlayerSettingsProvider;

bool GetUse32BitDisplayBuffer();
bool GetUse24BitDepthBuffer();
bool GetUseOSAutorotation();
int GetTargetResolutionSetting();
int GetAccelerometerFrequency();
int GetTargetFrameRateForDisplayLink();   // 30 when 0 or less, 60 when above 60
int GetTargetIOSGraphics();

// The display link's frame interval, in 60 Hz refreshes, for an engine target frame rate: the rate is
// taken as 30 when 0 or less and as 60 above 60, so the interval is 1 to 60 (2 for an unset rate).
int DisplayLinkFrameInterval(int targetFrameRate);
