#include "Runtime/PlatformDependent/ExceptionLogger.h"
#include "Runtime/PlatformDependent/PlatformSetup.h"
#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

#include "Platform/Host/AppContainer.h"
#include "Platform/Host/HostServices.h"
#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "tests/Platform/Host/HostTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{

class PlatformSetupTest : public TemporaryContainerTest
{
};

TEST_F(PlatformSetupTest, SetupMakesContainerAndConfigFolder)
{
    host::SetAppContainer(root);
    // Set-up installs the container's folders, and routes the console to the log when stdout is a pipe.
    ScopedInstall<ConsolePrintCallback> restoreConsole(gConsolePrintCallback, nullptr);
    ScopedInstall<const PlatformFolders> restoreFolders(gPlatformFolders, nullptr);
    // The platform's screen manager reads the screen state, which other tests' screen managers do not.
    ScopedInstall<ScreenManagerFactory> restoreScreens(gScreenManagerFactory, gScreenManagerFactory.Get());
    SetupPlatformEnvironment();
    EXPECT_TRUE(gPlatformEnvironmentReady);
    EXPECT_TRUE(gOSVersionFlags == OSVersionFlagsFor(DeviceSystemVersion()));
    EXPECT_EQ(std::string(getenv("XDG_CONFIG_HOME")), root + "/Documents");
    EXPECT_EQ(GetDocumentsDirectory(), root + "/Documents");
    EXPECT_EQ(GetCachesDirectory(), root + "/Library/Caches");
    EXPECT_EQ(GetLibraryDirectory(), root + "/Library");
    struct stat info{};
    EXPECT_EQ(stat(GetCachesDirectory().c_str(), &info), 0);
    EXPECT_EQ(host::GetUncaughtExceptionHandler(), &HandleUncaughtException);
    EXPECT_EQ(GetPersistentDataPath(), root + "/Documents") << "the engine's folders are the container's";
    EXPECT_EQ(GetTemporaryCachePath(), root + "/Library/Caches");
    EXPECT_EQ(GetDataPath(), std::string(GetBundlePath()) + "/Data");
}

// The exception logger: the previously installed handler is kept and called after the log line.
int gPreviousCalls = 0;
std::string gPreviousSaw;
void PreviousHandler(const host::UncaughtException& exception)
{
    ++gPreviousCalls;
    gPreviousSaw = exception.reason;
}

TEST(ExceptionLogger, LogsThenChainsToThePreviousHandler)
{
    gPreviousCalls = 0;
    gPreviousSaw.clear();
    host::SetUncaughtExceptionHandler(nullptr);
    InstallExceptionLogger();
    const host::UncaughtException exception{"std::out_of_range", "plot 12", "frame 0\nframe 1\n"};
    {
        ConsoleCapture console;
        HandleUncaughtException(exception);
        // A plain log line, exactly the text, not an error report.
        EXPECT_TRUE(console.Reports().empty()) << console.Text();
        EXPECT_EQ(console.Text(), "Uncaught exception: std::out_of_range: plot 12\nframe 0\nframe 1\n");
    }

    host::SetUncaughtExceptionHandler(&PreviousHandler);
    InstallExceptionLogger();
    InstallExceptionLogger();   // a second install must not chain the logger to itself
    ConsoleCapture console;
    host::GetUncaughtExceptionHandler()(exception);
    EXPECT_EQ(gPreviousCalls, 1);
    EXPECT_EQ(gPreviousSaw, "plot 12");
    EXPECT_NE(console.Text().find("plot 12"), std::string::npos);
    host::SetUncaughtExceptionHandler(nullptr);
}

TEST(ExceptionLoggerDeathTest, TrapUnreachableEndsTheProcess)
{
    EXPECT_DEATH(TrapUnreachable(), "");
}
} // namespace
