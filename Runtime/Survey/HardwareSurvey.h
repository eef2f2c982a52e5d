#pragma once

// The once-per-installation report of the device to the statistics service: a form-encoded text posted
// with a web request during graphics start-up, only in an interactive session whose player settings
// enable it ("enableHWStatistics", on by default), and never again once "StatsDone" is set.

#include <string>

class WWW;

// Build settings: the statistics host (the address is "https://<host>/HWStats.cgi") and the fixed text
// mixed into the report's check value. The check text is public (it only marks the report as coming
// from this engine) and is never used as authentication; a build may supply another of the same length.
#ifndef VORNA_HARDWARE_SURVEY_HOST
#define VORNA_HARDWARE_SURVEY_HOST "hwstats.vorna.invalid"
#endif
#ifndef VORNA_HARDWARE_SURVEY_CHECK_TEXT
#define VORNA_HARDWARE_SURVEY_CHECK_TEXT "Vorna engine hardware survey"
#endif

constexpr const char* kHardwareSurveyAddress = "https://" VORNA_HARDWARE_SURVEY_HOST "/HWStats.cgi";
constexpr const char kHardwareSurveyCheckText[] = VORNA_HARDWARE_SURVEY_CHECK_TEXT;
static_assert(sizeof(kHardwareSurveyCheckText) - 1 == 28, "the survey's check text has 28 characters");

// What the report says, gathered from the device, the graphics device and the settings.
struct HardwareSurveyValues
{
    std::string os;
    std::string cpu;
    std::string gfxName;
    std::string gfxVendor;
    std::string gfxVersion;   // untrimmed
    std::string gfxDriver;
    int cpuCount = 0;
    int ramMB = 0;
    float vramMB = 0.0f;
    int screenWidth = 0;
    int screenHeight = 0;
    int platform = 0;
    bool nativeDepthTextures = false;
    bool nativeShadowMaps = false;
    std::string appId;
    std::string uuid;
    std::string model;
    std::string vorna;
    std::string build;
};

HardwareSurveyValues GatherHardwareSurveyValues();
// The report text, fields in their fixed order.
std::string BuildHardwareSurveyReport(const HardwareSurveyValues& values, const std::string& checkText);
// Form-value escaping: a blank becomes "+", control bytes, bytes above 0x7E and the reserved
// characters become "%" and two lower-case hex digits.
std::string EscapeFormValue(const std::string& text);
// The version text without the driver text and the one character in front of it, when the driver
// text occurs at position 2 or later.
std::string TrimDriverFromVersion(const std::string& version, const std::string& driver);

// Sends the report when allowed and keeps the request in `place` (released at shutdown with
// WWW::ReleaseAndClear). `address` is the survey address; tests give a loopback one.
void SendHardwareSurvey(WWW*& place, const char* address = kHardwareSurveyAddress);

// The forms the player's start-up and clean-up call through their slots (PlayerStartup.h), over the
// opaque request word: SendHardwareSurvey to the survey address, and WWW::ReleaseAndClear.
void SendHardwareSurveyRequest(void*& request);
void ReleaseHardwareSurveyRequest(void*& request);
