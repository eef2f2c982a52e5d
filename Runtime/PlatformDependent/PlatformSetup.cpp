/*
 * Prepares the process in a fixed order: error logging first, then version flags and console
 * routing, then the application's folders, and last the services installed on top of them. An
 * adapter class passes the engine's folder queries on to the platform functions. The optional
 * game-controller probe runs at the very end, when the rest is in place.
 */
#include "Runtime/PlatformDependent/PlatformSetup.h"

#include "Platform/Host/AppContainer.h"
#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/LogHooks.h"
#include "Runtime/DownloadCache/DownloadCache.h"
#include "Runtime/PlatformDependent/ExceptionLogger.h"
#include "Runtime/PlatformDependent/SystemFontTable.h"
#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Preferences/PlayerPrefs.h"
#include "Runtime/Screen/ScreenManagerIPhone.h"
#include "Runtime/WebRequests/WWW.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Console text goes to the system log (standard error here) when standard output is no file.
int PrintToPlatformLog(int consoleKind, const char* format, va_list args)
{
    std::vfprintf(stderr, format, args);
    return 0;
}

// The engine's data folders are the bundle and the app container's folders.
class ContainerFolders final : public PlatformFolders
{
public:
    // The leading :: picks the global function; without it the method would call itself without
    // end.
    std::string GetBundlePath() const override { return ::GetBundlePath(); }
    std::string GetDocumentsPath() const override { return GetDocumentsDirectory(); }
    std::string GetCachesPath() const override { return GetCachesDirectory(); }
};

// Installed by address, so it has static storage and outlives the set-up call.
const ContainerFolders kContainerFolders;
} // namespace

void SetupPlatformEnvironment()
{
    InstallExceptionLogger();
    InstallWWWCoroutineSupport();
    gPlatformEnvironmentReady = true;

    gOSVersionFlags = OSVersionFlagsFor(DeviceSystemVersion());

    std::fputc('\n', stdout);
    // ftell fails on a stream without a position, such as a pipe, and only then is the callback
    // set; output redirected to a regular file stays there.
    if (std::ftell(stdout) < 0)
        SetConsolePrintCallback(PrintToPlatformLog);

    const host::AppContainer& container = host::CurrentAppContainer();
    const platform::Status made = container.Create();
    if (!made.IsOk())
        ReportError(("The application's folders cannot be made: " + made.Text()).c_str(), 76);
    // The final 1 replaces a value inherited from the environment. This and the folder adapter
    // come before the installers below, so that one asking for a folder gets the container's.
    setenv("XDG_CONFIG_HOME", container.GetDocumentsPath().c_str(), 1);
    gPlatformFolders.Install(&kContainerFolders);
    InstallPlayerPreferenceStore();
    InstallSystemFontPlatform();
    InstallDownloadCache();
    InstallPlatformScreenManager();

    if (GameControllerProbe* probe = gGameControllerProbe.Get())
        probe();
}
