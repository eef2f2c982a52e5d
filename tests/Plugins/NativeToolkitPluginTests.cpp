// The native toolkit plug-in's entry points against the host's device-service stand-ins: what they
// answer, what they queue for the game object "NativeToolkit", and the application delegate's
// launched-from-notification flag.

#include "Plugins/NativeToolkit/LocalNotifications.h"
#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"

#include "Classes/Vorna/NotificationStore.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/DeviceServices.h"
#include "Platform/Host/HeadlessHost.h"
#include "Runtime/PlatformDependent/MessageQueue/NativeMessageQueue.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingShellEngine.h"
#include "tests/support/TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class ToolkitMessages : public NativeMessageReceiver
{
public:
    Result Receive(const NativeMessage& message) override
    {
        lines.push_back(message.objectName + "." + message.methodName + " " + message.value.text);
        return Result::kDelivered;
    }
    std::vector<std::string> lines;
};

std::vector<std::string> QueuedToolkitMessages()
{
    ToolkitMessages receiver;
    GetNativeMessageQueue().DeliverAll(receiver);
    return receiver.lines;
}

class NativeToolkitPluginTest : public testing::Test
{
protected:
    void SetUp() override
    {
        host::SetAppContainer(m_Folder.Path());
        host::ResetDeviceServices();
        QueuedToolkitMessages();
    }
    void TearDown() override
    {
        host::ResetDeviceServices();
        ClearLocalNotifications();
        QueuedToolkitMessages();
    }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_Folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    TemporaryFolder m_Folder;
    ConsoleCapture m_Console;
};

TEST_F(NativeToolkitPluginTest, PickersWriteThePictureAndAnswerItsPath)
{
    const std::string jpeg = WriteFile("first.jpg", std::string("\xFF\xD8\xFF\xE0 first", 10));
    host::SetPickedImageFile(jpeg);
    openCamera();
    WriteFile("first.jpg", std::string("\xFF\xD8\xFF\xE0 second", 11));
    pickImage();
    const std::string path = PickedImagePath();
    EXPECT_EQ(QueuedToolkitMessages(), (std::vector<std::string>{"NativeToolkit.OnCameraFinished " + path,
                                                                 "NativeToolkit.OnPickImage " + path}));
    EXPECT_TRUE(m_Console.Contains("**didFinishCameraShot**\n"));
    EXPECT_TRUE(m_Console.Contains("**didFinishPickingImage**\n"));
    // One file, holding the last picture.
    std::ifstream written(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string("\xFF\xD8\xFF\xE0 second", 11));

    host::SetPickedImageFile(std::nullopt);
    openCamera();
    EXPECT_EQ(QueuedToolkitMessages(), std::vector<std::string>{"NativeToolkit.OnCameraFinished Cancelled"});
}

TEST_F(NativeToolkitPluginTest, ContactsAreIndentedJsonObjects)
{
    pickContact();
    host::SetPickedContact(std::nullopt);
    pickContact();
    std::vector<std::string> lines = QueuedToolkitMessages();
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = "NativeToolkit.OnPickContactFinished ";
    const std::string chosen = lines[0].substr(prefix.size());
    EXPECT_NE(chosen.find('\n'), std::string::npos) << "one member a line";
    EXPECT_EQ(nlohmann::json::parse(chosen),
              (nlohmann::json{{"name", "Ada King"}, {"number", "+44 20 7946 0000"}, {"email", "ada@example.org"}}));
    EXPECT_EQ(nlohmann::json::parse(lines[1].substr(prefix.size())), (nlohmann::json{{"cancelled", "true"}}));
}

TEST_F(NativeToolkitPluginTest, DialogButtonsAnswerYesNoOrNothing)
{
    for (const auto& [button, answer] : std::vector<std::pair<int, std::string>>{{0, "Yes"}, {1, "No"}, {2, ""}, {-1, ""}})
    {
        host::SetScriptedAlertButton(button);
        showConfirm("t", "m", "a", "b");
        const std::vector<std::string> expected =
            answer.empty() ? std::vector<std::string>{} : std::vector<std::string>{"NativeToolkit.OnDialogPress " + answer};
        EXPECT_EQ(QueuedToolkitMessages(), expected) << button;
    }
    host::SetScriptedAlertButton(0);
    showAlert(nullptr, "m", "OK");
    EXPECT_EQ(QueuedToolkitMessages(), std::vector<std::string>{"NativeToolkit.OnDialogPress Yes"});
    EXPECT_EQ(host::GetPresentedAlerts().back().title, "");
    EXPECT_EQ(host::GetPresentedAlerts().back().buttons, std::vector<std::string>{"OK"});
}

TEST_F(NativeToolkitPluginTest, PhotoAlbumAnswers)
{
    const std::string png = WriteFile("shot.png", std::string("\x89PNG\r\n\x1A\n....", 12));
    const std::string text = WriteFile("notes.png", "not a picture");
    struct Case
    {
        host::PhotoAlbumAuthorization access;
        std::string path;
        int32_t answer;
    } cases[] = {
        {host::PhotoAlbumAuthorization::kAuthorized, png, 1},
        {host::PhotoAlbumAuthorization::kNotDetermined, png, 1},  // the user allows it when asked
        {host::PhotoAlbumAuthorization::kAuthorized, text, 0},
        {host::PhotoAlbumAuthorization::kAuthorized, m_Folder.Path() + "/missing.png", 0},
        {host::PhotoAlbumAuthorization::kAuthorized, "", 0},
        {host::PhotoAlbumAuthorization::kDenied, png, 2},
        {host::PhotoAlbumAuthorization::kRestricted, png, 2},
    };
    for (const Case& c : cases)
    {
        host::SetPhotoAlbumAuthorization(c.access);
        EXPECT_EQ(saveImageToCameraRoll(c.path.c_str()), c.answer) << c.path;
    }
    EXPECT_EQ(saveImageToCameraRoll(nullptr), 2);
    EXPECT_NE(m_Console.Text().find("###### Access to Camera Roll denied"), std::string::npos);
    // The two stored pictures are in the album, neither replacing the other.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host::GetPhotoAlbumPath()), std::filesystem::directory_iterator()), 2);
}

TEST_F(NativeToolkitPluginTest, StoreAddressesAndTheCountry)
{
    struct Case
    {
        const char* id;
        const char* version;
        std::string url;
    } cases[] = {
        {"123", "7.0", "itms-apps://apps.store.example/app/id123"},
        {"123", "10.3", "itms-apps://apps.store.example/app/id123"},
        {"9", "6.1.3",
         "itms-apps://apps.store.example/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=9&onlyLatestVersion=true"
         "&pageNumber=0&sortOrdering=1&type=Purple+Software"},
        {"", "9.0", ""},
        {"12a", "9.0", ""},
        {"1&x=2", "9.0", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreReviewURL(c.id, c.version), c.url) << c.id << " " << c.version;

    char* country = getLocale();
    ASSERT_NE(country, nullptr);
    EXPECT_STREQ(country, "US");
    std::free(country);
}

TEST_F(NativeToolkitPluginTest, ADueNotificationIsDeliveredAndNoLongerPending)
{
    host::HeadlessHost headless;
    scheduleLocalNotification("5", "title", "Ripe", 0, "");
    scheduleLocalNotification("6", "title", "Later", 10, "");
    ASSERT_EQ(host::GetScheduledLocalNotifications().size(), 2u);
    headless.RunFor(1.0);
    ASSERT_EQ(host::GetScheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(host::GetScheduledLocalNotifications()[0].notification.alertBody, "Later");
    ASSERT_EQ(GetLocalNotificationCount(), 1u);
    EXPECT_EQ(GetLocalNotification(0)->alertBody, "Ripe");
    // A cancelled one never fires.
    clearLocalNotification("6");
    headless.RunFor(11 * 60.0);
    EXPECT_EQ(GetLocalNotificationCount(), 1u);
}

// From system version 8 on, every schedule registers for notifications again and says so.
TEST_F(NativeToolkitPluginTest, SchedulingRegistersForNotificationsFromSystemVersionEight)
{
    const host::DeviceProfile saved = host::CurrentDeviceProfile();
    host::HeadlessHost headless;
    const std::pair<const char*, int> cases[] = {{"iphone4", 0}, {"iphone5s", 1}, {"iphone6", 1}};
    for (const auto& [profile, lines] : cases)
    {
        const host::DeviceProfile* device = host::FindDeviceProfile(profile);
        ASSERT_NE(device, nullptr);
        host::SetDeviceProfile(*device);
        ConsoleCapture console;
        scheduleLocalNotification("7", "title", "Water", 10, "");
        EXPECT_EQ(console.LinesContaining("###### register for notifications\n"), lines) << profile;
        clearLocalNotification("7");
    }
    host::SetDeviceProfile(saved);
}

TEST_F(NativeToolkitPluginTest, LaunchedFromNotificationFlag)
{
    host::HeadlessHost headless;
    RecordingShellEngine engine;
    LocalNotifications controller{engine, headless.GetRunLoop(), [](int) {}};
    LaunchOptions launch;
    launch.localNotification = host::LocalNotification{};
    controller.DidFinishLaunching("/bundle", launch);
    EXPECT_TRUE(wasLaunchedFromNotification());
    controller.DidBecomeActive();
    headless.RunUntilIdle();
    ASSERT_FALSE(controller.IsPaused());
    // A notification that arrives while the application is active clears it.
    controller.DidReceiveLocalNotification(host::LocalNotification{});
    EXPECT_FALSE(wasLaunchedFromNotification());
    // One the user opens from outside (the application inactive) sets it.
    controller.WillResignActive();
    ASSERT_TRUE(controller.IsPaused());
    controller.DidReceiveLocalNotification(host::LocalNotification{});
    EXPECT_TRUE(wasLaunchedFromNotification());
    controller.DidBecomeActive();
    EXPECT_TRUE(wasLaunchedFromNotification()) << "a later activation does not clear it";
    // In the background a notification leaves it as it is, set or clear.
    controller.WillResignActive();
    controller.DidEnterBackground();
    controller.DidReceiveLocalNotification(host::LocalNotification{});
    EXPECT_TRUE(wasLaunchedFromNotification());
    SetLaunchedFromNotification(false);
    controller.DidReceiveLocalNotification(host::LocalNotification{});
    EXPECT_FALSE(wasLaunchedFromNotification());
    controller.WillEnterForeground();
    controller.DidReceiveLocalNotification(host::LocalNotification{});
    EXPECT_TRUE(wasLaunchedFromNotification()) << "back in the foreground but not yet active";
    EXPECT_TRUE(m_Console.Contains("didFinishLaunchingWithOptions: From notification\n"));
    ClearLocalNotifications();
}
}  // namespace
