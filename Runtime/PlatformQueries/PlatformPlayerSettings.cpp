/*
 * Gives the shell its view of the player settings. One helper assembles the struct from an
 * installed provider or from the loaded settings plus the player loop's frame rate, and each
 * getter returns a single field of it. Nothing is cached, so changes to the sources show at the
 * next call, and two getters called in turn may see different states.
 */
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"

#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

constinit InstallSlot<PlatformPlayerSettingsProvider> gPlatformPlayerSettingsProvider;

namespace
{
// An installed provider answers in its place; otherwise the loaded player settings do (their defaults
// before they are loaded), with the player loop's target frame rate.
PlatformPlayerSettings CurrentPlatformSettings()
{
    // A provider replaces the whole struct, frame rate included; nothing is merged from the loaded
    // settings.
    if (PlatformPlayerSettingsProvider* provider = gPlatformPlayerSettingsProvider.Get())
        return provider();
    PlatformPlayerSettings settings;
    // With no settings loaded the struct keeps its defaults. A field added to it must be copied
    // here too, or it stays at its default.
    if (const PlayerSettings* player = GetPlayerSettings())
    {
        settings.use32BitDisplayBuffer = player->use32BitDisplayBuffer;
        settings.use24BitDepthBuffer = player->use24BitDepthBuffer;
        settings.useOSAutorotation = player->useOSAutorotation;
        settings.targetResolution = player->targetResolution;
        settings.accelerometerFrequency = player->accelerometerFrequency;
        settings.targetIOSGraphics = player->targetIOSGraphics;
    }
    // Outside the test above, because the rate comes from the player loop and does not need loaded
    // settings.
    settings.targetFrameRate = GetTargetFrameRate();
    return settings;
}

int DisplayLinkFrameRate(int targetFrameRate)
{
    // Handling zero and negatives here keeps the divisor in DisplayLinkFrameInterval at 1 or more.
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
    // The division drops the remainder, so a rate that does not divide 60 runs faster than asked:
    // 45 gives interval 1, and 25 gives 2, which is 30 frames a second.
    return 60 / DisplayLinkFrameRate(targetFrameRate);
}
