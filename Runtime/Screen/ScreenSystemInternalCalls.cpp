/*
 * Answers managed calls about the screen, the device and backups by reading the screen manager,
 * the graphics capabilities and the platform queries. InstallScreenModule registers a module whose
 * callback adds the table of these calls to the scripting layer, so it has to run before the
 * modules' callbacks do.
 */
#include "Runtime/Screen/ScreenSystemInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include <string>

int32_t Screen_Get_Custom_PropWidth()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_Get_Custom_PropHeight()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float Screen_Get_Custom_PropDpi()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

int32_t SystemInfo_Get_Custom_PropProcessorCount()
{
    return GetCpuCount();
}

ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceVersion()
{
    const std::string& version = gGraphicsCaps.deviceVersionString;
    return ScriptingStringNewWithLength(version.data(), version.size());
}

int32_t SystemInfo_Get_Custom_PropGraphicsShaderLevel()
{
    return gGraphicsCaps.shaderLevel;
}

void iPhone_CUSTOM_SetNoBackupFlag(ScriptingStringPtr path)
{
    // The temporary UTF-8 string lives until the call returns, so the pointer must not be kept
    // beyond it.
    ExcludeFromBackup(ScriptingStringToCpp(path).c_str());
}

namespace
{
const InternalCallBinding kScreenSystemCalls[] = {
#include "Runtime/Screen/ScreenSystemInternalCalls.calls.inc"
};
}  // namespace

// constinit demands initialization at compile time, so the table is usable whatever order static
// constructors run in.
constinit const InternalCallBindings kScreenSystemInternalCalls = kScreenSystemCalls;

namespace
{
void RegisterScreenManagedCalls()
{
    AddModuleInternalCalls(kScreenSystemInternalCalls);
}
}  // namespace

void InstallScreenModule()
{
    // This module fills just the second callback, the one that registers managed calls.
    RegisterModule({nullptr, &RegisterScreenManagedCalls});
}
