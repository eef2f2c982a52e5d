#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

// The player settings that the shell asks for. Until the player settings install their provider, the
// settings' defaults answer.
struct PlatformPlayerSettings
{
    bool use32BitDisplayBuffer = true;
    bool use24BitDepthBuffer = true;
    bool useOSAutorotation = true;
    int targetResolution = 0;
    int accelerometerFrequency = 60;
    int targetFrameRate = -1;   // the engine's target frame rate; -1 when not set
};
using PlatformPlayerSettingsProvider = PlatformPlayerSettings();
extern InstallSlot<PlatformPlayerSettingsProvider> gPlatformPlayerSettingsProvider;

bool GetUse32BitDisplayBuffer();
bool GetUse24BitDepthBuffer();
bool GetUseOSAutorotation();
int GetTargetResolutionSetting();
int GetAccelerometerFrequency();
int GetTargetFrameRateForDisplayLink();   // 30 when 0 or less, 60 when above 60
