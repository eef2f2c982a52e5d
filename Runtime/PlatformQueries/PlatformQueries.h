#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstddef>
#include <string>

// The small platform queries of the engine and the shell; the one-time set-up at process start is
// Runtime/PlatformDependent/PlatformSetup.h. Texts are UTF-8. What the device itself is (model, system,
// generation, screen) is asked of DeviceInfo.h, and the player settings of PlatformPlayerSettings.h.

// Whether the system version is at least 6.0, 7.0, ...
struct OSVersionFlags
{
    bool ios60OrLater = false;
    bool ios70OrLater = false;
    bool ios80OrLater = false;
    bool ios81OrLater = false;
    bool ios82OrLater = false;
    bool ios90OrLater = false;

    bool operator==(const OSVersionFlags&) const = default;
};
OSVersionFlags OSVersionFlagsFor(const char* systemVersion);

// The device's flags, set by SetupPlatformEnvironment .
extern OSVersionFlags gOSVersionFlags;
// Set by SetupPlatformEnvironment without a test; the texture cache, the main view's accessibility
// and the Game Center views check it.
extern bool gPlatformEnvironmentReady;

// Folders and files.
const char* GetBundlePath();
std::string GetDocumentsDirectory();
std::string GetLibraryDirectory();
std::string GetCachesDirectory();
// Marks a file to be skipped by backups (the extended attribute "user.com.apple.MobileBackup" = 1);
// answers 0, or -1 with errno set.
int ExcludeFromBackup(const char* path);
std::string GetLaunchImageFileName();
const char* GetLaunchStoryboardName();   // null when the bundle has none
// Null-terminated lists: the folders to search for system fonts, and the fallback font families.
const char* const* GetFontSearchPaths();
const char* const* GetDefaultFontNames();

// Versions and machine.
bool CompareSystemVersion(const char* low, const char* high);   // low <= system version < high
// The device's texts and generation code, as the device tables answer them.
const char* GetDeviceModel();
const char* GetVendorIdentifier();
const char* GetSystemName();
const char* GetSystemVersion();
int GetDeviceGeneration();
std::string GetOSVersionString();   // system name, a blank, system version
std::string GetArchitectureName();
int GetCpuCount();
int GetPhysicalMemoryMB();
// kind 1 video, 2 audio; answers 0 not yet asked, 1 allowed, 2 refused.
int AuthorizationStatusForMedia(int kind);

// Seconds since the first call, on a monotonic clock; any thread.
double GetElapsedSeconds();
bool ComputeMD5(const void* data, size_t length, unsigned char digest[16]);
bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);

// Installed by the game-controller support; SetupPlatformEnvironment calls it once when installed.
using GameControllerProbe = void();
extern InstallSlot<GameControllerProbe> gGameControllerProbe;

// Player hooks that do nothing on this platform.
void EmptyPlatformHook();
void PlatformPauseHook();
