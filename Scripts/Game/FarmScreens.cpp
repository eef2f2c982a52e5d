/*
 * Carries the calls of the network layer to the farm's screens. InstallFarmScreens hands one
 * static FarmScreens object to GameNet, whose calls then arrive here as plain numbers, UTF-8
 * strings and message nodes. A handler turns strings into managed ones, finds its panel through a
 * shared instance and passes the values on, with the panel work inside Guarded so that a managed
 * exception is logged and does not reach the caller. State that outlives a panel, such as slot
 * texts, mode and counts, goes into the static fields of GameData. The handlers for a single
 * slot's reply take slot numbers from 1 and convert them to indexes from 0.
 */
#include "Scripts/Game/FarmScreens.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Game/Accounts/LoginPanel.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/Accounts/NewsTicker.h"
#include "Scripts/Game/Accounts/PagedListPanel.h"
#include "Scripts/Game/Accounts/PictureChooser.h"
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/Farm/LevelInfoPanel.h"
#include "Scripts/Game/Farm/MainView.h"
#include "Scripts/Game/Farm/ModePanel.h"
#include "Scripts/Game/Farm/SlotButtons.h"
#include "Scripts/Game/Farm/SlotField.h"
#include "Scripts/Game/Farm/SlotItem.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/RootRefs.h"
#include "Scripts/Game/Screens/DetailPanel.h"
#include "Scripts/Game/Screens/EntryListPanel.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/RecordPanel.h"
#include "Scripts/Game/Screens/StatePanel.h"
#include "Scripts/Game/Screens/TransferPanel.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/State/SharedInstance.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Game/Photos/PhotoPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ConnectionLostPanel.h"
#include "Scripts/Game/State/GameData.h"

namespace FarmGame
{
namespace
{
// A screen's failure ends its handler only: logged as the engine logs an unhandled one.
template<class Call>
void Guarded(Call call)
{
    // Only managed exceptions are caught; any other C++ exception passes through. Nothing is
    // rolled back, so the steps done before the throw keep their effect, and the order of steps
    // inside a guarded call matters. A handler with two guarded calls still runs the second when
    // the first fails.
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
    // The instance is looked up inside the guard, here and in the handlers below, so a panel that
    // has not woken yet ends in the log and not in the caller.
    Guarded([] { dorvan::NullCheck(ConnectionLostPanel::Instance)->Show(); });
}

void FarmScreens::MessagePopupShowText(const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(text)); });
}

void FarmScreens::RequestTooLarge()
{
    // Needs no guard of its own, since MessagePopupShowText has one.
    MessagePopupShowText(Literals::kRequestTooLongText);
}

void FarmScreens::GameDataSetRate(double rate)
{
    Guarded([&] { GameData::SetRate(static_cast<float>(rate)); });
}

void FarmScreens::GameDataFormatTimestamp(const std::string& seconds)
{
    Guarded([&] { GameData::FormatTimestamp(dorvan::NewStringUtf8(seconds)); });
}

// The confirmation holder keeps the value the result message shows.
void FarmScreens::StatusHolderSetValue(double value)
{
    Guarded([&] { dorvan::NullCheck(ConfirmState::Instance)->resultValue = static_cast<float>(value); });
}

void FarmScreens::SlotFieldPlaceItems(const std::map<int32_t, std::string>& slots)
{
    // Keyed by slot number minus 1; the slot field places them once it is built.
    Guarded([&] {
        GameData::EnsureStatics();
        // Set adds or replaces single entries and removes none: a table holding slot 0 that
        // receives slot 3 passes both on. SlotsReset has to run first when a package is meant to
        // replace the whole field.
        for (const auto& [slot, text] : slots)
            GameData::slotTexts->Set(slot, dorvan::NewStringUtf8(text));
        // The lookup comes after the texts are stored, so they stay in GameData even when there is
        // no slot field yet.
        dorvan::NullCheck(SlotField::Instance)->PlaceItemsFromTable(GameData::slotTexts);
    });
}

// The hub and its screens.
void FarmScreens::NoticeSetText(const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(NoticePanel::Instance)->SetText(dorvan::NewStringUtf8(text)); });
}

void FarmScreens::NoticeSetTextAndValue(const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(NoticePanel::Instance)->SetTextAndValue(dorvan::NewStringUtf8(text)); });
}

void FarmScreens::StatePanelOnStateReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(StatePanel::Instance)->OnStateReply(reply); });
}

void FarmScreens::RecordPanelSetCount(int32_t count)
{
    Guarded([&] { dorvan::NullCheck(RecordPanel::Instance)->SetCount(count); });
}

void FarmScreens::RecordPanelFillList(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(RecordPanel::Instance)->FillList(reply); });
}

void FarmScreens::RecordPanelSendEnteredNumber()
{
    Guarded([&] { dorvan::NullCheck(RecordPanel::Instance)->SendEnteredNumber(); });
}

void FarmScreens::EntryListFillFromReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(EntryListPanel::Instance)->FillFromReply(reply); });
}

void FarmScreens::DetailPanelFillFromReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(DetailPanel::Instance)->FillFromReply(reply); });
}

void FarmScreens::LimitsAdd(int32_t detail, int32_t mode)
{
    // Each kind's entry carries the detail panel's limit and the seed panel's price of the next kind.
    Guarded([&] { dorvan::NullCheck(DetailPanel::Instance)->AddLimit(detail); });
    // Guarded apart from the limit, so a missing detail panel does not cost the price list an
    // entry. Prices are appended, so the order of the calls decides their positions.
    Guarded([&] { dorvan::NullCheck(ModePanel::Instance)->prices->Add(mode); });
}

void FarmScreens::InputFormFillFromReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(InputFormPanel::Instance)->FillFromReply(reply); });
}

// --- Accounts

void FarmScreens::WaitingIndicatorShow()
{
    Guarded([] { dorvan::NullCheck(WaitingIndicator::Instance)->Show(); });
}

void FarmScreens::WaitingIndicatorHide()
{
    Guarded([] { dorvan::NullCheck(WaitingIndicator::Instance)->Hide(); });
}

void FarmScreens::WaitingMaskHide()
{
    // A successful login: the mask over the game goes, and the hub's buttons are the player's from now on.
    Guarded([] { dorvan::NullCheck(WaitingMask::Instance)->Hide(); });
    // A second guard, so the buttons are shown even when hiding the mask fails.
    Guarded([] { dorvan::NullCheck(NoticePanel::Instance)->ShowButtons(); });
}

void FarmScreens::PagedListSetPageCount(int32_t pages)
{
    Guarded([&] { dorvan::NullCheck(PagedListPanel::Instance)->SetPageCount(pages); });
}

void FarmScreens::PagedListFillRows(GameNet::MessageNode* reply, int32_t limit)
{
    Guarded([&] { dorvan::NullCheck(PagedListPanel::Instance)->FillRows(reply, limit); });
}

void FarmScreens::PagedListRequestCurrentPage()
{
    Guarded([] { dorvan::NullCheck(PagedListPanel::Instance)->Refresh(); });
}

void FarmScreens::SmsVerifyRequestCode(const std::string& phone)
{
    Guarded([&] { dorvan::NullCheck(SmsVerifyPanel::Instance)->RequestCode(dorvan::NewStringUtf8(phone)); });
}

void FarmScreens::UserInfoSetLine(int32_t line, const std::string& text)
{
    Guarded([&] {
        // The panel is looked up before the line number is tested, so a missing panel is logged
        // even for a number that the switch ignores.
        UserInfoPanel* panel = dorvan::NullCheck(UserInfoPanel::Instance);
        dorvan::String* value = dorvan::NewStringUtf8(text);
        switch (line)
        {
        case 1: panel->SetLine1(value); break;
        case 2: panel->SetLine2(value); break;
        case 3: panel->SetLine3(value); break;
        case 4: panel->SetLine4(value); break;
        case 5: panel->SetLine5(value); break;
        case 6: panel->SetLine6(value); break;
        case 7: panel->SetLine7(value); break;
        // Lines outside 1 to 7 are dropped without a log entry.
        default: break;
        }
    });
}

void FarmScreens::UserInfoSetMaskedValue(const std::string& password)
{
    Guarded([&] { dorvan::NullCheck(UserInfoPanel::Instance)->SetMaskedValue(dorvan::NewStringUtf8(password)); });
}

void FarmScreens::StoreAccount(const std::string& account)
{
    Guarded([&] { RememberCredential(Literals::kAccountKey, account); });
}

void FarmScreens::StoreCredential(const std::string& password)
{
    Guarded([&] { RememberCredential(Literals::kPasswordKey, password); });
}

void FarmScreens::TextQueueAddRepeated(const std::string& text, int32_t count)
{
    Guarded([&] { dorvan::NullCheck(NewsTicker::Instance)->AddMessage(dorvan::NewStringUtf8(text), count); });
}

// --- The farm field, its modes and lists, the second view and the item list

void FarmScreens::GameDataSetVisit(bool flag)
{
    // The static fields are set up before the write, as in the other handlers that touch them. The
    // flag lands in requestBlocked: true blocks, false lifts the block.
    GameData::EnsureStatics();
    GameData::requestBlocked = flag;
}

void FarmScreens::MainViewAddEntry(int32_t entry)
{
    // An entry without a picture arrives as an empty name and does not raise an exception, unlike
    // in ProfileAddEntry.
    Guarded([&] { SharedInstance<MainView>::get_Instance()->AddEntry(dorvan::NewStringUtf8(EntryName(entry))); });
}

void FarmScreens::MainViewShowFarm(const std::string& name, const std::string& value)
{
    // Switches from the home screen to the second view. The paged list and the root child are put
    // away first, then the mode changes, then the board is reset and shown. A failure stops the
    // sequence where it is: with no board, the list is already hidden and the mode is already that
    // of the second view.
    Guarded([&] {
        GameData::EnsureStatics();
        MainView* view = SharedInstance<MainView>::get_Instance();
        dorvan::NullCheck(PagedListPanel::Instance)->Hide();
        dorvan::NullCheck(dorvan::NullCheck(RootRefs::Instance)->rootChild)->SetActive(false);
        GameData::mode = GameData::kModeSecondView;
        dorvan::NullCheck(view->board)->ResetSlotsAlt();
        view->ShowSlotField(nullptr);
        view->SetInfoText(dorvan::NewStringUtf8(name));
        MainView::SetStatusText(dorvan::NewStringUtf8(value));
        // Clears the icons of the farm shown before. ShowIcon never hides one, so
        // MainViewShowIcons must come after this handler; called earlier, its icons would be
        // switched off again here.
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
        // A fresh table for each call, so the second view's texts never mix with the home field's
        // texts in GameData.
        auto* table = dorvan::Dictionary<int32_t, dorvan::String*>::New();
        for (const auto& [slot, text] : items)
            table->Set(slot, dorvan::NewStringUtf8(text));
        SharedInstance<MainView>::get_Instance()->PlaceItems(table);
    });
}

void FarmScreens::MainViewShowIcons(int32_t count1, int32_t count2, int32_t count3, int32_t count4)
{
    // The counts are stored outside the guard and before the panel is looked up, so they are kept
    // even when the tool panel is missing.
    GameData::EnsureStatics();
    GameData::statusCount1 = count1;
    GameData::statusCount2 = count2;
    GameData::statusCount3 = count3;
    GameData::statusCount4 = count4;
    Guarded([&] {
        ToolPanel* tools = dorvan::NullCheck(ToolPanel::Instance);
        // The ascending order decides the level, because each positive count overwrites it: counts
        // 0, 4, 0, 1 show icons 2 and 4 and leave the level at 4.
        tools->ShowIcon1(count1);
        tools->ShowIcon2(count2);
        tools->ShowIcon3(count3);
        tools->ShowIcon4(count4);
    });
}

namespace
{
// Returns null for a missing chooser, a missing list or an index out of range; with 5 pictures,
// entry 4 is the last valid one. EntryName calls this without a guard, so it reports a missing
// picture by null and not by an exception.
VornaEngine::Texture* AvatarPicture(int32_t entry)
{
    PictureChooser* chooser = PictureChooser::Instance;
    if (chooser == nullptr || chooser->pictures == nullptr || entry < 0 || entry >= chooser->pictures->Count())
        return nullptr;
    return chooser->pictures->Get(entry);
}
}  // namespace

// Gives 0 until the chooser and its list exist, so a caller looping over the entries simply does
// nothing.
int32_t FarmScreens::EntryCount()
{
    PictureChooser* chooser = PictureChooser::Instance;
    return chooser != nullptr && chooser->pictures != nullptr ? chooser->pictures->Count() : 0;
}

std::string FarmScreens::EntryName(int32_t entry)
{
    VornaEngine::Texture* picture = AvatarPicture(entry);
    return picture != nullptr ? dorvan::ToUtf8(picture->GetName()) : std::string();
}

void FarmScreens::ProfileAddEntry(int32_t entry)
{
    Guarded([&] {
        // Checked before either panel is touched, so neither receives a null picture. If only the
        // user info panel is missing, the notice panel has already taken the entry.
        VornaEngine::Texture* picture = dorvan::NullCheck(AvatarPicture(entry));
        dorvan::NullCheck(NoticePanel::Instance)->AddEntry(picture);
        dorvan::NullCheck(UserInfoPanel::Instance)->AddEntry(picture);
    });
}

namespace
{
// Converts the reply's slot number to the field's index: 1 becomes 0 and 20 becomes 19. Call it
// inside Guarded, because the field may not exist yet.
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
        // The item's flags and its info text are dealt with before ResetSlot runs for the slot,
        // and the buttons are set up again last. Info is optional and is skipped when null.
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
        // Indexed by the item's own slotNumber, not by slot - 1. That number comes from the
        // object's name in Start, so the item must have started before the reply arrives.
        ItemData* data = (*holder->items)[static_cast<size_t>(item->slotNumber)];
        if (data != nullptr)
            data->activeFlag = 1;
        // Raised even when the slot has no data object, so the refresher is told of the reply in
        // either case.
        holder->dirty = 1;
        dorvan::NullCheck(SlotButtons::Instance)->Init(field);
    });
}

void FarmScreens::SlotButtonReset(int32_t slot)
{
    Guarded([&] {
        SlotField* field = dorvan::NullCheck(SlotField::Instance);
        SlotItem* item = ReplySlotItem(slot);
        // Despite the handler's name the button gets the occupied sprite, not the empty one. If
        // the slot has no button the handler ends here, and neither the mark nor the dirty flag is
        // set.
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
        // A text that is no number ends the handler here: the old amount stays, the action flag is
        // not set and the information window stays as it is.
        item->SetAmount(dorvan::NewStringUtf8(defaultText));
        item->SetFlag();
        dorvan::NullCheck(dorvan::NullCheck(LevelInfoPanel::Instance)->infoWindow)->SetActive(false);
        dorvan::NullCheck(SlotButtons::Instance)->Init(field);
    });
}

void FarmScreens::SlotsReset()
{
    Guarded([&] {
        // The slot texts of the last field package are replaced by this one's.
        GameData::EnsureStatics();
        // Needed because SlotFieldPlaceItems only adds and replaces: without it, a slot absent
        // from the new package would keep its old text and be placed again.
        GameData::slotTexts->Clear();
        // Goes through the refresher's own Instance, not through the field's refresher pointer. If
        // it is missing, the handler ends here and the touches are not bound either, but the texts
        // are already cleared.
        dorvan::NullCheck(SlotRefresher::Instance)->ResetSlots();
        // The whole field's package binds the home slots' normal touches (as each command reply does):
        // the package binds only the slots it places, so a field with no item would take no touch at all.
        if (SlotButtons::Instance != nullptr && SlotField::Instance != nullptr)
            SlotButtons::Instance->Init(SlotField::Instance);
    });
}

void FarmScreens::SlotItemAddKind(int32_t kind)
{
    // Duplicates are wanted: two slots growing kind 3 add two entries, and ComputeBonus waits for
    // a number of entries, not of different kinds.
    Guarded([&] { dorvan::NullCheck(dorvan::NullCheck(SlotItem::Instance)->kindList)->Add(kind); });
}

void FarmScreens::SlotFieldUpdateSlot(int32_t kind, const std::string& text, int32_t id, int32_t count)
{
    // The last two arguments change their names on the way: id is UpdateSlot's slot number and
    // count is its growth state.
    Guarded([&] { SlotField::UpdateSlot(kind, dorvan::NewStringUtf8(text), id, count); });
}

void FarmScreens::SlotFieldSpawnItem(int32_t index, const std::string& text)
{
    // The index is passed on as it is, without the subtraction that the single-slot reply handlers
    // make.
    Guarded([&] { dorvan::NullCheck(SlotField::Instance)->SpawnItem(index, dorvan::NewStringUtf8(text)); });
}

void FarmScreens::ModeShow(const std::string& first, const std::string& second, int32_t mode)
{
    // Three separate guards: a first text that is no number does not keep the rate or the mode
    // from being set. SetValue stores the rate only and does not recompute the product.
    Guarded([&] { SlotField::UpdateAll(ParseFloatText(dorvan::NewStringUtf8(first))); });
    Guarded([&] { dorvan::NullCheck(SlotItem::Instance)->SetValue(ParseFloatText(dorvan::NewStringUtf8(second))); });
    Guarded([&] {
        dorvan::NullCheck(ModePanel::Instance)->ShowMode(mode);
        // The mode number is also the number of unlocked kinds. It is written after ShowMode, so
        // it keeps its old value if the panel fails.
        dorvan::NullCheck(SlotField::Instance)->unlockedKinds = mode;
    });
}

void FarmScreens::ModeAddEntry(int32_t number, double value)
{
    Guarded([&] {
        SlotItem* shared = dorvan::NullCheck(SlotItem::Instance);
        // Both lists grow by one per call, but ComputeBonus finds a value by kind number minus 1,
        // not by the matching position. The entries therefore have to arrive as 1, 2, 3 and so on:
        // after (1, 0.5), (2, 0.8), (3, 1.2), a smallest kind of 2 gives 0.8.
        shared->bonusKinds->Add(static_cast<float>(number));
        shared->bonusValues->Add(static_cast<float>(value));
    });
}

void FarmScreens::ItemListAddItem(int32_t kind, const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(ItemListPanel::Instance)->AddItem(kind, dorvan::NewStringUtf8(text)); });
}

void FarmScreens::ActionPanelOnReply(int32_t first, int32_t second)
{
    Guarded([&] { SharedInstance<ActionPanel>::get_Instance()->OnReply(first, second); });
}

void FarmScreens::PhotoPanelFillFromReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(PhotoPanel::Instance)->FillFromReply(reply); });
}

void InstallFarmScreens()
{
    // Static because GameNet is given its address, so the object has to outlive this call.
    static FarmScreens screens;
    static bool installed = false;
    if (installed)
        return;
    // Set before the installing calls, so a repeated call returns at once and the hooks are
    // installed a single time.
    installed = true;
    GameNet::InstallGameScreens(&screens);
    // Stores the function's address without calling it; the shared main view is not set up by this
    // line.
    RootRefs::s_MainViewInit = &MainView::InitShared;
    InstallScreenHooks();
}
}  // namespace FarmGame
