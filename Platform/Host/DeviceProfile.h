#pragma once

#include <span>
#include <string>

namespace host
{
enum class DeviceIdiom
{
    kPhone,
    kPad,
};

// A camera of the device, in the platform's order: its localized name and whether it faces the user.
struct CameraProfile
{
    const char* name;
    bool frontFacing;
};

// What the device says about itself. Sizes are in points, portrait; pixels are points times scale.
struct DeviceProfile
{
    const char* name;            // key of the built-in profile ("iphone6")
    const char* systemName;      // "iPhone OS"
    const char* systemVersion;   // "9.0"
    const char* model;           // hardware model ("hw.machine"): "iPhone7,2"
    DeviceIdiom idiom;
    int screenWidth;
    int screenHeight;
    float scale;
    const char* locale;          // "en_US"
    std::span<const CameraProfile> cameras{};   // none: the device has no camera
    // Whether the host answers the shell's request for a Metal device (from the executing stand-in) on
    // this profile; without one the shell falls back to OpenGL ES.
    bool hasMetalGPU = false;
};

// The built-in profiles, for --device and VORNA_DEVICE.
std::span<const DeviceProfile> GetDeviceProfiles();
// The built-in profile of that name; null when the name is unknown.
const DeviceProfile* FindDeviceProfile(const std::string& name);
const DeviceProfile& GetDefaultDeviceProfile();

// The profile of this process; the default until SetDeviceProfile. The profile's texts and camera list
// must live as long as the process (the built-in profiles' do).
const DeviceProfile& CurrentDeviceProfile();
void SetDeviceProfile(const DeviceProfile& profile);

// Orders two version texts the way the platform's numeric string search does: runs of digits
// compare by value ("8.10" after "8.9"), other characters one by one, a prefix before the longer
// text. Answers -1, 0 or 1.
int CompareVersionStrings(const char* left, const char* right);
} // namespace host
