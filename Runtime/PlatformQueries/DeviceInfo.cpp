/*
 * Derives facts about the device from the host's device profile and app container. The model text
 * leads to a generation code, which in turn selects the screen density and, with the player's
 * resolution setting and the screen size, the render resolution. Texts, generation and density are
 * cached in atomics without locks: threads racing on a first call may repeat the work but reach
 * equal answers. The screen size and render resolution are worked out again on each call.
 */
#include "Runtime/PlatformQueries/DeviceInfo.h"

#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

constinit InstallSlot<MainScreenSizeProvider> gMainScreenSizeProvider;

namespace
{
// Both starting values mean "not known yet": the unknown code 0 here, a negative density below.
std::atomic<int> gGeneration{kDeviceGenerationUnknown};
std::atomic<float> gDPI{-1.0f};

// The texts are made once; concurrent first calls make equal texts and one of them is kept.
const char* KeepOnce(std::atomic<const std::string*>& slot, std::string (*make)())
{
    // The slot goes from null to one string and never changes again. That string is never freed,
    // so the returned pointer stays valid for the life of the process.
    const std::string* text = slot.load();
    if (text == nullptr)
    {
        const std::string* made = new std::string(make());
        // When another thread was first, the failed exchange loads that thread's string into text,
        // so only the local copy is deleted and both callers return the same pointer.
        if (slot.compare_exchange_strong(text, made))
            text = made;
        else
            delete made;
    }
    return text->c_str();
}

bool HasPrefix(const char* text, const char* prefix)
{
    // A text shorter than the prefix differs at its terminator and does not match. Prefixes that
    // end in a comma keep "iPhone3," from matching "iPhone31,1".
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The UUID text of the device's identifier for the vendor.
std::string LoadVendorIdentifier()
{
    return host::CurrentAppContainer().GetVendorIdentifier();
}

enum class DeviceProperty
{
    kSystemName,
    kSystemVersion
};

// A text property of the current device; empty when the device does not answer it.
std::string DevicePropertyString(DeviceProperty property)
{
    const host::DeviceProfile& device = host::CurrentDeviceProfile();
    const char* text = property == DeviceProperty::kSystemName ? device.systemName : device.systemVersion;
    return text != nullptr ? std::string(text) : std::string();
}

// The number after the comma of a model such as "iPad4,7".
int MinorNumber(const char* model)
{
    const char* comma = std::strchr(model, ',');
    // Gives 0 when there is no comma; atoi also gives 0 when no digits follow it.
    return comma != nullptr ? std::atoi(comma + 1) : 0;
}
} // namespace

const char* DeviceVendorIdentifier()
{
    // Each accessor needs a slot of its own; a shared one would return whichever text was made
    // first.
    static std::atomic<const std::string*> slot{nullptr};
    return KeepOnce(slot, &LoadVendorIdentifier);
}

const char* DeviceSystemName()
{
    static std::atomic<const std::string*> slot{nullptr};
    return KeepOnce(slot, [] { return DevicePropertyString(DeviceProperty::kSystemName); });
}

const char* DeviceSystemVersion()
{
    static std::atomic<const std::string*> slot{nullptr};
    return KeepOnce(slot, [] { return DevicePropertyString(DeviceProperty::kSystemVersion); });
}

const char* DeviceHardwareModel()
{
    static std::atomic<const std::string*> slot{nullptr};
    return KeepOnce(slot, [] { return std::string(host::CurrentDeviceProfile().model); });
}

// Tries the table first, then the families split by the number after the comma, then the bare
// family names. For example, "iPad4,5" is in no row, has n = 5 and gives 20, while "iPad4,7" gives
// 23.
int DeviceGenerationForModel(const char* model)
{
    if (model == nullptr)
        return kDeviceGenerationUnknown;
    // Models whose code does not depend on the number after the comma; the families do not overlap,
    // so the order of the rows does not matter.
    struct Row
    {
        const char* text;
        bool exact;   // else a prefix
        int generation;
    };
    static const Row kRows[] = {
        {"iPhone2,1", true, 3},   {"iPhone3,", false, 8},   {"iPhone4,", false, 11}, {"iPhone6,", false, 18},
        {"iPhone7,2", false, 21}, {"iPhone7,1", false, 22}, {"iPhone8,1", false, 25}, {"iPhone8,2", false, 26},
        {"iPod1,1", true, 4},     {"iPod2,1", true, 5},     {"iPod3,1", true, 6},     {"iPod4,1", true, 9},
        {"iPod5,", false, 14},    {"iPad1,1", true, 7},
    };
    for (const Row& row : kRows)
        if (row.exact ? std::strcmp(model, row.text) == 0 : HasPrefix(model, row.text))
            return row.generation;

    const int n = MinorNumber(model);
    if (HasPrefix(model, "iPhone5,"))
        return n > 2 ? 17 : 13;
    if (HasPrefix(model, "iPad2,"))
        return n > 4 ? 15 : 10;
    if (HasPrefix(model, "iPad3,"))
        return n > 3 ? 16 : 12;
    if (HasPrefix(model, "iPad4,"))
        return n >= 7 ? 23 : n >= 4 ? 20 : 19;
    // Numbers outside these ranges fall through to the family codes: "iPad5,1" ends as
    // kDeviceGenerationOtherIPad.
    if (HasPrefix(model, "iPad5,") && n >= 3)
        return 24;
    if (HasPrefix(model, "iPad6,") && (n == 7 || n == 8))
        return 27;
    if (HasPrefix(model, "iPad6,") && (n == 3 || n == 4))
        return 28;

    // Must stay after the specific tests, since these short prefixes match every model of their
    // family.
    if (HasPrefix(model, "iPhone"))
        return kDeviceGenerationOtherIPhone;
    if (HasPrefix(model, "iPad"))
        return kDeviceGenerationOtherIPad;
    if (HasPrefix(model, "iPod"))
        return kDeviceGenerationOtherIPod;
    return kDeviceGenerationUnknown;
}

int DeviceGenerationFromModel()
{
    int generation = gGeneration.load();
    // Unknown doubles as the empty mark, so a failed lookup is tried again at the next call.
    if (generation == kDeviceGenerationUnknown)
    {
        generation = DeviceGenerationForModel(DeviceHardwareModel());
        gGeneration.store(generation);
    }
    return generation;
}

// Covers every code that DeviceGenerationForModel can return except unknown, which gives -1. A new
// generation needs a case here, or its density is reported as unknown.
int DeviceScreenDPIForGeneration(int generation)
{
    switch (generation)
    {
        case 1: case 2: case 3: case 4: case 5: case 6: case 15:
            return 163;
        case 7: case 10:
            return 132;
        case 12: case 16: case 19: case 24: case 27: case kDeviceGenerationOtherIPad:
            return 264;
        case 22: case 26:
            return 401;
        case 8: case 9: case 11: case 13: case 14: case 17: case 18: case 20: case 21: case 23: case 25: case 28:
        case kDeviceGenerationOtherIPhone: case kDeviceGenerationOtherIPod:
            return 326;
        default:
            return -1;
    }
}

float DeviceScreenDPI()
{
    float dpi = gDPI.load();
    if (dpi < 0.0f)
    {
        dpi = static_cast<float>(DeviceScreenDPIForGeneration(DeviceGenerationFromModel()));
        // Only a real density is stored; -1 is returned but leaves the cache open for another try.
        if (dpi > 0.0f)
            gDPI.store(dpi);
    }
    return dpi;
}

void RenderResolutionForSetting(int targetResolution, int generation, int screenWidth, int screenHeight,
                                int* width, int* height)
{
    // The platform scales in double precision (its 64-bit float type) and truncates.
    double scale = 1.0;
    // Settings 3 and 4 scale the screen, 5 to 7 give fixed portrait sizes whatever the screen, and
    // others, including the default 0, keep the screen size. Setting 3 on generation 21 with 750 x
    // 1334 gives 562.5 x 1000.5, truncated to 562 x 1000.
    switch (targetResolution)
    {
        case 3: scale = generation == 8 ? 0.6 : generation == 7 ? 0.5 : 0.75; break;
        case 4: scale = generation == 8 ? 0.8 : generation == 7 ? 0.75 : 1.0; break;
        case 5: *width = 320; *height = 480; return;
        case 6: *width = 640; *height = 960; return;
        case 7: *width = 768; *height = 1024; return;
        default: *width = screenWidth; *height = screenHeight; return;
    }
    *width = static_cast<int>(screenWidth * scale);
    *height = static_cast<int>(screenHeight * scale);
}

void RenderResolutionForTarget(int* width, int* height)
{
    // Start at 0 so that a provider that writes nothing still leaves defined values.
    int screenWidth = 0, screenHeight = 0;
    GetMainScreenSize(&screenWidth, &screenHeight);
    RenderResolutionForSetting(GetTargetResolutionSetting(), DeviceGenerationFromModel(), screenWidth, screenHeight,
                               width, height);
}

void GetMainScreenSize(int* width, int* height)
{
    // The provider's numbers are taken as they are, with no scale applied; only the profile's
    // points are multiplied.
    if (MainScreenSizeProvider* provider = gMainScreenSizeProvider.Get())
    {
        provider(width, height);
        return;
    }
    const host::DeviceProfile& profile = host::CurrentDeviceProfile();
    *width = static_cast<int>(static_cast<float>(profile.screenWidth) * profile.scale);
    *height = static_cast<int>(static_cast<float>(profile.screenHeight) * profile.scale);
}
