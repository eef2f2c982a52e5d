// The photo screen on the game scene's objects: photo names and cache paths (hostile owner ids touch
// nothing outside the cache folder), the load through the cache from a loopback photo store (one
// download, then the cache only), picked images scaled to the fixed width, the upload as a form post
// (success closes the record, failure keeps it open), the answers against the local game server (one
// confirmation, then one refresh; closing sends none), the viewer, and the message form.

#include "Platform/Host/RunLoop.h"
#include "Runtime/WebRequests/WWW.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Photos/MessageFormPanel.h"
#include "Scripts/Game/Photos/PhotoNames.h"
#include "Scripts/Game/Photos/PhotoPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/RecordPanel.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UIPlainSprite.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerConfig.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "tests/Runtime/WebRequests/LoopbackHttpServer.h"
#include "tests/Scripts/Game/GameSceneTest.h"
#include "tests/Scripts/Network/NetTestSupport.h"
#include "tests/support/ManagedRaise.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>

namespace
{
using FarmGame::MessageFormPanel;
using FarmGame::PhotoPanel;
using GameNet::ServerConfig;
using VornaEngine::GameObject;
namespace Literals = FarmGame::Literals;
namespace Post = FarmGame::Literals::PhotoPost;

// An owner id passes only with letters, digits, underscores and hyphens. 64 characters are
// accepted, while 200 and none at all are refused. The name maker answers a refused id with an
// empty name, and the path maker answers a name it refuses with an empty path, so callers can test
// for emptiness at either step.
TEST(PhotoNames, OwnerIdsAndCachePaths)
{
    const struct
    {
        std::string owner;
        bool taken;
    } owners[] = {{"1042", true},         {"a_B-9", true},  {std::string(64, 'x'), true}, {"../x", false},
                  {"a/b", false},         {"", false},      {std::string(200, 'y'), false}, {"a b", false},
                  {"\xc3\xa9", false},    {"..", false},    {"a\\b", false}};
    for (const auto& o : owners)
    {
        EXPECT_EQ(FarmGame::IsValidPhotoOwnerId(o.owner), o.taken) << o.owner;
        EXPECT_EQ(FarmGame::MakePhotoName("farm", o.owner).empty(), !o.taken) << o.owner;
    }
    EXPECT_EQ(FarmGame::MakePhotoName("farm", "7"), std::string("farm") + Literals::kPhotoNameSeparator + "7");
    EXPECT_EQ(FarmGame::PhotoCacheFile("/d/photos/", "farm_7"), std::string("/d/photos/farm_7") + Literals::kPhotoExtension);
    // A prefix from the configuration that climbs or descends names no cache file.
    for (const char* name : {"../farm_7", "a/farm_7", "farm/../../x", ""})
        EXPECT_EQ(FarmGame::PhotoCacheFile("/d/photos/", name), "") << name;
}

// The screens the network client calls in these tests: the record reply's answer and note.
class PhotoTestScreens : public nettest::RecordingScreens
{
public:
    std::string value, caption;
    bool replied = false;
    int tooLarge = 0;

    void RequestTooLarge() override { ++tooLarge; }

    // Called while the manager handles a record reply. The flag is set after both texts, so a wait
    // that sees it can read them at once.
    void PhotoPanelFillFromReply(GameNet::MessageNode* tree) override
    {
        value = dorvan::ToUtf8(tree->Get(u"value")->AsString());
        caption = dorvan::ToUtf8(tree->Get(u"caption")->AsString());
        replied = true;
    }
};

// Holds a whole photo screen built from bare objects, plus an optional connection to a local game
// server. Tests feed a reply to the panel, turn frames until something visible changes, then check
// the sprites, the log and the server's own copy of the record. Requests are counted by their log
// lines, so the wording of those lines is part of what the tests depend on.
class PhotoPanelTest : public gametest::GameSceneTest
{
protected:
    void RegisterFixtureClasses() override
    {
        GameSceneTest::RegisterFixtureClasses();
        RegisterShaderClasses();
    }
    void SetUp() override
    {
        GameSceneTest::SetUp();
        // Coroutines that yield a web request resume when it completes, as in the player.
        InstallWWWCoroutineSupport();
        // The screens that were installed before are kept, so the tear-down can put them back
        // before this fixture's own object goes.
        m_PreviousScreens = GameNet::InstallGameScreens(&screens);
        ServerConfig::photoNamePrefix = dorvan::NewStringUtf8("farm");
        BuildScene();
    }
    // Takes things down from the connection outwards: the client closes while its manager is still
    // held, then the manager is dropped, then the server process stops. The manager is null in
    // tests that never connected. The coroutine support for web requests goes last, so it is still
    // installed while the base class clears the scene.
    void TearDown() override
    {
        if (GameNet::NetManager* manager = m_Manager.Get())
        {
            manager->CloseConnection();
            GameNet::NetManager::s_Instance = nullptr;
        }
        m_Manager.Reset();
        m_Server.reset();
        GameNet::InstallGameScreens(m_PreviousScreens);
        // These settings are static and would carry a finished test's store address into the next
        // one.
        ServerConfig::photoNamePrefix = ServerConfig::photoBaseUrl = ServerConfig::photoUploadUrl = nullptr;
        PhotoPanel::Instance = nullptr;
        FarmGame::RecordPanel::Instance = nullptr;
        MessageFormPanel::Instance = nullptr;
        FarmGame::MessagePopup::Instance = nullptr;
        GameSceneTest::TearDown();
        gCoroutineWebRequests.Install(nullptr);
    }

    GameObject* Child(GameObject* parent, const char* path)
    {
        // Paths of two names make the intermediate object first.
        const std::string text(path);
        // Only the first slash splits, so "A/B" makes A under the parent and B under A. The
        // innermost object is returned.
        const size_t slash = text.find('/');
        if (slash == std::string::npos)
            return Make(path, parent);
        GameObject* middle = Make(text.substr(0, slash).c_str(), parent);
        return Make(text.substr(slash + 1).c_str(), middle);
    }

    // Makes the objects first and the components that look them up afterwards, in one pass. A new
    // object that a component needs at its start must be added above that component's AddTo line.
    void BuildScene()
    {
        GameObject* uiRoot = Make(Literals::kUiRootName);
        GameObject* window = Make(Literals::kPopupWindowPath, uiRoot);
        popupLabel = Attach<Kiru::UILabel>(Make(Literals::kPopupLabelPath, window));
        AddTo<FarmGame::MessagePopup>(Make("Popup Holder"));

        root = Make(Literals::kPhotoPanelPath, uiRoot);
        Attach<Kiru::TweenPosition>(root);
        for (const char* name : Literals::kPhotoPictureNames)
            Attach<Kiru::UITextureWidget>(Make(name, root));
        GameObject* viewerPhotoObject = Child(root, Literals::kPhotoViewerPath);
        viewerPhoto = Attach<Kiru::UIPlainSprite>(viewerPhotoObject);
        // The viewer is the photo's parent. Showing or hiding it takes the photo along, so the
        // tests watch the parent's active flag.
        viewer = viewerPhotoObject->GetTransform()->GetParent()->GetGameObject();
        viewer->SetActive(false);
        icon = Attach<Kiru::UIPlainSprite>(Make(Literals::kPhotoIconName, root));
        // The eight layouts by picture count, each with its three lines; the first three are the
        // record's groups, the one- and two-picture layouts with their photo and two object sets.
        auto* layoutList = dorvan::NewArrayOf<GameObject*>(Post::kLayoutCount);
        for (int32_t i = 0; i < Post::kLayoutCount; ++i)
        {
            // One object goes into three places: the array handed to the panel, the fixture's own
            // table and the local variable. Index and picture count are the same number.
            GameObject* layout = layoutList->Data()[i] = layouts[i] = Make(Post::kLayoutNames[i], root);
            for (int line = 0; line < 3; ++line)
                lines[i][line] = Attach<Kiru::UILabel>(Child(layout, Post::kLabelNames[line]));
            // Layouts 1 and 2 fill rows 0 and 1 of the set table, hence the index one lower.
            if (i == 1 || i == 2)
                for (int set = 0; set < 2; ++set)
                    sets[i - 1][set] = Make(Post::kObjectSetNames[set], layout);
        }
        info = layouts[0];
        // The same button names recur in several layouts, so the map's keys carry a prefix for the
        // layout: "info/", "a/" or "b/".
        for (const char* name : {Literals::kPhotoConfirmName, Literals::kPhotoRejectName, Literals::kPhotoCloseName})
            buttons[std::string("info/") + name] = Make(name, info);
        slotA = layouts[1];
        photoA = Attach<Kiru::UIPlainSprite>(Make(Literals::kPhotoSlotChildName, slotA));
        for (const char* name : {Literals::kPhotoThumbnailName, Literals::kPhotoConfirmName, Literals::kPhotoCloseName,
                                 Literals::kPhotoMessageName, Literals::kPhotoNoteName, Literals::kPhotoPickName})
            buttons[std::string("a/") + name] = Make(name, slotA);
        slotB = layouts[2];
        photoB = Attach<Kiru::UIPlainSprite>(Make(Literals::kPhotoSlotChildName, slotB));
        for (const char* name : {Literals::kPhotoThumbnailName, Literals::kPhotoMessageName, Literals::kPhotoCloseName})
            buttons[std::string("b/") + name] = Make(name, slotB);

        formRoot = Make(Literals::kMessageFormRootPath, uiRoot);
        GameObject* input = Make(Literals::kMessageInputPath, formRoot);
        // The label goes on before the input, so the input finds one on its own object from the
        // beginning.
        Attach<Kiru::UILabel>(input);
        messageInput = Attach<Kiru::UIInput>(input);
        sendButton = Make(Literals::kMessageSendPath, formRoot);
        form = AddTo<MessageFormPanel>(Make("Form Holder"));

        // The record list the answers refresh, on its first page.
        GameObject* records = Make(Literals::kRecordRootPath, uiRoot);
        // Reads from the inside out: the window under the records, a scroll object in it, and the
        // rows in that.
        Make("Rows", Make("Scroll", Make(Literals::kRecordWindowPath, records)));
        Make(Literals::kPreviousButtonPath, records);
        Make(Literals::kNextButtonPath, records);
        Kiru::UILabel* page = Attach<Kiru::UILabel>(Make(Literals::kPageLabelPath, records));
        Attach<Kiru::UILabel>(Make(Literals::kPageCountLabelPath, records));
        recordPanel = AddTo<FarmGame::RecordPanel>(Make("Records Holder"));

        panel = AddTo<PhotoPanel>(Make("Photo Holder"));
        // The 4 by 4 size differs from the pictures the tests load, so a size check cannot pass on
        // the placeholder by accident.
        placeholder = Sprite(Texture(4, 4, VornaEngine::Color(0.5f, 0.5f, 0.5f, 1)));
        panel->placeholderSprite = placeholder;
        panel->layouts = layoutList;
        panel->iconSprites = dorvan::NewArrayOf<VornaEngine::Sprite*>(Post::kKindCount);
        // Kinds count from 1 in a reply but from 0 here, so a post of kind 3 shows entry 2. The
        // tests compare the sprite pointers, not the colours.
        for (int32_t kind = 0; kind < Post::kKindCount; ++kind)
            panel->iconSprites->Data()[kind] = iconSprites[kind] = Sprite(Texture(2, 2, VornaEngine::Color(0.2f * kind, 0, 0, 1)));
        // The frames let the new components start and find their objects. The two checks after
        // them stop the build if a lookup failed, and only then are the panel and the form hidden,
        // so that each test begins with both closed.
        RunFrames(2);
        ASSERT_EQ(panel->root, root);
        ASSERT_EQ(recordPanel->pageLabel, page);
        page->set_text(dorvan::NewStringUtf8("1"));
        root->SetActive(false);
        formRoot->SetActive(false);
    }

    VornaEngine::Texture2D* Texture(int32_t w, int32_t h, VornaEngine::Color colour)
    {
        auto* texture = dorvan::New<VornaEngine::Texture2D>();
        texture->Ctor(w, h);
        // The width is widened before the multiplication, so the pixel count is worked out in
        // size_t. A picked image of 3000 by 2000 needs 6,000,000 entries.
        dorvan::Array<VornaEngine::Color>* pixels = dorvan::NewArrayOf<VornaEngine::Color>(size_t(w) * h);
        for (VornaEngine::Color& c : *pixels)
            c = colour;
        texture->SetPixels(pixels);
        // SetPixels only fills the texture's pixel data; Apply then makes the change take effect.
        texture->Apply();
        return texture;
    }
    // Uses the panel's own sprite maker, so test sprites cover their texture just as loaded photos
    // do.
    VornaEngine::Sprite* Sprite(VornaEngine::Texture2D* texture) { return PhotoPanel::WholeSprite(texture); }

    std::string Jpeg(int32_t w, int32_t h)
    {
        dorvan::Array<uint8_t>* bytes = Texture(w, h, VornaEngine::Color(1, 0, 0, 1))->EncodeToJPG(90);
        // The length is passed explicitly because JPEG data contains zero bytes, which would cut a
        // string built from the pointer alone.
        return std::string(reinterpret_cast<const char*>(bytes->Data()), bytes->Length());
    }

    // Frames with the main run loop turning between them until the condition holds.
    bool FramesUntil(const std::function<bool()>& condition, int maxFrames = 400)
    {
        // The condition is tested before any work, so one that already holds costs no frame. Each
        // pass lets pending host work run, then network replies, then one game frame, in that
        // order, so a result that arrives in a pass can reach the scene in the same pass. At 0.02
        // s a frame, 400 frames are 8 s of game time, well past the popup's one-second hide.
        for (int frame = 0; frame < maxFrames; ++frame)
        {
            if (condition())
                return true;
            // Sleeps only when the loop had nothing to do, which leaves the loopback servers time
            // to answer without slowing a busy loop.
            if (host::MainRunLoop().RunOneTurn() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (GameNet::NetManager* manager = m_Manager.Get())
                manager->Update();
            RunFrame(0.02);
        }
        // One last look, since the final frame may have been the one that met the condition.
        return condition();
    }

    // Must run before any step that sends a request. The schema and resolver are installed before
    // the manager wakes, and the server's port, which must not be 0, is known before the manager
    // is told to connect. It returns once the client reports a connection.
    void ConnectToGameServer()
    {
        nettest::InstallGameSchemaAndResolver();
        m_Server = std::make_unique<nettest::FarmServerProcess>();
        ASSERT_NE(m_Server->Port(), 0);
        auto* manager = dorvan::New<GameNet::NetManager>();
        // The manager sits on no scene object here, so the handle is what the fixture holds it by.
        // FramesUntil also reaches it through this handle, and skips it while there is none.
        m_Manager = dorvan::Handle<GameNet::NetManager>(manager);
        manager->Awake();
        manager->StartWithSettings(dorvan::NewStringUtf8("127.0.0.1"), dorvan::NewStringUtf8(std::to_string(m_Server->Port())));
        ASSERT_TRUE(FramesUntil([&] { return manager->m_Client && manager->m_Client->GetConnected(); }));
    }
    // The record reply for the record, as the server keeps its answer and note.
    void AskRecord(int32_t record)
    {
        // Cleared before the request, so the reply to an earlier question cannot end the wait.
        screens.replied = false;
        m_Manager.Get()->Request14(record);
        ASSERT_TRUE(FramesUntil([&] { return screens.replied; }));
    }

    std::set<std::string> FilesUnder(const std::string& folder)
    {
        std::set<std::string> files;
        std::error_code error;
        // The error code forms do not throw: a folder that cannot be opened gives an empty set.
        // Directories are listed along with files, so a stray new folder would show up in a
        // comparison too.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            files.insert(it->path().string());
        return files;
    }

    std::string CacheFile(const std::string& owner)
    {
        // Puts the path together from its pieces instead of asking PhotoCacheFile, so it checks
        // the panel's result independently. Nothing is inserted after the folder, which therefore
        // has to end with its own separator.
        return dorvan::ToUtf8(PhotoPanel::CacheFolder()) + "farm" + Literals::kPhotoNameSeparator + owner +
               Literals::kPhotoExtension;
    }

    // A photo post with the picture count (0 the record's group, 1 slot A, 2 slot B), of the kind, with
    // the further count; without the key to omit.
    GameNet::MessageNode* Reply(int32_t id, const std::string& owner, int32_t pictures, int32_t kind = 1, int32_t further = 0,
                                const char* omit = nullptr)
    {
        // Each call builds a fresh table, so a test may replace or drop a field without touching
        // another reply.
        GameNet::MessageNode* reply = GameNet::MessageNode::NewTable();
        const auto set = [&](const char* key, GameNet::MessageNode* value) {
            // Compares the key's characters, not its address. A skipped key is absent from the
            // table altogether, which is different from a key with an empty value.
            if (omit == nullptr || std::string(omit) != key)
                reply->SetChild(dorvan::NewStringUtf8(key), value);
        };
        set(Post::kIdKey, GameNet::MessageNode::FromInt32(id));
        set(Post::kNameKey, GameNet::MessageNode::FromUtf8("Barn"));
        set(Post::kPictureKey, GameNet::MessageNode::FromUtf8(owner));
        set(Post::kValueKey, GameNet::MessageNode::FromUtf8("2.5"));
        set(Post::kFurtherCountKey, GameNet::MessageNode::FromInt32(further));
        set(Post::kPictureCountKey, GameNet::MessageNode::FromInt32(pictures));
        set(Post::kKindKey, GameNet::MessageNode::FromInt32(kind));
        set(Post::kTextKey, GameNet::MessageNode::FromUtf8("the barn's record"));
        set(Post::kThirdTextKey, GameNet::MessageNode::FromUtf8("a note"));
        return reply;
    }

    std::string Reported()
    {
        // Joined into one text, so that a wait that runs out can print everything logged so far.
        std::string all;
        for (const auto& report : Reports().Reports())
            all += report.message + "\n";
        return all;
    }
    // Reads the label whether or not the popup is visible, so a text can still be checked after
    // its window has been hidden.
    std::string PopupText() { return dorvan::ToUtf8(popupLabel->m_Text); }

    // Each record-list request sent since the last ClearRefreshes, as the number of confirmations
    // sent before it.
    std::vector<int> Refreshes()
    {
        std::vector<int> refreshes;
        // Counts from the start of the log, even before the mark, while refreshes count only after
        // it. With 3 confirmations before the mark, then one confirmation and one refresh, the
        // result is {4}. A refresh sent ahead of its confirmation would give {3}, which is how the
        // order is checked.
        int confirmations = 0;
        const auto& reports = Reports().Reports();
        for (size_t i = 0; i < reports.size(); ++i)
        {
            if (reports[i].message.find("Request confirm") != std::string::npos)
                ++confirmations;
            else if (i >= m_RefreshMark && reports[i].message.find("Request records") != std::string::npos)
                refreshes.push_back(confirmations);
        }
        return refreshes;
    }
    // Only moves the mark. The log itself stays, so counts taken with Logged still cover the whole
    // test.
    void ClearRefreshes() { m_RefreshMark = Reports().Reports().size(); }

    PhotoTestScreens screens;
    GameNet::GameScreens* m_PreviousScreens = nullptr;
    std::unique_ptr<nettest::FarmServerProcess> m_Server;
    dorvan::Handle<GameNet::NetManager> m_Manager;
    size_t m_RefreshMark = 0;
    PhotoPanel* panel = nullptr;
    FarmGame::RecordPanel* recordPanel = nullptr;
    MessageFormPanel* form = nullptr;
    GameObject *root = nullptr, *info = nullptr, *slotA = nullptr, *slotB = nullptr, *viewer = nullptr;
    GameObject* layouts[Post::kLayoutCount] = {};
    // First index is the layout, second the line: 0 the post's text, 1 its name, 2 its third text.
    Kiru::UILabel* lines[Post::kLayoutCount][3] = {};
    // First index is the layout less one, second the object set.
    GameObject* sets[2][2] = {};
    Kiru::UIPlainSprite* icon = nullptr;
    VornaEngine::Sprite* iconSprites[Post::kKindCount] = {};
    GameObject *formRoot = nullptr, *sendButton = nullptr;
    Kiru::UIPlainSprite *photoA = nullptr, *photoB = nullptr, *viewerPhoto = nullptr;
    Kiru::UILabel* popupLabel = nullptr;
    Kiru::UIInput* messageInput = nullptr;
    VornaEngine::Sprite* placeholder = nullptr;
    // Looking up a key that was never filled in adds a null entry instead of failing, so the keys
    // used in tests must match the names built in BuildScene.
    std::map<std::string, GameObject*> buttons;
};

TEST_F(PhotoPanelTest, AFirstLoadDownloadsAndCachesASecondReadsTheCacheOnly)
{
    const std::string jpeg = Jpeg(16, 12);
    std::atomic<int> served{0};
    LoopbackHttpServer store([&](const LoopbackHttpServer::Request& request, LoopbackHttpServer::Connection& c) {
        ++served;
        // Only this one path has a photo. A wrongly built name would get a 404 and leave the
        // placeholder in place.
        if (request.target == std::string("/photos/farm_1042") + Literals::kPhotoExtension)
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg);
        else
            c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    ServerConfig::photoBaseUrl = dorvan::NewStringUtf8(store.Url("/photos/"));

    panel->FillFromReply(Reply(5, "1042", 1));
    EXPECT_TRUE(root->GetActiveSelf());
    EXPECT_TRUE(slotA->GetActiveSelf());
    EXPECT_FALSE(slotB->GetActiveSelf());
    EXPECT_EQ(PhotoPanel::currentRecordId, 5);
    // The placeholder is there as soon as the fill returns, which makes the later change of sprite
    // a usable sign that the load has ended.
    EXPECT_EQ(photoA->GetSprite2D(), placeholder);
    ASSERT_TRUE(FramesUntil([&] { return photoA->GetSprite2D() != placeholder; })) << Reported();
    EXPECT_EQ(photoA->GetSprite2D()->get_texture()->get_width(), 16);
    EXPECT_EQ(served.load(), 1);
    ASSERT_TRUE(std::filesystem::exists(CacheFile("1042")));
    // The size on disk equals the size served, so the file holds the download rather than a newly
    // encoded picture.
    EXPECT_EQ(std::filesystem::file_size(CacheFile("1042")), jpeg.size());
    EXPECT_EQ(Logged(Literals::kPhotoCacheFileLogPrefix), 1);
    // The download is logged with the request that made it.
    EXPECT_EQ(Logged(std::string(Literals::kPhotoDownloadedLogPrefix) + "VornaEngine.WWW"), 1) << Reported();

    // Slot B loads the same photo from the cache alone.
    panel->FillFromReply(Reply(6, "1042", 2));
    EXPECT_EQ(photoB->GetSprite2D(), placeholder);
    ASSERT_TRUE(FramesUntil([&] { return photoB->GetSprite2D() != placeholder; }));
    EXPECT_EQ(photoB->GetSprite2D()->get_texture()->get_height(), 12);
    // Still one request, counted after the sprite changed, so the second load never reached the
    // store.
    EXPECT_EQ(served.load(), 1);

    // A photo the store does not have: one log line, the placeholder stays, nothing cached.
    panel->FillFromReply(Reply(7, "77", 1));
    // The sprite does not change on a failed load, so the log line is the only sign that it is
    // over.
    ASSERT_TRUE(FramesUntil([&] { return Logged(Literals::kPhotoDownloadFailedLog) == 1; }));
    EXPECT_EQ(photoA->GetSprite2D(), placeholder);
    EXPECT_FALSE(std::filesystem::exists(CacheFile("77")));
}

// The post's picture count picks its layout (the others hidden) and writes its three lines, the text's
// line marks made line breaks; its kind picks the icon; the one- and two-picture layouts show the
// placeholder and the object set of the further count; counts 1 and 7 load the picture into slot A,
// 2 into slot B, the rest load nothing. A count or kind out of range leaves the layouts or the icon.
TEST_F(PhotoPanelTest, APostsPictureCountPicksItsLayoutAndItsKindTheIcon)
{
    const std::string jpeg = Jpeg(8, 6);
    std::atomic<int> served{0};
    LoopbackHttpServer store([&](const LoopbackHttpServer::Request& request, LoopbackHttpServer::Connection& c) {
        if (request.target == std::string("/photos/farm_1042") + Literals::kPhotoExtension)
        {
            // Counts requests for the known photo alone; a request for anything else is answered
            // but not counted.
            ++served;
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg);
        }
        else
            c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    ServerConfig::photoBaseUrl = dorvan::NewStringUtf8(store.Url("/photos/"));
    const auto shows = [](Kiru::UILabel* label) { return dorvan::ToUtf8(label->get_text()); };
    const struct
    {
        // Further counts of 2 and of 0 both occur with the two-set layouts: count 1 comes with 2
        // and shows the first set, count 2 comes with 0 and shows the second.
        int32_t pictures, kind, further;
        char loads;  // the slot whose picture loads, A or B; 0 for none
    } posts[] = {{0, 1, 0, 0}, {1, 2, 2, 'A'}, {2, 3, 0, 'B'}, {3, 1, 2, 0},
                 {4, 2, 0, 0}, {5, 3, 0, 0},   {6, 1, 0, 0},   {7, 2, 0, 'A'}};
    int32_t record = 60;
    for (const auto& post : posts)
    {
        SCOPED_TRACE(post.pictures);
        // Without this the first round would fill the cache and later rounds would load with no
        // request, so the expected rise of one in the served count would fail.
        std::filesystem::remove_all(dorvan::ToUtf8(PhotoPanel::CacheFolder()));
        // Empty slots separate three outcomes: null when the panel left the slot alone, the
        // placeholder while a load is pending, and another sprite when it is done.
        photoA->SetSprite2D(nullptr);
        photoB->SetSprite2D(nullptr);
        root->SetActive(false);
        const int servedBefore = served.load();
        GameNet::MessageNode* reply = Reply(++record, "1042", post.pictures, post.kind, post.further);
        // Replaces the default text. The doubled backslash puts a backslash and the letter n into
        // the reply, two characters, which the panel has to turn into one line break.
        reply->SetChild(dorvan::NewStringUtf8(Post::kTextKey), GameNet::MessageNode::FromUtf8("first\\nsecond\\n"));
        panel->FillFromReply(reply);
        EXPECT_TRUE(root->GetActiveSelf());
        for (int32_t i = 0; i < Post::kLayoutCount; ++i)
            EXPECT_EQ(layouts[i]->GetActiveSelf(), i == post.pictures) << i;
        EXPECT_EQ(shows(lines[post.pictures][0]), "first\nsecond\n");
        EXPECT_EQ(shows(lines[post.pictures][1]), "Barn");
        EXPECT_EQ(shows(lines[post.pictures][2]), "a note");
        EXPECT_EQ(icon->GetSprite2D(), iconSprites[post.kind - 1]);
        // The post's values stay with the panel.
        EXPECT_EQ(PhotoPanel::currentRecordId, record);
        EXPECT_EQ(dorvan::ToUtf8(PhotoPanel::postName), "Barn");
        EXPECT_EQ(dorvan::ToUtf8(PhotoPanel::photoOwnerId), "1042");
        EXPECT_EQ(dorvan::ToUtf8(PhotoPanel::postValue), "2.5");
        EXPECT_EQ(PhotoPanel::postFurtherCount, post.further);
        EXPECT_EQ(PhotoPanel::postPictureCount, post.pictures);
        EXPECT_EQ(PhotoPanel::postKind, post.kind);
        if (post.pictures == 1 || post.pictures == 2)
        {
            EXPECT_EQ(sets[post.pictures - 1][0]->GetActiveSelf(), post.further == 2);
            EXPECT_EQ(sets[post.pictures - 1][1]->GetActiveSelf(), post.further != 2);
        }
        if (post.loads != 0)
        {
            Kiru::UIPlainSprite* slot = post.loads == 'A' ? photoA : photoB;
            // Count 7 loads into slot A although its own layout is the one shown, and the
            // placeholder is not required there. The slot may still be null at first, so the wait
            // below asks for a sprite that is neither null nor the placeholder.
            if (post.pictures != 7)
                EXPECT_EQ(slot->GetSprite2D(), placeholder);
            ASSERT_TRUE(FramesUntil([&] {
                return slot->GetSprite2D() != nullptr && slot->GetSprite2D() != placeholder;
            })) << Reported();
            EXPECT_EQ(slot->GetSprite2D()->get_texture()->get_width(), 8);
            EXPECT_EQ(served.load(), servedBefore + 1);
        }
        else
        {
            // Ten frames give an unwanted load the chance to start before the counts are compared.
            RunFrames(10);
            EXPECT_EQ(served.load(), servedBefore);
            EXPECT_EQ(photoA->GetSprite2D(), nullptr);
            EXPECT_EQ(photoB->GetSprite2D(), nullptr);
        }
    }

    // Out of range: a kind of 0 or 4 keeps the icon; a picture count of 8 or -1 shows and hides no layout,
    // writes no line and is not shown.
    panel->FillFromReply(Reply(70, "1042", 3, 2));
    VornaEngine::Sprite* kept = icon->GetSprite2D();
    root->SetActive(false);
    // Blanked so that a later write of "Barn" to this line could not go unnoticed.
    lines[3][1]->set_text(dorvan::NewStringUtf8(""));
    for (const int32_t kind : {0, 4})
    {
        panel->FillFromReply(Reply(71, "1042", 3, kind));
        EXPECT_EQ(icon->GetSprite2D(), kept) << kind;
    }
    for (const int32_t pictures : {8, -1})
    {
        root->SetActive(false);
        lines[3][1]->set_text(dorvan::NewStringUtf8(""));
        panel->FillFromReply(Reply(72, "1042", pictures, 3));
        // The count is stored as received, even 8 or -1, and kind 3 still changes the icon to
        // entry 2. Only the layout step is skipped, so the icon does not depend on a valid picture
        // count.
        EXPECT_EQ(PhotoPanel::postPictureCount, pictures);
        EXPECT_EQ(icon->GetSprite2D(), iconSprites[2]);
        EXPECT_FALSE(root->GetActiveSelf()) << pictures;
        EXPECT_TRUE(layouts[3]->GetActiveSelf()) << pictures;
        EXPECT_EQ(shows(lines[3][1]), "") << pictures;
    }

    // A field the post lacks ends the fill with the missing key; what it set before stays.
    for (const char* key : {Post::kValueKey, Post::kThirdTextKey})
    {
        SCOPED_TRACE(key);
        root->SetActive(false);
        GameNet::MessageNode* reply = Reply(80, "1042", 4, 1, 0, key);
        EXPECT_EQ(RaisedManagedException([&] { panel->FillFromReply(reply); }).first, "KeyNotFoundException");
        // The id had been stored before the missing field raised, whereas showing the panel comes
        // later and is never reached.
        EXPECT_EQ(PhotoPanel::currentRecordId, 80);
        EXPECT_FALSE(root->GetActiveSelf());
    }
}

TEST_F(PhotoPanelTest, HostileOwnerIdsTouchNothing)
{
    std::atomic<int> served{0};
    LoopbackHttpServer store([&](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& c) {
        ++served;
        // Answers every request with success, so anything that did get out would be counted and
        // could leave a file behind.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
    });
    ServerConfig::photoBaseUrl = dorvan::NewStringUtf8(store.Url("/photos/"));
    // The persistent data folder exists once asked for.
    PhotoPanel::CacheFolder();
    // Taken after the folder call above, or the folder's own creation would look like a change.
    const std::set<std::string> before = FilesUnder(folders.Path());
    for (const std::string& owner : {std::string("../x"), std::string("a/b"), std::string(""), std::string(200, 'z')})
    {
        panel->FillFromReply(Reply(9, owner, 1));
        // Each owner is tried through both slots: four owners by two counts give the eight
        // refusals expected in the log below.
        panel->FillFromReply(Reply(9, owner, 2));
    }
    // Names that bypass the owner check are refused by the cache path.
    panel->StartLoad(dorvan::NewStringUtf8("farm_../../x"));
    panel->StartLoadAlt(dorvan::NewStringUtf8("farm_a/b"));
    RunFrames(10);
    EXPECT_EQ(served.load(), 0);
    EXPECT_EQ(FilesUnder(folders.Path()), before);
    EXPECT_EQ(Logged(Literals::kPhotoOwnerRefusedLog), 8);
    EXPECT_EQ(photoA->GetSprite2D(), placeholder);
}

TEST_F(PhotoPanelTest, PickedImagesBecomeTheFixedWidth)
{
    const struct
    {
        // Both rows fit a width of 1024 with the fraction dropped: 2000 * 1024 / 3000 = 682.67
        // gives 682, and 800 * 1024 / 500 = 1638.4 gives 1638. One image shrinks and the other
        // grows, so small pictures are scaled up too.
        int32_t w, h, newHeight;
    } cases[] = {{3000, 2000, 682}, {500, 800, 1638}};
    for (const auto& c : cases)
    {
        VornaEngine::Texture2D* picked = Texture(c.w, c.h, VornaEngine::Color(0, 1, 0, 1));
        panel->OnImagePicked(picked, nullptr);
        // The checks read the very texture that was passed in: the panel resizes the picked image
        // itself, and a caller must not expect it to keep its old size.
        EXPECT_EQ(picked->get_width(), Literals::kPickedPhotoWidth);
        EXPECT_EQ(picked->get_height(), c.newHeight);
        ASSERT_NE(photoA->GetSprite2D(), nullptr);
        EXPECT_EQ(photoA->GetSprite2D()->get_rect().height, float(c.newHeight));
        EXPECT_TRUE(photoA->GetEnabled());
    }
}

TEST_F(PhotoPanelTest, UploadSuccessClosesTheRecordFailureKeepsItOpen)
{
    ConnectToGameServer();
    std::vector<std::string> bodies;
    // The store's handler and the test both use the list of bodies, so the handler adds to it
    // under this lock.
    std::mutex mutex;
    LoopbackHttpServer store([&](const LoopbackHttpServer::Request& request, LoopbackHttpServer::Connection& c) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            bodies.push_back(request.method + " " + request.body);
        }
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    ServerConfig::photoUploadUrl = dorvan::NewStringUtf8(store.Url("/upload"));

    // Success: the photo is posted under its name, then the record is confirmed and closed.
    panel->FillFromReply(Reply(21, "1042", 1));
    panel->OnImagePicked(Texture(40, 20, VornaEngine::Color(0, 0, 1, 1)), nullptr);
    panel->StartUpload();
    // The panel closes only at the end of the upload, so its hiding marks the whole chain as done:
    // post, confirmation, refresh.
    ASSERT_TRUE(FramesUntil([&] { return !root->GetActiveSelf(); })) << Reported();
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies[0].rfind("POST ", 0), 0u);
        // The form data must carry the file name, and the next check looks for the three bytes
        // that begin a JPEG file.
        EXPECT_NE(bodies[0].find(std::string("farm_1042") + Literals::kPhotoExtension), std::string::npos);
        EXPECT_NE(bodies[0].find("\xFF\xD8\xFF"), std::string::npos);
    }
    EXPECT_EQ(Logged(Literals::kPhotoUploadedLog), 1);
    EXPECT_EQ(PopupText(), Literals::kRecordClosedText);
    // One refresh, with one confirmation ahead of it.
    EXPECT_EQ(Refreshes(), std::vector<int>{1});
    EXPECT_FALSE(slotA->GetActiveSelf());
    // Asks the server itself, since the log shows only that a confirmation was sent and not that
    // it was kept.
    AskRecord(21);
    EXPECT_EQ(screens.value, Literals::kConfirmValue);

    // Failure: the store cannot be reached; the message stays and the record is not confirmed.
    ServerConfig::photoUploadUrl = dorvan::NewStringUtf8("http://127.0.0.1:1/upload");
    panel->FillFromReply(Reply(22, "1042", 1));
    panel->OnImagePicked(Texture(40, 20, VornaEngine::Color(0, 0, 1, 1)), nullptr);
    panel->StartUpload();
    // A failed upload leaves the panel open, so the popup's text is what ends this wait.
    ASSERT_TRUE(FramesUntil([&] { return PopupText() == Literals::kPhotoUploadFailedText; }));
    // A few more frames would let a mistaken close or a second message appear before the checks.
    RunFrames(3);
    EXPECT_EQ(PopupText(), Literals::kPhotoUploadFailedText);
    EXPECT_TRUE(root->GetActiveSelf());
    // The mark was never moved, so this one refresh is still the one from the successful upload.
    EXPECT_EQ(Refreshes().size(), 1u);
    AskRecord(22);
    // The server still has its value for a record without an answer.
    EXPECT_EQ(screens.value, "0");

    // Only the placeholder: nothing is posted, the record is confirmed and closed.
    panel->FillFromReply(Reply(23, "1042", 1));
    // No image was picked for this record. The panel tells its placeholder from a real photo and
    // goes straight to the confirmation, so the store's count stays at one.
    panel->StartUpload();
    ASSERT_TRUE(FramesUntil([&] { return !root->GetActiveSelf(); }));
    EXPECT_EQ(bodies.size(), 1u);
    EXPECT_EQ(PopupText(), Literals::kRecordClosedText);
    AskRecord(23);
    EXPECT_EQ(screens.value, Literals::kConfirmValue);
}

TEST_F(PhotoPanelTest, EveryAnswerConfirmsOnceThenRefreshesClosingSendsNone)
{
    ConnectToGameServer();
    using Answer = void (*)(PhotoPanel*);
    const struct
    {
        // The lambdas capture nothing, so they convert to plain function pointers and fit in a
        // table.
        Answer action;
        const char* value;
        bool hidesGroups;
    } answers[] = {
        {[](PhotoPanel* p) { p->AnswerConfirm(nullptr); }, Literals::kConfirmValue, false},
        {[](PhotoPanel* p) { p->AnswerConfirmAgain(nullptr); }, Literals::kConfirmValue, false},
        {[](PhotoPanel* p) { p->AnswerConfirmClosingGroups(nullptr); }, Literals::kConfirmValue, true},
        {[](PhotoPanel* p) { p->AnswerSecond(nullptr); }, Literals::kSecondAnswerValue, true},
        {[](PhotoPanel* p) { p->AnswerThird(nullptr); }, Literals::kThirdAnswerValue, false},
    };
    int record = 30;
    for (const auto& a : answers)
    {
        // Records 31 to 35, one for each answer, so that the value read back cannot come from an
        // earlier row. A picture count of 0 shows the record's own group and loads no photo.
        panel->FillFromReply(Reply(++record, "1", 0));
        const int confirmsBefore = Logged("Request confirm");
        ClearRefreshes();
        a.action(panel);
        EXPECT_EQ(Logged("Request confirm"), confirmsBefore + 1) << record;
        // The list has a single entry, so there was one refresh, and its number includes the new
        // confirmation, so that was sent first.
        EXPECT_EQ(Refreshes(), std::vector<int>{confirmsBefore + 1}) << record;
        EXPECT_FALSE(root->GetActiveSelf());
        // The panel closes after every answer, but only some answers also switch off the group
        // inside it.
        EXPECT_EQ(info->GetActiveSelf(), !a.hidesGroups) << record;
        AskRecord(record);
        EXPECT_EQ(screens.value, a.value) << record;
    }
    panel->FillFromReply(Reply(40, "1", 0));
    const int confirmsBefore = Logged("Request confirm");
    ClearRefreshes();
    panel->CloseRecord(nullptr);
    EXPECT_EQ(Logged("Request confirm"), confirmsBefore);
    // Closing sends no answer yet still refreshes the record list once.
    EXPECT_EQ(Refreshes().size(), 1u);
    EXPECT_FALSE(root->GetActiveSelf());

    // Without the record panel an answer ends at the refresh: confirmed, but the panel stays shown.
    FarmGame::RecordPanel::Instance = nullptr;
    panel->FillFromReply(Reply(41, "1", 0));
    ASSERT_TRUE(root->GetActiveSelf());
    ClearRefreshes();
    // Shows the order inside an answer: the confirmation goes out, the group is hidden, the
    // refresh raises, and hiding the panel is never reached. Moving the refresh earlier would lose
    // the confirmation in this case.
    EXPECT_EQ(RaisedManagedException([&] { panel->AnswerSecond(nullptr); }).first, "NullReferenceException");
    EXPECT_EQ(Logged("Request confirm"), confirmsBefore + 1);
    EXPECT_TRUE(Refreshes().empty());
    EXPECT_FALSE(info->GetActiveSelf());
    EXPECT_TRUE(root->GetActiveSelf());
    // Closing also refreshes before it hides, so it raises at the same point and the panel stays
    // up.
    EXPECT_EQ(RaisedManagedException([&] { panel->CloseRecord(nullptr); }).first, "NullReferenceException");
    EXPECT_TRUE(root->GetActiveSelf());
}

TEST_F(PhotoPanelTest, TheThumbnailShowsItsSlotsPhotoInTheViewer)
{
    // The empty owner id is refused, so slot B keeps the placeholder and no store is needed.
    panel->FillFromReply(Reply(3, "", 2));
    // The viewer takes its photo from the slot of the button that was pressed, so the argument
    // decides which picture is shown.
    panel->ShowLarge(buttons["b/Thumbnail"]);
    EXPECT_TRUE(viewer->GetActiveSelf());
    ASSERT_NE(viewerPhoto->GetSprite2D(), nullptr);
    EXPECT_EQ(viewerPhoto->GetSprite2D()->get_texture(), placeholder->get_texture());
    viewer->SetActive(false);
    // At 6 by 3 this picture cannot be mistaken for the 4 by 4 placeholder that the viewer showed
    // before.
    photoA->SetSprite2D(Sprite(Texture(6, 3, VornaEngine::Color(1, 1, 0, 1))));
    panel->ShowLarge(buttons["a/Thumbnail"]);
    EXPECT_TRUE(viewer->GetActiveSelf());
    EXPECT_EQ(viewerPhoto->GetSprite2D()->get_rect().width, 6.0f);
}

TEST_F(PhotoPanelTest, TheMessageFormSendsTheNoteOrRefusesAnEmptyOne)
{
    ConnectToGameServer();
    panel->FillFromReply(Reply(50, "1", 0));
    panel->WriteMessage(nullptr);
    EXPECT_TRUE(formRoot->GetActiveSelf());
    // The form takes the id from the post filled last, so the panel needs a reply before the form
    // is opened.
    EXPECT_EQ(form->recordId, 50);

    const int sentBefore = Logged("Request message");
    // The input is still empty. The refusal comes before any request, so the sent count does not
    // move and the form stays up for another try.
    form->Send(nullptr);
    EXPECT_EQ(PopupText(), Literals::kMessageEmptyText);
    EXPECT_TRUE(formRoot->GetActiveSelf());
    EXPECT_EQ(Logged("Request message"), sentBefore);

    messageInput->SetValue(dorvan::NewStringUtf8("roof leaks"));
    form->Send(nullptr);
    EXPECT_EQ(Logged("Request message"), sentBefore + 1);
    // An accepted note leaves the input blank, so the next message does not begin with the old
    // text.
    EXPECT_EQ(dorvan::ToUtf8(messageInput->GetValue()), "");
    EXPECT_EQ(PopupText(), Literals::kMessageSentText);
    EXPECT_FALSE(formRoot->GetActiveSelf());
    AskRecord(50);
    EXPECT_EQ(screens.caption, "roof leaks");

    // Without a network manager the form stays open with its text.
    m_Manager.Get()->CloseConnection();
    GameNet::NetManager::s_Instance = nullptr;
    form->Show();
    messageInput->SetValue(dorvan::NewStringUtf8("again"));
    // The raise comes before the input is cleared and the form hidden, so the typed text survives.
    EXPECT_THROW(form->Send(nullptr), dorvan::ManagedThrow);
    EXPECT_TRUE(formRoot->GetActiveSelf());
    EXPECT_EQ(dorvan::ToUtf8(messageInput->GetValue()), "again");
}

// A note the client did not send, too long for a frame or after the connection closed, stays in the form,
// which stays open and does not say it was sent; the client has told the screens why.
TEST_F(PhotoPanelTest, TheMessageFormKeepsANoteTheClientDidNotSend)
{
    ConnectToGameServer();
    panel->FillFromReply(Reply(50, "1", 0));
    // The text alone is 100 bytes over the limit for a frame's body, so it cannot fit whatever
    // else the request adds.
    const std::string tooLong(GameNet::NetClient::kMaxFrameBody + 100, 'm');
    const struct
    {
        const char* what;
        // A reference is enough here: the long text is a local of the test, and the braces that
        // fill the table keep the temporary made for the short text alive as long as the table.
        const std::string& text;
        bool closed;
        int tooLarge;
    } cases[] = {{"too long", tooLong, false, 1}, {"no connection", "roof leaks", true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The closed case has to come last, because nothing connects again afterwards. The wait
        // makes sure the client itself knows that the connection is gone before the form sends.
        if (c.closed)
        {
            m_Manager.Get()->CloseConnection();
            ASSERT_TRUE(FramesUntil([&] { return !m_Manager.Get()->m_Client->GetConnected(); }));
        }
        // Reset for each case, so the expected 1 and 0 are not running totals.
        screens.tooLarge = 0;
        panel->WriteMessage(nullptr);
        messageInput->SetValue(dorvan::NewStringUtf8(c.text));
        form->Send(nullptr);
        EXPECT_TRUE(formRoot->GetActiveSelf()) << "the form closed";
        // Compared as a plain truth value, so a failure prints the short message and not two texts
        // longer than a frame.
        EXPECT_TRUE(dorvan::ToUtf8(messageInput->GetValue()) == c.text) << "the form lost the note";
        EXPECT_NE(PopupText(), Literals::kMessageSentText);
        EXPECT_EQ(screens.tooLarge, c.tooLarge);
    }
}
}  // namespace
