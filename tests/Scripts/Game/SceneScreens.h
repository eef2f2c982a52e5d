#pragma once

// The game's screens limited to what one suite's scene builds. A live server pushes every package after a
// login (user information, hub state, limits, the field); a suite that builds only the accounts' screens or
// only the field passes the other screens' calls by, where the game's screens would report each missing
// screen. The calls a scene does build go to the game's screens unchanged.

#include "Scripts/Game/Farm/ModePanel.h"
#include "Scripts/Game/FarmScreens.h"

#include "Platform/Dorvan/Exceptions.h"

#include <map>
#include <string>

namespace gametest
{
// The hub's data screens that neither the accounts' nor the field's scene builds.
template<class Base>
class WithoutHubData : public Base
{
public:
    void StatePanelOnStateReply(GameNet::MessageNode*) override {}
    void EntryListFillFromReply(GameNet::MessageNode*) override {}
    void DetailPanelFillFromReply(GameNet::MessageNode*) override {}
    void InputFormFillFromReply(GameNet::MessageNode*) override {}
};

// The login, hub and record screens without the field.
class AccountSceneScreens : public WithoutHubData<FarmGame::FarmScreens>
{
public:
    void LimitsAdd(int32_t, int32_t) override {}
    void SlotFieldPlaceItems(const std::map<int32_t, std::string>&) override {}
    void GameDataSetVisit(bool) override {}
    void MainViewAddEntry(int32_t) override {}
    void MainViewShowFarm(const std::string&, const std::string&) override {}
    void MainViewSetSlotState(int32_t, const std::string&, int32_t, int32_t) override {}
    void MainViewPlaceItems(const std::map<int32_t, std::string>&) override {}
    void MainViewShowIcons(int32_t, int32_t, int32_t, int32_t) override {}
    void SlotPlanted(int32_t) override {}
    void SlotHarvested(int32_t) override {}
    void SlotButtonReset(int32_t) override {}
    void SlotAmountReset(int32_t, const std::string&) override {}
    void SlotsReset() override {}
    void SlotFieldUpdateSlot(int32_t, const std::string&, int32_t, int32_t) override {}
    void SlotItemAddKind(int32_t) override {}
    void SlotFieldSpawnItem(int32_t, const std::string&) override {}
    void ModeShow(const std::string&, const std::string&, int32_t) override {}
    void ModeAddEntry(int32_t, double) override {}
    void ItemListAddItem(int32_t, const std::string&) override {}
    void ActionPanelOnReply(int32_t, int32_t) override {}
};

// The field, its panels and the message popup without the accounts' and hub's screens.
class FieldSceneScreens : public WithoutHubData<FarmGame::FarmScreens>
{
public:
    // Only the seed panel's price half of each kind's limits: the detail panel is the hub's.
    void LimitsAdd(int32_t, int32_t mode) override { dorvan::NullCheck(FarmGame::ModePanel::Instance)->prices->Add(mode); }
    void NoticeSetText(const std::string&) override {}
    void NoticeSetTextAndValue(const std::string&) override {}
    // The field's scene has no ticker for the server's news.
    void TextQueueAddRepeated(const std::string&, int32_t) override {}
    void RecordPanelSetCount(int32_t) override {}
    void RecordPanelFillList(GameNet::MessageNode*) override {}
    void RecordPanelSendEnteredNumber() override {}
    void WaitingIndicatorShow() override {}
    void WaitingIndicatorHide() override {}
    void WaitingMaskHide() override {}
    void UserInfoSetLine(int32_t, const std::string&) override {}
    void UserInfoSetMaskedValue(const std::string&) override {}
    void StoreAccount(const std::string&) override {}
    void StoreCredential(const std::string&) override {}
    void ProfileAddEntry(int32_t) override {}
};
}  // namespace gametest
