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
#include "Runtime/Graphics/Image/ImageFiles.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingShellEngine.h"
#include "tests/support/TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Flattens each message to one "object.method value" line, so that a test can compare all that was
// queued, in order, with a plain list of strings.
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

// Empties the shared message queue and returns its lines in the order of delivery. A second call
// returns only what was queued since the first, so tests also call it just to throw messages away.
std::vector<std::string> QueuedToolkitMessages()
{
    ToolkitMessages receiver;
    GetNativeMessageQueue().DeliverAll(receiver);
    return receiver.lines;
}

// The device services, the pending notifications and the message queue are global to the process,
// so the fixture resets them on both sides of a test. Otherwise one test's picked file or unread
// message would show up in the next.
class NativeToolkitPluginTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The application's container becomes this test's own temporary folder, so the files
        // written through it start from nothing.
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

    // Replaces a file of the same name, which lets a test change the picked picture without
    // picking another path. The stream is a temporary that closes at the end of its statement, so
    // the bytes are on disk before the path is returned.
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_Folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    TemporaryFolder m_Folder;
    // A member, so it captures from before SetUp on and holds the output of the whole test, not of
    // a single call.
    ConsoleCapture m_Console;
};

// A 16 x 8 picture as stored: its left half red, its right half blue.
std::vector<uint8_t> HalvesJpeg()
{
    Image image(16, 8, kTexFormatRGB24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Rows are stepped by GetRowBytes, not by 16 * 3, so padding at a row's end would do
            // no harm. All rows are alike, so the picture is the same whether rows are stored from
            // the top or from the bottom.
            uint8_t* pixel = image.GetImageData() + y * image.GetRowBytes() + x * 3;
            pixel[0] = x < 8 ? 255 : 0;
            pixel[1] = 0;
            pixel[2] = x < 8 ? 0 : 255;
        }
    std::vector<uint8_t> bytes;
    // Quality 95 is deliberately not the plug-in's 70: a file that was merely copied would keep a
    // first quantisation value of 2 and be told apart from one encoded anew.
    EXPECT_TRUE(EncodeImageToJPG(image, bytes, 95));
    return bytes;
}

// The bytes with a big-endian Exif block of one orientation tag right after the start marker.
std::vector<uint8_t> WithOrientation(std::vector<uint8_t> jpeg, uint8_t orientation)
{
    // The length 34 counts itself (2), the "Exif" header (6) and the TIFF part (26): an 8-byte
    // header, a 2-byte entry count, one 12-byte entry and a 4-byte link to the next directory. The
    // FF E1 marker is not counted, so the array has 36 bytes. A change to the block must change
    // the length too.
    const uint8_t block[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                             0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0};
    // Offset 2 is just past the FF D8 start marker, so the input must hold at least those two
    // bytes. The vector was taken by value, and the caller's copy stays as it was.
    jpeg.insert(jpeg.begin() + 2, std::begin(block), std::end(block));
    return jpeg;
}

// The orientation tag of the file's Exif block (either byte order), 0 when it has none.
int ExifOrientation(const std::vector<uint8_t>& jpeg)
{
    static const char kExif[] = "Exif\0\0";
    // Compares six bytes, both zeros included, and leaves out the terminator that the string
    // literal adds.
    const auto found = std::search(jpeg.begin(), jpeg.end(), kExif, kExif + 6);
    if (found == jpeg.end())
        return 0;
    // Offsets inside the block count from the TIFF header, which follows the six bytes just
    // matched.
    const uint8_t* tiff = &*found + 6;
    const bool little = tiff[0] == 'I';
    auto u16 = [&](size_t at) { return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]; };
    // The directory's offset is a 32-bit field at byte 4, of which only the low half is read:
    // bytes 4 and 5 in little-endian order, 6 and 7 in big-endian. For the block made by
    // WithOrientation that gives 8.
    const size_t directory = size_t(u16(little ? 4 : 6));
    // Entries are 12 bytes each and follow the 2-byte count, with the value 8 bytes into the
    // entry. With the directory at 8, the first tag is read at 10 and its value at 18.
    for (int i = 0; i < u16(directory); ++i)
        if (u16(directory + 2 + i * 12) == 0x0112)
            return u16(directory + 2 + i * 12 + 8);
    // A block without the tag ends here too. 0 cannot be mistaken for an orientation, since those
    // run from 1 to 8.
    return 0;
}

// The first value of the file's first quantisation table: 10 for the encoder's quality 70, 2 for 95.
int FirstQuantisationValue(const std::vector<uint8_t>& jpeg)
{
    const uint8_t marker[] = {0xFF, 0xDB};
    const auto found = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
    // From the marker on, bytes 0 and 1 are the marker, 2 and 3 the length, 4 the precision and
    // table number, and 5 the first value. A file without a table gives -1, which matches no
    // expected quality.
    return found == jpeg.end() ? -1 : found[5];
}

// Whether the pixel at (x, y) from the top-left corner is near red (true) or near blue (false).
bool IsRedAt(const Image& image, int x, int y)
{
    // Decoded rows are stored from the bottom up, so y is flipped: in a picture 16 high, y = 3
    // from the top is stored row 12.
    const uint8_t* pixel = image.GetImageData() + (image.GetHeight() - 1 - y) * image.GetRowBytes() + x * 3;
    // The wide limits allow for JPEG loss, while a mixed colour fails the test here instead of
    // passing as whichever channel is larger.
    EXPECT_TRUE((pixel[0] > 180 && pixel[2] < 80) || (pixel[0] < 80 && pixel[2] > 180)) << x << "," << y;
    return pixel[0] > pixel[2];
}

// A file that cannot be opened gives an empty vector, which the callers' checks then reject.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(NativeToolkitPluginTest, PickersWriteThePictureAsJpegOfQualitySevenTenthsAndAnswerItsPath)
{
    const std::vector<uint8_t> turned = WithOrientation(HalvesJpeg(), 6);
    const std::string source = WriteFile("turned.jpg", std::string(turned.begin(), turned.end()));
    host::SetPickedImageFile(source);
    // Both pickers write to this one path, so each result has to be read before the next pick
    // replaces it.
    const std::string path = PickedImagePath();

    // The camera's picture keeps its pixels and its orientation; the album's is drawn upright: turned a
    // quarter clockwise, its left half is on top.
    struct Picker
    {
        // The sample points lie well inside each half, away from the blurred edge. Kept as stored,
        // the 16 x 8 picture is red at (3, 4) and blue at (12, 4); drawn upright at 8 x 16, it is
        // red at (4, 3) and blue at (4, 12).
        void (*pick)();
        std::string answer, line;
        int orientation, width, height, redX, redY, blueX, blueY;
    } pickers[] = {
        {&openCamera, "OnCameraFinished", "**didFinishCameraShot**\n", 6, 16, 8, 3, 4, 12, 4},
        {&pickImage, "OnPickImage", "**didFinishPickingImage**\n", 0, 8, 16, 4, 3, 4, 12},
    };
    std::vector<uint8_t> written;
    for (const Picker& picker : pickers)
    {
        picker.pick();
        // No run loop is turned between the pick and this check: the answer must be queued by the
        // time the call returns.
        EXPECT_EQ(QueuedToolkitMessages(), std::vector<std::string>{"NativeToolkit." + picker.answer + " " + path});
        EXPECT_TRUE(m_Console.Contains(picker.line));
        written = ReadBytes(path);
        EXPECT_EQ(FirstQuantisationValue(written), 10);
        // 6 means the tag was carried over; 0 means the upright picture has none, as a viewer
        // obeying a leftover tag would turn it a second time.
        EXPECT_EQ(ExifOrientation(written), picker.orientation);
        Image picture;
        ASSERT_TRUE(DecodeJPEGToImage(picture, written.data(), written.size()));
        EXPECT_EQ(picture.GetWidth(), picker.width);
        EXPECT_EQ(picture.GetHeight(), picker.height);
        EXPECT_TRUE(IsRedAt(picture, picker.redX, picker.redY));
        EXPECT_FALSE(IsRedAt(picture, picker.blueX, picker.blueY));
    }

    // Each orientation drawn upright puts the red half where it shows.
    struct Case
    {
        // Orientations 1 to 4 keep the width of 16 and are judged left against right; 5 to 8 swap
        // the sides, giving a width of 8, and are judged top against bottom. The flag that does
        // not apply to a row is false and is not read.
        uint8_t orientation;
        int width;
        bool redOnTheLeft, redOnTop;
    } cases[] = {{1, 16, true, false}, {2, 16, false, false}, {3, 16, false, false}, {4, 16, true, false},
                 {5, 8, false, true},  {6, 8, false, true},   {7, 8, false, false},  {8, 8, false, false}};
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = WithOrientation(HalvesJpeg(), c.orientation);
        // The picked path is still this file, so rewriting it is enough to change what the next
        // pick finds.
        WriteFile("turned.jpg", std::string(bytes.begin(), bytes.end()));
        pickImage();
        // Discards the answer, so that the exact comparison after the loop sees only its own
        // message.
        QueuedToolkitMessages();
        written = ReadBytes(path);
        Image upright;
        ASSERT_TRUE(DecodeJPEGToImage(upright, written.data(), written.size()));
        // The width decides which sample point is used below, so a wrong one ends the test. The
        // cast makes the orientation print as a number, not as a character.
        ASSERT_EQ(upright.GetWidth(), c.width) << int(c.orientation);
        if (c.width == 16)
            EXPECT_EQ(IsRedAt(upright, 3, 4), c.redOnTheLeft) << int(c.orientation);
        else
            EXPECT_EQ(IsRedAt(upright, 4, 3), c.redOnTop) << int(c.orientation);
    }

    // Bytes no decoder takes come back as a cancel, with a warning; no picture comes back as a cancel.
    WriteFile("turned.jpg", std::string("\xFF\xD8\xFF\xE0 first", 10));
    // The ten bytes begin as a JPEG file does, so the start alone must not be enough for the
    // picture to be accepted.
    pickImage();
    EXPECT_EQ(QueuedToolkitMessages(), std::vector<std::string>{"NativeToolkit.OnPickImage Cancelled"});
    host::SetPickedImageFile(std::nullopt);
    openCamera();
    EXPECT_EQ(QueuedToolkitMessages(), std::vector<std::string>{"NativeToolkit.OnCameraFinished Cancelled"});
}

TEST_F(NativeToolkitPluginTest, ContactsAreIndentedJsonObjects)
{
    pickContact();
    host::SetPickedContact(std::nullopt);
    pickContact();
    // Both answers are read in one go and keep the order of the picks: the chosen contact first,
    // the cancelled one second.
    std::vector<std::string> lines = QueuedToolkitMessages();
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = "NativeToolkit.OnPickContactFinished ";
    const std::string chosen = lines[0].substr(prefix.size());
    EXPECT_NE(chosen.find('\n'), std::string::npos) << "one member a line";
    // Comparing parsed values ignores member order and spacing, which is why the line break is
    // checked separately above.
    EXPECT_EQ(nlohmann::json::parse(chosen),
              (nlohmann::json{{"name", "Ada King"}, {"number", "+44 20 7946 0000"}, {"email", "ada@example.org"}}));
    // The flag is the string "true", not a JSON boolean, and the comparison tells the two apart.
    EXPECT_EQ(nlohmann::json::parse(lines[1].substr(prefix.size())), (nlohmann::json{{"cancelled", "true"}}));
}

TEST_F(NativeToolkitPluginTest, DialogButtonsAnswerYesNoOrNothing)
{
    // The answer follows the button's index, not its caption: 0 is "Yes", 1 is "No", and 2 or -1
    // queue no message at all.
    for (const auto& [button, answer] : std::vector<std::pair<int, std::string>>{{0, "Yes"}, {1, "No"}, {2, ""}, {-1, ""}})
    {
        host::SetScriptedAlertButton(button);
        showConfirm("t", "m", "a", "b");
        const std::vector<std::string> expected =
            answer.empty() ? std::vector<std::string>{} : std::vector<std::string>{"NativeToolkit.OnDialogPress " + answer};
        EXPECT_EQ(QueuedToolkitMessages(), expected) << button;
    }
    host::SetScriptedAlertButton(0);
    // A null title must reach the alert as an empty string. The single button has index 0 and so
    // answers "Yes", as in the confirm dialog.
    showAlert(nullptr, "m", "OK");
    EXPECT_EQ(QueuedToolkitMessages(), std::vector<std::string>{"NativeToolkit.OnDialogPress Yes"});
    EXPECT_EQ(host::GetPresentedAlerts().back().title, "");
    EXPECT_EQ(host::GetPresentedAlerts().back().buttons, std::vector<std::string>{"OK"});
}

TEST_F(NativeToolkitPluginTest, PhotoAlbumAnswers)
{
    // The eight-byte PNG signature and four filler bytes: enough to be stored, though it is no
    // complete picture. The text file has the same extension, which shows that the content decides
    // and not the name.
    const std::string png = WriteFile("shot.png", std::string("\x89PNG\r\n\x1A\n....", 12));
    const std::string text = WriteFile("notes.png", "not a picture");
    struct Case
    {
        host::PhotoAlbumAuthorization access;
        std::string path;
        // 1 is stored, 0 is a file that is missing or no picture, and 2 is access refused.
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
    // The access set by the last case, restricted, is still in force for this call.
    EXPECT_EQ(saveImageToCameraRoll(nullptr), 2);
    EXPECT_NE(m_Console.Text().find("###### Access to Camera Roll denied"), std::string::npos);
    // The two stored pictures are in the album, neither replacing the other.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host::GetPhotoAlbumPath()), std::filesystem::directory_iterator()), 2);
}

TEST_F(NativeToolkitPluginTest, StoreAddressesAndTheCountry)
{
    struct Case
    {
        // Version "10.3" sorts before "7.0" as text, so this row fails if versions are compared as
        // strings. An id that is empty or holds anything but digits gives no address, which keeps
        // "1&x=2" from adding a parameter of its own.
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
    // The string is allocated with malloc's family and belongs to the caller.
    std::free(country);
}

TEST_F(NativeToolkitPluginTest, ADueNotificationIsDeliveredAndNoLongerPending)
{
    host::HeadlessHost headless;
    // A delay of 0 still goes through the schedule: both notifications are pending until the loop
    // runs.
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
    // Runs well past the time at which "6" was due, so the unchanged count shows that the cancel
    // took effect.
    headless.RunFor(11 * 60.0);
    EXPECT_EQ(GetLocalNotificationCount(), 1u);
}

// From system version 8 on, every schedule registers for notifications again and says so.
TEST_F(NativeToolkitPluginTest, SchedulingRegistersForNotificationsFromSystemVersionEight)
{
    // A copy, because the current profile is global and is replaced in each pass; it is put back
    // at the end for the tests that follow.
    const host::DeviceProfile saved = host::CurrentDeviceProfile();
    host::HeadlessHost headless;
    const std::pair<const char*, int> cases[] = {{"iphone4", 0}, {"iphone5s", 1}, {"iphone6", 1}};
    for (const auto& [profile, lines] : cases)
    {
        const host::DeviceProfile* device = host::FindDeviceProfile(profile);
        ASSERT_NE(device, nullptr);
        host::SetDeviceProfile(*device);
        // A new capture for each pass, so that the count covers this one schedule and not the
        // passes before it.
        ConsoleCapture console;
        scheduleLocalNotification("7", "title", "Water", 10, "");
        EXPECT_EQ(console.LinesContaining("###### register for notifications\n"), lines) << profile;
        clearLocalNotification("7");
    }
    host::SetDeviceProfile(saved);
}

TEST_F(NativeToolkitPluginTest, LaunchedFromNotificationFlag)
{
    // The host and the engine are declared before the controller that is given them, so they are
    // destroyed after it.
    host::HeadlessHost headless;
    RecordingShellEngine engine;
    LocalNotifications controller{engine, headless.GetRunLoop(), [](int) {}};
    LaunchOptions launch;
    // An empty notification will do: its presence in the launch options sets the flag, not its
    // content.
    launch.localNotification = host::LocalNotification{};
    EXPECT_FALSE(controller.DidFinishLaunching("/bundle", launch)) << "the toolkit's delegate answers no";
    EXPECT_TRUE(wasLaunchedFromNotification());
    controller.DidBecomeActive();
    headless.RunUntilIdle();
    // The next step relies on the controller being active and not paused, so the test stops here
    // if the loop has not brought it there.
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
    // Starts the second background check from a clear flag. With the set flag alone, a
    // notification that wrongly set it would go unnoticed.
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
