#pragma once

// The plug-ins' entry points under the managed names that the game's bridges call them by (the SMS
// binding's platform and secondary bridges, the native toolkit). The program's start-up installs them
// (InstallPluginsModule) before any managed code runs.

#include "Runtime/Scripting/EngineInternalCalls.h"

extern const InternalCallBindings kPluginInternalCalls;

void InstallPluginsModule();
