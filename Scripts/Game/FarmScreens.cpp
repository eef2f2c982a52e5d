#include "Scripts/Game/FarmScreens.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Game/Farm/LevelInfoPanel.h"
#include "Scripts/Game/Farm/MainView.h"
#include "Scripts/Game/Farm/ModePanel.h"
#include "Scripts/Game/Farm/SlotButtons.h"
#include "Scripts/Game/Farm/SlotField.h"
#include "Scripts/Game/Farm/SlotItem.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/EntryScreen.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/State/SharedInstance.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/StartupComponents.h"
#include "Scripts/Game/State/GameData.h"

namespace FarmGame
{
namespace
{
// A screen's failure ends its handler only: logged as the engine logs an unhandled one.
template<class Call>
void Guarded(Call call)
{
    try
    {
        call();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        VornaEngine::Debug::LogException(thrown.Get());
    }
}
}  // namespace

void FarmScreens::ReconnectPanelShow()
{
    Guarded([] { dorvan::NullCheck(ConnectionLostPanel::Instance)->Show(); });
}

void FarmScreens::MessagePopupShowText(const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(text)); });
}

void FarmScreens::GameDataSetRate(double rate)
{
    Guarded([&] { GameData::SetRate(static_cast<float>(rate)); });
}

void FarmScreens::GameDataFormatTimestamp(const std::string& seconds)
{
    Guarded([&] { GameData::FormatTimestamp(dorvan::NewStringUtf8(seconds)); });
}

void FarmScreens::SlotFieldPlaceItems(const std::map<int32_t, std::string>& slots)
{
    // Keyed by slot number minus 1; the slot field places them once it is built.
    Guarded([&] {
        GameData::EnsureStatics();
        for (const auto& [slot, text] : slots)
            GameData::slotTexts->Set(slot, dorvan::NewStringUtf8(text));
        dorvan::NullCheck(SlotField::Instance)->PlaceItemsFromTable(GameData::slotTexts);
    });
}

// --- The farm field, its modes and lists, the second view and the item list

void FarmScreens::PackageBegins(const std::string& name)
{
    // A package's list replaces what the last one of its name filled.
    Guarded([&] {
        if (name == "mode")
        {
            SlotItem* shared = dorvan::NullCheck(SlotItem::Instance);
            shared->bonusValues->Clear();
            shared->bonusKinds->Clear();
        }
        else if (name == "limits")
            dorvan::NullCheck(ModePanel::Instance)->prices->Clear();
        else if (name == "items")
            dorvan::NullCheck(ItemListPanel::Instance)->BeginItems();
    });
}

void FarmScreens::GameDataSetVisit(bool flag)
{
    GameData::EnsureStatics();
    GameData::requestBlocked = flag;
}

void FarmScreens::MainViewAddEntry(int32_t entry)
{
    Guarded([&] { SharedInstance<MainView>::get_Instance()->AddEntry(dorvan::NewStringUtf8(EntryName(entry))); });
}

void FarmScreens::MainViewShowFarm(const std::string& name, const std::string& value)
{
    Guarded([&] {
        GameData::EnsureStatics();
        MainView* view = SharedInstance<MainView>::get_Instance();
        dorvan::NullCheck(dorvan::NullCheck(RootRefs::Instance)->rootChild)->SetActive(false);
        GameData::mode = GameData::kModeSecondView;
        dorvan::NullCheck(view->board)->ResetSlotsAlt();
        view->ShowSlotField(nullptr);
        view->SetInfoText(dorvan::NewStringUtf8(name));
        MainView::SetStatusText(dorvan::NewStringUtf8(value));
        dorvan::NullCheck(ToolPanel::Instance)->HideAll();
    });
}

void FarmScreens::MainViewSetSlotState(int32_t kind, const std::string& text, int32_t id, int32_t count)
{
    Guarded([&] { MainView::SetSlotState(kind, dorvan::NewStringUtf8(text), id, count); });
}

void FarmScreens::MainViewPlaceItems(const std::map<int32_t, std::string>& items)
{
    Guarded([&] {
        auto* table = dorvan::Dictionary<int32_t, dorvan::String*>::New();
        for (const auto& [slot, text] : items)
            table->Set(slot, dorvan::NewStringUtf8(text));
        SharedInstance<MainView>::get_Instance()->PlaceItems(table);
    });
}

void FarmScreens::MainViewShowIcons(int32_t count1, int32_t count2, int32_t count3, int32_t count4)
{
    GameData::EnsureStatics();
    GameData::statusCount1 = count1;
    GameData::statusCount2 = count2;
    GameData::statusCount3 = count3;
    GameData::statusCount4 = count4;
    Guarded([&] {
        ToolPanel* tools = dorvan::NullCheck(ToolPanel::Instance);
        tools->ShowIcon1(count1);
        tools->ShowIcon2(count2);
        tools->ShowIcon3(count3);
        tools->ShowIcon4(count4);
    });
}

namespace
{
SlotItem* ReplySlotItem(int32_t slot)
{
    return dorvan::NullCheck(SlotField::Instance)->ItemAt(slot - 1);
}
}  // namespace

void FarmScreens::SlotPlanted(int32_t slot)
{
    Guarded([&] {
        SlotField* field = dorvan::NullCheck(SlotField::Instance);
        SlotItem* item = ReplySlotItem(slot);
        item->SetDone();
        if (item->info != nullptr)
            GameData::AppendText(item->info);
        item->SetFlag();
        field->ResetSlot(slot - 1);
        dorvan::NullCheck(SlotButtons::Instance)->Init(field);
    });
}

void FarmScreens::SlotHarvested(int32_t slot)
{
    Guarded([&] {
        SlotField* field = dorvan::NullCheck(SlotField::Instance);
        SlotItem* item = ReplySlotItem(slot);
        SlotRefresher* holder = dorvan::NullCheck(field->refresher);
        ItemData* data = (*holder->items)[static_cast<size_t>(item->slotNumber)];
        if (data != nullptr)
            data->activeFlag = 1;
        holder->dirty = 1;
        dorvan::NullCheck(SlotButtons::Instance)->Init(field);
    });
}

void FarmScreens::SlotButtonReset(int32_t slot)
{
    Guarded([&] {
        SlotField* field = dorvan::NullCheck(SlotField::Instance);
        SlotItem* item = ReplySlotItem(slot);
        dorvan::NullCheck(item->GetGameObject()->GetComponent<Kiru::UIButton>())
            ->SetNormalSprite(dorvan::NewStringUtf8(Literals::kOccupiedSlotSprite));
        item->marked = true;
        dorvan::NullCheck(field->refresher)->dirty = 1;
        dorvan::NullCheck(SlotButtons::Instance)->Init(field);
    });
}

void FarmScreens::SlotAmountReset(int32_t slot, const std::string& defaultText)
{
    Guarded([&] {
        SlotField* field = dorvan::NullCheck(SlotField::Instance);
        SlotItem* item = ReplySlotItem(slot);
        item->SetAmount(dorvan::NewStringUtf8(defaultText));
        item->SetFlag();
        dorvan::NullCheck(dorvan::NullCheck(LevelInfoPanel::Instance)->infoWindow)->SetActive(false);
        dorvan::NullCheck(SlotButtons::Instance)->Init(field);
    });
}

void FarmScreens::SlotsReset()
{
    for (int32_t& kind : m_SlotKinds)
        kind = 0;
    m_PendingKind = -1;
    Guarded([&] {
        // The slot texts of the last field package are replaced by this one's.
        GameData::EnsureStatics();
        GameData::slotTexts->Clear();
        if (SlotItem::Instance != nullptr)
            SlotItem::Instance->kindList->Clear();
        dorvan::NullCheck(SlotRefresher::Instance)->ResetSlots();
    });
}

void FarmScreens::SlotItemAddKind(int32_t kind)
{
    m_PendingKind = kind;
}

void FarmScreens::SlotFieldUpdateSlot(int32_t kind, const std::string& text, int32_t id, int32_t count)
{
    const int32_t pending = m_PendingKind;
    m_PendingKind = -1;
    Guarded([&] {
        if (pending >= 0 && id >= 1 && id <= Literals::kSlotCount)
        {
            m_SlotKinds[id - 1] = pending;
            SlotItem* shared = dorvan::NullCheck(SlotItem::Instance);
            shared->kindList->Clear();
            for (int32_t slotKind : m_SlotKinds)
                if (slotKind != 0)
                    shared->kindList->Add(slotKind);
        }
        SlotField::UpdateSlot(kind, dorvan::NewStringUtf8(text), id, count);
    });
}

void FarmScreens::SlotFieldSpawnItem(int32_t index, const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(SlotField::Instance)->SpawnItem(index, dorvan::NewStringUtf8(text)); });
}

void FarmScreens::ModeShow(const std::string& first, const std::string& second, int32_t mode)
{
    Guarded([&] { SlotField::UpdateAll(ParseFloatText(dorvan::NewStringUtf8(first))); });
    Guarded([&] { dorvan::NullCheck(SlotItem::Instance)->SetValue(ParseFloatText(dorvan::NewStringUtf8(second))); });
    Guarded([&] {
        dorvan::NullCheck(ModePanel::Instance)->ShowMode(mode);
        dorvan::NullCheck(SlotField::Instance)->unlockedKinds = mode;
    });
}

void FarmScreens::ModeAddEntry(int32_t number, double value)
{
    Guarded([&] {
        SlotItem* shared = dorvan::NullCheck(SlotItem::Instance);
        shared->bonusKinds->Add(static_cast<float>(number));
        shared->bonusValues->Add(static_cast<float>(value));
    });
}

void FarmScreens::ItemListAddItem(int32_t kind, const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(ItemListPanel::Instance)->AddItem(kind, dorvan::NewStringUtf8(text)); });
}

void FarmScreens::LimitsAdd(int32_t, int32_t mode)
{
    // The seed panel's price of the next kind.
    Guarded([&] { dorvan::NullCheck(ModePanel::Instance)->prices->Add(mode); });
}

void FarmScreens::ActionPanelOnReply(int32_t first, int32_t second)
{
    Guarded([&] { SharedInstance<ActionPanel>::get_Instance()->OnReply(first, second); });
}

void InstallFarmScreens()
{
    static FarmScreens screens;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    GameNet::InstallGameScreens(&screens);
    RootRefs::s_MainViewInit = &MainView::InitShared;
}
}  // namespace FarmGame
