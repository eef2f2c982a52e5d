/*
 * Builds the account screens' scene for the tests and drives it by hand. A test calls
 * BuildInterface to create the objects by path below one interface root, then AddScreens to add
 * the components that look those objects up, and Connect when it needs a server. FramesUntil then
 * pumps the run loop, the network manager, the native messages and a frame in turn, so answers
 * arrive on the test's own thread. The screens keep much of their state in static members, so
 * TearDown has to clear what SetUp's next run would otherwise inherit.
 */
#include "tests/Scripts/Game/AccountScene.h"

#include "tests/Scripts/Network/NetTestSupport.h"

#include "Platform/Host/RunLoop.h"
#include "Platform/SmsService/SmsService.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Accounts/LoginPanel.h"
#include "Scripts/Game/Accounts/CodeCountdown.h"
#include "Scripts/Game/Accounts/NewsTicker.h"
#include "Scripts/Game/Accounts/PagedListPanel.h"
#include "Scripts/Game/Accounts/PictureChooser.h"
#include "Scripts/Game/Accounts/ProfileFormPanel.h"
#include "Scripts/Game/Accounts/SimplePopup.h"
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/Farm/MainView.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/RecordPanel.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/TextSubmitPanel.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/GameScreens.h"
#include "Scripts/Network/Client/ServerApi.h"
#include "Scripts/Network/Client/ServerConfig.h"
#include "Scripts/Network/Sms/SmsVerification.h"

#include <chrono>
#include <thread>

namespace gametest
{
using VornaEngine::GameObject;
namespace L = FarmGame::Literals;

namespace
{
// Hands the SMS plug-in's result messages to the verification screen's binding.
class SmsResultReceiver : public NativeMessageReceiver
{
public:
    // With no verification screen the message is answered with kObjectNotFound and nothing is
    // called. TearDown relies on this: it clears the screen's instance before it drains the queue.
    Result Receive(const NativeMessage& message) override
    {
        FarmGame::SmsVerifyPanel* screen = FarmGame::SmsVerifyPanel::Instance;
        if (screen == nullptr || screen->sms == nullptr)
            return Result::kObjectNotFound;
        // A managed exception from the callback ends here as a log entry, and the message still
        // counts as delivered, so it does not unwind through the queue's DeliverAll into the test.
        try
        {
            screen->sms->CallBack(dorvan::NewStringUtf8(message.value.text));
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            VornaEngine::Debug::LogException(thrown.Get());
        }
        return Result::kDelivered;
    }
};

// Each of these becomes an input field with its own child named "Label". Objects on the way, such
// as "Login/Register Window", are created when a path first needs them, so a new field needs no
// entry for its parents.
const char* const kInputs[] = {
    "Login/Login Window/Login Account", "Login/Login Window/Login Password", "Login/Register Window/Register Phone", "Login/Register Window/New Password",
    "Login/Register Window/Confirm Password", "Login/Register Window/Register Code", "Login/Register Window/Register Name", "Verify/Code", "Verify/Phone",
    "Verify Password/Password", "Verify Password/Repeat", "Rename/Window/Name", "Change Password/Window/Phone",
    "Change Password/Window/Code", "Change Password/Window/New Password", "Text Panel/Window/Input",
    "Profile Form/Window/Account", "Profile Form/Window/Name", "Profile Form/Window/Password",
    "Profile Form/Window/Repeat", "Profile Form/Window/Line5", "Profile Form/Window/Phone",
    "Profile Form/Window/Line7", "Profile Form/Window/Line6"};
const char* const kLabels[] = {
    "Popup/Label", "Login/Register Window/Register Countdown", "User Info/Window/Name", "User Info/Window/Account",
    "User Info/Window/Phone", "User Info/Window/Line4", "User Info/Window/Line5", "User Info/Window/Line6",
    "User Info/Window/Balance", "User Info/Window/Password", "Change Password/Window/Countdown",
    "Ranking/Window/Page", "Ranking/Window/Pages", "Profile Form/Window/Caption", "Profile Form/Window/Countdown",
    "Ticker/Label"};
// These get no component here. Click still works on them, because it goes through the object's
// event relay and calls a button only when there is one.
const char* const kPlain[] = {
    "Waiting", "Login/Login Window/Login Button", "Login/Login Window/Register Button", "Login/Login Window/Quick Button",
    "Login/Login Window/Help Button", "Login/Register Window/Register Code Button", "Login/Register Window/Register Back", "Login/Register Window/Register Submit",
    "Help", "Help/Help Continue", "Verify/Close", "Verify/Submit", "Verify Password/Confirm", "Verify Password/Back",
    "User Info/Window/Rename", "User Info/Window/Change Password", "User Info/Window/Change Avatar",
    "Rename/Window/Send", "Change Password/Window/Code Button", "Change Password/Window/Submit",
    "Pictures/Window/Confirm", "Ranking/Window/Title", "Ranking/Window/Previous", "Ranking/Window/Next",
    "Ranking/Window/Profile", "Profile Form/Window/Send", "Text Panel/Window/Send"};
// The windows that slide, each of which gets a position tween in BuildInterface.
const char* const kTweened[] = {"Login/Login Window", "Login/Register Window", "User Info/Window", "Rename/Window",
                                "Change Password/Window", "Pictures/Window", "Ranking/Window",
                                "Profile Form/Window", "Text Panel/Window"};
}  // namespace

void AccountSceneTest::SetUp()
{
    GameSceneTest::SetUp();
    credentials = std::make_unique<host::CredentialStore>(folders.PathTo("credentials.json"));
    // The override is given the store's raw pointer, so the store must outlive it. TearDown resets
    // the override, and the member order in the header (store before override) keeps the same rule
    // at destruction.
    installCredentials.emplace(host::gCredentialStoreOverride, credentials.get());
    nettest::InstallGameSchemaAndResolver();
    // The resolver is shared between tests, so a fresh one replaces whatever an earlier test
    // scripted into it.
    nettest::Resolver() = nettest::ScriptedResolver();
    GameNet::ServerApi::s_Instance = nullptr;
    // The screens installed before are kept so that TearDown can put them back; farmScreens is a
    // member and dies with the fixture.
    previousScreens = GameNet::InstallGameScreens(&farmScreens);
    sms::SmsService::Shared().ResetForTesting();
    // Without the switch the quick login button hides. A test that wants the button sets the
    // switch after SetUp and before its screens start.
    GameNet::ServerConfig::remoteSwitch = nullptr;
}

void AccountSceneTest::TearDown()
{
    // The network layer must stop pointing at farmScreens before the fixture goes, and doing it
    // first means that closing the connection no longer involves this test's screens.
    GameNet::InstallGameScreens(previousScreens);
    // The handle is empty in tests that never called Connect. The connection is closed while the
    // server process still runs, which is why the server is reset only afterwards.
    if (GameNet::NetManager* net = manager.Get())
        net->CloseConnection();
    manager = {};
    GameNet::NetManager::s_Instance = nullptr;
    server.reset();
    // The statics from here on would otherwise keep pointing at objects of a scene that is gone,
    // and the next test would find a non-null instance or hook before it had built anything.
    FarmGame::LoginPanel::Instance = nullptr;
    FarmGame::WaitingIndicator::Instance = nullptr;
    FarmGame::WaitingMask::Instance = nullptr;
    FarmGame::SmsVerifyPanel::Instance = nullptr;
    FarmGame::SmsVerifyPanel::codePhone = nullptr;
    FarmGame::SmsVerifyPanel::enteredPhone = nullptr;
    FarmGame::SmsVerifyPanel::extraText = nullptr;
    FarmGame::SmsVerifyPanel::flow = 0;
    FarmGame::RegisterPanel::Instance = nullptr;
    FarmGame::UserInfoPanel::Instance = nullptr;
    FarmGame::UserInfoPanel::storedAccount = nullptr;
    FarmGame::UserInfoPanel::storedPassword = nullptr;
    FarmGame::UserInfoPanel::storedLine3 = nullptr;
    FarmGame::NewsTicker::Instance = nullptr;
    FarmGame::PictureChooser::Instance = nullptr;
    FarmGame::PagedListPanel::Instance = nullptr;
    FarmGame::ProfileFormPanel::Instance = nullptr;
    FarmGame::SimplePopup::Instance = nullptr;
    FarmGame::TextSubmitPanel::Instance = nullptr;
    FarmGame::MessagePopup::Instance = nullptr;
    FarmGame::RecordPanel::Instance = nullptr;
    FarmGame::NoticePanel::Instance = nullptr;
    FarmGame::HubHooks::showUserInfo = nullptr;
    FarmGame::HubHooks::hideUserInfo = nullptr;
    FarmGame::HubHooks::openPagedList = nullptr;
    FarmGame::HubHooks::hidePagedList = nullptr;
    FarmGame::HubHooks::showFeedback = nullptr;
    FarmGame::HubHooks::hideFeedback = nullptr;
    FarmGame::HubHooks::storedAccount = nullptr;
    FarmGame::HubHooks::storedPassword = nullptr;
    FarmGame::MainView::s_OpenPagedList = nullptr;
    FarmGame::ItemListPanel::s_PagedListCount = nullptr;
    // The service works in the background, so it must come to rest before the queue is drained; a
    // result posted after the drain would be delivered in the next test. The screen's instance is
    // already null, so the drain calls no screen.
    sms::SmsService::Shared().WaitUntilIdle();
    SmsResultReceiver drop;
    GetNativeMessageQueue().DeliverAll(drop);
    installCredentials.reset();
    GameSceneTest::TearDown();
}

void AccountSceneTest::BuildInterface()
{
    uiRoot = Make(L::kUiRootName);
    // The game scene's interface root carries its panel; without one the kit would make a root of its own.
    AddTo<Kiru::UIPanel>(uiRoot);
    // Walks the path one name at a time and creates only what is missing. For "Login/Login
    // Window/Quick Button" the slashes are at 5 and 18, giving "Login", "Login Window" and, with
    // no slash left, "Quick Button", which is returned. Because existing objects are reused, the
    // tables can be worked through in any order.
    auto make = [&](const std::string& path) -> GameObject* {
        GameObject* parent = uiRoot;
        size_t start = 0;
        while (true)
        {
            const size_t slash = path.find('/', start);
            const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            VornaEngine::Transform* found = parent->GetTransform()->Find(dorvan::NewStringUtf8(name));
            parent = found != nullptr ? found->GetGameObject() : Make(name.c_str(), parent);
            if (slash == std::string::npos)
                return parent;
            start = slash + 1;
        }
    };
    // The tweens start switched off, so no window moves on the first frame before a screen asks
    // for it.
    for (const char* path : kTweened)
        Attach<Kiru::TweenPosition>(make(path))->SetEnabled(false);
    for (const char* path : kPlain)
        make(path);
    for (const char* path : kLabels)
        Attach<Kiru::UILabel>(make(path));
    for (const char* path : kInputs)
    {
        // The label is a child object of the field and has to be linked by hand, since the input
        // does not share an object with its label here.
        GameObject* field = make(path);
        auto* label = Attach<Kiru::UILabel>(Make("Label", field));
        Attach<Kiru::UIInput>(field)->label = label;
    }
    // The verification page's code button, its caption carrying the countdown.
    GameObject* codeButton = make("Verify/Code Button");
    Attach<Kiru::UIButton>(codeButton);
    auto* caption = Attach<Kiru::UILabel>(make("Verify/Code Button/Label"));
    // The caption starts with the text a finished countdown leaves behind, the state of a page
    // where no code has been asked for yet.
    caption->set_text(dorvan::NewStringUtf8(L::kCountdownDoneText));
    AddTo<FarmGame::CodeCountdown>(caption->GetGameObject());
    // The user information's pictures and the chooser's window.
    Attach<Kiru::UITextureWidget>(make("User Info/Window/Avatar"));
    make("Pictures/Window/Preview");
    Attach<Kiru::UITextureWidget>(make("Pictures/Window/Preview/Photo"));
    Attach<Kiru::UIGrid>(make("Pictures/Window/Grid"));
    // The paged list's twenty rows.
    GameObject* rows = make("Ranking/Window/Scroll/Rows");
    // The rows are named by index from Row0, and the tests address them by that name, as in
    // "Ranking/Window/Scroll/Rows/Row5/Name".
    for (int i = 0; i < L::kPageRows; ++i)
    {
        GameObject* row = Make(("Row" + std::to_string(i)).c_str(), rows);
        for (const char* name : L::kRowLabels)
            Attach<Kiru::UILabel>(Make(name, row));
        AddTo<FarmGame::ItemSelectButton>(Make(L::kRowSelectButton, row));
    }
    // The paged list takes its current page from this label's text, so the label must hold a
    // number before Next or Previous is clicked.
    Label("Ranking/Window/Page")->set_text(dorvan::NewStringUtf8("1"));
    Label("Ranking/Window/Pages")->set_text(dorvan::NewStringUtf8("0"));
    // The hub, which shows the name, balance and avatar of the user information.
    for (const char* path : {"Hub/Buttons/State", "Hub/Buttons/Ranking", "Hub/Buttons/Transfer", "Hub/Buttons/Detail",
                             "Hub/Buttons/Feedback", "Hub/Buttons/Records/Badge", "Hub/Buttons/Settings"})
        make(path);
    for (const char* path : {"Hub/Balance", "Hub/Name"})
        Attach<Kiru::UILabel>(make(path));
    Attach<Kiru::UITextureWidget>(make("Hub/Avatar"));
    // The record list, which a login asks to fetch its current page again: page 1 of 1, no rows.
    for (const char* path : {"Records/Window/Scroll/Rows", "Records/Previous", "Records/Next"})
        make(path);
    for (const char* path : {"Records/Page", "Records/Page Count"})
        Attach<Kiru::UILabel>(make(path))->set_text(dorvan::NewStringUtf8("1"));
    // Comes last because Object returns null for a path not built yet. Just the top objects are
    // switched off, apart from the register window; their children keep their own active flag.
    // "Login" and its login window stay visible as the first screen.
    for (const char* hidden : {"Popup", "Waiting", "Login/Register Window", "Help", "Verify", "Verify Password", "Rename",
                               "Change Password", "Pictures", "Ranking", "Profile Form", "Ticker", "Text Panel", "Records"})
        Object(hidden)->SetActive(false);
}

void AccountSceneTest::AddScreens()
{
    // The components sit on an object beside the interface root, not below it, so hiding a window
    // such as "Verify" does not deactivate the screen that runs it.
    screens = Make("Screens");
    AddTo<FarmGame::MessagePopup>(screens);
    AddTo<FarmGame::WaitingIndicator>(screens);
    AddTo<FarmGame::WaitingMask>(screens);
    AddTo<FarmGame::LoginPanel>(screens);
    AddTo<FarmGame::RecordPanel>(screens);
    AddTo<FarmGame::NoticePanel>(screens);
    Attach<GameNet::SmsVerification>(screens);
    AddTo<FarmGame::SmsVerifyPanel>(screens);
    AddTo<FarmGame::RegisterPanel>(screens);
    AddTo<FarmGame::UserInfoPanel>(screens);
    AddTo<FarmGame::NewsTicker>(screens);
    AddTo<FarmGame::PictureChooser>(screens);
    AddTo<FarmGame::PagedListPanel>(screens);
    AddTo<FarmGame::ProfileFormPanel>(screens);
    auto* help = AddTo<FarmGame::SimplePopup>(screens);
    AddTo<FarmGame::TextSubmitPanel>(screens);
    // As the game's scene wires it: the help's button (which takes touches) closes the help.
    GameObject* helpButton = Object("Help/Help Continue");
    Attach<VornaEngine::BoxCollider>(helpButton);
    // The delegate finds its method by the name "Hide", so renaming that method breaks the button
    // without a compile error. Click reaches it through the button's OnClick.
    Kiru::EventDelegate::Add(Attach<Kiru::UIButton>(helpButton)->onClick,
                             Kiru::EventDelegate::New(help, dorvan::NewStringUtf8("Hide")));
}

// A failed ASSERT here returns from Connect alone; the calling test goes on to its next line with
// the failure recorded.
void AccountSceneTest::Connect()
{
    server = std::make_unique<nettest::FarmServerProcess>();
    ASSERT_NE(server->Port(), 0);
    // The manager belongs to no scene object, so nothing calls it by itself: Awake and the start
    // are called here and Update in FramesUntil. The handle keeps the managed object reachable
    // between those calls.
    auto* net = dorvan::New<GameNet::NetManager>();
    manager = dorvan::Handle<GameNet::NetManager>(net);
    net->Awake();
    net->StartWithSettings(dorvan::NewStringUtf8("127.0.0.1"), dorvan::NewStringUtf8(std::to_string(server->Port())));
    ASSERT_TRUE(FramesUntil([&] { return net->m_Client != nullptr && net->m_Client->GetConnected(); })) << Reports().Text();
}

// The condition is tested before the first turn, so one that already holds runs no frame at all.
// The limit counts real time while the scene's clock moves 20 ms a turn: with at least 2 ms of
// sleep per turn, five seconds allow up to 2500 turns, or 50 scripted seconds. A long wait
// therefore also runs down any countdown on the screen.
bool AccountSceneTest::FramesUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    SmsResultReceiver receiver;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        host::MainRunLoop().RunOneTurn();
        // Looked up again on each turn, as a test may have no manager or may replace it with a new
        // one.
        if (GameNet::NetManager* net = manager.Get())
            net->Update();
        GetNativeMessageQueue().DeliverAll(receiver);
        RunFrame(0.02);
        // Gives the server process and the SMS service real time to answer; scripted time alone
        // would not let them run.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Paths start below the interface root, without its name, and a missing object gives null. Input,
// Label, Text and Active use the result directly, so their paths must exist.
GameObject* AccountSceneTest::Object(const std::string& path)
{
    VornaEngine::Transform* found = uiRoot->GetTransform()->Find(dorvan::NewStringUtf8(path));
    return found != nullptr ? found->GetGameObject() : nullptr;
}

Kiru::UIInput* AccountSceneTest::Input(const std::string& path)
{
    return Object(path)->GetComponent<Kiru::UIInput>();
}

Kiru::UILabel* AccountSceneTest::Label(const std::string& path)
{
    return Object(path)->GetComponent<Kiru::UILabel>();
}

// Replaces the whole value at once, so a field can be typed into again after a refusal without
// clearing it first.
void AccountSceneTest::Type(const std::string& path, const std::string& text)
{
    Input(path)->SetValue(dorvan::NewStringUtf8(text));
}

// Calls the handlers directly with no touch test, so a hidden object or one without a collider is
// clicked as well. Relay and button share one try block: if the relay's handler throws, the
// button's OnClick is skipped. Tests that expect no "Exception" line in the log rely on the throw
// being logged here.
void AccountSceneTest::Click(const std::string& path)
{
    GameObject* object = Object(path);
    ASSERT_NE(object, nullptr) << path;
    // As the event camera's message delivery does (to the object's relay and its button): a failing
    // handler is logged and the frame goes on.
    try
    {
        Kiru::UIEventRelay::Get(object)->OnClick();
        if (auto* button = object->GetComponent<Kiru::UIButton>())
            button->OnClick();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        VornaEngine::Debug::LogException(thrown.Get());
    }
}

std::string AccountSceneTest::Text(const std::string& path)
{
    return dorvan::ToUtf8(Label(path)->get_text());
}

// A hidden popup gives an empty text even if its label still holds an old message, so "" means
// that no message is showing.
std::string AccountSceneTest::PopupText()
{
    return Object("Popup")->GetActiveSelf() ? Text("Popup/Label") : std::string();
}

// Reads the object's own flag, not that of its parents: a child of a hidden window can still
// report true.
bool AccountSceneTest::Active(const std::string& path)
{
    return Object(path)->GetActiveSelf();
}
}  // namespace gametest
