// The hub's screens over packages from the server's side: the input is a receive size and a byte
// stream of frames, as for the client's receive path. The decoded replies the hub reads (the state
// package's chart texts, record pages, statistics pages, holdings with the kinds' limits, the account
// search) go through the client's dispatch and the game's screens to the hub's own screens, built as the
// game scene has them, whose readers fill the charts, rows and labels; every other package keeps the
// neutral behaviour. Malformed input must end in a managed exception of a reader (which the game's
// screens log) or be dropped, never fault, and the screens' lists keep their sizes.

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Farm/ListRows.h"
#include "Scripts/Game/FarmScreens.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/DetailPanel.h"
#include "Scripts/Game/Screens/EntryListPanel.h"
#include "Scripts/Game/Screens/RecordPanel.h"
#include "Scripts/Game/Screens/StatePanel.h"
#include "Scripts/Game/Screens/TransferPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/FrameReader.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/GameScreens.h"
#include "Scripts/Network/Client/GameSchema.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/GameClientFuzzing.h"
#include "tests/fuzz/ManagedFuzzing.h"
#include "tests/fuzz/WireFuzzing.h"
#include "tests/support/ScriptingSceneTest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace GameNet;
namespace Literals = FarmGame::Literals;

namespace
{
PackageHost* gHubHost = nullptr;

// The hub's screens on the objects the game scene gives them: each screen finds its parts under the
// interface root as it does at start, and the rows and prototypes are set as the scene sets them.
class HubScene : public ScriptingSceneTest
{
    using GameObject = VornaEngine::GameObject;

public:
    void Start()
    {
        namespace L = Literals;
        SetUp();
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        // Click handlers live on relays the screens add to their buttons.
        CreateScriptAssetForClass(Kiru::UIEventRelay::StaticClass());
        // The game scene's interface root carries its panel: the widgets shown later find it.
        uiRoot = Make(L::kUiRootName, nullptr);
        Add<Kiru::UIPanel>(uiRoot);
        GameObject* popup = Make(L::kPopupWindowPath, uiRoot);
        Add<Kiru::UILabel>(Make(L::kPopupLabelPath, popup));
        Add<FarmGame::MessagePopup>(Make("Popup Holder", nullptr));
        BuildState();
        BuildRecords();
        BuildEntryList();
        BuildDetail();
        BuildTransfer();
        for (FarmGame::AmountDialog* dialog : dialogs)
            dialog->Start();
        // Each screen found its parts as in the game scene.
        if (state->dailyPage == nullptr || records->rowContainer == nullptr || entries->nextButtonB == nullptr ||
            detail->rowContainer == nullptr || transfer->confirmButton == nullptr || dialogs.back()->secondButton == nullptr)
        {
            std::fprintf(stderr, "the hub's screens did not find their parts\n");
            std::abort();
        }
        // And they read: a state package fills the charts.
        GameNet::MessageNode* reply = GameNet::MessageNode::NewTable();
        reply->Add(dorvan::NewStringUtf8(L::kDailyValuesKey), GameNet::MessageNode::FromUtf8("4,0,0,0,0,0,0"));
        reply->Add(dorvan::NewStringUtf8(L::kMonthlyValuesKey), GameNet::MessageNode::FromUtf8("40,20,0"));
        state->OnStateReply(reply);
        if (dorvan::ToUtf8(state->DailyValueLabel(0)->get_text()) != std::string("4") + L::kValueSuffix)
        {
            std::fprintf(stderr, "the state panel did not fill its chart\n");
            std::abort();
        }
    }
    void TestBody() override {}
    std::vector<std::string> AssemblyNames() const override
    {
        return {"VornaEngine.dll", "", "Assembly-CSharp.dll", "Kiru.dll"};
    }

    // Rows destroyed by the statistics' page handling go at the end of the frame: they go now.
    void EndFrame()
    {
        entries->ClearListA();
        entries->ClearListB();
        ScriptedNow() += 0.02;
        time->AdvanceFrame();
        calls->Update(DelayedCallManager::kAfterUpdateLists);
    }

    FarmGame::StatePanel* state = nullptr;
    FarmGame::RecordPanel* records = nullptr;
    FarmGame::EntryListPanel* entries = nullptr;
    FarmGame::DetailPanel* detail = nullptr;
    FarmGame::InputFormPanel* transfer = nullptr;
    GameObject* recordRows = nullptr;
    GameObject* detailRows = nullptr;
    std::vector<FarmGame::AmountDialog*> dialogs;

private:
    GameObject* Make(const std::string& name, GameObject* parent)
    {
        GameObject* object = GameObject::New(dorvan::NewStringUtf8(name));
        if (parent != nullptr)
            object->GetTransform()->SetParent(parent->GetTransform(), false);
        return object;
    }
    // The object at the path under the parent, made where missing.
    GameObject* At(GameObject* parent, const std::string& path)
    {
        GameObject* at = parent;
        size_t start = 0;
        for (;;)
        {
            const size_t slash = path.find('/', start);
            const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            VornaEngine::Transform* found = at->GetTransform()->Find(dorvan::NewStringUtf8(name));
            at = found != nullptr ? found->GetGameObject() : Make(name, at);
            if (slash == std::string::npos)
                return at;
            start = slash + 1;
        }
    }
    template<class T>
    T* Add(GameObject* object)
    {
        if (manager->FindScriptAssetForClass(T::StaticClass()) == nullptr)
            CreateScriptAssetForClass(T::StaticClass());
        return dorvan::NullCheck(object->AddComponent<T>());
    }
    Kiru::UILabel* LabelAt(GameObject* parent, const std::string& path) { return Add<Kiru::UILabel>(At(parent, path)); }

    void BuildState()
    {
        namespace L = Literals;
        GameObject* root = At(uiRoot, L::kStateRootPath);
        for (const char* path : {L::kStateCloseButton, L::kStateDailyButton, L::kStateMonthlyButton})
            At(root, path);
        GameObject* daily = At(root, L::kStateDailyPage);
        GameObject* monthly = At(root, L::kStateMonthlyPage);
        for (int i = 1; i <= FarmGame::StatePanel::kDays; ++i)
            LabelAt(daily, L::kStateDailyValuePrefix + std::to_string(i));
        for (int i = 1; i <= FarmGame::StatePanel::kMonths; ++i)
            LabelAt(monthly, L::kStateMonthlyValuePrefix + std::to_string(i));
        state = Add<FarmGame::StatePanel>(Make("State Holder", nullptr));
        for (int i = 0; i < FarmGame::StatePanel::kDays; ++i)
        {
            state->DailyBar(i) = Add<Kiru::UIScroller>(At(daily, "Day Bar " + std::to_string(i + 1)));
            state->DateLabel(i) = LabelAt(daily, "Date " + std::to_string(i + 1));
        }
        for (int i = 0; i < FarmGame::StatePanel::kMonths; ++i)
            state->MonthlyBar(i) = Add<Kiru::UIScroller>(At(monthly, "Month Bar " + std::to_string(i + 1)));
        state->yearLabel = LabelAt(monthly, "Year");
        state->Start();
    }
    void BuildRecords()
    {
        namespace L = Literals;
        GameObject* root = At(uiRoot, L::kRecordRootPath);
        for (const char* path : {L::kScreenWindowPath, L::kPreviousButtonPath, L::kNextButtonPath})
            At(root, path);
        LabelAt(root, L::kPageLabelPath);
        LabelAt(root, L::kPageCountLabelPath);
        recordRows = At(root, L::kRowContainerPath);
        for (int i = 0; i < L::kRecordsPerPage; ++i)
        {
            GameObject* row = Make("Row " + std::to_string(i), recordRows);
            GameObject* icon = At(row, L::kRowIconPath);
            Add<Kiru::UITextureWidget>(icon);
            Add<FarmGame::RecordEntryButton>(icon);
            Add<FarmGame::RecordIconMark>(icon);
            for (const char* path : {L::kRowCaptionAPath, L::kRowTextPath, L::kRowCaptionBPath, L::kRowNamePath})
                LabelAt(row, path);
        }
        records = Add<FarmGame::RecordPanel>(Make("Records Holder", nullptr));
        records->Start();
    }
    template<class Row>
    Row* Prototype(const char* name)
    {
        Row* row = Add<Row>(Make(name, uiRoot));
        Kiru::UILabel** labels[] = {&row->label1, &row->label2, &row->label3, &row->label4,
                                    &row->label5, &row->label6, &row->label7, &row->label8};
        for (int i = 0; i < 8; ++i)
            *labels[i] = LabelAt(row->GetGameObject(), "Cell " + std::to_string(i));
        row->GetGameObject()->SetActive(false);
        return row;
    }
    void BuildEntryList()
    {
        namespace L = Literals;
        GameObject* root = At(uiRoot, L::kEntryListRootPath);
        for (const char* path : {L::kEntryTabA, L::kEntryTabB, L::kEntryCloseButton, L::kEntryPreviousA, L::kEntryNextA,
                                 L::kEntryPreviousB, L::kEntryNextB, L::kEntryTabButtonA, L::kEntryTabButtonB})
            At(root, path);
        entries = Add<FarmGame::EntryListPanel>(Make("Entries Holder", nullptr));
        entries->rowPrefabA = Prototype<FarmGame::EntryRow>("Row Prototype A");
        entries->rowPrefabB = Prototype<FarmGame::EntryRowAlt>("Row Prototype B");
        entries->listA = At(root, std::string(L::kEntryTabA) + "/List")->GetTransform();
        entries->listB = At(root, std::string(L::kEntryTabB) + "/List")->GetTransform();
        entries->totalTitleA = LabelAt(root, "Tab A/Totals/Title");
        entries->totalTitleB = LabelAt(root, "Tab B/Totals/Title");
        entries->totalLabelsA = dorvan::NewArrayOf<Kiru::UILabel*>(FarmGame::EntryListPanel::kColumns);
        entries->totalLabelsB = dorvan::NewArrayOf<Kiru::UILabel*>(FarmGame::EntryListPanel::kColumns);
        for (int k = 0; k < FarmGame::EntryListPanel::kColumns; ++k)
        {
            entries->totalLabelsA->Data()[k] = LabelAt(root, "Tab A/Totals/Total " + std::to_string(k + 1));
            entries->totalLabelsB->Data()[k] = LabelAt(root, "Tab B/Totals/Total " + std::to_string(k + 1));
        }
        entries->Start();
    }
    void BuildDetail()
    {
        namespace L = Literals;
        GameObject* root = At(uiRoot, L::kDetailRootPath);
        for (const char* path : {L::kScreenWindowPath, L::kDetailExtraPath, L::kDetailCloseButtonPath})
            At(root, path);
        detailRows = At(root, L::kDetailRowsPath);
        GameObject* dialog = At(uiRoot, L::kAmountDialogPath);
        At(dialog, L::kAmountConfirmPath);
        At(dialog, L::kAmountCancelPath);
        for (int i = 0; i < FarmGame::DetailPanel::kRows; ++i)
        {
            GameObject* row = Make("Holding " + std::to_string(i), detailRows);
            LabelAt(row, L::kDetailValuePath);
            Add<Kiru::UISpriteWidget>(At(row, L::kDetailIconPath));
            LabelAt(row, L::kDetailLimitPath);
            dialogs.push_back(Add<FarmGame::AmountDialog>(At(row, L::kDetailButtonChildPath)));
        }
        detail = Add<FarmGame::DetailPanel>(Make("Detail Holder", nullptr));
        detail->Start();
    }
    void BuildTransfer()
    {
        namespace L = Literals;
        GameObject* root = At(uiRoot, L::kTransferRootPath);
        for (const char* path : {L::kScreenWindowPath, L::kSearchButtonPath, L::kTransferButtonChildPath,
                                 L::kConfirmDialogPath, L::kConfirmButtonPath})
            At(root, path);
        for (const char* path : {L::kSearchInputPath, L::kAmountInputPath, L::kConfirmPasswordPath})
            Add<Kiru::UIInput>(At(root, path));
        for (const char* path : {L::kResultNamePath, L::kResultAccountPath, L::kResultLine3Path, L::kResultLine4Path,
                                 L::kResultExtraPath})
            LabelAt(root, path);
        transfer = Add<FarmGame::InputFormPanel>(Make("Transfer Holder", nullptr));
        transfer->Start();
    }

    GameObject* uiRoot = nullptr;
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
};

HubScene* gHub = nullptr;

// The hub's replies go through the game's screens, as the client calls them; everything else keeps the
// neutral behaviour.
class HubReaders : public GameScreens
{
public:
    void StatePanelOnStateReply(MessageNode* reply) override { m_Game.StatePanelOnStateReply(reply); }
    void RecordPanelSetCount(int32_t count) override { m_Game.RecordPanelSetCount(count); }
    void RecordPanelFillList(MessageNode* reply) override { m_Game.RecordPanelFillList(reply); }
    void EntryListFillFromReply(MessageNode* reply) override { m_Game.EntryListFillFromReply(reply); }
    void DetailPanelFillFromReply(MessageNode* reply) override { m_Game.DetailPanelFillFromReply(reply); }
    void InputFormFillFromReply(MessageNode* reply) override { m_Game.InputFormFillFromReply(reply); }
    // The limits package: the holdings' part (the seed panel's prices are the farm's).
    void LimitsAdd(int32_t detail, int32_t) override { gHub->detail->AddLimit(detail); }

private:
    FarmGame::FarmScreens m_Game;
};

// The hub's lists after a reply: the record and holding rows are the scene's (none added or lost). The
// limits keep every value the limits packages bring.
void CheckHubLists()
{
    if (gHub->recordRows->GetTransform()->GetChildCount() != Literals::kRecordsPerPage)
        std::abort();
    if (gHub->detailRows->GetTransform()->GetChildCount() != FarmGame::DetailPanel::kRows)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::UseManagedCollector(argc, argv);
    fuzz::SilenceEngineReports();
    VornaEngine::RegisterEngineClasses();
    Kiru::RegisterKitClasses();
    FarmGame::RegisterGameClasses();
    RegisterEngineInternalCalls();
    dorvan_start_runtime("DORVAN Root Domain");
    static HubScene hub;
    try
    {
        hub.Start();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        std::fprintf(stderr, "the hub's scene was not built: %s\n", dorvan::ToUtf8(thrown.Get()->GetMessage()).c_str());
        std::abort();
    }
    gHub = &hub;
    // The scene's set-up captured the console for its tests; from here on nothing is kept of it (the
    // capture would hold every line of the run).
    fuzz::SilenceEngineReports();
    GameSchema::SetText(fuzz::GameSchemaText());
    gHubHost = fuzz::NewGameHost(GameSchemaText());
    static dorvan::Handle<PackageHost> hostHandle(gHubHost);
    static HubReaders readers;
    InstallGameScreens(&readers);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    if (size < 1 || size > 1 << 20)
        return -1;
    GameNetClient* client = fuzz::ReceiveGameStream(gHubHost, data, size);
    while (client->QueuedCount() > 0)
    {
        client->Pump();
        CheckHubLists();
    }
    gHub->EndFrame();
    return 0;
}
