/*
 * Reports the device's country code and runs the dialog that asks for a rating. rateApp saves the
 * application identifier in the user defaults, shows three buttons and passes the chosen index to
 * RatingDismissed. That function reads the identifier back from the defaults, so saving has to
 * come before the dialog. The first button opens the store's page, and the index goes to the
 * scripts as OnRatePress.
 */
#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"

#include "Classes/Vorna/StringTools.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/DeviceServices.h"
#include "Platform/Host/UserDefaults.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr const char* kApplicationIDKey = "appId";

// The region of a locale name ("en_US", "zh_Hans_CN", "de_DE@euro"): its last part after "_".
std::string CountryCodeOf(const std::string& locale)
{
    // Encoding and modifier are cut off first: "de_DE.UTF-8@euro" becomes "de_DE", whose last part
    // is "DE".
    const std::string name = locale.substr(0, locale.find_first_of(".@"));
    const size_t separator = name.rfind('_');
    if (separator == std::string::npos)
        return {};
    const std::string region = name.substr(separator + 1);
    // Only capitals and digits pass, so "es_419" gives "419", while "zh_Hans" gives an empty text
    // instead of passing "Hans" off as a country.
    const bool isRegion = !region.empty() && std::all_of(region.begin(), region.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    return isRegion ? region : std::string();
}

std::string StoredApplicationID()
{
    std::optional<host::UserDefaults::Value> value = host::StandardUserDefaults().Get(kApplicationIDKey);
    // A missing key and a value of another kind both read as empty, which StoreReviewURL answers
    // with an empty address.
    return value && value->kind == host::UserDefaults::Kind::kString ? value->bytes : std::string();
}

void RatingDismissed(int buttonIndex)
{
    const std::string applicationID = StoredApplicationID();
    PrintConsole("**didDismissWithAppId: %s\n", applicationID.c_str());
    if (buttonIndex == 0)
    {
        const std::string url = StoreReviewURL(applicationID, host::CurrentDeviceProfile().systemVersion);
        if (url.empty())
            ReportWarning("Native toolkit: the store application identifier is not a number; no store page opened",
                          __LINE__);
        else
            host::OpenApplicationURL(url);
    }
    // Sent for the first button too, whether or not a store page could be opened.
    if (buttonIndex >= 0 && buttonIndex <= 2)
        SendNativeMessage(kNativeToolkitObject, "OnRatePress", std::to_string(buttonIndex).c_str());
}
}  // namespace

std::string StoreReviewURL(const std::string& applicationID, const char* systemVersion)
{
    // The identifier enters the address only as digits, so no text of the caller's changes its shape.
    if (applicationID.empty() || !std::all_of(applicationID.begin(), applicationID.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    // atoi stops at the first dot, so "10.3" gives 10 and compares as a number. A null version
    // counts as 0 and takes the older address form.
    const int major = systemVersion ? std::atoi(systemVersion) : 0;
    const std::string base = std::string("itms-apps://") + kStoreHost;
    if (major >= 7)
        return base + "/app/id" + applicationID;
    return base + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=" + applicationID +
           "&onlyLatestVersion=true&pageNumber=0&sortOrdering=1&type=Purple+Software";
}

char* getLocale()
{
    const char* locale = host::CurrentDeviceProfile().locale;
    const std::string country = CountryCodeOf(locale ? locale : "");
    PrintConsole("##locale: %s\n", country.c_str());
    return country.empty() ? nullptr : StringTools::createCString(country.c_str());
}

void rateApp(const char* title, const char* message, const char* rateButton, const char* secondButton,
             const char* thirdButton, const char* applicationID)
{
    host::UserDefaults& defaults = host::StandardUserDefaults();
    platform::Status stored = defaults.Set(kApplicationIDKey, host::UserDefaults::Value::String(StringTools::createNSString(applicationID)));
    // The defaults are synchronized only if the value was set. A failure is logged and the dialog
    // still appears; RatingDismissed then works with whatever the defaults hold.
    if (stored.IsOk())
        stored = defaults.Synchronize();
    if (!stored.IsOk())
        ReportWarning(("Native toolkit: could not store the application identifier: " + stored.Text()).c_str(), __LINE__);
    RatingDismissed(host::PresentAlert(host::AlertRecord{
        StringTools::createNSString(title), StringTools::createNSString(message),
        {StringTools::createNSString(rateButton), StringTools::createNSString(secondButton), StringTools::createNSString(thirdButton)}}));
}
