#pragma once

#include <cstddef>
#include <string>

// The one-time platform set-up at process start and the small platform queries of the engine and
// the shell. Texts are UTF-8.

// OS version flags, set by SetupPlatformEnvironment: the system version is at least 6.0, 7.0, ...
extern bool g_IOS60OrLater;
extern bool g_IOS70OrLater;
extern bool g_IOS80OrLater;
extern bool g_IOS81OrLater;
extern bool g_IOS82OrLater;
extern bool g_IOS90OrLater;
// Set by SetupPlatformEnvironment without a test; the texture cache, the main view's accessibility
// and the Game Center views check it.
extern bool g_PlatformEnvironmentReady;

void SetupPlatformEnvironment();
// The six flags for a system version (SetupPlatformEnvironment passes the device's).
void SetOSVersionFlags(const char* systemVersion);

// Folders and files.
const char* GetBundlePath();
std::string GetDocumentsDirectory();
std::string GetLibraryDirectory();
std::string GetCachesDirectory();
inline std::string GetDocumentsPath() { return GetDocumentsDirectory(); }
inline std::string GetCachesPath() { return GetCachesDirectory(); }
// Marks a file to be skipped by backups (the extended attribute "user.com.apple.MobileBackup" = 1);
// answers 0, or -1 with errno set.
int ExcludeFromBackup(const char* path);
std::string GetLaunchImageFileName();
const char* GetLaunchStoryboardName();   // null when the bundle has none
// Null-terminated lists: the folders to search for system fonts, and the fallback font families.
const char* const* GetFontSearchPaths();
const char* const* GetDefaultFontNames();

// Versions and device.
bool CompareSystemVersion(const char* low, const char* high);   // low <= system version < high
const char* GetDeviceModel();
const char* GetVendorIdentifier();
const char* GetSystemName();
const char* GetSystemVersion();
int GetDeviceGeneration();
std::string GetOSVersionString();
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

// The player settings that the shell asks for. Until the player settings provide them, a provider
// answers with the settings' defaults.
struct PlatformPlayerSettings
{
    bool use32BitDisplayBuffer = true;
    bool use24BitDepthBuffer = true;
    bool useOSAutorotation = true;
    int targetResolution = 0;
    int accelerometerFrequency = 60;
    int targetFrameRate = -1;   // the engine's target frame rate; -1 when not set
};
typedef PlatformPlayerSettings (*PlatformPlayerSettingsProvider)();
void SetPlatformPlayerSettingsProvider(PlatformPlayerSettingsProvider provider);

bool GetUse32BitDisplayBuffer();
bool GetUse24BitDepthBuffer();
bool GetUseOSAutorotation();
int GetTargetResolutionSetting();
int GetAccelerometerFrequency();
int GetTargetFrameRateForDisplayLink();   // 30 when 0 or less, 60 when above 60

// Filled in by the game-controller support; SetupPlatformEnvironment calls it once when set.
typedef void (*GameControllerProbe)();
void SetGameControllerProbe(GameControllerProbe probe);

// Player hooks that do nothing on this platform.
void EmptyPlatformHook();
void PlatformPauseHook();
