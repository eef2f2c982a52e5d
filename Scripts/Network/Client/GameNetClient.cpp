/*
 * Turns decoded packages into calls on the installed GameScreens. NetClient's Pump hands over one
 * package at a time: replies to the client's own requests arrive in OnResponse, packages the
 * server sends unasked in OnRequest, and both pick a branch by the package's name, passing the
 * larger ones to private handlers. The branches read fields through helpers that raise when a
 * field is missing, and Pump catches that raise. State kept between packages is small:
 * m_StoredValue, set by the user information and used by later ranking replies, and the heartbeat
 * counter shared with NetClient. A name without a branch has no effect on the screens.
 */
#include "Scripts/Network/Client/GameNetClient.h"

#include "Scripts/Network/Client/GameScreens.h"
#include "Scripts/Network/Client/NetLog.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerApi.h"
#include "Scripts/Network/Wire/MessageNode.h"

#include <cstdlib>
#include <map>

namespace GameNet
{
using dorvan::String;

namespace
{
// Message texts of the replies, by result code.
const char* const kLoginTexts[] = {nullptr, "Unknown account.", "Wrong password.", "The account is locked.",
                                   "Too many attempts; try again later."};
// Indexed by the result code from 0. OnResponse also borrows entries of this table for some
// profile codes, so changing the order here changes the profile messages too.
const char* const kRegisterTexts[] = {"Registered.", "The account exists already.", "Account or password too short.",
                                      "The phone number is in use.", "The phone number is not valid.",
                                      "The name is in use.", "Registration is closed."};
// The null entries are gaps in the table: OnResponse takes another text for those codes, either
// one of kRegisterTexts or kProfileOtherText.
const char* const kProfileTexts[] = {"Profile saved.", "Please log in first.", "Account or password wrong.",
                                     nullptr, nullptr, "A text is too long.", nullptr, "The profile is locked."};
constexpr const char* kProfileOtherText = "The profile could not be saved.";
constexpr const char* kShareDoneText = "Shared.";
constexpr const char* kGiftSentText = "Gift sent.";
constexpr const char* kShareRefusedText = "Sharing is not possible now.";
constexpr const char* kSmsNoCodeText = "The number cannot be verified.";
constexpr const char* kSmsRefusedText = "Registration failed.";

// Raises for a missing field instead of answering null, so the callers can use the result without
// a test. A null tree counts as a tree without the field.
MessageNode* Field(MessageNode* tree, const char* key)
{
    const std::string text(key);
    // Each char is widened to one UTF-16 unit, which is right for ASCII keys only.
    MessageNode* child = tree ? tree->Get(std::u16string(text.begin(), text.end())) : nullptr;
    if (!child)
        dorvan::Raise<dorvan::KeyNotFoundException>(("The package has no field " + text + ".").c_str());
    return child;
}

int32_t IntField(MessageNode* tree, const char* key)
{
    // Field raises before AsInteger is reached, so there is no default such as 0 for a missing
    // number.
    return Field(tree, key)->AsInteger();
}

std::string TextField(MessageNode* tree, const char* key)
{
    return dorvan::ToUtf8(Field(tree, key)->AsString());
}

void ShowText(const char* text)
{
    // Null stands for "no message", which lets the text tables keep gaps.
    if (text)
        Screens().MessagePopupShowText(text);
}

template<size_t N>
const char* TextOf(const char* const (&texts)[N], int32_t code)
{
    // The sign is tested before the cast, since a negative code would otherwise become a huge
    // index. With the seven entries of kRegisterTexts, code 6 gives the last text and code 7 gives
    // null.
    return code >= 0 && static_cast<size_t>(code) < N ? texts[code] : nullptr;
}

// The entry an entry number names: the first entry for 0, else the entry named by its decimal text.
int32_t EntryByNumber(int32_t number)
{
    // 0 does not name an entry: it picks index 0, or gives -1 while the catalogue is empty.
    if (number == 0)
        return Screens().EntryCount() > 0 ? 0 : -1;
    // Any other number is a name, not an index: 12 finds the entry called "12", wherever it stands
    // in the catalogue.
    return GameNetClient::FindEntry(std::to_string(number));
}

double NumberOf(const std::string& text)
{
    // strtod reads the leading number and ignores what follows it; a text that does not start with
    // a number gives 0.
    return std::strtod(text.c_str(), nullptr);
}

// The elements of a list field, in index order; none when the field is absent or not a table.
template<class F>
bool ForEachElement(MessageNode* tree, const char* key, F&& visit)
{
    // The result tells a missing list from an empty one: an empty table visits nothing and still
    // answers true. A raise inside the visitor ends the walk and passes through to the caller.
    const std::string text(key);
    MessageNode* list = tree ? tree->Get(std::u16string(text.begin(), text.end())) : nullptr;
    if (!list || !list->IsTable())
        return false;
    // Elements that are null are passed over, so the visitor may use its argument without a test.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (MessageNode* element = list->AsTable()->NodeAt(i))
            visit(element);
    return true;
}
}  // namespace

// Creates the object and then connects through CtorHostPort. Connect logs a failed connection
// instead of passing it on, so such a client is still returned and GetConnected has to be asked.
GameNetClient* GameNetClient::New(String* host, int32_t port)
{
    GameNetClient* client = dorvan::New<GameNetClient>();
    client->CtorHostPort(host, port);
    return client;
}

int32_t GameNetClient::FindEntry(const std::string& name)
{
    // The names are compared as whole texts, so "07" does not match "7". When two entries share a
    // name, the one with the lower index wins.
    const int32_t count = Screens().EntryCount();
    for (int32_t i = 0; i < count; ++i)
        if (Screens().EntryName(i) == name)
            return i;
    return -1;
}

// Cuts the text without rounding, so "9.99" gives "9.9".
std::string GameNetClient::CutToOneDecimal(const std::string& text)
{
    const size_t point = text.find('.');
    if (point == std::string::npos)
        return text;
    // A second point ends the decimals: "1.25.7" has "25" between its points and gives "1.2".
    const size_t next = text.find('.', point + 1);
    const std::string second = text.substr(point + 1, next == std::string::npos ? std::string::npos : next - point - 1);
    // With nothing after the point the decimal part is empty and the point stays, so "12." is
    // returned as "12.".
    return text.substr(0, point) + "." + second.substr(0, 1);
}

// Most branches read their fields before they touch a screen, so a package that lacks one raises
// with nothing half shown. The waiting indicator is hidden in the branches whose request may have
// put it up.
void GameNetClient::OnResponse(String* nameText, MessageNode* tree)
{
    const std::string name = dorvan::ToUtf8(nameText);
    GameScreens& screens = Screens();
    if (name == "login")
    {
        const int32_t code = IntField(tree, RequestKeys::kCode);
        // The range test keeps the index inside the table and away from its null entry at 0.
        if (code >= 1 && code <= 4)
            ShowText(kLoginTexts[code]);
        else
        {
            NetLog::Info("Logged in (code " + std::to_string(code) + ")");
            // The mask comes down in this branch alone, so a refused login leaves it up; the
            // indicator below is hidden after either outcome.
            screens.WaitingMaskHide();
        }
        screens.WaitingIndicatorHide();
    }
    else if (name == "register")
        ShowText(TextOf(kRegisterTexts, IntField(tree, RequestKeys::kCode)));
    else if (name == "profile")
    {
        // The code is looked up in several steps: 0 is success, a few codes use the registration
        // texts (3 gives "The phone number is in use."), and the rest use kProfileTexts. A code
        // without a text there, such as 9, falls back to kProfileOtherText.
        const int32_t code = IntField(tree, RequestKeys::kCode);
        if (code == 0)
        {
            ShowText(kProfileTexts[0]);
            // The current page is asked for again after a successful save, so that the list is
            // filled from a fresh reply.
            screens.PagedListRequestCurrentPage();
        }
        else if (code == 3 || code == 4 || code == 6)
            ShowText(kRegisterTexts[code]);
        else
            ShowText(TextOf(kProfileTexts, code) ? TextOf(kProfileTexts, code) : kProfileOtherText);
        screens.WaitingIndicatorHide();
    }
    else if (name == "search")
    {
        screens.InputFormFillFromReply(tree);
        screens.WaitingIndicatorHide();
    }
    else if (name == "ranking")
    {
        // The total counts entries, not pages: 45 entries give 45 / 20 + 1 = 3 pages.
        const int32_t total = IntField(tree, "total");
        screens.PagedListSetPageCount(PageCount(total));
        // The rows get the value from the last user information, so that package has to be handled
        // before a ranking reply for the rows to match the player.
        screens.PagedListFillRows(tree, m_StoredValue);
        NetLog::Info("Ranking total " + std::to_string(total) + ", stored value " + std::to_string(m_StoredValue));
        screens.WaitingIndicatorHide();
    }
    else if (name == "stats")
    {
        // The number is not used, but reading it raises for a reply without a total before the
        // list is filled.
        IntField(tree, "total");
        screens.EntryListFillFromReply(tree);
    }
    else if (name == "records")
    {
        // The panel is given a number of pages rather than the raw total, by the same rule as the
        // ranking.
        screens.RecordPanelSetCount(PageCount(IntField(tree, "total")));
        screens.RecordPanelFillList(tree);
        screens.WaitingIndicatorHide();
    }
    else if (name == "record")
    {
        // Read for its presence: a reply without an id raises here and the panel keeps what it
        // shows.
        IntField(tree, RequestKeys::kId);
        screens.PhotoPanelFillFromReply(tree);
    }
    else if (name == "command")
        OnCommandReply(tree);
    else if (name == "farm")
        OnFarmReply(tree);
    else if (name == "detail")
        screens.DetailPanelFillFromReply(tree);
    else if (name == "give")
    {
        IntField(tree, RequestKeys::kCode);
        // The follow-up request is left out when there is no network manager.
        if (NetManager::s_Instance)
            NetManager::s_Instance->Request01();
        ShowText(kGiftSentText);
    }
    else if (name == "sms_code")
    {
        // In the two SMS replies the code field holds text, while the other replies carry a number
        // there. An empty text means there is nothing to verify with, and the verification request
        // is not made.
        const std::string code = TextField(tree, RequestKeys::kCode);
        screens.MessagePopupShowText(code);
        if (code.empty())
            ShowText(kSmsNoCodeText);
        else
            screens.SmsVerifyRequestCode(code);
    }
    else if (name == "sms_register")
    {
        const std::string code = TextField(tree, RequestKeys::kCode);
        screens.MessagePopupShowText(code);
        // The default argument in place of a code marks a refused registration.
        if (code == ServerApi::kDefaultArgument)
            ShowText(kSmsRefusedText);
    }
    else if (name == "heartbeat")
    {
        // Takes back one step of the count that SendHeartbeat raises, so the counter is the number
        // of heartbeats still unanswered: three sent and one answered leaves 2.
        --m_HeartbeatCounter;
    }
}

// The reply carries a result code but not the action it belongs to. Action and slot are taken from
// what ServerApi remembers of the last command, so they match the reply only while no later
// command has replaced them.
void GameNetClient::OnCommandReply(MessageNode* tree)
{
    const int32_t code = IntField(tree, RequestKeys::kCode);
    ServerApi* api = ServerApi::GetInstance();
    const std::string action = api->PendingAction();
    // atoi gives 0 for an argument that is not a number, as with actions that have no slot; the
    // branches of those actions do not use it.
    const int32_t slot = std::atoi(api->LastArgument().c_str());
    GameScreens& screens = Screens();
    using namespace CommandActions;
    // Success is code 0 for the slot actions, the remark and the daily reward, but 1 or 2 for
    // sharing, where 3 is the refusal. A pair not listed here changes nothing on the screens
    // except the indicator.
    if (code == 0 && action == kPlant)
        screens.SlotPlanted(slot);
    else if (code == 0 && action == kHarvest)
    {
        NetLog::Info("Harvested");
        screens.SlotHarvested(slot);
    }
    else if (code == 0 && action == kWater)
    {
        NetLog::Info("Watered");
        screens.SlotButtonReset(slot);
    }
    else if (code == 0 && action == kRefill)
        screens.SlotAmountReset(slot, ServerApi::kDefaultArgument);
    else if (code == 0 && action == kRemark)
        NetLog::Info("Remark sent");
    else if (code == 0 && action == kDaily)
        NetLog::Info("Daily reward taken");
    else if ((code == 1 || code == 2) && action == kShare)
        ShowText(kShareDoneText);
    else if (code == 3 && action == kShare)
        ShowText(kShareRefusedText);
    // Reached for every pair of code and action, so a refused command does not leave the indicator
    // up.
    screens.WaitingIndicatorHide();
}

void GameNetClient::OnFarmReply(MessageNode* tree)
{
    NetLog::Info("Farm reply farm");
    // The four fields of the farm itself are read before the first screen call, so a reply without
    // one of them leaves the view as it was.
    const int32_t flag = IntField(tree, "flag");
    const std::string value = TextField(tree, RequestKeys::kValue);
    const std::string name = TextField(tree, RequestKeys::kName);
    const int32_t entryNumber = IntField(tree, "avatar");
    GameScreens& screens = Screens();
    screens.GameDataSetVisit(flag != 0);
    NetLog::Info(flag != 0 ? "This farm cannot be asked now" : "This farm may be asked");
    // The avatar is a number whose decimal text names a catalogue entry; 0 takes the first one. A
    // result of -1 means no entry fits, and the view is then shown without one.
    const int32_t entry = EntryByNumber(entryNumber);
    if (entry >= 0)
        screens.MainViewAddEntry(entry);
    screens.MainViewShowFarm(name, value);

    // Collects the texts by position counted from 0, while the package counts slots from 1: slot 1
    // goes under key 0.
    std::map<int32_t, std::string> items;
    if (MessageNode* slots = tree->Get(u"list"); slots != nullptr && slots->IsTable())
        NetLog::Info("The farm's slots");
    // The lambda reads all four fields for an empty slot too, so a missing one raises even where
    // the count is 0.
    const bool hasList = ForEachElement(tree, "list", [&](MessageNode* element) {
        const int32_t id = IntField(element, RequestKeys::kId);
        const int32_t kind = IntField(element, "kind");
        const int32_t count = IntField(element, "count");
        const std::string text = TextField(element, RequestKeys::kText);
        NetLog::Info("Slot " + std::to_string(id) + " kind " + std::to_string(kind) + " count " + std::to_string(count));
        if (count > 0)
        {
            // emplace refuses a key that is taken, which turns a repeated slot into a raise. The
            // slots before it have had their state set by then, but no items are placed.
            if (!items.emplace(id - 1, text).second)
                dorvan::Raise<dorvan::ArgumentException>("The farm lists a slot twice.");
            screens.MainViewSetSlotState(kind, text, id, count);
        }
    });
    if (!hasList)
    {
        NetLog::Info("The farm has no slots");
        return;
    }
    // Also reached with a list that has no filled slots; the view then gets an empty map.
    screens.MainViewPlaceItems(items);
    screens.WaitingIndicatorHide();
}

// Reads all fields first and applies them afterwards, so a package that lacks one changes neither
// m_StoredValue nor a screen.
void GameNetClient::OnUserInfo(MessageNode* tree)
{
    using namespace RequestKeys;
    GameScreens& screens = Screens();
    const int32_t id = IntField(tree, kId);
    const std::string account = TextField(tree, kAccount);
    const std::string credential = TextField(tree, kCredential);
    const std::string name = TextField(tree, kName);
    const std::string third = TextField(tree, kThird);
    const std::string value = TextField(tree, kValue);
    const int32_t stat1 = IntField(tree, "stat1");
    const int32_t stat2 = IntField(tree, "stat2");
    const int32_t stored = IntField(tree, "level");
    const std::string fifth = TextField(tree, kFifth);
    const std::string sixth = TextField(tree, kSixth);
    const std::string extra = TextField(tree, "extra");
    const int32_t entryNumber = IntField(tree, "avatar");
    // Every field but the credential goes to the log.
    NetLog::Info("User " + std::to_string(id) + " " + account + " " + name + " " + third + " " + value + " " +
                 std::to_string(stat1) + " " + std::to_string(stat2) + " " + std::to_string(stored) + " " + fifth +
                 " " + sixth + " " + extra + " " + std::to_string(entryNumber));
    // Kept for later ranking replies, which pass it on to the rows of the paged list.
    m_StoredValue = stored;
    screens.UserInfoSetLine(1, name);
    screens.NoticeSetText(name);
    screens.UserInfoSetLine(2, account);
    screens.UserInfoSetMaskedValue(credential);
    screens.UserInfoSetLine(3, third);
    screens.UserInfoSetLine(5, fifth);
    screens.UserInfoSetLine(4, extra);
    screens.UserInfoSetLine(6, sixth);
    // The cut text serves the profile line, the notice and the rate alike: "12.345" is shown as
    // "12.3" and the rate becomes 12.3. OnProfileUpdate treats the same value differently.
    const std::string cut = CutToOneDecimal(value);
    screens.UserInfoSetLine(7, cut);
    screens.NoticeSetTextAndValue(cut);
    screens.GameDataSetRate(NumberOf(cut));
    const int32_t entry = EntryByNumber(entryNumber);
    if (entry >= 0)
        screens.ProfileAddEntry(entry);
    // The account and the credential are stored last, after every step above has gone through
    // without a raise.
    screens.StoreAccount(account);
    screens.StoreCredential(credential);
}

// Applies a change to one field of the profile. The action names the field and the payload holds
// its new value; a field name without a branch is ignored.
void GameNetClient::OnProfileUpdate(MessageNode* tree)
{
    using namespace RequestKeys;
    GameScreens& screens = Screens();
    const std::string field = TextField(tree, kAction);
    MessageNode* payload = Field(tree, kPayload);
    // The payload has to be present, but one that is not a string becomes an empty text instead of
    // raising. The avatar branch tests the kind again to tell the two cases apart.
    const std::string text = payload->IsString() ? dorvan::ToUtf8(payload->AsString()) : std::string();
    if (field == kValue)
    {
        // The profile line and the rate take the value as sent; the notice shows it cut to one decimal.
        screens.UserInfoSetLine(7, text);
        screens.GameDataSetRate(NumberOf(text));
        screens.NoticeSetTextAndValue(CutToOneDecimal(text));
        NetLog::Info("Profile value updated");
    }
    else if (field == kName)
    {
        screens.UserInfoSetLine(1, text);
        screens.NoticeSetText(text);
        NetLog::Info("Profile name updated");
    }
    else if (field == kThird)
    {
        screens.UserInfoSetLine(3, text);
        NetLog::Info("Profile phone updated");
    }
    else if (field == kFifth)
    {
        screens.UserInfoSetLine(5, text);
        NetLog::Info("Profile line 5 updated");
    }
    else if (field == kCredential)
    {
        // The new credential goes to the masked display alone; the log line below names the change
        // without its value.
        screens.UserInfoSetMaskedValue(text);
        NetLog::Info("Profile password updated");
    }
    else if (field == "avatar")
    {
        // A text other than the default argument is looked up as an entry name; the default
        // argument or a payload that is no string selects the first entry. An unknown name or an
        // empty catalogue gives -1, and the profile picture then stays as it is.
        int32_t entry;
        if (payload->IsString() && text != ServerApi::kDefaultArgument)
        {
            NetLog::Info(text);
            entry = FindEntry(text);
        }
        else
            entry = Screens().EntryCount() > 0 ? 0 : -1;
        if (entry >= 0)
            screens.ProfileAddEntry(entry);
        NetLog::Info("Profile picture updated");
    }
    else if (field == "level")
    {
        screens.StatusHolderSetValue(NumberOf(text));
        NetLog::Info("Profile level updated");
    }
}

// Replaces the whole slot field. Filled slots are updated one by one during the walk, and their
// items are placed together at the end.
void GameNetClient::OnSlots(MessageNode* tree)
{
    GameScreens& screens = Screens();
    // The reset comes before the list is read, so a package without a list still clears the slots.
    screens.SlotsReset();
    NetLog::Info("Slot list");
    std::map<int32_t, std::string> items;
    const bool hasList = ForEachElement(tree, "list", [&](MessageNode* element) {
        const int32_t count = IntField(element, "count");
        // The return leaves only this element. It stands before the other reads, so an empty slot
        // need not carry an id, a kind or a text.
        if (count < 1)
            return;
        const int32_t id = IntField(element, RequestKeys::kId);
        const int32_t kind = IntField(element, "kind");
        const std::string text = TextField(element, RequestKeys::kText);
        if (count == 1)
            screens.SlotItemAddKind(kind);
        screens.SlotFieldUpdateSlot(kind, text, id, count);
        // Items are placed by index from 0, so slot 3 goes under key 2. A slot listed twice keeps
        // its later text, whereas OnFarmReply raises for that.
        items[id - 1] = text;
    });
    if (!hasList)
    {
        NetLog::Info("The slot list is empty");
        return;
    }
    screens.SlotFieldPlaceItems(items);
}

// Every package is logged by name before the branches, including the ones no branch handles.
void GameNetClient::OnRequest(String* nameText, MessageNode* tree)
{
    const std::string name = dorvan::ToUtf8(nameText);
    NetLog::Info("Server package " + name);
    GameScreens& screens = Screens();
    using namespace RequestKeys;
    if (name == "user_info")
        OnUserInfo(tree);
    else if (name == "status")
    {
        const std::string action = TextField(tree, kAction);
        // Read before the action is examined, so each status package needs a whole-number payload,
        // even one that just reports changed records.
        const int32_t a = IntField(tree, kPayload);
        if (action == "timer")
        {
            screens.StatusHolderSetFlag(a >= 1);
            if (a >= 1)
                NetLog::Info("Status flag set");
            // The same number serves as flag and as time: 0 clears the flag, 1 or more sets it,
            // and in either case its text goes on to be formatted.
            screens.GameDataFormatTimestamp(std::to_string(a));
            if (NetManager::s_Instance)
                NetManager::s_Instance->Request02(1);
        }
        else if (action == "records")
        {
            NetLog::Info("Records changed");
            screens.RecordPanelSendEnteredNumber();
        }
    }
    else if (name == "profile_update")
        OnProfileUpdate(tree);
    else if (name == "alert")
        screens.MessagePopupShowText(TextField(tree, kAction));
    else if (name == "broadcast")
        screens.TextQueueAddRepeated(TextField(tree, kPayload), 3);
    else if (name == "slots")
        OnSlots(tree);
    else if (name == "slot")
    {
        // The single-slot form of the slot list: nothing is reset, and the one item is spawned
        // directly at index id - 1, so slot 1 lands at index 0.
        const int32_t id = IntField(tree, kId);
        const int32_t kind = IntField(tree, "kind");
        const int32_t count = IntField(tree, "count");
        const std::string text = TextField(tree, kText);
        NetLog::Info("Slot " + std::to_string(id) + " kind " + std::to_string(kind) + " count " + std::to_string(count) + " " + text);
        screens.SlotItemAddKind(kind);
        screens.SlotFieldUpdateSlot(kind, text, id, count);
        screens.SlotFieldSpawnItem(id - 1, text);
    }
    else if (name == "counters")
        screens.MainViewShowIcons(IntField(tree, "icon1"), IntField(tree, "icon2"), IntField(tree, "icon3"),
                                  IntField(tree, "icon4"));
    else if (name == "mode")
    {
        screens.ModeShow(TextField(tree, kNumber), TextField(tree, kSecondNumber), IntField(tree, "mode"));
        // The entries follow after ModeShow. Without a list the mode is still shown, just with no
        // entries added.
        ForEachElement(tree, "list", [&](MessageNode* element) {
            screens.ModeAddEntry(IntField(element, kNumber), NumberOf(TextField(element, kValue)));
        });
    }
    else if (name == "items")
    {
        // The value stays text and is cut, not rounded: "3.75" is listed as "3.7".
        ForEachElement(tree, "list", [&](MessageNode* element) {
            screens.ItemListAddItem(IntField(element, kNumber), CutToOneDecimal(TextField(element, kValue)));
        });
    }
    else if (name == "limits")
    {
        ForEachElement(tree, "list", [&](MessageNode* element) {
            screens.LimitsAdd(IntField(element, "v2"), IntField(element, "v3"));
        });
    }
    else if (name == "action_result")
    {
        // Both numbers are read before the panel is called, so it gets a complete pair or nothing.
        const int32_t first = IntField(tree, kNumber);
        const int32_t second = IntField(tree, kSecondNumber);
        NetLog::Info("Action result " + std::to_string(first) + " " + std::to_string(second));
        screens.ActionPanelOnReply(first, second);
    }
    else if (name == "item_log")
        ForEachElement(tree, "list", [&](MessageNode* element) {
            NetLog::Info("Item " + std::to_string(IntField(element, kNumber)) + " " + TextField(element, kValue));
        });
    else if (name == "state")
        screens.StatePanelOnStateReply(tree);
}

DORVAN_DEFINE_CLASS(GameNetClient, "GameNet", "GameNetClient", "Assembly-CSharp", NetClient)
{
    c.Field("storedValue", &GameNetClient::m_StoredValue, dorvan::kFieldPrivate);
    // Ctor does nothing; the set-up is done by CtorHostPort, which New calls.
    c.Constructor<&GameNetClient::Ctor>();
}
}  // namespace GameNet
