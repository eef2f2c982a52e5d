/*
 * Answers the runtime's small questions about the host: folders, versions, machine, media
 * permission, elapsed time, MD5 and the idle timer. Most functions forward to the host services or
 * the device queries and only adapt the result. Functions that return a pointer to host text keep
 * that text in a function-local static, filled on the first call, so the pointer outlives the
 * call. Those that return a std::string ask the host again each time.
 */
#include "Runtime/PlatformQueries/PlatformQueries.h"

#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/HostServices.h"
#include "Runtime/PlatformQueries/DeviceInfo.h"

#include <openssl/evp.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

OSVersionFlags gOSVersionFlags;
bool gPlatformEnvironmentReady = false;
constinit InstallSlot<GameControllerProbe> gGameControllerProbe;

namespace
{
// 0 stands for "not measured yet". A failed measurement also leaves 0, so the next call tries
// again.
std::atomic<int> gPhysicalMemoryMB{0};
} // namespace

// For "8.1" the flags up to ios81OrLater are set, while ios82OrLater and ios90OrLater stay false.
OSVersionFlags OSVersionFlagsFor(const char* systemVersion)
{
    // A flag is set unless the system version orders before its version.
    auto atLeast = [systemVersion](const char* version) { return host::CompareVersionStrings(systemVersion, version) >= 0; };
    OSVersionFlags flags;
    flags.ios60OrLater = atLeast("6.0");
    flags.ios70OrLater = atLeast("7.0");
    flags.ios80OrLater = atLeast("8.0");
    flags.ios81OrLater = atLeast("8.1");
    flags.ios82OrLater = atLeast("8.2");
    flags.ios90OrLater = atLeast("9.0");
    return flags;
}

const char* GetBundlePath()
{
    // The static owns the text behind the returned pointer. A local string would leave the caller
    // with a dangling one.
    static const std::string path = host::GetBundlePath();
    return path.c_str();
}

std::string GetDocumentsDirectory()
{
    return host::CurrentAppContainer().GetDocumentsPath();
}

std::string GetLibraryDirectory()
{
    return host::CurrentAppContainer().GetLibraryPath();
}

std::string GetCachesDirectory()
{
    return host::CurrentAppContainer().GetCachesPath();
}

int ExcludeFromBackup(const char* path)
{
    // Linux keeps an application's extended attributes in the "user." namespace.
    const unsigned char value = 1;
    // The value is a single byte of 1, not the character '1'. Flags of 0 create the attribute or
    // replace it, so marking a file twice succeeds.
    return setxattr(path, "user.com.apple.MobileBackup", &value, 1, 0);
}

std::string GetLaunchImageFileName()
{
    return host::GetInfoDictionaryString("UILaunchImageFile").value_or(std::string());
}

const char* GetLaunchStoryboardName()
{
    // The optional keeps a missing key (null) apart from an empty value, and the absence is
    // remembered too.
    static const std::optional<std::string> name = host::GetInfoDictionaryString("UILaunchStoryboardName");
    return name ? name->c_str() : nullptr;
}

const char* const* GetFontSearchPaths()
{
    static const std::vector<std::string> folders = host::GetSystemFontFolders();
    // These pointers lead into the strings of folders, so folders must be initialised first and
    // must not change afterwards. Without any folders the list holds just the terminator.
    static const std::vector<const char*> list = [] {
        std::vector<const char*> pointers;
        for (const std::string& folder : folders)
            pointers.push_back(folder.c_str());
        pointers.push_back(nullptr);
        return pointers;
    }();
    return list.data();
}

const char* const* GetDefaultFontNames()
{
    // The device's fallback families first; the last two are the families Linux has for the same
    // scripts (CJK and everything else), so that the fallback finds glyphs on this host too.
    static const char* const kNames[] = {
        "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "PingFang TC", "PingFang SC", "AppleSDGothic Neo",
        ".Sukhumvit Set UI", "AppleGothic", "Noto Sans Yi", "Helvetica", ".LastResort",
        "Noto Sans CJK JP", "DejaVu Sans", nullptr,
    };
    return kNames;
}

bool CompareSystemVersion(const char* low, const char* high)
{
    const char* version = DeviceSystemVersion();
    // The upper bound is exclusive: for "8.0" and "9.0", system version 8.0 passes and 9.0 does
    // not.
    return host::CompareVersionStrings(low, version) <= 0 && host::CompareVersionStrings(version, high) < 0;
}

const char* GetDeviceModel()
{
    return DeviceHardwareModel();
}

const char* GetVendorIdentifier()
{
    return DeviceVendorIdentifier();
}

const char* GetSystemName()
{
    return DeviceSystemName();
}

const char* GetSystemVersion()
{
    return DeviceSystemVersion();
}

int GetDeviceGeneration()
{
    return DeviceGenerationFromModel();
}

std::string GetOSVersionString()
{
    return std::string(DeviceSystemName()) + " " + DeviceSystemVersion();
}

std::string GetArchitectureName()
{
    struct utsname names{};
    if (uname(&names) != 0 || names.machine[0] == '\0')
        return "UNKNOWN";
    return names.machine;
}

int GetCpuCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure; the result is at least 1, so callers can divide by it.
    return count > 0 ? static_cast<int>(count) : 1;
}

int GetPhysicalMemoryMB()
{
    int cached = gPhysicalMemoryMB.load();
    if (cached != 0)
        return cached;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // The product is formed in 64 bits before the shift to megabytes: 2097152 pages of 4096 bytes
    // are 8589934592 bytes, which gives 8192.
    if (pages > 0 && pageSize > 0)
        cached = static_cast<int>((static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize)) >> 20);
    else
    {
        struct sysinfo info{};
        // totalram counts units of mem_unit bytes, not always bytes.
        if (sysinfo(&info) == 0)
            cached = static_cast<int>((static_cast<unsigned long long>(info.totalram) * info.mem_unit) >> 20);
    }
    gPhysicalMemoryMB.store(cached);
    return cached;
}

int AuthorizationStatusForMedia(int kind)
{
    // An unknown kind counts as refused, without asking the host.
    if (kind != 1 && kind != 2)
        return 2;
    switch (host::GetMediaAuthorization(kind == 1 ? host::MediaKind::kVideo : host::MediaKind::kAudio))
    {
        case host::MediaAuthorization::kNotDetermined: return 0;
        case host::MediaAuthorization::kAuthorized: return 1;
        default: return 2;
    }
}

double GetElapsedSeconds()
{
    using Clock = std::chrono::steady_clock;
    // Set before the second clock reading, so the first call gives nearly 0 and no result is
    // negative.
    static const Clock::time_point origin = Clock::now();
    return std::chrono::duration<double>(Clock::now() - origin).count();
}

bool ComputeMD5(const void* data, size_t length, unsigned char digest[16])
{
    unsigned int size = 0;
    // digest must have room for 16 bytes; use it only when the answer is true.
    return EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr) == 1 && size == 16;
}

bool IsIdleTimerEnabled()
{
    // The host keeps the opposite sense, so this and SetIdleTimerEnabled must both negate.
    return !host::IsIdleTimerDisabled();
}

void SetIdleTimerEnabled(bool enabled)
{
    host::SetIdleTimerDisabled(!enabled);
}

void EmptyPlatformHook()
{
}

void PlatformPauseHook()
{
}
