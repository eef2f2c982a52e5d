/*
 * Builds the table of plug-in calls from an included list and registers a module whose callback
 * adds that table to the managed internal calls.
 */
#include "Plugins/PluginInternalCalls.h"

#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"
#include "Plugins/Sms/SmsBridge.h"
#include "Runtime/Core/Objects/ClassRegistry.h"

namespace
{
const InternalCallBinding kPluginCalls[] = {
#include "Plugins/PluginInternalCalls.calls.inc"
};
}  // namespace

// constinit has the table ready before any dynamic initialiser runs.
constinit const InternalCallBindings kPluginInternalCalls = kPluginCalls;

namespace
{
void RegisterPluginManagedCalls()
{
    AddModuleInternalCalls(kPluginInternalCalls);
}
}  // namespace

void InstallPluginsModule()
{
    RegisterModule({nullptr, &RegisterPluginManagedCalls});
}
