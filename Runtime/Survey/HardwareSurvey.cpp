/*
 * Collects facts about the system, graphics device and application, and posts them as one
 * URL-encoded form. Gathering is kept apart from building, so the report text depends only on the
 * values and check text passed in. Sending is guarded by a stored setting, and the request ends up
 * in a pointer the caller keeps and later hands back for release.
 */
#include "Runtime/Survey/HardwareSurvey.h"

#include "Runtime/Core/Utilities/BoolSettings.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Core/Utilities/VornaVersion.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Screen/ScreenState.h"
#include "Runtime/WebRequests/WWW.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

#include <cstdint>
#include <cstring>

namespace
{
// The runtime platform number of this platform.
constexpr int kRuntimePlatform = 8;

// Bits 6, 7, 11, 30 and 31 are always set.
constexpr uint32_t kSurveyFlagsAlwaysSet = 0xC00008C0u;
constexpr uint32_t kSurveyFlagNativeDepthTextures = 1u << 24;
constexpr uint32_t kSurveyFlagNativeShadowMaps = 1u << 25;

std::string Decimal(int value)
{
    return std::to_string(value);
}
} // namespace

// Works byte by byte, so a multi-byte character becomes several escapes. A space turns into '+',
// while a real '+' is in the reserved list and becomes "%2b", which keeps the two distinct. For
// example "a/b c" gives "a%2fb+c".
std::string EscapeFormValue(const std::string& text)
{
    static const char kHexDigits[] = "0123456789abcdef";
    static const char kReserved[] = "@&;:<>=?\"'/\\!#%+";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char character : text)
    {
        // Unsigned, so that bytes from 0x80 up stay positive for the range test and the digit
        // lookups.
        const unsigned char byte = static_cast<unsigned char>(character);
        // The range test must come before strchr, which would also match a zero byte against the
        // list's terminator.
        if (byte == ' ')
            escaped += '+';
        else if (byte < 0x20 || byte > 0x7E || std::strchr(kReserved, byte) != nullptr)
        {
            escaped += '%';
            escaped += kHexDigits[byte >> 4];
            escaped += kHexDigits[byte & 15];
        }
        else
            escaped += character;
    }
    return escaped;
}

// Cuts the driver text and the one character before it out of the version. With "4.1 NV-9" and
// "NV-9" the match is at 4, so five characters go from position 3 and "4.1" remains. An empty
// driver matches at 0 and leaves the version unchanged, as does any match before position 2.
std::string TrimDriverFromVersion(const std::string& version, const std::string& driver)
{
    const size_t position = version.find(driver);
    if (position == std::string::npos || position < 2)
        return version;
    std::string trimmed = version;
    trimmed.erase(position - 1, driver.size() + 1);
    return trimmed;
}

HardwareSurveyValues GatherHardwareSurveyValues()
{
    HardwareSurveyValues values;
    values.os = GetOSVersionString();
    values.cpu = GetArchitectureName();
    values.gfxName = gGraphicsCaps.rendererString;
    values.gfxVendor = gGraphicsCaps.vendorString;
    values.gfxVersion = gGraphicsCaps.versionString;
    values.gfxDriver = gGraphicsCaps.driverVersionString;
    values.cpuCount = GetCpuCount();
    values.ramMB = GetPhysicalMemoryMB();
    values.vramMB = float(gGraphicsCaps.videoMemoryMB);
    values.screenWidth = GetScreenState().GetWidth();
    values.screenHeight = GetScreenState().GetHeight();
    values.platform = kRuntimePlatform;
    values.nativeDepthTextures = gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth];
    values.nativeShadowMaps = gGraphicsCaps.hasNativeShadowMap;
    const PlayerSettings* playerSettings = GetPlayerSettings();
    // Without player settings the application id is sent empty; a missing build version below
    // becomes "0.0.0".
    values.appId = playerSettings != nullptr ? playerSettings->iPhoneBundleIdentifier : std::string();
    values.uuid = DeviceVendorIdentifier();
    values.model = DeviceHardwareModel();
    values.vorna = kVornaVersion;
    const BuildSettings* buildSettings = GetBuildSettingsIfExists();
    values.build = buildSettings != nullptr ? buildSettings->m_Version : "0.0.0";
    return values;
}

std::string BuildHardwareSurveyReport(const HardwareSurveyValues& values, const std::string& checkText)
{
    const std::string version = TrimDriverFromVersion(values.gfxVersion, values.gfxDriver);

    // The digest covers the raw values, before escaping, with the version already trimmed.
    // Changing the order or the set of fields changes the hash.
    const std::string checked =
        checkText + values.uuid + values.os + values.cpu + values.gfxName + values.gfxVendor + version;
    unsigned char digest[16] = {};
    ComputeMD5(checked.data(), checked.size(), digest);

    uint32_t flags = kSurveyFlagsAlwaysSet;
    if (values.nativeDepthTextures)
        flags |= kSurveyFlagNativeDepthTextures;
    if (values.nativeShadowMaps)
        flags |= kSurveyFlagNativeShadowMaps;

    // The spaces become '+' when escaped, so 1920 by 1080 is sent as "1920+x+1080".
    const std::string screen = std::to_string(unsigned(values.screenWidth)) + " x " +
                               std::to_string(unsigned(values.screenHeight));
    // Bit 31 of the flags is always set, so they are written as a negative number: -1073739584
    // with neither optional flag, -1056962368 with native depth textures alone. The video memory
    // size loses any fraction in the cast to int.
    return "os=" + EscapeFormValue(values.os) + "&cpu=" + EscapeFormValue(values.cpu) +
           "&gfxname=" + EscapeFormValue(values.gfxName) + "&gfxvendor=" + EscapeFormValue(values.gfxVendor) +
           "&gfxversion=" + EscapeFormValue(version) + "&gfxdriver=" + EscapeFormValue(values.gfxDriver) +
           "&cpucount=" + Decimal(values.cpuCount) + "&ram=" + Decimal(values.ramMB) +
           "&vram=" + Decimal(int(values.vramMB)) + "&screen=" + EscapeFormValue(screen) +
           "&platform=" + Decimal(values.platform) + "&flags=" + Decimal(int32_t(flags)) +
           "&hash=" + BytesToHexString(digest, sizeof(digest)) + "&appId=" + EscapeFormValue(values.appId) +
           "&uuid=" + values.uuid + "&model=" + values.model + "&vorna=" + values.vorna + "&build=" + values.build;
}

// Leaves place as it was when the session is not interactive, the settings are missing or disable
// statistics, or the survey was already marked done.
void SendHardwareSurvey(WWW*& place, const char* address)
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (!IsInteractiveSession() || settings == nullptr || !settings->enableHWStatistics ||
        GetBoolSetting("StatsDone", false))
        return;
    // Before anything is sent: the report is attempted once per installation, whatever becomes of it.
    SetBoolSetting("StatsDone", true);

    const std::string report = BuildHardwareSurveyReport(GatherHardwareSurveyValues(), kHardwareSurveyCheckText);
    const WWWHeaders headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    place = WWW::Create(address, reinterpret_cast<const uint8_t*>(report.data()), int(report.size()), headers, false,
                        false, 0, 0);
}

void SendHardwareSurveyRequest(void*& request)
{
    // A WWW*& cannot bind to a void*, so the pointer goes through a typed local and is written
    // back; if nothing is sent, request keeps its value.
    WWW* place = static_cast<WWW*>(request);
    SendHardwareSurvey(place);
    request = place;
}

void ReleaseHardwareSurveyRequest(void*& request)
{
    // The local is written back so that the caller's pointer takes whatever value the release
    // leaves.
    WWW* place = static_cast<WWW*>(request);
    WWW::ReleaseAndClear(place);
    request = place;
}
