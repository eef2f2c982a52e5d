#include "Plugins/PluginInternalCalls.h"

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
};
}  // namespace

constinit const InternalCallBindings kPluginInternalCalls = kPluginCalls;

void InstallPluginsModule()
{
    AddModuleInternalCalls(kPluginInternalCalls);
}
