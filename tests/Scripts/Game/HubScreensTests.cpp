// The hub and its screens on the player's frame: the whole interface root is built the way the game
// scene has it, the screens find their parts in their start hooks, and replies are handed to them as
// the network client's dispatcher does (message trees), or come from a fresh tools/farmserver.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Game/Farm/ListRows.h"
#include "Scripts/Game/FarmScreens.h"
#include "Scripts/Game/Screens/DetailPanel.h"
#include "Scripts/Game/Screens/EntryListPanel.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/RecordPanel.h"
#include "Scripts/Game/Screens/SettingsPanel.h"
#include "Scripts/Game/Screens/StatePanel.h"
#include "Scripts/Game/Screens/TransferPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "tests/Scripts/Game/GameSceneTest.h"
#include "tests/Scripts/Network/NetTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace FarmGame;
namespace L = FarmGame::Literals;
using GameNet::MessageNode;
using VornaEngine::GameObject;

// A missing text reads as "<null>", so a check against "" fails when the getter returned null and
// passes only for a text that is there and empty.
std::string Utf8(dorvan::String* text)
{
    return text == nullptr ? "<null>" : dorvan::ToUtf8(text);
}

dorvan::String* Text(const std::string& text)
{
    return dorvan::NewStringUtf8(text);
}

// A table node from key/value pairs; values are MessageNodes.
MessageNode* Table(std::initializer_list<std::pair<const char*, MessageNode*>> fields)
{
    // Fields are added in the order of the initializer list. The nested S, I, Table and Array
    // calls have run by then, so a whole message tree can be written as one expression.
    MessageNode* node = MessageNode::NewTable();
    for (const auto& [key, value] : fields)
        node->Add(Text(key), value);
    return node;
}

MessageNode* Array(std::initializer_list<MessageNode*> items)
{
    // The entries keep the order they are written in, and the tests on record order and on rows
    // that run from the last entry to the first depend on that.
    MessageNode* node = MessageNode::NewTable();
    for (MessageNode* item : items)
        node->Append(item);
    return node;
}

MessageNode* S(const std::string& text)
{
    return MessageNode::FromUtf8(text);
}

MessageNode* I(int32_t value)
{
    return MessageNode::FromInt32(value);
}

// The clock of the state charts: 2026-05-20 12:00 UTC.
int64_t FixedClock()
{
    // 1779278400 divided by 86400 is 20593.5 days, which is noon. With the UTC zone set in SetUp,
    // "yesterday" is 05/19 and "today" is 05/20 in the chart tests.
    return 1779278400;
}

// Builds the object tree first, then puts the screen components on holder objects of their own,
// and lets one frame run their start hooks. The holders have no hidden parent, so the screens
// start although their roots are inactive. Tests then drive the screens by Click, by direct calls
// or by replies through the screens member, and read the labels back through the pointers kept
// here.
class HubScreensTest : public gametest::GameSceneTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it starts the engine that Make needs and registers the game's
        // tags, which the volume test sets on its sources.
        GameSceneTest::SetUp();
        // The charts compute their dates in the device's zone, so the zone is pinned before any
        // reply is handled. Setting the variable is not enough on its own; tzset makes the C
        // library read it again.
        setenv("TZ", "UTC", 1);
        tzset();
        StatePanel::s_Clock = &FixedClock;
        // The installed object is a member of this fixture, so the pointer must not outlive the
        // test. The previous one is kept and put back first thing in TearDown.
        previousScreens = GameNet::InstallGameScreens(&screens);
        root = Make(L::kUiRootName);
        // The game scene's interface root carries its panel; without one the kit would make a root of its own.
        AddTo<Kiru::UIPanel>(root);
        // All Build methods must come before the frame at the end of SetUp, because the screens
        // look for their parts in their start hooks. A part that is built later would not be found
        // by them.
        BuildPopup();
        BuildHub();
        BuildState();
        BuildRecords();
        BuildEntryList();
        BuildDetail();
        BuildTransfer();
        BuildSettings();
        AddTo<MessagePopup>(Make("Popup Holder"));
        hub = AddTo<NoticePanel>(Make("Hub Holder"));
        state = AddTo<StatePanel>(Make("State Holder"));
        // These references are not looked up by path. They are set after the component exists and
        // before its start hook runs in RunFrame; the record and entry panels get theirs in the
        // same gap.
        WireStateFields();
        records = AddTo<RecordPanel>(Make("Records Holder"));
        records->handledTexture = handledTexture;
        records->newTexture = newTexture;
        entries = AddTo<EntryListPanel>(Make("Entries Holder"));
        WireEntryFields();
        detail = AddTo<DetailPanel>(Make("Detail Holder"));
        transfer = AddTo<InputFormPanel>(Make("Transfer Holder"));
        settings = AddTo<SettingsPanel>(Make("Settings Holder"));
        // Runs the start hooks of all the screens added above. Components under roots that are
        // hidden by now, such as the amount dialogs in the detail rows, start later, when a test
        // shows their root and runs another frame.
        RunFrame();
    }
    void TearDown() override
    {
        // Put back before the connection is closed, so that nothing is handed to this fixture's
        // screens while the network goes down.
        GameNet::InstallGameScreens(previousScreens);
        if (GameNet::NetManager* manager = netManager.Get())
        {
            // The client is closed before the server process is dropped below. The static instance
            // is cleared only when it is still this manager, so one that another manager has taken
            // over stays as it is.
            manager->CloseConnection();
            if (GameNet::NetManager::s_Instance == manager)
                GameNet::NetManager::s_Instance = nullptr;
        }
        netManager.Reset();
        server.reset();
        StatePanel::s_Clock = nullptr;
        // The hooks and the two strings behind them are static and would carry one test's stored
        // login into the next one.
        HubHooks::storedAccount = nullptr;
        HubHooks::storedPassword = nullptr;
        s_Account.clear();
        s_Password.clear();
        // These statics point at components of this test's scene. They are cleared before the base
        // tears the scene down, so the next test does not start with pointers to objects that are
        // gone. A new screen with such a static needs a line here too.
        MessagePopup::Instance = nullptr;
        NoticePanel::Instance = nullptr;
        StatePanel::Instance = nullptr;
        RecordPanel::Instance = nullptr;
        EntryListPanel::Instance = nullptr;
        DetailPanel::Instance = nullptr;
        AmountDialog::Instance = nullptr;
        AmountDialog::s_Shown = nullptr;
        InputFormPanel::Instance = nullptr;
        SettingsPanel::Instance = nullptr;
        // Also undoes the zones that the time zone test sets, since that test does not restore
        // them itself.
        unsetenv("TZ");
        tzset();
        GameSceneTest::TearDown();
    }

    GameObject* Child(GameObject* parent, const std::string& path)
    {
        // Builds every missing object along the path.
        GameObject* at = parent;
        // Takes one name per round. For "a/b" the first slash is at 1, so the name is "a" and
        // start becomes 2; the next round finds no slash, takes "b" and stops. An object that
        // exists is reused, so calling this twice with one path gives the same object, as BuildHub
        // does with the badge.
        size_t start = 0;
        while (start <= path.size())
        {
            const size_t slash = path.find('/', start);
            const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            VornaEngine::Transform* found = at->GetTransform()->Find(Text(name));
            at = found != nullptr ? found->GetGameObject() : Make(name.c_str(), at);
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        return at;
    }
    Kiru::UILabel* LabelAt(GameObject* parent, const std::string& path)
    {
        return Attach<Kiru::UILabel>(Child(parent, path));
    }
    Kiru::UIInput* InputAt(GameObject* parent, const std::string& path)
    {
        return Attach<Kiru::UIInput>(Child(parent, path));
    }

    void BuildPopup()
    {
        popupWindow = Make(L::kPopupWindowPath, root);
        popupLabel = LabelAt(popupWindow, L::kPopupLabelPath);
        // Hidden until a screen shows a message. Popup() relies on this to tell "no message" from
        // an empty one.
        popupWindow->SetActive(false);
    }
    void BuildHub()
    {
        hubRoot = Child(root, L::kHubRootPath);
        Attach<Kiru::UITextureWidget>(Child(hubRoot, L::kAvatarPath));
        balanceLabel = LabelAt(hubRoot, L::kBalanceLabelPath);
        nameLabel = LabelAt(hubRoot, L::kNameLabelPath);
        for (const char* path : {L::kStateButtonPath, L::kPagedListButtonPath, L::kTransferButtonPath,
                                 L::kDetailButtonPath, L::kFeedbackButtonPath, L::kRecordsButtonPath,
                                 L::kBadgePath, L::kSettingsButtonPath})
            Child(hubRoot, path);
        badge = Child(hubRoot, L::kBadgePath);
        // The badge starts hidden, so the record test can see it being switched on by the panel
        // and off again.
        badge->SetActive(false);
    }
    void BuildState()
    {
        stateRoot = Child(root, L::kStateRootPath);
        for (const char* path : {L::kStateCloseButton, L::kStateDailyButton, L::kStateMonthlyButton})
            Child(stateRoot, path);
        dailyPage = Child(stateRoot, L::kStateDailyPage);
        monthlyPage = Child(stateRoot, L::kStateMonthlyPage);
        // The value labels are named with the literal prefix and a number from 1, which is how the
        // panel finds them. Bars and date labels have free names here because WireStateFields
        // hands them over by reference. Index i in the vectors is column i + 1.
        for (int i = 0; i < 7; ++i)
        {
            GameObject* bar = Make(("Day Bar " + std::to_string(i + 1)).c_str(), dailyPage);
            // The bars get different x positions and a y of -0.5, so a test can tell which bar a
            // value label was moved to: column 3 expects x 0.2 and y -0.6.
            bar->GetTransform()->SetPosition(VornaEngine::Vector3{0.1f * float(i), -0.5f, 0.0f});
            dailyBars.push_back(Attach<Kiru::UIScroller>(bar));
            dateLabels.push_back(LabelAt(dailyPage, "Date " + std::to_string(i + 1)));
            dailyValues.push_back(LabelAt(dailyPage, L::kStateDailyValuePrefix + std::to_string(i + 1)));
        }
        for (int i = 0; i < 12; ++i)
        {
            GameObject* bar = Make(("Month Bar " + std::to_string(i + 1)).c_str(), monthlyPage);
            // The monthly bars lie at y -0.3, and their labels are expected at -0.2. That is 0.1
            // above the bar's origin, while a daily label goes 0.1 below it.
            bar->GetTransform()->SetPosition(VornaEngine::Vector3{0.1f * float(i), -0.3f, 0.0f});
            monthlyBars.push_back(Attach<Kiru::UIScroller>(bar));
            monthlyValues.push_back(LabelAt(monthlyPage, L::kStateMonthlyValuePrefix + std::to_string(i + 1)));
        }
        yearLabel = LabelAt(monthlyPage, "Year");
        // A text that is no year, so a label nobody wrote to can be told from one the panel has
        // set.
        yearLabel->set_text(Text("before"));
        stateRoot->SetActive(false);
    }
    void WireStateFields()
    {
        for (int i = 0; i < 7; ++i)
        {
            // DailyBar, DateLabel and MonthlyBar give out references to the panel's own slots, so
            // assigning to the result of the call stores the pointer in the panel.
            state->DailyBar(i) = dailyBars[i];
            state->DateLabel(i) = dateLabels[i];
        }
        for (int i = 0; i < 12; ++i)
            state->MonthlyBar(i) = monthlyBars[i];
        state->yearLabel = yearLabel;
    }
    void BuildRecords()
    {
        recordRoot = Child(root, L::kRecordRootPath);
        Child(recordRoot, L::kScreenWindowPath);
        Child(recordRoot, L::kPreviousButtonPath);
        Child(recordRoot, L::kNextButtonPath);
        pageLabel = LabelAt(recordRoot, L::kPageLabelPath);
        pageCountLabel = LabelAt(recordRoot, L::kPageCountLabelPath);
        // Both labels start with a number because paging reads the current page from the label's
        // text; a text that is no number makes NextPage throw.
        pageLabel->set_text(Text("1"));
        pageCountLabel->set_text(Text("1"));
        rows = Child(recordRoot, L::kRowContainerPath);
        Attach<Kiru::UIGrid>(rows);
        // Twenty rows exist from the start, and a reply fills them instead of creating new ones.
        // The rows left over are hidden, so tests must check them too.
        for (int i = 0; i < 20; ++i)
        {
            GameObject* row = Make(("Row " + std::to_string(i)).c_str(), rows);
            GameObject* icon = Child(row, L::kRowIconPath);
            Attach<Kiru::UITextureWidget>(icon);
            AddTo<RecordEntryButton>(icon);
            AddTo<RecordIconMark>(icon);
            for (const char* path : {L::kRowCaptionAPath, L::kRowTextPath, L::kRowCaptionBPath, L::kRowNamePath})
                LabelAt(row, path);
        }
        // Two separate textures, because the record test tells new from handled records by
        // comparing the texture pointers.
        handledTexture = MakeTexture();
        newTexture = MakeTexture();
        recordRoot->SetActive(false);
    }
    VornaEngine::Texture* MakeTexture();
    void BuildEntryList()
    {
        entryRoot = Child(root, L::kEntryListRootPath);
        for (const char* path : {L::kEntryTabA, L::kEntryTabB, L::kEntryCloseButton, L::kEntryPreviousA, L::kEntryNextA,
                                 L::kEntryPreviousB, L::kEntryNextB, L::kEntryTabButtonA, L::kEntryTabButtonB})
            Child(entryRoot, path);
        listA = Child(entryRoot, std::string(L::kEntryTabA) + "/List");
        listB = Child(entryRoot, std::string(L::kEntryTabB) + "/List");
        Attach<Kiru::UIGrid>(listA);
        Attach<Kiru::UIGrid>(listB);
        // The row prototypes stay hidden in the scene; their labels are references stored with them.
        prefabA = AddTo<EntryRow>(Make("Row Prototype A"));
        prefabB = AddTo<EntryRowAlt>(Make("Row Prototype B"));
        // The labels are wired while the prototypes are still plain objects. A row made later is a
        // copy of one of them, and its label fields must then point at the copy's own labels,
        // which the entry list test checks through the parent transform.
        WireRowLabels(prefabA);
        WireRowLabels(prefabB);
        // The prototypes are hidden, so the panel has to activate each copy it makes. The tests
        // check that a row is active while its prototype is not.
        prefabA->GetGameObject()->SetActive(false);
        prefabB->GetGameObject()->SetActive(false);
        for (int tab = 0; tab < 2; ++tab)
        {
            GameObject* totals = Child(entryRoot, tab == 0 ? "Tab A/Totals" : "Tab B/Totals");
            totalTitles[tab] = LabelAt(totals, "Title");
            for (int k = 0; k < 7; ++k)
                totalLabels[tab].push_back(LabelAt(totals, "Total " + std::to_string(k + 1)));
        }
        entryRoot->SetActive(false);
    }
    template<class Row>
    void WireRowLabels(Row* row)
    {
        // Pointers to the eight fields let one loop fill them, for both row types, as they share
        // the field names. The cells are created in column order, and the test that collects a
        // row's labels from its children relies on that order: cell 0 is the name and cell k
        // belongs to kind k.
        Kiru::UILabel** labels[] = {&row->label1, &row->label2, &row->label3, &row->label4,
                                    &row->label5, &row->label6, &row->label7, &row->label8};
        for (int i = 0; i < 8; ++i)
            *labels[i] = LabelAt(row->GetGameObject(), "Cell " + std::to_string(i));
    }
    void WireEntryFields()
    {
        entries->rowPrefabA = prefabA;
        entries->rowPrefabB = prefabB;
        entries->listA = listA->GetTransform();
        entries->listB = listB->GetTransform();
        entries->totalTitleA = totalTitles[0];
        entries->totalTitleB = totalTitles[1];
        for (int tab = 0; tab < 2; ++tab)
        {
            // The panel's field is a managed array, so the labels are copied from the vector into
            // a new array of seven. The conditional below yields the field itself and not a copy,
            // which is why it can stand on the left of the assignment.
            auto* labels = dorvan::NewArrayOf<Kiru::UILabel*>(7);
            for (int k = 0; k < 7; ++k)
                labels->Data()[k] = totalLabels[tab][k];
            (tab == 0 ? entries->totalLabelsA : entries->totalLabelsB) = labels;
        }
    }
    void BuildDetail()
    {
        detailRoot = Child(root, L::kDetailRootPath);
        Child(detailRoot, L::kScreenWindowPath);
        Child(detailRoot, L::kDetailExtraPath);
        Child(detailRoot, L::kDetailCloseButtonPath);
        detailRows = Child(detailRoot, L::kDetailRowsPath);
        Attach<Kiru::UIGrid>(detailRows);
        // There is one dialog for all rows, placed beside the detail screen and not inside it.
        // Each row has an AmountDialog component of its own that works with these shared buttons,
        // so a confirm must be answered just by the component that was shown last.
        amountDialog = Child(root, L::kAmountDialogPath);
        Child(amountDialog, L::kAmountConfirmPath);
        Child(amountDialog, L::kAmountCancelPath);
        amountDialog->SetActive(false);
        for (int i = 0; i < 7; ++i)
        {
            GameObject* row = Make(("Holding " + std::to_string(i)).c_str(), detailRows);
            // The "old" texts make a difference visible that empty labels would hide: a row the
            // panel has cleared reads "", while a row it has not touched still reads its old text.
            LabelAt(row, L::kDetailValuePath)->set_text(Text("old amount"));
            Attach<Kiru::UISpriteWidget>(Child(row, L::kDetailIconPath))->SetSpriteName(Text("old sprite"));
            LabelAt(row, L::kDetailLimitPath)->set_text(Text("old limit"));
            // The component is added under a root that is hidden a few lines below, before any
            // frame runs. Its start hook therefore waits until the detail screen is shown and a
            // frame has passed.
            dialogs.push_back(AddTo<AmountDialog>(Child(row, L::kDetailButtonChildPath)));
        }
        detailRoot->SetActive(false);
    }
    void BuildTransfer()
    {
        transferRoot = Child(root, L::kTransferRootPath);
        Child(transferRoot, L::kScreenWindowPath);
        searchInput = InputAt(transferRoot, L::kSearchInputPath);
        Child(transferRoot, L::kSearchButtonPath);
        for (const char* path : {L::kResultNamePath, L::kResultAccountPath, L::kResultLine3Path, L::kResultLine4Path,
                                 L::kResultExtraPath})
            resultLabels.push_back(LabelAt(transferRoot, path));
        amountInput = InputAt(transferRoot, L::kAmountInputPath);
        Child(transferRoot, L::kTransferButtonChildPath);
        confirmDialog = Child(transferRoot, L::kConfirmDialogPath);
        passwordInput = InputAt(transferRoot, L::kConfirmPasswordPath);
        Child(transferRoot, L::kConfirmButtonPath);
        // The confirmation starts closed, so an open one proves that CheckAmount let the amount
        // through.
        confirmDialog->SetActive(false);
        transferRoot->SetActive(false);
    }
    void BuildSettings()
    {
        settingsRoot = Child(root, L::kSettingsRootPath);
        Child(settingsRoot, L::kScreenWindowPath);
        Child(settingsRoot, L::kLeaveButtonPath);
        // The sliders get no value here. The settings panel sets them from the stored volumes when
        // it starts.
        effectSlider = Attach<Kiru::UIProgress>(Child(settingsRoot, L::kEffectSliderPath));
        musicSlider = Attach<Kiru::UIProgress>(Child(settingsRoot, L::kMusicSliderPath));
        settingsRoot->SetActive(false);
    }

    // A click on the object as the event camera delivers it.
    void Click(GameObject* object)
    {
        // A null handler means that no screen has registered for this object. The fatal check
        // leaves just this helper, so the test goes on after it with the failure noted.
        Kiru::UIEventRelay* relay = Kiru::UIEventRelay::Get(object);
        ASSERT_NE(relay->onClick, nullptr);
        relay->onClick->Invoke(object);
    }
    GameObject* At(GameObject* parent, const char* path)
    {
        // Unlike Child this builds nothing: a wrong path gives null instead of a new, silent
        // object that would make a test pass for the wrong reason.
        VornaEngine::Transform* found = parent->GetTransform()->Find(Text(path));
        return found != nullptr ? found->GetGameObject() : nullptr;
    }
    // Looks at the window's own active flag. The text of an earlier message stays in the label
    // after HidePopup, so the flag has to be checked before the text.
    std::string Popup() { return popupWindow->GetActiveSelf() ? Utf8(popupLabel->get_text()) : "<hidden>"; }
    void HidePopup() { popupWindow->SetActive(false); }

    // A network manager without a client: requests are logged as not sent.
    void OfflineManager()
    {
        // Awake is called without StartWithSettings, so there is no client. Each request then
        // leaves a "... is not sent" line, which lets a test count requests without a server.
        auto* manager = dorvan::New<GameNet::NetManager>();
        netManager = dorvan::Handle<GameNet::NetManager>(manager);
        manager->Awake();
    }
    // A fresh server and a network manager connected to it, with the game's screens installed.
    void Connect()
    {
        // The schema and resolver must be in place before the first message is exchanged. After
        // that the order is fixed too: the server has to be up to have a port, and the manager
        // needs the port to connect.
        nettest::InstallGameSchemaAndResolver();
        server = std::make_unique<nettest::FarmServerProcess>();
        ASSERT_NE(server->Port(), 0);
        auto* manager = dorvan::New<GameNet::NetManager>();
        netManager = dorvan::Handle<GameNet::NetManager>(manager);
        manager->Awake();
        manager->StartWithSettings(Text("127.0.0.1"), Text(std::to_string(server->Port())));
        // The connection is made while the manager is being updated, so it has to be pumped and
        // not just waited for. In a helper the fatal check ends Connect alone, not the test.
        ASSERT_TRUE(PumpUntil([&] { return manager->m_Client && manager->m_Client->GetConnected(); }));
    }
    bool PumpUntil(const std::function<bool()>& condition)
    {
        // Replies are handled in manager->Update, which runs in this loop, so nothing from the
        // server reaches a screen between two pumps. The condition is tested before the first
        // update: if it already holds, the call returns at once without handling anything. Clear
        // the label or popup first when an old text could satisfy it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (GameNet::NetManager* manager = netManager.Get())
                manager->Update();
            // Yields for 2 ms per round, so the server process gets time to answer and the loop
            // does not spin for up to 8 seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void PumpFor(int milliseconds)
    {
        // Waits a fixed time while replies are still handled, for cases where there is nothing to
        // wait for, such as proving that no reply comes. Times must stay below the 8 seconds after
        // which PumpUntil gives up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        PumpUntil([&] { return std::chrono::steady_clock::now() > deadline; });
    }
    void RegisterAndLogIn(const std::string& account, const std::string& password)
    {
        GameNet::NetManager* manager = netManager.Get();
        // Registration shows nothing on the hub to wait for, so it gets a fixed 300 ms before the
        // login. The login counts as done when the name label shows the account; the 200 ms at the
        // end let the messages that follow it arrive before the test goes on.
        manager->Request04(account, password, "555-0100");
        PumpFor(300);
        manager->Request03(account, password);
        // The user information fills the hub's name.
        ASSERT_TRUE(PumpUntil([&] { return Utf8(nameLabel->get_text()) == account; }));
        PumpFor(200);
    }
    // The fields of the last request of that name as the client logged it before sending ("key=value").
    std::vector<std::string> SentFields(const std::string& request)
    {
        // Searches from the end, so repeated requests of one name give the last one. From "-
        // number:\n  3\n" the key runs from two characters after the dash to the colon, and the
        // value is the next line without its leading spaces, giving "number=3". The scan stops at
        // the "(Filename" mark that ends the log entry. An unknown request gives an empty list.
        const std::string text = Reports().Text();
        const size_t sent = text.rfind("Send " + request + " session");
        if (sent == std::string::npos)
            return {};
        std::vector<std::string> fields;
        size_t at = text.find("table\n", sent);
        const size_t end = text.find("(Filename", at);
        while ((at = text.find("- ", at)) != std::string::npos && at < end)
        {
            const size_t colon = text.find(":\n", at);
            const size_t valueStart = text.find_first_not_of(' ', colon + 2);
            const size_t valueEnd = text.find('\n', valueStart);
            fields.push_back(text.substr(at + 2, colon - at - 2) + "=" + text.substr(valueStart, valueEnd - valueStart));
            at = valueEnd;
        }
        return fields;
    }
    static dorvan::String* StoredAccount() { return Text(s_Account); }
    // An empty password is handed over as null, meaning that none is stored, while the account is
    // passed on as it is, even when empty.
    static dorvan::String* StoredPassword() { return s_Password.empty() ? nullptr : Text(s_Password); }

    // Static because the hooks are plain functions without access to the fixture. The values must
    // be set before a hook is called, and TearDown clears them.
    static inline std::string s_Account;
    static inline std::string s_Password;

    FarmScreens screens;
    GameNet::GameScreens* previousScreens = nullptr;
    std::unique_ptr<nettest::FarmServerProcess> server;
    dorvan::Handle<GameNet::NetManager> netManager;

    // Plain pointers into the scene that SetUp has built. They are good until the base class tears
    // that scene down and must not be kept beyond the test.
    GameObject* root = nullptr;
    GameObject* popupWindow = nullptr;
    Kiru::UILabel* popupLabel = nullptr;
    GameObject* hubRoot = nullptr;
    Kiru::UILabel* balanceLabel = nullptr;
    Kiru::UILabel* nameLabel = nullptr;
    GameObject* badge = nullptr;
    GameObject* stateRoot = nullptr;
    GameObject* dailyPage = nullptr;
    GameObject* monthlyPage = nullptr;
    std::vector<Kiru::UIScroller*> dailyBars, monthlyBars;
    std::vector<Kiru::UILabel*> dateLabels, dailyValues, monthlyValues;
    Kiru::UILabel* yearLabel = nullptr;
    GameObject* recordRoot = nullptr;
    Kiru::UILabel* pageLabel = nullptr;
    Kiru::UILabel* pageCountLabel = nullptr;
    GameObject* rows = nullptr;
    VornaEngine::Texture* handledTexture = nullptr;
    VornaEngine::Texture* newTexture = nullptr;
    GameObject* entryRoot = nullptr;
    GameObject* listA = nullptr;
    GameObject* listB = nullptr;
    EntryRow* prefabA = nullptr;
    EntryRowAlt* prefabB = nullptr;
    Kiru::UILabel* totalTitles[2] = {};
    std::vector<Kiru::UILabel*> totalLabels[2];
    GameObject* detailRoot = nullptr;
    GameObject* detailRows = nullptr;
    GameObject* amountDialog = nullptr;
    std::vector<AmountDialog*> dialogs;
    GameObject* transferRoot = nullptr;
    Kiru::UIInput* searchInput = nullptr;
    std::vector<Kiru::UILabel*> resultLabels;
    Kiru::UIInput* amountInput = nullptr;
    GameObject* confirmDialog = nullptr;
    Kiru::UIInput* passwordInput = nullptr;
    GameObject* settingsRoot = nullptr;
    Kiru::UIProgress* effectSlider = nullptr;
    Kiru::UIProgress* musicSlider = nullptr;

    NoticePanel* hub = nullptr;
    StatePanel* state = nullptr;
    RecordPanel* records = nullptr;
    EntryListPanel* entries = nullptr;
    DetailPanel* detail = nullptr;
    InputFormPanel* transfer = nullptr;
    SettingsPanel* settings = nullptr;
};

VornaEngine::Texture* HubScreensTest::MakeTexture()
{
    // Allocating and constructing are two steps for managed classes, so Ctor has to be called
    // before the texture is used.
    auto* texture = dorvan::New<VornaEngine::Texture2D>();
    texture->Ctor(4, 4);
    return texture;
}

// --- Hub
TEST_F(HubScreensTest, TheHubShowsTheServersTextsAndOpensOneScreenAtATime)
{
    EXPECT_EQ(NoticePanel::Instance, hub);
    hub->SetTextAndValue(Text("12.5"));
    // The label shows the server's text unchanged, while the balance is the number parsed from it.
    // The two are checked apart because the label is written before the text is parsed.
    EXPECT_EQ(Utf8(balanceLabel->get_text()), "12.5");
    EXPECT_FLOAT_EQ(hub->balance, 12.5f);
    // A text that is no number keeps the balance after the label was set.
    EXPECT_THROW(hub->SetTextAndValue(Text("lots")), dorvan::ManagedThrow);
    EXPECT_EQ(Utf8(balanceLabel->get_text()), "lots");
    EXPECT_FLOAT_EQ(hub->balance, 12.5f);
    hub->SetTextAndValue(nullptr);
    // Null counts as zero and does not throw, unlike a text that cannot be parsed.
    EXPECT_FLOAT_EQ(hub->balance, 0.0f);
    // Names from the server are set as they are; the label keeps its own markup setting.
    const bool encoding = nameLabel->get_encodingEnabled();
    hub->SetText(Text("[ff0000]Ada"));
    EXPECT_EQ(Utf8(nameLabel->get_text()), "[ff0000]Ada");
    EXPECT_EQ(nameLabel->get_encodingEnabled(), encoding);
    VornaEngine::Texture* avatar = MakeTexture();
    hub->AddEntry(avatar);
    EXPECT_EQ(hub->avatar->GetMainTexture(), avatar);

    Click(At(hubRoot, L::kSettingsButtonPath));
    EXPECT_TRUE(settingsRoot->GetActiveSelf());
    // The record list's opening tween plays again from its start.
    auto* tween = Attach<Kiru::TweenPosition>(At(recordRoot, L::kScreenWindowPath));
    // Puts the tween in the state of one that has finished: factor at its end and switched off.
    // Opening the screen must then both rewind and enable it; either one alone would leave the
    // window standing still.
    tween->SetTweenFactor(1.0f);
    tween->SetEnabled(false);
    Click(At(hubRoot, L::kRecordsButtonPath));
    EXPECT_FALSE(settingsRoot->GetActiveSelf());
    EXPECT_TRUE(recordRoot->GetActiveSelf());
    EXPECT_FLOAT_EQ(tween->GetTweenFactor(), 0.0f);
    EXPECT_TRUE(tween->GetEnabled());
    // The state charts open on top of what is shown.
    Click(At(hubRoot, L::kStateButtonPath));
    EXPECT_TRUE(recordRoot->GetActiveSelf());
    EXPECT_TRUE(stateRoot->GetActiveSelf());
    Click(At(hubRoot, L::kTransferButtonPath));
    EXPECT_FALSE(recordRoot->GetActiveSelf());
    EXPECT_TRUE(transferRoot->GetActiveSelf());
    EXPECT_TRUE(stateRoot->GetActiveSelf());
    // Nor is the entry list one of the screens the hub hides.
    entryRoot->SetActive(true);
    Click(At(hubRoot, L::kSettingsButtonPath));
    EXPECT_TRUE(entryRoot->GetActiveSelf());
    EXPECT_TRUE(settingsRoot->GetActiveSelf());
    // Screens of the set that live elsewhere are reached through their hooks.
    static int shown = 0;
    // The counter is static so that the lambda needs no capture and fits a plain function hook.
    // The hook is taken away again right after the click, before the checks.
    HubHooks::showUserInfo = [] { ++shown; };
    Click(hub->avatar->GetGameObject());
    HubHooks::showUserInfo = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(transferRoot->GetActiveSelf());
}

// --- State panel
struct DailyCase
{
    const char* text;
    int n;                         // series length: columns 1..n filled
    std::vector<std::string> shown;  // value labels of columns 1..7
    std::vector<float> bars;         // bar sizes of columns 1..n
};

TEST_F(HubScreensTest, TheDailyChartFollowsTheSeries)
{
    // A series begins with yesterday and goes back in time, and is drawn in reverse, so its first
    // value lands in column n. The first entry counts even when it is zero; after it a zero ends
    // the series, and more than seven entries are cut. "2,3,0,9" gives n = 2 with 3 in column 1
    // and 2 in column 2, and the 9 is ignored. A bar is value / 5, at most 1: 4 gives 0.8, 7 gives
    // 1.0.
    const DailyCase cases[] = {
        {"4,0,0,0,0,0,0", 1, {"4", "", "", "", "", "", ""}, {0.8f}},
        {"0,0,0,0,0,0,0", 1, {"0", "", "", "", "", "", ""}, {0.0f}},
        {"1,2,3,4,5,6,7", 7, {"7", "6", "5", "4", "3", "2", "1"}, {1.0f, 1.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f}},
        {"1,2,3,4,5,6,7,8,9", 7, {"7", "6", "5", "4", "3", "2", "1"}, {1.0f, 1.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f}},
        {"2,3,0,9", 2, {"3", "2", "", "", "", "", ""}, {0.6f, 0.4f}},
    };
    for (const DailyCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // 0.5 is not the size of any bar in the cases, and (5, 5) is far from all the bars, so
        // columns the panel leaves alone can be told from those it writes.
        for (auto* bar : dailyBars)
            bar->SetBarSize(0.5f);
        for (int i = 0; i < 7; ++i)
            dailyValues[i]->GetTransform()->SetPosition(VornaEngine::Vector3{5.0f, 5.0f, 0.0f});
        // Called on the panel itself, so an exception would reach the test and fail it, where the
        // screens object would keep it from getting here.
        state->OnStateReply(Table({{L::kDailyValuesKey, S(c.text)}, {L::kMonthlyValuesKey, S("1,0")}}));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(Utf8(dailyValues[i]->get_text()), c.shown[i]) << "column " << i + 1;
        for (int i = 0; i < 7; ++i)
        {
            // Columns after n keep their preset size. A zero bar is written, but its label is not
            // moved, which is why the position check below also asks for a size above zero.
            const float expected = i < c.n ? c.bars[i] : 0.5f;
            EXPECT_NEAR(dailyBars[i]->GetBarSize(), expected, 1e-6f) << "column " << i + 1;
            const VornaEngine::Vector3 at = dailyValues[i]->GetTransform()->GetPosition();
            if (i < c.n && expected > 0.0f)
            {
                EXPECT_NEAR(at.x, 0.1f * float(i), 1e-5f);
                EXPECT_NEAR(at.y, -0.6f, 1e-5f) << "0.1 below the bar's origin";
            }
            else
                EXPECT_NEAR(at.x, 5.0f, 1e-5f) << "the label stays where it was";
        }
        // Column n is yesterday: 2026-05-19 on the fixed clock.
        const int yesterday = c.n - 1;
        // The dates run on day by day from column to column. With n = 7 the first column is six
        // days before 05/19, so 05/13; with n = 2 it is 05/18. The column after the last filled
        // one, if there is one, is dated today.
        EXPECT_EQ(Utf8(dateLabels[yesterday]->get_text()), "05/19");
        if (c.n < 7)
            EXPECT_EQ(Utf8(dateLabels[c.n]->get_text()), "05/20");
        EXPECT_EQ(Utf8(dateLabels[0]->get_text()), c.n == 7 ? "05/13" : c.n == 2 ? "05/18" : "05/19");
    }
    EXPECT_EQ(Logged(std::string(L::kDailyLogPrefix) + "2,3,0,9"), 1);
}

// The last day of a year at noon UTC, when the date differs from one side of the world to the other.
int64_t YearEndClock()
{
    // 1798718400 divided by 86400 is 20818.5 days, so this is noon as well, twelve hours from
    // either midnight. A zone more than twelve hours off moves it to another day.
    return 1798718400;
}

TEST_F(HubScreensTest, TheChartsDatesAndYearAreThoseOfTheDevicesTimeZone)
{
    struct ZoneCase
    {
        const char* zone;  // POSIX form: the offset is west of UTC
        const char* yesterday;
        const char* today;
        const char* year;
    };
    // POSIX offsets count westward, so "EAST-14" is 14 hours ahead: noon becomes 02:00 on 01/01,
    // and the year label must follow to 2027. "WEST13" is 13 hours behind: noon becomes 23:00 on
    // 12/30, and yesterday is 12/29.
    const ZoneCase cases[] = {
        {"UTC0", "12/30", "12/31", "2026"},
        {"EAST-14", "12/31", "01/01", "2027"},
        {"WEST13", "12/29", "12/30", "2026"},
    };
    StatePanel::s_Clock = &YearEndClock;
    for (const ZoneCase& c : cases)
    {
        SCOPED_TRACE(c.zone);
        setenv("TZ", c.zone, 1);
        tzset();
        // A daily series of length 1 puts yesterday in column 1 and today in column 2, so both
        // dates can be read from fixed labels whatever the zone.
        state->OnStateReply(Table({{L::kDailyValuesKey, S("4,0,0,0,0,0,0")}, {L::kMonthlyValuesKey, S("40,20,0")}}));
        EXPECT_EQ(Utf8(dateLabels[0]->get_text()), c.yesterday);
        EXPECT_EQ(Utf8(dateLabels[1]->get_text()), c.today);
        EXPECT_EQ(Utf8(yearLabel->get_text()), c.year);
    }
}

TEST_F(HubScreensTest, TheMonthlyChartAndItsShiftedYear)
{
    struct MonthlyCase
    {
        const char* text;
        const char* year;  // the shifted year literal for the case
        std::vector<std::string> shown;  // labels of columns 1..4
        std::vector<float> bars;         // bars of columns 1..4 (0.5 untouched)
    };
    // The monthly series is reversed like the daily one, and a bar is value / 100, at most 1.
    // "40,20,0" gives 20 and 40 with bars 0.2 and 0.4. A zero first entry keeps its column, with a
    // bar of 0 and no text. When the current year equals the shift literal, all moves one column
    // right, so "10,20,0" fills columns 2 and 3. Twelve entries with the shift leave the checked
    // columns untouched.
    const MonthlyCase cases[] = {
        {"40,20,0", "1999", {"20", "40", "", ""}, {0.2f, 0.4f, 0.5f, 0.5f}},
        {"0,30,0", "1999", {"30", "", "", ""}, {0.3f, 0.0f, 0.5f, 0.5f}},
        {"10,20,0", "2026", {"", "20", "10", ""}, {0.5f, 0.2f, 0.1f, 0.5f}},
        {"150,0", "1999", {"150", "", "", ""}, {1.0f, 0.5f, 0.5f, 0.5f}},
        {"1,2,3,4,5,6,7,8,9,10,11,12", "2026", {"", "", "", ""}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"1,2,3,4,5,6,7,8,9,10,11,12", "1999", {"12", "11", "10", "9"}, {0.12f, 0.11f, 0.10f, 0.09f}},
    };
    // The literal is a global pointer that each case replaces, so it has to be put back for the
    // tests that follow. The checks in the loop are not fatal, so a failed one still reaches the
    // line that restores it.
    const char* const original = L::kMonthChartShiftYear;
    for (const MonthlyCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " shifted year " + c.year);
        L::kMonthChartShiftYear = c.year;
        for (auto* bar : monthlyBars)
            bar->SetBarSize(0.5f);
        state->OnStateReply(Table({{L::kDailyValuesKey, S("1,0")}, {L::kMonthlyValuesKey, S(c.text)}}));
        // The year shown comes from the clock. The shift literal moves the columns and must not
        // appear in the label.
        EXPECT_EQ(Utf8(yearLabel->get_text()), "2026");
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(Utf8(monthlyValues[i]->get_text()), c.shown[i]) << "column " << i + 1;
            EXPECT_NEAR(monthlyBars[i]->GetBarSize(), c.bars[i], 1e-6f) << "column " << i + 1;
            if (!c.shown[i].empty())
                EXPECT_NEAR(monthlyValues[i]->GetTransform()->GetPosition().y, -0.2f, 1e-5f);
        }
    }
    L::kMonthChartShiftYear = original;
}

TEST_F(HubScreensTest, StateRepliesThatEndEarlyLeaveTheBarsAndEmptyTheLabels)
{
    // Gives each case below a filled chart to start from, then marks the bars with 0.5 and the
    // year with "kept". What a reply has cleared, written or left alone can then be read off.
    auto fillAll = [&] {
        screens.StatePanelOnStateReply(Table({{L::kDailyValuesKey, S("1,2,3,4,5,6,7")}, {L::kMonthlyValuesKey, S("5,6,0")}}));
        for (auto* bar : dailyBars)
            bar->SetBarSize(0.5f);
        yearLabel->set_text(Text("kept"));
    };
    auto labelsEmpty = [&](bool monthlyOnly) {
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(Utf8(monthlyValues[i]->get_text()), "");
        if (!monthlyOnly)
            for (int i = 0; i < 7; ++i)
            {
                EXPECT_EQ(Utf8(dailyValues[i]->get_text()), "");
                EXPECT_EQ(Utf8(dateLabels[i]->get_text()), "");
            }
    };
    // Entry 2 is missing: ends after the log lines, before any label or bar.
    fillAll();
    // These replies go through the screens object, as they do from the network, and an error in
    // the panel does not come out of that call. "3,5" has no zero and no third entry, so the
    // search for the end of the series runs out of values.
    screens.StatePanelOnStateReply(Table({{L::kDailyValuesKey, S("3,5")}, {L::kMonthlyValuesKey, S("1,0")}}));
    labelsEmpty(false);
    for (auto* bar : dailyBars)
        EXPECT_FLOAT_EQ(bar->GetBarSize(), 0.5f);
    EXPECT_EQ(Utf8(yearLabel->get_text()), "kept");
    // The count is by substring, so it has to be read here: a later line for "3,5,0" holds "3,5"
    // as well.
    EXPECT_EQ(Logged(std::string(L::kDailyLogPrefix) + "3,5"), 1);
    // No monthly field: nothing logged, nothing changed.
    fillAll();
    screens.StatePanelOnStateReply(Table({{L::kDailyValuesKey, S("3,5,0")}}));
    labelsEmpty(false);
    // Must also be checked before the next case, which sends the same daily text along with a
    // monthly field.
    EXPECT_EQ(Logged(std::string(L::kDailyLogPrefix) + "3,5,0"), 0);
    // A monthly number: the daily chart is complete, the year stays.
    fillAll();
    screens.StatePanelOnStateReply(Table({{L::kDailyValuesKey, S("3,5,0")}, {L::kMonthlyValuesKey, I(7)}}));
    labelsEmpty(true);
    // "3,5,0" has length 2 and is reversed, so its first value, 3, stands in column 2, which is
    // index 1.
    EXPECT_EQ(Utf8(dailyValues[1]->get_text()), "3");
    EXPECT_EQ(Utf8(yearLabel->get_text()), "kept");
    // An entry that is no number.
    fillAll();
    screens.StatePanelOnStateReply(Table({{L::kDailyValuesKey, S("3,x,0")}, {L::kMonthlyValuesKey, S("1,0")}}));
    labelsEmpty(false);
}

TEST_F(HubScreensTest, TheStatePanelsButtonsSwitchItsPages)
{
    // Leaves the monthly page selected first, so that Show has to switch back to the daily one and
    // the checks below do not pass on the starting state.
    state->ShowMonthlyPage(nullptr);
    state->Show();
    EXPECT_TRUE(stateRoot->GetActiveSelf());
    EXPECT_TRUE(dailyPage->GetActiveSelf());
    EXPECT_FALSE(monthlyPage->GetActiveSelf());
    Click(At(stateRoot, L::kStateMonthlyButton));
    EXPECT_FALSE(dailyPage->GetActiveSelf());
    EXPECT_TRUE(monthlyPage->GetActiveSelf());
    Click(At(stateRoot, L::kStateDailyButton));
    EXPECT_TRUE(dailyPage->GetActiveSelf());
    Click(At(stateRoot, L::kStateCloseButton));
    EXPECT_FALSE(stateRoot->GetActiveSelf());
}

// --- Record list
MessageNode* Record(int32_t id, int32_t state)
{
    // Name and text carry the id, so a row's label tells which record filled it.
    return Table({{L::RecordReply::kIdKey, I(id)},
                  {L::RecordReply::kNameKey, S("name " + std::to_string(id))},
                  {L::RecordReply::kRecordTextKey, S("text " + std::to_string(id))},
                  {L::RecordReply::kStateKey, I(state)}});
}

TEST_F(HubScreensTest, RecordsListNewOnesFirstAndTheBadgeFollows)
{
    records->Show();
    screens.RecordPanelSetCount(1);
    screens.RecordPanelFillList(Table({{L::RecordReply::kTotalKey, I(5)},
                                       {L::RecordReply::kRecordsKey, Array({Record(11, 1), Record(12, 0), Record(13, 1),
                                                                  Record(14, 2), Record(15, 0)})}}));
    // State 0 is new and comes first, then state 1, each group in the order of the reply: 12 and
    // 15, then 11 and 13. Record 14 with state 2 is not listed, so four rows are filled from five
    // records.
    const int expected[] = {12, 15, 11, 13};
    for (int i = 0; i < 4; ++i)
    {
        GameObject* row = rows->GetTransform()->GetChild(i)->GetGameObject();
        EXPECT_TRUE(row->GetActiveSelf()) << i;
        GameObject* icon = At(row, L::kRowIconPath);
        EXPECT_EQ(icon->GetComponent<RecordEntryButton>()->recordId, expected[i]);
        EXPECT_EQ(Utf8(At(row, L::kRowTextPath)->GetComponent<Kiru::UILabel>()->get_text()),
                  "text " + std::to_string(expected[i]));
        EXPECT_EQ(Utf8(At(row, L::kRowCaptionAPath)->GetComponent<Kiru::UILabel>()->get_text()), L::kRowCaptionA);
        EXPECT_EQ(icon->GetComponent<Kiru::UITextureWidget>()->GetMainTexture(),
                  i < 2 ? newTexture : handledTexture);
    }
    for (int i = 4; i < 20; ++i)
    {
        GameObject* row = rows->GetTransform()->GetChild(i)->GetGameObject();
        EXPECT_FALSE(row->GetActiveSelf()) << i;
        EXPECT_EQ(Utf8(At(row, L::kRowNamePath)->GetComponent<Kiru::UILabel>()->get_text()), "");
        // A spare row's button is switched off as well as its row hidden; OnClicked does nothing
        // on a disabled button, so an old record id cannot be sent from it.
        EXPECT_FALSE(At(row, L::kRowIconPath)->GetComponent<RecordEntryButton>()->GetEnabled());
    }
    EXPECT_TRUE(records->hasNew);
    // The fill just sets hasNew; the badge is switched in the per-frame update, so a frame has to
    // pass before it can be checked.
    RunFrame();
    EXPECT_TRUE(badge->GetActiveSelf());
    // An empty page: every row hidden, the badge goes off on the next frame.
    screens.RecordPanelFillList(Table({{L::RecordReply::kTotalKey, I(0)}}));
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(rows->GetTransform()->GetChild(i)->GetGameObject()->GetActiveSelf());
    EXPECT_FALSE(records->hasNew);
    RunFrame();
    EXPECT_FALSE(badge->GetActiveSelf());
    // A reply without its total is logged at warning level.
    screens.RecordPanelFillList(Table({}));
    EXPECT_EQ(Logged(L::kRecordErrorPrefix), 1);
}

TEST_F(HubScreensTest, RecordPagesAndTouchesReachTheServer)
{
    Connect();
    RegisterAndLogIn("recorder1", "secret99");
    // Nothing is pumped between here and the PumpUntil below, so no reply can change the page or
    // the count while the limits are checked. Page 1 stays on "previous", page 3 of 3 stays on
    // "next", and the step from 2 to 3 is the one that asks the server.
    records->SetCount(3);
    records->SetPage(1);
    Click(At(recordRoot, L::kPreviousButtonPath));
    EXPECT_EQ(Utf8(pageLabel->get_text()), "1");
    records->SetPage(3);
    Click(At(recordRoot, L::kNextButtonPath));
    EXPECT_EQ(Utf8(pageLabel->get_text()), "3");
    records->SetPage(2);
    Click(At(recordRoot, L::kNextButtonPath));
    EXPECT_EQ(Utf8(pageLabel->get_text()), "3");
    // The server's empty page answers the request for page 3: no records are one page.
    EXPECT_TRUE(PumpUntil([&] { return Utf8(pageCountLabel->get_text()) == "1"; })) << Reports().Text();
    // A label that is no number sends nothing.
    pageLabel->set_text(Text("page"));
    // The page number is parsed from the label before anything else happens, so the exception
    // comes before a request could go out.
    EXPECT_THROW(records->NextPage(nullptr), dorvan::ManagedThrow);

    GameObject* icon = At(rows->GetTransform()->GetChild(0)->GetGameObject(), L::kRowIconPath);
    auto* button = icon->GetComponent<RecordEntryButton>();
    button->recordId = 42;
    button->SetEnabled(false);
    // Called directly and not by a click, because the check for a disabled button is in the
    // handler itself.
    button->OnClicked();
    EXPECT_EQ(Logged(std::string(L::kRecordClickLogPrefix) + "42"), 0);
    button->SetEnabled(true);
    button->OnClicked();
    EXPECT_EQ(Logged(std::string(L::kRecordClickLogPrefix) + "42"), 1);
}

// --- Entry list
MessageNode* StatsEntry(const std::string& name, std::initializer_list<std::pair<int32_t, const char*>> tabA)
{
    // Tab B is left empty in every entry. Its rows must still appear, with the name and zeros,
    // which shows that the two tabs are filled apart from each other.
    MessageNode* a = MessageNode::NewTable();
    for (const auto& [kind, value] : tabA)
        a->Append(Table({{L::kStatsKindKey, I(kind)}, {L::kStatsValueKey, S(value)}}));
    return Table({{L::kStatsNameKey, S(name)}, {L::kStatsTabAKey, a}, {L::kStatsTabBKey, MessageNode::NewTable()}});
}

TEST_F(HubScreensTest, EntryListTotalsCoverEveryPageSinceOpening)
{
    for (auto [total, pages] : {std::pair{41, 3}, {40, 2}, {0, 0}, {1, 1}})
    {
        // Twenty entries make a page and the count is rounded up: 41 gives 3, 40 gives exactly 2,
        // 1 gives 1, and 0 gives no page at all.
        entries->SetPageCount(total);
        EXPECT_EQ(entries->pageCount, pages) << total;
    }
    OfflineManager();
    entries->Open();
    EXPECT_EQ(Logged("stats is not sent"), 1);
    EXPECT_TRUE(entryRoot->GetActiveSelf());
    EXPECT_EQ(entries->currentPage, 1);
    screens.EntryListFillFromReply(Table({{L::RecordReply::kTotalKey, I(41)},
                                          {L::kStatsListKey, Array({StatsEntry("first", {{1, "2.25"}, {3, "7"}}),
                                                                    StatsEntry("second", {{1, "1.5"}, {7, "3.0"}})})}}));
    EXPECT_EQ(entries->pageCount, 3);
    ASSERT_EQ(listA->GetTransform()->GetChildCount(), 2);
    // Last entry first; amounts without a point are left out, others cut to one digit.
    auto cells = [&](int row) {
        std::vector<std::string> texts;
        auto* labels = listA->GetTransform()->GetChild(row)->GetGameObject()->GetComponentsInChildren<Kiru::UILabel>(true);
        for (size_t i = 0; i < labels->Length(); ++i)
            texts.push_back(Utf8(labels->Data()[i]->get_text()));
        return texts;
    };
    // Kind k goes to cell k, after the name in cell 0. "2.25" is cut to "2.2" and not rounded, and
    // the "7" of kind 3 has no point, so its cell shows "0" like the kinds that were not sent.
    EXPECT_EQ(cells(0), (std::vector<std::string>{"second", "1.5", "0", "0", "0", "0", "0", "3.0"}));
    EXPECT_EQ(cells(1), (std::vector<std::string>{"first", "2.2", "0", "0", "0", "0", "0", "0"}));
    // Each tab's rows are shown copies of its prototype whose labels are the copy's own; the hidden
    // prototypes keep their texts.
    auto* rowA = listA->GetTransform()->GetChild(0)->GetComponent<EntryRow>();
    ASSERT_NE(rowA, nullptr);
    EXPECT_TRUE(rowA->GetGameObject()->GetActiveSelf());
    ASSERT_NE(rowA->label8, nullptr);
    EXPECT_EQ(rowA->label8->GetTransform()->GetParent(), rowA->GetTransform());
    EXPECT_EQ(Utf8(rowA->label8->get_text()), "3.0");
    ASSERT_EQ(listB->GetTransform()->GetChildCount(), 2);
    auto* rowB = listB->GetTransform()->GetChild(0)->GetComponent<EntryRowAlt>();
    ASSERT_NE(rowB, nullptr);
    ASSERT_NE(rowB->label1, nullptr);
    EXPECT_EQ(rowB->label1->GetTransform()->GetParent(), rowB->GetTransform());
    EXPECT_EQ(Utf8(rowB->label1->get_text()), "second");
    EXPECT_EQ(Utf8(rowB->label2->get_text()), "0");
    for (Kiru::UILabel* prototypeLabel : {prefabA->label1, prefabA->label8, prefabB->label1})
        EXPECT_EQ(Utf8(prototypeLabel->get_text()), "") << "the prototypes keep their texts";
    EXPECT_FALSE(prefabA->GetGameObject()->GetActiveSelf());
    EXPECT_EQ(Utf8(totalTitles[0]->get_text()), L::kEntryTotalsTitle);
    // The 1.5 and 2.25 of kind 1 give 3.7, where rounding would show 3.8. The total of kind 3
    // stays "0", because its "7" without a point does not count here either.
    EXPECT_EQ(Utf8(totalLabels[0][0]->get_text()), "3.7");
    EXPECT_EQ(Utf8(totalLabels[0][2]->get_text()), "0") << "a column without values";
    // The second page adds to the totals.
    Click(At(entryRoot, L::kEntryNextA));
    EXPECT_EQ(entries->currentPage, 2);
    EXPECT_EQ(Logged("stats is not sent"), 2);
    screens.EntryListFillFromReply(Table({{L::RecordReply::kTotalKey, I(41)},
                                          {L::kStatsListKey, Array({StatsEntry("third", {{1, "10.0"}})})}}));
    EXPECT_EQ(Utf8(totalLabels[0][0]->get_text()), "13.7");
    // The 3.0 came with the first page, and the second one brought nothing for kind 7, so this
    // shows that totals are kept between pages. A total drops the zero after the point, while the
    // row's cell keeps "3.0".
    EXPECT_EQ(Utf8(totalLabels[0][6]->get_text()), "3");
    // Page limits.
    entries->currentPage = 3;
    Click(At(entryRoot, L::kEntryNextA));
    EXPECT_EQ(entries->currentPage, 3);
    EXPECT_EQ(Popup(), L::kLastPageText);
    entries->currentPage = 1;
    Click(At(entryRoot, L::kEntryPreviousA));
    EXPECT_EQ(entries->currentPage, 1);
    EXPECT_EQ(Popup(), L::kFirstPageText);
    // Still the two requests from Open and from the one real page change.
    EXPECT_EQ(Logged("stats is not sent"), 2) << "page limits send nothing";
    // An empty page only shows the totals.
    entries->Open();
    screens.EntryListFillFromReply(Table({{L::RecordReply::kTotalKey, I(0)}}));
    EXPECT_EQ(entries->pageCount, 0);
    // Opening the list again starts the totals from zero, so the 13.7 of the earlier pages is
    // gone.
    EXPECT_EQ(Utf8(totalLabels[0][0]->get_text()), "0");
}

// --- Detail panel and amount dialog
MessageNode* Holding(int32_t kind, const char* amount)
{
    return Table({{L::kKindKey, I(kind)}, {L::kAmountTextKey, S(amount)}});
}

TEST_F(HubScreensTest, DetailRowsShowKindsLimitsAndShortenedAmounts)
{
    // Without the limits nothing changes.
    screens.DetailPanelFillFromReply(Table({{L::kDetailListKey, Array({Holding(2, "7")})}}));
    // The rows look up their limit by index in a list that is still empty. The error is logged and
    // does not leave the screens call, so the test can go on with the same panel.
    EXPECT_EQ(Reports().LinesContaining("ArgumentOutOfRangeException"), 1) << Reports().Text();
    for (int round = 0; round < 2; ++round)
        for (int k = 1; k <= 7; ++k)
            screens.LimitsAdd(round * 100 + k * 10, 0);
    // A later package's values are kept after the first seven, which the rows show.
    EXPECT_EQ(detail->limits->Count(), 14);
    // Kind k takes sprite and limit number k - 1: kind 5 gets the fifth sprite and limit 50. Kind
    // 9 lies outside the seven and gets neither.
    screens.DetailPanelFillFromReply(
        Table({{L::kDetailListKey, Array({Holding(2, "7"), Holding(5, "7.25"), Holding(9, "7."), Holding(3, "12.345")})}}));
    auto row = [&](int i) { return detailRows->GetTransform()->GetChild(i)->GetGameObject(); };
    auto text = [&](int i, const char* path) { return Utf8(At(row(i), path)->GetComponent<Kiru::UILabel>()->get_text()); };
    auto sprite = [&](int i) {
        return Utf8(At(row(i), L::kDetailIconPath)->GetComponent<Kiru::UISpriteWidget>()->GetSpriteName());
    };
    EXPECT_TRUE(row(0)->GetActiveSelf());
    EXPECT_EQ(text(0, L::kDetailValuePath), "7");
    EXPECT_EQ(sprite(0), L::kKindSprites[1]);
    EXPECT_EQ(text(0, L::kDetailLimitPath), "20") << "the first seven limits ever received";
    EXPECT_EQ(text(1, L::kDetailValuePath), "7.2");
    EXPECT_EQ(sprite(1), L::kKindSprites[4]);
    EXPECT_EQ(text(1, L::kDetailLimitPath), "50");
    // The dialog keeps the full text "7.25" although the row shows "7.2", so the amount that can
    // be given does not depend on the shortened display.
    EXPECT_EQ(Utf8(dialogs[1]->amountText), "7.25");
    EXPECT_EQ(dialogs[1]->targetId, 5);
    // "7." has no digit after its point: the row is emptied and stays hidden.
    EXPECT_FALSE(row(2)->GetActiveSelf());
    EXPECT_EQ(text(2, L::kDetailValuePath), "");
    EXPECT_EQ(sprite(2), "");
    EXPECT_EQ(text(3, L::kDetailValuePath), "12.3");
    for (int i = 4; i < 7; ++i)
    {
        EXPECT_FALSE(row(i)->GetActiveSelf());
        // Rows after the last entry of the reply are emptied too; without that they would still
        // read "old limit".
        EXPECT_EQ(text(i, L::kDetailLimitPath), "");
    }
    // Kind 9 keeps the sprite and limit it had.
    screens.DetailPanelFillFromReply(Table({{L::kDetailListKey, Array({Holding(2, "1"), Holding(5, "1"), Holding(9, "4")})}}));
    EXPECT_TRUE(row(2)->GetActiveSelf());
    EXPECT_EQ(text(2, L::kDetailValuePath), "4");
    // The row was emptied by the "7." of the reply before, so "what it had" is the empty sprite
    // name and not the "old sprite" it was built with.
    EXPECT_EQ(sprite(2), "");
    // A null reply changes nothing.
    screens.DetailPanelFillFromReply(nullptr);
    EXPECT_TRUE(row(2)->GetActiveSelf());
}

TEST_F(HubScreensTest, TheAmountDialogSendsWholeAmountsOnly)
{
  // A managed exception is caught here to report its message as the failure text; left to the test
  // framework it would give no such text.
  try {
    Connect();
    RegisterAndLogIn("giver001", "secret99");
    // The rows' dialog components start with the shown panel.
    Click(At(hubRoot, L::kDetailButtonPath));
    RunFrame();
    AmountDialog* dialog = dialogs[0];
    dialog->targetId = 3;
    dialog->amountText = Text("12.9");
    dialog->Show();
    // The fraction is cut and not rounded: 12.9 becomes 12.
    EXPECT_EQ(dialog->amount, 12);
    EXPECT_TRUE(amountDialog->GetActiveSelf());
    // Clears any message left from the login, so that "<hidden>" after the confirm means that no
    // component has shown one.
    HidePopup();
    Click(At(amountDialog, L::kAmountConfirmPath));
    EXPECT_FALSE(amountDialog->GetActiveSelf()) << "sent and closed";
    EXPECT_EQ(Popup(), "<hidden>") << "the other rows' components stay silent";
    // The request carries the whole amount for the row's target; the give reply asks for the detail again.
    EXPECT_EQ(SentFields("give"), (std::vector<std::string>{"number=3", "amount=12"}));
    EXPECT_TRUE(PumpUntil([&] { return Popup() == "Gift sent."; }));

    dialog->amountText = Text("0.5");
    dialog->Show();
    // 0.5 is cut to 0, and an amount of 0 is refused. The dialog stays open in that case, so the
    // player can still cancel.
    EXPECT_EQ(dialog->amount, 0);
    Click(At(amountDialog, L::kAmountConfirmPath));
    EXPECT_EQ(Popup(), L::kAmountRefusedText);
    EXPECT_TRUE(amountDialog->GetActiveSelf());
    // Cancel, then confirm without a new Show: refused.
    dialog->amountText = Text("5");
    dialog->Show();
    Click(At(amountDialog, L::kAmountCancelPath));
    EXPECT_FALSE(amountDialog->GetActiveSelf());
    HidePopup();
    // Calls the handler directly, since the dialog and its button are hidden after the cancel. The
    // 5 from before must not be used again.
    dialog->OnConfirm(nullptr);
    EXPECT_EQ(Popup(), L::kAmountRefusedText);
    // Gives a reply time to replace the popup's text, if a request had gone out against
    // expectation.
    PumpFor(200);
    EXPECT_EQ(Popup(), L::kAmountRefusedText) << "nothing more was sent, so no second reply";
    EXPECT_EQ(Logged("Send give"), 1);
    // An amount that is no number leaves the dialog hidden.
    amountDialog->SetActive(false);
    dialog->amountText = Text("many");
    // The text is parsed before the dialog is activated, so a failed parse cannot leave it open
    // with the amount of an earlier Show.
    EXPECT_THROW(dialog->Show(), dorvan::ManagedThrow);
    EXPECT_FALSE(amountDialog->GetActiveSelf());
  } catch (const dorvan::ManagedThrow& t) { ADD_FAILURE() << dorvan::ToUtf8(t.Get()->GetMessage()); }
}

// --- Transfer
TEST_F(HubScreensTest, TransfersAreCutCheckedConfirmedAndMoveTheBalanceOnTheServer)
{
    Connect();
    GameNet::NetManager* manager = netManager.Get();
    // Three accounts; the third gives the sender 20 so that the sender holds 120.
    for (const char* account : {"sender01", "taker001"})
        manager->Request04(account, "secret99", "555-0100");
    // The donor has to be the one logged in now, because Request11 gives from the account of the
    // current session.
    RegisterAndLogIn("donor001", "secret99");
    manager->Request11("sender01", 20);
    // The transfer must have reached the server before the same connection logs in as the sender.
    // That the balance then reads 120 shows that a new account starts with 100.
    PumpFor(200);
    manager->Request03("sender01", "secret99");
    ASSERT_TRUE(PumpUntil([&] { return Utf8(nameLabel->get_text()) == "sender01"; }));
    ASSERT_TRUE(PumpUntil([&] { return hub->balance == 120.0f; }));
    s_Account = "sender01";
    s_Password = "secret99";
    // The confirmation compares the typed password with the stored one, so both hooks are needed
    // before the confirm steps below.
    HubHooks::storedAccount = &StoredAccount;
    HubHooks::storedPassword = &StoredPassword;

    Click(At(hubRoot, L::kTransferButtonPath));
    ASSERT_TRUE(transferRoot->GetActiveSelf());
    // Just sends the search. Callers have to pump until the popup or a result label shows the
    // answer.
    auto search = [&](const char* account) {
        searchInput->SetValue(Text(account));
        Click(At(transferRoot, L::kSearchButtonPath));
    };
    // An empty amount becomes the zero text; 7 becomes 0; both ask for an amount.
    amountInput->SetValue(Text(""));
    Click(At(transferRoot, L::kTransferButtonChildPath));
    EXPECT_EQ(Utf8(amountInput->GetValue()), "0");
    EXPECT_EQ(Popup(), L::kAmountMissingText);
    amountInput->SetValue(Text("7"));
    Click(At(transferRoot, L::kTransferButtonChildPath));
    EXPECT_EQ(Popup(), L::kAmountMissingText);
    amountInput->SetValue(Text("125"));
    Click(At(transferRoot, L::kTransferButtonChildPath));
    // Amounts are cut down to a multiple of ten, and the field is rewritten: 125 becomes 120. The
    // amount is looked at first, then the search result, then the balance, so without a result the
    // message here is about the search.
    EXPECT_EQ(Utf8(amountInput->GetValue()), "120");
    EXPECT_EQ(Popup(), L::kSearchFirstText);

    search("nobody99");
    EXPECT_TRUE(PumpUntil([&] { return Popup() == L::kAccountNotFoundText; }));
    HidePopup();
    search("sender01");
    EXPECT_TRUE(PumpUntil([&] { return Popup() == L::kOwnAccountText; }));
    // The player's own account is refused before it is shown, so the result stays empty and there
    // is nothing to transfer to.
    EXPECT_EQ(Utf8(resultLabels[1]->get_text()), "");
    search("taker001");
    ASSERT_TRUE(PumpUntil([&] { return Utf8(resultLabels[1]->get_text()) == "taker001"; }));
    EXPECT_EQ(Utf8(resultLabels[0]->get_text()), "taker001");
    EXPECT_EQ(Utf8(resultLabels[2]->get_text()), "555-0100");
    // An edit of the search text removes the result.
    searchInput->SetValue(Text("taker00"));
    // No pumping is needed here: the change of the input clears the result at once. Otherwise an
    // account could be confirmed that is no longer the one in the search field.
    EXPECT_EQ(Utf8(resultLabels[1]->get_text()), "");
    search("taker001");
    ASSERT_TRUE(PumpUntil([&] { return Utf8(resultLabels[1]->get_text()) == "taker001"; }));

    amountInput->SetValue(Text("130"));
    Click(At(transferRoot, L::kTransferButtonChildPath));
    // 130 is already a multiple of ten and is left as it is, so it is the balance of 120 that
    // refuses it.
    EXPECT_EQ(Popup(), L::kBalanceTooLowText);
    EXPECT_FALSE(confirmDialog->GetActiveSelf());
    amountInput->SetValue(Text("120"));
    Click(At(transferRoot, L::kTransferButtonChildPath));
    EXPECT_TRUE(confirmDialog->GetActiveSelf()) << "an amount equal to the balance passes";

    // A wrong password sends nothing.
    passwordInput->SetValue(Text("guess123"));
    Click(At(transferRoot, L::kConfirmButtonPath));
    EXPECT_EQ(Popup(), L::kWrongPasswordText);
    EXPECT_EQ(Utf8(passwordInput->GetValue()), "");
    EXPECT_TRUE(confirmDialog->GetActiveSelf());
    PumpFor(300);
    EXPECT_EQ(Utf8(balanceLabel->get_text()), "120.0");
    // The log covers the whole test, so the donor's transfer to the sender at the start is the one
    // counted.
    EXPECT_EQ(Logged("Send transfer"), 1) << "only the donor's transfer was sent";
    // An amount raised after the check goes as the field holds it, neither cut nor checked again; the
    // server refuses more than the balance.
    amountInput->SetValue(Text("135"));
    passwordInput->SetValue(Text("secret99"));
    Click(At(transferRoot, L::kConfirmButtonPath));
    EXPECT_EQ(Popup(), L::kTransferSentText);
    // 135 shows both parts: cutting would have sent 130, and the balance check would have sent
    // nothing. Both belong to the transfer button and not to the confirm button.
    EXPECT_EQ(SentFields("transfer"), (std::vector<std::string>{"account=taker001", "value=135"}));
    PumpFor(300);
    EXPECT_EQ(Utf8(balanceLabel->get_text()), "120.0");
    EXPECT_EQ(Logged("Send transfer"), 2);
    // Sending has closed the dialog. It is opened by hand because going through the transfer
    // button would check and cut the amount again.
    confirmDialog->SetActive(true);
    // The right password moves the balance on the server, which sends the new one.
    amountInput->SetValue(Text("120"));
    passwordInput->SetValue(Text("secret99"));
    Click(At(transferRoot, L::kConfirmButtonPath));
    EXPECT_EQ(Popup(), L::kTransferSentText);
    EXPECT_EQ(SentFields("transfer"), (std::vector<std::string>{"account=taker001", "value=120"}));
    EXPECT_EQ(Logged("Send transfer"), 3);
    EXPECT_FALSE(confirmDialog->GetActiveSelf());
    EXPECT_TRUE(PumpUntil([&] { return Utf8(balanceLabel->get_text()) == "0.0"; }));
    EXPECT_FLOAT_EQ(hub->balance, 0.0f);
    // The receiver sees 220 at its next login.
    manager->Request03("taker001", "secret99");
    // 100 from the start and the 120 received. The refused 135 would show here if the server had
    // booked it.
    EXPECT_TRUE(PumpUntil([&] { return Utf8(balanceLabel->get_text()) == "220.0"; }));
    // Nothing to confirm once the result is gone.
    transfer->ClearResult();
    // Called directly after the result is cleared, so the handler itself has to notice that there
    // is no account left.
    transfer->ConfirmTransfer(nullptr);
    EXPECT_EQ(Popup(), L::kNothingToConfirmText);
}

// An amount that is no whole number, or too large for one, ends the check and the confirmation with the
// format error; nothing opens and nothing is sent. One below zero is refused in words.
TEST_F(HubScreensTest, AnAmountThatIsNoWholeNumberEndsWithTheFormatErrorAndNothingIsSent)
{
    Connect();
    Click(At(hubRoot, L::kTransferButtonPath));
    // A result as a search leaves it, so that the confirmation reaches the amount.
    resultLabels[1]->set_text(Text("taker001"));
    // "99999999999" is all digits but more than a 32-bit number can hold, and it has to end the
    // same way as the letters do.
    for (const char* typed : {"abc", "12x", "1.5", "99999999999"})
    {
        amountInput->SetValue(Text(typed));
        HidePopup();
        EXPECT_THROW(transfer->CheckAmount(nullptr), dorvan::ManagedThrow) << typed;
        EXPECT_EQ(Popup(), "<hidden>") << typed;
        EXPECT_FALSE(confirmDialog->GetActiveSelf()) << typed;
        passwordInput->SetValue(Text("secret99"));
        EXPECT_THROW(transfer->ConfirmTransfer(nullptr), dorvan::ManagedThrow) << typed;
        EXPECT_EQ(Popup(), "<hidden>") << typed;
        // The amount is parsed before the password field is emptied, so after the error the typed
        // password is still there.
        EXPECT_EQ(Utf8(passwordInput->GetValue()), "secret99") << typed;
    }
    const struct
    {
        const char* typed;
        const char* said;
    } refused[] = {{"-125", L::kAmountNegativeText}, {"-5", L::kAmountMissingText}};
    // Cutting goes toward zero: -125 becomes -120 and is refused as negative, while -5 becomes 0
    // and is treated like a missing amount.
    for (const auto& [typed, said] : refused)
    {
        amountInput->SetValue(Text(typed));
        Click(At(transferRoot, L::kTransferButtonChildPath));
        EXPECT_EQ(Popup(), said) << typed;
        EXPECT_FALSE(confirmDialog->GetActiveSelf()) << typed;
    }
    EXPECT_EQ(Logged("Send transfer"), 0);
}

// --- Settings
TEST_F(HubScreensTest, VolumesStartAtOneAndTheSlidersReachTheirKindOnly)
{
    using VornaEngine::PlayerPrefs;
    // The preferences start out empty for each test, so both keys exist because the panel's start
    // hook has stored the default of 1.
    EXPECT_TRUE(PlayerPrefs::HasKey(Text(L::kMusicVolumeKey)));
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(Text(L::kMusicVolumeKey)), 1.0f);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(Text(L::kEffectVolumeKey)), 1.0f);
    EXPECT_FLOAT_EQ(musicSlider->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(effectSlider->GetValue(), 1.0f);

    // Two sources of each kind, so a volume that reached just the first object with the tag would
    // be noticed.
    std::vector<VornaEngine::AudioSource*> music, loops;
    for (int i = 0; i < 2; ++i)
    {
        GameObject* m = Make("Music Source");
        m->SetTag(Text(L::kMusicTag));
        music.push_back(Attach<VornaEngine::AudioSource>(m));
        GameObject* l = Make("Loop Source");
        l->SetTag(Text(L::kLoopTag));
        loops.push_back(Attach<VornaEngine::AudioSource>(l));
    }
    // The sliders are moved on the shown panel.
    Click(At(hubRoot, L::kSettingsButtonPath));
    // The sliders sit under a root that was hidden until the click, so they need a frame to start
    // before their changes are passed on to the panel.
    RunFrame();
    musicSlider->SetValue(0.3f);
    EXPECT_NEAR(PlayerPrefs::GetFloat(Text(L::kMusicVolumeKey)), 0.3f, 1e-6f);
    for (auto* source : music)
        EXPECT_NEAR(source->GetVolume(), 0.3f, 1e-6f);
    for (auto* source : loops)
        EXPECT_FLOAT_EQ(source->GetVolume(), 1.0f);
    // The effect volume goes to the sources with the loop tag. The music sources are checked again
    // afterwards, since they must keep the 0.3 from before.
    effectSlider->SetValue(0.6f);
    for (auto* source : loops)
        EXPECT_NEAR(source->GetVolume(), 0.6f, 1e-6f);
    for (auto* source : music)
        EXPECT_NEAR(source->GetVolume(), 0.3f, 1e-6f);
    // A tagged object without a source: logged, the preference is stored.
    Make("Silent")->SetTag(Text(L::kMusicTag));
    SettingsPanel::SetMusicVolume(0.5f);
    // The object without a source does not stop the call: the new volume is stored all the same.
    EXPECT_NEAR(PlayerPrefs::GetFloat(Text(L::kMusicVolumeKey)), 0.5f, 1e-6f);
}

TEST_F(HubScreensTest, LeavingDisconnectsOnceEmptiesTheCollectionsAndALoginWorksAgain)
{
    Connect();
    RegisterAndLogIn("leaver01", "secret99");
    // The shared collections are created here, so this has to come before the first access to them
    // below.
    GameData::EnsureStatics();
    GameData::slotTexts->Set(0, Text("wheat"));
    GameData::sharedList->Add(Text("x"));
    GameData::sharedTableA->Set(Text("a"), Text("1"));
    GameData::sharedTableB->Set(Text("b"), Text("2"));
    // The mode is set to a value worth noticing: leaving empties the collections but must keep the
    // mode.
    GameData::mode = GameData::kModeSecondView;
    Click(At(hubRoot, L::kSettingsButtonPath));
    Click(At(settingsRoot, L::kLeaveButtonPath));
    EXPECT_EQ(Logged(L::kLeaveLog), 1);
    EXPECT_EQ(Logged("Disconnecting on request"), 1);
    EXPECT_EQ(Reports().LinesContaining(L::kStartupLevel), 1) << Reports().Text();
    EXPECT_EQ(GameData::slotTexts->Count(), 0);
    EXPECT_EQ(GameData::sharedList->Count(), 0);
    EXPECT_EQ(GameData::sharedTableA->Count(), 0);
    EXPECT_EQ(GameData::sharedTableB->Count(), 0);
    EXPECT_EQ(GameData::mode, GameData::kModeSecondView);
    EXPECT_FALSE(netManager.Get()->m_Client->GetConnected());
    // The closed client does not connect again: the start level's own network manager makes the new
    // connection, through which a login works.
    netManager.Get()->Request03("leaver01", "secret99");
    EXPECT_FALSE(netManager.Get()->m_Client->GetConnected());
    auto* again = dorvan::New<GameNet::NetManager>();
    // The handle now holds the new manager, so PumpUntil updates that one and TearDown closes it.
    // The old client is already disconnected at this point.
    netManager = dorvan::Handle<GameNet::NetManager>(again);
    again->Awake();
    again->StartWithSettings(Text("127.0.0.1"), Text(std::to_string(server->Port())));
    ASSERT_TRUE(PumpUntil([&] { return again->m_Client && again->m_Client->GetConnected(); }));
    // The label still shows the name from the first login. Without emptying it the wait below
    // would be satisfied before any reply had arrived.
    nameLabel->set_text(Text(""));
    again->Request03("leaver01", "secret99");
    EXPECT_TRUE(PumpUntil([&] { return Utf8(nameLabel->get_text()) == "leaver01"; }));
}
}  // namespace
