#pragma once

// The managed calls of VornaEngine.Screen, VornaEngine.SystemInfo and VornaEngine.iPhone.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// Without a screen manager the sizes are 0.
int32_t Screen_Get_Custom_PropWidth();
int32_t Screen_Get_Custom_PropHeight();
float Screen_Get_Custom_PropDpi();
int32_t SystemInfo_Get_Custom_PropProcessorCount();
ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceVersion();
int32_t SystemInfo_Get_Custom_PropGraphicsShaderLevel();
// Marks the file (UTF-8 path) to be left out of device backups.
void iPhone_CUSTOM_SetNoBackupFlag(ScriptingStringPtr path);

// The calls above under their managed names.
extern const InternalCallBindings kScreenSystemInternalCalls;

// Registers the calls above.
void InstallScreenModule();
