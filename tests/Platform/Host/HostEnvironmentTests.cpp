/*
 * Checks the services that the host gives an app: version ordering, the folders and settings on
 * disk, notification delivery, the handler for uncaught exceptions and the system's font folders.
 * The cases that touch files work below the temporary root of their fixture and change the files
 * midway, to see that the answers follow. The notification cases build a center of their own, so
 * their observers do not mix with those of the shared one.
 */
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/HostServices.h"
#include "Platform/Host/NotificationCenter.h"
#include "tests/Platform/Host/HostTestSupport.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <thread>
#include <sys/stat.h>

namespace
{
TEST(CompareVersionStrings, OrdersNumericallyLikeThePlatform)
{
    struct Case
    {
        const char* left;
        const char* right;
        int order;
    };
    // Parts compare as numbers, so 8.10 comes after 8.9 because 10 is greater than 9, and 08.1
    // equals 8.1. When one version runs out of parts first it is the lesser one, so 8 sorts before
    // 8.0.
    const Case cases[] = {
        {"8.1", "8.1", 0},   {"8.10", "8.9", 1}, {"9.0", "10.0", -1}, {"8", "8.0", -1},
        {"8.0.2", "8.0", 1}, {"7.1.2", "8.0", -1}, {"08.1", "8.1", 0}, {"", "1", -1},
        {"8.2b", "8.2a", 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(host::CompareVersionStrings(c.left, c.right), c.order) << c.left << " vs " << c.right;
        // Swapping the sides must flip the sign; a tie stays 0.
        EXPECT_EQ(host::CompareVersionStrings(c.right, c.left), -c.order) << c.right << " vs " << c.left;
    }
}

using HostEnvironmentTest = TemporaryContainerTest;

TEST_F(HostEnvironmentTest, ContainerMakesItsFoldersAndKeepsVendorIdentifier)
{
    host::AppContainer container(root + "/app/");
    ASSERT_TRUE(container.Create().IsOk());
    for (const std::string& folder : {container.GetDocumentsPath(), container.GetCachesPath(),
                                      container.GetTemporaryPath(), container.GetPreferencesPath()})
    {
        struct stat info{};
        EXPECT_EQ(stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(folder.rfind(root + "/app/", 0), 0u) << folder;
    }
    const std::string id = container.GetVendorIdentifier();
    EXPECT_EQ(id.size(), 36u);
    // In the 8-4-4-4-12 text form of a UUID, index 14 (8 + 1 + 4 + 1) holds the version digit, and
    // 4 marks a random one.
    EXPECT_EQ(id[14], '4');
    // A second object on the same folder, here named without the trailing slash, must answer the
    // same identifier.
    EXPECT_EQ(host::AppContainer(root + "/app").GetVendorIdentifier(), id);
    EXPECT_NE(host::AppContainer(root + "/other").GetVendorIdentifier(), id);

    // A file where a folder belongs makes the container unusable.
    std::filesystem::remove(container.GetDocumentsPath());
    // The folder has to be removed first, since a stream cannot open a path that is a directory.
    std::ofstream(container.GetDocumentsPath()) << "not a folder";
    const platform::Status made = container.Create();
    EXPECT_EQ(made, platform::StatusCode::kWriteFailed);
    EXPECT_EQ(made.Text(), "cannot make folder " + container.GetDocumentsPath() + ": Not a directory");
}

TEST_F(HostEnvironmentTest, InfoDictionaryAnswersEachTypeOnlyForValuesOfThatType)
{
    host::SetBundlePath(root);
    EXPECT_FALSE(host::GetInfoDictionaryString("UILaunchImageFile").has_value());
    EXPECT_TRUE(host::GetInfoDictionaryStrings("UISupportedInterfaceOrientations").empty());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next lookup. The bundle path stays as set above, so an answer remembered from the time
    // without a file would fail here.
    std::ofstream(root + "/Info.json") << R"({"UILaunchImageFile": "Launch", "UIStatusBarHidden": true,
        "Vorna_LoadingActivityIndicatorStyle": 2, "Fraction": 1.5,
        "UISupportedInterfaceOrientations": ["UIInterfaceOrientationPortrait", 3, "UIInterfaceOrientationLandscapeLeft"]})";
    EXPECT_EQ(host::GetInfoDictionaryString("UILaunchImageFile"), "Launch");
    EXPECT_FALSE(host::GetInfoDictionaryString("UIStatusBarHidden").has_value());
    EXPECT_EQ(host::GetInfoDictionaryInteger("Vorna_LoadingActivityIndicatorStyle"), 2);
    EXPECT_FALSE(host::GetInfoDictionaryInteger("Fraction").has_value());
    EXPECT_FALSE(host::GetInfoDictionaryInteger("UILaunchImageFile").has_value());
    // The 3 in the list is skipped; it does not spoil the strings around it.
    EXPECT_EQ(host::GetInfoDictionaryStrings("UISupportedInterfaceOrientations"),
              (std::vector<std::string>{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}));
    EXPECT_TRUE(host::GetInfoDictionaryStrings("UILaunchImageFile").empty());
    std::ofstream(root + "/Info.json") << "{broken";
    EXPECT_FALSE(host::GetInfoDictionaryString("UILaunchImageFile").has_value());
    EXPECT_FALSE(host::GetInfoDictionaryInteger("Vorna_LoadingActivityIndicatorStyle").has_value());
}

TEST(NotificationCenter, DeliversByNameInOrderAndObserversMayRemoveThemselves)
{
    host::NotificationCenter center;
    std::vector<std::string> seen;
    // The callback captures this variable by reference because its ID is known only once
    // AddObserver returns, which is before the first Post.
    host::NotificationCenter::ObserverID first = 0;
    first = center.AddObserver("kVornaOnOpenURL", [&](const host::Notification& n) {
        seen.push_back("first " + (*n.userInfo)["url"].get<std::string>());
        center.RemoveObserver(first);
    });
    center.AddObserver("kVornaOnOpenURL", [&](const host::Notification& n) { seen.push_back("second"); });
    center.AddObserver("other", [&](const host::Notification&) { seen.push_back("other"); });

    const nlohmann::json info = {{"url", "farm://open"}};
    center.Post("kVornaOnOpenURL", &info);
    center.Post("kVornaOnOpenURL", &info);
    EXPECT_EQ(seen, (std::vector<std::string>{"first farm://open", "second", "second"}));
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalled)
{
    host::NotificationCenter center;
    host::NotificationCenter::ObserverID second = 0;
    int secondCalls = 0;
    // Removal must count within the post that is under way: second is next in line when this runs.
    // A Post that walked a plain copy of the observer list would still call it.
    center.AddObserver("n", [&](const host::Notification&) { center.RemoveObserver(second); });
    second = center.AddObserver("n", [&](const host::Notification&) { ++secondCalls; });
    center.Post("n");
    EXPECT_EQ(secondCalls, 0);
}

void ReportToStderr(const host::UncaughtException& exception)
{
    fprintf(stderr, "handler saw %s: %s\n", exception.name.c_str(), exception.reason.c_str());
}

TEST(UncaughtExceptionHandlerDeathTest, HandlerSeesExceptionBeforeAbort)
{
    // The statement runs in a child process, so neither the handler nor the abort reaches the
    // other tests. The pattern is matched against the child's stderr, which is why the handler
    // prints there.
    EXPECT_DEATH(
        {
            host::SetUncaughtExceptionHandler(ReportToStderr);
            // An exception leaving a thread's function is uncaught: it reaches std::terminate.
            std::thread([] { throw std::runtime_error("crop failure"); }).join();
        },
        "handler saw std::runtime_error: crop failure");
}

TEST(HostServices, FontFoldersComeFromFontconfig)
{
    const std::vector<std::string> folders = host::GetSystemFontFolders();
    ASSERT_FALSE(folders.empty());
    // This needs a machine whose fontconfig setup lists this folder.
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/share/fonts"), folders.end());
}
} // namespace
