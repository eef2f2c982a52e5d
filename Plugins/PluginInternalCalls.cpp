#include "Plugins/PluginInternalCalls.h"

#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"
#include "Plugins/Sms/SmsBridge.h"

namespace
{
template<class F>
const void* Entry(F* function)
{
    return reinterpret_cast<const void*>(function);
}

const InternalCallBinding kPluginCalls[] = {
    {"GameNet.SmsPlatformBridge::SmsBridgeRegisterApp", Entry(&SmsBridgeRegisterApp)},
    {"GameNet.SmsPlatformBridge::SmsBridgeRequestVerificationCode", Entry(&SmsBridgeRequestVerificationCode)},
    {"GameNet.SmsPlatformBridge::SmsBridgeCommitVerificationCode", Entry(&SmsBridgeCommitVerificationCode)},
    {"GameNet.SmsPlatformBridge::SmsBridgeGetCountryZones", Entry(&SmsBridgeGetCountryZones)},
    {"GameNet.SmsPlatformBridge::SmsBridgeGetContactFriends", Entry(&SmsBridgeGetContactFriends)},
    {"GameNet.SmsPlatformBridge::SmsBridgeSubmitUserInfo", Entry(&SmsBridgeSubmitUserInfo)},
    {"GameNet.SmsPlatformBridge::SmsBridgeGetVersion", Entry(&SmsBridgeGetVersion)},
    {"GameNet.SmsPlatformBridge::SmsBridgeEnableContactFriends", Entry(&SmsBridgeEnableContactFriends)},
    {"GameNet.SmsSecondaryBridge::SmsBridgeRegisterApp", Entry(&SmsBridgeRegisterApp)},
    {"GameNet.SmsSecondaryBridge::SmsBridgeEmptyCallWithValue", Entry(&SmsBridgeEmptyCallWithValue)},
    {"GameNet.SmsSecondaryBridge::SmsBridgeEmptyCall", Entry(&SmsBridgeEmptyCall)},
    {"GameNet.NativeToolkit::openCamera", Entry(&openCamera)},
    {"GameNet.NativeToolkit::pickImage", Entry(&pickImage)},
    {"GameNet.NativeToolkit::pickContact", Entry(&pickContact)},
    {"GameNet.NativeToolkit::showConfirm", Entry(&showConfirm)},
    {"GameNet.NativeToolkit::showAlert", Entry(&showAlert)},
    {"GameNet.NativeToolkit::sendEmail", Entry(&sendEmail)},
    {"GameNet.NativeToolkit::saveImageToCameraRoll", Entry(&saveImageToCameraRoll)},
    {"GameNet.NativeToolkit::scheduleLocalNotification", Entry(&scheduleLocalNotification)},
    {"GameNet.NativeToolkit::clearLocalNotification", Entry(&clearLocalNotification)},
    {"GameNet.NativeToolkit::clearAllLocalNotifications", Entry(&clearAllLocalNotifications)},
    {"GameNet.NativeToolkit::wasLaunchedFromNotification", Entry(&wasLaunchedFromNotification)},
    {"GameNet.NativeToolkit::getLocale", Entry(&getLocale)},
    {"GameNet.NativeToolkit::rateApp", Entry(&rateApp)},
};
}  // namespace

constinit const InternalCallBindings kPluginInternalCalls = kPluginCalls;

void InstallPluginsModule()
{
    AddModuleInternalCalls(kPluginInternalCalls);
}
