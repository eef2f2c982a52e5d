#pragma once

// The game's screens and data holders as the network client drives them. The screens live in the
// game's own code, which installs its implementation at start-up (InstallGameScreens); until then the
// neutral implementation does nothing. Every call runs on the main thread. Trees passed in are valid
// for the call only; texts are UTF-8. An implementation holds managed objects only through handles.

#include <cstdint>
#include <map>
#include <string>

namespace GameNet
{
class MessageNode;

class GameScreens
{
public:
    virtual ~GameScreens() = default;

    // Waiting indicator, waiting mask, reconnect panel, message popup.
    virtual void WaitingIndicatorShow() {}
    virtual void WaitingIndicatorHide() {}
    virtual void WaitingMaskHide() {}
    virtual void ReconnectPanelShow() {}
    virtual void MessagePopupShowText(const std::string&) {}
    // A request was too long for a frame and was not sent (the texts the player typed made it so).
    virtual void RequestTooLarge() {}

    // Panels filled from replies.
    virtual void PagedListSetPageCount(int32_t) {}
    virtual void PagedListFillRows(MessageNode*, int32_t /*storedValue*/) {}
    virtual void PagedListRequestCurrentPage() {}
    virtual void RecordPanelSetCount(int32_t) {}
    virtual void RecordPanelFillList(MessageNode*) {}
    virtual void RecordPanelSendEnteredNumber() {}
    virtual void InputFormFillFromReply(MessageNode*) {}
    virtual void EntryListFillFromReply(MessageNode*) {}
    virtual void PhotoPanelFillFromReply(MessageNode*) {}
    virtual void DetailPanelFillFromReply(MessageNode*) {}
    virtual void SmsVerifyRequestCode(const std::string&) {}

    // The game's entry catalogue: entries are found by their names.
    virtual int32_t EntryCount() { return 0; }
    virtual std::string EntryName(int32_t) { return {}; }

    // The farm view.
    virtual void GameDataSetVisit(bool) {}
    virtual void MainViewAddEntry(int32_t /*entry*/) {}
    virtual void MainViewShowFarm(const std::string& /*name*/, const std::string& /*value*/) {}
    virtual void MainViewSetSlotState(int32_t /*kind*/, const std::string&, int32_t /*id*/, int32_t /*count*/) {}
    virtual void MainViewPlaceItems(const std::map<int32_t, std::string>&) {}
    virtual void MainViewShowIcons(int32_t, int32_t, int32_t, int32_t) {}

    // Replies to the command request, by the pending action (slot counted from 1).
    virtual void SlotPlanted(int32_t /*slot*/) {}
    virtual void SlotHarvested(int32_t /*slot*/) {}
    virtual void SlotButtonReset(int32_t /*slot*/) {}
    virtual void SlotAmountReset(int32_t /*slot*/, const std::string& /*defaultText*/) {}

    // The user information and profile.
    virtual void UserInfoSetLine(int32_t /*line 1-7*/, const std::string&) {}
    virtual void UserInfoSetMaskedValue(const std::string&) {}
    virtual void NoticeSetText(const std::string&) {}
    virtual void NoticeSetTextAndValue(const std::string&) {}
    virtual void GameDataSetRate(double) {}
    virtual void ProfileAddEntry(int32_t /*entry*/) {}
    virtual void StoreAccount(const std::string&) {}
    // The platform's secure credential store; never the player preferences.
    virtual void StoreCredential(const std::string&) {}
    virtual void StatusHolderSetFlag(bool) {}
    virtual void StatusHolderSetValue(double) {}
    virtual void GameDataFormatTimestamp(const std::string&) {}

    // Server packages.
    virtual void TextQueueAddRepeated(const std::string&, int32_t) {}
    virtual void SlotsReset() {}
    virtual void SlotFieldUpdateSlot(int32_t /*kind*/, const std::string&, int32_t /*id*/, int32_t /*count*/) {}
    virtual void SlotItemAddKind(int32_t) {}
    virtual void SlotFieldPlaceItems(const std::map<int32_t, std::string>&) {}
    virtual void SlotFieldSpawnItem(int32_t /*index*/, const std::string&) {}
    virtual void ModeShow(const std::string& /*first*/, const std::string& /*second*/, int32_t /*mode*/) {}
    virtual void ModeAddEntry(int32_t /*number*/, double /*value*/) {}
    virtual void ItemListAddItem(int32_t, const std::string&) {}
    virtual void LimitsAdd(int32_t /*detail*/, int32_t /*mode*/) {}
    virtual void ActionPanelOnReply(int32_t, int32_t) {}
    virtual void StatePanelOnStateReply(MessageNode*) {}
};

// The installed screens, or the neutral ones.
GameScreens& Screens();
// Installs the screens (null puts the neutral ones back) and answers what was installed before; the
// screens must outlive their installation.
GameScreens* InstallGameScreens(GameScreens* screens);
}  // namespace GameNet
