/*
 * Holds a fixed table of device descriptions and the one this process currently goes by.
 * SetDeviceProfile stores a copy under a mutex and publishes its address through an atomic
 * pointer, so CurrentDeviceProfile reads without locking. The version comparison stands apart and
 * keeps no state.
 */
#include "Platform/Host/DeviceProfile.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace host
{
namespace
{
// The back camera first, then the one that faces the user.
const CameraProfile kBackAndFrontCameras[] = {{"Back Camera", false}, {"Front Camera", true}};

// Rows that leave out the last value get hasMetalGPU's default, false. GetDefaultDeviceProfile
// picks its row by position, so add new rows after it.
const DeviceProfile kProfiles[] = {
    {"iphone4", "iPhone OS", "7.1.2", "iPhone3,1", DeviceIdiom::kPhone, 320, 480, 2.0f, "en_US", kBackAndFrontCameras},
    {"iphone5s", "iPhone OS", "8.1", "iPhone6,1", DeviceIdiom::kPhone, 320, 568, 2.0f, "en_US", kBackAndFrontCameras},
    {"iphone6", "iPhone OS", "9.0", "iPhone7,2", DeviceIdiom::kPhone, 375, 667, 2.0f, "en_US", kBackAndFrontCameras},
    {"iphone6plus", "iPhone OS", "9.0", "iPhone7,1", DeviceIdiom::kPhone, 414, 736, 3.0f, "en_US", kBackAndFrontCameras},
    {"ipad2", "iPhone OS", "8.2", "iPad2,1", DeviceIdiom::kPad, 768, 1024, 1.0f, "en_US", kBackAndFrontCameras},
    {"ipadair", "iPhone OS", "9.0", "iPad4,1", DeviceIdiom::kPad, 768, 1024, 2.0f, "en_US", kBackAndFrontCameras},
    // The profiles above keep OpenGL ES; these two have a Metal GPU.
    {"iphone6s", "iPhone OS", "9.0", "iPhone8,1", DeviceIdiom::kPhone, 375, 667, 2.0f, "en_US", kBackAndFrontCameras, true},
    {"ipadair2", "iPhone OS", "9.0", "iPad5,3", DeviceIdiom::kPad, 768, 1024, 2.0f, "en_US", kBackAndFrontCameras, true},
};

// The profile is replaced as a whole; readers keep the one they got, so every copy stays alive, owned
// here, until the process ends.
std::atomic<const DeviceProfile*> gCurrentProfile{nullptr};
std::mutex gProfilesMutex;
std::vector<std::unique_ptr<const DeviceProfile>> gProfiles;
} // namespace

std::span<const DeviceProfile> GetDeviceProfiles()
{
    return kProfiles;
}

const DeviceProfile* FindDeviceProfile(const std::string& name)
{
    for (const DeviceProfile& profile : kProfiles)
        if (name == profile.name)
            return &profile;
    return nullptr;
}

const DeviceProfile& GetDefaultDeviceProfile()
{
    // The third row, "iphone6".
    return kProfiles[2];
}

const DeviceProfile& CurrentDeviceProfile()
{
    const DeviceProfile* profile = gCurrentProfile.load();
    return profile != nullptr ? *profile : GetDefaultDeviceProfile();
}

void SetDeviceProfile(const DeviceProfile& profile)
{
    std::lock_guard<std::mutex> lock(gProfilesMutex);
    // The copy is complete before its address is published. When the vector grows it moves the
    // pointers, not the profiles, so addresses handed out earlier stay valid.
    gProfiles.push_back(std::make_unique<const DeviceProfile>(profile));
    gCurrentProfile.store(gProfiles.back().get());
}

int CompareVersionStrings(const char* left, const char* right)
{
    // Null compares as an empty text.
    const char* a = left != nullptr ? left : "";
    const char* b = right != nullptr ? right : "";
    while (*a != '\0' && *b != '\0')
    {
        if (std::isdigit(static_cast<unsigned char>(*a)) && std::isdigit(static_cast<unsigned char>(*b)))
        {
            // Leading zeros do not count: "007" equals "7", and a run of zeros alone becomes an
            // empty run of length 0.
            while (*a == '0')
                ++a;
            while (*b == '0')
                ++b;
            size_t lengthA = 0, lengthB = 0;
            while (std::isdigit(static_cast<unsigned char>(a[lengthA])))
                ++lengthA;
            while (std::isdigit(static_cast<unsigned char>(b[lengthB])))
                ++lengthB;
            // Without leading zeros the longer run is the larger number: for "8.10" and "8.9" the
            // lengths are 2 and 1, so the answer is 1.
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            // Runs of equal length order as text just as they do by value, so no number is parsed
            // and none can overflow.
            const int order = std::strncmp(a, b, lengthA);
            if (order != 0)
                return order < 0 ? -1 : 1;
            a += lengthA;
            b += lengthB;
            continue;
        }
        if (*a != *b)
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
        ++a;
        ++b;
    }
    // At least one text has ended here, so equal characters mean that both have. "9.0" against "9"
    // stops at '.' and answers 1.
    if (*a == *b)
        return 0;
    return *a == '\0' ? -1 : 1;
}
} // namespace host
