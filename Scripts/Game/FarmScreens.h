#pragma once

// The game's screens as the network client calls them: what exists of the game so far answers; the rest
// keeps the neutral behaviour until its screen is built. Every call runs on the main thread; a missing
// screen in the scene is reported and the frame goes on.

#include "Scripts/Network/Client/GameScreens.h"

namespace FarmGame
{
class FarmScreens : public GameNet::GameScreens
{
public:
    void ReconnectPanelShow() override;
    void MessagePopupShowText(const std::string& text) override;
    void RequestTooLarge() override;
    void GameDataSetRate(double rate) override;
    void GameDataFormatTimestamp(const std::string& seconds) override;
    void StatusHolderSetValue(double value) override;
    void SlotFieldPlaceItems(const std::map<int32_t, std::string>& slots) override;
    // The record reply opens the photo screen.
    void PhotoPanelFillFromReply(GameNet::MessageNode* reply) override;

    // The hub and its screens.
    void NoticeSetText(const std::string& text) override;
    void NoticeSetTextAndValue(const std::string& text) override;
    void StatePanelOnStateReply(GameNet::MessageNode* reply) override;
    void RecordPanelSetCount(int32_t count) override;
    void RecordPanelFillList(GameNet::MessageNode* reply) override;
    void RecordPanelSendEnteredNumber() override;
    void EntryListFillFromReply(GameNet::MessageNode* reply) override;
    void DetailPanelFillFromReply(GameNet::MessageNode* reply) override;
    void LimitsAdd(int32_t detail, int32_t mode) override;
    void InputFormFillFromReply(GameNet::MessageNode* reply) override;
    // Accounts: login, waiting indicator, verification, user info, paged list, ticker, avatars.
    void WaitingIndicatorShow() override;
    void WaitingIndicatorHide() override;
    void WaitingMaskHide() override;
    void PagedListSetPageCount(int32_t pages) override;
    void PagedListFillRows(GameNet::MessageNode* reply, int32_t limit) override;
    void PagedListRequestCurrentPage() override;
    void SmsVerifyRequestCode(const std::string& phone) override;
    void UserInfoSetLine(int32_t line, const std::string& text) override;
    void UserInfoSetMaskedValue(const std::string& password) override;
    void StoreAccount(const std::string& account) override;
    void StoreCredential(const std::string& password) override;
    void TextQueueAddRepeated(const std::string& text, int32_t count) override;
    // The avatars are the picture chooser's pictures, named by their decimal numbers.
    int32_t EntryCount() override;
    std::string EntryName(int32_t entry) override;
    void ProfileAddEntry(int32_t entry) override;
    // The farm field, its modes and lists, the second view and the item list.
    void GameDataSetVisit(bool flag) override;
    void MainViewAddEntry(int32_t entry) override;
    void MainViewShowFarm(const std::string& name, const std::string& value) override;
    void MainViewSetSlotState(int32_t kind, const std::string& text, int32_t id, int32_t count) override;
    void MainViewPlaceItems(const std::map<int32_t, std::string>& items) override;
    void MainViewShowIcons(int32_t count1, int32_t count2, int32_t count3, int32_t count4) override;
    void SlotPlanted(int32_t slot) override;
    void SlotHarvested(int32_t slot) override;
    void SlotButtonReset(int32_t slot) override;
    void SlotAmountReset(int32_t slot, const std::string& defaultText) override;
    void SlotsReset() override;
    void SlotFieldUpdateSlot(int32_t kind, const std::string& text, int32_t id, int32_t count) override;
    void SlotItemAddKind(int32_t kind) override;
    void SlotFieldSpawnItem(int32_t index, const std::string& text) override;
    void ModeShow(const std::string& first, const std::string& second, int32_t mode) override;
    void ModeAddEntry(int32_t number, double value) override;
    void ItemListAddItem(int32_t kind, const std::string& text) override;
    void ActionPanelOnReply(int32_t first, int32_t second) override;
};
}  // namespace FarmGame
