#include "Plugins/PluginInternalCalls.h"

#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"
#include "Plugins/Sms/SmsBridge.h"

namespace
{
const InternalCallBinding kPluginCalls[] = {
#include "Plugins/PluginInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kPluginInternalCalls = kPluginCalls;

void InstallPluginsModule()
{
    AddModuleInternalCalls(kPluginInternalCalls);
}
