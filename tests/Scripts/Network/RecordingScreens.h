/*
 * Implements GameScreens without any display, so a test can check what the network client asked of
 * the screens. The overrides format their arguments into a line and hand it to Record, which
 * appends it under a mutex. Calls copies the list under the same mutex, and Has and Count search
 * such a copy, so a test may look while calls still arrive from another thread. EntryCount and
 * EntryName differ: they answer from the entries list and leave no line.
 */
#pragma once

// The game's screens as the network client's tests see them: every call is recorded as a line
// "Operation(arguments)", and the entry catalogue holds the names a test gives it.

#include "Scripts/Network/Client/GameScreens.h"
#include "Scripts/Network/Wire/MessageNode.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace nettest
{
class RecordingScreens : public GameNet::GameScreens
{
public:
    // Read by EntryCount and EntryName without the mutex, so fill it before the client can ask for
    // entries.
    std::vector<std::string> entries;

    // Returns a copy in the order of recording, which stays valid while further calls are added.
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }
    // Matches the whole line, arguments included, as in "SlotPlanted(3)".
    bool Has(const std::string& call) const
    {
        // The copy is kept in a variable because begin and end must come from the same vector, and
        // each call of Calls returns a new one.
        const auto calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Counts the lines that start with the prefix. "SlotPlanted(" counts that operation for any
    // slot, while "WaitingIndicator" counts both showing and hiding.
    int Count(const std::string& prefix) const
    {
        int count = 0;
        for (const std::string& call : Calls())
            count += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
    // Forgets the recorded lines, so that later checks see only what follows. The entries stay.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.clear();
    }

    void WaitingIndicatorShow() override { Record("WaitingIndicatorShow()"); }
    void WaitingIndicatorHide() override { Record("WaitingIndicatorHide()"); }
    void WaitingMaskHide() override { Record("WaitingMaskHide()"); }
    void ReconnectPanelShow() override { Record("ReconnectPanelShow()"); }
    void MessagePopupShowText(const std::string& text) override { Record("MessagePopupShowText(" + text + ")"); }
    void RequestTooLarge() override { Record("RequestTooLarge()"); }
    void PagedListSetPageCount(int32_t n) override { Record("PagedListSetPageCount(" + std::to_string(n) + ")"); }
    // Only the number is recorded; the rows in the message node leave no trace in the line.
    void PagedListFillRows(GameNet::MessageNode*, int32_t stored) override
    {
        Record("PagedListFillRows(" + std::to_string(stored) + ")");
    }
    void RecordPanelSetCount(int32_t n) override { Record("RecordPanelSetCount(" + std::to_string(n) + ")"); }
    void RecordPanelSendEnteredNumber() override { Record("RecordPanelSendEnteredNumber()"); }
    int32_t EntryCount() override { return static_cast<int32_t>(entries.size()); }
    // An index out of range throws std::out_of_range, a negative one too, since the cast turns it
    // into a huge value.
    std::string EntryName(int32_t i) override { return entries.at(static_cast<size_t>(i)); }
    void GameDataSetVisit(bool visit) override { Record(std::string("GameDataSetVisit(") + (visit ? "1" : "0") + ")"); }
    void MainViewAddEntry(int32_t entry) override { Record("MainViewAddEntry(" + std::to_string(entry) + ")"); }
    void MainViewShowFarm(const std::string& name, const std::string& value) override
    {
        Record("MainViewShowFarm(" + name + "," + value + ")");
    }
    void MainViewSetSlotState(int32_t kind, const std::string& text, int32_t id, int32_t count) override
    {
        Record(Four("MainViewSetSlotState", kind, text, id, count));
    }
    // Records how many items were passed, not which ones, so a test cannot tell two maps of equal
    // size apart.
    void MainViewPlaceItems(const std::map<int32_t, std::string>& items) override
    {
        Record("MainViewPlaceItems(" + std::to_string(items.size()) + ")");
    }
    void MainViewShowIcons(int32_t a, int32_t b, int32_t c, int32_t d) override
    {
        Record("MainViewShowIcons(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
               std::to_string(d) + ")");
    }
    void SlotPlanted(int32_t slot) override { Record("SlotPlanted(" + std::to_string(slot) + ")"); }
    void SlotHarvested(int32_t slot) override { Record("SlotHarvested(" + std::to_string(slot) + ")"); }
    void UserInfoSetLine(int32_t line, const std::string& text) override
    {
        Record("UserInfoSetLine(" + std::to_string(line) + "," + text + ")");
    }
    void UserInfoSetMaskedValue(const std::string& text) override { Record("UserInfoSetMaskedValue(" + text + ")"); }
    // Recorded in tenths and cut to a whole number, which keeps decimals out of the line: 1.5
    // becomes 15, and 1.25 becomes 12.
    void GameDataSetRate(double rate) override { Record("GameDataSetRate(" + std::to_string(static_cast<int>(rate * 10)) + ")"); }
    void StatusHolderSetValue(double value) override
    {
        Record("StatusHolderSetValue(" + std::to_string(static_cast<int>(value * 10)) + ")");
    }
    void ProfileAddEntry(int32_t entry) override { Record("ProfileAddEntry(" + std::to_string(entry) + ")"); }
    void StoreAccount(const std::string& account) override { Record("StoreAccount(" + account + ")"); }
    void StoreCredential(const std::string& credential) override { Record("StoreCredential(" + credential + ")"); }
    void SlotsReset() override { Record("SlotsReset()"); }
    void SlotFieldUpdateSlot(int32_t kind, const std::string& text, int32_t id, int32_t count) override
    {
        Record(Four("SlotFieldUpdateSlot", kind, text, id, count));
    }
    void SlotItemAddKind(int32_t kind) override { Record("SlotItemAddKind(" + std::to_string(kind) + ")"); }
    void SlotFieldPlaceItems(const std::map<int32_t, std::string>& items) override
    {
        Record("SlotFieldPlaceItems(" + std::to_string(items.size()) + ")");
    }
    void SlotFieldSpawnItem(int32_t index, const std::string& text) override
    {
        Record("SlotFieldSpawnItem(" + std::to_string(index) + "," + text + ")");
    }
    void ModeShow(const std::string& first, const std::string& second, int32_t mode) override
    {
        Record("ModeShow(" + first + "," + second + "," + std::to_string(mode) + ")");
    }
    void LimitsAdd(int32_t detail, int32_t mode) override
    {
        Record("LimitsAdd(" + std::to_string(detail) + "," + std::to_string(mode) + ")");
    }
    void StatePanelOnStateReply(GameNet::MessageNode*) override { Record("StatePanelOnStateReply()"); }

private:
    // Shared by the two slot operations with the same four arguments, so their lines differ only
    // in the name. The text goes in as it is, and a comma inside it looks like a separator.
    static std::string Four(const char* name, int32_t kind, const std::string& text, int32_t id, int32_t count)
    {
        return std::string(name) + "(" + std::to_string(kind) + "," + text + "," + std::to_string(id) + "," +
               std::to_string(count) + ")";
    }
    // The line is complete before the lock is taken, so the mutex is held only for the append.
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(std::move(call));
    }

    // Mutable so that the const Calls can lock it. Has and Count must not lock it themselves, as
    // Calls does so and a std::mutex cannot be locked twice by one thread.
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
};
}  // namespace nettest
