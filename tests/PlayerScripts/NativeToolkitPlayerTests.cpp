// The native toolkit on the player's own frame: each operation reaches the plug-in, the plug-in answers
// from the host's device-service stand-ins, and its answer comes back through the native-to-script
// queue to the toolkit component's events and callbacks. Saves run their coroutines frame by frame.

#include "Platform/Host/DeviceServices.h"
#include "Platform/Host/UserDefaults.h"
#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"
#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Network/Toolkit/NativeToolkit.h"
#include "tests/Classes/DropScriptDeliveries.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"
#include "tests/Scripts/ReplacedCalls.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using GameNet::NativeToolkit;
using VornaEngine::Texture2D;

// Every text the tests hand to the toolkit is made here, so a value left out is passed as T("")
// and not as a null string.
dorvan::String* T(const std::string& text)
{
    return dorvan::NewStringUtf8(text);
}

// A null string is written as "<null>", so the expected lines tell it apart from an empty one:
// "contact ||" passes only if all three texts arrive and are empty.
std::string U(dorvan::String* text)
{
    return text ? dorvan::ToUtf8(text) : "<null>";
}

// What the toolkit's events and callbacks heard, one line each.
std::vector<std::string>& ToolkitHeard()
{
    // One list serves all listener methods, so the order between different events can be checked
    // too. It outlives a test, which is why SetUp clears it.
    static std::vector<std::string> heard;
    return heard;
}

// The photo-album call as the toolkit makes it: the plug-in's, or scripted answers that are counted.
struct AlbumScript
{
    // While this is false the call goes on to the plug-in's own function and nothing is counted.
    bool scripted = false;
    int32_t answer = 0;
    int calls = 0;
};
AlbumScript& Album()
{
    static AlbumScript album;
    return album;
}
// Stands in for the toolkit's internal call during every test of the fixture. Only scripted calls
// raise the counter, so a test that checks Album().calls has to set scripted first; otherwise the
// count stays 0 whatever the toolkit does.
int32_t ScriptedSaveToAlbum(const char* path)
{
    if (!Album().scripted)
        return saveImageToCameraRoll(path);
    ++Album().calls;
    return Album().answer;
}

// The receiving end of the toolkit's events and callbacks. Each method turns its arguments into
// one line of ToolkitHeard(), which the tests then compare as plain text.
class ToolkitListener : public dorvan::Object
{
    DORVAN_CLASS(ToolkitListener)
public:
    void Picked(Texture2D* texture, dorvan::String* path) { Record("picked", texture, path); }
    void Camera(Texture2D* texture, dorvan::String* path) { Record("camera", texture, path); }
    void Contact(dorvan::String* name, dorvan::String* number, dorvan::String* email)
    {
        ToolkitHeard().push_back("contact " + U(name) + "|" + U(number) + "|" + U(email));
    }
    void Dialog(bool yes) { ToolkitHeard().push_back(yes ? "dialog yes" : "dialog no"); }
    void Rated(dorvan::String* answer) { ToolkitHeard().push_back("rated " + U(answer)); }
    void ImageStored(dorvan::String* text) { ToolkitHeard().push_back("image stored " + U(text)); }
    void ScreenshotStored(dorvan::String* text) { ToolkitHeard().push_back("screenshot stored " + U(text)); }
    // Reads the size straight from the texture, so unlike the picker events this one must come
    // with a texture.
    void Captured(Texture2D* texture)
    {
        ToolkitHeard().push_back("captured " + std::to_string(texture->get_width()) + "x" +
                                 std::to_string(texture->get_height()));
    }

private:
    // The line is the kind, the path and then the size or "no texture": a 4 x 2 picture gives
    // "picked <path> 4x2", a cancelled pick gives "picked Cancelled no texture".
    static void Record(const char* kind, Texture2D* texture, dorvan::String* path)
    {
        std::string line = std::string(kind) + " " + U(path);
        line += texture ? " " + std::to_string(texture->get_width()) + "x" + std::to_string(texture->get_height()) : " no texture";
        ToolkitHeard().push_back(line);
    }
};

// Only Picked is registered under a name. The delegates name their method as a template argument
// of Bind, so the other methods can be bound without an entry here.
DORVAN_DEFINE_CLASS(ToolkitListener, "Game", "ToolkitListener", "Game", dorvan::Object)
{
    c.Method<&ToolkitListener::Picked>("Picked");
}

// The text must match the name under which the toolkit's call is registered. The table does
// nothing by itself: the fixture's m_Album member puts it in force.
const testcalls::ReplacedCalls kScriptedAlbum{
    testcalls::Replace<&ScriptedSaveToAlbum>("GameNet.NativeToolkit::saveImageToCameraRoll"),
};

// The test's app container as the engine's data folders.
class ContainerFolders : public PlatformFolders
{
public:
    // Only puts paths together from the root and creates no folder, so SetUp makes the ones that
    // the tests write to.
    explicit ContainerFolders(std::string root) : m_Root(std::move(root)) {}
    std::string GetBundlePath() const override { return m_Root + "/bundle"; }
    std::string GetDocumentsPath() const override { return m_Root + "/Documents"; }
    std::string GetCachesPath() const override { return m_Root + "/Library/Caches"; }

private:
    std::string m_Root;
};

// Links the toolkit's static events to one listener for the length of a test. A test calls an
// operation, runs frames so that the queued answers are delivered, and compares the lines heard.
// The toolkit's state is static, so TearDown has to undo by hand whatever SetUp and the test
// attached.
class NativeToolkitPlayerTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        host::ResetDeviceServices();
        DropScriptDeliveries();
        // Installed here and not when the fixture is constructed, so the test's folders are in
        // force only between the base class's set-up and its tear-down.
        m_InstallFolders.emplace(gPlatformFolders, &m_Folders);
        Album() = AlbumScript();
        ToolkitHeard().clear();
        std::filesystem::create_directories(m_Container.Path() + "/Documents");
        std::filesystem::create_directories(m_Container.Path() + "/tmp");
        // The handle holds the listener for the whole test, while the delegates are bound through
        // the plain pointer. TearDown therefore detaches the delegates before it resets the
        // handle.
        m_Listener = dorvan::Handle<ToolkitListener>(dorvan::New<ToolkitListener>());
        ToolkitListener* listener = m_Listener.Get();
        // OnScreenshotCaptured is left unbound here because having a handler changes what becomes
        // of the captured texture; the screenshot test covers both cases itself.
        NativeToolkit::add_OnImagePicked(NativeToolkit::ImageHandler::Bind<&ToolkitListener::Picked>(listener));
        NativeToolkit::add_OnCameraImageTaken(NativeToolkit::ImageHandler::Bind<&ToolkitListener::Camera>(listener));
        NativeToolkit::add_OnContactPicked(NativeToolkit::ContactHandler::Bind<&ToolkitListener::Contact>(listener));
        NativeToolkit::add_OnImageStored(NativeToolkit::TextHandler::Bind<&ToolkitListener::ImageStored>(listener));
        NativeToolkit::add_OnScreenshotStored(NativeToolkit::TextHandler::Bind<&ToolkitListener::ScreenshotStored>(listener));
    }
    void TearDown() override
    {
        // These statics would carry over into the next test and call a listener that is no longer
        // held. The instance and its object are forgotten as well, so that the next test starts
        // without a toolkit and get_Instance() makes a new one.
        NativeToolkit::s_OnImagePicked = nullptr;
        NativeToolkit::s_OnCameraImageTaken = nullptr;
        NativeToolkit::s_OnContactPicked = nullptr;
        NativeToolkit::s_OnImageStored = nullptr;
        NativeToolkit::s_OnScreenshotStored = nullptr;
        NativeToolkit::s_OnScreenshotCaptured = nullptr;
        NativeToolkit::s_DialogCallback = nullptr;
        NativeToolkit::s_RateCallback = nullptr;
        NativeToolkit::s_Instance = nullptr;
        NativeToolkit::s_GameObject = nullptr;
        m_Listener.Reset();
        // Drops answers still queued for the toolkit object, so that they do not reach the one a
        // later test makes.
        DropScriptDeliveries();
        host::ResetDeviceServices();
        m_InstallFolders.reset();
        PlayerFrameTest::TearDown();
    }
    std::vector<std::string> AssemblyNames() const override
    {
        return {"VornaEngine.dll", "", "Game.dll", "Assembly-CSharp.dll"};
    }
    void RegisterManagedClasses() override { dorvan::RegisterClasses({&ToolkitListener::StaticClass}); }
    void RegisterFixtureClasses() override
    {
        // The texture classes come on top of the base set because the tests create, encode and
        // capture textures.
        PlayerFrameTest::RegisterFixtureClasses();
        RegisterTextureClasses();
    }

    // What was heard by the end of the next frame (and the frames after it, up to `frames`).
    std::vector<std::string> HeardAfterFrames(int frames = 1, double seconds = 0.1)
    {
        for (int i = 0; i < frames; ++i)
            Frame(seconds);
        // Takes the lines and leaves the list empty, so each check sees only what came since the
        // one before. Lines added before the frames ran are included.
        return std::exchange(ToolkitHeard(), {});
    }

    // A 4 x 2 JPEG made with the engine's encoder, in the temporary folder.
    std::string WriteJpeg(const std::string& name)
    {
        // The pixels are never set, since the tests look only at the size, 4 x 2, and at the file
        // not being empty.
        auto* texture = dorvan::New<Texture2D>();
        texture->CtorWithFormat(4, 2, VornaEngine::TextureFormat::RGB24, false);
        dorvan::Array<uint8_t>* bytes = texture->EncodeToJPG(90);
        const std::string path = m_Container.Path() + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->Data()),
                                                     static_cast<std::streamsize>(bytes->Length()));
        return path;
    }

    // Counts by name instead of asking the toolkit, so a second object made by mistake would show
    // up as 2.
    size_t ToolkitObjectCount()
    {
        size_t count = 0;
        for (const std::string& name : GameObjectNames())
            count += name == NativeToolkit::kObjectName;
        return count;
    }
    std::vector<std::string> GameObjectNames()
    {
        std::vector<Object*> objects;
        FindObjectsOfClass(kClassIDGameObject, &objects, false);
        std::vector<std::string> names;
        for (Object* object : objects)
            names.push_back(static_cast<GameObject*>(object)->GetName());
        return names;
    }

    dorvan::Handle<ToolkitListener> m_Listener;
    // Built from m_Container, a member of the base class and so already constructed at this point.
    ContainerFolders m_Folders{m_Container.Path()};
    std::optional<ScopedInstall<const PlatformFolders>> m_InstallFolders;
    // In force for the whole life of the fixture, also in tests that script nothing; there
    // ScriptedSaveToAlbum passes the call on.
    testcalls::ScopedReplacement m_Album{kScriptedAlbum};
};

TEST_F(NativeToolkitPlayerTest, OneToolkitObjectIsMadeAndMadeAgainAfterItIsDestroyed)
{
    EXPECT_EQ(ToolkitObjectCount(), 0u);
    NativeToolkit* first = NativeToolkit::get_Instance();
    NativeToolkit::PickContact();
    EXPECT_EQ(NativeToolkit::get_Instance(), first);
    EXPECT_EQ(ToolkitObjectCount(), 1u);
    // Destroys the object behind the toolkit's back, without clearing its statics. get_Instance()
    // must notice this and build a new object instead of returning the old instance.
    VornaEngine::Object::DestroyImmediate(NativeToolkit::s_GameObject);
    NativeToolkit* second = NativeToolkit::get_Instance();
    EXPECT_NE(second, first);
    EXPECT_EQ(ToolkitObjectCount(), 1u);
}

TEST_F(NativeToolkitPlayerTest, PickersAnswerWithTheHostsPictureOrCancelled)
{
    host::SetPickedImageFile(WriteJpeg("photo.jpg"));
    // Both requests are made before any frame runs. Their answers wait in the queue and come out
    // in the order of the calls within a single frame.
    NativeToolkit::PickImage();
    NativeToolkit::TakeCameraShot();
    // Read after both requests; the two answers name this same path, not that of the file given to
    // the host.
    const std::string picked = PickedImagePath();
    EXPECT_EQ(HeardAfterFrames(), (std::vector<std::string>{"picked " + picked + " 4x2", "camera " + picked + " 4x2"}));

    host::SetPickedImageFile(std::nullopt);
    NativeToolkit::PickImage();
    EXPECT_EQ(HeardAfterFrames(), std::vector<std::string>{"picked Cancelled no texture"});

    // A picture the picker cannot read answers as a cancel, with a warning.
    host::SetPickedImageFile(m_Container.Path() + "/missing.jpg");
    NativeToolkit::TakeCameraShot();
    EXPECT_EQ(HeardAfterFrames(), std::vector<std::string>{"camera Cancelled no texture"});
}

TEST_F(NativeToolkitPlayerTest, ContactsArriveAsThreeTexts)
{
    // Missing parts arrive as empty texts, never as null. In the third case the first name is
    // absent, so the name is empty although the second field is filled, and of the two numbers
    // only the first, "1", is passed on. No contact at all still answers, with three empty texts.
    struct Case
    {
        std::optional<host::Contact> person;
        std::string heard;
    } cases[] = {
        {host::FixtureContact(), "contact Ada King|+44 20 7946 0000|ada@example.org"},
        {host::Contact{"Bo", std::nullopt, {}, {}}, "contact Bo||"},
        {host::Contact{std::nullopt, "Lee", {"1", "2"}, {}}, "contact |1|"},
        {std::nullopt, "contact ||"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.heard);
        host::SetPickedContact(c.person);
        NativeToolkit::PickContact();
        EXPECT_EQ(HeardAfterFrames(), std::vector<std::string>{c.heard});
    }
}

TEST_F(NativeToolkitPlayerTest, DialogsAnswerTheLatestCallback)
{
    ToolkitListener* listener = m_Listener.Get();
    // The scripted button is an index into the labels in the order given: 1 is "No" and answers
    // false, 0 is "Yes" and answers true. The one button of an alert is index 0, so it answers
    // true.
    host::SetScriptedAlertButton(1);
    NativeToolkit::ShowConfirm(T("Sell?"), T("All of it"), NativeToolkit::DialogCallback::Bind<&ToolkitListener::Dialog>(listener),
                               T("Yes"), T("No"));
    EXPECT_EQ(HeardAfterFrames(), std::vector<std::string>{"dialog no"});
    host::SetScriptedAlertButton(0);
    NativeToolkit::ShowAlert(T("Done"), T("Sold"), NativeToolkit::DialogCallback::Bind<&ToolkitListener::Dialog>(listener), T("OK"));
    EXPECT_EQ(HeardAfterFrames(), std::vector<std::string>{"dialog yes"});
    // The host keeps every alert it presented, so entry 0 is still the confirm dialog after the
    // second alert.
    ASSERT_EQ(host::GetPresentedAlerts().size(), 2u);
    EXPECT_EQ(host::GetPresentedAlerts()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    // Any other answer calls nothing.
    SendNativeMessage("NativeToolkit", "OnDialogPress", "Maybe");
    EXPECT_TRUE(HeardAfterFrames().empty());
}

TEST_F(NativeToolkitPlayerTest, RatingOpensTheStorePageForTheStoredIdentifier)
{
    ToolkitListener* listener = m_Listener.Get();
    // No button is scripted yet, so this relies on the host pressing button 0 after its reset. The
    // answer is the button's index as text: "0" for the first label, "2" for the third.
    NativeToolkit::RateApp(T("Rate"), T("Please"), T("Now"), T("Later"), T("Never"), T("123456"),
                           NativeToolkit::TextHandler::Bind<&ToolkitListener::Rated>(listener));
    EXPECT_EQ(HeardAfterFrames(), std::vector<std::string>{"rated 0"});
    EXPECT_EQ(host::GetOpenedApplicationURLs(), std::vector<std::string>{"itms-apps://apps.store.example/app/id123456"});
    // The identifier must also have been stored under "appId", not just used for the address.
    std::optional<host::UserDefaults::Value> stored = host::StandardUserDefaults().Get("appId");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->bytes, "123456");

    host::SetScriptedAlertButton(2);
    NativeToolkit::RateApp(T("Rate"), T("Please"), T("Now"), T("Later"), T("Never"), T("123456"),
                           NativeToolkit::TextHandler::Bind<&ToolkitListener::Rated>(listener));
    EXPECT_EQ(HeardAfterFrames(), std::vector<std::string>{"rated 2"});
    // An identifier that is not a number opens nothing; an empty one shows nothing.
    host::SetScriptedAlertButton(0);
    NativeToolkit::RateApp(T("Rate"), T("Please"), T("Now"), T("Later"), T("Never"), T("1/../x"),
                           NativeToolkit::TextHandler::Bind<&ToolkitListener::Rated>(listener));
    NativeToolkit::RateApp(T("Rate"), T("Please"), T("Now"), T("Later"), T("Never"), T(""),
                           NativeToolkit::TextHandler::Bind<&ToolkitListener::Rated>(listener));
    // Two calls but one answer: the identifier that is not a number still shows its dialog and
    // reports "0", while the empty one shows no dialog and so has nothing to report.
    EXPECT_EQ(HeardAfterFrames(), std::vector<std::string>{"rated 0"});
    // Still the single address from the first call: the second pressed button 2, the third had no
    // usable number and the fourth showed nothing. The three alerts counted below are those of the
    // first three calls.
    EXPECT_EQ(host::GetOpenedApplicationURLs().size(), 1u);
    EXPECT_EQ(host::GetPresentedAlerts().size(), 3u);
    // Asked for directly, because the rating above opened the short form of the address and this
    // longer form would otherwise go unchecked.
    EXPECT_EQ(StoreReviewURL("42", "6.1"),
              "itms-apps://apps.store.example/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=42&onlyLatestVersion=true"
              "&pageNumber=0&sortOrdering=1&type=Purple+Software");
}

TEST_F(NativeToolkitPlayerTest, NotificationsAndTheBadge)
{
    // The second notification has the same identifier, 7, and is added beside the first instead of
    // replacing it, so three are pending. The sounds cover the three cases: "default_sound"
    // becomes "default", another name gets ".caf", and an empty one stays empty.
    NativeToolkit::ScheduleLocalNotification(T("t"), T("Crops are ready"), 7, 30, T("default_sound"));
    NativeToolkit::ScheduleLocalNotification(T("t"), T("Water"), 7, 60, T("rain"));
    NativeToolkit::ScheduleLocalNotification(T("t"), T("Sell"), 8, 90, T(""));
    const std::vector<host::ScheduledNotification>& pending = host::GetScheduledLocalNotifications();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].notification.userInfo, (nlohmann::json{{"uid", "7"}}));
    EXPECT_EQ(pending[0].notification.alertBody, "Crops are ready");
    EXPECT_EQ(pending[0].notification.soundName, "default");
    EXPECT_EQ(pending[1].notification.soundName, "rain.caf");
    EXPECT_EQ(pending[2].notification.soundName, "");
    // Scheduling does not move the badge itself, so the numbers are 1, 1, 1 and not 1, 2, 3.
    for (const host::ScheduledNotification& entry : pending)
        EXPECT_EQ(entry.notification.applicationIconBadgeNumber, 1) << "each reads the badge when scheduled";

    host::SetApplicationIconBadgeNumber(2);
    // Removes one match per call: "Crops are ready" goes, "Water" stays although it is also 7, and
    // the badge drops from 2 to 1.
    NativeToolkit::ClearLocalNotification(7);
    ASSERT_EQ(host::GetScheduledLocalNotifications().size(), 2u);
    EXPECT_EQ(host::GetScheduledLocalNotifications()[0].notification.alertBody, "Water");
    EXPECT_EQ(host::GetApplicationIconBadgeNumber(), 1);
    // With the badge already at 0 the next removal must leave it there and not take it to -1.
    host::SetApplicationIconBadgeNumber(0);
    NativeToolkit::ClearLocalNotification(7);
    EXPECT_EQ(host::GetApplicationIconBadgeNumber(), 0);
    // An unknown identifier removes nothing, so "Sell" with identifier 8 is still pending.
    NativeToolkit::ClearLocalNotification(99);
    EXPECT_EQ(host::GetScheduledLocalNotifications().size(), 1u);
    host::SetApplicationIconBadgeNumber(5);
    NativeToolkit::ClearAllLocalNotifications();
    EXPECT_TRUE(host::GetScheduledLocalNotifications().empty());
    EXPECT_EQ(host::GetApplicationIconBadgeNumber(), 0);
}

TEST_F(NativeToolkitPlayerTest, MailCountryAndLaunchFlag)
{
    const std::string attachment = WriteJpeg("crop.jpg");
    NativeToolkit::SendEmail(T("Harvest"), T("<b>10</b>"), T(attachment), T("a@example.org"), T("b@example.org"), T(""));
    ASSERT_EQ(host::GetComposedMails().size(), 1u);
    const host::MailRecord& mail = host::GetComposedMails()[0];
    EXPECT_EQ(mail.to, std::vector<std::string>{"a@example.org"});
    EXPECT_EQ(mail.subject, "Harvest");
    EXPECT_TRUE(mail.bodyIsHTML);
    EXPECT_EQ(mail.attachmentMimeType, "image/jpg");
    EXPECT_EQ(mail.attachmentFileName, "crop.jpg");
    // Shows that the file was really read, since its name and type could be had from the path
    // alone.
    EXPECT_FALSE(mail.attachment.empty());
    // When the host cannot send mail nothing is composed, so the count stays at the one mail from
    // before.
    host::SetCanSendMail(false);
    NativeToolkit::SendEmail(T("x"), T("y"), T(""), T("a@example.org"), T(""), T(""));
    EXPECT_EQ(host::GetComposedMails().size(), 1u);

    EXPECT_EQ(U(NativeToolkit::GetCountryCode()), "US");
    SetLaunchedFromNotification(true);
    EXPECT_TRUE(NativeToolkit::WasLaunchedFromNotification());
    // Checks the other value and also leaves the flag unset for the tests that follow.
    SetLaunchedFromNotification(false);
    EXPECT_FALSE(NativeToolkit::WasLaunchedFromNotification());
}

TEST_F(NativeToolkitPlayerTest, SavedImageGoesToTheFileAndTheAlbum)
{
    auto* texture = dorvan::New<Texture2D>();
    texture->CtorWithFormat(8, 8, VornaEngine::TextureFormat::RGB24, false);
    NativeToolkit::SaveImage(texture, T("farm"), T("png"));
    const std::string path = U(VornaEngine::Application::GetPersistentDataPath()) + "/farm.png";
    // Eight frames of 0.1 seconds make 0.8 seconds, enough to cover the half-second wait that
    // follows the album's answer.
    EXPECT_EQ(HeardAfterFrames(8), std::vector<std::string>{"image stored " + path});
    EXPECT_TRUE(std::filesystem::exists(path));
    // Counts the album's entries by walking to the end iterator. Exactly one is expected, so the
    // album must have been empty when the test began.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host::GetPhotoAlbumPath()), std::filesystem::directory_iterator()), 1);
}

TEST_F(NativeToolkitPlayerTest, AlbumRetriesUntilItGivesUpOrIsDenied)
{
    auto* texture = dorvan::New<Texture2D>();
    texture->CtorWithFormat(8, 8, VornaEngine::TextureFormat::RGB24, false);
    Album().scripted = true;

    // Never stored: thirty calls half a second apart, then the timeout text.
    Album().answer = 0;
    NativeToolkit::SaveImage(texture, T("never"), T("jpg"));
    std::vector<std::string> heard;
    // Thirty tries half a second apart take about 15 seconds, or some 60 frames of 0.25. The limit
    // of 200 frames only ends the loop if no answer ever comes.
    for (int frame = 0; frame < 200 && heard.empty(); ++frame)
        heard = HeardAfterFrames(1, 0.25);
    EXPECT_EQ(Album().calls, 30);
    EXPECT_EQ(heard, std::vector<std::string>{"image stored " + std::string(NativeToolkit::kTimeoutText)});

    // Denied at the first call: one wait, then the denial text.
    Album() = AlbumScript{true, 2, 0};
    NativeToolkit::SaveImage(texture, T("denied"), T("jpg"));
    EXPECT_TRUE(HeardAfterFrames(1, 0.25).empty()) << "the wait of half a second has not passed";
    // The first frame brought the time to 0.25 seconds; these two bring it to 0.75, past the
    // half-second wait.
    EXPECT_EQ(HeardAfterFrames(2, 0.25), std::vector<std::string>{"image stored " + std::string(NativeToolkit::kAccessDeniedText)});
    EXPECT_EQ(Album().calls, 1);
}

TEST_F(NativeToolkitPlayerTest, ASaveThatCannotWriteItsFileRaisesAndRaisesNoEvent)
{
    // A folder where the file should go.
    std::filesystem::create_directories(U(VornaEngine::Application::GetPersistentDataPath()) + "/lost.png");
    auto* texture = dorvan::New<Texture2D>();
    texture->CtorWithFormat(8, 8, VornaEngine::TextureFormat::RGB24, false);
    // Scripted only so that calls are counted: the check for 0 below would pass without it even if
    // the album had been called.
    Album().scripted = true;
    std::vector<std::string> heard;
    {
        // Captures the console only inside this block, so the save and its frames have to run
        // here, while the list is declared outside for the checks that follow.
        ConsoleCapture console;
        NativeToolkit::SaveImage(texture, T("lost"), T("png"));
        heard = HeardAfterFrames(4);
        EXPECT_TRUE(console.Contains(NativeToolkit::kWriteFailedText)) << console.Text();
    }
    // The streamed text is evaluated only when the check fails, that is when the list has an
    // entry, so heard[0] never reads an empty list.
    EXPECT_TRUE(heard.empty()) << heard[0];
    EXPECT_EQ(Album().calls, 0) << "the task ends at the failed write";
}
TEST_F(NativeToolkitPlayerTest, ScreenshotCarriesTheDateInItsName)
{
    NativeToolkit::add_OnScreenshotCaptured(NativeToolkit::TextureHandler::Bind<&ToolkitListener::Captured>(m_Listener.Get()));
    NativeToolkit::SaveScreenshot(T("farm"), T("album"), T("png"), VornaEngine::Rect(0, 0, 8, 6));
    // The capture at the end of the frame, then the album's answer and its half-second wait.
    std::vector<std::string> heard = HeardAfterFrames(8);
    // Has to be an assertion that ends the test, since the lines below index both entries.
    ASSERT_EQ(heard.size(), 2u) << (heard.empty() ? "" : heard[0]);
    EXPECT_EQ(heard[0], "captured 8x6");
    const std::string folder = U(VornaEngine::Application::GetPersistentDataPath());
    // The time comes from the clock, so only its shape can be checked: year-month-day, then
    // hour-minute-second.
    EXPECT_TRUE(std::regex_match(heard[1], std::regex("screenshot stored " + folder +
                                                      "/farm_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.png")))
        << heard[1];

    // Without a handler the captured texture is destroyed once encoded.
    NativeToolkit::s_OnScreenshotCaptured = nullptr;
    std::vector<Object*> before;
    // The leading :: picks the engine's own class, because Texture2D alone means the script class
    // here. The texture already handed to the handler may still be alive, so the count is compared
    // with this starting point and not with zero.
    FindObjectsOfClass(::Texture2D::kClassID, &before, false);
    NativeToolkit::SaveScreenshot(T("plain"), T("album"), T("jpg"), VornaEngine::Rect(0, 0, 4, 4));
    heard = HeardAfterFrames(8);
    // Only the stored line is left, as no handler hears the capture any more.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].find("/plain_"), std::string::npos);
    EXPECT_EQ(heard[0].substr(heard[0].size() - 4), ".jpg");
    std::vector<Object*> after;
    FindObjectsOfClass(::Texture2D::kClassID, &after, false);
    EXPECT_EQ(after.size(), before.size());
}
}  // namespace
